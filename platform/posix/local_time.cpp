/*
 * Splits Unix time into local calendar fields, undoing tm's offsets: tm_year 126 becomes 2026 and
 * tm_mon 0 becomes 1.
 */
#include "platform/local_time.h"

#include <ctime>

namespace zlv::platform {

LocalTimeFields localTimeFromUnixSeconds(std::int64_t unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_isdst > 0};
}

}  // namespace zlv::platform
