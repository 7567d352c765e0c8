/*
 * Converts between calendar dates, ISO text and day numbers counted from 2020-01-01. parseIsoDate
 * does the counting, and makeCalendarDate reaches it by formatting its fields first, so both
 * follow the same rules. Failure is an empty optional, never a special number.
 */
#include "core/util/date.h"

#include <cstdio>

namespace zlv::core {

namespace {

// 2024 and 2000 are leap years, 2100 is not.
bool isLeapYear(std::int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

constexpr std::int32_t kEpochYear = 2020;

// The digits of text[from, from+count) as a number, or -1 when any of them
// is not a digit.
std::int32_t fieldValue(std::string_view text, std::size_t from, std::size_t count) {
    std::int32_t v = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        const char c = text[i];
        // Signs and spaces fail too; as digits never give a negative, -1 is unambiguous and falls
        // below each lower limit in parseIsoDate.
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

}  // namespace

std::int32_t daysInMonth(std::int32_t year, std::int32_t month) {
    static constexpr std::int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    if (month == 2 && isLeapYear(year)) return 29;
    return kDays[month - 1];
}

std::string formatIsoDate(const YearMonthDay& date) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", static_cast<int>(date.year), static_cast<int>(date.month),
                  static_cast<int>(date.day));
    return buf;
}

std::optional<std::int32_t> parseIsoDate(std::string_view text) {
    // The length check must come first, because the indexing here and in fieldValue has no bounds
    // check.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const std::int32_t year = fieldValue(text, 0, 4);
    const std::int32_t month = fieldValue(text, 5, 2);
    const std::int32_t day = fieldValue(text, 8, 2);
    if (year < kEpochYear || month < 1 || month > 12) return std::nullopt;
    if (day < 1 || day > daysInMonth(year, month)) return std::nullopt;
    std::int32_t days = 0;
    for (std::int32_t y = kEpochYear; y < year; ++y) days += isLeapYear(y) ? 366 : 365;
    for (std::int32_t m = 1; m < month; ++m) days += daysInMonth(year, m);
    // 2024-03-01: 1461 days for 2020 to 2023, 60 for January and February, plus 1 - 1, gives 1521.
    return days + day - 1;
}

std::optional<std::int32_t> makeCalendarDate(std::int32_t year, std::int32_t month, std::int32_t day) {
    if (year < kEpochYear || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) {
        return std::nullopt;
    }
    // A year above 9999 formats to more than ten characters, so parseIsoDate returns none.
    return parseIsoDate(formatIsoDate({year, month, day}));
}

}  // namespace zlv::core
