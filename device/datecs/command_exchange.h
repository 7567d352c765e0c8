#pragma once
// The single read-only command exchange: one DATECS command sent, one answer
// read, under deviceIoMutex, over the configured serial port or a fresh TCP
// connection, with one raw exchange log record for every exchange that
// reached the connection. A command that may change the register's state is
// refused before anything is opened; nothing is ever retried.
//
// Also here: the request validation that guards it, the small helpers that
// choose framing and connection kind and label the endpoint, the answer
// field splitter and the text report of the command-line read tools.

#include <cstdint>
#include <string>
#include <vector>

#include "core/config/app_config.h"
#include "device/datecs/command_catalog.h"
#include "device/datecs/device_clock.h"
#include "device/datecs/serial_session.h"
#include "device/datecs/simplified_frame.h"
#include "device/datecs/status_decode.h"
#include "device/datecs/v1_frame.h"

namespace zlv::device::datecs {

// The value of DatecsCommandExchangeRequest::sequence that asks the exchange
// to take the next number of the process-wide counter (device_io.h). Any
// other value is used as given.
inline constexpr std::int32_t kTakeNextDatecsSequence = -1;

struct DatecsCommandExchangeRequest {
    core::AppConfig settings;
    std::string origin;
    std::int32_t commandCode = 0;
    std::string payload;
    std::int32_t sequence = kTakeNextDatecsSequence;
    std::int32_t responseTimeoutMs = 3000;
    std::int32_t writeTimeoutMs = 1000;
    std::int32_t maxResponseBytes = 512;
    bool checkClockDrift = false;
    std::int32_t clockDriftThresholdMinutes = 15;
    bool allowAnyReadOnlyCommand = false;

    // The variant is "V1" in any letter case, or empty.
    bool usesV1Framing() const;
};

struct DatecsCommandExchangeResult {
    bool ok = false;
    bool commandAllowed = false;
    std::string message;
    std::string protocolVariant;
    std::int32_t commandCode = 0;
    std::string commandName;
    DatecsCommandSafety safety = DatecsCommandSafety::Unknown;
    DatecsFrameBuildResult simplifiedRequest;
    DatecsV1FrameBuildResult v1Request;
    SerialSessionReport session;
    DatecsTransportConnectionType transportKind = DatecsTransportConnectionType::COM;
    std::string endpoint;
    bool peerDisconnected = false;
    DatecsFrameParseResult simplifiedResponse;
    DatecsV1ResponseParse v1Response;
    bool parseOk = false;
    bool receivedNak = false;
    bool receivedSyn = false;
    bool statusDecoded = false;
    DatecsStatusFlagDecode statusFlags;
    DatecsStatusDecode statusDecode;
    DatecsResponseDecode responseDecode;
    bool clockParseAttempted = false;
    DatecsClockParseResult clockParse;
    bool clockDriftChecked = false;
    DatecsClockDriftCheck clockDrift;
    bool rawLogWritten = false;
    std::string rawLogPath;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;

    bool isZReportRequired24h() const;
    int readOnlyExitCode() const;
    int clockReadExitCode() const;
};

DatecsCommandExchangeResult exchangeDatecsCommand(const DatecsCommandExchangeRequest& request);
// Command 62 with the clock-drift check (15 minutes), default timings.
DatecsCommandExchangeResult exchangeDatecsCommandForSettings(const core::AppConfig& settings,
                                                             const std::string& origin);

struct DatecsExchangeRequestCheck {
    bool configOk = false;
    bool commandAllowed = false;
    bool blocked = false;
    std::string commandName;
    DatecsCommandSafety safety = DatecsCommandSafety::Unknown;
    std::vector<std::string> errors;
    std::vector<std::string> notes;
};

// Sends only the catalog's SafeReadOnly commands (none of which changes the
// register's fiscal state). Also refuses command 255 with a value field (a parameter write): only its
// read form "name TAB [index] TAB TAB" may go out through the exchange.
DatecsExchangeRequestCheck validateDatecsExchangeRequest(const core::AppConfig& settings, std::int32_t commandCode,
                                                         bool allowAnyReadOnlyCommand, const std::string& payload = {});
// connectionType is exactly "TCP".
bool connectionTypeIsTcp(const core::AppConfig& settings);
// "host:port" over TCP, else "COMn@baud".
std::string datecsEndpointText(const core::AppConfig& settings);
// Fields of answer data: the separator keeps empty middle fields; CR and LF
// end a field only when it is not empty; leading separators are skipped,
// a trailing one adds nothing; only printable ASCII is kept.
std::vector<std::string> splitResponseFields(const std::vector<std::uint8_t>& data, char separator);

std::string formatReadOnlyExchangeReport(const DatecsCommandExchangeResult& result);

}  // namespace zlv::device::datecs
