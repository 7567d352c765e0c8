#pragma once
// The few operating-system services the simulator's front ends need:
// loopback TCP sockets, waiting on several handles, a pseudo-terminal and
// standard input. One implementation per platform (net_posix.cpp,
// net_windows.cpp).

#include <cstdint>
#include <string>
#include <vector>

namespace zlv::sim::net {

using Handle = std::intptr_t;
constexpr Handle kInvalid = -1;

enum class Io { Data, Nothing, Closed };

bool startup(std::string* error);
// A listening socket on 127.0.0.1 (never another address); port 0 picks a free one.
Handle listenLoopback(std::uint16_t port, std::uint16_t* boundPort, std::string* error);
// An accepted connection, or kInvalid when none is waiting.
Handle acceptClient(Handle listener);
// A blocking client connection to 127.0.0.1:port (tests).
Handle connectLoopback(std::uint16_t port, std::string* error);
// Reads what is there without waiting. ageUs, when given, gets how long
// ago (microseconds) the kernel received the bytes, or -1 when the platform
// does not say.
Io receive(Handle socket, std::string& out, std::int64_t* ageUs = nullptr);
bool sendAll(Handle socket, const std::string& bytes);
void closeSocket(Handle socket);

struct Waitable {
    Handle handle = kInvalid;
    bool socket = true;  // false: a file descriptor (pty, stdin), POSIX only
    bool readable = false;
    bool hangup = false;
};
// Waits until one handle is readable or timeoutMs passed.
void wait(std::vector<Waitable>& items, int timeoutMs);
// The same to the microsecond (as closely as the platform's timers allow).
void waitMicros(std::vector<Waitable>& items, std::int64_t timeoutUs);

// Pseudo-terminal: the master end and the path of the slave end.
bool ptySupported();
bool openPty(Handle* master, std::string* slavePath, std::string* error);
// Whether the pty's slave end is open (someone holds the "serial port"), or
// what its last holder wrote is still to be read: worth waiting on.
bool ptyPeerPresent(Handle master);
// Whether nobody holds the slave end now, whatever is still to be read.
bool ptyLetGo(Handle master);
// A descriptor that turns readable when a program opens the slave end, for
// the wait while nobody holds it (the master end itself cannot be waited on
// then: it reports the hang-up at once); kInvalid where the platform has
// none. Each open is taken off with ptyOpensTaken.
Handle ptyOpenWatch(const std::string& slavePath);
void ptyOpensTaken(Handle watch);
Io readFd(Handle fd, std::string& out);
bool writeFd(Handle fd, const std::string& bytes);
void closeFd(Handle fd);

// Standard input as a waitable descriptor (POSIX only).
bool stdinWaitable();

}  // namespace zlv::sim::net
