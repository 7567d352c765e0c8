#include "app/gui_entry.h"

#include <iostream>

#include "app/tool_table.h"

#ifdef ZLV_HAS_GUI
#include "app/gui/gui_app.h"
#endif

namespace zlv::app {

#ifdef ZLV_HAS_GUI
int runGuiApplicationImpl() { return gui::runGuiApplication(); }
#else
// The native build has no tray application: say so and show what the
// command line offers.
int runGuiApplicationImpl() {
    std::cerr << "The graphical application is not available in this build.\n";
    printUsage(std::cerr);
    return 1;
}
#endif

}  // namespace zlv::app
