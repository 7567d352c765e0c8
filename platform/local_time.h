#pragma once
// The machine's time zone.

#include <cstdint>

namespace zlv::platform {

struct LocalTimeFields {
    std::int32_t year, month, day, hour, minute, second;
    bool daylightSaving;
};

// Converts seconds since the Unix epoch (UTC) to the machine's local time.
LocalTimeFields localTimeFromUnixSeconds(std::int64_t unixSeconds);

}  // namespace zlv::platform
