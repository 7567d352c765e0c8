#pragma once
// The serial session: one COM port opened by name with the one line setup
// (KnownGoodV030: 8N1, the configured baud rate, no flow control, DTR and
// RTS off), one request frame written, the answer read in chunks of at most
// 64 bytes until the completion predicate holds, the register falls silent
// or the deadline passes, the deadline stretched while the register sends
// SYN keep-alive bytes up to the command's limit. Every step is recorded in
// a SerialSessionReport; nothing is thrown for an expected failure and
// nothing is ever repeated.
//
// Before each request is written, input already waiting on the port is
// discarded, so that a late answer to an earlier request is never read as
// the answer to this one.
//
// The port is reached through the device link provider (device_io.h); time
// is the provider's clock. Callers hold deviceIoMutex around every open,
// exchange and close.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/config/device_link_names.h"
#include "platform/device_link.h"

namespace zlv::device::datecs {

using ByteCompletionPredicate = std::function<bool(std::span<const std::uint8_t>)>;
using KeepAliveCounter = std::function<std::int32_t(std::span<const std::uint8_t>)>;

// The SYN bytes (0x16) before the first 0x01 of the received bytes.
std::int32_t countSynBeforeFrame(std::span<const std::uint8_t> bytes);
// The completion test of a DATECS answer (isCompleteDatecsV1Response) as a
// predicate that looks at each received byte once. Make a new one for every
// request: it remembers how far it has scanned.
ByteCompletionPredicate datecsV1CompletionPredicate();

struct SerialSession {
    bool open = false;
    bool configured = false;
    std::string portName;
    std::int32_t baudRate = 0;
    std::unique_ptr<platform::DeviceConnection> handle;
    std::int32_t openDurationMs = 0;
    std::int32_t openCount = 0;
    std::int32_t closeCount = 0;
    std::int32_t exchangeCount = 0;
};

struct SerialExchangeOptions {
    std::string portName;
    std::int32_t baudRate = 115200;
    SerialSetupMode setupMode = SerialSetupMode::KnownGoodV030;
    std::vector<std::uint8_t> txBytes;
    std::int32_t responseTimeoutMs = 3000;
    std::int32_t writeTimeoutMs = 1000;
    std::int32_t maxResponseBytes = 512;
    bool useCompletionPredicate = false;
    ByteCompletionPredicate completionPredicate;
    std::int32_t extendedWaitLimitMs = 0;
    std::int32_t maxKeepAliveFrames = 0;
    KeepAliveCounter keepAliveCounter;
};

struct SerialSessionReport {
    bool opened = false;
    bool configured = false;
    bool writeOk = false;
    bool readOk = false;
    bool closed = false;
    bool openAttempted = false;
    bool openOk = false;
    bool configureAttempted = false;
    bool configureSkipped = false;
    bool configureOk = false;
    bool responseFrameComplete = false;
    SerialSetupMode setupMode = SerialSetupMode::KnownGoodV030;
    std::string portName;
    std::int32_t baudRate = 0;
    std::vector<std::uint8_t> txBytes;
    std::vector<std::uint8_t> rxBytes;
    std::uint32_t windowsErrorCode = 0;
    std::string windowsErrorMessage;
    std::string message;
    std::int32_t bytesWritten = 0;
    std::int32_t bytesRead = 0;
    std::int32_t durationMs = 0;
    std::int32_t serialOpenDurationMs = 0;
    std::int32_t writeDurationMs = 0;
    std::int32_t firstByteDurationMs = -1;
    std::int32_t responseFrameCompleteDurationMs = -1;
    std::int32_t postResponseDelayMs = 0;
    std::int32_t commandDurationMs = 0;
    std::int32_t keepAliveFrameCount = 0;
    std::vector<std::int32_t> keepAliveElapsedMs;
    bool keepAliveTimedOut = false;
    std::vector<std::string> warnings;
};

struct ComOpenProbeOptions {
    std::string portName;
    std::int32_t baudRate = 115200;
    std::int32_t timeoutMs = 1000;
};

struct ComOpenProbeResult {
    bool opened = false;
    bool configured = false;
    bool closed = false;
    bool openAttempted = false;
    bool openOk = false;
    bool configureAttempted = false;
    bool configureSkipped = false;
    bool configureOk = false;
    SerialSetupMode setupMode = SerialSetupMode::KnownGoodV030;
    std::string portName;
    std::int32_t baudRate = 0;
    std::string message;
    std::uint32_t windowsErrorCode = 0;
    std::string windowsErrorMessage;
    std::vector<std::string> warnings;
};

// What the reports call the serial port: a Windows COM port in the product,
// the tty a COM name is mapped to in the native build.
#ifdef _WIN32
inline constexpr const char* kSerialPortReportName = "Windows serial port";
#else
inline constexpr const char* kSerialPortReportName = "Serial port";
#endif

// "COM" followed by decimal digits of value 1 or more, in any letter case;
// no blanks, no "\\.\" prefix.
bool isValidComPortName(const std::string& name);

void openSerialSession(SerialSessionReport& report, SerialSession& session, const std::string& portName,
                       std::int32_t baudRate, std::int32_t readTimeoutMs, std::int32_t writeTimeoutMs);
SerialSessionReport serialExchange(SerialSession& session, const SerialExchangeOptions& options);
void closeSerialSession(SerialSession& session);
SerialSessionReport runSerialSession(const SerialExchangeOptions& options);

ComOpenProbeResult probeComOpen(const ComOpenProbeOptions& options);
std::string formatComOpenProbeReport(const ComOpenProbeResult& result);

// The system's text for a Windows error code; empty for 0; "Windows error "
// and the code when the system has none.
std::string windowsErrorText(std::uint32_t code);

}  // namespace zlv::device::datecs
