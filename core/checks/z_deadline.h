#pragma once
// The register's 24-hour Z-report limit as command 255 reports it: the
// Block24h deadline compared with the register's own clock, and the log
// lines that record the reads and the comparison.

#include <cstdint>
#include <string>

#include "core/checks/device_parameters.h"
#include "device/datecs/device_clock.h"

namespace zlv::core {

enum class ZRequirementState : std::int32_t { Unknown = 0, Clear = 1, Required = 2 };
// "Clear", "Required"; "Unknown" for anything else.
std::string zRequirementStateName(ZRequirementState state);

struct ZReportDeadlineEvaluation {
    ZRequirementState state = ZRequirementState::Unknown;
    bool timestampParsed = false;
    bool deviceClockKnown = false;
    device::datecs::DeviceClockReading deadline;
    device::datecs::DeviceClockReading deviceClock;
    std::string reason;
};

device::datecs::DatecsCommandExchangeRequest makeBlock24hRequest(const AppConfig& config, const std::string& tag);
// One command 255 read of Block24h; the flag stays Unknown.
DeviceParameterRead readBlock24h(const AppConfig& config, const std::string& tag);
// The deadline text "DD-MM-YY HH:MM:SS" (an optional " DST" after it) as a
// clock reading; nothing for any other text or a date the calendar lacks.
std::optional<device::datecs::DeviceClockReading> parseBlock24hTimestamp(std::string_view value);
ZReportDeadlineEvaluation evaluateZReportDeadline(const DeviceParameterRead& read, bool clockKnown,
                                                  const device::datecs::DeviceClockReading& clock);
// DFR_needed said "0" while the deadline says Required.
bool isBlock24hStale(const ZReportDeadlineEvaluation& evaluation, DeviceParameterFlag dfrFlag);

std::string formatBlock24hReadLine(const DeviceParameterRead& read);
std::string formatBlock24hSafetyLine(const ZReportDeadlineEvaluation& evaluation);
std::string formatBlock24hStaleLine(const ZReportDeadlineEvaluation& evaluation, DeviceParameterFlag dfrFlag);
std::string formatCurrentZNeededLine(ZRequirementState current, DeviceParameterFlag dfrFlag, bool dfrRead, bool cmd74Z,
                                     ZRequirementState block24hState);

}  // namespace zlv::core
