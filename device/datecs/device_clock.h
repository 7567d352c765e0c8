#pragma once
// The register's clock (command 62 answers) as six calendar fields, and the
// comparison with the computer's local clock. A large drift is an advisory
// only: it never blocks a sale by itself, and the register's time is never
// changed automatically.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/clock.h"

namespace zlv::device::datecs {

// Severity of a device check (clock drift, receipt status).
enum class DatecsCheckSeverity : std::int32_t { Ok = 0, Warning = 1, Blocking = 2, Unknown = 3 };
// "Ok", "Warning", "Blocking"; "Unknown" for anything else.
std::string clockDriftSeverityName(DatecsCheckSeverity severity);

struct DeviceClockReading {
    bool parsed = false;
    std::string rawDataHex;
    std::string rawTextPreview;
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
    std::string deviceLocalIso;  // 2025-01-15T10:20:30, no zone
    std::string parseFormat;     // the layout that matched
    std::vector<std::string> notes;
};

struct DatecsClockParseResult {
    bool ok = false;
    std::string message;
    DeviceClockReading reading;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
};

struct DatecsClockDriftCheck {
    bool ok = false;  // the register's clock was parsed
    DatecsCheckSeverity severity = DatecsCheckSeverity::Unknown;
    std::int32_t driftSeconds = 0;  // register minus computer; positive when the register is ahead
    std::int32_t driftMinutesAbs = 0;
    std::string pcLocalIso;
    std::string deviceLocalIso;
    std::int32_t allowedDriftMinutes = 15;
    std::string messageRu;
    std::string messageRo;
    std::string messageEn;
    std::string recommendedActionRu;
    std::string recommendedActionRo;
    std::string recommendedActionEn;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
};

// The six layouts, tried in order:
//   "DD-MM-YY HH:MM:SS", "YYYY-MM-DD HH:MM:SS", "DD.MM.YY HH:MM:SS",
//   "DD/MM/YY HH:MM:SS", "DDMMYYHHMMSS", "YYYYMMDDHHMMSS".
// A leading "0" field and a trailing " DST" marker are dropped first.
DatecsClockParseResult parseDatecsClockText(std::string_view text);
// The answer's data bytes taken as characters.
DatecsClockParseResult parseDatecsClockFromData(const std::vector<std::uint8_t>& data);
// Either hex pairs of the answer's data or the clock text itself.
DatecsClockParseResult parseDatecsClockFromHex(std::string_view text);

// Trimmed, without a trailing " DST" or " dst".
std::string stripDstSuffix(std::string_view text);
// Year 2000..2099, month 1..12, day 1..31, hour 0..23, minute and second 0..59.
bool isValidClockFields(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour, std::int32_t minute,
                        std::int32_t second);
void setClockParseFields(DeviceClockReading& reading, std::int32_t year, std::int32_t month, std::int32_t day,
                         std::int32_t hour, std::int32_t minute, std::int32_t second, std::string_view format);
// -1, 0 or 1 by calendar fields; nothing when either reading is not parsed.
std::optional<std::int32_t> compareDeviceClockReadings(const DeviceClockReading& a, const DeviceClockReading& b);

// The clock's current local time as "%Y-%m-%dT%H:%M:%S".
std::string localIsoTimestampText(const core::Clock& clock = core::systemClock());

// The six fields of a local calendar time as an instant in the clock's time
// zone. Where the local time occurs twice (the hour repeated when summer time
// ends) the earlier instant is taken; a time skipped when summer time starts
// is read with the offset in force before the change (02:30 becomes 03:30).
std::chrono::system_clock::time_point localCivilToInstant(const core::Clock& clock, std::int32_t year,
                                                          std::int32_t month, std::int32_t day, std::int32_t hour,
                                                          std::int32_t minute, std::int32_t second);

DatecsClockDriftCheck checkDatecsClockDrift(const DeviceClockReading& reading, std::int32_t allowedMinutes,
                                            const core::Clock& clock = core::systemClock());

// Reports; every line ends with LF.
std::string formatDatecsClockParseReport(const DatecsClockParseResult& result);
std::string formatClockDriftReport(const DatecsClockDriftCheck& check);

}  // namespace zlv::device::datecs
