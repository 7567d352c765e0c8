// The offline print plan tools: what would be sent to the DATECS register
// for a job file (as a report or as the command script, on screen or into a
// file), and how the unit handling reads one product name. No port is opened.

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "app/cli_config.h"
#include "app/tool_context.h"
#include "app/tool_handlers.h"
#include "core/config/app_config.h"
#include "core/jobs/legacy_command.h"
#include "core/jobs/result_files.h"
#include "core/jobs/units.h"
#include "core/planning/job_dispatch.h"
#include "core/planning/plan_options.h"
#include "core/planning/plan_script.h"
#include "platform/process.h"

namespace zlv::app {

namespace {

constexpr int kPlanFailed = 10;
constexpr int kScriptNotWritten = 11;

// Reads and parses the job file and plans it as a real job would be. On a
// read or parse failure writes failurePrefix and the message to the error
// stream and returns false.
bool planJobFile(const ToolContext& ctx, int inputArg, const core::AppConfig& config, const char* failurePrefix,
                 core::DatecsPrintPlan& plan) {
    core::LegacyParseResult parsed;
    const core::OperationResult read = core::readAndParseInpFile(ctx.path(inputArg), parsed);
    if (!read.ok) {
        ctx.err << failurePrefix << read.message << '\n';
        return false;
    }
    plan = core::planRealJob(parsed.commands, core::printPlanOptionsFromConfig(config));
    return true;
}

}  // namespace

// --datecs-build-print-plan <input-file> [--raw] [config-file]
int runDatecsBuildPrintPlan(const ToolContext& ctx) {
    constexpr int kInputArg = 2;
    bool raw = false;
    int configArg = -1;
    for (int i = kInputArg + 1; i < ctx.argc; ++i) {
        if (ctx.text(i) == "--raw") {
            raw = true;
        } else {
            configArg = i;  // a later one replaces an earlier one
        }
    }
    core::AppConfig config;
    int exitCode = 0;
    if (!loadCliConfig(ctx, configArg, config, exitCode)) return exitCode;

    core::DatecsPrintPlan plan;
    if (!planJobFile(ctx, kInputArg, config, "Print plan build failed: ", plan)) return kPlanFailed;
    if (raw) {
        // The script's own CR LF line ends must reach a redirected standard
        // output unchanged, so that it holds the same bytes as a written
        // script file.
        std::optional<platform::BinaryStandardOutput> binary;
        if (&ctx.out == &std::cout) binary.emplace();
        ctx.out << core::renderPlanScript(plan);
        if (!plan.steps.empty()) ctx.out << '\n';
    } else {
        ctx.out << core::formatPrintPlanReport(plan);
    }
    return plan.ok ? 0 : kPlanFailed;
}

// --datecs-write-print-plan <input-file> <script-output-file> [config-file]
int runDatecsWritePrintPlan(const ToolContext& ctx) {
    constexpr int kInputArg = 2;
    constexpr int kOutputArg = 3;
    constexpr int kConfigArg = 4;
    core::AppConfig config;
    int exitCode = 0;
    if (!loadCliConfig(ctx, kConfigArg, config, exitCode)) return exitCode;

    core::DatecsPrintPlan plan;
    if (!planJobFile(ctx, kInputArg, config, "Print plan write failed: ", plan)) return kPlanFailed;
    // The script never replaces the job it was planned from.
    if (core::namesSameExistingFile(ctx.path(kInputArg), ctx.path(kOutputArg))) {
        ctx.err << "Print plan write failed: " << core::refusedOverwriteOfJobFile(ctx.path(kOutputArg)).message << '\n';
        return kScriptNotWritten;
    }
    // The script is written also for a plan that is not ok: it shows what
    // was planned, and the exit code tells the failure.
    if (!core::writePlanScriptFile(plan, ctx.path(kOutputArg))) {
        ctx.err << "Failed to write print plan script: " << ctx.text(kOutputArg) << '\n';
        return kScriptNotWritten;
    }
    ctx.out << "DATECS Direct print plan written: " << ctx.text(kOutputArg) << '\n';
    ctx.out << "Lines: " << plan.steps.size() << '\n';
    if (!plan.warnings.empty()) ctx.out << "Warnings: " << plan.warnings.size() << '\n';
    return plan.ok ? 0 : kPlanFailed;
}

// --unit-parse-preview "<product-name>" [config-file]
int runUnitParsePreview(const ToolContext& ctx) {
    constexpr int kNameArg = 2;
    constexpr int kConfigArg = 3;
    core::AppConfig config;
    int exitCode = 0;
    if (!loadCliConfig(ctx, kConfigArg, config, exitCode)) return exitCode;

    const core::UnitParseResult result = core::parseItemUnit(ctx.text(kNameArg), core::unitSettingsFromConfig(config));
    ctx.out << "unitMode=" << core::unitModeName(result.unitMode) << '\n';
    ctx.out << "originalName=" << result.originalName << '\n';
    ctx.out << "cleanName=" << result.cleanName << '\n';
    ctx.out << "extractedUnit=" << result.extractedUnit << '\n';
    ctx.out << "finalUnit=" << result.finalUnit << '\n';
    for (const std::string& w : result.warnings) ctx.out << "warning=" << w << '\n';
    return 0;
}

}  // namespace zlv::app
