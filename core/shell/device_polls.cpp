/*
 * Turns register exchanges into plain result structs for the main window. The three run functions
 * work from the settings they are given, keep nothing between calls and return by value, so they
 * can run away from the GUI thread. The identity probe and the connection test read the identity
 * first and go on to readWidthAndClock only when that succeeded. The advisory poll instead makes
 * its three reads whatever the earlier ones gave, and each missing answer leaves its own part of
 * the result unknown.
 */
#include "core/shell/device_polls.h"

#include <algorithm>

#include "core/shell/register_status_read.h"
#include "device/datecs/command_exchange.h"
#include "device/datecs/device_identity.h"
#include "ui/text_catalog.h"
#include "device/datecs/command_codes.h"

namespace zlv::shell {

namespace dd = zlv::device::datecs;

WidthAndClockRead readWidthAndClock(const core::AppConfig& settings, const std::string& clockLabel) {
    WidthAndClockRead r;
    r.printColumns = core::readPrintColumns(settings);
    const dd::DatecsCommandExchangeResult clock = dd::exchangeDatecsCommandForSettings(settings, clockLabel);
    r.clockDriftChecked = clock.clockDriftChecked;
    r.clockDrift = clock.clockDrift;
    // A reading counts only when a parse was attempted, succeeded and produced a value. Otherwise
    // clockReading keeps its default and must not be used.
    r.clockKnown = clock.clockParseAttempted && clock.clockParse.ok && clock.clockParse.reading.parsed;
    if (r.clockKnown) r.clockReading = clock.clockParse.reading;
    return r;
}

IdentityProbeResult runIdentityProbe(const core::AppConfig& settings) {
    IdentityProbeResult r;
    const dd::DatecsDeviceIdentity identity = dd::readDatecsDeviceIdentity(settings, 0);
    // Stored even when the identity read failed, because the handler logs the message it carries.
    r.identity = makeDeviceIdentityCheck(identity);
    if (identity.ok) {
        const WidthAndClockRead more = readWidthAndClock(settings, "startup-identity-clock");
        r.printColumns = more.printColumns;
        // Says that the read was made, not that it gave a width; the outcome is inside
        // printColumns.
        r.printColumnsRead = true;
        r.clockChecked = more.clockDriftChecked;
        r.clockDrift = more.clockDrift;
    }
    return r;
}

AdvisoryPollResult runAdvisoryPoll(const core::AppConfig& settings) {
    AdvisoryPollResult r;
    dd::DatecsCommandExchangeRequest statusRequest;
    statusRequest.settings = settings;
    statusRequest.commandCode = device::datecs::kCmdStatus;
    const dd::DatecsCommandExchangeResult status = dd::exchangeDatecsCommand(statusRequest);
    r.statusAnswered = status.ok;

    dd::DatecsCommandExchangeRequest clockRequest;
    clockRequest.settings = settings;
    clockRequest.commandCode = device::datecs::kCmdReadDateTime;
    clockRequest.origin = "advisory-poll-clock";
    const dd::DatecsCommandExchangeResult clock = dd::exchangeDatecsCommand(clockRequest);
    const bool clockKnown = clock.clockParseAttempted && clock.clockParse.ok && clock.clockParse.reading.parsed;

    const core::DeviceParameterRead block24h = core::readBlock24h(settings, "advisory-poll-block24h");
    // Without a known clock a default reading goes in, and the false flag beside it tells the
    // evaluation so. The deadline feeds only the text below, not zState.
    const core::ZReportDeadlineEvaluation deadline = core::evaluateZReportDeadline(
        block24h, clockKnown, clockKnown ? clock.clockParse.reading : dd::DeviceClockReading{});

    r.cmd74ZRequired = status.isZReportRequired24h();
    // A missing flag gives Unknown, not Clear, so one poll without it does not prove that the Z
    // report was made. The handler then falls back on the requirement it already holds.
    r.zState = r.cmd74ZRequired ? core::ZRequirementState::Required : core::ZRequirementState::Unknown;
    r.zRequired24h = r.zState == core::ZRequirementState::Required;
    r.zDeadlineText = zDeadlineTextOf(deadline);

    const RegisterStatusFacts facts = registerStatusFacts(status);
    r.coverOpen = facts.coverOpen;
    r.paperProblem = facts.paperProblem;
    r.statusWarnings = facts.warnings;
    return r;
}

ConnectionTestResult runConnectionTest(const core::AppConfig& settings) {
    ConnectionTestResult r;
    const dd::DatecsDeviceIdentity identity = dd::readDatecsDeviceIdentity(settings, 2000);
    const DeviceIdentityCheck check = makeDeviceIdentityCheck(identity);
    DeviceEndpoint& e = r.endpoint;
    // The endpoint is filled for a failed test too, since the result dialog describes it in both
    // cases.
    e.tested = true;
    e.status = check.status;
    e.manufacturer = "DATECS";
    e.model = identity.model;
    e.comPort = settings.comPort;
    e.baudRate = settings.baudRate;
    e.deviceNumber = check.deviceNumber;
    e.serialNumber = identity.serialNumber;
    e.isTcp = dd::connectionTypeIsTcp(settings);
    e.tcpHost = settings.tcpHost;
    e.tcpPort = settings.tcpPort;
    r.connected = check.status == ConnectionTestStatus::Connected;
    r.logLine = std::string("connection test: ") + (r.connected ? "Connected" : "failed");
    if (!identity.message.empty()) r.logLine += " " + identity.message;
    if (r.connected) {
        const WidthAndClockRead more = readWidthAndClock(settings, "main-connection-test-clock");
        r.printColumns = more.printColumns;
        r.printColumnsRead = true;
        r.clockChecked = more.clockDriftChecked;
        r.clockDrift = more.clockDrift;
    }
    return r;
}

std::string zDeadlineTextOf(const core::ZReportDeadlineEvaluation& evaluation) {
    return evaluation.timestampParsed ? evaluation.deadline.rawTextPreview : std::string();
}

void appendMissingTexts(std::vector<std::string>& list, const std::vector<std::string>& more) {
    for (const std::string& text : more) {
        // The search covers entries added a moment ago, so repeats inside more are dropped as
        // well: list {a} with more {b, a, b} becomes {a, b}.
        if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
    }
}

}  // namespace zlv::shell
