// The one entry point of Zelvane: the graphical application without
// arguments, otherwise the headless folder bridge or a command-line tool.

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/gui_entry.h"
#include "app/tool_table.h"
#include "platform/process.h"

int main(int argc, char** argv) {
    // The arguments as UTF-8, whatever the system's code page: every tool
    // sees the same text in every build.
    std::vector<std::string> arguments = zlv::platform::commandLineArguments(argc, argv);
    if (arguments.size() <= 1) return zlv::app::runGuiApplicationImpl();
    zlv::platform::repairConsoleStreams();
    const zlv::platform::ConsoleTextOutput consoleText;
    std::vector<char*> utf8Argv;
    for (std::string& a : arguments) utf8Argv.push_back(a.data());
    utf8Argv.push_back(nullptr);
    try {
        return zlv::app::dispatchCommandLine(static_cast<int>(arguments.size()), utf8Argv.data(), std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "fatal: unexpected exception: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "fatal: unexpected exception\n";
    }
    return 1;
}
