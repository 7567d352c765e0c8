/*
 * Turns the command line into one call of a tool handler. The arguments are wrapped in a
 * ToolContext, the option is looked up in the table from toolOptions, and the matching row checks
 * the argument count before its handler runs. An unknown option or a wrong count prints the usage
 * text to the error stream and returns 1; otherwise the handler's result becomes the exit code.
 */
#include <ostream>
#include <string>

#include "app/tool_handlers.h"
#include "app/tool_table.h"
#include "core/util/path.h"
#include "core/util/product_version.h"

namespace zlv::app {

// An index out of range or a null entry gives an empty string, so handlers can ask for optional
// arguments without checking first.
std::string ToolContext::text(int i) const { return has(i) && argv[i] ? std::string(argv[i]) : std::string(); }

std::filesystem::path ToolContext::path(int i) const { return zlv::core::utf8ToPath(text(i)); }

std::string_view productVersion() { return zlv::core::productVersionText(); }
std::string_view buildType() { return zlv::core::kProductBuildType; }

void printUsage(std::ostream& err) {
    err << "Usage:\n";
    err << "  Zelvane.exe\n";
    // current starts as Production, so without this flag a table that begins with that group would
    // get no heading.
    bool first = true;
    ToolGroup current = ToolGroup::Production;
    for (const ToolOption& row : toolOptions()) {
        // A heading is printed at each change of group, so rows of one group must stand together
        // in the table or their heading is repeated.
        if (first || row.group != current) {
            current = row.group;
            first = false;
            switch (current) {
                case ToolGroup::Production: err << "  # Production workflow\n"; break;
                case ToolGroup::General: err << "  # General\n"; break;
                case ToolGroup::Diagnostics: err << "  # DATECS service/debug diagnostics (below)\n"; break;
            }
        }
        err << "  Zelvane.exe " << row.option;
        if (!row.arguments.empty()) err << ' ' << row.arguments;
        err << '\n';
    }
    err.flush();
}

int runVersion(const ToolContext& ctx) {
    ctx.out << "Zelvane " << productVersion() << '\n';
    ctx.out << "Build type: " << buildType() << '\n';
    ctx.out.flush();
    return 0;
}

namespace {

int runHelp(const ToolContext& ctx) {
    ctx.out << "Zelvane\n";
    ctx.out << "Version " << productVersion() << '\n';
    ctx.out << "Build type: " << buildType() << '\n';
    ctx.out << "Zelvane \xE2\x80\x94 Olvetra-compatible bridge core is ready.\n";
    ctx.out.flush();
    return 0;
}

}  // namespace

int dispatchCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err) {
    ToolContext ctx{argc, argv, out, err};
    const std::string option = ctx.text(1);
    // With further arguments, --help is not handled here and goes through the table like other
    // options.
    if (argc == 2 && option == "--help") return runHelp(ctx);
    for (const ToolOption& row : toolOptions()) {
        if (row.option != option) continue;
        // argc includes the program name and the option: a row with minArgc 3 and maxArgc 4 takes
        // one or two arguments of its own. A negative maxArgc means no upper limit.
        const bool countOk = argc >= row.minArgc && (row.maxArgc < 0 || argc <= row.maxArgc);
        // The first row with a matching option decides; a wrong count does not lead on to later
        // rows.
        if (!countOk) {
            printUsage(err);
            return 1;
        }
        return row.handler(ctx);
    }
    printUsage(err);
    return 1;
}

}  // namespace zlv::app
