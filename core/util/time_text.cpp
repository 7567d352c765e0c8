/*
 * Formats clock readings as UTC texts and builds job ids. Each formatter reads the clock once and
 * takes all its fields from that reading, so a text never mixes two moments. Job ids add a counter
 * shared by the whole process, which keeps ids made in the same millisecond apart.
 */
#include "core/util/time_text.h"

#include <atomic>
#include <cstdint>
#include <cstdio>

namespace zlv::core {

namespace {

std::atomic<std::uint32_t> g_jobIdCounter{0};

}  // namespace

std::string utcTimestampText(const Clock& clock) {
    const CivilTime t = toUtcCivil(clock.now());
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", static_cast<int>(t.year),
                  static_cast<int>(t.month), static_cast<int>(t.day), static_cast<int>(t.hour),
                  static_cast<int>(t.minute), static_cast<int>(t.second));
    return buf;
}

std::string utcTimestampMsText(const Clock& clock) {
    const CivilTime t = toUtcCivil(clock.now());
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", static_cast<int>(t.year),
                  static_cast<int>(t.month), static_cast<int>(t.day), static_cast<int>(t.hour),
                  static_cast<int>(t.minute), static_cast<int>(t.second), static_cast<int>(t.millisecond));
    return buf;
}

std::string utcDateStamp(const Clock& clock) {
    const CivilTime t = toUtcCivil(clock.now());
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", static_cast<int>(t.year), static_cast<int>(t.month),
                  static_cast<int>(t.day));
    return buf;
}

std::string makeJobId(const Clock& clock) {
    const std::int64_t ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count();
    // fetch_add returns the value before the addition, hence the + 1. Relaxed order is enough:
    // each caller still gets its own number, and no other data is published through the counter.
    const std::uint32_t sequence = g_jobIdCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    return "job-" + std::to_string(ms) + "-" + std::to_string(sequence);
}

}  // namespace zlv::core
