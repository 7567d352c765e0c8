// "--datecs-execute-print-plan": plans a job file and sends the plan to the
// register directly, holding the device lock for the whole plan; prints the
// execution report and, when asked, writes it to a file and writes the
// Olvetra result file with one code per job line.

#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/cli_config.h"
#include "app/output_file_checks.h"
#include "app/real_action_flags.h"
#include "app/tool_context.h"
#include "app/tool_handlers.h"
#include "core/checks/open_document.h"
#include "core/checks/print_width.h"
#include "core/execution/direct_plan_executor.h"
#include "core/execution/execution_report.h"
#include "core/execution/legacy_result_codes.h"
#include "core/files/atomic_file.h"
#include "core/files/text_append.h"
#include "core/jobs/legacy_command.h"
#include "core/jobs/result_files.h"
#include "core/planning/job_dispatch.h"
#include "core/planning/plan_options.h"
#include "core/util/path.h"
#include "device/datecs/command_exchange.h"
#include "device/datecs/device_identity.h"
#include "platform/atomic_fs.h"
#include "platform/file_io.h"
#include "platform/file_tree.h"
#include "platform/path_kind.h"

namespace zlv::app {

namespace {

constexpr int kFlagError = 1;
constexpr int kNotConfirmed = 2;
constexpr int kNothingSent = 10;
constexpr int kIdentitySentButFailed = 1;
constexpr int kFileNotWritten = 11;
constexpr int kInputArg = 2;
constexpr int kConfigArg = 3;

int planFailed(const ToolContext& ctx, const core::DatecsPrintPlan& plan) {
    ctx.err << "Print plan build failed.\n";
    for (const std::string& text : core::planErrorTexts(plan.errors)) ctx.err << "- " << text << '\n';
    return kNothingSent;
}

// Neither the --out file nor the --result-report file may replace the job,
// the configuration, the program's own files or the other one.
bool outputFilesWritable(const ToolContext& ctx, const RealActionFlags& flags, const core::AppConfig& config) {
    const std::vector<GuardedFile> inputs{{ctx.path(kInputArg), "the job file itself"},
                                          {ctx.path(kConfigArg), "the configuration file"}};
    const ProgramFiles own = programFiles(config);
    for (const auto& [option, given, other, otherRole] :
         {std::tuple<const char*, const std::optional<std::string>&, const std::optional<std::string>&, const char*>{
              "--out", flags.outPath, flags.resultReportPath, "the --result-report file"},
          {"--result-report", flags.resultReportPath, flags.outPath, "the --out file"}}) {
        if (!given) continue;
        std::vector<GuardedFile> guarded = inputs;
        if (other) guarded.push_back({core::utf8ToPath(*other), otherRole});
        const std::string reason = unwritableOutputReason(core::utf8ToPath(*given), guarded, own);
        if (reason.empty()) continue;
        ctx.err << "Print plan execution refused: " << option << " " << *given << " cannot be written: " << reason
                << ".\n"
                << "No fiscal command was sent.\n";
        return false;
    }
    return true;
}

// The --result-report file, with CR LF line ends; false when not written.
bool writeReport(const ToolContext& ctx, const std::string& path, const std::string& report) {
    std::string error;
    if (core::writeFileAtomically(core::utf8ToPath(path), core::withCrLfLineEnds(report), error)) {
        ctx.out << "resultReport=" << path << '\n';
        return true;
    }
    ctx.err << "Result report not written: " << path << ": " << error << '\n';
    return false;
}

void printConnection(const ToolContext& ctx, const core::AppConfig& config, const std::string& inputText,
                     const std::string& configText) {
    ctx.out << "inputFile=" << inputText << '\n' << "configFile=" << configText << '\n';
    if (config.connectionType == core::ConnectionKind::TCP) {
        ctx.out << "connectionType=TCP\n"
                << "endpoint=" << device::datecs::datecsEndpointText(config) << '\n';
    } else {
        ctx.out << "comPort=" << config.comPort << '\n'
                << "baudRate=" << config.baudRate << '\n'
                << "serialSetupMode=" << config.serialSetupMode << '\n';
    }
}

// The Olvetra result file, one code per job line; nothing (and no older file
// at the path) when a sent command's outcome is undetermined. False when the
// file could not be written.
bool writeResultFile(const ToolContext& ctx, const std::string& outPath, const core::AppConfig& config,
                     const device::datecs::DatecsDeviceIdentity& identity,
                     const core::DirectPlanExecutionResult& result, const std::vector<core::LegacyCommand>& commands) {
    std::vector<std::string> errors;
    const std::string deviceNumber = device::datecs::resolveOutDeviceNumber(config, identity, errors);
    if (deviceNumber.empty()) {
        ctx.err << "Failed to resolve outDeviceNumber for .out output.\n";
        for (const std::string& e : errors) ctx.err << "- " << e << '\n';
    } else if (result.finalStatus == core::DirectExecutionStatus::Unknown) {
        // A result file would tell the point-of-sale program how the job
        // ended; when that is not known it must not say anything.
        ctx.err << "No .out file written: the outcome of a sent command is undetermined.\n";
        // Nor may an older file at that path pass for this job's answer.
        const std::filesystem::path out = core::utf8ToPath(outPath);
        bool same = false;
        std::uint32_t code = 0;
        if (platform::isRegularFilePath(out) &&
            !(platform::sameFileObject(out, ctx.path(kInputArg), same, code) && same)) {
            if (platform::removeFileIfPresent(out, code)) {
                ctx.err << "An older .out file at that path was removed: " << outPath << '\n';
            } else {
                ctx.err << "An older .out file at that path could not be removed and is not this job's answer: "
                        << outPath << ": " << platform::systemErrorText(code) << '\n';
            }
        }
    } else {
        const core::LegacyLineCodes codes = core::legacyResultCodes(commands, result);
        const std::string body = core::buildLegacyOutBody(commands, deviceNumber, config.outDeviceIndex, codes);
        std::string error;
        if (core::writeFileAtomically(core::utf8ToPath(outPath), body, error)) {
            ctx.out << "outFile=" << outPath << '\n';
        } else {
            ctx.err << error << '\n';
            return false;
        }
    }
    return true;
}

}  // namespace

// --datecs-execute-print-plan <input-file> <config-file> [flags] [--out <out-file>] [--result-report <report-file>]
int runDatecsExecutePrintPlan(const ToolContext& ctx) {
    RealActionFlags flags;
    if (!parseRealActionFlags(ctx, kConfigArg + 1, {.out = true, .resultReport = true}, flags)) return kFlagError;
    if (!flags.allConfirmed()) {
        ctx.out << "Real fiscal receipt execution requires explicit confirmation.\n"
                << "No COM was opened.\n"
                << "No fiscal command was sent.\n";
        return kNotConfirmed;
    }

    core::AppConfig config;
    int exitCode = 0;
    if (!loadCliConfig(ctx, kConfigArg, config, exitCode)) return exitCode;

    const std::string inputText = ctx.text(kInputArg);
    const std::string configText = ctx.text(kConfigArg);
    core::LegacyParseResult parsed;
    const core::OperationResult read = core::readAndParseInpFile(ctx.path(kInputArg), parsed);
    if (!read.ok) {
        ctx.err << "Print plan execution failed: " << read.message << '\n';
        return kNothingSent;
    }
    core::DatecsPrintPlan plan = core::planRealJob(parsed.commands, core::printPlanOptionsFromConfig(config));
    if (!plan.ok) return planFailed(ctx, plan);

    // Every file the tool writes after printing must be writable before the
    // register is used: a receipt printed for a result that cannot be
    // written, or that overwrites the job, is refused instead.
    if (!outputFilesWritable(ctx, flags, config)) return kNotConfirmed;

    const device::datecs::DatecsDeviceIdentity identity = device::datecs::readDatecsDeviceIdentity(config, 0);
    if (!identity.ok) {
        const std::string failure = "Print plan execution failed: device identity read failed.\n" +
                                    device::datecs::formatDatecsDeviceInformation(identity);
        ctx.err << failure;
        // A run asked for a report writes one, also when it stops here.
        if (flags.resultReportPath) writeReport(ctx, *flags.resultReportPath, failure);
        return identity.commandSent ? kIdentitySentButFailed : kNothingSent;
    }
    // Text lines are cut to the register's own print width, as a job of the
    // folder bridge is: a line planned for a wider register would be refused
    // with the receipt open.
    const core::PrintColumnsRead width = core::readPrintColumns(config);
    if (width.fallbackUsed && !width.message.empty()) ctx.err << "warning: " << width.message << '\n';
    core::PrintPlanOptions options = core::printPlanOptionsFromConfig(config);
    if (options.printColumns != width.columns) {
        options.printColumns = width.columns;
        plan = core::planRealJob(parsed.commands, options);
        if (!plan.ok) return planFailed(ctx, plan);
    }

    // A Z report or a drawer opening goes only after command 76 showed no
    // document open, as in the bridge and the real job.
    if (core::planNeedsOpenDocumentRead(plan)) {
        const core::RegisterDocumentRead document = core::readRegisterDocumentState(config);
        if (!core::planMayGoOnDocumentRead(plan, document)) {
            ctx.err << "Print plan execution refused: " << core::registerDocumentText(document) << ".\n"
                    << "No fiscal command was sent.\n";
            return kNothingSent;
        }
    }

    core::DirectPlanExecutionRequest request;
    request.settings = config;
    request.inputLabel = configText;
    request.plan = plan;
    request.confirmed = true;
    core::DirectPlanExecutionResult result = core::executeDirectPrintPlan(request);
    result.executionLogWritten = core::appendExecutionLog(result, inputText, configText);
    // The report's warnings begin with the print width's and the planner's
    // (a text line cut to the register's width), as a real job's do.
    std::vector<std::string> planWarnings;
    if (width.fallbackUsed && !width.message.empty()) planWarnings.push_back(width.message);
    planWarnings.insert(planWarnings.end(), plan.warnings.begin(), plan.warnings.end());
    result.warnings.insert(result.warnings.begin(), planWarnings.begin(), planWarnings.end());

    printConnection(ctx, config, inputText, configText);
    ctx.out << "planCommandCount=" << plan.steps.size() << '\n';
    const std::string report = core::formatDirectExecutionReport(result, inputText, configText);
    ctx.out << report;

    // Once a command may have reached the register the exit code is the
    // execution's; a printed job whose file could not be written ends with 11.
    int executionCode = core::executionExitCode(result);
    auto writeFailed = [&executionCode] {
        if (executionCode == 0) executionCode = kFileNotWritten;
    };
    if (flags.resultReportPath && !writeReport(ctx, *flags.resultReportPath, report)) writeFailed();

    if (flags.outPath && !writeResultFile(ctx, *flags.outPath, config, identity, result, parsed.commands)) {
        writeFailed();
    }
    return executionCode;
}

}  // namespace zlv::app
