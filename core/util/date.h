#pragma once
// Calendar dates as day numbers: a signed 32-bit count of days since
// 2020-01-01 (day 0). Dates before 2020 have no day number.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zlv::core {

struct YearMonthDay {
    std::int32_t year = 2020;
    std::int32_t month = 1;
    std::int32_t day = 1;
    bool operator==(const YearMonthDay&) const = default;
};

// 0 for a month outside 1..12.
std::int32_t daysInMonth(std::int32_t year, std::int32_t month);
// "yyyy-MM-dd", each field zero-filled.
std::string formatIsoDate(const YearMonthDay& date);
// Exactly "yyyy-MM-dd", year 2020 or later, a real calendar day.
std::optional<std::int32_t> parseIsoDate(std::string_view text);
std::optional<std::int32_t> makeCalendarDate(std::int32_t year, std::int32_t month, std::int32_t day);

}  // namespace zlv::core
