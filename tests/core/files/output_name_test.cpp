/*
 * Checks how output file names are put together from an input name, an optional timestamp and an
 * extension, and how they are cut to fit the file system. The timestamp cases use a FixedClock, so
 * instant and UTC offset are set by the test and the machine's own time zone plays no part. Names
 * come back from makeOutputFileName without an extension; a caller joins one on, and fitFileName
 * then trims the stem if the whole is too long.
 */
#include "core/files/output_name.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>

#include "core/util/path.h"

namespace zlv::core {
namespace {

using namespace std::chrono;

// Counts in units of 100 nanoseconds since the clock's epoch, the form formatDateTimePattern takes
// its instant in: one millisecond is 10,000 ticks.
std::int64_t ticksOf(system_clock::time_point t) {
    return duration_cast<nanoseconds>(t.time_since_epoch()).count() / 100;
}

TEST(OutputName, StemRules) {
    struct Case {
        const char* input;
        const char* stem;
    };
    // Just the last extension goes, so "a.b.txt" keeps "a.b", and a dot at the very start does not
    // begin an extension.
    const Case cases[] = {
        {"check001.txt", "check001"}, {".profile", ".profile"}, {"a.b.txt", "a.b"}, {"noext", "noext"}, {"", ""},
    };
    for (const auto& c : cases) {
        OutputNameRequest request;
        request.inputFileName = c.input;
        EXPECT_EQ(makeOutputFileName(request), c.stem) << c.input;
    }
}

TEST(OutputName, TimestampInLocalTimeOfTheClock) {
    // 12:05:09.123 UTC is 14:05 at UTC+2.
    FixedClock clock(utcInstant(2026, 3, 14, 12, 5, 9, 123), minutes(120));
    OutputNameRequest request;
    request.inputFileName = "check001.txt";
    request.appendDateTimeToOutput = true;
    request.outputDateTimeFormat = "HH-mm";
    request.clock = &clock;
    EXPECT_EQ(makeOutputFileName(request), "check001_14-05");
    request.outputDateTimeFormat = "yyyyMMdd_HHmmss_fff";
    EXPECT_EQ(makeOutputFileName(request) + normalizeExtension(".out"), "check001_20260314_140509_123.out");
}

TEST(OutputName, PatternTokens) {
    // The clock stands at its epoch while the results show 2026, so the date comes from the ticks
    // and the clock contributes the offset.
    FixedClock clock({}, minutes(0));
    const std::int64_t t = ticksOf(utcInstant(2026, 1, 2, 3, 4, 5, 6));
    struct Case {
        const char* pattern;
        const char* expected;
    };
    // Tokens have a fixed width and whatever is left over is copied as text: "yyyyy" is the year
    // and a spare "y", "MMM" is "01" and "M". Single letters and lower-case "hh" are not tokens.
    const Case cases[] = {
        {"yyyy-MM-dd HH:mm:ss.fff", "2026-01-02 03:04:05.006"},
        {"yyyyy", "2026y"},
        {"M/f/y", "M/f/y"},
        {"MMM", "01M"},
        {"ffff", "006f"},
        {"hh", "hh"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(formatDateTimePattern(t, c.pattern, clock), c.expected) << c.pattern;
}

TEST(OutputName, SmallHelpers) {
    EXPECT_EQ(normalizeExtension("out"), ".out");
    EXPECT_EQ(normalizeExtension(".out"), ".out");
    EXPECT_EQ(normalizeExtension(""), "");
    EXPECT_EQ(formatUnsigned(0), "0");
    EXPECT_EQ(formatUnsigned(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
    EXPECT_EQ(findExtensionDot(""), std::nullopt);
    EXPECT_EQ(findExtensionDot("abc"), std::nullopt);
    EXPECT_EQ(findExtensionDot("a.b.c"), 3u);
}

// Names the program makes from a job's name fit the file system: the stem
// gives way, at a character boundary, never the suffix or the extension.
TEST(OutputName, FittedNamesKeepTheirTailAndTheLimit) {
    const std::string cyrillic = "\xD0\xB6";
    std::string wide;
    for (int i = 0; i < 200; ++i) wide += cyrillic;
    // With ".out", 251 and 252 letters make names of 255 and 256 units, one on each side of the
    // edge. The wide stem is 400 bytes but 200 UTF-16 units, so its length depends on the
    // platform's path encoding.
    struct Case {
        std::string stem;
        std::string tail;
    } cases[] = {
        {"short", ".out"},
        {std::string(251, 'a'), ".out"},
        {std::string(252, 'a'), ".out"},
        {std::string(251, 'a'), "_001.out"},
        {std::string(300, 'a'), "-overflow.inp"},
        {wide, "-9999.inp"},
    };
    for (const Case& c : cases) {
        const std::string name = fitFileName(c.stem, c.tail);
        EXPECT_LE(utf8ToPath(name).native().size(), kFileNameLimit) << name;
        // Stops here if the name is shorter than its tail, because the subtraction below would
        // wrap around and substr would throw.
        ASSERT_GE(name.size(), c.tail.size());
        EXPECT_EQ(name.substr(name.size() - c.tail.size()), c.tail);
        const std::string kept = name.substr(0, name.size() - c.tail.size());
        EXPECT_EQ(c.stem.compare(0, kept.size(), kept), 0) << "the stem's start is kept";
        // The first byte dropped must not be a UTF-8 continuation byte (10xxxxxx). A cut inside
        // the two-byte letter would leave 0xB6 next, and 0xB6 & 0xC0 is 0x80; 0 stands in when
        // nothing was cut.
        EXPECT_NE(kept.size() < c.stem.size() ? static_cast<unsigned char>(c.stem[kept.size()]) & 0xC0 : 0, 0x80)
            << "cut inside a character";
        // A name that fits is left whole.
        if (utf8ToPath(c.stem + c.tail).native().size() <= kFileNameLimit) {
            EXPECT_EQ(name, c.stem + c.tail);
        }
    }
}

}  // namespace
}  // namespace zlv::core
