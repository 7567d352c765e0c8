#pragma once
// Today's four job counters, rebuilt at start from the NormalJobSummary
// records that the folder bridge left in the application log.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/util/clock.h"

namespace zlv::shell {

using core::Clock;
using core::CivilTime;

struct TodaysJobCounts {
    std::int32_t finished = 0;
    std::int32_t succeeded = 0;
    std::int32_t cancelled = 0;
    std::int32_t failed = 0;
    bool operator==(const TodaysJobCounts&) const = default;
};

// The local date of the clock's now, as "YYYY-MM-DD".
std::string todayLocalDateText(const Clock& clock = core::systemClock());

// Counts the folder bridge's NormalJobSummary records in `logText` whose UTC
// date (the first ten characters of timestampUtcMs) begins with `today`.
// A record without a finalStatus does not count; "Success" and "Cancelled"
// (exact case) count as such, every other status as failed.
TodaysJobCounts countTodaysJobs(std::string_view logText, std::string_view today);

// Reads the whole log file (UTF-8 path) and counts today's jobs; a missing or
// unreadable file gives four zeros.
TodaysJobCounts loadTodaysJobCounts(std::string_view logPathUtf8, const Clock& clock = core::systemClock());

}  // namespace zlv::shell
