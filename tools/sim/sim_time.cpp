/*
 * Turns calendar times into a plain count of seconds and back, and builds the text layouts, the
 * summer time test and the two clocks on that count. Both directions go through a day number
 * relative to 1970, and no step applies a zone, so a local time is simply its wall-clock reading
 * counted as seconds. SystemTime keeps no state of its own, while ManualTime guards its two
 * counters with a mutex.
 */
#include "tools/sim/sim_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace zlv::sim {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
    // Years are counted from March, so the leap day falls at the end and January and February
    // belong to the year before. 2025-01-15 becomes year 2024, day 320 of it, and ends as day
    // 20103.
    y -= m <= 2;
    // Division truncates towards zero, so negative years are shifted first to land in the 400-year
    // era below: -1 gives era -1, not 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Removes the leap days before dividing by 365. The last term matters on the era's final day:
    // 146096 gives 145999 / 365 = 399, where 146000 would give year 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    // Rounds down for times before 1970: second -1 belongs to day -1 at 23:59:59, which keeps the
    // remainder in secondsToCivil from going negative.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Local seconds of the last Sunday of the month at the given hour.
std::int64_t lastSunday(int year, int month, int hour) {
    const int nextMonth = month == 12 ? 1 : month + 1;
    const int nextYear = month == 12 ? year + 1 : year;
    // The day before the next month's first, so no table of month lengths is needed. March 2025
    // ends on a Monday, weekday 1, and stepping back one day gives the 30th.
    std::int64_t lastDay = daysFromCivil(nextYear, nextMonth, 1) - 1;
    // 1970-01-01 was a Thursday: weekday 0 = Sunday gives (days + 4) mod 7.
    const std::int64_t weekday = ((lastDay + 4) % 7 + 7) % 7;
    lastDay -= weekday;
    return lastDay * 86400 + hour * 3600;
}

// Accepts exactly n decimal digits, without sign or blank; out is written only on success.
bool digits(const std::string& s, std::size_t pos, std::size_t n, int& out) {
    if (pos + n > s.size()) return false;
    int v = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

bool validCivil(const Civil& c) {
    return c.month >= 1 && c.month <= 12 && c.day >= 1 && c.day <= 31 && c.hour >= 0 && c.hour <= 23 && c.minute >= 0 &&
           c.minute <= 59 && c.second >= 0 && c.second <= 59;
}

}  // namespace

std::int64_t civilToSeconds(const Civil& c) {
    return daysFromCivil(c.year, c.month, c.day) * 86400 + c.hour * 3600 + c.minute * 60 + c.second;
}

Civil secondsToCivil(std::int64_t s) {
    Civil c;
    const std::int64_t days = floorDiv(s, 86400);
    const std::int64_t rest = s - days * 86400;
    civilFromDays(days, c.year, c.month, c.day);
    c.hour = static_cast<int>(rest / 3600);
    c.minute = static_cast<int>(rest % 3600 / 60);
    c.second = static_cast<int>(rest % 60);
    return c;
}

std::string registerClockText(std::int64_t localSeconds) {
    const Civil c = secondsToCivil(localSeconds);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d-%02d-%02d %02d:%02d:%02d", c.day, c.month, c.year % 100, c.hour, c.minute,
                  c.second);
    return buf;
}

std::string isoText(std::int64_t localSeconds) {
    const Civil c = secondsToCivil(localSeconds);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute, c.second);
    return buf;
}

std::optional<std::int64_t> parseTimeText(const std::string& t) {
    Civil c;
    // The length is tested first because the fixed positions after it rely on it.
    if (t.size() == 19 && t[4] == '-' && t[7] == '-' && (t[10] == 'T' || t[10] == ' ') && t[13] == ':' &&
        t[16] == ':' && digits(t, 0, 4, c.year) && digits(t, 5, 2, c.month) && digits(t, 8, 2, c.day) &&
        digits(t, 11, 2, c.hour) && digits(t, 14, 2, c.minute) && digits(t, 17, 2, c.second) && validCivil(c)) {
        return civilToSeconds(c);
    }
    int yy = 0;
    if (t.size() == 17 && t[2] == '-' && t[5] == '-' && t[8] == ' ' && t[11] == ':' && t[14] == ':' &&
        digits(t, 0, 2, c.day) && digits(t, 3, 2, c.month) && digits(t, 6, 2, yy) && digits(t, 9, 2, c.hour) &&
        digits(t, 12, 2, c.minute) && digits(t, 15, 2, c.second)) {
        // Two-digit years always mean 2000 to 2099.
        c.year = 2000 + yy;
        if (validCivil(c)) return civilToSeconds(c);
    }
    return std::nullopt;
}

bool isSummerTime(std::int64_t localSeconds) {
    const int year = secondsToCivil(localSeconds).year;
    // The start counts as summer, the end does not: in 2025, from 30 March 03:00:00 up to 26
    // October 03:59:59.
    return localSeconds >= lastSunday(year, 3, 3) && localSeconds < lastSunday(year, 10, 4);
}

std::int64_t SystemTime::steadyMs() { return steadyUs() / 1000; }

std::int64_t SystemTime::steadyUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t SystemTime::localMs() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    const std::int64_t ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    if (const std::tm* p = std::localtime(&t)) tm = *p;  // the simulator reads it on one thread
    // A leap second is held at 59, the highest second validCivil accepts.
    Civil c{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec > 59 ? 59 : tm.tm_sec};
    return civilToSeconds(c) * 1000 + ms;
}

ManualTime::ManualTime(std::int64_t localSeconds) : steady_(1000000), local_(localSeconds * 1000) {}

std::int64_t ManualTime::steadyMs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return steady_;
}

std::int64_t ManualTime::localMs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return local_;
}

void ManualTime::advanceMs(std::int64_t ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    steady_ += ms;
    local_ += ms;
}

// Leaves the steady counter alone, so setting the clock does not disturb intervals measured on it.
void ManualTime::setLocalSeconds(std::int64_t s) {
    std::lock_guard<std::mutex> lock(mutex_);
    local_ = s * 1000;
}

}  // namespace zlv::sim
