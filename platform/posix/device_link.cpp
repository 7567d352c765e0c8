// POSIX back end of the device link: a "COMn" name mapped to a tty or pty
// through the environment (ZELVANE_COMn=/dev/pts/4), opened raw 8N1 with
// poll() per read; TCP sockets connected without blocking, MSG_NOSIGNAL on
// every send so that a peer that goes away cannot kill the process. Errors
// are mapped onto the Windows codes the session layer keys on.

#include "platform/device_link.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "platform/posix/errno_map.h"

namespace zlv::platform {
namespace {

// Codes set by hand where no errno describes the failure, as with an unset variable or an unlisted
// baud rate, or where the mapped code would be the wrong one.
constexpr std::uint32_t kErrorFileNotFound = 2;
constexpr std::uint32_t kErrorAccessDenied = 5;
constexpr std::uint32_t kErrorInvalidParameter = 87;
constexpr std::uint32_t kWsaHostNotFound = 11001;

// Call it straight after the failing call: a later one, close included, may change errno.
std::uint32_t lastError() { return posix::win32CodeFromErrno(errno); }

// A steady clock keeps deadlines right when the system time is changed.
std::int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Waits for events on fd until deadlineMs; 1 ready, 0 time-out, -1 error.
int waitFor(int fd, short events, std::int64_t deadlineMs, short* revents = nullptr) {
    // The time left is worked out afresh on each pass, so signals cannot stretch the wait: with a
    // deadline at 5000 and a signal at 4200, the next poll waits 800 ms. A deadline already past
    // still polls once with 0, which finds a descriptor that is ready now.
    for (;;) {
        const std::int64_t left = deadlineMs - steadyMs();
        pollfd p{fd, events, 0};
        const int rc = ::poll(&p, 1, static_cast<int>(left < 0 ? 0 : left));
        if (rc < 0 && errno == EINTR) continue;
        if (revents) *revents = p.revents;
        // Ready also covers POLLERR and POLLHUP, which poll reports unasked; the read or write
        // that follows then shows the actual state.
        return rc < 0 ? -1 : (rc == 0 ? 0 : 1);
    }
}

// Termios takes speed constants rather than plain numbers. For a rate not listed, out stays as it
// was.
bool baudConstant(std::int32_t baud, speed_t& out) {
    switch (baud) {
        case 1200: out = B1200; return true;
        case 2400: out = B2400; return true;
        case 4800: out = B4800; return true;
        case 9600: out = B9600; return true;
        case 19200: out = B19200; return true;
        case 38400: out = B38400; return true;
        case 57600: out = B57600; return true;
        case 115200: out = B115200; return true;
        case 230400: out = B230400; return true;
        default: return false;
    }
}

// A connection over one file descriptor, closed with it.
class FdConnection : public DeviceConnection {
public:
    // Takes over the descriptor; the code that opened it must not close it afterwards.
    explicit FdConnection(int fd) : fd_(fd) {}
    // The class is named because a virtual call in a destructor would not reach a derived class
    // anyway.
    ~FdConnection() override { FdConnection::close(); }
    // A copy would close the same descriptor twice, and by then the number might belong to another
    // file.
    FdConnection(const FdConnection&) = delete;
    FdConnection& operator=(const FdConnection&) = delete;

    // May be called repeatedly: -1 marks the connection as closed, so the destructor does nothing
    // after an explicit close.
    void close() override {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

protected:
    int fd_;
};

class SerialConnection final : public FdConnection {
public:
    using FdConnection::FdConnection;

    // Tries to write first and polls only when the device's buffer is full. One deadline covers
    // the whole buffer, and a timeout below 1 ms counts as 1.
    LinkIoResult write(std::span<const std::uint8_t> bytes, std::int32_t timeoutMs) override {
        LinkIoResult r;
        const std::int64_t deadline = steadyMs() + (timeoutMs < 1 ? 1 : timeoutMs);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                r.errorCode = lastError();
                r.bytes = static_cast<std::int32_t>(done);
                return r;
            }
            // Reached when the device takes no bytes for now; the loop tries again once there is
            // room.
            const int w = waitFor(fd_, POLLOUT, deadline);
            if (w <= 0) {
                // On a time-out, bytes tells how much had been accepted before the deadline, so a
                // partial write can be told from none at all.
                r.timedOut = w == 0;
                r.errorCode = w == 0 ? kWin32ErrorTimeout : lastError();
                r.bytes = static_cast<std::int32_t>(done);
                return r;
            }
        }
        r.ok = true;
        r.bytes = static_cast<std::int32_t>(done);
        return r;
    }

    // Makes at most one read and appends to out without clearing it. Silence on the line is a
    // normal result here: a time-out gives ok with timedOut set and no error code, unlike the TCP
    // read.
    LinkIoResult read(std::vector<std::uint8_t>& out, std::int32_t maxBytes, std::int32_t timeoutMs) override {
        LinkIoResult r;
        const int w = waitFor(fd_, POLLIN, steadyMs() + (timeoutMs < 1 ? 1 : timeoutMs));
        if (w < 0) {
            r.errorCode = lastError();
            return r;
        }
        r.ok = true;
        if (w == 0) {
            r.timedOut = true;
            return r;
        }
        std::uint8_t buffer[256];
        // Keeps the request between 1 and the buffer size: 0 becomes 1, and 1000 becomes 256. More
        // data stays queued for the next call.
        const std::size_t want = static_cast<std::size_t>(maxBytes < 1 ? 1 : (maxBytes > 256 ? 256 : maxBytes));
        const ssize_t n = ::read(fd_, buffer, want);
        // EAGAIN or EINTR after a successful poll is no failure: ok stays true with bytes left at
        // 0.
        if (n > 0) {
            out.insert(out.end(), buffer, buffer + n);
            r.bytes = static_cast<std::int32_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            r.ok = false;
            r.errorCode = lastError();
        }
        return r;
    }

    void discardInput() override {
        // Drops bytes that have been received but not yet read; output still waiting to be sent is
        // kept.
        if (fd_ >= 0) ::tcflush(fd_, TCIFLUSH);
    }
};

class TcpConnection final : public FdConnection {
public:
    using FdConnection::FdConnection;

    // Waits for room before every send, under one deadline for the whole buffer. After a time-out
    // or error, bytes still holds the count accepted by the socket, which does not mean the peer
    // has received them.
    LinkIoResult write(std::span<const std::uint8_t> bytes, std::int32_t timeoutMs) override {
        LinkIoResult r;
        const std::int64_t deadline = steadyMs() + (timeoutMs < 1 ? 1 : timeoutMs);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const int w = waitFor(fd_, POLLOUT, deadline);
            if (w == 0) {
                r.timedOut = true;
                r.errorCode = kWsaTimedOut;
                break;
            }
            if (w < 0) {
                r.errorCode = lastError();
                break;
            }
            // MSG_DONTWAIT leaves all waiting to waitFor, so a full send buffer cannot hold the
            // call past its deadline.
            const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n == 0) {
                r.ok = true;  // a send that sent nothing
                break;
            }
            // Readiness can be gone by the time of the send; the loop polls again with the same
            // deadline.
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            r.errorCode = lastError();
            break;
        }
        r.bytes = static_cast<std::int32_t>(done);
        // This also makes an empty buffer succeed, as the loop is then never entered.
        if (done == bytes.size()) r.ok = true;
        return r;
    }

    // Appends the result of a single successful recv to out. A time-out is a failure here, with ok
    // false and kWsaTimedOut, whereas the serial read reports it with ok true.
    LinkIoResult read(std::vector<std::uint8_t>& out, std::int32_t maxBytes, std::int32_t timeoutMs) override {
        LinkIoResult r;
        const int w = waitFor(fd_, POLLIN, steadyMs() + (timeoutMs < 1 ? 1 : timeoutMs));
        if (w == 0) {
            r.timedOut = true;
            r.errorCode = kWsaTimedOut;
            return r;
        }
        if (w < 0) {
            r.errorCode = lastError();
            return r;
        }
        std::uint8_t buffer[256];
        const std::size_t want = static_cast<std::size_t>(maxBytes < 1 ? 1 : (maxBytes > 256 ? 256 : maxBytes));
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, want, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) {
                out.insert(out.end(), buffer, buffer + n);
                r.ok = true;
                r.bytes = static_cast<std::int32_t>(n);
            } else if (n == 0) {
                // Zero bytes from recv mean that the peer has ended its sending side in order.
                // That is ok with peerClosed set, so callers must check the flag and not just the
                // byte count.
                r.ok = true;
                r.peerClosed = true;
            } else if (errno == EINTR) {
                continue;
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // The socket was reported ready but holds no data after all; this is passed on as
                // a time-out even though the deadline may not have come.
                r.timedOut = true;
                r.errorCode = kWsaTimedOut;
            } else {
                r.errorCode = lastError();
            }
            return r;
        }
    }

    void discardInput() override {
        std::uint8_t buffer[256];
        // Reads and drops until nothing is queued, the peer has closed or an error occurs. It
        // never waits, so bytes still on their way arrive after it.
        while (fd_ >= 0 && ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT | MSG_NOSIGNAL) > 0) {
        }
    }
};

// Splits the milliseconds for timeval: 1500 becomes 1 s and 500000 us. The minimum of 1 matters
// because a zero timeval would switch the timeout off. ok is only ever cleared, so one flag can
// gather the outcome of several calls.
void setTimeout(int fd, int option, std::int32_t ms, bool& ok) {
    if (ms < 1) ms = 1;
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    if (::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) != 0) ok = false;
}

}  // namespace

// Looks the device up, opens it, locks it and then sets the line. The stage in the result tells
// how far it got: Open up to the lock, Configure for the line settings. Until the connection
// object exists, each failure path has to close fd itself.
LinkOpenResult openSerialPort(const std::string& portName, std::int32_t baudRate, std::int32_t, std::int32_t) {
    LinkOpenResult r;
    const std::string variable = "ZELVANE_" + portName;
    const char* path = std::getenv(variable.c_str());
    if (path == nullptr || *path == '\0') {
        r.stage = LinkOpenStage::Open;
        r.errorCode = kErrorFileNotFound;
        return r;
    }
    // O_NONBLOCK keeps open from waiting for a carrier and lets read and write return at once,
    // which the poll-based connection relies on. O_NOCTTY stops the device from becoming the
    // process's controlling terminal.
    const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        r.stage = LinkOpenStage::Open;
        r.errorCode = lastError();
        return r;
    }
    // Exclusive, as Windows opens a COM port: TIOCEXCL for other openers of
    // the device, a lock for other processes of this program.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        r.stage = LinkOpenStage::Open;
        // EWOULDBLOCK means that the lock is held elsewhere. It is reported as access denied,
        // since the errno table would turn it into the socket code 10035. errno is read before
        // close can change it.
        r.errorCode = errno == EWOULDBLOCK ? kErrorAccessDenied : lastError();
        ::close(fd);
        return r;
    }
    termios tio{};
    speed_t speed = B115200;
    bool configured = ::tcgetattr(fd, &tio) == 0;
    std::uint32_t configureError = configured ? 0 : lastError();
    // An unlisted rate is refused with code 87 rather than replaced by a near one.
    if (configured && !baudConstant(baudRate, speed)) {
        configured = false;
        configureError = kErrorInvalidParameter;
    }
    if (configured) {
        ::cfmakeraw(&tio);
        // Together with CS8 this gives 8 data bits, no parity, one stop bit and no RTS/CTS flow
        // control.
        tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
        // CLOCAL ignores the modem status lines, so a device that raises no carrier still works;
        // CREAD turns the receiver on.
        tio.c_cflag |= CS8 | CLOCAL | CREAD;
        // Without software flow control, the bytes 0x11 and 0x13 pass as data instead of pausing
        // the line.
        tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        // With both at 0 a read returns at once with whatever is there, so the time-out is decided
        // by poll alone.
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        ::cfsetispeed(&tio, speed);
        ::cfsetospeed(&tio, speed);
        if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
            configured = false;
            configureError = lastError();
        }
    }
    if (!configured) {
        r.stage = LinkOpenStage::Configure;
        r.errorCode = configureError;
        ::close(fd);
        return r;
    }
    // DTR and RTS off; a pty refuses modem lines, which is fine.
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)::ioctl(fd, TIOCMBIC, &lines);
    ::tcflush(fd, TCIOFLUSH);
    r.stage = LinkOpenStage::Opened;
    // From here on the connection owns fd and closes it.
    r.connection = std::make_unique<SerialConnection>(fd);
    return r;
}

// Tries the resolved addresses in turn and keeps the first that connects, then sets the socket
// options. The stage tells which part failed: Resolve, Connect or Configure.
LinkOpenResult openTcpConnection(const std::string& host, std::int32_t port, std::int32_t connectTimeoutMs,
                                 std::int32_t receiveTimeoutMs, std::int32_t sendTimeoutMs) {
    LinkOpenResult r;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // Only numeric addresses are accepted, so no name lookup can hold up the call; "localhost"
    // fails at the Resolve stage with 11001.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0 || list == nullptr) {
        r.stage = LinkOpenStage::Resolve;
        r.errorCode = kWsaHostNotFound;
        return r;
    }
    int fd = -1;
    // Holds the reason of the latest failed attempt, so with several addresses the result
    // describes the last one tried.
    std::uint32_t lastCode = kWsaTimedOut;
    for (addrinfo* a = list; a != nullptr && fd < 0; a = a->ai_next) {
        const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (s < 0) {
            lastCode = lastError();
            continue;
        }
        bool connected = ::connect(s, a->ai_addr, a->ai_addrlen) == 0;
        if (!connected && (errno == EINPROGRESS || errno == EAGAIN)) {
            // Each address gets the full connect timeout, so the total wait can be that timeout
            // times the number of addresses.
            const int w = waitFor(s, POLLOUT, steadyMs() + (connectTimeoutMs < 1 ? 1 : connectTimeoutMs));
            if (w == 0) {
                lastCode = kWsaTimedOut;
            } else if (w < 0) {
                lastCode = lastError();
            } else {
                // A socket turns writable when the connect ends, whether it succeeded or not.
                // SO_ERROR tells which: 0 for connected, otherwise the errno of the failure.
                int pending = 0;
                socklen_t len = sizeof pending;
                if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &pending, &len) != 0) {
                    lastCode = lastError();
                } else if (pending != 0) {
                    lastCode = posix::win32CodeFromErrno(pending);
                } else {
                    connected = true;
                }
            }
        } else if (!connected) {
            lastCode = lastError();
        }
        // The socket either becomes fd, which also ends the loop, or is closed before the next
        // address is tried.
        if (connected) {
            fd = s;
        } else {
            ::close(s);
        }
    }
    ::freeaddrinfo(list);
    if (fd < 0) {
        r.stage = LinkOpenStage::Connect;
        r.errorCode = lastCode;
        return r;
    }
    // TCP_NODELAY sends small writes without waiting to combine them, and SO_KEEPALIVE lets the
    // system notice a peer that vanished while the line is idle.
    const int one = 1;
    bool ok = ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0 &&
              ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one) == 0;
    setTimeout(fd, SO_RCVTIMEO, receiveTimeoutMs, ok);
    setTimeout(fd, SO_SNDTIMEO, sendTimeoutMs, ok);
    if (!ok) {
        r.stage = LinkOpenStage::Configure;
        r.errorCode = lastError();
        ::close(fd);
        return r;
    }
    r.stage = LinkOpenStage::Opened;
    r.connection = std::make_unique<TcpConnection>(fd);
    return r;
}

// Sockets need no process-wide start-up here, so this succeeds at once and stopNetwork has nothing
// to undo.
bool startNetwork(std::uint32_t& errorCode) {
    errorCode = 0;
    return true;
}

void stopNetwork() {}

}  // namespace zlv::platform
