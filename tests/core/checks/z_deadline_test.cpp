// The Block24h deadline against the register's clock, the stale rule, the
// current requirement and the four log lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/checks/inspection.h"
#include "core/checks/z_deadline.h"

namespace {

using namespace zlv::core;
namespace dd = zlv::device::datecs;
using Z = ZRequirementState;

// Builds a read as if the register had answered with data. The answer is parsed even when the
// flags say the command was refused or the exchange failed, so the evaluation has to look at the
// flags itself and not rely on an empty answer.
DeviceParameterRead block24hRead(const std::string& data, bool allowed = true, bool exchangeOk = true) {
    DeviceParameterRead read;
    read.commandAllowed = allowed;
    read.exchangeOk = exchangeOk;
    read.responseData = data;
    read.answer = parseDeviceParameterAnswer(DeviceParameter::Block24h, std::nullopt, data);
    return read;
}

// Fills a reading through the device code's own field setter, so the clock's ISO text is made the
// same way the log lines later show it.
dd::DeviceClockReading clockAt(int y, int mo, int d, int h, int mi, int s) {
    dd::DeviceClockReading r;
    dd::setClockParseFields(r, y, mo, d, h, mi, s, "test");
    return r;
}

// Walks one evaluation through its outcomes. A deadline equal to the clock already requires the
// report; one second earlier does not. Every failure to read either side gives Unknown with its
// own reason, never Clear.
TEST(ZDeadline, EvaluationTable) {
    const dd::DeviceClockReading atDeadline = clockAt(2024, 12, 31, 23, 59, 59);
    const dd::DeviceClockReading secondBefore = clockAt(2024, 12, 31, 23, 59, 58);
    const dd::DeviceClockReading after = clockAt(2025, 1, 1, 0, 10, 0);
    struct Case {
        DeviceParameterRead read;
        bool clockKnown;
        dd::DeviceClockReading clock;
        Z state;
        const char* reason;
    };
    // The rows also fix which reason wins. The last one has both flags off and no data, and still
    // reports command_not_allowed, so that check comes before the transport and the device error.
    // A value of blanks is malformed, while a missing or zero-length value is empty_value. The
    // clock must be both vouched for by the flag and really parsed: a default reading with the
    // flag set still counts as missing.
    const std::vector<Case> cases = {
        {block24hRead("0\t31-12-24 23:59:59\t"), true, atDeadline, Z::Required, "deadline_reached"},  // equal
        {block24hRead("0\t31-12-24 23:59:59\t"), true, secondBefore, Z::Clear, "deadline_not_reached"},
        {block24hRead("0\t31-12-24 23:59:59\t"), true, after, Z::Required, "deadline_reached"},
        {block24hRead("0\t 05-01-25 10:00:00 DST\t"), true, after, Z::Clear, "deadline_not_reached"},
        {block24hRead("0\t5-1-25 10:00:00\t"), true, after, Z::Unknown, "malformed_timestamp"},
        {block24hRead("0\t05/01/25 10:00:00\t"), true, after, Z::Unknown, "malformed_timestamp"},
        {block24hRead("0\t2025-01-05 10:00:00\t"), true, after, Z::Unknown, "malformed_timestamp"},
        {block24hRead("0\t00-01-25 10:00:00\t"), true, after, Z::Unknown, "malformed_timestamp"},
        {block24hRead("0\t05-13-25 10:00:00\t"), true, after, Z::Unknown, "malformed_timestamp"},
        // A day the month does not have is refused, not rolled over.
        {block24hRead("0\t31-02-25 10:00:00\t"), true, after, Z::Unknown, "malformed_timestamp"},
        {block24hRead("0\t31-04-25 10:00:00\t"), true, after, Z::Unknown, "malformed_timestamp"},
        {block24hRead("0\t29-02-24 10:00:00\t"), true, after, Z::Required, "deadline_reached"},
        {block24hRead("0\t   \t"), true, after, Z::Unknown, "malformed_timestamp"},
        {block24hRead("0\t\t"), true, after, Z::Unknown, "empty_value"},
        {block24hRead("0"), true, after, Z::Unknown, "empty_value"},
        {block24hRead("-112202\t"), true, after, Z::Unknown, "device_error"},
        {block24hRead("31-12-24 23:59:59\t"), true, after, Z::Unknown, "device_error"},  // no code field
        {block24hRead(""), true, after, Z::Unknown, "device_error"},
        {block24hRead("0\t31-12-24 23:59:59\t"), false, after, Z::Unknown, "missing_device_clock"},
        {block24hRead("0\t31-12-24 23:59:59\t"), true, dd::DeviceClockReading{}, Z::Unknown, "missing_device_clock"},
        {block24hRead("0\t31-12-24 23:59:59\t", true, false), true, after, Z::Unknown, "transport_failure"},
        {block24hRead("", false, false), true, after, Z::Unknown, "command_not_allowed"},
    };
    for (const Case& c : cases) {
        // The two-digit year is taken as 20YY: 31-12-24 23:59:59 lies before the clock of
        // 2025-01-01 00:10:00, so that row is Required.
        const ZReportDeadlineEvaluation e = evaluateZReportDeadline(c.read, c.clockKnown, c.clock);
        EXPECT_EQ(e.state, c.state) << c.read.responseData;
        EXPECT_EQ(e.reason, c.reason) << c.read.responseData;
    }
}

TEST(ZDeadline, DeadlineReadingKeepsTheSuffixInItsPreview) {
    const auto e =
        evaluateZReportDeadline(block24hRead("0\t 05-01-25 10:00:00 DST\t"), true, clockAt(2025, 1, 5, 9, 0, 0));
    ASSERT_TRUE(e.timestampParsed);
    EXPECT_EQ(e.deadline.deviceLocalIso, "2025-01-05T10:00:00");
    // The blank in front is trimmed from the preview, but DST stays, although it plays no part in
    // the parsed time.
    EXPECT_EQ(e.deadline.rawTextPreview, "05-01-25 10:00:00 DST");
    EXPECT_EQ(e.deadline.parseFormat, "DD-MM-YY HH:MM:SS");
    EXPECT_TRUE(e.deadline.rawDataHex.empty());
}

TEST(ZDeadline, StaleAndCurrentRequirement) {
    ZReportDeadlineEvaluation required;
    required.state = Z::Required;
    ZReportDeadlineEvaluation clear;
    clear.state = Z::Clear;
    // A deadline is stale just when it demands a report while the flag says none is needed. An
    // unknown flag is no proof of that, so it does not make the deadline stale.
    EXPECT_TRUE(isBlock24hStale(required, DeviceParameterFlag::Off));
    EXPECT_FALSE(isBlock24hStale(required, DeviceParameterFlag::On));
    EXPECT_FALSE(isBlock24hStale(required, DeviceParameterFlag::Unknown));
    EXPECT_FALSE(isBlock24hStale(clear, DeviceParameterFlag::Off));

    using DF = DeviceParameterFlag;
    // The inputs are weighed in order. Command 74 asking for the report settles it. Otherwise a
    // flag that was not read, or is unknown, gives Unknown. Off then gives Clear whatever the
    // deadline says, and On passes the deadline's own state through, as the last three lines show.
    EXPECT_EQ(currentZRequirement(DF::Off, true, true, Z::Clear), Z::Required);  // command 74 wins
    EXPECT_EQ(currentZRequirement(DF::On, false, false, Z::Required), Z::Unknown);
    EXPECT_EQ(currentZRequirement(DF::Unknown, true, false, Z::Required), Z::Unknown);
    EXPECT_EQ(currentZRequirement(DF::Off, true, false, Z::Required), Z::Clear);  // stale deadline
    EXPECT_EQ(currentZRequirement(DF::On, true, false, Z::Required), Z::Required);
    EXPECT_EQ(currentZRequirement(DF::On, true, false, Z::Clear), Z::Clear);
    EXPECT_EQ(currentZRequirement(DF::On, true, false, Z::Unknown), Z::Unknown);
}

TEST(ZDeadline, LogLines) {
    const DeviceParameterRead read = block24hRead("0\t31-12-24 23:59:59\t");
    // Tabs in the raw answer are written as a backslash and t, which keeps the entry on one line
    // and the field borders visible.
    EXPECT_EQ(formatBlock24hReadLine(read),
              "block24h: status=Success result=0 value_present=1 value=31-12-24 23:59:59 "
              "raw_response_data=0\\t31-12-24 23:59:59\\t");
    const auto e = evaluateZReportDeadline(read, true, clockAt(2025, 1, 1, 0, 10, 0));
    EXPECT_EQ(formatBlock24hSafetyLine(e),
              "block24h_safety: state=Required reason=deadline_reached timestamp_parsed=1 device_clock_known=1 "
              "device_clock=2025-01-01T00:10:00 deadline=2024-12-31T23:59:59");
    // The flag Off appears as dfr_needed=0, and together with a Required deadline it makes
    // inconsistent=1.
    EXPECT_EQ(formatBlock24hStaleLine(e, DeviceParameterFlag::Off),
              "block24h_stale: inconsistent=1 dfr_needed=0 block24h_safety=Required reason=deadline_reached "
              "deadline=2024-12-31T23:59:59 device_clock=2025-01-01T00:10:00");
    // A parsed clock that the caller did not vouch for still shows.
    const auto unvouched = evaluateZReportDeadline(read, false, clockAt(2025, 1, 1, 0, 10, 0));
    EXPECT_EQ(formatBlock24hSafetyLine(unvouched),
              "block24h_safety: state=Unknown reason=missing_device_clock timestamp_parsed=1 device_clock_known=0 "
              "device_clock=2025-01-01T00:10:00 deadline=2024-12-31T23:59:59");
    // The state is printed as given and not worked out again; the other arguments only record what
    // it was based on.
    EXPECT_EQ(formatCurrentZNeededLine(Z::Required, DeviceParameterFlag::Unknown, false, true, Z::Unknown),
              "current_z_needed: state=Required source=dfr_and_block24h dfr_read=0 dfr=unknown block24h=Unknown "
              "cmd74_z=1");
    // A value outside the enum gets the name Unknown, so a log line cannot present it as Clear.
    EXPECT_EQ(zRequirementStateName(static_cast<Z>(5)), "Unknown");
}

}  // namespace
