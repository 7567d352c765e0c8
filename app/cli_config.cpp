/*
 * Prepares the configuration for a command-line tool and reports what is wrong with it. The
 * settings come from the given file or from the built-in defaults, and both sources then pass the
 * same validation. Load errors and validation messages go to the caller's stream and end in exit
 * code 10, while lesser load issues are printed and the run goes on.
 */
#include "app/cli_config.h"

#include "core/config/config_file.h"

namespace zlv::app {

bool printConfigIssues(const std::vector<std::string>& issues, std::ostream& out) {
    // An empty list counts as no error and leaves no heading in the output.
    if (issues.empty()) return false;
    bool anyError = false;
    out << "Config issues:\n";
    for (const std::string& issue : issues) {
        out << issue << '\n';
        // The loop does not stop at the first error, so the user sees the whole list in one run.
        if (core::isConfigErrorIssue(issue)) anyError = true;
    }
    out << '\n';
    return anyError;
}

void printValidationIssues(const std::vector<std::string>& messages, std::ostream& out) {
    if (messages.empty()) return;
    out << "Validation issues:\n";
    for (const std::string& m : messages) out << "validation error: " << m << '\n';
    out << '\n';
}

// On success exitCode keeps the value it had. On failure config has already been overwritten, so
// the caller must not go on with it.
bool loadCliConfig(const std::filesystem::path& path, const std::string& pathText, bool pathGiven,
                   core::AppConfig& config, int& exitCode, std::ostream& out) {
    constexpr int kInvalidConfiguration = 10;
    if (pathGiven) {
        std::vector<std::string> issues;
        config = core::loadAppConfigFile(path, issues);
        out << "Config file: " << pathText << '\n';
        if (printConfigIssues(issues, out)) {
            exitCode = kInvalidConfiguration;
            return false;
        }
    } else {
        config = core::defaultAppConfig();
    }
    // Defaults are validated too, so a tool sees the same checks with and without a file.
    const std::vector<std::string> problems = core::validateAppConfig(config);
    if (!problems.empty()) {
        printValidationIssues(problems, out);
        exitCode = kInvalidConfiguration;
        return false;
    }
    return true;
}

bool loadCliConfig(const ToolContext& ctx, int argIndex, core::AppConfig& config, int& exitCode) {
    const bool given = ctx.has(argIndex);
    // Without the argument an empty path and text are passed; they are not read, because given is
    // false.
    return loadCliConfig(given ? ctx.path(argIndex) : std::filesystem::path{}, given ? ctx.text(argIndex) : "", given,
                         config, exitCode, ctx.out);
}

}  // namespace zlv::app
