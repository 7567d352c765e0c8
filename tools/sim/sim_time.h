#pragma once
// Time inside the simulated register. Everything that depends on time (the
// SYN cadence, print durations, the register clock, the 24-hour Z deadline,
// the 72-hour tax-link block) reads one TimeSource, so tests can step time
// instead of sleeping.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace zlv::sim {

// A civil (calendar) time without a zone, as the register shows it.
struct Civil {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// Seconds since 1970-01-01 00:00:00 of a civil time, taken without a zone.
std::int64_t civilToSeconds(const Civil& c);
Civil secondsToCivil(std::int64_t s);
// "DD-MM-YY hh:mm:ss", the register's own clock layout.
std::string registerClockText(std::int64_t localSeconds);
// "YYYY-MM-DDThh:mm:ss".
std::string isoText(std::int64_t localSeconds);
// Reads "YYYY-MM-DDThh:mm:ss" (a blank may replace the T) or "DD-MM-YY hh:mm:ss".
std::optional<std::int64_t> parseTimeText(const std::string& text);
// Summer time as the register's region keeps it: from the last Sunday of
// March, 03:00, to the last Sunday of October, 04:00, local time.
bool isSummerTime(std::int64_t localSeconds);

class TimeSource {
public:
    virtual ~TimeSource() = default;
    // Milliseconds of a steady counter: protocol timing only.
    virtual std::int64_t steadyMs() = 0;
    // The same counter in microseconds, so that a command's processing time
    // and the bytes on a paced line are not rounded to whole milliseconds.
    virtual std::int64_t steadyUs() { return steadyMs() * 1000; }
    // The local civil time of the host, in milliseconds since 1970 (no zone).
    virtual std::int64_t localMs() = 0;
};

// The machine's clocks.
class SystemTime final : public TimeSource {
public:
    std::int64_t steadyMs() override;
    std::int64_t steadyUs() override;
    std::int64_t localMs() override;
};

// A clock that moves only when told.
class ManualTime final : public TimeSource {
public:
    explicit ManualTime(std::int64_t localSeconds = 1736936430 /* 2025-01-15 10:20:30 */);
    std::int64_t steadyMs() override;
    std::int64_t localMs() override;
    void advanceMs(std::int64_t ms);
    void setLocalSeconds(std::int64_t s);

private:
    std::mutex mutex_;
    std::int64_t steady_ = 0;
    std::int64_t local_ = 0;
};

}  // namespace zlv::sim
