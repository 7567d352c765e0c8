#pragma once
// The register's identity from command 90 (DiagnosticsInfo): model,
// firmware revision, serial number and the eight-digit fiscal-memory number
// that result files carry as the device number. The read frames in V1 with
// a sequence number from the process-wide counter, holds deviceIoMutex for
// the whole read and writes one raw exchange log record for every read that
// reached the connection.

#include <cstdint>
#include <string>
#include <vector>

#include "core/config/app_config.h"
#include "device/datecs/serial_session.h"

namespace zlv::device::datecs {

struct DatecsDeviceIdentity {
    bool ok = false;
    bool commandSent = false;
    std::int32_t sourceCommand = 90;
    std::string manufacturer = "DATECS";
    std::string model;
    std::string firmwareRevision;
    std::string serialNumber;
    std::string fiscalNumber;
    std::string outDeviceNumber;
    std::string rawResponse;
    // The answer's status bytes; empty without a parsed answer frame.
    std::vector<std::uint8_t> statusBytes;
    std::string classification;  // "OK", "TRANSPORT_ERR", "PROTOCOL_ERR", "CONFIG_ERR" or empty
    std::string message;
    std::string txHex;
    std::string rxHex;
    SerialSessionReport session;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;

    // Comma form: model after the colon of field 0, serial number from
    // field 1, the last eight-digit field as the number (the placeholder
    // 00000000 does not replace a real one).
    bool assignFields(const std::vector<std::string>& fields);
};

// Fixed values of the read.
inline constexpr std::int32_t kIdentityResponseTimeoutMs = 3000;
inline constexpr std::int32_t kIdentityWriteTimeoutMs = 1000;
inline constexpr std::int32_t kIdentityExtendedWaitLimitMs = 60000;
inline constexpr std::int32_t kIdentityMaxKeepAliveFrames = 2000;
inline constexpr std::int32_t kIdentityMaxResponseBytes = 2512;
inline constexpr std::int32_t kIdentityDefaultConnectTimeoutMs = 2000;

// tcpConnectTimeoutMs below 1 means 2000 ms.
DatecsDeviceIdentity readDatecsDeviceIdentity(const core::AppConfig& settings, std::int32_t tcpConnectTimeoutMs);
DatecsDeviceIdentity readDatecsDeviceIdentityOverTcp(const core::AppConfig& settings, std::int32_t tcpConnectTimeoutMs);
DatecsDeviceIdentity decodeDatecsIdentityResponse(const std::vector<std::uint8_t>& data,
                                                  std::vector<std::string>& warnings);
// Tab form: error code 0, model, firmware revision, date, time, checksum,
// switches, serial number and (optionally) the fiscal-memory number.
bool parseDatecsIdentityFields(const std::vector<std::string>& fields, DatecsDeviceIdentity& identity);
bool isEightDigitText(const std::string& text);
// How the device number for result files was settled: the register's, which
// a configured override must match. The caller acts on the outcome, never on
// the wording of the error.
enum class DeviceNumberOutcome : std::int32_t {
    Resolved = 0,
    InvalidOverride = 1,     // the configured override is not eight digits
    IdentityUnreadable = 2,  // the read gave no valid number
    OtherRegister = 3,       // the register is not the one the settings name
};

struct DeviceNumberResolution {
    DeviceNumberOutcome outcome = DeviceNumberOutcome::IdentityUnreadable;
    std::string number;  // the register's number when Resolved, else empty
    std::string error;   // empty when Resolved
};

DeviceNumberResolution resolveDeviceNumber(const core::AppConfig& settings, const DatecsDeviceIdentity& identity);
// The same, as the number or empty with the error appended.
std::string resolveOutDeviceNumber(const core::AppConfig& settings, const DatecsDeviceIdentity& identity,
                                   std::vector<std::string>& errors);
std::string formatDatecsDeviceInformation(const DatecsDeviceIdentity& identity);

}  // namespace zlv::device::datecs
