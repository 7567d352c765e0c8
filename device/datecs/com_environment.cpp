/*
 * Checks the serial side of a DATECS setup at two depths and renders each result as text.
 * checkComEnvironment only compares the configured port with a discovery result handed to it,
 * while runDatecsComOpenTest validates the settings, opens and closes the port through
 * probeComOpen and logs the outcome. The two format functions turn the finished reports into
 * key=value lines followed by lists, without touching the port.
 */
#include "device/datecs/com_environment.h"

#include "device/datecs/report_text.h"

namespace zlv::device::datecs {
// Compares without regard to case, so "com3" finds "COM3". Nothing is trimmed, so a stray blank in
// the setting prevents a match.
bool containsComPort(const std::vector<ComPortInfo>& ports, const std::string& portName) {
    const std::string wanted = toUpperCopy(portName);
    for (const ComPortInfo& p : ports) {
        if (toUpperCopy(p.portName) == wanted) return true;
    }
    return false;
}

ComEnvironmentReport checkComEnvironment(const core::AppConfig& config, const ComPortDiscoveryResult& discovery) {
    ComEnvironmentReport r;
    r.ok = discovery.ok;
    r.configuredComPort = config.comPort;
    r.discoveredPorts = discovery.ports;
    r.warnings = discovery.warnings;
    r.errors = discovery.errors;
    // After a failed discovery the port list proves nothing, so the report stops here with the
    // discovery's own errors and does not claim that the port is missing.
    if (!discovery.ok) return r;
    const bool com = config.connectionType == DatecsTransportConnectionType::COM;
    if (!com) r.warnings.push_back("connectionType is not COM; discovered ports are listed for reference only");
    r.configuredPortSeen = containsComPort(r.discoveredPorts, config.comPort);
    // The missing port warning is given for COM connections only; for others the port is looked up
    // just for the report.
    if (com && !r.configuredPortSeen) {
        r.warnings.push_back(
            "Configured COM port was not discovered. A USB fiscal device may appear only after driver installation.");
    }
    r.warnings.push_back("No COM port is opened by this command.");
    return r;
}

std::string formatComEnvironmentReport(const ComEnvironmentReport& r) {
    std::string out = "DATECS COM environment report\n";
    out += "No COM port is opened by this command.\n";
    out += std::string("ok=") + yesNoText(r.ok) + "\n";
    out += "configuredComPort=" + r.configuredComPort + "\n";
    out += std::string("configuredPortSeen=") + yesNoText(r.configuredPortSeen) + "\n";
    out += "discoveredPortCount=" + std::to_string(r.discoveredPorts.size()) + "\n";
    out += "\n" + warningsAndErrorsText(r.warnings, r.errors);
    out += "\nDiscovered COM ports:\n";
    if (r.discoveredPorts.empty()) out += "- none\n";
    for (const ComPortInfo& p : r.discoveredPorts) {
        out += "- " + p.portName + " | " + p.description + " | source=" + p.source + "\n";
    }
    return out;
}

DatecsComOpenTestResult runDatecsComOpenTest(const core::AppConfig& config, const std::string& configFile,
                                             const core::Clock& clock) {
    DatecsComOpenTestResult r;
    r.configFile = configFile;
    r.portName = config.comPort;
    r.baudRate = config.baudRate;
    r.rawLogPath = datecsRawLogPath(config, clock);
    r.testWarnings.push_back("DATECS COM open test does not send or read protocol bytes.");
    // The checks form one chain, so at most one error is reported, the first that applies. With a
    // wrong manufacturer and an empty port, only the manufacturer is named.
    if (config.deviceManufacturer != "DATECS") {
        r.errors.push_back("deviceManufacturer must be DATECS");
    } else if (config.connectionType != DatecsTransportConnectionType::COM) {
        r.errors.push_back("connectionType must be COM");
    } else if (config.comPort.empty()) {
        r.errors.push_back("comPort must not be empty");
    } else if (config.baudRate <= 0) {
        r.errors.push_back("baudRate must be positive");
    }
    // Invalid settings end the test before the port is touched and before anything is logged.
    if (!r.errors.empty()) return r;

    ComOpenProbeOptions options;
    options.portName = config.comPort;
    options.baudRate = config.baudRate;
    options.timeoutMs = 1000;
    r.probe = probeComOpen(options);
    // Opening alone is not enough: a port that opened but did not close again also fails the test.
    r.ok = r.probe.opened && r.probe.closed;
    if (!r.probe.opened)
        r.testWarnings.push_back("COM open failed. Close Olvetra/vendor software if the port may be busy.");
    // Comes last because the log entry takes its status and message from r.ok and r.probe. Whether
    // the log was written does not affect ok.
    r.rawLogWritten = appendDatecsRawLog(r.rawLogPath, makeRawLogEntryForComProbe(config, r, clock), clock);
    return r;
}

// Describes the probe in the same form as a command exchange. The label joins port and speed, such
// as "COM3@115200", and the command code and duration are 0, as no command was sent and no time is
// measured here.
DatecsRawExchangeLogEntry makeRawLogEntryForComProbe(const core::AppConfig& config,
                                                     const DatecsComOpenTestResult& result, const core::Clock& clock) {
    DatecsRawExchangeLogEntry e;
    e.timestampUtc = datecsUtcTimestampText(clock);
    e.transportKind = DatecsTransportConnectionType::COM;
    e.connectionLabel = config.comPort + "@" + std::to_string(config.baudRate);
    e.direction = "PROBE";
    e.commandName = "ComOpenCloseProbe";
    e.commandCode = 0;
    e.status = result.ok ? DatecsTransportStatus::Success : DatecsTransportStatus::TransportError;
    e.message = result.probe.message;
    e.durationMs = 0;
    return e;
}

std::string formatDatecsComOpenTestReport(const DatecsComOpenTestResult& r) {
    std::string out = "DATECS COM open/close test\n";
    out += "No DATECS commands were sent. No bytes were read.\n";
    // The line is left out when no file name was given, so readers of the report cannot count on
    // it being there.
    if (!r.configFile.empty()) out += "configFile=" + r.configFile + "\n";
    out += "portName=" + r.portName + "\n";
    out += "baudRate=" + std::to_string(r.baudRate) + "\n";
    out += std::string("ok=") + yesNoText(r.ok) + "\n";
    out += "rawLogPath=" + r.rawLogPath + "\n";
    out += std::string("rawLogWritten=") + yesNoText(r.rawLogWritten) + "\n";
    out += "\n";
    out += formatComOpenProbeReport(r.probe);
    out += "\nErrors:\n";
    out += dashListText(r.errors);
    out += "\nDATECS test warnings:\n";
    for (const std::string& w : r.testWarnings) out += "- " + w + "\n";
    return out;
}

}  // namespace zlv::device::datecs
