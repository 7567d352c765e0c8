// The judging rules of the preflight and the Z-report plan, from given
// evidence.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/checks/preflight.h"
#include "core/checks/preflight_report.h"
#include "core/checks/z_report_plan.h"

namespace {

using namespace zlv::core;
namespace dd = zlv::device::datecs;
using V = PreflightVerdict;

// Baseline for the preflight tests: all three exchanges (clock, status, receipt) have succeeded
// and been parsed, and no receipt is open. By itself it gives Allow with no warnings. A test
// copies it and changes a few fields, so a different verdict can be put down to those fields. A
// required field added to the evidence must be filled in here too, or the rows expecting Allow
// will fail.
DatecsPreflightEvidence cleanEvidence() {
    DatecsPreflightEvidence e;
    e.clockExchangeOk = true;
    e.clockParsed = true;
    e.clockDrift.ok = true;
    // The limit itself still passes: below, a drift of 15 minutes gives no warning and 20 gives
    // one.
    e.clockDrift.allowedDriftMinutes = 15;
    e.statusExchangeOk = true;
    e.statusAnswerParsed = true;
    e.statusDecode.ok = true;
    e.receiptExchangeOk = true;
    e.receiptCheck.ok = true;
    // State and severity are separate inputs, so nothing derives one from the other here. A test
    // that changes the state has to set the matching severity as well.
    e.receiptCheck.knownState = dd::DatecsReceiptKnownState::NoOpenReceipt;
    e.receiptCheck.severity = dd::DatecsCheckSeverity::Ok;
    return e;
}

// Runs evaluate() on one variation of the evidence per row and pins the verdict, the exact
// warnings and the number of blockers. The rows also fix which finding wins: an open receipt gives
// Blocked whatever else is wrong, a failed or unclear answer gives NeedsReview, and clock drift or
// a due Z report still leaves Allow.
TEST(PreflightRules, VerdictTable) {
    struct Case {
        const char* name;
        DatecsPreflightEvidence evidence;
        V verdict;
        std::vector<std::string> warnings;
        std::size_t blockers;
    };
    // Takes a fresh copy for each row, so changes can't leak from one case into the next. The auto
    // parameter lets each row pass its own lambda.
    auto with = [](auto change) {
        DatecsPreflightEvidence e = cleanEvidence();
        change(e);
        return e;
    };
    // Compared as a whole string, so a change to the code, the command number or the wording fails
    // the test. Drift only advises: the row that has nothing but this warning still expects Allow.
    const std::string drift20 =
        "ClockDriftTooLarge/-111025 command=62 driftMinutesAbs=20 (advisory; does not block fiscal sale)";
    // Named because three rows share it. It sets state and severity together, as a blocking
    // receipt check carries both.
    const auto openReceipt = [](DatecsPreflightEvidence& e) {
        e.receiptCheck.knownState = dd::DatecsReceiptKnownState::OpenReceiptPossible;
        e.receiptCheck.severity = dd::DatecsCheckSeverity::Blocking;
    };
    const std::vector<Case> cases = {
        {"clean", cleanEvidence(), V::Allow, {}, 0},
        {"drift 20", with([](auto& e) { e.clockDrift.driftMinutesAbs = 20; }), V::Allow, {drift20}, 0},
        {"drift 15", with([](auto& e) { e.clockDrift.driftMinutesAbs = 15; }), V::Allow, {}, 0},
        {"open receipt", with(openReceipt), V::Blocked, {}, 1},
        {"open receipt, status failed",
         with([&](auto& e) {
             openReceipt(e);
             // The failed status exchange adds no warning once the receipt blocks; the row expects
             // an empty list. The drift warning in the next row is kept even when blocked.
             e.statusExchangeOk = false;
             e.statusAnswerParsed = false;
         }),
         V::Blocked,
         {},
         1},
        {"open receipt and drift",
         with([&](auto& e) {
             openReceipt(e);
             e.clockDrift.driftMinutesAbs = 20;
         }),
         V::Blocked,
         {drift20},
         1},
        {"clock unanswered",
         with([](auto& e) {
             // One silent exchange leads to two warnings, one for the exchange and one for the
             // unparsed clock. Their order matters, because the vectors are compared element by
             // element.
             e.clockExchangeOk = false;
             e.clockParsed = false;
         }),
         V::NeedsReview,
         {"One or more preflight exchanges did not complete successfully.", "Device clock could not be parsed."},
         0},
        {"not fiscalised",
         with([](auto& e) { e.statusDecode.knownState = dd::DatecsStatusKnownState::NotFiscalized; }),
         V::NeedsReview,
         {"Device is not fiscalized (byte 5 bit 3 clear); it prints service documents, not fiscal receipts."},
         0},
        {"unknown bits",
         with([](auto& e) { e.statusDecode.knownState = dd::DatecsStatusKnownState::UnknownNonZeroStatus; }),
         V::NeedsReview,
         {"Non-zero status bytes with unknown mapping."},
         0},
        {"Z required bit",
         with([](auto& e) { e.statusDecode.knownState = dd::DatecsStatusKnownState::ZReportRequired24h; }),
         V::Allow,
         {},
         0},
        {"receipt unparsed",
         with([](auto& e) {
             e.receiptExchangeOk = false;
             // Replaces the whole check with a default one, so nothing from the baseline's
             // NoOpenReceipt answer is left to satisfy the rules.
             e.receiptCheck = dd::DatecsReceiptStatusCheck{};
         }),
         V::NeedsReview,
         {"One or more preflight exchanges did not complete successfully.",
          "Receipt status mapping is pending confirmation."},
         0},
        {"receipt not confirmed closed",
         with([](auto& e) {
             // Severity Warning, not Blocking, is what keeps this row at NeedsReview with no
             // blockers.
             e.receiptCheck.knownState = dd::DatecsReceiptKnownState::ErrorOrBlocked;
             e.receiptCheck.severity = dd::DatecsCheckSeverity::Warning;
         }),
         V::NeedsReview,
         {"Receipt status is not confirmed as no-open receipt."},
         0},
    };
    // The case name is streamed into each expectation, since a failure inside the loop would
    // otherwise not tell which row it came from.
    for (const Case& c : cases) {
        DatecsPreflightResult r;
        r.evaluate(c.evidence);
        EXPECT_EQ(r.result, c.verdict) << c.name;
        EXPECT_EQ(r.warnings, c.warnings) << c.name;
        EXPECT_EQ(r.blockers.size(), c.blockers) << c.name;
        EXPECT_TRUE(r.evaluated) << c.name;
        // NeedsReview denies the start of a fiscal receipt just as Blocked does; only Allow opens
        // it.
        EXPECT_EQ(r.allowedToStartFiscalReceipt, c.verdict == V::Allow) << c.name;
    }
    // Default evidence has no successful exchange at all. That is Failed with evaluated false and
    // an entry in errors, unlike a partial failure, which is evaluated and ends in NeedsReview.
    DatecsPreflightResult none;
    DatecsPreflightEvidence silent;
    none.evaluate(silent);
    EXPECT_EQ(none.result, V::Failed);
    EXPECT_FALSE(none.evaluated);
    EXPECT_EQ(none.errors, std::vector<std::string>{"All preflight read-only exchanges failed"});
    // Uses a raw 8 in place of a named verdict and expects the failing name, so an odd value can't
    // read as permission.
    EXPECT_EQ(preflightVerdictName(static_cast<V>(8)), "Failed");
}

TEST(PreflightRules, ReportSections) {
    DatecsPreflightResult blocked;
    DatecsPreflightEvidence e = cleanEvidence();
    e.receiptCheck.knownState = dd::DatecsReceiptKnownState::OpenReceiptPossible;
    e.receiptCheck.severity = dd::DatecsCheckSeverity::Blocking;
    blocked.evaluate(e);
    const std::string report = formatPreflightSafetyReport(blocked);
    // rfind with position 0 can match only at the start, so this is a prefix test: the title and
    // the first three fields must come first and in this order.
    EXPECT_EQ(report.rfind("DATECS preflight safety report\npreflightResult=Blocked\nallowedToStartFiscalReceipt=no\n"
                           "blockersCount=1\n",
                           0),
              0u);
    // The match stops after messageRu=, which leaves the text of the message free to change.
    EXPECT_NE(report.find("- code=ReceiptStatusBlocked internalErrorCode=-111026 source=Command76\n  messageRu="),
              std::string::npos);
    EXPECT_NE(report.find("\n[Recovery Plan]\nDATECS operator recovery plan\n"), std::string::npos);
    EXPECT_NE(report.find("\n[Receipt status check]\ncommandCode=76 commandName=ReceiptStatus\nexchangeOk=no\n"),
              std::string::npos);
    EXPECT_TRUE(report.ends_with("receiptRawLogWritten=no\n"));
    DatecsPreflightResult allowed;
    allowed.evaluate(cleanEvidence());
    // The recovery plan belongs to the blocked report; an allowed result must leave the section
    // out.
    EXPECT_EQ(formatPreflightSafetyReport(allowed).find("[Recovery Plan]"), std::string::npos);
    // The clock runs two hours ahead of UTC, yet the line shows 08:05:09Z and not the local
    // 10:05:09. The log line must keep using UTC.
    EXPECT_EQ(formatPreflightLine(blocked, "D:\\pos\\logs\\datecs_raw_20250314.log",
                                  FixedClock(utcInstant(2025, 3, 14, 8, 5, 9), std::chrono::minutes(120))),
              "2025-03-14T08:05:09Z PREFLIGHT result=Blocked allowedToStartFiscalReceipt=no blockers=1 "
              "ReceiptStatusBlocked/-111026 rawLogPath=D:\\pos\\logs\\datecs_raw_20250314.log");
}

// Checks the Z-report decision for combinations of device state and operator confirmations.
// Missing confirmations block the plan even when a Z report is due, and even full confirmation
// yields no more than a dry run.
TEST(ZReportRules, DecisionTable) {
    using K = ZReportDecisionKind;
    struct Case {
        // The rows fill these six flags by position: the first three describe the device, the last
        // three the operator's confirmations. Reordering them would silently change what each row
        // means.
        bool statusKnown, required, blocking, confirm, understand, dryRun;
        K decision;
        bool ok;
        std::size_t warnings;
        std::vector<std::string> errors;
    };
    // A blocking receipt state does not change the decision; it adds a warning, which is why the
    // count goes from 3 to 4 between two otherwise equal rows. Errors list every missing
    // confirmation, in a fixed order.
    const std::vector<Case> cases = {
        {true,
         true,
         false,
         false,
         false,
         false,
         K::BlockedNotConfirmed,
         false,
         0,
         {"Missing --confirm-action Z_REPORT", "Missing --i-understand-this-changes-device-state",
          "Missing --dry-run-only"}},
        {true, true, false, true, true, false, K::BlockedNotConfirmed, false, 0, {"Missing --dry-run-only"}},
        {true, true, true, true, true, true, K::RequiredButDryRunOnly, true, 4, {}},
        {true, true, false, true, true, true, K::RequiredButDryRunOnly, true, 3, {}},
        {true, false, false, true, true, true, K::NotRequiredNeedsReview, true, 3, {}},
        {false, false, false, true, true, true, K::NotRequiredNeedsReview, true, 3, {}},
    };
    for (const Case& c : cases) {
        ZReportSafetyInput input;
        input.statusKnown = c.statusKnown;
        input.zReportRequired = c.required;
        input.receiptBlockingState = c.blocking;
        input.confirmActionIsZReport = c.confirm;
        input.iUnderstandGiven = c.understand;
        input.dryRunOnly = c.dryRun;
        const ZReportDecision d = evaluateZReportSafety(input);
        EXPECT_EQ(d.decision, c.decision);
        EXPECT_EQ(d.ok, c.ok);
        EXPECT_EQ(d.confirmationAccepted, c.ok);
        EXPECT_EQ(d.allowedForDryRun, c.ok);
        EXPECT_EQ(d.warnings.size(), c.warnings);
        EXPECT_EQ(d.errors, c.errors);
        // Holds for each row, including the fully confirmed ones: the plan never permits or
        // reports a real execution.
        EXPECT_FALSE(d.allowedForRealExecution);
        EXPECT_FALSE(d.executed);
        EXPECT_EQ(d.requiresRepeatPreflight, c.decision == K::RequiredButDryRunOnly);
    }
    // Sets nothing but the confirmations. The table can't tell an unknown status from a Z report
    // that isn't required, as both give NotRequiredNeedsReview; the message is where they differ.
    ZReportSafetyInput unknownStatus;
    unknownStatus.confirmActionIsZReport = unknownStatus.iUnderstandGiven = unknownStatus.dryRunOnly = true;
    EXPECT_EQ(evaluateZReportSafety(unknownStatus).messageEn,
              "Z report state is unknown. Dry-run plan produced, but operator review is required.");
    EXPECT_EQ(zReportDecisionName(static_cast<K>(7)), "BlockedInvalidInput");
}

}  // namespace
