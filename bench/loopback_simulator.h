#pragma once
// The simulated register on a loopback TCP port, served by its own thread,
// for the benchmarks that measure what the system adds to an exchange; and
// the bare round trip of one frame over an open connection, the baseline
// they are compared with.

#include <cstdint>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "device/datecs/v1_frame.h"
#include "platform/device_link.h"
#include "tools/sim/sim_register.h"
#include "tools/sim/sim_server.h"
#include "tools/sim/sim_time.h"

namespace zlv::bench {

class LoopbackSimulator {
public:
    explicit LoopbackSimulator(sim::RegisterOptions options)
        : reg_(time_, {}, options), server_(reg_, serverOptions()) {
        std::string error;
        started_ = server_.start(&error);
        if (started_) thread_ = std::thread([this] { server_.run(); });
    }
    ~LoopbackSimulator() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    LoopbackSimulator(const LoopbackSimulator&) = delete;
    LoopbackSimulator& operator=(const LoopbackSimulator&) = delete;

    bool started() const { return started_; }
    std::uint16_t port() const { return server_.tcpPort(); }

private:
    static sim::ServerOptions serverOptions() {
        sim::ServerOptions o;
        o.tcpPort = 0;
        return o;
    }
    sim::SystemTime time_;
    sim::Register reg_;
    sim::Server server_;
    std::thread thread_;
    bool started_ = false;
};

// Writes one frame and reads until the answer is whole (or the line fails).
inline std::vector<std::uint8_t> roundTrip(platform::DeviceConnection& connection,
                                           std::span<const std::uint8_t> frame) {
    connection.write(frame, 1000);
    std::vector<std::uint8_t> rx;
    while (!device::datecs::isCompleteDatecsV1Response(rx)) {
        const platform::LinkIoResult r = connection.read(rx, 64, 3000);
        if ((!r.ok && !r.timedOut) || r.peerClosed) break;
    }
    return rx;
}

}  // namespace zlv::bench
