/*
 * Turns the main window's register summary into an endpoint marked as tested, and supplies small
 * page, text and number helpers around that. Data runs one way: deviceSummarySnapshot copies the
 * summary and picks a device number, connectedEndpointFor compares the copy with the configured
 * connection, and a match goes on to deviceEndpointFromSummary. The functions keep no state and
 * work on their arguments alone.
 */
#include "core/shell/settings_handoff.h"

namespace zlv::shell {

SettingsInitialPage settingsPageFromValue(std::int32_t value) {
    // Checked before the cast, so -1 or 5 gives CashRegister instead of an enum value with no
    // named page.
    if (value < 0 || value > 4) return SettingsInitialPage::CashRegister;
    return static_cast<SettingsInitialPage>(value);
}

std::string formatSettingsQrTrace(std::string_view label, bool advertisingQrEnabled, std::uint64_t revision) {
    std::string text(label);
    text += " appQr=";
    text += advertisingQrEnabled ? '1' : '0';
    text += " revision=";
    text += std::to_string(revision);
    return text;
}

std::string logSettingsSessionCreate(bool sourceQr, bool modelQr) {
    std::string text = "settings-session-create sourceQr=";
    text += sourceQr ? '1' : '0';
    text += " modelQr=";
    text += modelQr ? '1' : '0';
    return text;
}

bool isEmptyOrAllZeros(std::string_view text) {
    for (char c : text) {
        if (c != '0') return false;
    }
    return true;
}

DeviceSummarySnapshot deviceSummarySnapshot(const DeviceSummary& device, std::int32_t baudRate) {
    DeviceSummarySnapshot s;
    s.identified = device.identified;
    s.connectionText = device.connectionText;
    s.manufacturer = device.manufacturer;
    s.model = device.deviceModel;
    // With deviceEcc "0000" and probedDeviceEcc "123" the number is "123". When neither holds a
    // usable number, connectedEndpointFor turns the snapshot down later.
    s.deviceNumber = isEmptyOrAllZeros(device.deviceEcc) ? device.probedDeviceEcc : device.deviceEcc;
    s.comPort = device.comPort;
    s.baudRate = baudRate;
    s.isTcp = device.isTcp;
    s.tcpHost = device.tcpHost;
    s.tcpPort = device.tcpPort;
    return s;
}

DeviceEndpoint deviceEndpointFromSummary(const DeviceSummarySnapshot& snapshot) {
    DeviceEndpoint e;
    // No connection test runs here; the caller must have checked the snapshot first, as
    // connectedEndpointFor does.
    e.tested = true;
    e.status = ConnectionTestStatus::Connected;
    e.manufacturer = snapshot.manufacturer.empty() ? std::string("DATECS") : snapshot.manufacturer;
    e.model = snapshot.model;
    e.comPort = snapshot.comPort;
    e.baudRate = snapshot.baudRate;
    e.deviceNumber = snapshot.deviceNumber;
    e.isTcp = snapshot.isTcp;
    e.tcpHost = snapshot.tcpHost;
    e.tcpPort = snapshot.tcpPort;
    return e;
}

std::optional<DeviceEndpoint> connectedEndpointFor(const DeviceSummarySnapshot& snapshot,
                                                   const core::AppConfig& config) {
    if (!snapshot.identified || snapshot.connectionText != "Connected" || isEmptyOrAllZeros(snapshot.deviceNumber)) {
        return std::nullopt;
    }
    const core::ConnectionKind type = config.connectionType;
    bool same = false;
    if (type == core::ConnectionKind::TCP) {
        // An empty host never matches, otherwise two unset hosts would compare equal and pass as
        // the same connection. The COM port test below follows the same rule.
        same = snapshot.isTcp && !snapshot.tcpHost.empty() && snapshot.tcpHost == config.tcpHost &&
               snapshot.tcpPort == config.tcpPort;
    } else if (type == core::ConnectionKind::BLE) {
        same = false;
    } else {
        same = !snapshot.isTcp && !snapshot.comPort.empty() && snapshot.comPort == config.comPort;
    }
    if (!same) return std::nullopt;
    return deviceEndpointFromSummary(snapshot);
}

}  // namespace zlv::shell
