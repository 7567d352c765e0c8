// The configuration tools: showing the effective configuration (with the
// operator password masked) and writing a commented default file.

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/cli_config.h"
#include "app/tool_context.h"
#include "app/tool_handlers.h"
#include "core/config/config_file.h"
#include "platform/file_io.h"

namespace zlv::app {

// --show-config [<config-file>]
int runShowConfig(const ToolContext& ctx) {
    constexpr int kPathArg = 2;
    std::vector<std::string> issues;
    core::AppConfig config =
        ctx.has(kPathArg) ? core::loadAppConfigFile(ctx.path(kPathArg), issues) : core::defaultAppConfig();

    ctx.out << core::formatConfigMasked(config) << "\n\n";
    const bool anyError = printConfigIssues(issues, ctx.out);
    const std::vector<std::string> problems = core::validateAppConfig(config);
    printValidationIssues(problems, ctx.out);
    const bool ok = !anyError && problems.empty();
    ctx.out << "Validation: " << (ok ? "OK" : "FAILED") << '\n';
    return ok ? 0 : 1;
}

// --write-default-config <config-file>
int runWriteDefaultConfig(const ToolContext& ctx) {
    constexpr int kPathArg = 2;
    const std::filesystem::path path = ctx.path(kPathArg);
    const std::string shown = ctx.text(kPathArg);
    // Anything at that path, a dangling link included, is left alone.
    bool present = false;
    std::uint32_t code = 0;
    if (platform::queryEntryPresent(path, present, code) && present) {
        ctx.err << "Refusing to overwrite existing config file: " << shown << '\n';
        return 1;
    }
    if (!core::writeDefaultAppConfigFile(path)) {
        ctx.err << "Failed to write default config file: " << shown << '\n';
        return 1;
    }
    ctx.out << "Wrote default config: " << shown << '\n';
    return 0;
}

}  // namespace zlv::app
