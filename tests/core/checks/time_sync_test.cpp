// Target times of a clock change, the command 61 payload and frame, and the
// confirmed dry run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/checks/time_sync.h"

namespace {

using namespace zlv::core;

// Feeds the target parser many spellings of a date and time. Accepted ones must all come out as
// the same ISO form, and refused ones must carry exactly one error.
TEST(TimeSync, TargetForms) {
    struct Case {
        const char* text;
        const char* iso;  // nullptr: not recognised
    };
    // Separators are loose and so is the character between date and time, even X. Runs of digits
    // are read by length: 12 digits are day first with a two-digit year (15 03 26 10 30 00), 14
    // are year first, and 10 are refused. Years 2019 and 2100 fall outside the range, and an
    // oversized year must fail like other bad input.
    const std::vector<Case> cases = {
        {"2026-03-15T10:30:00", "2026-03-15T10:30:00"},
        {"2026-03-15 10:30:00", "2026-03-15T10:30:00"},
        {"  2026-03-15 10:30:00\r\n", "2026-03-15T10:30:00"},
        {"2026-03-15X10:30:00", "2026-03-15T10:30:00"},
        {"15.03.2026 10:30:00", "2026-03-15T10:30:00"},
        {"15-03-26 10:30:00", "2026-03-15T10:30:00"},
        {"15/03/2026 10:30:00", "2026-03-15T10:30:00"},
        {"2026/03/15 10:30:00", "2026-03-15T10:30:00"},
        {"2026-03-15 10.30.00", "2026-03-15T10:30:00"},
        {"150326103000", "2026-03-15T10:30:00"},
        {"20260315103000", "2026-03-15T10:30:00"},
        {"2026-03-15 10:30:00 and more words", "2026-03-15T10:30:00"},
        {"2024-02-29 00:00:00", "2024-02-29T00:00:00"},
        {"1503261030", nullptr},
        // Days the month lacks are refused, not carried into the next month.
        {"2026-02-31 10:00:00", nullptr},
        {"2026-04-31 10:00:00", nullptr},
        {"2025-02-29 10:00:00", nullptr},
        {"310226100000", nullptr},
        {"2019-12-31 23:59:59", nullptr},
        {"2100-01-01 00:00:00", nullptr},
        {"2026-13-01 00:00:00", nullptr},
        {"2026-03-15 24:00:00", nullptr},
        {"2026-03-15 10:30", nullptr},
        {"99999999999-03-15 10:30:00", nullptr},
    };
    for (const Case& c : cases) {
        const TimeSyncTargetInput t = parseTimeSyncTargetInput(c.text);
        // The null check has to come first, as comparing a std::string with a null pointer is
        // undefined.
        if (c.iso) {
            EXPECT_TRUE(t.valid) << c.text;
            EXPECT_EQ(t.isoLocal, c.iso) << c.text;
            EXPECT_TRUE(t.errors.empty()) << c.text;
        } else {
            EXPECT_FALSE(t.valid) << c.text;
            EXPECT_EQ(t.errors, std::vector<std::string>{"datetime input not recognized"}) << c.text;
        }
    }
    // Blank input is trimmed to nothing and gets its own error, so it can be told apart from text
    // that was not understood.
    for (const char* empty : {"", "   "}) {
        const TimeSyncTargetInput t = parseTimeSyncTargetInput(empty);
        EXPECT_FALSE(t.valid);
        EXPECT_EQ(t.inputText, "");
        EXPECT_EQ(t.errors, std::vector<std::string>{"empty datetime input"});
    }
}

// Follows one target through parsing, payload, frame and report, and fixes the bytes exactly. It
// also checks that building a frame neither touches the port nor counts as executed.
TEST(TimeSync, WorkedExampleFrameByteForByte) {
    const TimeSyncTargetInput target = parseTimeSyncTargetInput("  2026-03-15 10:30:00\r\n");
    // The payload has its own format, day first with a two-digit year, and ends in a tab that is
    // part of the data.
    EXPECT_EQ(target.protocolPayload, "15-03-26 10:30:00\t");
    const TimeSyncCommandBuild build = buildTimeSyncCommand(target);
    ASSERT_TRUE(build.ok);
    EXPECT_EQ(build.inputDateTime, "2026-03-15 10:30:00");
    // 18 bytes: 17 characters of text and the closing tab, 09. The same run appears unchanged
    // inside txHex, so a new target time means updating both strings.
    EXPECT_EQ(build.protocolPayloadHex, "31 35 2D 30 33 2D 32 36 20 31 30 3A 33 30 3A 30 30 09");
    EXPECT_EQ(build.txHex,
              "01 30 30 33 3C 20 30 30 33 3D 31 35 2D 30 33 2D 32 36 20 31 30 3A 33 30 3A 30 30 09 05 30 35 31 30 03");
    EXPECT_EQ(build.message, "DATECS SetDateTime V1 frame built (dry-run only)");
    EXPECT_EQ(build.warnings.size(), 3u);
    EXPECT_FALSE(build.wouldTouchCom);
    EXPECT_FALSE(build.executed);
    const std::string report = formatTimeSyncCommandBuild(build);
    // The report prints the payload as it is, with the raw tab before the line break.
    EXPECT_NE(report.find("protocolPayloadText=15-03-26 10:30:00\t\n"), std::string::npos);
    EXPECT_NE(report.find("\nNo COM was opened.\nCommand 61 was not sent.\nFiscal device time was not changed.\n\n"),
              std::string::npos);
    EXPECT_TRUE(report.ends_with("Errors:\n- none\n"));

    // An unparsed target can be passed straight to the builder, which reports the failure and
    // leaves the frame empty.
    const TimeSyncCommandBuild failed = buildTimeSyncCommand(parseTimeSyncTargetInput("nonsense"));
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.message, "datetime parse failed");
    EXPECT_TRUE(failed.txHex.empty());
}

// The target is the clock's local time, not UTC: 00:59:59 UTC plus 120 minutes is 02:59:59.
// inputText records pc-now in place of typed text.
TEST(TimeSync, PcNowUsesTheClock) {
    const FixedClock clock(utcInstant(2026, 3, 29, 0, 59, 59), std::chrono::minutes(120));
    const TimeSyncTargetInput t = pcNowTimeSyncTarget(clock);
    EXPECT_TRUE(t.valid);
    EXPECT_EQ(t.inputText, "pc-now");
    EXPECT_EQ(t.isoLocal, "2026-03-29T02:59:59");
    EXPECT_EQ(t.protocolPayload, "29-03-26 02:59:59\t");
}

// Uses one request in three states: all but the dry-run flag, complete, and then with a value for
// another action. A frame is built only for the complete one. The steps build on each other, so
// their order matters.
TEST(TimeSync, DryRunNeedsEveryConfirmation) {
    const TimeSyncTargetInput target = parseTimeSyncTargetInput("2026-03-15 10:30:00");
    DatecsRecoveryActionConfirmationRequest request;
    request.actionCode = DatecsRecoveryActionCode::TimeSync;
    request.confirmActionGiven = true;
    request.confirmActionValue = "TIME_SYNC";
    request.iUnderstandGiven = true;
    const TimeSyncCommandBuild noDryRun = buildTimeSyncDryRun(target, request);
    EXPECT_FALSE(noDryRun.ok);
    EXPECT_EQ(noDryRun.message, "Explicit confirmation required");
    EXPECT_EQ(noDryRun.errors, std::vector<std::string>{"Missing --dry-run-only flag"});
    EXPECT_TRUE(noDryRun.txHex.empty());
    // A refused build prints no time-change section.
    EXPECT_EQ(formatTimeSyncDryRun(noDryRun, AppConfig{}, "c.cfg").find("[Time Change Safety]"), std::string::npos);

    request.dryRunOnly = true;
    const TimeSyncCommandBuild built = buildTimeSyncDryRun(target, request);
    ASSERT_TRUE(built.ok);
    EXPECT_TRUE(built.confirmationAccepted);
    EXPECT_EQ(built.message, "DATECS time sync dry-run frame built (not sent)");
    // The three warnings of a plain build come first and the dry run adds three more, which is why
    // index 3 is the first added one.
    EXPECT_EQ(built.warnings.size(), 6u);
    EXPECT_EQ(built.warnings[3], "No COM was opened.");
    const std::string report = formatTimeSyncDryRun(built, AppConfig{}, "c.cfg");
    // The decision matches what the time-change rules give when the current time is unknown:
    // NeedsReview, with the dry run still allowed.
    EXPECT_NE(report.find("[Time Change Safety]\ndecision=NeedsReview\n"), std::string::npos);
    EXPECT_NE(report.find("allowedForDryRun=yes\n"), std::string::npos);

    // Z_REPORT is the confirmation of a different action. The value has to match actionCode, so
    // consent to one action can't be used for another.
    request.confirmActionValue = "Z_REPORT";
    const TimeSyncCommandBuild rejected = buildTimeSyncDryRun(target, request);
    EXPECT_FALSE(rejected.ok);
    EXPECT_EQ(rejected.errors, std::vector<std::string>{"Confirmation value does not match action code"});
}

}  // namespace
