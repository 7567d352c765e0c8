// The time-change rules, with local times read through a clock that has a
// daylight-saving change.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/checks/time_change_plan.h"

namespace {

using namespace zlv::core;
using K = TimeChangeDecisionKind;
using D = TimeChangeDirection;

// UTC+2, summer time (UTC+3) from 2026-03-29 01:00 UTC to 2026-10-25 01:00 UTC.
FixedClock summerTimeClock() {
    // 08:00 UTC is 10:00 local, the current time used by most rows below.
    FixedClock clock(utcInstant(2026, 3, 15, 8, 0, 0), std::chrono::minutes(120));
    // In spring local time jumps from 03:00 to 04:00, and in autumn it falls back from 04:00 to
    // 03:00. The rows around those dates depend on exactly these instants.
    clock.setDaylightSavingWindow(utcInstant(2026, 3, 29, 1, 0, 0), utcInstant(2026, 10, 25, 1, 0, 0));
    return clock;
}

// Input that passes the preconditions: both times given, status known, device zeroed. The last
// document is left unset, so a backward target stays blocked until a test supplies one.
TimeChangeSafetyInput known(const char* current, const char* target) {
    TimeChangeSafetyInput input;
    input.currentKnown = true;
    input.currentIso = current;
    input.targetKnown = true;
    input.targetIso = target;
    input.statusKnown = true;
    input.zeroed = true;
    return input;
}

// Pins decision, direction and signed delta for each rule. Differences are real seconds, not
// wall-clock ones: 86400 forward is still allowed and 86401 is blocked, so the same wall-clock day
// passes in spring (82800) and fails in autumn (90000).
TEST(TimeChange, RulesTable) {
    const FixedClock clock = summerTimeClock();
    struct Case {
        TimeChangeSafetyInput input;
        K decision;
        D direction;
        std::int64_t delta;
    };
    TimeChangeSafetyInput lastKnown = known("2026-03-15T10:00:00", "2026-03-15T09:00:00");
    lastKnown.lastDocument.known = true;
    // Equal to the target on purpose: going back exactly to the last document's time is allowed.
    // The next input goes one second further, giving -3601 and a block.
    lastKnown.lastDocument.isoLocal = "2026-03-15T09:00:00";
    TimeChangeSafetyInput beforeLast = lastKnown;
    beforeLast.targetIso = "2026-03-15T08:59:59";
    TimeChangeSafetyInput badLast = lastKnown;
    // The row still expects Backward and -3600, so the delta is worked out before the last
    // document's time is found unreadable.
    badLast.lastDocument.isoLocal = "garbage";
    TimeChangeSafetyInput z = known("2026-03-15T10:00:00", "2026-03-15T10:00:01");
    // The target is one second ahead, yet the row expects direction None and delta 0: this block
    // is decided before any difference is computed. The same goes for the device that isn't
    // zeroed.
    z.zReportRequired = true;
    TimeChangeSafetyInput notZeroed = known("2026-03-15T10:00:00", "2026-03-15T10:00:01");
    notZeroed.zeroed = false;
    TimeChangeSafetyInput currentUnknown = known("", "2026-03-15T10:00:01");
    currentUnknown.currentKnown = false;
    // Two conditions at once, to fix their order: an unknown current time gives NeedsReview before
    // the pending Z report can block.
    currentUnknown.zReportRequired = true;
    // targetKnown stays true, so the rejection has to come from the target text and not from the
    // flag.
    TimeChangeSafetyInput targetUnknown = known("2026-03-15T10:00:00", "");
    const std::vector<Case> cases = {
        {known("2026-03-15T10:00:00", "2026-03-15T10:00:01"), K::AllowedForDryRunOnly, D::Forward, 1},
        {known("2026-03-15T10:00:00", "2026-03-16T10:00:00"), K::AllowedForDryRunOnly, D::Forward, 86400},
        {known("2026-03-15T10:00:00", "2026-03-16T10:00:01"), K::BlockedForwardMoreThan24Hours, D::Forward, 86401},
        {known("2026-03-15T10:00:00", "2026-03-15T10:00:00"), K::AllowedForDryRunOnly, D::None, 0},
        {known("2026-03-15T10:00:00", "2026-03-15T09:58:30"), K::BlockedBackwardLastDocumentUnknown, D::Backward, -90},
        {lastKnown, K::AllowedForDryRunOnly, D::Backward, -3600},
        {beforeLast, K::BlockedBackwardBeforeLastDocument, D::Backward, -3601},
        {badLast, K::BlockedInvalidInput, D::Backward, -3600},
        // One real second across the spring change, though the wall clock jumps an hour.
        {known("2026-03-29T02:59:59", "2026-03-29T04:00:00"), K::AllowedForDryRunOnly, D::Forward, 1},
        // 24 wall-clock hours over the spring change are 23 real ones.
        {known("2026-03-28T04:00:00", "2026-03-29T04:00:00"), K::AllowedForDryRunOnly, D::Forward, 82800},
        // ... and over the autumn change 25.
        {known("2026-10-24T04:00:00", "2026-10-25T04:00:00"), K::BlockedForwardMoreThan24Hours, D::Forward, 90000},
        {z, K::BlockedZReportRequired, D::None, 0},
        {notZeroed, K::BlockedNotZeroed, D::None, 0},
        {currentUnknown, K::NeedsReview, D::None, 0},
        {targetUnknown, K::BlockedInvalidInput, D::None, 0},
        {known("2026-03-15T10:00:00", "2026-02-31T10:00:00"), K::BlockedInvalidInput, D::None, 0},
    };
    for (const Case& c : cases) {
        const TimeChangeDecision d = evaluateTimeChangeSafety(c.input, clock);
        EXPECT_EQ(d.decision, c.decision) << c.input.currentIso << " -> " << c.input.targetIso;
        EXPECT_EQ(d.direction, c.direction) << c.input.targetIso;
        EXPECT_EQ(d.deltaSeconds, c.delta) << c.input.targetIso;
        EXPECT_FALSE(d.allowedForRealExecution);
        // A blocked change is still ok, because the rules did reach an answer. Only input that
        // can't be judged sets ok to false.
        EXPECT_EQ(d.ok, c.decision != K::BlockedInvalidInput);
    }
}

// Covers the fields the table leaves out: rounded deltas, follow-up requirements, advice text and
// the printed block.
TEST(TimeChange, DecisionDetails) {
    const FixedClock clock = summerTimeClock();
    const TimeChangeDecision back =
        evaluateTimeChangeSafety(known("2026-03-15T10:00:00", "2026-03-15T09:58:30"), clock);
    // The delta is -90 seconds; minutes drop the sign and the remainder, so 90 / 60 gives 1, and
    // hours give 0.
    EXPECT_EQ(back.deltaMinutesAbs, 1);
    EXPECT_EQ(back.deltaHoursAbs, 0);
    EXPECT_TRUE(back.requiresLastDocumentTime);
    EXPECT_EQ(back.recommendedActionEn, "Provide --last-document-time on --datecs-time-change-safety-plan.");
    const TimeChangeDecision day = evaluateTimeChangeSafety(known("2026-03-15T10:00:00", "2026-03-16T10:00:00"), clock);
    EXPECT_EQ(day.deltaHoursAbs, 24);
    EXPECT_TRUE(day.allowedForDryRun);
    TimeChangeSafetyInput z = known("2026-03-15T10:00:00", "2026-03-15T10:00:01");
    z.zReportRequired = true;
    const TimeChangeDecision blocked = evaluateTimeChangeSafety(z, clock);
    // A pending Z report asks for two further steps, the report first and then a new preflight,
    // and refuses even the dry run.
    EXPECT_TRUE(blocked.requiresZReportFirst);
    EXPECT_TRUE(blocked.requiresRepeatPreflight);
    EXPECT_FALSE(blocked.allowedForDryRun);
    // Only the target is filled in. Not knowing the current time costs one warning but still
    // allows a dry run.
    TimeChangeSafetyInput unknownCurrent;
    unknownCurrent.targetKnown = true;
    unknownCurrent.targetIso = "2026-03-15T10:00:01";
    const TimeChangeDecision review = evaluateTimeChangeSafety(unknownCurrent, clock);
    EXPECT_TRUE(review.allowedForDryRun);
    ASSERT_EQ(review.warnings.size(), 1u);
    const std::string block = formatTimeChangeSafetyBlock(review);
    // Prefix test: the block must open with its heading, decision and direction, in that order.
    EXPECT_EQ(block.rfind("[Time Change Safety]\ndecision=NeedsReview\ndirection=None\n", 0), 0u);
    EXPECT_TRUE(block.ends_with("\nErrors:\n- none\n"));
    EXPECT_EQ(timeChangeDecisionName(static_cast<K>(11)), "BlockedInvalidInput");
}

TEST(TimeChange, LocalTimesAndLastDocument) {
    const FixedClock clock = summerTimeClock();
    std::int64_t seconds = 0;
    // 04:00 is the first local time after the spring jump, so it must map to 01:00 UTC, the very
    // instant the window opens. Using the winter offset would give 02:00 UTC.
    ASSERT_TRUE(parseIsoLocalDateTime("2026-03-29T04:00:00", seconds, clock));
    EXPECT_EQ(
        seconds,
        std::chrono::duration_cast<std::chrono::seconds>(utcInstant(2026, 3, 29, 1, 0, 0).time_since_epoch()).count());
    // This parser is strict: a day the month lacks, hour 25, a space in place of T and missing
    // seconds are all refused.
    for (const char* bad : {"2026-02-31T10:00:00", "2026-03-15T25:00:00", "2026-03-15 10:00:00", "2026-03-15T10:00"}) {
        EXPECT_FALSE(parseIsoLocalDateTime(bad, seconds, clock)) << bad;
    }
    TimeChangeSafetyOptions options;
    EXPECT_FALSE(readLastDocumentInfo(options).known);
    options.lastDocumentType = "receipt";
    // A document type without a time is not enough to count as known.
    EXPECT_FALSE(readLastDocumentInfo(options).known);
    // The option takes the day-first form and is converted to the ISO text that the rules compare
    // against.
    options.lastDocumentTime = "15.03.2026 09:00:00";
    const LastDocumentInfo info = readLastDocumentInfo(options);
    EXPECT_TRUE(info.known);
    EXPECT_EQ(info.source, "cli");
    EXPECT_EQ(info.documentType, "receipt");
    EXPECT_EQ(info.isoLocal, "2026-03-15T09:00:00");
    // April has 30 days, so the time is refused with an error instead of rolling over to 1 May.
    options.lastDocumentTime = "31.04.2026 09:00:00";
    EXPECT_EQ(readLastDocumentInfo(options).errors, std::vector<std::string>{"invalid --last-document-time"});
}

}  // namespace
