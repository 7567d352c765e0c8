/*
 * Plays the part of a serial port or TCP socket by passing bytes to an in-process register.
 * SimDeviceLink decides how an open ends and, on success, hands out a SimConnection with its own
 * endpoint on the shared register. The connection keeps a reference to its link: it asks there
 * which call must fail and adds its counters and written frames there, so the link has to outlive
 * it. Waiting moves the one ManualTime that SimClock also reads. SimLinkScope builds time,
 * register and link in that order and keeps the link installed until it is destroyed.
 */
#include "tests/devicelink/support/sim_device_link.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tools/sim/sim_endpoint.h"

namespace zlv::devicelink_test {
namespace dd = zlv::device::datecs;

std::chrono::system_clock::time_point SimClock::now() const {
    return std::chrono::system_clock::time_point{} + std::chrono::milliseconds(time_.localMs());
}

// now() already carries local time in its milliseconds, so a plain UTC split gives the register's
// wall clock. Adding a zone offset here would shift it a second time.
core::CivilTime SimClock::toLocal(std::chrono::system_clock::time_point t) const { return core::toUtcCivil(t); }

std::chrono::steady_clock::time_point SimClock::steadyNow() const {
    return std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(time_.steadyMs());
}

namespace {

// One connection to the register. A read steps the register's clock a
// millisecond at a time while it waits.
class SimConnection final : public platform::DeviceConnection {
public:
    SimConnection(SimDeviceLink& link, bool tcp, const std::string& peer)
        : link_(link), tcp_(tcp), endpoint_(std::make_unique<sim::Endpoint>(link.reg(), peer)) {
        ++link_.openConnections;
    }
    ~SimConnection() override { close(); }

    platform::LinkIoResult write(std::span<const std::uint8_t> bytes, std::int32_t) override {
        platform::LinkIoResult r;
        // The counter is raised before the comparison, so it is at least 1 and a failure number of
        // 0 never matches. A write that fails here neither reaches the register nor appears in
        // writes.
        if (++link_.writeCalls == link_.failWriteNumber) {
            r.errorCode = link_.failWriteCode;
            r.timedOut = r.errorCode == platform::kWsaTimedOut || r.errorCode == platform::kWin32ErrorTimeout;
            return r;
        }
        // A closed connection has no endpoint and reports a reset for both kinds. A hang-up by the
        // register counts for TCP alone; a serial write goes through regardless.
        if (!endpoint_ || (tcp_ && endpoint_->closedByRegister())) {
            r.errorCode = platform::kWsaConnectionReset;
            return r;
        }
        const sim::Bytes data(bytes.begin(), bytes.end());
        link_.writes.push_back(data);
        endpoint_->write(data);
        r.ok = true;
        r.bytes = static_cast<std::int32_t>(bytes.size());
        return r;
    }

    platform::LinkIoResult read(std::vector<std::uint8_t>& out, std::int32_t maxBytes,
                                std::int32_t timeoutMs) override {
        platform::LinkIoResult r;
        if (++link_.readCalls == link_.failReadNumber) {
            r.errorCode = link_.failReadCode;
            return r;
        }
        if (!endpoint_) {
            r.errorCode = 6;  // ERROR_INVALID_HANDLE
            return r;
        }
        // A limit of zero or below becomes 1 ms, so an unanswered read still moves the clock.
        const std::int32_t limit = std::max(1, timeoutMs);
        // The endpoint is polled before each step, so bytes that are already there cost no time.
        // With a limit of 3 and a silent register it polls at 0, 1, 2 and 3 ms, steps the clock
        // three times and then gives up.
        for (std::int32_t waited = 0;; ++waited) {
            pending_ += endpoint_->read();
            if (!pending_.empty()) {
                // What exceeds maxBytes stays in pending_ for the next read: of 10 waiting bytes
                // and a maximum of 4, this call returns 4 and the next starts at the fifth.
                const std::size_t n = std::min<std::size_t>(pending_.size(), static_cast<std::size_t>(maxBytes));
                out.insert(out.end(), pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
                pending_.erase(0, n);
                r.ok = true;
                r.bytes = static_cast<std::int32_t>(n);
                return r;
            }
            // Tested after the pending bytes, so whatever the register sent before it hung up is
            // delivered first. The close itself is a successful read of zero bytes with peerClosed
            // set.
            if (tcp_ && endpoint_->closedByRegister()) {
                r.ok = true;
                r.peerClosed = true;
                return r;
            }
            if (waited >= limit) break;
            link_.time().advanceMs(1);
        }
        // Silence differs by kind: a serial read succeeds with no bytes and no error code, a TCP
        // read fails with the time-out code. Both set timedOut.
        r.timedOut = true;
        r.ok = !tcp_;
        r.errorCode = tcp_ ? platform::kWsaTimedOut : 0;
        return r;
    }

    void discardInput() override {
        ++link_.discards;
        // Input can wait in two places, here and in the endpoint, and both must be emptied or a
        // late answer would show up in the next exchange.
        pending_.clear();
        if (endpoint_) (void)endpoint_->read();
    }

    void close() override {
        // Makes a second close harmless: the destructor calls close() again after an explicit one,
        // and openConnections must drop once per connection.
        if (endpoint_) {
            endpoint_.reset();
            --link_.openConnections;
        }
    }

private:
    SimDeviceLink& link_;
    bool tcp_;
    std::unique_ptr<sim::Endpoint> endpoint_;
    sim::Bytes pending_;
};

}  // namespace

SimDeviceLink::SimDeviceLink(sim::Register& reg, sim::ManualTime& time) : reg_(reg), time_(time), clock_(time) {}
SimDeviceLink::~SimDeviceLink() = default;

platform::LinkOpenResult SimDeviceLink::openSerial(const std::string& portName, std::int32_t, std::int32_t,
                                                   std::int32_t) {
    ++serialOpens;
    platform::LinkOpenResult r;
    // Comes before the name check, so an open of a wrong port name uses up the injected failure
    // too.
    if (failNextSerialOpen) {
        r.stage = platform::LinkOpenStage::Open;
        r.errorCode = *failNextSerialOpen;
        failNextSerialOpen.reset();
        return r;
    }
    if (portName != serialPortName) {
        r.stage = platform::LinkOpenStage::Open;
        r.errorCode = 2;  // ERROR_FILE_NOT_FOUND
        return r;
    }
    // Reached once the port name has matched; an attempt on another name leaves this failure
    // waiting.
    if (failNextSerialConfigure) {
        r.stage = platform::LinkOpenStage::Configure;
        r.errorCode = *failNextSerialConfigure;
        failNextSerialConfigure.reset();
        return r;
    }
    r.stage = platform::LinkOpenStage::Opened;
    r.connection = std::make_unique<SimConnection>(*this, false, "serial " + portName);
    return r;
}

platform::LinkOpenResult SimDeviceLink::openTcp(const std::string& host, std::int32_t port,
                                                std::int32_t connectTimeoutMs, std::int32_t, std::int32_t) {
    ++tcpOpens;
    platform::LinkOpenResult r;
    // The connect limit passes on the simulated clock before the error returns, with at least 1 ms
    // for a zero or negative limit.
    if (host == blackHoleHost) {
        time_.advanceMs(std::max(1, connectTimeoutMs));
        r.stage = platform::LinkOpenStage::Connect;
        r.errorCode = platform::kWsaTimedOut;
        return r;
    }
    if (host != tcpHost || port != tcpPort) {
        r.stage = platform::LinkOpenStage::Connect;
        r.errorCode = platform::kWsaConnectionRefused;
        return r;
    }
    r.stage = platform::LinkOpenStage::Opened;
    r.connection = std::make_unique<SimConnection>(*this, true, "tcp " + host + ":" + std::to_string(port));
    return r;
}

bool SimDeviceLink::startNetwork(std::uint32_t& errorCode) {
    // A failed start is not counted in networkStarts, which therefore holds successful starts.
    if (failNextNetworkStart) {
        errorCode = *failNextNetworkStart;
        failNextNetworkStart.reset();
        return false;
    }
    errorCode = 0;
    ++networkStarts;
    return true;
}

void SimDeviceLink::stopNetwork() { ++networkStops; }

std::string SimDeviceLink::systemErrorText(std::uint32_t code) {
    switch (code) {
        case 2: return "The system cannot find the file specified.";
        case 5: return "Access is denied.";
        case 10054: return "An existing connection was forcibly closed by the remote host.";
        case 10060: return "A connection attempt failed because the connected party did not properly respond.";
        case 10061: return "No connection could be made because the target machine actively refused it.";
        default: return {};
    }
}

SimLinkScope::SimLinkScope(sim::RegisterState state, sim::RegisterOptions options)
    : reg_(time_, std::move(state), std::move(options)), link_(reg_, time_), scope_(link_) {
    // The first frame takes SEQ 0x20, whatever a test before this one sent.
    dd::seedDatecsSequenceForTesting(-1);
    dd::seedDatecsSequenceForTesting(0);
}

SimLinkScope::~SimLinkScope() { dd::seedDatecsSequenceForTesting(-1); }

sim::RegisterOptions SimLinkScope::registerWideGuard() {
    sim::RegisterOptions options;
    options.guardScope = sim::GuardScope::Register;
    return options;
}

// EXPECT rather than ASSERT: a refused command marks the test as failed and prints the line, but
// the test goes on.
void SimLinkScope::control(const std::string& line) { EXPECT_EQ(reg_.control(line), "OK\n") << line; }

core::AppConfig SimLinkScope::comConfig(const std::string& logFolder) const {
    core::AppConfig c;
    c.deviceManufacturer = "DATECS";
    c.connectionType = zlv::core::ConnectionKind::COM;
    c.comPort = link_.serialPortName;
    c.baudRate = 115200;
    // The fallback folder belongs to this scope, so a configuration made without a folder should
    // not be used after the scope is gone.
    c.logFolder = logFolder.empty() ? logs_.path().string() : logFolder;
    return c;
}

core::AppConfig SimLinkScope::tcpConfig(const std::string& logFolder) const {
    core::AppConfig c;
    c.deviceManufacturer = "DATECS";
    c.connectionType = zlv::core::ConnectionKind::TCP;
    c.tcpHost = link_.tcpHost;
    c.tcpPort = link_.tcpPort;
    c.logFolder = logFolder.empty() ? logs_.path().string() : logFolder;
    return c;
}

}  // namespace zlv::devicelink_test
