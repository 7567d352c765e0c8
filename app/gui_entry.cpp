#include "app/gui_entry.h"

#include <iostream>

#include "app/tool_table.h"

namespace zlv::app {

// The tray application is not part of this build yet: say so and show what
// the command line offers.
int runGuiApplicationImpl() {
    std::cerr << "The graphical application is not available in this build.\n";
    printUsage(std::cerr);
    return 1;
}

}  // namespace zlv::app
