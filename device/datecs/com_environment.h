#pragma once
// Two checks for an operator who cannot reach the register over a serial
// port; neither sends a DATECS command. The environment report compares the
// configured port with the ports the system announces and opens nothing.
// The open test checks the configuration, then opens the configured port
// with the serial setup, configures it and closes it again (no byte sent or
// read), and writes its outcome to the raw exchange log as one PROBE entry.

#include <cstdint>
#include <string>
#include <vector>

#include "core/config/app_config.h"
#include "core/util/clock.h"
#include "device/datecs/com_ports.h"
#include "device/datecs/raw_exchange_log.h"
#include "device/datecs/serial_session.h"

namespace zlv::device::datecs {

struct ComEnvironmentReport {
    bool ok = false;
    std::string configuredComPort;
    bool configuredPortSeen = false;
    std::vector<ComPortInfo> discoveredPorts;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
};

struct DatecsComOpenTestResult {
    bool ok = false;
    std::string configFile;
    std::string portName;
    std::int32_t baudRate = 0;
    ComOpenProbeResult probe;
    std::vector<std::string> testWarnings;
    std::vector<std::string> errors;
    std::string rawLogPath;
    bool rawLogWritten = false;
};

bool containsComPort(const std::vector<ComPortInfo>& ports, const std::string& portName);
ComEnvironmentReport checkComEnvironment(const core::AppConfig& config, const ComPortDiscoveryResult& discovery);
std::string formatComEnvironmentReport(const ComEnvironmentReport& report);

DatecsComOpenTestResult runDatecsComOpenTest(const core::AppConfig& config, const std::string& configFile,
                                             const core::Clock& clock = core::systemClock());
DatecsRawExchangeLogEntry makeRawLogEntryForComProbe(const core::AppConfig& config,
                                                     const DatecsComOpenTestResult& result,
                                                     const core::Clock& clock = core::systemClock());
std::string formatDatecsComOpenTestReport(const DatecsComOpenTestResult& result);

}  // namespace zlv::device::datecs
