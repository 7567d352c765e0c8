#include "core/files/output_name.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

namespace zlv::core {
namespace {

using namespace std::chrono;

std::int64_t ticksOf(system_clock::time_point t) {
    return duration_cast<nanoseconds>(t.time_since_epoch()).count() / 100;
}

TEST(OutputName, StemRules) {
    struct Case {
        const char* input;
        const char* stem;
    };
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
    FixedClock clock({}, minutes(0));
    const std::int64_t t = ticksOf(utcInstant(2026, 1, 2, 3, 4, 5, 6));
    struct Case {
        const char* pattern;
        const char* expected;
    };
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

}  // namespace
}  // namespace zlv::core
