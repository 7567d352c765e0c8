#include "platform/local_time.h"

#include <ctime>

namespace zlv::platform {

LocalTimeFields localTimeFromUnixSeconds(std::int64_t unixSeconds) {
    __time64_t t = static_cast<__time64_t>(unixSeconds);
    std::tm tm{};
    _localtime64_s(&tm, &t);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_isdst > 0};
}

}  // namespace zlv::platform
