#pragma once
// The option table of the command line and the dispatch that uses it.

#include <iosfwd>
#include <span>
#include <string_view>

#include "app/tool_context.h"

namespace zlv::app {

using ToolHandler = int (*)(const ToolContext&);

// The usage text's three groups.
enum class ToolGroup { Production, General, Diagnostics };

struct ToolOption {
    std::string_view option;
    int minArgc;                 // accepted argument count, program name included
    int maxArgc;                 // -1: no upper bound
    std::string_view arguments;  // what the usage line prints after the option
    ToolHandler handler;
    ToolGroup group;
};

std::span<const ToolOption> toolOptions();

// Writes the usage text. The caller returns 1.
void printUsage(std::ostream& err);

// Everything main does once the console is repaired, for argc > 1.
int dispatchCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err);

// The version and build type the program reports.
std::string_view productVersion();
std::string_view buildType();

}  // namespace zlv::app
