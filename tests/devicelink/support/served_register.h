#pragma once
// The simulated register on a real loopback TCP port, served by a thread of
// its own on the machine's clock, for tests and benchmarks of the platform's
// sockets. The register-wide duplicate guard is on.

#include <cstdint>
#include <string>
#include <thread>

#include "tools/sim/sim_register.h"
#include "tools/sim/sim_server.h"
#include "tools/sim/sim_time.h"

namespace zlv::devicelink_test {

class ServedRegister {
public:
    // readMs: the register's processing time of a command that prints nothing.
    explicit ServedRegister(int readMs = sim::RegisterOptions{}.readMs);
    // Any other register options; the duplicate guard stays register-wide.
    explicit ServedRegister(sim::RegisterOptions options);
    ~ServedRegister();
    ServedRegister(const ServedRegister&) = delete;
    ServedRegister& operator=(const ServedRegister&) = delete;

    bool started() const { return started_; }
    std::int32_t port() const { return server_.tcpPort(); }
    sim::Register& reg() { return reg_; }

private:
    sim::SystemTime time_;
    sim::Register reg_;
    sim::Server server_;
    std::thread thread_;
    bool started_ = false;
};

}  // namespace zlv::devicelink_test
