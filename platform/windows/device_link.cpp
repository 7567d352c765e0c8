// Win32 back end of the device link: COM ports through CreateFileW on
// "\\.\COMn" with the KnownGoodV030 line setup and SetCommTimeouts per
// call; TCP through Winsock 2 with a non-blocking connect.

#include "platform/device_link.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <string>

namespace zlv::platform {
namespace {

// Widens byte by byte, which is correct for ASCII only; no code page or UTF-8 decoding takes
// place.
std::wstring widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// The Windows serial time-outs: a read returns 1 ms after the last byte of
// a burst, or when readTimeoutMs passed without a byte.
bool setSerialTimeouts(HANDLE port, std::int32_t readTimeoutMs, std::int32_t writeTimeoutMs) {
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = 1;
    t.ReadTotalTimeoutMultiplier = 0;
    // At least 1 ms, because a constant of 0 together with a multiplier of 0 turns the total
    // time-out off and a read on a silent line would never return. The write constant below is
    // raised for the same reason.
    t.ReadTotalTimeoutConstant = static_cast<DWORD>(readTimeoutMs < 1 ? 1 : readTimeoutMs);
    t.WriteTotalTimeoutMultiplier = 0;
    t.WriteTotalTimeoutConstant = static_cast<DWORD>(writeTimeoutMs < 1 ? 1 : writeTimeoutMs);
    return SetCommTimeouts(port, &t) != 0;
}

// Owns the port handle from construction until close. SetCommTimeouts sets the read and write
// limits together, so the last value of each is remembered and a write does not disturb the read
// limit, or the reverse.
class SerialConnection final : public DeviceConnection {
public:
    SerialConnection(HANDLE handle, std::int32_t readTimeoutMs, std::int32_t writeTimeoutMs)
        : handle_(handle), readTimeoutMs_(readTimeoutMs), writeTimeoutMs_(writeTimeoutMs) {}
    ~SerialConnection() override { close(); }

    LinkIoResult write(std::span<const std::uint8_t> bytes, std::int32_t timeoutMs) override {
        LinkIoResult r;
        writeTimeoutMs_ = timeoutMs;
        if (!setSerialTimeouts(handle_, readTimeoutMs_, writeTimeoutMs_)) {
            r.errorCode = GetLastError();
            return r;
        }
        DWORD written = 0;
        const BOOL ok = WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        // The count is stored before the result is checked, so a failed write still reports how
        // many bytes went out.
        r.bytes = static_cast<std::int32_t>(written);
        if (!ok) {
            r.errorCode = GetLastError();
            return r;
        }
        // A serial write that runs out of time succeeds in Win32 terms with a short count, so the
        // time-out is recognised by the count and given an error code here.
        if (written < bytes.size()) {
            r.timedOut = true;
            r.errorCode = kWin32ErrorTimeout;
            return r;
        }
        r.ok = true;
        return r;
    }

    LinkIoResult read(std::vector<std::uint8_t>& out, std::int32_t maxBytes, std::int32_t timeoutMs) override {
        LinkIoResult r;
        readTimeoutMs_ = timeoutMs;
        if (!setSerialTimeouts(handle_, readTimeoutMs_, writeTimeoutMs_)) {
            r.errorCode = GetLastError();
            return r;
        }
        std::uint8_t buffer[256];
        // One call asks for 1 to 256 bytes, the size of the buffer: a request for 1000 returns at
        // most 256, and the caller reads again for more.
        const DWORD want = static_cast<DWORD>(maxBytes < 1 ? 1 : (maxBytes > 256 ? 256 : maxBytes));
        DWORD got = 0;
        if (!ReadFile(handle_, buffer, want, &got, nullptr)) {
            r.errorCode = GetLastError();
            return r;
        }
        r.ok = true;
        // Bytes are added after what out already holds, so a caller can collect a message over
        // several reads.
        out.insert(out.end(), buffer, buffer + got);
        r.bytes = static_cast<std::int32_t>(got);
        // A silent line is a successful read with timedOut set. TcpConnection differs: its
        // time-out leaves ok unset and carries an error code.
        r.timedOut = got == 0;
        return r;
    }

    // Drops received bytes not yet read and also ends reads still pending on the port.
    void discardInput() override {
        if (handle_ != INVALID_HANDLE_VALUE) PurgeComm(handle_, PURGE_RXCLEAR | PURGE_RXABORT);
    }

    // May be called more than once: the handle is marked invalid after closing, so the destructor
    // does not close it again.
    void close() override {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
            handle_ = INVALID_HANDLE_VALUE;
        }
    }

private:
    HANDLE handle_;
    std::int32_t readTimeoutMs_;
    std::int32_t writeTimeoutMs_;
};

// Winsock takes these limits as a DWORD in milliseconds, and 0 means wait forever, so anything
// below 1 becomes 1.
bool setSocketTimeouts(SOCKET s, std::int32_t receiveTimeoutMs, std::int32_t sendTimeoutMs) {
    const DWORD rcv = static_cast<DWORD>(receiveTimeoutMs < 1 ? 1 : receiveTimeoutMs);
    const DWORD snd = static_cast<DWORD>(sendTimeoutMs < 1 ? 1 : sendTimeoutMs);
    return setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&rcv), sizeof rcv) == 0 &&
           setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&snd), sizeof snd) == 0;
}

// The TCP counterpart of SerialConnection: it owns a blocking, connected socket and relies on the
// socket time-outs to end a wait. Both limits are kept and set again before each transfer.
class TcpConnection final : public DeviceConnection {
public:
    TcpConnection(SOCKET s, std::int32_t receiveTimeoutMs, std::int32_t sendTimeoutMs)
        : socket_(s), receiveTimeoutMs_(receiveTimeoutMs), sendTimeoutMs_(sendTimeoutMs) {}
    ~TcpConnection() override { close(); }

    LinkIoResult write(std::span<const std::uint8_t> bytes, std::int32_t timeoutMs) override {
        LinkIoResult r;
        sendTimeoutMs_ = timeoutMs;
        if (!setSocketTimeouts(socket_, receiveTimeoutMs_, sendTimeoutMs_)) {
            r.errorCode = static_cast<std::uint32_t>(WSAGetLastError());
            return r;
        }
        std::size_t done = 0;
        // send may accept only part of the data, so the loop goes on from done. The time-out
        // applies to each send, so a write taken in several parts can last longer than timeoutMs.
        while (done < bytes.size()) {
            const int n = send(socket_, reinterpret_cast<const char*>(bytes.data() + done),
                               static_cast<int>(bytes.size() - done), 0);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n == 0) {
                r.ok = true;
                break;
            }
            const int err = WSAGetLastError();
            r.errorCode = static_cast<std::uint32_t>(err);
            r.timedOut = err == WSAETIMEDOUT;
            break;
        }
        // On an error this is the part already accepted by the socket, which the caller must not
        // send again.
        r.bytes = static_cast<std::int32_t>(done);
        // Also covers an empty span, which succeeds without any send.
        if (done == bytes.size()) {
            r.ok = true;
            r.errorCode = 0;
        }
        return r;
    }

    LinkIoResult read(std::vector<std::uint8_t>& out, std::int32_t maxBytes, std::int32_t timeoutMs) override {
        LinkIoResult r;
        receiveTimeoutMs_ = timeoutMs;
        if (!setSocketTimeouts(socket_, receiveTimeoutMs_, sendTimeoutMs_)) {
            r.errorCode = static_cast<std::uint32_t>(WSAGetLastError());
            return r;
        }
        char buffer[256];
        const int want = maxBytes < 1 ? 1 : (maxBytes > 256 ? 256 : maxBytes);
        const int n = recv(socket_, buffer, want, 0);
        if (n > 0) {
            out.insert(out.end(), buffer, buffer + n);
            r.ok = true;
            r.bytes = n;
        } else if (n == 0) {
            r.ok = true;
            r.peerClosed = true;
        } else {
            const int err = WSAGetLastError();
            r.errorCode = static_cast<std::uint32_t>(err);
            r.timedOut = err == WSAETIMEDOUT;
        }
        return r;
    }

    void discardInput() override {
        u_long available = 0;
        char buffer[256];
        // Reads only while bytes are already waiting, since recv on this blocking socket would
        // otherwise wait for the receive time-out.
        while (socket_ != INVALID_SOCKET && ioctlsocket(socket_, FIONREAD, &available) == 0 && available > 0) {
            if (recv(socket_, buffer, sizeof buffer, 0) <= 0) break;
        }
    }

    void close() override {
        if (socket_ != INVALID_SOCKET) {
            closesocket(socket_);
            socket_ = INVALID_SOCKET;
        }
    }

private:
    SOCKET socket_;
    std::int32_t receiveTimeoutMs_;
    std::int32_t sendTimeoutMs_;
};

}  // namespace

// Opens and configures a port in stages, and stage tells the caller which one failed. The handle
// is closed here on failure and passes to the SerialConnection on success.
LinkOpenResult openSerialPort(const std::string& portName, std::int32_t baudRate, std::int32_t readTimeoutMs,
                              std::int32_t writeTimeoutMs) {
    LinkOpenResult r;
    // The device prefix is required from COM10 upwards; without it only COM1 to COM9 open by plain
    // name.
    const std::wstring path = L"\\\\.\\" + widen(portName);
    // Share mode 0 makes the port exclusive, so opening fails while another program holds it.
    // Without the overlapped flag, reads and writes are synchronous, as SerialConnection expects.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        r.stage = LinkOpenStage::Open;
        r.errorCode = GetLastError();
        return r;
    }
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // The current state is read first so that settings not assigned below keep their values.
    bool ok = GetCommState(h, &dcb) != 0;
    if (ok) {
        dcb.BaudRate = static_cast<DWORD>(baudRate);
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        // The flow-control bits (mask 0x333C of the flag word) off; every
        // other bit as the port had it.
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_DISABLE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fRtsControl = RTS_CONTROL_DISABLE;
        // The chain stops at the first failing call, so GetLastError below belongs to that call.
        // It is read before CloseHandle, which may change it.
        ok = SetCommState(h, &dcb) != 0 && setSerialTimeouts(h, readTimeoutMs, writeTimeoutMs);
    }
    if (!ok) {
        r.stage = LinkOpenStage::Configure;
        r.errorCode = GetLastError();
        CloseHandle(h);
        return r;
    }
    // Bytes left in the driver's queues from before the opening would otherwise be taken for the
    // first answer.
    PurgeComm(h, PURGE_RXCLEAR | PURGE_TXCLEAR);
    r.stage = LinkOpenStage::Opened;
    r.connection = std::make_unique<SerialConnection>(h, readTimeoutMs, writeTimeoutMs);
    return r;
}

// Resolves the host and tries its addresses in order until one connects. Winsock must have been
// started with startNetwork before this is called.
LinkOpenResult openTcpConnection(const std::string& host, std::int32_t port, std::int32_t connectTimeoutMs,
                                 std::int32_t receiveTimeoutMs, std::int32_t sendTimeoutMs) {
    LinkOpenResult r;
    addrinfo hints{};
    // Accepts IPv4 and IPv6 addresses alike; the socket below takes its family from each result.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    const int resolved = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (resolved != 0 || list == nullptr) {
        r.stage = LinkOpenStage::Resolve;
        // getaddrinfo returns its error code directly. The substitute code covers a success that
        // gave no addresses.
        r.errorCode = static_cast<std::uint32_t>(resolved != 0 ? resolved : WSAHOST_NOT_FOUND);
        return r;
    }
    SOCKET connected = INVALID_SOCKET;
    int lastCode = WSAETIMEDOUT;
    // The connect limit applies to each address: three silent addresses with 2000 ms each take
    // about 6 seconds. If all fail, the error of the last one tried is reported.
    for (addrinfo* a = list; a != nullptr && connected == INVALID_SOCKET; a = a->ai_next) {
        SOCKET s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (s == INVALID_SOCKET) {
            lastCode = WSAGetLastError();
            continue;
        }
        // A blocking connect would wait for the system's own limit, so the socket is non-blocking
        // while select enforces connectTimeoutMs.
        u_long nonBlocking = 1;
        if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
            lastCode = WSAGetLastError();
            closesocket(s);
            continue;
        }
        bool ok = false;
        if (connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0) {
            ok = true;
        } else {
            const int err = WSAGetLastError();
            if (err == WSAEWOULDBLOCK || err == WSAEINPROGRESS) {
                fd_set writable;
                fd_set failed;
                FD_ZERO(&writable);
                FD_ZERO(&failed);
                FD_SET(s, &writable);
                // Winsock reports a failed connect in the exception set, not the write set;
                // without this entry a refusal would look like a time-out.
                FD_SET(s, &failed);
                const int limit = connectTimeoutMs < 1 ? 1 : connectTimeoutMs;
                // Splits milliseconds into seconds and microseconds: 2500 becomes 2 s and 500000
                // us.
                timeval tv{limit / 1000, (limit % 1000) * 1000};
                // Winsock ignores the first argument, so 0 will do.
                const int ready = select(0, nullptr, &writable, &failed, &tv);
                if (ready == 0) {
                    lastCode = WSAETIMEDOUT;
                } else if (ready < 0) {
                    lastCode = WSAGetLastError();
                } else {
                    // Readiness in either set only says that the attempt ended; SO_ERROR holds its
                    // outcome, with 0 for connected.
                    int pending = 0;
                    int len = sizeof pending;
                    if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&pending), &len) != 0) {
                        lastCode = WSAGetLastError();
                    } else if (pending != 0) {
                        lastCode = pending;
                    } else {
                        ok = true;
                    }
                }
            } else {
                lastCode = err;
            }
        }
        // Back to blocking mode, because the send and receive time-outs used by TcpConnection have
        // no effect on a non-blocking socket.
        u_long blocking = 0;
        if (ok && ioctlsocket(s, FIONBIO, &blocking) != 0) {
            lastCode = WSAGetLastError();
            ok = false;
        }
        if (ok) {
            connected = s;
        } else {
            closesocket(s);
        }
    }
    freeaddrinfo(list);
    if (connected == INVALID_SOCKET) {
        r.stage = LinkOpenStage::Connect;
        r.errorCode = static_cast<std::uint32_t>(lastCode);
        return r;
    }
    // TCP_NODELAY sends small writes at once instead of collecting them, and keep-alive lets the
    // system notice a peer that vanished. Failure of either option, or of the time-outs, fails the
    // opening.
    const BOOL one = TRUE;
    const bool ok =
        setsockopt(connected, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one) == 0 &&
        setsockopt(connected, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&one), sizeof one) == 0 &&
        setSocketTimeouts(connected, receiveTimeoutMs, sendTimeoutMs);
    if (!ok) {
        r.stage = LinkOpenStage::Configure;
        r.errorCode = static_cast<std::uint32_t>(WSAGetLastError());
        closesocket(connected);
        return r;
    }
    r.stage = LinkOpenStage::Opened;
    r.connection = std::make_unique<TcpConnection>(connected, receiveTimeoutMs, sendTimeoutMs);
    return r;
}

// WSAStartup returns its error itself, since WSAGetLastError cannot be relied on before Winsock is
// running. On success errorCode is 0.
bool startNetwork(std::uint32_t& errorCode) {
    WSADATA data{};
    const int rc = WSAStartup(MAKEWORD(2, 2), &data);
    errorCode = static_cast<std::uint32_t>(rc);
    return rc == 0;
}

// Winsock counts its users, so each successful startNetwork needs one matching call.
void stopNetwork() { WSACleanup(); }

}  // namespace zlv::platform
