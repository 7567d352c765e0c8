#pragma once
// The simulated register behind the device link's seam, for tests: while a
// SimDeviceLink is installed (SimLinkScope does it), every serial port or
// TCP connection that the product's sessions open is an in-process
// connection to one zlv::sim::Register, and the product's clock is the
// register's stepped ManualTime. A read that "waits" steps that clock a
// millisecond at a time until the register sends something or the read's
// limit has passed, so keep-alive, deadlines and silent registers run
// without threads or sleeping, and durations in the reports are exact.
//
// Typical use:
//
//     zlv::devicelink_test::SimLinkScope link;            // register + clock + provider
//     link.setRegisterOptions(...)  (before the first exchange) or link.reg().control("fault ...");
//     auto result = dd::exchangeDatecsCommand(request with link.comConfig());
//     EXPECT_EQ(link.reg().journal().count("rx"), 1u);
//
// With an existing register (for example the one of tests/e2e's
// InProcessRegister): SimDeviceLink link(reg, time); dd::ScopedDeviceLinkProvider scope(link);

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/config/app_config.h"
#include "device/datecs/device_io.h"
#include "tests/support/test_support.h"
#include "tools/sim/sim_register.h"
#include "tools/sim/sim_time.h"

namespace zlv::devicelink_test {

// core::Clock over the simulator's ManualTime: steadyNow is its steady
// counter, now() its local time read as UTC, toLocal the identity.
class SimClock final : public core::Clock {
public:
    explicit SimClock(sim::ManualTime& time) : time_(time) {}
    std::chrono::system_clock::time_point now() const override;
    core::CivilTime toLocal(std::chrono::system_clock::time_point t) const override;
    std::chrono::steady_clock::time_point steadyNow() const override;

private:
    sim::ManualTime& time_;
};

class SimDeviceLink final : public device::datecs::DeviceLinkProvider {
public:
    SimDeviceLink(sim::Register& reg, sim::ManualTime& time);
    ~SimDeviceLink() override;

    // The serial port name that reaches the register (compared as the
    // session layer hands it over, upper case); any other gives error 2.
    std::string serialPortName = "COM7";
    // The TCP endpoint of the register; another port is refused (10061).
    std::string tcpHost = "127.0.0.1";
    std::int32_t tcpPort = 3999;
    // A host that never answers a connect: the connect waits its limit, 10060.
    std::string blackHoleHost = "10.255.255.1";

    // Injected failures of the next opens (each used once).
    std::optional<std::uint32_t> failNextSerialOpen;       // e.g. 5: another program holds the port
    std::optional<std::uint32_t> failNextSerialConfigure;  // e.g. 87
    std::optional<std::uint32_t> failNextNetworkStart;     // e.g. 10091

    // Injected I/O failures, counted over all connections of this link
    // (1-based; 0 = none): the Nth write or read fails with the code (a
    // write failure with 10060 or 1460 is a time-out).
    int failWriteNumber = 0;
    std::uint32_t failWriteCode = 0;
    int failReadNumber = 0;
    std::uint32_t failReadCode = 0;

    // What happened, for checks.
    int writeCalls = 0;
    int readCalls = 0;
    int serialOpens = 0;
    int tcpOpens = 0;
    int networkStarts = 0;
    int networkStops = 0;
    int discards = 0;
    int openConnections = 0;
    std::vector<std::string> writes;  // every frame written, in order

    const core::Clock& clock() const override { return clock_; }
    platform::LinkOpenResult openSerial(const std::string& portName, std::int32_t baudRate, std::int32_t readTimeoutMs,
                                        std::int32_t writeTimeoutMs) override;
    platform::LinkOpenResult openTcp(const std::string& host, std::int32_t port, std::int32_t connectTimeoutMs,
                                     std::int32_t receiveTimeoutMs, std::int32_t sendTimeoutMs) override;
    bool startNetwork(std::uint32_t& errorCode) override;
    void stopNetwork() override;
    std::string systemErrorText(std::uint32_t code) override;

    sim::Register& reg() { return reg_; }
    sim::ManualTime& time() { return time_; }

private:
    sim::Register& reg_;
    sim::ManualTime& time_;
    SimClock clock_;
};

// A register on its own stepped clock, the link installed for the life of
// the object, and settings that reach it over COM7 or 127.0.0.1:3999. The
// sequence counter is seeded to 0 so that SEQ bytes are predictable.
class SimLinkScope {
public:
    explicit SimLinkScope(sim::RegisterState state = {}, sim::RegisterOptions options = registerWideGuard());
    ~SimLinkScope();

    static sim::RegisterOptions registerWideGuard();

    sim::Register& reg() { return reg_; }
    sim::ManualTime& time() { return time_; }
    SimDeviceLink& link() { return link_; }
    // One control command of the simulator; fails the test unless "OK".
    void control(const std::string& line);

    // DATECS over COM7 at 115200, raw log in logFolder (empty: a scratch
    // folder of this object).
    core::AppConfig comConfig(const std::string& logFolder = {}) const;
    // DATECS over TCP to 127.0.0.1:3999, raw log as above.
    core::AppConfig tcpConfig(const std::string& logFolder = {}) const;

private:
    zlv::test::TempDir logs_;
    sim::ManualTime time_;
    sim::Register reg_;
    SimDeviceLink link_;
    device::datecs::ScopedDeviceLinkProvider scope_;
};

}  // namespace zlv::devicelink_test
