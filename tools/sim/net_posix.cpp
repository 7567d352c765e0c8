// POSIX sockets, poll and pseudo-terminals for the simulator.
#include "tools/sim/sim_net.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#ifdef __linux__
#include <sys/inotify.h>
#include <sys/prctl.h>
#endif
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace zlv::sim::net {

namespace {

// The current flags are read first so that O_NONBLOCK is added to them; setting it alone would
// drop the others. If the read fails, the descriptor keeps its mode.
void setNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Port and address go in network byte order. The loopback address keeps the simulator unreachable
// from other machines.
sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

}  // namespace

bool startup(std::string*) {
    // With the signal ignored, writing to a peer that has gone fails with EPIPE instead of ending
    // the process. writeFd depends on this, because plain write() has no per-call flag like the
    // MSG_NOSIGNAL in sendAll.
    signal(SIGPIPE, SIG_IGN);
#ifdef __linux__
    // Timers exact to the microsecond rather than the default 50 us of
    // slack: the line's pace and the processing times are the register's,
    // the wake-up's lateness is not.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
    return true;
}

Handle listenLoopback(std::uint16_t port, std::uint16_t* boundPort, std::string* error) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        if (error) *error = std::string("socket: ") + std::strerror(errno);
        return kInvalid;
    }
    int one = 1;
    // Lets a restarted simulator bind its port again while connections of the previous run are
    // still in TIME_WAIT. It has to be set before bind.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = loopback(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 8) != 0) {
        // The text is built before close(), which may overwrite errno.
        if (error) *error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        close(fd);
        return kInvalid;
    }
    socklen_t len = sizeof a;
    // Port 0 asks the kernel for a free port, so the address is read back after bind: if it picked
    // 40001, *boundPort becomes 40001.
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    if (boundPort) *boundPort = ntohs(a.sin_port);
    setNonBlocking(fd);
    return fd;
}

// kInvalid also covers the ordinary case that no client is waiting, since the listener does not
// block.
Handle acceptClient(Handle listener) {
    const int fd = accept(static_cast<int>(listener), nullptr, nullptr);
    if (fd < 0) return kInvalid;
    // On Linux an accepted socket does not inherit O_NONBLOCK from its listener.
    setNonBlocking(fd);
    int one = 1;
    // Sends small writes at once; Nagle's algorithm could hold them back until earlier data is
    // acknowledged.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The kernel's receive time of each segment, so that a request's line
    // time starts when it arrived rather than when this loop woke up.
    setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
    return fd;
}

Handle connectLoopback(std::uint16_t port, std::string* error) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        if (error) *error = std::string("socket: ") + std::strerror(errno);
        return kInvalid;
    }
    sockaddr_in a = loopback(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (error) *error = std::string("connect: ") + std::strerror(errno);
        close(fd);
        return kInvalid;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Takes at most 4096 bytes per call and appends them to out; anything beyond that stays queued for
// the next call. *ageUs is how long ago the kernel received the data, or -1 when that is not
// known.
Io receive(Handle socket, std::string& out, std::int64_t* ageUs) {
    char buf[4096];
    iovec io{buf, sizeof buf};
    // The CMSG macros read this buffer as cmsghdr structures, hence the alignment.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    msghdr m{};
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(static_cast<int>(socket), &m, MSG_DONTWAIT);
    if (ageUs) *ageUs = -1;
    if (n > 0) {
        out.append(buf, static_cast<std::size_t>(n));
        for (cmsghdr* c = CMSG_FIRSTHDR(&m); ageUs && c != nullptr; c = CMSG_NXTHDR(&m, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
            timespec at{};
            std::memcpy(&at, CMSG_DATA(c), sizeof at);
            timespec now{};
            // The kernel stamps segments by the real-time clock, so the age has to be taken from
            // that same clock.
            clock_gettime(CLOCK_REALTIME, &now);
            // The nanosecond part may be negative and the seconds make up for it: from 10 s
            // 999900000 ns to 11 s 100000 ns gives 1000000 - 999800 = 200 us.
            const std::int64_t age =
                (static_cast<std::int64_t>(now.tv_sec) - at.tv_sec) * 1000000 + (now.tv_nsec - at.tv_nsec) / 1000;
            if (age >= 0 && age < 1000000) *ageUs = age;  // a clock step says nothing
        }
        return Io::Data;
    }
    if (n == 0) return Io::Closed;
    // An empty queue or an interrupted call is no reason to drop the connection; other errors
    // count as closed.
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? Io::Nothing : Io::Closed;
}

// True means the kernel has taken every byte, not that the peer has read them. On false, a first
// part may already have been sent.
bool sendAll(Handle socket, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = send(static_cast<int>(socket), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            // The send buffer is full: waits up to 100 ms for room, then tries again from the
            // first unsent byte whatever poll reported.
            pollfd p{static_cast<int>(socket), POLLOUT, 0};
            poll(&p, 1, 100);
        } else {
            return false;
        }
    }
    return true;
}

void closeSocket(Handle socket) {
    if (socket != kInvalid) close(static_cast<int>(socket));
}

void wait(std::vector<Waitable>& items, int timeoutMs) { waitMicros(items, std::int64_t{timeoutMs} * 1000); }

// fds[i] belongs to items[i], so both keep the same order and length. The flags are cleared up
// front, so a timeout or a failed ppoll leaves every item not ready.
void waitMicros(std::vector<Waitable>& items, std::int64_t timeoutUs) {
    std::vector<pollfd> fds;
    for (auto& w : items) {
        fds.push_back({static_cast<int>(w.handle), POLLIN, 0});
        w.readable = w.hangup = false;
    }
    if (timeoutUs < 0) timeoutUs = 0;
    // ppoll takes nanoseconds where poll would round to milliseconds: 2001500 us becomes 2 s and
    // 1500000 ns.
    const timespec timeout{static_cast<time_t>(timeoutUs / 1000000), static_cast<long>(timeoutUs % 1000000 * 1000)};
    if (ppoll(fds.data(), fds.size(), &timeout, nullptr) <= 0) return;
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i].readable = (fds[i].revents & POLLIN) != 0;
        // The kernel reports these two although only POLLIN was asked for. An item can be readable
        // and hung up at once, with last bytes still to be read.
        items[i].hangup = (fds[i].revents & (POLLHUP | POLLERR)) != 0;
    }
}

bool ptySupported() { return true; }

// On success the caller owns *master and releases it with closeFd. On failure neither *master nor
// *slavePath is written.
bool openPty(Handle* master, std::string* slavePath, std::string* error) {
    // O_NOCTTY keeps the terminal from becoming this process's controlling terminal.
    const int fd = posix_openpt(O_RDWR | O_NOCTTY);
    // The slave end cannot be opened until it has been granted and unlocked, so both happen before
    // its path is handed out.
    if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) {
        if (error) *error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        if (fd >= 0) close(fd);
        return false;
    }
    // ptsname returns a static buffer that a later call may overwrite, so the name is copied into
    // *slavePath.
    const char* name = ptsname(fd);
    if (!name) {
        if (error) *error = "ptsname failed";
        close(fd);
        return false;
    }
    *slavePath = name;
    // Raw line: bytes pass unchanged both ways.
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    setNonBlocking(fd);
    *master = fd;
    return true;
}

// A peer that hung up still counts as present while its bytes are unread, so they are not lost.
// ptyLetGo reports the hang-up itself, whatever is left to read.
bool ptyPeerPresent(Handle master) {
    pollfd p{static_cast<int>(master), POLLIN, 0};
    poll(&p, 1, 0);
    return (p.revents & POLLHUP) == 0 || (p.revents & POLLIN) != 0;
}

bool ptyLetGo(Handle master) {
    // The master end reports a hang-up from the last close of the slave end
    // until the next open, with or without bytes left to read.
    pollfd p{static_cast<int>(master), POLLIN, 0};
    poll(&p, 1, 0);
    return (p.revents & POLLHUP) != 0;
}

// inotify queues each open, so one that is closed again between two looks still leaves an event.
// The returned descriptor can be waited on like any other and is released with closeFd.
Handle ptyOpenWatch(const std::string& slavePath) {
#ifdef __linux__
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return kInvalid;
    if (inotify_add_watch(fd, slavePath.c_str(), IN_OPEN) < 0) {
        close(fd);
        return kInvalid;
    }
    return fd;
#else
    (void)slavePath;
    return kInvalid;
#endif
}

// Empties the event queue without looking at the events; otherwise the watch would stay readable
// and end each wait at once. The watch is non-blocking, so read fails when the queue is empty and
// the loop stops.
void ptyOpensTaken(Handle watch) {
    if (watch == kInvalid) return;
    char buf[4096];
    while (read(static_cast<int>(watch), buf, sizeof buf) > 0) {
    }
}

// Has no MSG_DONTWAIT as receive does: it returns at once only if the descriptor is itself
// non-blocking, as openPty makes the master.
Io readFd(Handle fd, std::string& out) {
    char buf[4096];
    const ssize_t n = read(static_cast<int>(fd), buf, sizeof buf);
    if (n > 0) {
        out.append(buf, static_cast<std::size_t>(n));
        return Io::Data;
    }
    if (n == 0) return Io::Closed;
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? Io::Nothing : Io::Closed;
}

// The same retry loop as sendAll, but through write(), so it also serves descriptors that are not
// sockets.
bool writeFd(Handle fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(static_cast<int>(fd), bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{static_cast<int>(fd), POLLOUT, 0};
            poll(&p, 1, 100);
        } else {
            return false;
        }
    }
    return true;
}

void closeFd(Handle fd) {
    if (fd != kInvalid) close(static_cast<int>(fd));
}

// poll accepts any descriptor, so standard input can be waited on together with the sockets.
bool stdinWaitable() { return true; }

}  // namespace zlv::sim::net
