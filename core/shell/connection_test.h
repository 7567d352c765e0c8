#pragma once
// Classifying and describing a read-only check of the configured register:
// shared by the connection test, the identity probe, the start admission
// and the settings window.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/config/app_config.h"
#include "core/config/device_link_names.h"
#include "core/shell/main_window_status.h"
#include "device/datecs/device_identity.h"

namespace zlv::shell {

enum class ConnectionTestStatus : std::int32_t {
    Connected = 0,
    ConnectionFailed = 1,
    DeviceResponseError = 2,
    PortUnavailable = 3,
};

// "Connected", "ConnectionFailed", "DeviceResponseError", "PortUnavailable".
std::string_view connectionTestStatusName(ConnectionTestStatus status);

// The port not reached: PortUnavailable; identity read and answer: Connected;
// a classification with "transport" or "port" (lower case): ConnectionFailed;
// otherwise DeviceResponseError.
ConnectionTestStatus classifyConnectionTest(bool portReached, bool identityOk, bool answered,
                                            std::string_view classification);

struct DeviceIdentityCheck {
    bool identified = false;
    ConnectionTestStatus status = ConnectionTestStatus::ConnectionFailed;
    std::string model;
    std::string fiscalNumber;
    std::string deviceNumber;  // out device number, else the fiscal number
    std::string serialNumber;
    bool hasDeviceNumber = false;  // read ok and a number that is not all zeros
    std::string message;
};

DeviceIdentityCheck makeDeviceIdentityCheck(const device::datecs::DatecsDeviceIdentity& identity);
// Copies the check into the summary (empty texts keep the old values) and
// returns whether the register's number is known.
bool applyIdentityCheck(DeviceSummary& device, const DeviceIdentityCheck& check);

struct EndpointDescription {
    device::datecs::DatecsTransportConnectionType kind =
        device::datecs::DatecsTransportConnectionType::COM;  // TCP or COM
    std::string endpointText;
    std::string comPort;
    std::int32_t baudRate = 0;
};
EndpointDescription describeEndpoint(const core::AppConfig& settings);

// The trimmed model and the number joined by " · ", or whichever is there.
std::string deviceIdentityLabel(std::string_view model, std::string_view number);

std::u16string tcpConnectionText(ConnectionTestStatus status, std::string_view host, std::int32_t port,
                                 std::string_view language);

// What a connection check learned of the register (the settings window keeps
// one of these per tested endpoint).
struct DeviceEndpoint {
    bool tested = false;
    ConnectionTestStatus status = ConnectionTestStatus::ConnectionFailed;
    std::string manufacturer;
    std::string model;
    std::string comPort;
    std::int32_t baudRate = 0;
    std::string deviceNumber;
    std::string serialNumber;
    bool isTcp = false;
    std::string tcpHost;
    std::int32_t tcpPort = 0;
    bool notFiscalized = false;  // the register said it is not fiscalised
};

// The lines of the "Device information" dialog, joined by CR LF.
std::u16string connectionCheckSummaryText(const DeviceEndpoint& endpoint, std::string_view language);

}  // namespace zlv::shell
