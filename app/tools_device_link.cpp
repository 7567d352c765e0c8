// The device-maker and transport tools (adapter description and connection
// test, transport information, the offline fake exchange) and the serial
// port tools (port discovery, the COM environment report, a suggested test
// configuration, the open/close tests). None of them sends a DATECS
// command to a register.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "app/cli_config.h"
#include "app/tool_handlers.h"
#include "app/tools_datecs_frames.h"
#include "core/util/path.h"
#include "device/datecs/com_environment.h"
#include "device/datecs/com_ports.h"
#include "device/datecs/datecs_transport.h"
#include "device/datecs/hex_text.h"
#include "device/datecs/raw_exchange_log.h"
#include "device/datecs/real_test_prep.h"
#include "device/datecs/serial_session.h"
#include "device/fiscal_device_adapter.h"

namespace zlv::app {

namespace dd = zlv::device::datecs;
namespace dv = zlv::device;

namespace {

// Describes and tests the configured device adapter and transport, and finds, checks and probes
// serial ports. Most handlers load the configuration from argument 2, ask the device layer for a
// result, print it to ctx.out and then map its status to an exit code. Listing ports, suggesting a
// configuration and the plain open test load none; the suggestion tool instead treats argument 2
// as the path to write. In the port tools 10 stands for bad input or reported errors, and 1 for a
// run that ended without a usable port.
constexpr std::int32_t kDefaultProbeBaudRate = 115200;

const char* manufacturerText(dv::FiscalDeviceManufacturer m) {
    switch (m) {
        case dv::FiscalDeviceManufacturer::DATECS: return "DATECS";
        case dv::FiscalDeviceManufacturer::Tremol: return "Tremol";
        case dv::FiscalDeviceManufacturer::Other: return "Other";
        // Also catches enum values without a case of their own, so a newly added manufacturer
        // prints as Unknown until it gets one.
        default: return "Unknown";
    }
}

void printCheck(const ToolContext& ctx, const dv::DeviceAdapterCheckResult& check) {
    ctx.out << "Message: " << check.message << '\n';
    // The line is left out when there are no details, so readers of the output cannot count on a
    // fixed number of lines.
    if (!check.details.empty()) ctx.out << "Details: " << check.details << '\n';
}

void printDeviceInfo(const ToolContext& ctx, const dv::FiscalDeviceAdapter& adapter) {
    const dv::DeviceAdapterStatus d = adapter.describe();
    // The description and the status come from two separate calls; the check lines printed at the
    // end belong to this status.
    const dv::DeviceAdapterCheckResult s = adapter.status();
    ctx.out << "Manufacturer: " << manufacturerText(d.manufacturer) << '\n'
            << "Model: " << d.model << '\n'
            << "Profile: " << d.profile << '\n'
            << "Connection: " << dd::datecsConnectionTypeName(d.connection) << '\n'
            << "Adapter status: " << dv::deviceAdapterStatusName(s.code) << '\n';
    printCheck(ctx, s);
}

// A DATECS test configuration written as the COM test-config writer does it.
int writeComTestConfig(const ToolContext& ctx, const std::string& port) {
    // The settings come from the test defaults for the given port; no existing configuration is
    // read or merged.
    const core::AppConfig config = dd::datecsRealTestDefaultConfig(port);
    const dd::DatecsWriteResult written = dd::writeDatecsRealTestConfigTemplate(core::pathToUtf8(ctx.path(2)), config);
    if (!written.ok) {
        // The caller has already put the discovery report on ctx.out, so flushing first keeps that
        // report ahead of the error line when both streams share a console.
        ctx.out.flush();
        ctx.err << written.errorText << '\n';
        return 1;
    }
    ctx.out << "DATECS COM test config written: " << ctx.text(2) << '\n' << "Selected COM port: " << port << '\n';
    ctx.out.flush();
    return 0;
}

}  // namespace

// Returns 0 for a good value and 10 for a bad one, so the result is an exit code and not a truth
// value. On failure value is left alone, which lets a caller preset a default.
int parseBaudRateArgument(const std::string& text, std::int32_t& value) {
    if (text.empty()) return 10;
    const std::optional<std::int32_t> v = readDecimalArgument(text);
    // Accepts 1 to 2000000 inclusive: "9600" passes, "0" and "2000001" do not. The check is on
    // range alone, so a speed that the port cannot take is found out only by the open probe.
    if (!v || *v < 1 || *v > 2000000) return 10;
    value = *v;
    return 0;
}

int runDeviceInfo(const ToolContext& ctx) {
    core::AppConfig config;
    int exitCode = 0;
    if (!loadCliConfig(ctx, 2, config, exitCode)) return exitCode;
    const std::unique_ptr<dv::FiscalDeviceAdapter> adapter = dv::makeFiscalDeviceAdapter(config);
    printDeviceInfo(ctx, *adapter);
    ctx.out.flush();
    // printDeviceInfo does not hand its status back, so the adapter is asked again and the exit
    // code follows this second answer. A disabled adapter counts as success, and a status without
    // a case here ends with 10.
    switch (adapter->status().code) {
        case dv::DeviceAdapterStatusCode::Ready:
        case dv::DeviceAdapterStatusCode::Disabled: return 0;
        case dv::DeviceAdapterStatusCode::NotImplemented: return 2;
        default: return 10;
    }
}

int runTestDevice(const ToolContext& ctx) {
    core::AppConfig config;
    int exitCode = 0;
    if (!loadCliConfig(ctx, 2, config, exitCode)) return exitCode;
    const std::unique_ptr<dv::FiscalDeviceAdapter> adapter = dv::makeFiscalDeviceAdapter(config);
    const dv::DeviceAdapterCheckResult test = adapter->testConnection();
    ctx.out << "Connection test status: " << dv::deviceAdapterStatusName(test.code) << '\n';
    printCheck(ctx, test);
    ctx.out.flush();
    // The mapping differs from runDeviceInfo: Ready gives 2 here and 0 there. Keep the two
    // switches apart when changing either.
    switch (test.code) {
        case dv::DeviceAdapterStatusCode::Disabled: return 0;
        case dv::DeviceAdapterStatusCode::Ready:
        case dv::DeviceAdapterStatusCode::NotImplemented: return 2;
        default: return 10;
    }
}

int runDatecsTransportInfo(const ToolContext& ctx) {
    core::AppConfig config;
    int exitCode = 0;
    if (!loadCliConfig(ctx, 2, config, exitCode)) return exitCode;
    const std::unique_ptr<dd::DatecsTransport> transport = dd::makeDatecsTransport(config, false);
    const dd::DatecsTransportConnectionType kind = transport->kind();
    // What this tool does is describe: the register tools open the link.
    const char* io = "disabled";
    if (kind == dd::DatecsTransportConnectionType::Fake) io = "disabled (offline fake transport)";
    if (kind == dd::DatecsTransportConnectionType::COM) {
        io = "serial port, opened by the register tools (--datecs-real-status); this tool opens none";
    }
    if (kind == dd::DatecsTransportConnectionType::TCP) {
        io = "TCP connection, opened by the register tools (--datecs-real-status); this tool opens none";
    }
    ctx.out << "DATECS transport kind: " << dd::datecsConnectionTypeName(kind) << '\n'
            << "Connection label: " << transport->name() << '\n'
            << "Raw log path: " << dd::datecsRawLogPath(config) << '\n'
            << "Hardware I/O: " << io << '\n';
    ctx.out.flush();
    return 0;
}

int runDatecsFakeExchange(const ToolContext& ctx) {
    core::AppConfig config;
    int exitCode = 0;
    if (!loadCliConfig(ctx, 2, config, exitCode)) return exitCode;
    // The fake transport is used whatever connection the configuration names; here the
    // configuration only supplies the raw log path.
    dd::FakeDatecsTransport transport;
    dd::DatecsTransportRequest request;
    request.commandName = "FakeTestConnection";
    request.commandCode = 0;
    request.timeoutMs = 1000;
    // Built from the same request that is exchanged below, because the log entry takes the request
    // bytes as a separate argument.
    const std::vector<std::uint8_t> requestBytes = dd::buildSimplifiedRequestBytes(request);
    const dd::DatecsTransportResult result = transport.exchange(request);
    const dd::DatecsRawExchangeLogEntry entry =
        dd::makeRawLogEntryFromTransport(request, result, transport.kind(), transport.name(), requestBytes);
    const std::string rawLogPath = dd::datecsRawLogPath(config);
    // A log that could not be written shows as "no" in the output but leaves the exit code alone,
    // which follows the exchange status only.
    const bool written = dd::appendDatecsRawLog(rawLogPath, entry);
    ctx.out << "Exchange status: " << dd::datecsTransportStatusName(result.status) << '\n'
            << "Message: " << result.message << '\n'
            << "RX hex: " << dd::hexBytesText(result.rxBytes) << '\n'
            << "Raw log written: " << (written ? "yes" : "no") << '\n'
            << "Raw log path: " << rawLogPath << '\n';
    ctx.out.flush();
    switch (result.status) {
        case dd::DatecsTransportStatus::Success:
        case dd::DatecsTransportStatus::Disabled: return 0;
        case dd::DatecsTransportStatus::NotImplemented: return 2;
        default: return 10;
    }
}

int runListComPorts(const ToolContext& ctx) {
    const dd::ComPortDiscoveryResult discovery = dd::discoverComPorts();
    ctx.out << dd::formatComPortDiscoveryReport(discovery);
    ctx.out.flush();
    // Errors outrank findings: a discovery that lists ports but also reports an error ends with
    // 10. A clean run gives 1 for an empty list and 0 for one or more ports.
    if (!discovery.ok || !discovery.errors.empty()) return 10;
    return discovery.ports.empty() ? 1 : 0;
}

int runDatecsComEnvironment(const ToolContext& ctx) {
    core::AppConfig config;
    int exitCode = 0;
    if (!loadCliConfig(ctx, 2, config, exitCode)) return exitCode;
    // The ports are discovered afresh on each run, so the report compares the configuration with
    // what is present now.
    const dd::ComEnvironmentReport report = dd::checkComEnvironment(config, dd::discoverComPorts());
    ctx.out << dd::formatComEnvironmentReport(report);
    ctx.out.flush();
    if (!report.ok || !report.errors.empty()) return 10;
    // Success needs both a COM configuration and its port among those seen; a TCP configuration
    // therefore ends with 1 even when the machine has serial ports.
    return config.connectionType == core::ConnectionKind::COM && report.configuredPortSeen ? 0 : 1;
}

int runDatecsSuggestComTestConfig(const ToolContext& ctx) {
    const dd::ComPortDiscoveryResult discovery = dd::discoverComPorts();
    ctx.out << dd::formatComPortDiscoveryReport(discovery);
    // Checked before the port count, because a list from a failed discovery could be incomplete
    // and make one port look like the only choice.
    if (!discovery.ok || !discovery.errors.empty()) {
        ctx.out.flush();
        return 10;
    }
    if (discovery.ports.empty()) {
        ctx.out << "No COM ports found. Config was not written.\n";
        ctx.out.flush();
        return 1;
    }
    // A configuration is written only when exactly one port exists. With two or more the tool does
    // not pick one; it names the command that takes an explicit port and ends with 1.
    if (discovery.ports.size() == 1) return writeComTestConfig(ctx, discovery.ports.front().portName);
    ctx.out << "Multiple COM ports found. Choose one explicitly using:\n"
            << "  Zelvane.exe --datecs-write-com-test-config <path> <COMx>\n";
    ctx.out.flush();
    return 1;
}

int runComOpenTest(const ToolContext& ctx) {
    std::int32_t baudRate = kDefaultProbeBaudRate;
    // Without argument 3 the default of 115200 stays in place. When the argument is present it
    // must be valid, so a mistyped speed ends with 10 and never falls back to the default.
    if (ctx.has(3) && parseBaudRateArgument(ctx.text(3), baudRate) != 0) {
        ctx.err << "Invalid baudRate: " << ctx.text(3) << '\n';
        return 10;
    }
    const std::string port = ctx.text(2);
    // The probe refuses anything but a COM port name without opening it.
    const dd::ComOpenProbeResult probe = dd::probeComOpen({port, baudRate, 1000});
    ctx.out << dd::formatComOpenProbeReport(probe);
    ctx.out.flush();
    // Evaluated after the report is printed, so a bad name still gets its probe report but ends
    // with 10, which sets wrong input apart from a valid port that failed to open.
    if (port.empty() || !dd::isValidComPortName(port)) return 10;
    // A port that opened but refused its configuration (a speed it does not
    // take) cannot be used: that is no success.
    return probe.opened && probe.configured && probe.closed ? 0 : 1;
}

int runDatecsComOpenTestCommand(const ToolContext& ctx) {
    core::AppConfig config;
    int exitCode = 0;
    if (!loadCliConfig(ctx, 2, config, exitCode)) return exitCode;
    // The configuration path as typed goes along with the loaded settings.
    const dd::DatecsComOpenTestResult result = dd::runDatecsComOpenTest(config, ctx.text(2));
    ctx.out << dd::formatDatecsComOpenTestReport(result);
    ctx.out.flush();
    // Listed errors give 10 even if ok is set; a test that is not ok but lists none gives 1.
    if (!result.errors.empty()) return 10;
    return result.ok ? 0 : 1;
}

}  // namespace zlv::app
