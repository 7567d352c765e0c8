// The one entry point of Zelvane: the graphical application without
// arguments, otherwise the headless folder bridge or a command-line tool.

#include <exception>
#include <iostream>

#include "app/gui_entry.h"
#include "app/tool_table.h"
#include "platform/process.h"

int main(int argc, char** argv) {
    if (argc <= 1) return zlv::app::runGuiApplicationImpl();
    zlv::platform::repairConsoleStreams();
    try {
        return zlv::app::dispatchCommandLine(argc, argv, std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "fatal: unexpected exception: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "fatal: unexpected exception\n";
    }
    return 1;
}
