/*
 * Pins how a page number, log lines and a register summary turn into the values the settings side
 * uses. The register cases start from one connected serial summary and change only a few fields,
 * so each shows which field decides the result. A summary first becomes a snapshot with a baud
 * rate, and the snapshot then becomes an endpoint, either directly or only when it matches a
 * configuration.
 */
#include "core/shell/settings_handoff.h"

#include <gtest/gtest.h>

namespace zlv::shell {
namespace {

// A number that names no page, above the range (7) or below it (-1), opens CashRegister instead of
// becoming an enumerator that does not exist.
TEST(SettingsHandoff, PageOutsideRangeOpensCashRegister) {
    EXPECT_EQ(settingsPageFromValue(3), SettingsInitialPage::Testing);
    EXPECT_EQ(settingsPageFromValue(4), SettingsInitialPage::Application);
    EXPECT_EQ(settingsPageFromValue(7), SettingsInitialPage::CashRegister);
    EXPECT_EQ(settingsPageFromValue(-1), SettingsInitialPage::CashRegister);
}

TEST(SettingsHandoff, TraceLines) {
    EXPECT_EQ(formatSettingsQrTrace("before-open-settings", true, 42), "before-open-settings appQr=1 revision=42");
    EXPECT_EQ(logSettingsSessionCreate(false, true), "settings-session-create sourceQr=0 modelQr=1");
    EXPECT_TRUE(isEmptyOrAllZeros(""));
    EXPECT_TRUE(isEmptyOrAllZeros("0000"));
    EXPECT_FALSE(isEmptyOrAllZeros("0001"));
    // Nothing is trimmed: a leading space makes the text neither empty nor all zeros.
    EXPECT_FALSE(isEmptyOrAllZeros(" 0"));
}

DeviceSummary connectedSerial() {
    DeviceSummary d;
    d.identified = true;
    d.connectionText = "Connected";
    d.deviceModel = "FP-700";
    d.comPort = "COM3";
    d.deviceEcc = "DT123456";
    return d;
}

// A number of zeros counts as none, so the probed one takes its place in the snapshot, and the
// endpoint built from that snapshot carries it on.
TEST(SettingsHandoff, ZeroDeviceNumberFallsBackToProbedNumber) {
    DeviceSummary d = connectedSerial();
    d.deviceEcc = "00000000";
    d.probedDeviceEcc = "DT999";
    const DeviceSummarySnapshot s = deviceSummarySnapshot(d, 9600);
    EXPECT_EQ(s.deviceNumber, "DT999");
    EXPECT_EQ(s.baudRate, 9600);
    const DeviceEndpoint e = deviceEndpointFromSummary(s);
    EXPECT_TRUE(e.tested);
    EXPECT_EQ(e.status, ConnectionTestStatus::Connected);
    EXPECT_EQ(e.manufacturer, "DATECS");
    EXPECT_EQ(e.deviceNumber, "DT999");
}

TEST(SettingsHandoff, EndpointKnownOnlyForTheConfiguredConnection) {
    core::AppConfig serial;
    serial.connectionType = zlv::core::ConnectionKind::COM;
    serial.comPort = "COM3";
    core::AppConfig tcp;
    tcp.connectionType = zlv::core::ConnectionKind::TCP;
    tcp.tcpHost = "10.0.0.5";
    tcp.tcpPort = 4999;
    core::AppConfig ble = serial;
    // Copied from the serial settings with COM3 kept, so the Bluetooth case fails on the
    // connection kind alone.
    ble.connectionType = zlv::core::ConnectionKind::BLE;

    DeviceSummary tcpDevice = connectedSerial();
    tcpDevice.isTcp = true;
    tcpDevice.comPort.clear();
    tcpDevice.tcpHost = "10.0.0.5";
    tcpDevice.tcpPort = 4999;
    DeviceSummary otherHost = tcpDevice;
    otherHost.tcpHost = "10.0.0.6";
    DeviceSummary otherPort = connectedSerial();
    otherPort.comPort = "COM4";
    DeviceSummary notConnected = connectedSerial();
    notConnected.connectionText = "ConnectionFailed";
    DeviceSummary noNumber = connectedSerial();
    // Zeros again, but with no probed number to fall back on, so no endpoint is given although
    // port and state match.
    noNumber.deviceEcc = "0000";

    struct Case {
        const char* name;
        DeviceSummary device;
        core::AppConfig config;
        bool known;
    };
    const Case cases[] = {
        {"serial same port", connectedSerial(), serial, true},
        {"serial other port", otherPort, serial, false},
        {"tcp same host", tcpDevice, tcp, true},
        {"tcp other host", otherHost, tcp, false},
        {"tcp register, serial settings", tcpDevice, serial, false},
        {"bluetooth never", connectedSerial(), ble, false},
        {"not connected", notConnected, serial, false},
        {"no number", noNumber, serial, false},
    };
    for (const Case& c : cases) {
        const auto endpoint = connectedEndpointFor(deviceSummarySnapshot(c.device, 115200), c.config);
        EXPECT_EQ(endpoint.has_value(), c.known) << c.name;
    }
}

}  // namespace
}  // namespace zlv::shell
