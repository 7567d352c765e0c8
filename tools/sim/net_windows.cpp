// Winsock sockets and select for the simulator. Windows has no pty: the
// Windows build serves the register over TCP only.
#include "tools/sim/sim_net.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace zlv::sim::net {

namespace {

SOCKET sock(Handle h) { return static_cast<SOCKET>(h); }

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A non-zero argument to FIONBIO turns blocking off; accept, recv and send then fail with
// WSAEWOULDBLOCK where they would have waited.
void setNonBlocking(SOCKET s) {
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
}

}  // namespace

// Has to succeed before any other socket function here is used, since Winsock calls fail until
// WSAStartup has run. Version 2.2 is requested.
bool startup(std::string* error) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        if (error) *error = "WSAStartup failed";
        return false;
    }
    return true;
}

Handle listenLoopback(std::uint16_t port, std::uint16_t* boundPort, std::string* error) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        if (error) *error = "socket failed: " + std::to_string(WSAGetLastError());
        return kInvalid;
    }
    // On Windows SO_REUSEADDR would let a second process bind a port already in use. Exclusive use
    // makes that bind fail instead; it must be set before bind.
    BOOL exclusive = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
    sockaddr_in a = loopback(port);
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 8) != 0) {
        if (error) {
            *error =
                "cannot listen on 127.0.0.1:" + std::to_string(port) + ": error " + std::to_string(WSAGetLastError());
        }
        // Comes after the message, because closesocket may replace the error that WSAGetLastError
        // returns.
        closesocket(s);
        return kInvalid;
    }
    int len = sizeof a;
    // Replaces the requested address with the bound one, which matters for port 0, where the
    // system picks the port.
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    if (boundPort) *boundPort = ntohs(a.sin_port);
    setNonBlocking(s);
    return static_cast<Handle>(s);
}

Handle acceptClient(Handle listener) {
    SOCKET s = accept(sock(listener), nullptr, nullptr);
    // Also the normal result when no client is waiting on the non-blocking listener.
    if (s == INVALID_SOCKET) return kInvalid;
    setNonBlocking(s);
    BOOL one = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    return static_cast<Handle>(s);
}

Handle connectLoopback(std::uint16_t port, std::string* error) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        if (error) *error = "socket failed";
        return kInvalid;
    }
    sockaddr_in a = loopback(port);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (error) *error = "connect failed: " + std::to_string(WSAGetLastError());
        closesocket(s);
        return kInvalid;
    }
    BOOL one = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    return static_cast<Handle>(s);
}

// No receive time is obtained here, so *ageUs is -1, unknown, on every call.
Io receive(Handle socket, std::string& out, std::int64_t* ageUs) {
    if (ageUs) *ageUs = -1;
    char buf[4096];
    const int n = recv(sock(socket), buf, sizeof buf, 0);
    if (n > 0) {
        out.append(buf, static_cast<std::size_t>(n));
        return Io::Data;
    }
    if (n == 0) return Io::Closed;
    // Only an empty queue means try again later; any other error ends the connection.
    return WSAGetLastError() == WSAEWOULDBLOCK ? Io::Nothing : Io::Closed;
}

bool sendAll(Handle socket, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Winsock takes the length as an int. It may accept fewer bytes than offered, so done
        // marks where the next send starts.
        const int n = send(sock(socket), bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
            // select overwrites its sets, so this one is built anew for each wait of at most 100
            // ms (100000 us).
            fd_set w;
            FD_ZERO(&w);
            FD_SET(sock(socket), &w);
            timeval tv{0, 100000};
            select(0, nullptr, &w, nullptr, &tv);
        } else {
            return false;
        }
    }
    return true;
}

void closeSocket(Handle socket) {
    if (socket != kInvalid) closesocket(sock(socket));
}

void wait(std::vector<Waitable>& items, int timeoutMs) { waitMicros(items, std::int64_t{timeoutMs} * 1000); }

// select can watch sockets only, so other items are passed over and stay not readable. hangup
// stays false throughout: a closed connection shows as readable, and receive then returns Closed.
void waitMicros(std::vector<Waitable>& items, std::int64_t timeoutUs) {
    if (timeoutUs < 0) timeoutUs = 0;
    fd_set r;
    FD_ZERO(&r);
    int count = 0;
    for (auto& w : items) {
        w.readable = w.hangup = false;
        // An fd_set holds at most FD_SETSIZE sockets; items past that number are not watched.
        if (w.socket && count < FD_SETSIZE) {
            FD_SET(sock(w.handle), &r);
            ++count;
        }
    }
    timeval tv{static_cast<long>(timeoutUs / 1000000), static_cast<long>(timeoutUs % 1000000)};
    if (count == 0) {
        // Winsock's select fails when it has no socket to watch, so the time is slept instead.
        // Sleep takes milliseconds and the value is rounded up: 1 us sleeps 1 ms, 1500 us sleeps 2
        // ms, 0 stays 0.
        Sleep(static_cast<DWORD>((timeoutUs + 999) / 1000));
        return;
    }
    if (select(0, &r, nullptr, nullptr, &tv) <= 0) return;
    for (auto& w : items) {
        // After select the set holds only the sockets that are ready.
        if (w.socket && FD_ISSET(sock(w.handle), &r)) w.readable = true;
    }
}

bool ptySupported() { return false; }

// The handle and path arguments are left unwritten.
bool openPty(Handle*, std::string*, std::string* error) {
    if (error) *error = "a pseudo-terminal is available in the native build only";
    return false;
}

// With no pty there is never a peer, and ptyLetGo below agrees by reporting the line as hung up.
bool ptyPeerPresent(Handle) { return false; }
bool ptyLetGo(Handle) { return true; }
Handle ptyOpenWatch(const std::string&) { return kInvalid; }
void ptyOpensTaken(Handle) {}
// Closed rather than Nothing, so that a caller does not keep polling for bytes that cannot come.
Io readFd(Handle, std::string&) { return Io::Closed; }
bool writeFd(Handle, const std::string&) { return false; }
void closeFd(Handle) {}
// Standard input is not a socket, so select cannot watch it.
bool stdinWaitable() { return false; }

}  // namespace zlv::sim::net
