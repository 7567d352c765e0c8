#pragma once
// The simulator's network front ends around one Register: the register on a
// loopback TCP port (one session per connection), optionally on a pty
// (native only; one session per open of the slave end), and a line-based
// control interface on a second loopback port and/or standard input.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/sim/sim_line.h"
#include "tools/sim/sim_net.h"
#include "tools/sim/sim_register.h"

namespace zlv::sim {

struct ServerOptions {
    bool tcp = true;
    std::uint16_t tcpPort = 3999;  // 0: any free port
    bool control = false;
    std::uint16_t controlPort = 0;  // 0: any free port
    bool pty = false;
    bool stdinControl = false;
    int baud = 0;  // > 0: bytes move both ways at this line speed
};

class Server {
public:
    Server(Register& reg, ServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool start(std::string* error);
    std::uint16_t tcpPort() const { return tcpPort_; }
    std::uint16_t controlPort() const { return controlPort_; }
    const std::string& ptyPath() const { return ptyPath_; }

    // One turn of the loop: waits at most maxWaitMs for traffic.
    void runOnce(int maxWaitMs);
    // Until stop() (from another thread or a "quit" control command).
    void run();
    void stop() { stop_ = true; }
    bool stopped() const { return stop_; }
    // Tests: runs when the loop has found that the holder of the serial
    // port's session let go, before it reads what is left on the line; the
    // moment another program can take the port over and write at once.
    void setPtyLetGoHook(std::function<void()> hook) { ptyLetGoHook_ = std::move(hook); }

private:
    struct Client {
        net::Handle socket = net::kInvalid;
        int session = 0;
        PacedLine in;   // request bytes still on their way to the register
        PacedLine out;  // answer bytes still on their way to the computer
        bool hangUp = false;
    };
    struct ControlClient {
        net::Handle socket = net::kInvalid;
        std::string pending;
    };

    void pumpSessions();
    std::string runControlLine(const std::string& line);
    void servePty(bool hangupSeen);
    // The line's pace on the way in and out; without a baud rate, at once.
    // ageUs: how long ago the bytes arrived, when known.
    void deliver(int session, PacedLine& in, const std::string& bytes, std::int64_t ageUs = -1);
    std::string transmit(PacedLine& out, const RegisterOutput& answer);
    std::int64_t nextLineDueUs() const;

    Register& reg_;
    ServerOptions options_;
    net::Handle listener_ = net::kInvalid;
    net::Handle controlListener_ = net::kInvalid;
    net::Handle ptyMaster_ = net::kInvalid;
    // Wakes the loop when a program opens the port, so that its first frame
    // is read as it arrives, not at the loop's next turn.
    net::Handle ptyOpens_ = net::kInvalid;
    std::uint16_t tcpPort_ = 0;
    std::uint16_t controlPort_ = 0;
    std::string ptyPath_;
    std::function<void()> ptyLetGoHook_;
    int ptySession_ = 0;
    PacedLine ptyIn_;
    PacedLine ptyOut_;
    bool stdinOpen_ = false;
    std::string stdinPending_;
    std::vector<Client> clients_;
    std::vector<ControlClient> controls_;
    std::atomic<bool> stop_{false};
};

}  // namespace zlv::sim
