#include <gtest/gtest.h>

#include "core/util/clock.h"

using namespace zlv::core;
using namespace std::chrono;

TEST(Clock, FixedClockLocalTimeWithOffsetAndSummerTime) {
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
    const CivilTime p = toUtcCivil(utcInstant(1969, 12, 31, 23, 59, 59, 500));
    EXPECT_EQ(p.year, 1969);
    EXPECT_EQ(p.second, 59);
    EXPECT_EQ(p.millisecond, 500);
}
