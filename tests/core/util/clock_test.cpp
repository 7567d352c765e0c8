/*
 * Checks UTC conversion, a fixed clock with a settable offset and summer time window, and, on
 * Windows, the system clock's local time. The fixed clock makes results independent of the
 * machine, while the Windows test compares the system clock with its own earlier answers.
 */
#include <gtest/gtest.h>

#include <vector>
#ifdef _WIN32
#include <stdlib.h>
#include <time.h>
#endif

#include "core/util/clock.h"

using namespace zlv::core;
using namespace std::chrono;

TEST(Clock, FixedClockLocalTimeWithOffsetAndSummerTime) {
    // 00:30 UTC plus two hours is 02:30, before the window opens at 01:00 UTC. An hour later,
    // 01:30 UTC lies inside it, so local time jumps to 04:30.
    FixedClock c(utcInstant(2026, 3, 29, 0, 30), hours(2));
    c.setDaylightSavingWindow(utcInstant(2026, 3, 29, 1, 0), utcInstant(2026, 10, 25, 1, 0));
    CivilTime before = c.toLocal(c.now());
    EXPECT_EQ(before.hour, 2);
    EXPECT_FALSE(before.daylightSaving);
    c.advance(hours(1));
    CivilTime after = c.toLocal(c.now());
    EXPECT_EQ(after.hour, 4);
    EXPECT_TRUE(after.daylightSaving);
}

TEST(Clock, UtcCivilRoundTripIncludingBeforeEpoch) {
    const auto t = utcInstant(2024, 2, 29, 23, 59, 58, 999);
    const CivilTime u = toUtcCivil(t);
    EXPECT_EQ(u.year, 2024);
    EXPECT_EQ(u.month, 2);
    EXPECT_EQ(u.day, 29);
    EXPECT_EQ(u.hour, 23);
    EXPECT_EQ(u.second, 58);
    EXPECT_EQ(u.millisecond, 999);
    // This instant is 500 ms before the epoch. Conversion must round down to whole seconds and
    // days, since rounding toward zero would land in 1970.
    const CivilTime p = toUtcCivil(utcInstant(1969, 12, 31, 23, 59, 59, 500));
    EXPECT_EQ(p.year, 1969);
    EXPECT_EQ(p.second, 59);
    EXPECT_EQ(p.millisecond, 500);
}

#ifdef _WIN32
// The machine's local time comes from the system's time zone. A TZ variable
// in the C run time's own format (here seven hours east) must not change it,
// nor may one it cannot read turn it into UTC.
TEST(Clock, SystemLocalTimeIgnoresTheRunTimesTz) {
    const Clock& clock = systemClock();
    const std::vector<system_clock::time_point> instants{utcInstant(2026, 1, 15, 12, 0, 5),
                                                         utcInstant(2026, 7, 15, 12, 0, 5)};
    // Taken before TZ changes, so the test needs no knowledge of the machine's zone.
    std::vector<CivilTime> expected;
    for (const auto t : instants) expected.push_back(clock.toLocal(t));
    for (const char* tz : {"XYZ-7", "Europe/Chisinau"}) {
        SCOPED_TRACE(tz);
        ASSERT_EQ(_putenv_s("TZ", tz), 0);
        _tzset();
        for (std::size_t i = 0; i < instants.size(); ++i) {
            const CivilTime got = clock.toLocal(instants[i]);
            EXPECT_EQ(got.day, expected[i].day);
            EXPECT_EQ(got.hour, expected[i].hour);
            EXPECT_EQ(got.minute, expected[i].minute);
            EXPECT_EQ(got.second, 5);
            EXPECT_EQ(got.daylightSaving, expected[i].daylightSaving);
        }
    }
    // An empty value removes the variable, and _tzset makes the C run time reread it.
    _putenv_s("TZ", "");
    _tzset();
}
#endif
