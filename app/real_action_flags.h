#pragma once
// The flags of the command-line tools that can print a real fiscal receipt:
// the three confirmation flags (exact, case-sensitive, repeatable, in any
// order, all three required) and the value options "--out" and
// "--result-report", each followed by a path (a later one replaces an
// earlier one). They are read after the tool's positional arguments.

#include <optional>
#include <string>

#include "app/tool_context.h"

namespace zlv::app {

struct RealActionFlags {
    bool confirmReceipt = false;      // --confirm-real-fiscal-receipt
    bool understandPrinting = false;  // --i-understand-this-will-print-fiscal-receipt
    bool executeRealAction = false;   // --execute-real-action
    std::optional<std::string> outPath;
    std::optional<std::string> resultReportPath;

    bool allConfirmed() const { return confirmReceipt && understandPrinting && executeRealAction; }
};

// Which value options a tool takes.
struct RealActionOptions {
    bool out = false;
    bool resultReport = false;
};

// Reads the arguments from index first on. False for any other argument, or
// a value option as the last argument: the tool then ends with exit code 1
// and no output.
bool parseRealActionFlags(const ToolContext& ctx, int first, RealActionOptions options, RealActionFlags& flags);

}  // namespace zlv::app
