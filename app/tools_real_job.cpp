// The command-line real job: one job file through the same real-job
// pipeline the folder bridge uses, printed on the register. Nothing happens
// unless the operator typed all three confirmation flags.

#include <exception>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "app/cli_config.h"
#include "app/output_file_checks.h"
#include "app/real_action_flags.h"
#include "app/tool_context.h"
#include "app/tool_handlers.h"
#include "core/config/app_config.h"
#include "core/files/atomic_file.h"
#include "core/files/text_append.h"
#include "core/pipeline/job_processors.h"
#include "core/pipeline/real_job.h"
#include "core/util/path.h"

namespace zlv::app {

namespace {

constexpr int kInputArg = 2;
constexpr int kOutputArg = 3;
constexpr int kConfigArg = 4;
constexpr int kFirstFlagArg = 5;
constexpr int kMalformedArguments = 1;
constexpr int kRefused = 2;
constexpr int kNothingSent = 10;

constexpr int kFileNotWritten = 11;

// Why the result file or the report could not be written where the command
// line asks: found before anything is sent. Empty when both can.
std::string unwritableOutputs(const ToolContext& ctx, const RealActionFlags& flags, const core::AppConfig& config) {
    const std::vector<GuardedFile> inputs{{ctx.path(kInputArg), "the job file itself"},
                                          {ctx.path(kConfigArg), "the configuration file"}};
    const ProgramFiles own = programFiles(config);
    std::string reason = unwritableOutputReason(ctx.path(kOutputArg), inputs, own);
    if (!reason.empty()) return ctx.text(kOutputArg) + " cannot be written: " + reason;
    if (!flags.resultReportPath) return {};
    std::vector<GuardedFile> guarded = inputs;
    guarded.push_back({ctx.path(kOutputArg), "the result file"});
    reason = unwritableOutputReason(core::utf8ToPath(*flags.resultReportPath), guarded, own);
    if (!reason.empty()) return "--result-report " + *flags.resultReportPath + " cannot be written: " + reason;
    return {};
}

}  // namespace

// --process-job-real <input-file> <output-file> <config-file> <flags...> [--result-report <file>]
int runProcessJobReal(const ToolContext& ctx) {
    RealActionFlags flags;
    if (!parseRealActionFlags(ctx, kFirstFlagArg, RealActionOptions{.out = false, .resultReport = true}, flags)) {
        return kMalformedArguments;
    }
    if (!flags.allConfirmed()) {
        ctx.out << "Real job requires explicit confirmation.\n"
                << "No COM was opened.\n"
                << "No fiscal command was sent.\n";
        return kRefused;
    }
    core::AppConfig config;
    int exitCode = 0;
    if (!loadCliConfig(ctx, kConfigArg, config, exitCode)) return exitCode;
    // A receipt is never printed for an answer that cannot be written: a
    // caller that retries on the failure would print it twice.
    if (const std::string reason = unwritableOutputs(ctx, flags, config); !reason.empty()) {
        ctx.err << "Real job refused: " << reason << ".\n"
                << "No fiscal command was sent.\n";
        return kRefused;
    }

    core::RealJobRequest request;
    request.origin = core::kRealJobOriginCommandLine;
    request.inputPath = ctx.text(kInputArg);
    request.outputPath = ctx.text(kOutputArg);
    request.configFile = ctx.text(kConfigArg);
    request.settings = config;
    request.logMode = core::parseLogMode(config.logMode).mode;
    request.includeInpContentInLogs = request.logMode == core::LogMode::Full;
    request.confirmRealFiscalReceipt = true;
    request.understandsFiscalReceipt = true;
    request.executeRealAction = true;
    request.confirmed = true;

    core::RealJobResult result;
    try {
        result = core::sharedRealJobProcessor().process(request);
    } catch (const std::filesystem::filesystem_error& e) {
        // Only the input's existence test can raise this, before the register
        // is used.
        ctx.err << "Real job stopped: " << e.what() << '\n' << "No fiscal command was sent.\n";
        return kNothingSent;
    }
    const std::string report = core::formatRealJobReport(result);
    ctx.out << report;
    int code = result.exitCode;
    if (flags.resultReportPath) {
        std::string error;
        if (core::writeFileAtomically(core::utf8ToPath(*flags.resultReportPath), core::withCrLfLineEnds(report),
                                      error)) {
            ctx.out << "resultReport=" << *flags.resultReportPath << '\n';
        } else {
            ctx.err << "Result report not written: " << *flags.resultReportPath << ": " << error << '\n';
            if (code == 0) code = kFileNotWritten;
        }
    }
    return code;
}

}  // namespace zlv::app
