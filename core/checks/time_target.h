#pragma once
// The target time of a register clock change, as the operator gives it or as
// the computer's clock reads it, and its command 61 payload text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/clock.h"

namespace zlv::core {

struct TimeSyncTargetInput {
    bool valid = false;
    std::int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::string inputText;        // trimmed, or "pc-now"
    std::string isoLocal;         // YYYY-MM-DDTHH:MM:SS
    std::string protocolPayload;  // DD-MM-YY HH:MM:SS and TAB
    std::vector<std::string> warnings;
    std::vector<std::string> errors;

    // Stores the fields and the text and formats isoLocal; checks nothing.
    void setParsed(std::int32_t y, std::int32_t mo, std::int32_t d, std::int32_t h, std::int32_t mi, std::int32_t s,
                   std::string_view sourceText);
};

// Year 2020..2099, a day that exists in its month, hour 0..23, minute and
// second 0..59.
bool isValidCalendarDateTime(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                             std::int32_t minute, std::int32_t second);

// A small scanf: "%d" a signed decimal after optional white space, "%c" any
// one character, a blank any white space (also none), anything else itself.
// Returns how many items were assigned before the first mismatch; numbers
// that do not fit 32 bits end the scan.
int scanDateTimePattern(std::string_view text, std::string_view pattern, std::vector<std::int32_t>& numbers);

// "%d%c%d%c%d %d%c%d%c%d": day-month-year (two-digit years + 2000) or, with
// yearFirst, year-month-day.
bool parseSeparatedDateTime(std::string_view text, bool yearFirst, TimeSyncTargetInput& target);
TimeSyncTargetInput parseTimeSyncTargetInput(std::string_view text);
// The clock's local time now; always valid.
TimeSyncTargetInput pcNowTimeSyncTarget(const Clock& clock = systemClock());
std::string formatDatecsDateTimePayload(const TimeSyncTargetInput& target);

}  // namespace zlv::core
