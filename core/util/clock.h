#pragma once
// The one source of time. Code that needs the time takes a Clock, so tests
// can fix it; nothing reads the system clock or the time zone directly.

#include <chrono>
#include <cstdint>

namespace zlv::core {

// A broken-down civil time (no time zone attached).
struct CivilTime {
    std::int32_t year = 1970;
    std::int32_t month = 1;  // 1..12
    std::int32_t day = 1;    // 1..31
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
    std::int32_t millisecond = 0;
    bool daylightSaving = false;  // only meaningful for local times
};

class Clock {
public:
    virtual ~Clock() = default;
    // Now, as UTC system time.
    virtual std::chrono::system_clock::time_point now() const = 0;
    // A UTC instant in the local time zone of this clock.
    virtual CivilTime toLocal(std::chrono::system_clock::time_point t) const = 0;
    // A steady reading for measuring durations.
    virtual std::chrono::steady_clock::time_point steadyNow() const = 0;
};

// The machine's clock and time zone (through the platform layer).
const Clock& systemClock();

// A UTC instant as civil UTC time.
CivilTime toUtcCivil(std::chrono::system_clock::time_point t);

// A clock for tests: a settable instant and a fixed offset from UTC, with an
// optional daylight-saving window [dstStart, dstEnd) in which one more hour
// is added and the time is marked as summer time.
class FixedClock : public Clock {
public:
    explicit FixedClock(std::chrono::system_clock::time_point t = {}, std::chrono::minutes utcOffset = {})
        : now_(t), offset_(utcOffset) {}

    std::chrono::system_clock::time_point now() const override { return now_; }
    CivilTime toLocal(std::chrono::system_clock::time_point t) const override;
    std::chrono::steady_clock::time_point steadyNow() const override { return steady_; }

    void set(std::chrono::system_clock::time_point t) { now_ = t; }
    void advance(std::chrono::milliseconds d) {
        now_ += d;
        steady_ += d;
    }
    void setDaylightSavingWindow(std::chrono::system_clock::time_point start,
                                 std::chrono::system_clock::time_point end) {
        dstStart_ = start;
        dstEnd_ = end;
    }

private:
    std::chrono::system_clock::time_point now_;
    std::chrono::minutes offset_;
    std::chrono::steady_clock::time_point steady_{};
    std::chrono::system_clock::time_point dstStart_{};
    std::chrono::system_clock::time_point dstEnd_{};
};

// Builds a UTC instant from civil UTC fields (for tests and parsers).
std::chrono::system_clock::time_point utcInstant(std::int32_t year, std::int32_t month, std::int32_t day,
                                                 std::int32_t hour = 0, std::int32_t minute = 0,
                                                 std::int32_t second = 0, std::int32_t millisecond = 0);

}  // namespace zlv::core
