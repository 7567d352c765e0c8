/*
 * Decides whether a Z report is due by comparing the Block24h deadline with the register's own
 * clock. The command 255 read supplies the deadline text, which is parsed strictly into a clock
 * reading, and the evaluation yields a state with a reason word. Missing or unreadable input
 * leaves the state Unknown rather than Clear. The formatters turn the read, the evaluation and its
 * comparison with the DFR flag into single log lines and change nothing.
 */
#include "core/checks/z_deadline.h"

#include "core/util/date.h"
#include "core/util/text.h"

namespace zlv::core {

namespace dd = device::datecs;

std::string zRequirementStateName(ZRequirementState state) {
    switch (state) {
        case ZRequirementState::Clear: return "Clear";
        case ZRequirementState::Required: return "Required";
        default: return "Unknown";
    }
}

dd::DatecsCommandExchangeRequest makeBlock24hRequest(const AppConfig& config, const std::string& tag) {
    return makeDeviceParameterRequest(config, DeviceParameter::Block24h, tag);
}

DeviceParameterRead readBlock24h(const AppConfig& config, const std::string& tag) {
    DeviceParameterRead read = readDeviceParameter(config, DeviceParameter::Block24h, tag);
    // Block24h holds a timestamp, not a 0 or 1, so any flag set by the shared parameter read is
    // discarded.
    read.flag = DeviceParameterFlag::Unknown;
    return read;
}

namespace {

// Reads two characters without a bounds check; the caller must have made sure that at + 1 lies
// inside the text.
bool twoDigitsAt(std::string_view text, std::size_t at, std::int32_t& out) {
    const char a = text[at], b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return false;
    out = (a - '0') * 10 + (b - '0');
    return true;
}

const char* bit(bool value) { return value ? "1" : "0"; }

std::string flagText(DeviceParameterFlag flag) {
    switch (flag) {
        case DeviceParameterFlag::Off: return "0";
        case DeviceParameterFlag::On: return "1";
        default: return "unknown";
    }
}

// The dash keeps the log field from being empty when there is no usable reading.
std::string readingIso(const dd::DeviceClockReading& reading, bool shown) {
    return shown ? reading.deviceLocalIso : std::string("-");
}

}  // namespace

std::optional<dd::DeviceClockReading> parseBlock24hTimestamp(std::string_view value) {
    const std::string trimmed = trimAsciiWhitespace(value);
    if (trimmed.empty()) return std::nullopt;
    const std::string text = dd::stripDstSuffix(trimmed);
    // The length is tested first, so the index accesses here and in twoDigitsAt stay inside the
    // text.
    if (text.size() != 17 || text[2] != '-' || text[5] != '-' || text[8] != ' ' || text[11] != ':' || text[14] != ':') {
        return std::nullopt;
    }
    std::int32_t day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    if (!twoDigitsAt(text, 0, day) || !twoDigitsAt(text, 3, month) || !twoDigitsAt(text, 6, year) ||
        !twoDigitsAt(text, 9, hour) || !twoDigitsAt(text, 12, minute) || !twoDigitsAt(text, 15, second)) {
        return std::nullopt;
    }
    // The text carries a two-digit year, so 25 becomes 2025; the checks below need the full year,
    // February's length included.
    year += 2000;
    if (!dd::isValidClockFields(year, month, day, hour, minute, second)) return std::nullopt;
    // A deadline on a day the month lacks (31 February) is no deadline at all.
    if (day > daysInMonth(year, month)) return std::nullopt;
    dd::DeviceClockReading reading;
    // The preview keeps the trimmed text as received, with its DST suffix if it had one.
    reading.rawTextPreview = trimmed;
    dd::setClockParseFields(reading, year, month, day, hour, minute, second, "DD-MM-YY HH:MM:SS");
    return reading;
}

ZReportDeadlineEvaluation evaluateZReportDeadline(const DeviceParameterRead& read, bool clockKnown,
                                                  const dd::DeviceClockReading& clock) {
    ZReportDeadlineEvaluation e;
    e.deviceClock = clock;
    // The caller's word is not enough: the reading itself must also have parsed.
    e.deviceClockKnown = clockKnown && clock.parsed;
    const DeviceParameterAnswer& a = read.answer;
    // The tests run from the outside in: command sent, exchange done, register's result, then the
    // value. The first failure names the reason, so a missing value is not blamed when the
    // exchange itself failed.
    if (!read.commandAllowed) {
        e.reason = "command_not_allowed";
    } else if (!read.exchangeOk) {
        e.reason = "transport_failure";
    } else if (a.status != DeviceParameterReadStatus::Success || a.errorCode != 0) {
        e.reason = "device_error";
    } else if (!a.valuePresent) {
        e.reason = "missing_value";
    } else if (a.value.empty()) {
        e.reason = "empty_value";
    }
    // An empty reason means that the tests above passed; otherwise the state is still Unknown.
    if (!e.reason.empty()) return e;
    const std::optional<dd::DeviceClockReading> deadline = parseBlock24hTimestamp(a.value);
    if (!deadline) {
        e.reason = "malformed_timestamp";
        return e;
    }
    // Set before the clock is examined, so the log can show the deadline even when the clock is
    // missing.
    e.timestampParsed = true;
    e.deadline = *deadline;
    if (!e.deviceClockKnown) {
        e.reason = "missing_device_clock";
        return e;
    }
    const std::optional<std::int32_t> order = dd::compareDeviceClockReadings(e.deviceClock, e.deadline);
    // Clear needs proof that the clock is before the deadline. With a deadline of 10:00:00, a
    // clock at 09:59:59 is Clear and one at 10:00:00 is Required; a comparison without a result is
    // Required too.
    if (order && *order < 0) {
        e.state = ZRequirementState::Clear;
        e.reason = "deadline_not_reached";
    } else {
        e.state = ZRequirementState::Required;
        e.reason = "deadline_reached";
    }
    return e;
}

bool isBlock24hStale(const ZReportDeadlineEvaluation& evaluation, DeviceParameterFlag dfrFlag) {
    // An Unknown flag or an Unknown state is no contradiction, so neither counts as stale.
    return dfrFlag == DeviceParameterFlag::Off && evaluation.state == ZRequirementState::Required;
}

std::string formatBlock24hReadLine(const DeviceParameterRead& read) {
    const DeviceParameterAnswer& a = read.answer;
    // A dash stands for an absent result code, which keeps it apart from a real 0. Device text is
    // escaped before it enters the line.
    return "block24h: status=" + deviceParameterReadStatusName(a.status) +
           " result=" + (a.errorCode ? std::to_string(*a.errorCode) : std::string("-")) +
           " value_present=" + bit(a.valuePresent) + " value=" + escapeDeviceLogValue(a.value) +
           " raw_response_data=" + escapeDeviceLogValue(read.responseData);
}

std::string formatBlock24hSafetyLine(const ZReportDeadlineEvaluation& e) {
    // The clock is shown whenever it parsed, so it can appear beside device_clock_known=0 if the
    // caller did not vouch for it.
    return "block24h_safety: state=" + zRequirementStateName(e.state) + " reason=" + e.reason +
           " timestamp_parsed=" + bit(e.timestampParsed) + " device_clock_known=" + bit(e.deviceClockKnown) +
           " device_clock=" + readingIso(e.deviceClock, e.deviceClock.parsed) +
           " deadline=" + readingIso(e.deadline, e.timestampParsed);
}

std::string formatBlock24hStaleLine(const ZReportDeadlineEvaluation& e, DeviceParameterFlag dfrFlag) {
    // The inconsistency is worked out from the same arguments that are printed, so the verdict and
    // its evidence in the line agree.
    return std::string("block24h_stale: inconsistent=") + bit(isBlock24hStale(e, dfrFlag)) +
           " dfr_needed=" + flagText(dfrFlag) + " block24h_safety=" + zRequirementStateName(e.state) +
           " reason=" + e.reason + " deadline=" + readingIso(e.deadline, e.timestampParsed) +
           " device_clock=" + readingIso(e.deviceClock, e.deviceClock.parsed);
}

std::string formatCurrentZNeededLine(ZRequirementState current, DeviceParameterFlag dfrFlag, bool dfrRead, bool cmd74Z,
                                     ZRequirementState block24hState) {
    // Only prints what the caller passes; the combined state is not recomputed or checked against
    // its sources.
    return "current_z_needed: state=" + zRequirementStateName(current) +
           " source=dfr_and_block24h dfr_read=" + bit(dfrRead) + " dfr=" + flagText(dfrFlag) +
           " block24h=" + zRequirementStateName(block24hState) + " cmd74_z=" + bit(cmd74Z);
}

}  // namespace zlv::core
