#include "app/gui_entry.h"

#include <exception>
#include <iostream>

#include "app/tool_table.h"

#ifdef _WIN32
#include <windows.h>

#include "app/gui/gui_main.h"
#endif

namespace zlv::app {

#ifdef _WIN32

int runGuiApplicationImpl() {
    try {
        return gui::runMainWindowApp(productVersion());
    } catch (const std::exception& e) {
        ::MessageBoxA(nullptr, e.what(), "Zelvane", MB_OK | MB_ICONERROR);
    } catch (...) {
        ::MessageBoxW(nullptr, L"Unexpected error", L"Zelvane", MB_OK | MB_ICONERROR);
    }
    return 1;
}

#else

// The tray application is a Windows program: say so and show what the
// command line offers.
int runGuiApplicationImpl() {
    std::cerr << "The graphical application is not available in this build.\n";
    printUsage(std::cerr);
    return 1;
}

#endif

}  // namespace zlv::app
