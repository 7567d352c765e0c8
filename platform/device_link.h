#pragma once
// The wire to the register: one open serial port or TCP connection, and the
// operating system's ways of opening one. Every byte that goes to or comes
// from a register passes through a DeviceConnection; nothing above this
// interface calls the operating system for device I/O.
//
// A connection does four whole tasks: write a frame within a time limit,
// read what arrives within a time limit, drop input that is already waiting,
// and close. Errors are reported as Windows system error codes on every
// platform (the POSIX back end maps errno onto them), because the reports
// and their callers key on those codes: 10060 is a time-out, 10061 a refused
// connection, 10054 a reset, 2 a missing device, 5 access denied.
//
// The session layer (device/datecs) decides the time limits and the
// deadlines; a connection only honours the limit of the one call it is in.
// Time-outs are whole milliseconds; a limit below 1 counts as 1.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zlv::platform {

inline constexpr std::uint32_t kWin32ErrorTimeout = 1460;      // ERROR_TIMEOUT
inline constexpr std::uint32_t kWsaTimedOut = 10060;           // WSAETIMEDOUT
inline constexpr std::uint32_t kWsaConnectionRefused = 10061;  // WSAECONNREFUSED
inline constexpr std::uint32_t kWsaConnectionReset = 10054;    // WSAECONNRESET

// The outcome of one write or one read.
struct LinkIoResult {
    bool ok = false;              // the call itself succeeded (a read that timed out with no byte is ok)
    std::int32_t bytes = 0;       // bytes written, or bytes appended by a read
    bool timedOut = false;        // the limit passed before the whole write / before any byte
    bool peerClosed = false;      // the other end closed the connection (TCP read of 0 bytes)
    std::uint32_t errorCode = 0;  // when !ok (or timedOut on a TCP write): the Windows error code
};

class DeviceConnection {
public:
    virtual ~DeviceConnection() = default;

    // Writes all of bytes, waiting at most timeoutMs. A short write is
    // reported with ok false (serial) or timedOut (TCP), bytes = what went.
    virtual LinkIoResult write(std::span<const std::uint8_t> bytes, std::int32_t timeoutMs) = 0;

    // Waits at most timeoutMs for the first byte, then appends to out what
    // has arrived, at most maxBytes, without waiting for more. A serial read
    // that sees nothing returns ok with 0 bytes and timedOut; a TCP read
    // reports timedOut with errorCode 10060, and peerClosed when the peer
    // has closed the connection.
    virtual LinkIoResult read(std::vector<std::uint8_t>& out, std::int32_t maxBytes, std::int32_t timeoutMs) = 0;

    // Drops input that arrived and was not read yet (a late answer).
    virtual void discardInput() = 0;

    // Releases the port or socket. Harmless when already closed.
    virtual void close() = 0;
};

// Which step of an open failed; the session layer words its message from it.
enum class LinkOpenStage : std::int32_t {
    Opened = 0,
    Open = 1,       // serial: the device could not be opened
    Configure = 2,  // serial: line settings or time-outs refused; TCP: socket options refused
    Resolve = 3,    // TCP: the host could not be resolved
    Connect = 4,    // TCP: no address connected (10060 when the time ran out)
};

struct LinkOpenResult {
    LinkOpenStage stage = LinkOpenStage::Open;
    std::uint32_t errorCode = 0;
    std::unique_ptr<DeviceConnection> connection;  // set only when stage is Opened
};

// A serial port by name: "COMn" (upper case, n >= 1, already checked by the
// caller), 8 data bits, no parity, one stop bit, no flow control, DTR and RTS
// off; readTimeoutMs and writeTimeoutMs are the port's initial time-outs.
// Windows opens "\\.\COMn". POSIX maps the name through the environment
// variable ZELVANE_<name> (ZELVANE_COM7=/dev/pts/4); without one the port
// does not exist (error 2).
LinkOpenResult openSerialPort(const std::string& portName, std::int32_t baudRate, std::int32_t readTimeoutMs,
                              std::int32_t writeTimeoutMs);

// A TCP connection to an IPv4 literal host and port, connected without
// blocking for at most connectTimeoutMs, with TCP_NODELAY, SO_KEEPALIVE and
// the given receive and send time-outs. The network library must have been
// started (startNetwork).
LinkOpenResult openTcpConnection(const std::string& host, std::int32_t port, std::int32_t connectTimeoutMs,
                                 std::int32_t receiveTimeoutMs, std::int32_t sendTimeoutMs);

// The network library (Winsock 2.2 on Windows; nothing on POSIX). The
// session layer keeps the process-wide reference count and calls these on
// the first open and the last close.
bool startNetwork(std::uint32_t& errorCode);
void stopNetwork();

// The system's text for an error code is systemErrorText (platform/atomic_fs.h).

}  // namespace zlv::platform
