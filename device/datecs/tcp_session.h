#pragma once
// The TCP session: a register reached over TCP/IP (an IPv4 literal host).
// The network library is started once per process with a reference count;
// the connect does not block longer than its limit; one request frame is
// sent and the answer received with the chunk, completion, keep-alive and
// time-slice rules of the serial session. A receive time-out closes the
// connection, so a late answer is never read as the answer to the next
// command. Every step is recorded in a TcpSessionReport.
//
// Connections come from the device link provider (device_io.h); time is the
// provider's clock. Callers hold deviceIoMutex around the exchange.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/datecs/serial_session.h"
#include "platform/device_link.h"

namespace zlv::device::datecs {

struct TcpSession {
    bool open = false;
    std::string host;
    std::int32_t port = 0;
    std::unique_ptr<platform::DeviceConnection> socket;  // empty when closed
    std::int32_t openCount = 0;
    std::int32_t closeCount = 0;
    std::int32_t exchangeCount = 0;
};

struct TcpExchangeOptions {
    std::vector<std::uint8_t> txBytes;
    std::int32_t responseTimeoutMs = 3000;
    std::int32_t writeTimeoutMs = 1000;
    std::int32_t connectTimeoutMs = 3000;  // carried for the caller
    std::int32_t maxResponseBytes = 512;
    bool useCompletionPredicate = false;
    ByteCompletionPredicate completionPredicate;
    std::int32_t extendedWaitLimitMs = 0;
    std::int32_t maxKeepAliveFrames = 0;
    KeepAliveCounter keepAliveCounter;
};

struct TcpSessionReport {
    bool opened = false;
    bool writeOk = false;
    bool readOk = false;
    bool closed = false;
    bool responseFrameComplete = false;
    bool peerDisconnected = false;
    bool timedOut = false;
    std::string host;
    std::int32_t port = 0;
    std::vector<std::uint8_t> txBytes;
    std::vector<std::uint8_t> rxBytes;
    std::int32_t windowsErrorCode = 0;
    std::string windowsErrorMessage;
    std::string message;
    std::int32_t bytesWritten = 0;
    std::int32_t bytesRead = 0;
    std::int32_t durationMs = 0;
    std::int32_t connectDurationMs = 0;
    std::int32_t writeDurationMs = 0;
    std::int32_t firstByteDurationMs = -1;
    std::int32_t responseFrameCompleteDurationMs = -1;
    std::int32_t commandDurationMs = 0;
    std::int32_t keepAliveFrameCount = 0;
    std::vector<std::int32_t> keepAliveElapsedMs;
    bool keepAliveTimedOut = false;
};

// True for a dotted IPv4 literal (blanks around it allowed); otherwise false
// with "tcp host is empty", "tcp host is malformed" or "tcp host is not an
// IPv4 address" in error.
bool checkTcpHost(const std::string& host, std::string& error);

void openTcpSession(TcpSessionReport& report, TcpSession& session, const std::string& host, std::int32_t port,
                    std::int32_t connectTimeoutMs, std::int32_t receiveTimeoutMs, std::int32_t sendTimeoutMs);
TcpSessionReport tcpExchange(TcpSession& session, const TcpExchangeOptions& options);
void closeTcpSession(TcpSession& session);

// Drops one network start-up reference; the library is stopped when the
// count falls from 1 to 0.
void releaseWinsock();
// The current reference count (for tests and diagnostics).
std::int32_t networkStartupCount();

// host + ":" + port, e.g. 192.168.1.50:3999.
std::string tcpEndpointLabel(const std::string& host, std::int32_t port);
// The system's text for a Windows Sockets code; "Winsock error " and the
// code when the system has none.
std::string winsockErrorText(std::int32_t code);

}  // namespace zlv::device::datecs
