#pragma once
// The main window's background reads of the register while processing is
// not armed, all read-only: the identity probe at start-up, the advisory
// poll (status, clock, 24-hour Z limit) and the operator's connection test.
// The run* functions do the talking on whatever thread calls them; the
// shell model hands their results to its handlers on the GUI thread.

#include <string>
#include <vector>

#include "core/checks/z_deadline.h"
#include "core/config/app_config.h"
#include "core/checks/print_width.h"
#include "core/shell/connection_test.h"
#include "device/datecs/device_clock.h"

namespace zlv::shell {

struct IdentityProbeResult {
    DeviceIdentityCheck identity;
    bool printColumnsRead = false;
    core::PrintColumnsRead printColumns;
    bool clockChecked = false;
    device::datecs::DatecsClockDriftCheck clockDrift;
};

// Command 90; when it answered, the print width and one command 62.
IdentityProbeResult runIdentityProbe(const core::AppConfig& settings);

struct AdvisoryPollResult {
    bool statusAnswered = false;
    bool zRequired24h = false;
    bool coverOpen = false;
    bool paperProblem = false;
    std::vector<std::string> statusWarnings;
    bool cmd74ZRequired = false;
    core::ZRequirementState zState = core::ZRequirementState::Unknown;  // Required or Unknown
    std::string zDeadlineText;
};

// Commands 74, 62 and 255 Block24h, in this order.
AdvisoryPollResult runAdvisoryPoll(const core::AppConfig& settings);

struct ConnectionTestResult {
    DeviceEndpoint endpoint;
    std::string logLine;
    bool connected = false;
    bool printColumnsRead = false;
    core::PrintColumnsRead printColumns;
    bool clockChecked = false;
    device::datecs::DatecsClockDriftCheck clockDrift;
};

// Command 90 (connect limit 2000 ms); when connected, the print width and
// one command 62.
ConnectionTestResult runConnectionTest(const core::AppConfig& settings);

// The deadline as the register wrote it ("DD-MM-YY HH:MM:SS"), when the
// evaluation computed one; else empty.
std::string zDeadlineTextOf(const core::ZReportDeadlineEvaluation& evaluation);

// Appends each entry of more that list does not hold yet, in order.
void appendMissingTexts(std::vector<std::string>& list, const std::vector<std::string>& more);

}  // namespace zlv::shell
