// The offline job-file tools: parsing, normalising, planning and dry-running
// a job file, processing one job file or the input folder without a
// register, the placeholder pipeline, and the job history logs. None of them
// opens a port. Reports go to ctx.out, failure lines to ctx.err.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "app/cli_config.h"
#include "app/tool_context.h"
#include "app/tool_handlers.h"
#include "core/config/app_config.h"
#include "core/config/config_file.h"
#include "core/jobs/dry_run.h"
#include "core/jobs/fixtures.h"
#include "core/jobs/legacy_command.h"
#include "core/jobs/legacy_parameters.h"
#include "core/jobs/offline_processing.h"
#include "core/jobs/result_files.h"
#include "core/logs/job_history.h"
#include "core/util/path.h"
#include "platform/path_kind.h"

namespace fs = std::filesystem;

namespace zlv::app {

namespace {

// The input file and the config file share position 2 because a tool here takes one or the other,
// never both.
constexpr int kInputArg = 2;
constexpr int kOutputArg = 3;
constexpr int kConfigArg = 2;

const char* yesNo(bool value) { return value ? "yes" : "no"; }

// Puts a dash in place of an empty token so that the table column is not left blank.
std::string tokenOrDash(const std::string& token) { return token.empty() ? "-" : token; }

// The prefix has to bring its own colon and space, as in "Parse failed: ". The details line is
// left out when there are no details.
void printFailure(std::ostream& err, const std::string& prefix, const std::string& message,
                  const std::string& details) {
    err << prefix << message << '\n';
    if (!details.empty()) err << "Details: " << details << '\n';
}

// The "--parse" preview of one command's parameters.
std::string parsePreview(const core::LegacyCommand& command) {
    // The flags are tested in a fixed order and the first one set decides the text: sale, payment,
    // cash, pass-through, then plain text. A payment of type 0 and amount 10.00 gives
    // "paymentType=0, amount=10.00", and a command with no flag set gives an empty preview.
    const core::LegacyCommandParameters p = core::parseLegacyParameters(command);
    if (p.hasSale) {
        // A sale without a tax group still prints "tax=" with nothing after it, so the fields keep
        // their order.
        return "name=" + core::quoteParameterText(p.sale.name) + ", tax=" + std::string(p.sale.taxGroup.value_or("")) +
               ", price=" + std::string(p.sale.price) + ", qty=" + std::string(p.sale.quantity);
    }
    if (p.hasPayment) return "paymentType=" + std::string(p.paymentType) + ", amount=" + std::string(p.paymentAmount);
    if (p.hasCash) return "amount=" + std::string(p.cashAmount);
    if (p.hasPassThrough) return "payload=" + core::shownPassThroughPayload(p.passThroughPayload);
    if (p.hasText) return "text=" + core::quoteParameterText(p.text);
    return std::string();
}

// Holds every stage of one job file: the commands as parsed, their normalised form and the plan
// built from that. buildExecutionPlanReport fills it and the printing helpers and the exit codes
// read it.
struct ExecutionPlanReport {
    core::TextEncoding encoding = core::TextEncoding::Unknown;
    std::vector<core::LegacyCommand> legacyCommands;
    std::vector<core::BridgeCommand> bridgeCommands;
    core::DryRunExecutionPlan plan;
};

// Returns false with message and details set and the report left untouched, or true with the
// report filled and both texts left as they were. It prints nothing itself, so the caller picks
// the wording and the stream.
bool buildExecutionPlanReport(const fs::path& path, ExecutionPlanReport& report, std::string& message,
                              std::string& details) {
    core::LegacyParseResult parsed;
    const core::OperationResult r = core::readAndParseInpFile(path, parsed);
    if (!r.ok) {
        message = r.message;
        details = r.detailText();
        return false;
    }
    report.encoding = parsed.encoding;
    // The commands are moved out of the parse result, so the next step must read them from the
    // report and not from parsed.
    report.legacyCommands = std::move(parsed.commands);
    report.bridgeCommands = core::normalizeLegacyCommands(report.legacyCommands);
    report.plan = core::buildDryRunExecutionPlan(report.bridgeCommands);
    return true;
}

// Shows the size of each stage, so a reader can see where the number of commands changes on the
// way from the job file to the plan.
void printExecutionPlanSummary(const ExecutionPlanReport& report, std::ostream& out) {
    out << "Encoding: " << core::textEncodingName(report.encoding) << '\n';
    out << "Legacy commands: " << report.legacyCommands.size() << '\n';
    out << "Bridge commands: " << report.bridgeCommands.size() << '\n';
    out << "Execution steps: " << report.plan.steps.size() << '\n';
    out << "Plan errors: " << report.plan.errorCount() << '\n';
    out << "Plan warnings: " << report.plan.warningCount() << '\n';
}

// The last column is only the number of issues of a step; their texts follow in
// printExecutionPlanIssues.
void printExecutionPlanSteps(const core::DryRunExecutionPlan& plan, std::ostream& out) {
    out << '\n';
    out << "Step  Line  Type          Action                         Issues\n";
    out << "----  ----  ------------  -----------------------------  ------\n";
    for (const auto& step : plan.steps) {
        out << step.stepNumber << "     " << step.lineNumber << "     " << core::bridgeCommandTypeName(step.type)
            << "      " << step.action << "             " << step.issues.size() << '\n';
    }
}

// Prints nothing, not even the heading, when the plan counts neither errors nor warnings. The line
// number shown is the issue's own, while the step number comes from the step that holds it.
void printExecutionPlanIssues(const core::DryRunExecutionPlan& plan, std::ostream& out) {
    if (plan.errorCount() == 0 && plan.warningCount() == 0) return;
    out << '\n';
    out << "Execution plan issues:\n";
    for (const auto& step : plan.steps) {
        for (const auto& issue : step.issues) {
            out << "- Step " << step.stepNumber << " line " << issue.lineNumber << ": "
                << core::pipelineSeverityWord(issue.severity) << ": " << issue.message << '\n';
        }
    }
}

// Prints the overall summary first and then one row per step result, so a failed step can be found
// by its number in the plan table printed before.
void printDryRunResult(const core::DryRunExecutionResult& result, std::ostream& out) {
    out << '\n';
    out << "Dry-run result:\n";
    out << core::formatDryRunSummary(result) << '\n';
    out << '\n';
    out << "Step  Type          Result  Message\n";
    out << "----  ------------  ------  -------\n";
    for (const auto& r : result.stepResults) {
        out << r.stepNumber << "     " << core::bridgeCommandTypeName(r.type) << "      " << (r.ok ? "ok" : "fail")
            << "      " << r.message << '\n';
    }
}

// The plan of the job file named by the tool's argument, with its summary,
// steps and issues printed; false (the failure printed with failurePrefix)
// when the job file cannot be read.
bool buildAndPrintExecutionPlan(const ToolContext& ctx, const std::string& failurePrefix, ExecutionPlanReport& report) {
    std::string message, details;
    // On failure nothing has gone to ctx.out yet, and the caller must not use the report.
    if (!buildExecutionPlanReport(ctx.path(kInputArg), report, message, details)) {
        printFailure(ctx.err, failurePrefix, message, details);
        return false;
    }
    printExecutionPlanSummary(report, ctx.out);
    printExecutionPlanSteps(report.plan, ctx.out);
    printExecutionPlanIssues(report.plan, ctx.out);
    return true;
}

// Turns a file system exception into a plain false, so trouble with the log folder ends as a
// warning and does not abort a job that has already been processed.
bool safeEnsureLogFolder(const core::AppConfig& config) {
    try {
        return config.ensureLogFolder();
    } catch (const fs::filesystem_error&) {
        return false;
    }
}

// The note for result files written into the current folder or the top of
// the source tree.
void printLocalOutNote(const fs::path& outputPath, std::ostream& out) {
    try {
        if (core::isFixturesRootCandidate(outputPath, core::findFixturesRoot())) {
            out << "Note: generated .out files are local processing outputs and are ignored by Git unless stored "
                   "under fixtures/.\n";
        }
    } catch (const fs::filesystem_error&) {
        // Only a note: a file system that cannot answer leaves it out.
    }
}

}  // namespace

// --parse <input-file>
int runParse(const ToolContext& ctx) {
    // A file that can't be read or parsed gives exit code 1 and no table. Otherwise each command
    // gets one row and the exit code is 0, whatever the commands contain.
    core::LegacyParseResult parsed;
    const core::OperationResult r = core::readAndParseInpFile(ctx.path(kInputArg), parsed);
    if (!r.ok) {
        printFailure(ctx.err, "Parse failed: ", r.message, r.detailText());
        return 1;
    }
    ctx.out << "Encoding: " << core::textEncodingName(parsed.encoding) << '\n';
    ctx.out << "Commands: " << parsed.commands.size() << '\n';
    ctx.out << '\n';
    ctx.out << "Line  Token  Type              Payload              Preview\n";
    ctx.out << "----  -----  ----------------  -------------------  -------\n";
    for (const auto& c : parsed.commands) {
        // Pass-through payloads go through shownPassThroughPayload, the same helper the preview
        // uses, while other payloads are printed as they stand in the job file.
        ctx.out << c.lineNumber << "     " << tokenOrDash(c.token) << "      " << core::legacyCommandTypeName(c.type)
                << "  "
                << (c.type == core::LegacyCommandType::PassThrough350 ? core::shownPassThroughPayload(c.rawPayload())
                                                                      : std::string(c.rawPayload()))
                << "  " << parsePreview(c) << '\n';
    }
    return 0;
}

// --normalize <input-file>
int runNormalize(const ToolContext& ctx) {
    core::LegacyParseResult parsed;
    const core::OperationResult r = core::readAndParseInpFile(ctx.path(kInputArg), parsed);
    if (!r.ok) {
        printFailure(ctx.err, "Normalize failed: ", r.message, r.detailText());
        return 1;
    }
    // Normalising works on the parsed commands as a whole list, and the two counts printed below
    // let the reader compare both sides.
    const std::vector<core::BridgeCommand> bridge = core::normalizeLegacyCommands(parsed.commands);
    ctx.out << "Encoding: " << core::textEncodingName(parsed.encoding) << '\n';
    ctx.out << "Legacy commands: " << parsed.commands.size() << '\n';
    ctx.out << "Bridge commands: " << bridge.size() << '\n';
    ctx.out << '\n';
    ctx.out << "Line  Legacy  BridgeType      Preview  Issues\n";
    ctx.out << "----  ------  --------------  -------  ------\n";
    // Sums the issues while the table is printed: rows with 0, 2 and 1 issues give 3. The total
    // then decides whether the issue list appears at all.
    std::size_t total = 0;
    for (const auto& c : bridge) {
        ctx.out << c.lineNumber << "     " << tokenOrDash(c.token) << "       " << core::legacyCommandKindName(c.kind)
                << "        " << core::formatLegacyParameters(c) << "  " << c.issues.size() << '\n';
        total += c.issues.size();
    }
    if (total > 0) {
        ctx.out << '\n';
        ctx.out << "Bridge command issues: " << total << '\n';
        // A second pass over the same commands keeps the issue texts out of the table rows above.
        for (const auto& c : bridge) {
            for (const auto& issue : c.issues) {
                ctx.out << "- Line " << issue.lineNumber << ": " << core::pipelineSeverityWord(issue.severity) << ": "
                        << issue.message << '\n';
            }
        }
    }
    // Issues do not change the exit code here; only a job file that can't be read or parsed gives
    // 1. Use "--execution-plan" when the exit code has to tell about errors.
    return 0;
}

// --execution-plan <input-file>
int runExecutionPlan(const ToolContext& ctx) {
    ExecutionPlanReport report;
    if (!buildAndPrintExecutionPlan(ctx, "Execution plan failed: ", report)) return 1;
    // Exit code 1 stands for two cases: a job file that could not be read, and a plan whose
    // hasErrors is set. In the second case the summary, steps and issues have been printed in
    // full.
    return report.plan.hasErrors ? 1 : 0;
}

// --dry-run-execute <input-file>
int runDryRunExecute(const ToolContext& ctx) {
    ExecutionPlanReport report;
    if (!buildAndPrintExecutionPlan(ctx, "Dry-run execute failed: ", report)) return 1;
    // The plan is run even if it has errors, as hasErrors is not tested here. The exit code
    // follows the success flag of the dry run alone.
    const core::DryRunExecutionResult result = core::runDryRun(report.plan);
    printDryRunResult(result, ctx.out);
    return result.success ? 0 : 1;
}

// --process-job <input-file> <output-file>, and --dry-run-process
int runProcessJob(const ToolContext& ctx) {
    const fs::path inputPath = ctx.path(kInputArg);
    const fs::path outputPath = ctx.path(kOutputArg);
    // The note comes before any processing, so it is shown even when the job fails later and no
    // output is written.
    printLocalOutNote(outputPath, ctx.out);

    // An empty argument stays empty (pathToUtf8 of an empty path is empty).
    const std::string input = core::pathToUtf8(inputPath);
    const std::string output = core::pathToUtf8(outputPath);
    core::JobFileResult result;
    try {
        result = core::processJobFile(input, output, core::defaultAppConfig());
    } catch (const fs::filesystem_error& e) {
        // An exception becomes an ordinary input error result, so it takes the same way through
        // the report, the job log and the exit code as any other failure.
        result = core::JobFileResult::inputError(input, output, e.what(), "");
    }

    // Only these two statuses are reported as a failed process, with the reason on ctx.err. A job
    // that ran and ended with errors goes to the other branch and shows them in its status, code
    // and counts.
    if (result.status == core::JobFileStatus::InputError || result.status == core::JobFileStatus::OutputError) {
        printFailure(ctx.err, "Dry-run process failed: ", result.message, result.details);
        ctx.out << "Job status: " << core::jobFileStatusName(result.status) << '\n';
        ctx.out << "Output written: " << yesNo(result.outputWritten) << '\n';
    } else {
        // Success and warning-only keep their meaning, and every other status that reaches this
        // branch becomes Failed. The words after "Status:" come from this mapped value, those
        // after "Job status:" from the original one.
        const core::JobStatus jobStatus = result.status == core::JobFileStatus::Success ? core::JobStatus::Success
                                          : result.status == core::JobFileStatus::WarningOnly
                                              ? core::JobStatus::WarningOnly
                                              : core::JobStatus::Failed;
        ctx.out << "Dry-run process completed.\n";
        ctx.out << "Input: " << ctx.text(kInputArg) << '\n';
        ctx.out << "Output: " << ctx.text(kOutputArg) << '\n';
        ctx.out << "Status: " << core::jobStatusWord(jobStatus) << '\n';
        ctx.out << "Code: " << result.exitCode << '\n';
        ctx.out << "Warnings: " << result.warningCount << '\n';
        ctx.out << "Errors: " << result.errorCount << '\n';
        ctx.out << "Job status: " << core::jobFileStatusName(result.status) << '\n';
        ctx.out << "Output written: " << yesNo(result.outputWritten) << '\n';
    }

    const core::AppConfig logConfig = core::defaultAppConfig();
    bool logWritten = false;
    // Failed jobs are logged too, since this runs after both branches. The record is written only
    // once the log folder is known to be there.
    if (safeEnsureLogFolder(logConfig)) {
        logWritten = core::writeJobLogs(logConfig, core::jobLogRecordFromJobResult(result));
    }
    ctx.out << "Log written: " << yesNo(logWritten) << '\n';
    ctx.out << "Log folder: " << logConfig.logFolder << '\n';
    if (!logWritten) ctx.err << "Warning: failed to write job history log\n";
    // The exit code belongs to the job: a log that could not be written adds a warning but leaves
    // the code as it is.
    return result.exitCode;
}

// --process <input-file> <output-file>: the placeholder pipeline.
int runProcess(const ToolContext& ctx) {
    const fs::path outputPath = ctx.path(kOutputArg);
    printLocalOutNote(outputPath, ctx.out);
    // The result only tells whether the placeholder job went through; the job's commands are not
    // reported, unlike in runProcessJob.
    const core::OperationResult r = core::runMinimalFakeJob(ctx.path(kInputArg), outputPath);
    if (r.ok) {
        ctx.out << "Process succeeded.\n";
        ctx.out << "Placeholder output written to: " << ctx.text(kOutputArg) << '\n';
        return 0;
    }
    ctx.err << "Process failed: " << r.message << '\n';
    // The detail is optional, so it is tested before it is read.
    if (r.detail) ctx.err << "Details: " << *r.detail << '\n';
    ctx.err << "Placeholder output written to: " << ctx.text(kOutputArg) << '\n';
    return 1;
}

// --process-folder [<config-file>], and --scan-process-folder
int runProcessFolder(const ToolContext& ctx) {
    core::AppConfig config = core::defaultAppConfig();
    if (ctx.has(kConfigArg)) {
        std::vector<std::string> issues;
        // The loaded settings replace the defaults set above. Without the argument the defaults
        // stay and no config line is printed.
        config = core::loadAppConfigFile(ctx.path(kConfigArg), issues);
        ctx.out << "Config file: " << ctx.text(kConfigArg) << '\n';
        // A true result from printConfigIssues stops the run before the input folder is touched.
        // Its exit code 10 is the one used below for config and folder errors, which keeps them
        // apart from the results of the jobs.
        if (printConfigIssues(issues, ctx.out)) {
            ctx.err << "Folder process failed due to config errors.\n";
            return 10;
        }
    }

    core::FolderProcessReport report;
    try {
        // One single pass over the folder. If it throws, there is no report to print or log, so
        // the tool ends with 10 at once.
        report = core::processFolderOnce(config);
    } catch (const fs::filesystem_error& e) {
        ctx.err << "Folder process failed: " << e.what() << '\n';
        return 10;
    }
    ctx.out << core::formatFolderProcessReport(report);

    std::uint64_t written = 0;
    std::uint64_t failures = 0;
    // With no items there is nothing to log, so the log folder is not even created, and both
    // counters stay 0.
    const bool logFolderOk = report.items.empty() ? false : safeEnsureLogFolder(config);
    for (const auto& item : report.items) {
        // The folder test comes first, so without a log folder no write is tried and each item
        // counts as a failure: three items give 0 written and 3 failures.
        if (logFolderOk && core::writeJobLogs(config, core::jobLogRecordFromFolderItem(item))) {
            ++written;
        } else {
            ++failures;
        }
    }
    ctx.out << "Logs written: " << written << '\n';
    ctx.out << "Log failures: " << failures << '\n';
    ctx.out << "Log folder: " << config.logFolder << '\n';
    if (failures != 0) ctx.err << "Warning: one or more folder job history logs failed to write\n";

    // The exit code follows the folder status only: 0 for success, 1 for warnings, 10 for config
    // or folder errors and 2 for whatever else. Log failures were already reported as a warning
    // and do not count here.
    switch (report.status) {
        case core::FolderProcessStatus::Success: return 0;
        case core::FolderProcessStatus::WarningOnly: return 1;
        case core::FolderProcessStatus::ConfigError:
        case core::FolderProcessStatus::InputFolderMissing:
        case core::FolderProcessStatus::OutputFolderError: return 10;
        default: return 2;
    }
}

// --show-history [<config-file>]
int runShowHistory(const ToolContext& ctx) {
    core::AppConfig config = core::defaultAppConfig();
    if (ctx.has(kConfigArg)) {
        std::vector<std::string> issues;
        config = core::loadAppConfigFile(ctx.path(kConfigArg), issues);
        // Stops with 1 here, where runProcessFolder uses 10 for the same check.
        if (printConfigIssues(issues, ctx.out)) return 1;
        // The check of the values runs only for settings read from a file; the built-in defaults
        // are used without it.
        const std::vector<std::string> problems = core::validateAppConfig(config);
        if (!problems.empty()) {
            printValidationIssues(problems, ctx.out);
            return 1;
        }
    }
    // Both paths come from the settings and are printed whether or not the files are there. The
    // logs are not opened, only looked up.
    const std::string textPath = core::jobLogTextPath(config);
    const std::string csvPath = core::jobLogCsvPath(config);
    const bool textExists = platform::pathExists(core::utf8ToPath(textPath));
    const bool csvExists = platform::pathExists(core::utf8ToPath(csvPath));
    ctx.out << "Text log: " << textPath << '\n';
    ctx.out << "CSV log: " << csvPath << '\n';
    ctx.out << "Text log exists: " << yesNo(textExists) << '\n';
    ctx.out << "CSV log exists: " << yesNo(csvExists) << '\n';
    // Missing logs are a normal answer, so the exit code is 0 as long as the settings could be
    // used.
    return 0;
}

// --clear-test-logs
int runClearTestLogs(const ToolContext& ctx) {
    // Takes no config file, so it works on the log folder of the default settings, the same
    // settings runProcessJob logs with.
    const core::AppConfig config = core::defaultAppConfig();
    std::uint64_t deleted = 0;
    try {
        // The count is printed only after the whole deletion has gone through. If it throws
        // partway, the tool reports the error and returns 1 without saying how many files were
        // already gone.
        deleted = core::deleteJobLogFiles(config);
    } catch (const fs::filesystem_error& e) {
        ctx.err << "Failed to clear job log files: " << e.what() << '\n';
        return 1;
    }
    ctx.out << "Deleted job log files: " << deleted << '\n';
    ctx.out << "Log folder: " << config.logFolder << '\n';
    return 0;
}

}  // namespace zlv::app
