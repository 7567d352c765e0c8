// Command-line tools of the device checks: the read-only preflight and
// recovery plan, recovery-action confirmations, the time-sync frame and dry
// run, the time-change and Z-report safety plans, the known-good smoke test
// and the command 48 preview. Nothing here sends a command that changes the
// register's state; command 61 is only ever built.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/cli_config.h"
#include "app/tool_handlers.h"
#include "app/tools_datecs_frames.h"
#include "core/checks/preflight.h"
#include "core/checks/preflight_report.h"
#include "core/checks/recovery_actions.h"
#include "core/checks/recovery_plan.h"
#include "core/checks/smoke_preview.h"
#include "core/checks/time_change_plan.h"
#include "core/checks/time_sync.h"
#include "core/checks/z_report_plan.h"

namespace zlv::app {

namespace {

// Turns the arguments of each device-check tool into a request for the core checks, prints the
// formatted result and maps the outcome to an exit code. A tool typically loads the configuration,
// reads its flags, calls one core function and ends in report(); bad arguments leave early through
// refuse(). Results go to ctx.out and refusals to ctx.err, both flushed before returning. Handlers
// share no state: everything passes through the context and local values. The exit codes are what
// calling scripts see, with 10 mostly for invalid input, 2 for a missing confirmation, 3 for
// blocked and 4 for needs review.
int report(const ToolContext& ctx, const std::string& text, int exitCode) {
    ctx.out << text;
    ctx.out.flush();
    return exitCode;
}

int refuse(const ToolContext& ctx, const std::string& line, int exitCode) {
    ctx.err << line << '\n';
    ctx.err.flush();
    return exitCode;
}

// The flags of one tool, read left to right from argument `first` on.
struct FlagSpec {
    // Flags that consume the argument after them. A name belongs in one list only, because
    // readFlags looks here first and would never reach the same name among the switches.
    std::vector<std::string> valueFlags;
    std::vector<std::string> switches;
};

// What readFlags collected, in command-line order. Repeated flags are all kept, so the reading
// functions decide which one counts.
struct ReadFlags {
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::string> switches;

    // Searches both lists, so callers need not know whether a flag carries a value.
    bool has(const std::string& flag) const {
        for (const auto& s : switches) {
            if (s == flag) return true;
        }
        for (const auto& [name, value] : values) {
            if (name == flag) return true;
        }
        return false;
    }
    // The last value given for the flag.
    std::string value(const std::string& flag) const {
        // Stays empty when the flag was not given, which looks the same as an empty value that was
        // given. Callers that must tell the two apart ask has() as well, as confirmationRequest
        // does.
        std::string last;
        for (const auto& [name, v] : values) {
            if (name == flag) last = v;
        }
        return last;
    }
};

bool contains(const std::vector<std::string>& list, const std::string& item) {
    for (const auto& s : list) {
        if (s == item) return true;
    }
    return false;
}

// False after the error line was written; the tool then returns 10.
bool readFlags(const ToolContext& ctx, int first, const FlagSpec& spec, ReadFlags& flags) {
    // Stops at the first bad argument, so one error line is written per run. For "--confirm-action
    // TIME_SYNC --dry-run-only" from index 3, the first pass stores the pair and moves i to 4, and
    // the next pass reads the switch at 5.
    for (int i = first; i < ctx.argc; ++i) {
        const std::string arg = ctx.text(i);
        if (contains(spec.valueFlags, arg)) {
            if (i + 1 >= ctx.argc) {
                refuse(ctx, "Missing value for " + arg, 10);
                return false;
            }
            // The increment steps over the value so that the loop does not test it as a flag. The
            // bound check above keeps the index below argc. The value is taken as it stands,
            // whatever it looks like.
            flags.values.emplace_back(arg, ctx.text(++i));
        } else if (contains(spec.switches, arg)) {
            flags.switches.push_back(arg);
        } else {
            refuse(ctx, "Unknown flag: " + arg, 10);
            return false;
        }
    }
    return true;
}

// Only carries over what was typed and judges nothing; validateRecoveryActionConfirmation or the
// Z-report plan does that. Flags missing from a tool's FlagSpec are refused earlier by readFlags,
// so they arrive here as false: --plan-only, for example, can be true only for
// runDatecsConfirmRecoveryAction.
core::DatecsRecoveryActionConfirmationRequest confirmationRequest(core::DatecsRecoveryActionCode code,
                                                                  const std::string& actionText, const ReadFlags& flags,
                                                                  const std::string& configFile) {
    core::DatecsRecoveryActionConfirmationRequest request;
    request.actionCode = code;
    request.actionText = actionText;
    request.confirmActionGiven = flags.has("--confirm-action");
    request.confirmActionValue = flags.value("--confirm-action");
    request.iUnderstandGiven = flags.has("--i-understand-this-changes-device-state");
    request.dryRunOnly = flags.has("--dry-run-only");
    request.planOnly = flags.has("--plan-only");
    request.configFile = configFile;
    return request;
}

// Both or neither of the two time options: the refusal and false.
bool checkTimeOptions(const ToolContext& ctx, const ReadFlags& flags) {
    // Once this returns true exactly one of the two is present, and runDatecsTimeSyncDryRun relies
    // on that when it picks its target with a single test.
    const bool dateTime = flags.has("--datetime");
    const bool pcNow = flags.has("--pc-now");
    if (dateTime && pcNow) {
        refuse(ctx, "Cannot use both --datetime and --pc-now", 10);
        return false;
    }
    if (!dateTime && !pcNow) {
        refuse(ctx, "Must specify --datetime or --pc-now", 10);
        return false;
    }
    return true;
}

// Writes one line for each error and returns the exit code for invalid input, so the caller can
// return the call itself.
int printTargetErrors(const ToolContext& ctx, const core::TimeSyncTargetInput& target) {
    for (const auto& error : target.errors) ctx.err << error << '\n';
    ctx.err.flush();
    return 10;
}

}  // namespace

// The minutes are checked before the configuration is loaded, so a bad number is reported even
// when the file is unusable too. The 15 is the allowance in force unless the argument replaces it.
int runDatecsPreflightCheck(const ToolContext& ctx) {
    std::int32_t minutes = 15;
    if (!readPositiveMinutesArgument(ctx, 3, "allowedClockDriftMinutes", minutes)) return 10;
    core::AppConfig config;
    int exitCode = 0;
    if (!loadCliConfig(ctx, 2, config, exitCode)) return exitCode;
    const core::DatecsPreflightResult result = core::runDatecsPreflight(config, ctx.text(2), minutes);
    // Starts at the general failure code, which a verdict outside the three named ones also gets.
    int code = 1;
    switch (result.result) {
        case core::PreflightVerdict::Allow: code = 0; break;
        case core::PreflightVerdict::Blocked: code = 3; break;
        case core::PreflightVerdict::NeedsReview: code = 4; break;
        default: code = 1; break;
    }
    return report(ctx, core::formatPreflightSafetyReport(result), code);
}

// Runs the same preflight as runDatecsPreflightCheck and derives the plan from its result, so the
// two tools need the same arguments.
int runDatecsRecoveryPlan(const ToolContext& ctx) {
    std::int32_t minutes = 15;
    if (!readPositiveMinutesArgument(ctx, 3, "allowedClockDriftMinutes", minutes)) return 10;
    core::AppConfig config;
    int exitCode = 0;
    if (!loadCliConfig(ctx, 2, config, exitCode)) return exitCode;
    const core::DatecsPreflightResult preflight = core::runDatecsPreflight(config, ctx.text(2), minutes);
    const core::DatecsRecoveryPlan plan = core::planRecoveryFromPreflight(preflight);
    // These two lines are written ahead of the plan and are flushed by report() at the end.
    ctx.out << "DATECS operator recovery plan\n";
    ctx.out << "preflightResult=" << core::preflightVerdictName(preflight.result) << '\n';
    int code = 1;
    // The order matters: a plan that failed gives 1 whatever its other fields say, and permission
    // to print is asked before the result text. The last two cases compare exact strings from the
    // planner, so a renamed planResult would fall through to 1.
    if (!plan.ok) {
        code = 1;
    } else if (plan.fiscalReceiptAllowedNow) {
        code = 0;
    } else if (plan.planResult == "BlockedRecoveryRequired") {
        code = 3;
    } else if (plan.planResult == "NeedsReview") {
        code = 4;
    }
    return report(ctx, core::formatDatecsRecoveryPlan(plan), code);
}

int runDatecsRecoveryPlanFromBlockers(const ToolContext& ctx) {
    std::vector<std::string> codes;
    std::string current;
    // The added comma ends the last code, so no extra step is needed after the loop. Empty pieces
    // are dropped and spaces are removed wherever they stand: "A, B,,C" gives A, B and C.
    // Duplicates stay in the list, and an empty argument gives an empty one.
    for (const char c : ctx.text(2) + ",") {
        if (c == ',') {
            if (!current.empty()) codes.push_back(current);
            current.clear();
        } else if (c != ' ') {
            current.push_back(c);
        }
    }
    const core::DatecsRecoveryPlan plan = core::planRecoveryFromBlockerCodes(codes);
    return report(ctx, core::formatDatecsRecoveryPlan(plan), plan.ok ? 0 : 1);
}

int runDatecsRecoveryActionInfo(const ToolContext& ctx) {
    const std::string action = ctx.text(2);
    const core::DatecsRecoveryActionCode code = core::parseRecoveryActionCode(action);
    // The typed text is echoed because the parsed code no longer holds it.
    if (code == core::DatecsRecoveryActionCode::Unknown) return refuse(ctx, "Unknown recovery action: " + action, 10);
    return report(ctx,
                  core::formatRecoveryActionInfo(core::datecsRecoveryActionInfo(code)) +
                      "\nNo COM was opened.\nNo recovery action was executed.\n",
                  0);
}

// An unknown action is not refused here: the parsed code and the typed text both go to the
// validator, and its state selects the exit code. The configuration file stays empty because this
// tool takes none.
int runDatecsConfirmRecoveryAction(const ToolContext& ctx) {
    if (ctx.argc < 3) return 10;
    ReadFlags flags;
    const FlagSpec spec{{"--confirm-action"},
                        {"--i-understand-this-changes-device-state", "--dry-run-only", "--plan-only"}};
    if (!readFlags(ctx, 3, spec, flags)) return 10;
    const std::string action = ctx.text(2);
    const core::DatecsRecoveryActionConfirmation confirmation = core::validateRecoveryActionConfirmation(
        confirmationRequest(core::parseRecoveryActionCode(action), action, flags, std::string()));
    // Invalid is tested before ok, so malformed input gives 10. Unconfirmed and rejected requests
    // give 2, and any other state that is not ok keeps 1.
    int code = 1;
    if (confirmation.state == core::DatecsRecoveryConfirmationState::Invalid) {
        code = 10;
    } else if (confirmation.ok) {
        code = 0;
    } else if (confirmation.state == core::DatecsRecoveryConfirmationState::NotConfirmed ||
               confirmation.state == core::DatecsRecoveryConfirmationState::Rejected) {
        code = 2;
    }
    return report(ctx, core::formatRecoveryActionConfirmation(confirmation), code);
}

// The target must be valid before the frame is built, and a build that fails afterwards also
// counts as invalid input with 10.
int runDatecsBuildTimeSyncCommand(const ToolContext& ctx) {
    const core::TimeSyncTargetInput target = core::parseTimeSyncTargetInput(ctx.text(2));
    if (!target.valid) return printTargetErrors(ctx, target);
    const core::TimeSyncCommandBuild build = core::buildTimeSyncCommand(target);
    return report(ctx, core::formatTimeSyncCommandBuild(build), build.ok ? 0 : 10);
}

int runDatecsTimeSyncDryRun(const ToolContext& ctx) {
    core::AppConfig config;
    int exitCode = 0;
    if (!loadCliConfig(ctx, 2, config, exitCode)) return exitCode;
    ReadFlags flags;
    const FlagSpec spec{{"--datetime", "--confirm-action"},
                        {"--pc-now", "--i-understand-this-changes-device-state", "--dry-run-only"}};
    if (!readFlags(ctx, 3, spec, flags)) return 10;
    if (!checkTimeOptions(ctx, flags)) return 10;
    // The pc-now case needs no text to parse; otherwise --datetime is known to be present.
    const core::TimeSyncTargetInput target =
        flags.has("--pc-now") ? core::pcNowTimeSyncTarget() : core::parseTimeSyncTargetInput(flags.value("--datetime"));
    if (!target.valid) return printTargetErrors(ctx, target);
    const core::DatecsRecoveryActionConfirmationRequest request =
        confirmationRequest(core::DatecsRecoveryActionCode::TimeSync, "TIME_SYNC", flags, ctx.text(2));
    const core::DatecsRecoveryActionConfirmation confirmation = core::validateRecoveryActionConfirmation(request);
    // Without a confirmation no command is built. The validator's outcome is copied into the empty
    // build instead, so the same formatter can report both cases.
    core::TimeSyncCommandBuild build;
    if (confirmation.ok) {
        build = core::buildTimeSyncDryRun(target, request);
    } else {
        build.confirmationAccepted = confirmation.confirmationAccepted;
        build.wouldTouchCom = confirmation.wouldTouchCom;
        build.message = confirmation.message;
        build.errors = confirmation.errors;
    }
    int code = 10;
    if (!confirmation.ok) {
        code = confirmation.state == core::DatecsRecoveryConfirmationState::Invalid ? 10
               : confirmation.state == core::DatecsRecoveryConfirmationState::NotConfirmed ||
                       confirmation.state == core::DatecsRecoveryConfirmationState::Rejected
                   ? 2
                   : 1;
    } else if (build.ok) {
        code = 0;
    } else if (contains(build.errors, "Missing --dry-run-only flag")) {
        // Depends on the exact wording of an error from buildTimeSyncDryRun. If that text changes,
        // a missing --dry-run-only gives 10 here instead of 2.
        code = 2;
    }
    return report(ctx, core::formatTimeSyncDryRun(build, config, ctx.text(2)), code);
}

int runDatecsTimeChangeSafetyPlan(const ToolContext& ctx) {
    core::AppConfig config;
    int exitCode = 0;
    // The configuration comes before the flags, so when both are bad the configuration's exit code
    // is the one returned.
    if (!loadCliConfig(ctx, 2, config, exitCode)) return exitCode;
    ReadFlags flags;
    const FlagSpec spec{{"--datetime", "--last-document-time", "--last-document-type", "--allowed-drift-minutes"},
                        {"--pc-now"}};
    if (!readFlags(ctx, 3, spec, flags)) return 10;
    if (flags.has("--allowed-drift-minutes") && !readDecimalArgument(flags.value("--allowed-drift-minutes"))) {
        return refuse(ctx, "Invalid --allowed-drift-minutes value", 10);
    }
    if (!checkTimeOptions(ctx, flags)) return 10;
    core::TimeChangeSafetyOptions options;
    options.dateTimeText = flags.value("--datetime");
    options.pcNow = flags.has("--pc-now");
    options.lastDocumentTime = flags.value("--last-document-time");
    options.lastDocumentType = flags.value("--last-document-type");
    const core::TimeChangeSafetyPlan plan = core::runTimeChangeSafetyPlan(config, ctx.text(2), options);
    // Errors or an unknown target time outrank the decision. A decision not named in the switch
    // counts as blocked, so a kind added later gives 3 until it gets a case of its own.
    int code = 3;
    if (!plan.errors.empty() || !plan.targetTimeKnown) {
        code = 10;
    } else {
        switch (plan.decision.decision) {
            case core::TimeChangeDecisionKind::AllowedForDryRunOnly: code = 0; break;
            case core::TimeChangeDecisionKind::NeedsReview: code = 4; break;
            case core::TimeChangeDecisionKind::BlockedInvalidInput: code = 10; break;
            default: code = 3; break;
        }
    }
    return report(ctx, core::formatTimeChangeSafetyPlan(plan), code);
}

int runDatecsZReportSafetyPlan(const ToolContext& ctx) {
    core::AppConfig config;
    int exitCode = 0;
    if (!loadCliConfig(ctx, 2, config, exitCode)) return exitCode;
    ReadFlags flags;
    const FlagSpec spec{{"--confirm-action"}, {"--i-understand-this-changes-device-state", "--dry-run-only"}};
    if (!readFlags(ctx, 3, spec, flags)) return 10;
    const core::ZReportSafetyPlan plan = core::runZReportSafetyPlan(
        config, ctx.text(2),
        confirmationRequest(core::DatecsRecoveryActionCode::ZReport, "Z_REPORT", flags, ctx.text(2)));
    // The 2 covers refusals that fit no case below. An ok decision gives 0 only for a required
    // report in a dry run, and 4 otherwise. An unconfirmed request gives 3 only when the report is
    // known to be required, which is why zReportRequiredKnown is asked before zReportRequired.
    int code = 2;
    if (!plan.errors.empty() || plan.decision.decision == core::ZReportDecisionKind::BlockedInvalidInput) {
        code = 10;
    } else if (plan.decision.ok) {
        code = plan.decision.decision == core::ZReportDecisionKind::RequiredButDryRunOnly ? 0 : 4;
    } else if (plan.decision.decision == core::ZReportDecisionKind::BlockedNotConfirmed && plan.zReportRequiredKnown &&
               plan.zReportRequired) {
        code = 3;
    }
    return report(ctx, core::formatZReportSafetyPlan(plan), code);
}

// Reads none of its arguments and loads no configuration: the answer is fixed, with exit code 2.
int runDatecsRealTimeSync(const ToolContext& ctx) {
    return report(ctx,
                  "This program does not set the register's clock: set it on the register.\n"
                  "Use --datecs-time-change-safety-plan for diagnostics.\n"
                  "If ZReportRequired24h is active, print Z report first through a separate confirmed process.\n"
                  "No COM was opened.\nCommand 61 was not sent.\nFiscal device time was not changed.\n",
                  2);
}

int runDatecsRealZReport(const ToolContext& ctx) {
    return report(ctx,
                  "This tool does not take a Z report: take it on the register's keypad or from the tray "
                  "application's menu.\n"
                  "Use --datecs-z-report-safety-plan first.\nNo COM was opened.\nNo Z report was executed.\n",
                  2);
}

int runDatecsKnownGoodSmoke(const ToolContext& ctx) {
    // Refused before the configuration is loaded, so running without the flag never gets as far as
    // the smoke test.
    if (ctx.argc == 3) {
        return report(ctx,
                      "DATECS known-good smoke requires --execute-real-action.\nNo COM was opened.\n"
                      "No bytes were sent.\n",
                      2);
    }
    // With at least one argument left and each required to be this flag, passing the loop proves
    // that the flag was given. Repeating it is harmless.
    for (int i = 3; i < ctx.argc; ++i) {
        if (ctx.text(i) != "--execute-real-action") return 1;
    }
    core::AppConfig config;
    int exitCode = 0;
    if (!loadCliConfig(ctx, 2, config, exitCode)) return exitCode;
    const core::KnownGoodSmokeResult result = core::runKnownGoodSmoke(config);
    // Success needs both a command that was sent and the class OK. If nothing was sent the code
    // stays 10, whatever the classification says; 11 marks a sent command with an UNKNOWN answer.
    int code = 10;
    if (result.commandSent && result.classification == "OK") code = 0;
    if (result.commandSent && result.classification == "UNKNOWN") code = 11;
    return report(ctx, core::formatKnownGoodSmokeReport(result, ctx.text(2)), code);
}

int runDatecsCommandPreview(const ToolContext& ctx) {
    std::int32_t code = 0;
    // A true result means the text was not accepted, the opposite of loadCliConfig below. Here
    // code is the DATECS command code, not the exit code.
    if (parseCommandCodeArgument(ctx.text(2), code)) return refuse(ctx, "Invalid commandCode: " + ctx.text(2), 1);
    core::AppConfig config;
    int exitCode = 0;
    if (!loadCliConfig(ctx, 3, config, exitCode)) return exitCode;
    const core::DatecsCommandPreview preview = core::previewDatecsCommand(code, config);
    return report(ctx, core::formatDatecsCommandPreview(preview), preview.ok ? 0 : 1);
}

}  // namespace zlv::app
