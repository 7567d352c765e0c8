/*
 * Reads a date and time typed in one of several forms, or taken from the computer's clock, and
 * writes it out as ISO text and as the DATECS payload. parseTimeSyncTargetInput tries the forms in
 * turn; a form wins only if both its shape and the calendar check pass, so impossible values in
 * one shape send the text on to the next. The payload is made after setParsed, because the payload
 * function returns an empty string until valid is set.
 */
#include "core/checks/time_target.h"

#include <cstdio>
#include <limits>

#include "core/util/date.h"
#include "core/util/text.h"

namespace zlv::core {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string twoDigits(std::int32_t value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", static_cast<int>(value));
    return buf;
}

std::string isoText(std::int32_t y, std::int32_t mo, std::int32_t d, std::int32_t h, std::int32_t mi, std::int32_t s) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", static_cast<int>(y), static_cast<int>(mo),
                  static_cast<int>(d), static_cast<int>(h), static_cast<int>(mi), static_cast<int>(s));
    return buf;
}

// Has no overflow check; the caller passes slices of at most four characters, already tested as
// digits.
std::int32_t digitsValue(std::string_view digits) {
    std::int32_t v = 0;
    for (const char c : digits) v = v * 10 + (c - '0');
    return v;
}

}  // namespace

// Stores without checking and sets valid, so the text parsers call isValidCalendarDateTime first.
// errors and protocolPayload are left alone.
void TimeSyncTargetInput::setParsed(std::int32_t y, std::int32_t mo, std::int32_t d, std::int32_t h, std::int32_t mi,
                                    std::int32_t s, std::string_view sourceText) {
    valid = true;
    year = y;
    month = mo;
    day = d;
    hour = h;
    minute = mi;
    second = s;
    inputText = std::string(sourceText);
    isoLocal = isoText(y, mo, d, h, mi, s);
}

bool isValidCalendarDateTime(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                             std::int32_t minute, std::int32_t second) {
    // Every year in this range begins with 20, so the two year digits of the payload stay
    // unambiguous.
    if (year < 2020 || year > 2099 || month < 1 || month > 12) return false;
    // A day that the month does not have (31 April, 30 February) is refused
    // rather than rolled into the next month.
    if (day < 1 || day > daysInMonth(year, month)) return false;
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// Works like a small scanf and returns the number of conversions, which callers compare with the
// full count. %d stores a number, while %c takes any one character and is counted but not stored,
// so the result can exceed numbers.size(). A space in the pattern also matches no space at all,
// and text left over after the pattern is not examined.
int scanDateTimePattern(std::string_view text, std::string_view pattern, std::vector<std::int32_t>& numbers) {
    numbers.clear();
    int assigned = 0;
    std::size_t t = 0;
    for (std::size_t p = 0; p < pattern.size(); ++p) {
        const char pc = pattern[p];
        if (pc == '%' && p + 1 < pattern.size()) {
            const char kind = pattern[++p];
            if (kind == 'd') {
                while (t < text.size() && isSpace(text[t])) ++t;
                bool negative = false;
                if (t < text.size() && (text[t] == '+' || text[t] == '-')) negative = text[t++] == '-';
                if (t >= text.size() || !isDigit(text[t])) return assigned;
                std::int64_t v = 0;
                while (t < text.size() && isDigit(text[t])) {
                    v = v * 10 + (text[t++] - '0');
                    // Tested after each digit, so v cannot overflow 64 bits however long the run
                    // of digits is.
                    if (v > std::numeric_limits<std::int32_t>::max()) return assigned;
                }
                numbers.push_back(static_cast<std::int32_t>(negative ? -v : v));
                ++assigned;
            } else if (kind == 'c') {
                if (t >= text.size()) return assigned;
                ++t;
                ++assigned;
            } else {
                return assigned;
            }
        } else if (pc == ' ') {
            while (t < text.size() && isSpace(text[t])) ++t;
        } else {
            if (t >= text.size() || text[t] != pc) return assigned;
            ++t;
        }
    }
    return assigned;
}

bool parseSeparatedDateTime(std::string_view text, bool yearFirst, TimeSyncTargetInput& target) {
    std::vector<std::int32_t> n;
    // Six numbers and four separators make 10. 01.05.24 10:30:00 gives n = {1, 5, 24, 10, 30, 0};
    // the separators are not compared, so dots and slashes both fit.
    if (scanDateTimePattern(text, "%d%c%d%c%d %d%c%d%c%d", n) != 10) return false;
    std::int32_t year = yearFirst ? n[0] : n[2];
    const std::int32_t month = n[1];
    const std::int32_t day = yearFirst ? n[2] : n[0];
    // Day first, 24 becomes 2024. With the year first a short year is not expanded and fails the
    // calendar check.
    if (!yearFirst && year >= 0 && year <= 99) year += 2000;
    if (!isValidCalendarDateTime(year, month, day, n[3], n[4], n[5])) return false;
    target.setParsed(year, month, day, n[3], n[4], n[5], text);
    return true;
}

TimeSyncTargetInput parseTimeSyncTargetInput(std::string_view text) {
    TimeSyncTargetInput result;
    const std::string trimmed = trimAsciiWhitespace(text);
    result.inputText = trimmed;
    if (trimmed.empty()) {
        result.errors.push_back("empty datetime input");
        return result;
    }
    bool parsed = false;
    std::vector<std::int32_t> n;
    // Six numbers and one %c make 7; the free character lets a T or a space stand before the time.
    // 01-05-24 10:30:00 has this shape too, but year 1 fails the check and the text goes on to the
    // day-first form.
    if (scanDateTimePattern(trimmed, "%d-%d-%d%c%d:%d:%d", n) == 7 &&
        isValidCalendarDateTime(n[0], n[1], n[2], n[3], n[4], n[5])) {
        result.setParsed(n[0], n[1], n[2], n[3], n[4], n[5], trimmed);
        parsed = true;
    }
    if (!parsed)
        parsed = parseSeparatedDateTime(trimmed, false, result) || parseSeparatedDateTime(trimmed, true, result);
    if (!parsed) {
        bool allDigits = true;
        for (const char c : trimmed) allDigits = allDigits && isDigit(c);
        // DDMMYYhhmmss or YYYYMMDDhhmmss: where each field starts and how
        // long the year is.
        struct DigitForm {
            std::size_t length, day, month, year, yearDigits, time;
        };
        // 010524103000 splits into 01, 05, 24 and 103000, and 20240501103000 into 2024, 05, 01 and
        // 103000. The lengths differ, so at most one form applies.
        static constexpr DigitForm kForms[] = {{12, 0, 2, 4, 2, 6}, {14, 6, 4, 0, 4, 8}};
        const std::string_view d(trimmed);
        for (const DigitForm& f : kForms) {
            if (!allDigits || d.size() != f.length) continue;
            std::int32_t year = digitsValue(d.substr(f.year, f.yearDigits));
            if (f.yearDigits == 2) year += 2000;
            const std::int32_t mo = digitsValue(d.substr(f.month, 2)), day = digitsValue(d.substr(f.day, 2));
            const std::int32_t h = digitsValue(d.substr(f.time, 2)), mi = digitsValue(d.substr(f.time + 2, 2)),
                               s = digitsValue(d.substr(f.time + 4, 2));
            if (isValidCalendarDateTime(year, mo, day, h, mi, s)) {
                result.setParsed(year, mo, day, h, mi, s, trimmed);
                parsed = true;
            }
        }
    }
    if (!parsed) {
        result.valid = false;
        result.errors.push_back("datetime input not recognized");
        return result;
    }
    result.protocolPayload = formatDatecsDateTimePayload(result);
    return result;
}

TimeSyncTargetInput pcNowTimeSyncTarget(const Clock& clock) {
    // The clock is read once, so all six fields belong to the same moment.
    const CivilTime now = clock.toLocal(clock.now());
    TimeSyncTargetInput result;
    result.setParsed(now.year, now.month, now.day, now.hour, now.minute, now.second, "pc-now");
    result.protocolPayload = formatDatecsDateTimePayload(result);
    return result;
}

// A valid target within the accepted years gives 18 characters: DD-MM-YY, a space, hh:mm:ss and
// the tab. The century is dropped, so 2024 becomes 24.
std::string formatDatecsDateTimePayload(const TimeSyncTargetInput& target) {
    if (!target.valid) return {};
    return twoDigits(target.day) + "-" + twoDigits(target.month) + "-" + twoDigits(target.year % 100) + " " +
           twoDigits(target.hour) + ":" + twoDigits(target.minute) + ":" + twoDigits(target.second) + "\t";
}

}  // namespace zlv::core
