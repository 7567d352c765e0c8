#include "platform/local_time.h"

#include <windows.h>

namespace zlv::platform {

namespace {

constexpr std::int64_t kUnixEpochAsFileTimeSeconds = 11644473600;  // 1601-01-01 to 1970-01-01

// The UTC fields of an instant, for when the system cannot convert it.
LocalTimeFields utcFields(const SYSTEMTIME& utc) {
    return {utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute, utc.wSecond, false};
}

std::int64_t secondsOf(const SYSTEMTIME& t) {
    FILETIME ft{};
    if (!::SystemTimeToFileTime(&t, &ft)) return 0;
    ULARGE_INTEGER v;
    v.LowPart = ft.dwLowDateTime;
    v.HighPart = ft.dwHighDateTime;
    return static_cast<std::int64_t>(v.QuadPart / 10000000ULL);
}

}  // namespace

// From the system's time-zone settings and their rules for the year, never
// from the C run time: the run time reads a TZ environment variable in its
// own format, and a TZ left by another tool (a Unix-like shell sets one)
// would silently make local time UTC.
LocalTimeFields localTimeFromUnixSeconds(std::int64_t unixSeconds) {
    const std::int64_t fileTimeSeconds = unixSeconds + kUnixEpochAsFileTimeSeconds;
    if (fileTimeSeconds < 0) return {1601, 1, 1, 0, 0, 0, false};
    ULARGE_INTEGER v;
    v.QuadPart = static_cast<ULONGLONG>(fileTimeSeconds) * 10000000ULL;
    FILETIME ft{v.LowPart, v.HighPart};
    SYSTEMTIME utc{};
    if (!::FileTimeToSystemTime(&ft, &utc)) return {1601, 1, 1, 0, 0, 0, false};

    // The zone's rules for that year (summer time dates change over the
    // years); the current rules when they cannot be had.
    DYNAMIC_TIME_ZONE_INFORMATION zone{};
    TIME_ZONE_INFORMATION rules{};
    const bool haveRules = ::GetDynamicTimeZoneInformation(&zone) != TIME_ZONE_ID_INVALID &&
                           ::GetTimeZoneInformationForYear(utc.wYear, &zone, &rules);
    if (!haveRules && ::GetTimeZoneInformation(&rules) == TIME_ZONE_ID_INVALID) return utcFields(utc);
    SYSTEMTIME local{};
    if (!::SystemTimeToTzSpecificLocalTime(&rules, &utc, &local)) return utcFields(utc);
    // Summer time is in force when the offset is the daylight one and that
    // differs from the standard one.
    bool daylight = false;
    if (rules.DaylightDate.wMonth != 0 && rules.DaylightBias != rules.StandardBias) {
        const std::int64_t offsetMinutes = (secondsOf(local) - secondsOf(utc)) / 60;
        daylight = offsetMinutes == -static_cast<std::int64_t>(rules.Bias + rules.DaylightBias);
    }
    return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond, daylight};
}

}  // namespace zlv::platform
