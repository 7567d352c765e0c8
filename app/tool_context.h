#pragma once
// What main hands a command-line tool: the whole argument vector (UTF-8 text
// in every build) and the two output streams (standard output and standard
// error in the program, string streams in tests).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace zlv::app {

struct ToolContext {
    int argc = 0;
    char** argv = nullptr;
    std::ostream& out;
    std::ostream& err;

    // Argument i as text; empty when absent.
    std::string text(int i) const;
    // Argument i as a file-system path built from its UTF-8 text.
    std::filesystem::path path(int i) const;
    bool has(int i) const { return i >= 0 && i < argc; }
};

}  // namespace zlv::app
