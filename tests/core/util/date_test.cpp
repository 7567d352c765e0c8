/*
 * Checks month lengths, the conversion of dates to day numbers with 2020-01-01 as day 0, and the
 * writing of ISO dates. Dates before 2020 or not in the calendar give no value.
 */
#include "core/util/date.h"

#include <gtest/gtest.h>

namespace zlv::core {
namespace {

TEST(Date, DaysInMonth) {
    EXPECT_EQ(daysInMonth(2024, 2), 29);
    EXPECT_EQ(daysInMonth(2023, 2), 28);
    // A century year is a leap year only when 400 divides it: 2100 is not, 2000 is.
    EXPECT_EQ(daysInMonth(2100, 2), 28);
    EXPECT_EQ(daysInMonth(2000, 2), 29);
    EXPECT_EQ(daysInMonth(2023, 1), 31);
    EXPECT_EQ(daysInMonth(2023, 4), 30);
    EXPECT_EQ(daysInMonth(2023, 12), 31);
    EXPECT_EQ(daysInMonth(2023, 0), 0);
    EXPECT_EQ(daysInMonth(2023, 13), 0);
}

TEST(Date, ParseIsoDateCountsFrom2020) {
    EXPECT_EQ(parseIsoDate("2020-01-01"), 0);
    EXPECT_EQ(parseIsoDate("2020-03-01"), 60);
    EXPECT_EQ(parseIsoDate("2021-01-01"), 366);
    // Four years with one leap day, then January and the 28 February days before the 29th: 1520.
    EXPECT_EQ(parseIsoDate("2024-02-29"), 4 * 365 + 1 + 31 + 28);
    EXPECT_EQ(parseIsoDate("2025-12-31"), 2191);
}

TEST(Date, ParseIsoDateRejects) {
    // Each field needs its exact width, so a single-digit month fails as an impossible day does.
    for (const char* text :
         {"2019-12-31", "2023-02-29", "2024-13-01", "2024-1-01", "2024-00-10", "2024-01-00", "2024-01-32", "2024/01/01",
          "+024-01-01", "2024-01-0a", " 2024-01-01", "", "2024-01-011"}) {
        EXPECT_FALSE(parseIsoDate(text).has_value()) << text;
    }
}

TEST(Date, MakeCalendarDate) {
    EXPECT_FALSE(makeCalendarDate(2024, 2, 30).has_value());
    EXPECT_FALSE(makeCalendarDate(2019, 12, 31).has_value());
    EXPECT_FALSE(makeCalendarDate(2024, 0, 1).has_value());
    EXPECT_FALSE(makeCalendarDate(2024, 1, 0).has_value());
    EXPECT_FALSE(makeCalendarDate(10000, 1, 1).has_value());
    EXPECT_EQ(makeCalendarDate(2025, 12, 31), parseIsoDate("2025-12-31"));
    EXPECT_EQ(formatIsoDate({2026, 3, 4}), "2026-03-04");
}

}  // namespace
}  // namespace zlv::core
