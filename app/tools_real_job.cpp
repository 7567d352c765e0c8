// The command-line real job: one job file through the same real-job
// pipeline the folder bridge uses, printed on the register. Nothing happens
// unless the operator typed all three confirmation flags.

#include <exception>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "app/cli_config.h"
#include "app/tool_context.h"
#include "app/tool_handlers.h"
#include "core/config/app_config.h"
#include "core/pipeline/job_processors.h"
#include "core/pipeline/real_job.h"

namespace zlv::app {

namespace {

constexpr int kInputArg = 2;
constexpr int kOutputArg = 3;
constexpr int kConfigArg = 4;
constexpr int kFirstFlagArg = 5;
constexpr int kMalformedArguments = 1;
constexpr int kRefused = 2;
constexpr int kNothingSent = 10;

struct RealJobArguments {
    bool confirmReceipt = false;
    bool understandsReceipt = false;
    bool executeRealAction = false;
    bool hasReport = false;
    std::string reportPath;

    bool allConfirmed() const { return confirmReceipt && understandsReceipt && executeRealAction; }
};

// The flags after the three paths, in any order, each may repeat;
// "--result-report" takes the next argument (a later one replaces it).
bool scanArguments(const ToolContext& ctx, RealJobArguments& args) {
    for (int i = kFirstFlagArg; i < ctx.argc; ++i) {
        const std::string a = ctx.text(i);
        if (a == "--confirm-real-fiscal-receipt") {
            args.confirmReceipt = true;
        } else if (a == "--i-understand-this-will-print-fiscal-receipt") {
            args.understandsReceipt = true;
        } else if (a == "--execute-real-action") {
            args.executeRealAction = true;
        } else if (a == "--result-report" && i + 1 < ctx.argc) {
            args.hasReport = true;
            args.reportPath = ctx.text(++i);
        } else {
            return false;
        }
    }
    return true;
}

void writeReportFile(const ToolContext& ctx, const std::string& pathText, const std::string& report) {
    std::ofstream file(std::filesystem::path(pathText), std::ios::out | std::ios::trunc);
    if (!file.is_open()) return;
    file << report;
    file.close();
    ctx.out << "resultReport=" << pathText << '\n';
}

}  // namespace

// --process-job-real <input-file> <output-file> <config-file> <flags...> [--result-report <file>]
int runProcessJobReal(const ToolContext& ctx) {
    RealJobArguments args;
    if (!scanArguments(ctx, args)) return kMalformedArguments;
    if (!args.allConfirmed()) {
        ctx.out << "Real job requires explicit confirmation.\n"
                << "No COM was opened.\n"
                << "No fiscal command was sent.\n";
        return kRefused;
    }
    core::AppConfig config;
    int exitCode = 0;
    if (!loadCliConfig(ctx, kConfigArg, config, exitCode)) return exitCode;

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
    if (args.hasReport) writeReportFile(ctx, args.reportPath, report);
    return result.exitCode;
}

}  // namespace zlv::app
