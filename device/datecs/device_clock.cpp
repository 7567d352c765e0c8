/*
 * Turns a register's clock answer into range-checked calendar fields and measures how far that
 * clock is from the computer's. Raw bytes, hex text and plain text all end in
 * parseDatecsClockText, which tries a fixed series of layouts and takes the first that both
 * matches and passes the range check. The drift check takes such a reading, converts its local
 * time to an instant through the supplied core::Clock and compares it with now, so daylight saving
 * changes are allowed for. Nothing here talks to a device or keeps state between calls, and
 * failures are returned as messages and error lists.
 */
#include "device/datecs/device_clock.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <sstream>

#include "core/util/text.h"
#include "device/datecs/hex_text.h"
#include "device/datecs/report_text.h"

namespace zlv::device::datecs {

namespace {

using std::chrono::system_clock;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// An empty string is not a number, so it gives false, although all_of alone would give true.
bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return isDigit(c); });
}

// Reads a run of decimal digits at pos. Values beyond the calendar's range
// are capped so that they fail validation rather than overflow.
bool readNumber(std::string_view s, std::size_t& pos, std::int32_t& value) {
    const std::size_t start = pos;
    std::int64_t v = 0;
    while (pos < s.size() && isDigit(s[pos])) {
        // The cap is applied at each digit, so the 64-bit product stays near ten billion at most.
        // "99999999999" ends as 1000000000, fits the 32-bit result and then fails the range check,
        // while the whole digit run is still consumed.
        v = std::min<std::int64_t>(v * 10 + (s[pos] - '0'), 1'000'000'000);
        ++pos;
    }
    value = static_cast<std::int32_t>(v);
    // At least one digit is required. On failure pos has not moved and value is 0.
    return pos > start;
}

bool expectChar(std::string_view s, std::size_t& pos, char c) {
    if (pos >= s.size() || s[pos] != c) return false;
    ++pos;
    return true;
}

struct Fields {
    std::int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// first, sep, second, sep, third, white space (any, possibly none),
// hour ":" minute ":" second; anything after the seconds is ignored.
bool scanSeparated(std::string_view s, char sep, std::int32_t& a, std::int32_t& b, std::int32_t& c, Fields& f) {
    std::size_t pos = 0;
    // The && and || chains run left to right and stop at the first mismatch, so on failure some of
    // the outputs may already be written. Callers must not use them then.
    if (!readNumber(s, pos, a) || !expectChar(s, pos, sep) || !readNumber(s, pos, b) || !expectChar(s, pos, sep) ||
        !readNumber(s, pos, c)) {
        return false;
    }
    while (pos < s.size() && isSpace(s[pos])) ++pos;
    // Digit runs are read greedily, so the third number takes every digit that follows it. Without
    // white space the hour would find none left, and the scan fails.
    return readNumber(s, pos, f.hour) && expectChar(s, pos, ':') && readNumber(s, pos, f.minute) &&
           expectChar(s, pos, ':') && readNumber(s, pos, f.second);
}

// The caller must have checked that positions at and at + 1 exist and hold digits; neither is
// tested here.
std::int32_t twoDigits(std::string_view s, std::size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

bool validFields(const Fields& f) { return isValidClockFields(f.year, f.month, f.day, f.hour, f.minute, f.second); }

bool matchDayFirst(std::string_view s, char sep, Fields& f) {
    if (!scanSeparated(s, sep, f.day, f.month, f.year, f)) return false;
    // Two-digit years belong to this century: 24 becomes 2024, while 2024 stays as it is. A year
    // such as 124 is not changed and fails the range check.
    if (f.year >= 0 && f.year <= 99) f.year += 2000;
    return validFields(f);
}

bool matchYearFirst(std::string_view s, Fields& f) {
    return scanSeparated(s, '-', f.year, f.month, f.day, f) && validFields(f);
}

// Day, month, year, then time: "050324140709" gives 5 March 2024, 14:07:09. The text must already
// be known to be all digits.
bool matchDigits12(std::string_view s, Fields& f) {
    if (s.size() != 12) return false;
    f = {twoDigits(s, 4) + 2000, twoDigits(s, 2), twoDigits(s, 0), twoDigits(s, 6), twoDigits(s, 8), twoDigits(s, 10)};
    return validFields(f);
}

// Year first with all four digits: "20240305140709" gives 20 * 100 + 24 = 2024, month 3, day 5,
// 14:07:09. It has the same all-digits precondition as the 12-digit form.
bool matchDigits14(std::string_view s, Fields& f) {
    if (s.size() != 14) return false;
    f = {twoDigits(s, 0) * 100 + twoDigits(s, 2),
         twoDigits(s, 4),
         twoDigits(s, 6),
         twoDigits(s, 8),
         twoDigits(s, 10),
         twoDigits(s, 12)};
    return validFields(f);
}

// Clock text is told from hex pairs by its date and time separators; hex
// pairs never hold them.
bool looksLikeClockText(std::string_view s) { return s.find_first_of("-./:") != std::string_view::npos; }

// Tests only the characters, not whether the digits pair up: "abc" passes and is left to
// hexTextToBytes. Text made only of blanks gives false.
bool looksLikeHexPairs(std::string_view s) {
    bool anyHex = false;
    for (const char c : s) {
        if (isHexDigit(c)) {
            anyHex = true;
        } else if (!isBlankOrTab(c)) {
            return false;
        }
    }
    return anyHex;
}

std::int64_t unixSeconds(system_clock::time_point t) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    // Rounds down on both sides of 1970, where plain division would round towards zero: -1500 ms
    // gives -(2499 / 1000) = -2, not -1.
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

// Local minus UTC at instant t, in seconds.
std::int64_t utcOffsetAt(const core::Clock& clock, system_clock::time_point t) {
    // The local fields are read back as if they were UTC, and the distance from t is the offset.
    // If local time shows 15:00 at 12:00 UTC, the result is 10800.
    const core::CivilTime local = clock.toLocal(t);
    const auto asUtc = core::utcInstant(local.year, local.month, local.day, local.hour, local.minute, local.second);
    return unixSeconds(asUtc) - unixSeconds(t);
}

bool sameCivil(const core::CivilTime& c, std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
               std::int32_t minute, std::int32_t second) {
    return c.year == year && c.month == month && c.day == day && c.hour == hour && c.minute == minute &&
           c.second == second;
}

std::string pad2(std::int32_t v) { return zeroPaddedText(v, 2); }

std::string pad4(std::int32_t v) { return zeroPaddedText(v, 4); }

// The first three texts are the message and the last three the advice, each in the order Russian,
// Romanian, English. The order must be kept, because the initializers are positional.
constexpr TrilingualMessageTexts kClockNotParsed = {
    "Время ККМ не распознано; требуется ручная проверка.",
    "Ora casei de marcat nu a putut fi recunoscută; verificare manuală necesară.",
    "Device clock could not be parsed; manual check required.",
    "Проверьте время на ККМ вручную. Автоматически время не изменяется.",
    "Verificați manual ora casei de marcat. Ora nu este modificată automat.",
    "Check the fiscal device clock manually. Time is not changed automatically.",
};

constexpr TrilingualMessageTexts kClockWithinDrift = {
    "Время ККМ в пределах допустимого расхождения.",
    "Ora casei de marcat este în limitele abaterii permise.",
    "Device clock is within allowed drift.",
    "",
    "",
    "",
};

// The texts name 15 minutes whatever the allowed value is.
constexpr TrilingualMessageTexts kClockDriftTooLarge = {
    "Время кассового аппарата отличается от времени компьютера более чем на 15 минут.",
    "Ora casei de marcat diferă de ora calculatorului cu mai mult de 15 minute.",
    "The fiscal device clock differs from the PC clock by more than 15 minutes.",
    "Время можно проверить или исправить позже. Автоматически время не изменяется.",
    "Ora poate fi verificată sau corectată mai târziu. Ora nu este modificată automat.",
    "The time can be checked or corrected later. Time is not changed automatically.",
};

}  // namespace

std::string clockDriftSeverityName(DatecsCheckSeverity severity) {
    switch (severity) {
        case DatecsCheckSeverity::Ok: return "Ok";
        case DatecsCheckSeverity::Warning: return "Warning";
        case DatecsCheckSeverity::Blocking: return "Blocking";
        default: return "Unknown";
    }
}

// The suffix is dropped and not recorded in the reading. Whether daylight time applied is worked
// out later from the computer's time zone rules, in localCivilToInstant.
std::string stripDstSuffix(std::string_view text) {
    std::string s = core::trimAsciiWhitespace(text);
    // Guarantees at least four characters, so size() - 4 cannot wrap around. A bare "DST" is
    // therefore left as it is.
    if (s.size() > 3) {
        const std::string_view tail = std::string_view(s).substr(s.size() - 4);
        if (tail == " DST" || tail == " dst")
            s = core::trimAsciiWhitespace(std::string_view(s).substr(0, s.size() - 4));
    }
    return s;
}

// The year range matches the expansion of two-digit years, 00 to 99 giving 2000 to 2099. A leap
// second written as 60 is rejected.
bool isValidClockFields(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour, std::int32_t minute,
                        std::int32_t second) {
    return year >= 2000 && year <= 2099 && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour >= 0 &&
           hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// Marks the reading as parsed without checking anything, so the fields must have been validated
// before the call. The raw hex and the preview are left untouched.
void setClockParseFields(DeviceClockReading& reading, std::int32_t year, std::int32_t month, std::int32_t day,
                         std::int32_t hour, std::int32_t minute, std::int32_t second, std::string_view format) {
    reading.parsed = true;
    reading.year = year;
    reading.month = month;
    reading.day = day;
    reading.hour = hour;
    reading.minute = minute;
    reading.second = second;
    reading.parseFormat = std::string(format);
    reading.deviceLocalIso =
        pad4(year) + "-" + pad2(month) + "-" + pad2(day) + "T" + pad2(hour) + ":" + pad2(minute) + ":" + pad2(second);
}

DatecsClockParseResult parseDatecsClockText(std::string_view text) {
    DatecsClockParseResult result;
    std::string s = core::trimAsciiWhitespace(text);
    // Drops a leading "0" only when a separator follows it, as in "0", tab, "05-03-24 14:07:09".
    // In "05-03-24 14:07:09" itself the 0 is followed by a digit, so the day stays whole.
    if (s.size() >= 2 && s[0] == '0' && (s[1] == '\t' || s[1] == ' ' || s[1] == ';' || s[1] == '.')) {
        s = core::trimAsciiWhitespace(std::string_view(s).substr(2));
    }
    const std::string cleaned = stripDstSuffix(s);
    // Set before the checks, so that a failed parse also shows the text that was tried.
    result.reading.rawTextPreview = cleaned;
    if (cleaned.empty()) {
        result.message = "empty clock text";
        result.errors.push_back("empty clock text");
        return result;
    }

    Fields f;
    const char* format = nullptr;
    // Each attempt starts from cleared fields, because a failed match may leave some filled.
    // Year-first text also scans as day-first: "2024-03-05 14:07:09" gives day 2024, which fails
    // the range check and lets the next layout take it.
    if (matchDayFirst(cleaned, '-', f = {})) {
        format = "DD-MM-YY HH:MM:SS";
    } else if (matchYearFirst(cleaned, f = {})) {
        format = "YYYY-MM-DD HH:MM:SS";
    } else if (matchDayFirst(cleaned, '.', f = {})) {
        format = "DD.MM.YY HH:MM:SS";
    } else if (matchDayFirst(cleaned, '/', f = {})) {
        // The digit layouts need no reset, since they assign all the fields at once after the
        // length check. allDigits must come first, because twoDigits does arithmetic on the
        // characters unchecked.
        format = "DD/MM/YY HH:MM:SS";
    } else if (allDigits(cleaned) && matchDigits12(cleaned, f)) {
        format = "DDMMYYHHMMSS";
    } else if (allDigits(cleaned) && matchDigits14(cleaned, f)) {
        format = "YYYYMMDDHHMMSS";
    }

    if (format == nullptr) {
        result.message = "clock text not recognized";
        result.errors.push_back("clock text not recognized");
        result.warnings.push_back("raw clock data pending format mapping");
        return result;
    }
    setClockParseFields(result.reading, f.year, f.month, f.day, f.hour, f.minute, f.second, format);
    result.ok = true;
    result.message = "clock parsed";
    return result;
}

DatecsClockParseResult parseDatecsClockFromData(const std::vector<std::uint8_t>& data) {
    DatecsClockParseResult result;
    if (data.empty()) {
        result.message = "empty response data";
        result.errors.push_back("empty response data");
        return result;
    }
    // Filled in before parsing, so an answer that is not recognized still carries its raw bytes
    // and preview for diagnosis.
    result.reading.rawDataHex = hexBytesText(data);
    result.reading.rawTextPreview = printableBytesPreview(data);
    const std::string text(data.begin(), data.end());
    DatecsClockParseResult parsed = parseDatecsClockText(text);
    result.ok = parsed.ok;
    result.message = std::move(parsed.message);
    result.warnings = std::move(parsed.warnings);
    result.errors = std::move(parsed.errors);
    if (parsed.reading.parsed) {
        // The text parser knows nothing of the bytes, so taking over its reading would lose the
        // hex and replace the preview. Both are set aside first and put back afterwards.
        std::string rawHex = std::move(result.reading.rawDataHex);
        std::string preview = std::move(result.reading.rawTextPreview);
        result.reading = std::move(parsed.reading);
        result.reading.rawDataHex = std::move(rawHex);
        result.reading.rawTextPreview = std::move(preview);
    }
    return result;
}

DatecsClockParseResult parseDatecsClockFromHex(std::string_view text) {
    const std::string trimmed = core::trimAsciiWhitespace(text);
    // A date or time separator settles the matter: the text parser's answer is returned even if it
    // failed, and hex is not tried.
    if (looksLikeClockText(trimmed)) return parseDatecsClockText(trimmed);
    // Such digits are also valid hex pairs, so the clock reading goes first: "050324140709" is a
    // date and time here, not six bytes. Only if it is no valid clock are the digits tried as hex.
    if ((trimmed.size() == 12 || trimmed.size() == 14) && allDigits(trimmed)) {
        DatecsClockParseResult r = parseDatecsClockText(trimmed);
        if (r.ok) return r;
    }
    if (looksLikeHexPairs(trimmed)) {
        const HexTextParseResult hex = hexTextToBytes(trimmed);
        if (hex.ok && !hex.bytes.empty()) {
            DatecsClockParseResult r = parseDatecsClockFromData(hex.bytes);
            // A failed hex attempt is dropped, so the errors the caller sees come from the text
            // parse below. As an example of success, "30 35 2D" stands for the opening "05-" of a
            // date.
            if (r.ok) return r;
        }
    }
    DatecsClockParseResult r = parseDatecsClockText(trimmed);
    // Shows the input as it was given apart from outer white space, including a DST suffix that
    // the text parser would have removed.
    r.reading.rawTextPreview = trimmed;
    return r;
}

// Compares the written fields from year down to second, not instants, so time zones play no part.
// No value means that at least one side was not parsed, which callers must keep apart from 0 for
// equal.
std::optional<std::int32_t> compareDeviceClockReadings(const DeviceClockReading& a, const DeviceClockReading& b) {
    if (!a.parsed || !b.parsed) return std::nullopt;
    const std::int32_t av[] = {a.year, a.month, a.day, a.hour, a.minute, a.second};
    const std::int32_t bv[] = {b.year, b.month, b.day, b.hour, b.minute, b.second};
    // The first field that differs decides: 2024-12-31 against 2025-01-01 gives -1 at the year,
    // and the larger month is not looked at.
    for (std::size_t i = 0; i < 6; ++i) {
        if (av[i] < bv[i]) return -1;
        if (av[i] > bv[i]) return 1;
    }
    return 0;
}

std::string localIsoTimestampText(const core::Clock& clock) {
    const core::CivilTime c = clock.toLocal(clock.now());
    return pad4(c.year) + "-" + pad2(c.month) + "-" + pad2(c.day) + "T" + pad2(c.hour) + ":" + pad2(c.minute) + ":" +
           pad2(c.second);
}

system_clock::time_point localCivilToInstant(const core::Clock& clock, std::int32_t year, std::int32_t month,
                                             std::int32_t day, std::int32_t hour, std::int32_t minute,
                                             std::int32_t second) {
    // The fields read as UTC, which is off by the still unknown local offset. Offsets sampled a
    // day before, at and a day after this point include the old and the new one when the clocks
    // change nearby.
    const system_clock::time_point naive = core::utcInstant(year, month, day, hour, minute, second);
    const std::int64_t before = utcOffsetAt(clock, naive - std::chrono::hours(24));
    const std::int64_t candidates[] = {before, utcOffsetAt(clock, naive),
                                       utcOffsetAt(clock, naive + std::chrono::hours(24))};
    std::optional<system_clock::time_point> best;
    for (const std::int64_t offset : candidates) {
        const system_clock::time_point t = naive - std::chrono::seconds(offset);
        // An offset counts only if converting back gives exactly the same local fields; this
        // rejects the one not in force at that instant.
        if (!sameCivil(clock.toLocal(t), year, month, day, hour, minute, second)) continue;
        // A repeated hour has two valid instants, and the earlier is taken. If the offset falls
        // from +3 to +2 hours at 01:00 UTC, local 03:30 fits both 00:30 and 01:30 UTC, and 00:30
        // is returned.
        if (!best || t < *best) best = t;
    }
    // No candidate survives when the local time never occurred. If the offset rises from +2 to +3
    // hours at 01:00 UTC, local 03:30 is skipped and becomes 01:30 UTC, which the clock shows as
    // 04:30.
    if (best) return *best;
    // Skipped by a forward change: read with the offset in force before it.
    return naive - std::chrono::seconds(before);
}

DatecsClockDriftCheck checkDatecsClockDrift(const DeviceClockReading& reading, std::int32_t allowedMinutes,
                                            const core::Clock& clock) {
    DatecsClockDriftCheck check;
    check.allowedDriftMinutes = allowedMinutes;
    const system_clock::time_point now = clock.now();
    check.pcLocalIso = localIsoTimestampText(clock);

    if (!reading.parsed) {
        // An unreadable clock is Unknown, not a drift warning: no difference was measured, so the
        // drift fields are not computed.
        check.ok = false;
        check.severity = DatecsCheckSeverity::Unknown;
        setMessageTexts(check, kClockNotParsed);
        check.errors.push_back("device clock not parsed");
        return check;
    }

    // Means that the comparison could be made, not that the drift is acceptable; the severity
    // tells that.
    check.ok = true;
    check.deviceLocalIso = reading.deviceLocalIso;
    const system_clock::time_point device = localCivilToInstant(clock, reading.year, reading.month, reading.day,
                                                                reading.hour, reading.minute, reading.second);
    // Positive when the register is ahead of the computer, negative when it is behind.
    const std::int64_t drift = unixSeconds(device) - unixSeconds(now);
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    // Clamped to a symmetric range, so the stored value can also be negated without overflow.
    check.driftSeconds = static_cast<std::int32_t>(std::clamp<std::int64_t>(drift, -kMax, kMax));
    const std::int64_t absSeconds = drift < 0 ? -drift : drift;
    // Rounded to the nearest minute: 929 seconds give 959 / 60 = 15 and 930 give 960 / 60 = 16.
    // With 15 minutes allowed, a drift of up to 15 minutes 29 seconds therefore still passes.
    check.driftMinutesAbs = static_cast<std::int32_t>(std::min<std::int64_t>((absSeconds + 30) / 60, kMax));

    if (check.driftMinutesAbs <= allowedMinutes) {
        check.severity = DatecsCheckSeverity::Ok;
        setMessageTexts(check, kClockWithinDrift);
        return check;
    }
    // Too large a drift gives a Warning and leaves ok true; this function does not set Blocking.
    check.severity = DatecsCheckSeverity::Warning;
    setMessageTexts(check, kClockDriftTooLarge);
    check.warnings.push_back(
        "ClockDriftTooLarge/-111025 is an advisory; fiscal sale is not blocked solely because of clock drift.");
    return check;
}

std::string formatDatecsClockParseReport(const DatecsClockParseResult& result) {
    std::ostringstream out;
    const DeviceClockReading& r = result.reading;
    out << "DATECS clock parse\n";
    out << "ok=" << yesNoText(result.ok) << "\n";
    out << "message=" << result.message << "\n";
    out << "rawDataHex=" << r.rawDataHex << "\n";
    out << "rawTextPreview=" << r.rawTextPreview << "\n";
    // The calendar fields are printed only for a parsed reading, so default values cannot be
    // mistaken for a real date.
    if (r.parsed) {
        out << "parsed=yes\n";
        out << "parseFormat=" << r.parseFormat << "\n";
        out << "deviceLocalIso=" << r.deviceLocalIso << "\n";
        out << "year=" << r.year << "\n";
        out << "month=" << r.month << "\n";
        out << "day=" << r.day << "\n";
        out << "hour=" << r.hour << "\n";
        out << "minute=" << r.minute << "\n";
        out << "second=" << r.second << "\n";
    } else {
        out << "parsed=no\n";
    }
    out << "\nWarnings:\n";
    out << dashListText(result.warnings);
    out << "\nErrors:\n";
    out << dashListText(result.errors);
    return out.str();
}

std::string formatClockDriftReport(const DatecsClockDriftCheck& c) {
    std::ostringstream out;
    out << "DATECS clock drift check\n";
    out << "ok=" << yesNoText(c.ok) << "\n";
    out << "severity=" << clockDriftSeverityName(c.severity) << "\n";
    out << "deviceLocalIso=" << c.deviceLocalIso << "\n";
    out << "pcLocalIso=" << c.pcLocalIso << "\n";
    out << "driftSeconds=" << c.driftSeconds << "\n";
    out << "driftMinutesAbs=" << c.driftMinutesAbs << "\n";
    out << "allowedDriftMinutes=" << c.allowedDriftMinutes << "\n";
    out << "messageRu=" << c.messageRu << "\n";
    out << "messageRo=" << c.messageRo << "\n";
    out << "messageEn=" << c.messageEn << "\n";
    out << "recommendedActionRu=" << c.recommendedActionRu << "\n";
    out << "recommendedActionRo=" << c.recommendedActionRo << "\n";
    out << "recommendedActionEn=" << c.recommendedActionEn << "\n";
    // For results of checkDatecsClockDrift the Warning test is enough. The other two conditions
    // cover a check filled in elsewhere, with Blocking or with a drift above its limit. An
    // unparsed clock, Unknown with ok false, gets no advisory block.
    if (c.severity == DatecsCheckSeverity::Warning || c.severity == DatecsCheckSeverity::Blocking ||
        (c.ok && c.driftMinutesAbs > c.allowedDriftMinutes)) {
        out << "\nDEVICE CLOCK DRIFT ADVISORY\n";
        out << "Clock drift exceeds the allowed threshold. Fiscal sale is not blocked solely because of clock drift.\n";
        out << "Time is not changed automatically.\n";
    }
    out << "\nWarnings:\n";
    out << dashListText(c.warnings);
    out << "\nErrors:\n";
    out << dashListText(c.errors);
    return out.str();
}

}  // namespace zlv::device::datecs
