/*
 * Construction starts the server and, if that succeeds, a thread to run it; destruction stops the
 * server and then joins the thread.
 */
#include "tests/devicelink/support/served_register.h"

#include <utility>

namespace zlv::devicelink_test {
namespace {

sim::RegisterOptions withReadMs(int readMs) {
    sim::RegisterOptions o;
    o.readMs = readMs;
    return o;
}

sim::RegisterOptions registerWide(sim::RegisterOptions o) {
    o.guardScope = sim::GuardScope::Register;
    return o;
}

sim::ServerOptions serverOptions() {
    sim::ServerOptions o;
    // Port 0 lets the system choose a free port, which port() reports.
    o.tcpPort = 0;
    return o;
}

}  // namespace

ServedRegister::ServedRegister(int readMs) : ServedRegister(withReadMs(readMs)) {}

ServedRegister::ServedRegister(sim::RegisterOptions options)
    : reg_(time_, {}, registerWide(std::move(options))), server_(reg_, serverOptions()) {
    std::string error;
    started_ = server_.start(&error);
    if (started_) thread_ = std::thread([this] { server_.run(); });
}

ServedRegister::~ServedRegister() {
    // Must come before the join, which waits for run() to return.
    server_.stop();
    if (thread_.joinable()) thread_.join();
}

}  // namespace zlv::devicelink_test
