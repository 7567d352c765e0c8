#pragma once
// Runs the command line in-process, as main would after the console repair,
// and captures what the tool wrote.

#include <sstream>
#include <string>
#include <vector>

#include "app/tool_table.h"

namespace zlv::test {

struct ToolRun {
    int code;
    std::string out;
    std::string err;
};

// args are the arguments after the program name.
inline ToolRun run(std::vector<std::string> args) {
    args.insert(args.begin(), "Zelvane.exe");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::ostringstream out, err;
    const int code = zlv::app::dispatchCommandLine(static_cast<int>(args.size()), argv.data(), out, err);
    return {code, out.str(), err.str()};
}

}  // namespace zlv::test
