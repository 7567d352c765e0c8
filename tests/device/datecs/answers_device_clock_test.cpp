/*
 * Checks the path from a clock answer to a drift verdict. Text, raw bytes or hex input is parsed
 * into a reading of local calendar fields, which can be compared with another reading or measured
 * against a computer clock. The drift check turns the fields into an instant with the UTC offset
 * valid at that time, then rounds to minutes and picks a severity. Report texts are checked last
 * in each chain. The tests use fixed clocks, so the results do not depend on the machine's time or
 * zone.
 */
#include "device/datecs/device_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zlv::device::datecs {
namespace {

using core::FixedClock;
using core::utcInstant;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// One input text with the layout name and fields it must give; in a rejected case the numbers are
// unused and stay 0.
struct LayoutCase {
    std::string text;
    const char* format;  // nullptr: not recognised
    std::int32_t year, month, day, hour, minute, second;
};

TEST(DeviceClock, TextLayoutsAreTriedInOrderAndValidated) {
    // A two-digit year counts from 2000, and a four-digit one passes under the same DD-MM-YY name,
    // but 1999 and 2100 are refused. The day is not checked against the length of the month, so 31
    // February is accepted, while day 0, month 13, hour 24 and minute 60 are not. Digits without
    // separators must number exactly 12 or 14; the 13-digit text fails. The twenty-digit day must
    // end as an ordinary rejection, not as an exception from number conversion.
    const LayoutCase cases[] = {
        {"15-01-25 10:20:30", "DD-MM-YY HH:MM:SS", 2025, 1, 15, 10, 20, 30},
        {"0\t15-01-25 10:20:30 DST", "DD-MM-YY HH:MM:SS", 2025, 1, 15, 10, 20, 30},
        {"  0 15-01-25 10:20:30 dst  ", "DD-MM-YY HH:MM:SS", 2025, 1, 15, 10, 20, 30},
        {"15-01-25\t10:20:30", "DD-MM-YY HH:MM:SS", 2025, 1, 15, 10, 20, 30},
        {"15-01-2025 10:20:30", "DD-MM-YY HH:MM:SS", 2025, 1, 15, 10, 20, 30},
        {"15-01-25 10:20:30,extra", "DD-MM-YY HH:MM:SS", 2025, 1, 15, 10, 20, 30},
        {"2025-01-15 10:20:30", "YYYY-MM-DD HH:MM:SS", 2025, 1, 15, 10, 20, 30},
        {"15.01.25 10:20:30", "DD.MM.YY HH:MM:SS", 2025, 1, 15, 10, 20, 30},
        {"15/01/25 10:20:30", "DD/MM/YY HH:MM:SS", 2025, 1, 15, 10, 20, 30},
        {"150125102030", "DDMMYYHHMMSS", 2025, 1, 15, 10, 20, 30},
        {"20250115102030", "YYYYMMDDHHMMSS", 2025, 1, 15, 10, 20, 30},
        {"31-02-25 10:00:00", "DD-MM-YY HH:MM:SS", 2025, 2, 31, 10, 0, 0},
        {"01-01-00 00:00:00", "DD-MM-YY HH:MM:SS", 2000, 1, 1, 0, 0, 0},
        {"15.01.25 10.20.30", nullptr, 0, 0, 0, 0, 0, 0},
        {"1501251020301", nullptr, 0, 0, 0, 0, 0, 0},
        {"15-13-25 10:00:00", nullptr, 0, 0, 0, 0, 0, 0},
        {"15-01-25 24:00:00", nullptr, 0, 0, 0, 0, 0, 0},
        {"15-01-25 10:60:00", nullptr, 0, 0, 0, 0, 0, 0},
        {"00-01-25 10:00:00", nullptr, 0, 0, 0, 0, 0, 0},
        {"15-01-1999 10:00:00", nullptr, 0, 0, 0, 0, 0, 0},
        {"15-01-2100 10:00:00", nullptr, 0, 0, 0, 0, 0, 0},
        {"99999999999999999999-01-25 10:00:00", nullptr, 0, 0, 0, 0, 0, 0},
        {"15 01 25 10:20:30", nullptr, 0, 0, 0, 0, 0, 0},
        {"991325102030", nullptr, 0, 0, 0, 0, 0, 0},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.text);
        const DatecsClockParseResult r = parseDatecsClockText(c.text);
        // An unrecognised text yields the same sentence as message and as sole error, plus a
        // warning that the raw data is still there to be mapped.
        if (c.format == nullptr) {
            EXPECT_FALSE(r.ok);
            EXPECT_FALSE(r.reading.parsed);
            EXPECT_EQ(r.message, "clock text not recognized");
            EXPECT_EQ(r.errors, std::vector<std::string>{"clock text not recognized"});
            EXPECT_EQ(r.warnings, std::vector<std::string>{"raw clock data pending format mapping"});
            continue;
        }
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(r.message, "clock parsed");
        EXPECT_EQ(r.reading.parseFormat, c.format);
        EXPECT_EQ(r.reading.year, c.year);
        EXPECT_EQ(r.reading.month, c.month);
        EXPECT_EQ(r.reading.day, c.day);
        EXPECT_EQ(r.reading.hour, c.hour);
        EXPECT_EQ(r.reading.minute, c.minute);
        EXPECT_EQ(r.reading.second, c.second);
        EXPECT_TRUE(r.errors.empty());
    }
    // The text parser stores its preview after cleaning: the leading "0" with its tab and the DST
    // suffix are gone.
    const DatecsClockParseResult cleaned = parseDatecsClockText("0\t15-01-25 10:20:30 DST");
    EXPECT_EQ(cleaned.reading.rawTextPreview, "15-01-25 10:20:30");
    EXPECT_EQ(cleaned.reading.deviceLocalIso, "2025-01-15T10:20:30");

    // Blank input has its own message, so a missing answer can be told from one in an unknown
    // layout.
    for (const char* empty : {"", "   "}) {
        const DatecsClockParseResult r = parseDatecsClockText(empty);
        EXPECT_FALSE(r.ok) << empty;
        EXPECT_EQ(r.message, "empty clock text") << empty;
    }
}

// The suffix goes only when a space precedes it and its letters are all upper or all lower case.
// Outer spaces are trimmed as well, so " 10:00 DST " gives "10:00". The bare word "DST" stays,
// having nothing in front of it.
TEST(DeviceClock, DstSuffixOnlyInItsTwoForms) {
    EXPECT_EQ(stripDstSuffix(" 10:00 DST "), "10:00");
    EXPECT_EQ(stripDstSuffix("10:00 dst"), "10:00");
    EXPECT_EQ(stripDstSuffix("10:00 Dst"), "10:00 Dst");
    EXPECT_EQ(stripDstSuffix("10:00DST"), "10:00DST");
    EXPECT_EQ(stripDstSuffix("DST"), "DST");
}

TEST(DeviceClock, DataAndHexInputsReachTheRightParser) {
    const std::string text = "0\t15-01-25 10:20:30 DST";
    const std::vector<std::uint8_t> data(text.begin(), text.end());
    const DatecsClockParseResult fromData = parseDatecsClockFromData(data);
    ASSERT_TRUE(fromData.ok);
    EXPECT_EQ(fromData.reading.rawDataHex, "30 09 31 35 2D 30 31 2D 32 35 20 31 30 3A 32 30 3A 33 30 20 44 53 54");
    // Unlike the text parser, the byte parser previews the whole answer: the "0" and the DST
    // suffix remain, and the tab (09 in the hex) shows as a dot.
    EXPECT_EQ(fromData.reading.rawTextPreview, "0.15-01-25 10:20:30 DST");
    EXPECT_EQ(fromData.reading.deviceLocalIso, "2025-01-15T10:20:30");

    const DatecsClockParseResult empty = parseDatecsClockFromData({});
    EXPECT_FALSE(empty.ok);
    EXPECT_EQ(empty.errors, std::vector<std::string>{"empty response data"});

    // Bytes that do not parse still leave their hex and preview in the reading, so the answer can
    // be inspected; 0x01 is not printable and becomes a dot.
    const DatecsClockParseResult junk = parseDatecsClockFromData({0x41, 0x01});
    EXPECT_FALSE(junk.ok);
    EXPECT_EQ(junk.reading.rawDataHex, "41 01");
    EXPECT_EQ(junk.reading.rawTextPreview, "A.");

    // An empty rawDataHex means the input was handled as text rather than decoded from hex.
    struct HexCase {
        const char* input;
        bool ok;
        const char* rawDataHex;
        const char* preview;
    };
    // Plain clock text is accepted here too. "150125102030" could also be read as six hex pairs,
    // yet the empty rawDataHex shows that the text reading wins. Pairs separated by tabs are
    // decoded and come back joined by single spaces. "41 42" is valid hex, but its bytes are no
    // clock, so the failure is reported on the typed text, with no hex kept.
    const HexCase cases[] = {
        {"15-01-25 10:20:30", true, "", "15-01-25 10:20:30"},
        {" 0\t15/01/25 10:20:30 DST ", true, "", "15/01/25 10:20:30"},
        {"150125102030", true, "", "150125102030"},
        {"20250115102030", true, "", "20250115102030"},
        {"31 35 2D 30 31 2D 32 35 20 31 30 3A 32 30 3A 33 30", true,
         "31 35 2D 30 31 2D 32 35 20 31 30 3A 32 30 3A 33 30", "15-01-25 10:20:30"},
        {"30\t09\t31 35 30 31 32 35 31 30 32 30 33 30", true, "30 09 31 35 30 31 32 35 31 30 32 30 33 30",
         "0.150125102030"},
        {"0\t150125102030", true, "", "0\t150125102030"},
        {"41 42", false, "", "41 42"},
        {"zz", false, "", "zz"},
    };
    for (const HexCase& c : cases) {
        SCOPED_TRACE(c.input);
        const DatecsClockParseResult r = parseDatecsClockFromHex(c.input);
        EXPECT_EQ(r.ok, c.ok) << r.message;
        EXPECT_EQ(r.reading.parsed, c.ok);
        EXPECT_EQ(r.reading.rawDataHex, c.rawDataHex);
        EXPECT_EQ(r.reading.rawTextPreview, c.preview);
        if (c.ok) {
            EXPECT_EQ(r.reading.deviceLocalIso, "2025-01-15T10:20:30");
        }
    }
}

TEST(DeviceClock, ReadingsOrderByCalendarFields) {
    DeviceClockReading a, b, unparsed;
    // The last argument is only the layout label; "x" shows that the comparison does not depend on
    // it.
    setClockParseFields(a, 2025, 1, 15, 10, 20, 30, "x");
    setClockParseFields(b, 2025, 1, 15, 10, 20, 31, "x");
    EXPECT_EQ(compareDeviceClockReadings(a, b), -1);
    EXPECT_EQ(compareDeviceClockReadings(b, a), 1);
    EXPECT_EQ(compareDeviceClockReadings(a, a), 0);
    DeviceClockReading c;
    // Month, day and time are all larger than in the other reading, but the year is smaller, so
    // the year must decide first.
    setClockParseFields(c, 2024, 12, 31, 23, 59, 59, "x");
    EXPECT_EQ(compareDeviceClockReadings(c, a), -1);
    // With either side unparsed there is no order at all, which must not be confused with 0 for
    // equal.
    EXPECT_FALSE(compareDeviceClockReadings(a, unparsed).has_value());
    EXPECT_FALSE(compareDeviceClockReadings(unparsed, a).has_value());
    EXPECT_EQ(c.deviceLocalIso, "2024-12-31T23:59:59");
}

// Builds the reading a register would give if it showed the instant t in the clock's zone.
// Fractions of a second are lost, as the reading has no field for them.
DeviceClockReading readingAt(const core::Clock& clock, std::chrono::system_clock::time_point t) {
    const core::CivilTime l = clock.toLocal(t);
    DeviceClockReading r;
    setClockParseFields(r, l.year, l.month, l.day, l.hour, l.minute, l.second, "DD-MM-YY HH:MM:SS");
    return r;
}

TEST(DeviceClock, DriftAtAndAroundTheThreshold) {
    // A zone two hours east of UTC; the register's fields are local time.
    const auto now = utcInstant(2025, 1, 15, 8, 0, 0, 400);
    const FixedClock clock(now, hours(2));
    EXPECT_EQ(localIsoTimestampText(clock), "2025-01-15T10:00:00");

    struct Case {
        std::int64_t offsetSeconds;
        std::int32_t driftSeconds;
        std::int32_t minutes;
        DatecsCheckSeverity severity;
    };
    using S = DatecsCheckSeverity;
    // Minutes are the absolute drift rounded to the nearest, halves upwards: 89 s gives 1, 90 s
    // gives 2 and 150 s gives 3. The severity follows the rounded value, so with 15 allowed, 929 s
    // still rounds to 15 and is Ok, while 930 s is 15.5 minutes, rounds to 16 and warns. The sign
    // survives only in driftSeconds.
    const Case cases[] = {
        {0, 0, 0, S::Ok},
        {89, 89, 1, S::Ok},
        {90, 90, 2, S::Ok},
        {150, 150, 3, S::Ok},
        {-150, -150, 3, S::Ok},
        {15 * 60, 900, 15, S::Ok},
        {15 * 60 + 29, 929, 15, S::Ok},
        {15 * 60 + 30, 930, 16, S::Warning},
        {-(15 * 60 + 30), -930, 16, S::Warning},
        {20 * 60, 1200, 20, S::Warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offsetSeconds);
        const DatecsClockDriftCheck d =
            checkDatecsClockDrift(readingAt(clock, now + seconds(c.offsetSeconds)), 15, clock);
        // Here ok means that the drift could be measured; a clock that is too far off stays ok and
        // adds a single warning, not an error.
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(d.driftSeconds, c.driftSeconds);
        EXPECT_EQ(d.driftMinutesAbs, c.minutes);
        EXPECT_EQ(d.severity, c.severity);
        EXPECT_EQ(d.allowedDriftMinutes, 15);
        EXPECT_TRUE(d.errors.empty());
        EXPECT_EQ(d.warnings.size(), c.severity == S::Warning ? 1u : 0u);
    }

    const DatecsClockDriftCheck ahead = checkDatecsClockDrift(readingAt(clock, now + minutes(20)), 15, clock);
    const std::string report = formatClockDriftReport(ahead);
    EXPECT_NE(report.find("severity=Warning\n"), std::string::npos);
    EXPECT_NE(report.find("deviceLocalIso=2025-01-15T10:20:00\npcLocalIso=2025-01-15T10:00:00\n"), std::string::npos);
    EXPECT_NE(report.find("\nDEVICE CLOCK DRIFT ADVISORY\n"), std::string::npos);
    EXPECT_NE(report.find("messageRo=Ora casei de marcat diferă de ora calculatorului cu mai mult de 15 minute.\n"),
              std::string::npos);
    EXPECT_NE(report.find("- ClockDriftTooLarge/-111025 is an advisory"), std::string::npos);
    EXPECT_TRUE(report.ends_with("\nErrors:\n- none\n"));

    // Exactly 15 minutes is still allowed: the advisory section is left out, and the action line
    // is printed with an empty value.
    const DatecsClockDriftCheck within = checkDatecsClockDrift(readingAt(clock, now + minutes(15)), 15, clock);
    EXPECT_EQ(formatClockDriftReport(within).find("ADVISORY"), std::string::npos);
    EXPECT_NE(formatClockDriftReport(within).find("recommendedActionEn=\n"), std::string::npos);

    // A stricter allowance moves the threshold; the texts keep naming 15.
    const DatecsClockDriftCheck strict = checkDatecsClockDrift(readingAt(clock, now + minutes(6)), 5, clock);
    EXPECT_EQ(strict.severity, S::Warning);
}

TEST(DeviceClock, DriftAcrossADaylightSavingChangeUsesTheRealOffsets) {
    // Summer time starts at 01:00 UTC on 2025-03-30: 03:00 winter time
    // (UTC+2) becomes 04:00 summer time (UTC+3).
    const auto change = utcInstant(2025, 3, 30, 1, 0, 0);
    // The clock is built with its winter offset, and the window set next adds the summer hour:
    // 01:05 UTC reads as 04:05 local.
    FixedClock clock(change + minutes(5), hours(2));
    clock.setDaylightSavingWindow(change, utcInstant(2025, 10, 26, 1, 0, 0));
    EXPECT_EQ(localIsoTimestampText(clock), "2025-03-30T04:05:00");

    // The register still shows winter time, ten real minutes earlier: it has
    // not switched yet. Naively the fields differ by 70 minutes.
    DeviceClockReading beforeChange;
    setClockParseFields(beforeChange, 2025, 3, 30, 2, 55, 0, "DD-MM-YY HH:MM:SS");
    const DatecsClockDriftCheck d = checkDatecsClockDrift(beforeChange, 15, clock);
    // 02:55 lies before the change and is read at UTC+2, giving 00:55 UTC, ten minutes before the
    // clock's 01:05 UTC.
    EXPECT_EQ(d.driftSeconds, -600);
    EXPECT_EQ(d.driftMinutesAbs, 10);
    EXPECT_EQ(d.severity, DatecsCheckSeverity::Ok);

    // A register that already shows summer time.
    DeviceClockReading after;
    setClockParseFields(after, 2025, 3, 30, 4, 25, 0, "DD-MM-YY HH:MM:SS");
    // 04:25 is read at UTC+3, giving 01:25 UTC, which is 20 minutes or 1200 s ahead.
    EXPECT_EQ(checkDatecsClockDrift(after, 15, clock).driftSeconds, 1200);

    // A time skipped by the change is read with the offset before it.
    EXPECT_EQ(localCivilToInstant(clock, 2025, 3, 30, 3, 30, 0), change + minutes(30));

    // When summer time ends, 03:30 local happens twice; the earlier is taken.
    const auto end = utcInstant(2025, 10, 26, 1, 0, 0);
    EXPECT_EQ(localCivilToInstant(clock, 2025, 10, 26, 3, 30, 0), end - minutes(30));
    // 04:30 comes after the repeated hour and is unambiguous: at UTC+2 it is 02:30 UTC, 90 minutes
    // after the change at 01:00 UTC.
    EXPECT_EQ(localCivilToInstant(clock, 2025, 10, 26, 4, 30, 0), end + minutes(90));
}

TEST(DeviceClock, AnUnparsedReadingAsksForAManualCheck) {
    const FixedClock clock(utcInstant(2025, 1, 15, 8, 0, 0), hours(0));
    // A default reading has not been parsed. The check must then answer Unknown with an error,
    // instead of measuring a drift from its empty fields.
    const DatecsClockDriftCheck d = checkDatecsClockDrift(DeviceClockReading{}, 15, clock);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.severity, DatecsCheckSeverity::Unknown);
    EXPECT_EQ(d.errors, std::vector<std::string>{"device clock not parsed"});
    EXPECT_EQ(d.messageEn, "Device clock could not be parsed; manual check required.");
    EXPECT_EQ(clockDriftSeverityName(d.severity), "Unknown");
    EXPECT_EQ(formatClockDriftReport(d).find("ADVISORY"), std::string::npos);
}

TEST(DeviceClock, ParseReportListsFieldsOnlyWhenParsed) {
    // The whole text is compared, so the order of the lines, the blank lines and the "- none"
    // placeholders are all fixed. Without a parsed reading, the lines from parseFormat to second
    // are dropped rather than printed with zeros.
    EXPECT_EQ(formatDatecsClockParseReport(parseDatecsClockFromHex("15-01-25 10:20:30")),
              "DATECS clock parse\nok=yes\nmessage=clock parsed\nrawDataHex=\nrawTextPreview=15-01-25 10:20:30\n"
              "parsed=yes\nparseFormat=DD-MM-YY HH:MM:SS\ndeviceLocalIso=2025-01-15T10:20:30\nyear=2025\nmonth=1\n"
              "day=15\nhour=10\nminute=20\nsecond=30\n\nWarnings:\n- none\n\nErrors:\n- none\n");
    EXPECT_EQ(formatDatecsClockParseReport(parseDatecsClockFromHex("nope")),
              "DATECS clock parse\nok=no\nmessage=clock text not recognized\nrawDataHex=\nrawTextPreview=nope\n"
              "parsed=no\n\nWarnings:\n- raw clock data pending format mapping\n\nErrors:\n"
              "- clock text not recognized\n");
}

}  // namespace
}  // namespace zlv::device::datecs
