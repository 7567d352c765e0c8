/*
 * Turns instants into civil fields, for the machine's clock and for a clock with a settable time.
 * Both go through whole milliseconds since 1970. UTC and FixedClock times are split by
 * civilFromMillis, while the system clock gets its local fields from the platform layer and adds
 * the milliseconds itself. utcInstant goes the other way, from fields to an instant.
 */
#include "core/util/clock.h"

#include "platform/local_time.h"

namespace zlv::core {

namespace {

using namespace std::chrono;

// Divisions round down, not toward zero, so times before 1970 keep non-negative parts: -1 ms
// becomes second -1 with 999 ms left, then day -1 with second 86399, which is 1969-12-31
// 23:59:59.999.
CivilTime civilFromMillis(std::int64_t ms) {
    const std::int64_t secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    const auto msPart = static_cast<std::int32_t>(ms - secs * 1000);
    const sys_days days{std::chrono::days{secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400)}};
    const std::int64_t sod = secs - static_cast<std::int64_t>(days.time_since_epoch().count()) * 86400;
    const year_month_day ymd{days};
    CivilTime c;
    c.year = static_cast<int>(ymd.year());
    c.month = static_cast<std::int32_t>(static_cast<unsigned>(ymd.month()));
    c.day = static_cast<std::int32_t>(static_cast<unsigned>(ymd.day()));
    c.hour = static_cast<std::int32_t>(sod / 3600);
    c.minute = static_cast<std::int32_t>((sod / 60) % 60);
    c.second = static_cast<std::int32_t>(sod % 60);
    c.millisecond = msPart;
    return c;
}

std::int64_t millisSinceEpoch(system_clock::time_point t) {
    return duration_cast<milliseconds>(t.time_since_epoch()).count();
}

class SystemClock final : public Clock {
public:
    system_clock::time_point now() const override { return system_clock::now(); }
    CivilTime toLocal(system_clock::time_point t) const override {
        const std::int64_t ms = millisSinceEpoch(t);
        // Rounded down as in civilFromMillis, so the millisecond below stays within 0..999.
        const std::int64_t secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        const auto f = zlv::platform::localTimeFromUnixSeconds(secs);
        CivilTime c;
        c.year = f.year;
        c.month = f.month;
        c.day = f.day;
        c.hour = f.hour;
        c.minute = f.minute;
        c.second = f.second;
        c.millisecond = static_cast<std::int32_t>(ms - secs * 1000);
        c.daylightSaving = f.daylightSaving;
        return c;
    }
    steady_clock::time_point steadyNow() const override { return steady_clock::now(); }
};

}  // namespace

const Clock& systemClock() {
    // Built on the first call and shared by all callers; it holds no state of its own.
    static const SystemClock clock;
    return clock;
}

CivilTime toUtcCivil(system_clock::time_point t) { return civilFromMillis(millisSinceEpoch(t)); }

CivilTime FixedClock::toLocal(system_clock::time_point t) const {
    // The window is tested against the UTC instant, before any offset. Equal bounds, as in a new
    // FixedClock, mean no summer time.
    const bool dst = dstStart_ != dstEnd_ && t >= dstStart_ && t < dstEnd_;
    // With an offset of 120 minutes, 10:00 UTC reads 12:00, or 13:00 inside the window.
    auto shifted = t + offset_ + (dst ? hours(1) : hours(0));
    CivilTime c = civilFromMillis(millisSinceEpoch(shifted));
    c.daylightSaving = dst;
    return c;
}

system_clock::time_point utcInstant(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                                    std::int32_t minute, std::int32_t second, std::int32_t millisecond) {
    // Fields are not range-checked: hour 25 runs on to 01:00 the next day.
    const sys_days d = std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
                       std::chrono::day{static_cast<unsigned>(day)};
    return system_clock::time_point{d} + hours(hour) + minutes(minute) + seconds(second) + milliseconds(millisecond);
}

}  // namespace zlv::core
