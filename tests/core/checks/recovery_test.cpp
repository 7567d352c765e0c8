// Operator recovery plans from verdicts and blocker codes, their report, and
// the confirmation of the four recovery actions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/checks/recovery_actions.h"
#include "core/checks/recovery_plan.h"

namespace {

using namespace zlv::core;
using T = DatecsRecoveryActionType;

// Keeps the order of the actions, so comparing the result checks the sequence of steps as well as
// their presence.
std::vector<T> typesOf(const DatecsRecoveryPlan& plan) {
    std::vector<T> types;
    for (const auto& a : plan.actions) types.push_back(a.type);
    return types;
}

// Codes are matched with their exact case: "clockdrifttoolarge" counts as an unknown code and
// blocks, while "ClockDriftTooLarge" alone still allows the receipt. A blocked plan starts with
// StopFiscalReceipt, and a step appears once even when its code is repeated or two codes ask for
// it. When a Z report and clock drift come together, RepeatPreflight moves between the Z report
// and the clock steps, and that combination alone carries the warning.
TEST(RecoveryPlan, StepsFromBlockerCodes) {
    struct Case {
        std::vector<std::string> codes;
        const char* result;
        std::vector<T> steps;
        bool timeWarning;
    };
    const std::vector<Case> cases = {
        {{}, "Allowed", {T::AllowFiscalReceipt}, false},
        {{"ClockDriftTooLarge"}, "Allowed", {T::AllowFiscalReceipt}, false},
        {{"clockdrifttoolarge"}, "BlockedRecoveryRequired", {T::StopFiscalReceipt, T::RepeatPreflight}, false},
        {{"ReceiptStatusBlocked"},
         "BlockedRecoveryRequired",
         {T::StopFiscalReceipt, T::ResolveReceiptState, T::RepeatPreflight},
         false},
        {{"ZReportRequired24h", "ReceiptStatusBlocked"},
         "BlockedRecoveryRequired",
         {T::StopFiscalReceipt, T::ManualZReportRequired, T::ResolveReceiptState, T::RepeatPreflight},
         false},
        {{"ZReportRequired24h", "ClockDriftTooLarge"},
         "BlockedRecoveryRequired",
         {T::StopFiscalReceipt, T::ManualZReportRequired, T::RepeatPreflight, T::VerifyPcAndDeviceClock,
          T::EvaluateTimeChangeSafety},
         true},
        {{"ReceiptStatusBlocked", "ClockDriftTooLarge", "ZReportRequired24h", "ZReportRequired24h"},
         "BlockedRecoveryRequired",
         {T::StopFiscalReceipt, T::ManualZReportRequired, T::RepeatPreflight, T::VerifyPcAndDeviceClock,
          T::EvaluateTimeChangeSafety, T::ResolveReceiptState},
         true},
        {{"ClockDriftTooLarge", "Other"},
         "BlockedRecoveryRequired",
         {T::StopFiscalReceipt, T::VerifyPcAndDeviceClock, T::EvaluateTimeChangeSafety, T::RepeatPreflight},
         false},
    };
    for (const Case& c : cases) {
        const DatecsRecoveryPlan plan = planRecoveryFromBlockerCodes(c.codes);
        // A blocked plan is still a successful plan: ok tells whether planning worked, and
        // fiscalReceiptAllowedNow tells whether a receipt may start.
        EXPECT_TRUE(plan.ok);
        EXPECT_EQ(plan.planResult, c.result);
        EXPECT_EQ(plan.fiscalReceiptAllowedNow, std::string(c.result) == "Allowed");
        EXPECT_EQ(typesOf(plan), c.steps) << plan.planResult;
        EXPECT_EQ(plan.warnings.size(), c.timeWarning ? 1u : 0u);
        // The codes are handed back as given, duplicates and spelling included, although the steps
        // made from them are merged.
        EXPECT_EQ(plan.blockerCodes, c.codes);
        // Order numbers start at 1 and have no gaps, so the step at index 0 is shown as order 1.
        for (std::size_t i = 0; i < plan.actions.size(); ++i) EXPECT_EQ(plan.actions[i].order, i + 1);
    }
}

TEST(RecoveryPlan, FromPreflightVerdicts) {
    DatecsPreflightResult preflight;
    preflight.result = PreflightVerdict::Allow;
    DatecsRecoveryPlan plan = planRecoveryFromPreflight(preflight);
    ASSERT_EQ(plan.actions.size(), 1u);
    EXPECT_EQ(plan.actions[0].risk, DatecsRecoveryRisk::SafeReadOnly);
    // Even the harmless step that allows the receipt asks for explicit confirmation, so a low risk
    // must not be read as "no confirmation needed".
    EXPECT_TRUE(plan.actions[0].explicitConfirmationRequired);
    EXPECT_TRUE(plan.fiscalReceiptAllowedNow);

    preflight.result = PreflightVerdict::NeedsReview;
    EXPECT_EQ(typesOf(planRecoveryFromPreflight(preflight)),
              (std::vector<T>{T::OperatorReviewRequired, T::RepeatPreflight}));
    // A failed preflight gives neither a repeat nor a receipt step, just the vendor review at high
    // risk.
    preflight.result = PreflightVerdict::Failed;
    plan = planRecoveryFromPreflight(preflight);
    ASSERT_EQ(typesOf(plan), std::vector<T>{T::VendorReviewRequired});
    EXPECT_EQ(plan.actions[0].risk, DatecsRecoveryRisk::HighRisk);

    // The value 9 lies outside the named verdicts. The planner must turn it into a failed plan
    // with no actions; falling through to the Allow branch would release a receipt on an unknown
    // verdict.
    preflight.result = static_cast<PreflightVerdict>(9);
    plan = planRecoveryFromPreflight(preflight);
    EXPECT_FALSE(plan.ok);
    EXPECT_EQ(plan.planResult, "Failed");
    EXPECT_TRUE(plan.actions.empty());
    EXPECT_EQ(plan.errors, std::vector<std::string>{"Unknown preflight result"});
    // The report must also cope with a plan without actions: it prints "- none" under the heading
    // and leaves out the Z-report text.
    const std::string report = formatDatecsRecoveryPlan(plan);
    EXPECT_NE(report.find("actionCount=0\n"), std::string::npos);
    EXPECT_NE(report.find("Actions:\n- none\n"), std::string::npos);
    EXPECT_EQ(report.find("The Z-report safety plan"), std::string::npos);
}

TEST(RecoveryPlan, ReportBlocksAndSuggestions) {
    DatecsPreflightResult preflight;
    preflight.result = PreflightVerdict::Blocked;
    preflight.blockers.push_back(zlv::device::datecs::receiptStatusBlocker());
    const std::string report = formatDatecsRecoveryPlan(planRecoveryFromPreflight(preflight));
    // Searching backwards from position 0 can match just at the start, so this checks that the
    // report begins with this header. The three actions are stop, resolve the receipt state and
    // repeat the preflight.
    EXPECT_EQ(report.rfind("DATECS operator recovery plan\nplanResult=BlockedRecoveryRequired\n"
                           "fiscalReceiptAllowedNow=no\nactionCount=3\n",
                           0),
              0u);
    EXPECT_NE(report.find("- order=2 type=ResolveReceiptState code=ResolveReceiptState\n  risk=OperatorDecision\n"),
              std::string::npos);
    // The internal code -111026 comes with the blocker object from the preflight. The suggested
    // command repeats the action code as its confirmation value and adds the dry-run flag.
    EXPECT_NE(report.find("  relatedBlockerCode=ReceiptStatusBlocked\n  relatedInternalErrorCode=-111026\n"
                          "  suggestedConfirmationCommand=Zelvane.exe --datecs-confirm-recovery-action "
                          "RESOLVE_RECEIPT_STATE --confirm-action RESOLVE_RECEIPT_STATE --dry-run-only\n"),
              std::string::npos);
    EXPECT_NE(report.find("Blockers:\n- ReceiptStatusBlocked\n"), std::string::npos);
    EXPECT_EQ(report.find("titleRo="), std::string::npos);
    // Only the steps of the suggestion table get a command.
    const std::string both =
        formatDatecsRecoveryPlan(planRecoveryFromBlockerCodes({"ClockDriftTooLarge", "ZReportRequired24h"}));
    // Each search starts one character after the last hit, so the loop moves on and ends at npos.
    // The table above lists five steps for this pair of codes, and two of them carry a command.
    std::size_t count = 0;
    for (std::size_t at = both.find("suggestedConfirmationCommand="); at != std::string::npos;
         at = both.find("suggestedConfirmationCommand=", at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 2u);
    EXPECT_NE(both.find("--datecs-time-change-safety-plan <config-file> --pc-now\n"), std::string::npos);
    EXPECT_TRUE(both.ends_with("this program never sets the register's clock.\n"));
}

TEST(RecoveryActions, ParseAndPolicies) {
    using C = DatecsRecoveryActionCode;
    // Parsing ignores letter case but nothing else: a leading blank or a missing underscore gives
    // Unknown.
    EXPECT_EQ(parseRecoveryActionCode("time_sync"), C::TimeSync);
    EXPECT_EQ(parseRecoveryActionCode("Time_Sync"), C::TimeSync);
    EXPECT_EQ(parseRecoveryActionCode(" TIME_SYNC"), C::Unknown);
    EXPECT_EQ(parseRecoveryActionCode("TIMESYNC"), C::Unknown);
    EXPECT_EQ(parseRecoveryActionCode("repeat_preflight"), C::RepeatPreflight);
    const DatecsRecoveryActionInfo z = datecsRecoveryActionInfo(C::ZReport);
    EXPECT_TRUE(z.fiscalOperation);
    EXPECT_EQ(z.requiredFlags,
              (std::vector<std::string>{"--confirm-action Z_REPORT", "--i-understand-this-changes-device-state"}));
    // A value outside the enumeration gets the same description as an unknown action, so callers
    // can pass a cast number and still receive printable text.
    const DatecsRecoveryActionInfo unknown = datecsRecoveryActionInfo(static_cast<C>(17));
    EXPECT_EQ(unknown.code, "UNKNOWN");
    EXPECT_EQ(unknown.titleEn, "Unknown action");
    const std::string info = formatRecoveryActionInfo(datecsRecoveryActionInfo(C::RepeatPreflight));
    EXPECT_NE(info.find("actionType=RepeatPreflight\nactionCode=REPEAT_PREFLIGHT\nrisk=SafeReadOnly\n"),
              std::string::npos);
    EXPECT_TRUE(info.ends_with("Required flags:\n- none\n"));
}

// An unknown action is Invalid whatever else was given. RepeatPreflight needs no confirmation, so
// it stays PlanOnly even with a value that belongs to another action. For the others, a missing
// flag gives NotConfirmed with one error for each flag, and a value naming a different action
// gives Rejected. ResolveReceiptState does not ask for the device-state flag, while ZReport does.
TEST(RecoveryActions, ConfirmationTable) {
    using C = DatecsRecoveryActionCode;
    using St = DatecsRecoveryConfirmationState;
    struct Case {
        C action;
        bool confirmGiven;
        const char* confirmValue;
        bool iUnderstand;
        St state;
        bool ok;
        std::vector<std::string> errors;
    };
    const std::vector<Case> cases = {
        {C::TimeSync, true, "time_sync", true, St::ConfirmedButNotImplemented, true, {}},
        {C::ZReport, true, "TIME_SYNC", true, St::Rejected, false, {"Confirmation value does not match action code"}},
        {C::ZReport,
         false,
         "",
         false,
         St::NotConfirmed,
         false,
         {"Missing --confirm-action flag", "Missing --i-understand-this-changes-device-state flag"}},
        {C::ZReport,
         true,
         "Z_REPORT",
         false,
         St::NotConfirmed,
         false,
         {"Missing --i-understand-this-changes-device-state flag"}},
        {C::ResolveReceiptState, true, "RESOLVE_RECEIPT_STATE", false, St::ConfirmedButNotImplemented, true, {}},
        {C::ResolveReceiptState, false, "", false, St::NotConfirmed, false, {"Missing --confirm-action flag"}},
        {C::RepeatPreflight, false, "", false, St::PlanOnly, true, {}},
        {C::RepeatPreflight, true, "Z_REPORT", false, St::PlanOnly, true, {}},
        {C::Unknown, true, "TIME_SYNC", true, St::Invalid, false, {"Unknown recovery action"}},
    };
    for (const Case& c : cases) {
        DatecsRecoveryActionConfirmationRequest request;
        request.actionCode = c.action;
        request.confirmActionGiven = c.confirmGiven;
        request.confirmActionValue = c.confirmValue;
        request.iUnderstandGiven = c.iUnderstand;
        const DatecsRecoveryActionConfirmation r = validateRecoveryActionConfirmation(request);
        EXPECT_EQ(r.state, c.state) << static_cast<int>(c.action) << c.confirmValue;
        EXPECT_EQ(r.ok, c.ok);
        // Acceptance follows ok, so a PlanOnly result counts as accepted although nothing was
        // confirmed.
        EXPECT_EQ(r.confirmationAccepted, c.ok);
        EXPECT_EQ(r.errors, c.errors);
        // Even an accepted confirmation neither uses the port nor runs the action; the validator
        // just judges the flags.
        EXPECT_FALSE(r.wouldTouchCom);
        EXPECT_FALSE(r.executed);
    }
    DatecsRecoveryActionConfirmationRequest timeSync;
    timeSync.actionCode = C::TimeSync;
    timeSync.confirmActionGiven = true;
    timeSync.confirmActionValue = "TIME_SYNC";
    timeSync.iUnderstandGiven = true;
    const auto accepted = validateRecoveryActionConfirmation(timeSync);
    EXPECT_EQ(accepted.message, "Confirmation accepted; this tool does not carry out the action");
    EXPECT_EQ(accepted.warnings,
              std::vector<std::string>{"Time synchronization changes fiscal device state. This program does not set "
                                       "the register's clock: set it on the register; "
                                       "--datecs-time-change-safety-plan checks whether a change is safe."});
    // A request left at its defaults names no known action, so the report shows Invalid with an
    // empty action code and still states that nothing was executed.
    DatecsRecoveryActionConfirmationRequest unknown;
    const std::string report = formatRecoveryActionConfirmation(validateRecoveryActionConfirmation(unknown));
    EXPECT_NE(report.find("state=Invalid\nactionCode=\n"), std::string::npos);
    EXPECT_NE(report.find("No time synchronization was executed.\nThis tool only checks the confirmation.\n"),
              std::string::npos);
}

}  // namespace
