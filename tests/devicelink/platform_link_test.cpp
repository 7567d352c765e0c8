// The platform back ends themselves: real loopback sockets to the simulator
// served on its own thread, and (POSIX) the COM port mapping onto a pty.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "device/datecs/command_exchange.h"
#include "device/datecs/serial_session.h"
#include "device/datecs/tcp_session.h"
#include "tests/support/test_support.h"
#include "tests/devicelink/support/served_register.h"

#ifndef _WIN32
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace {

namespace dd = zlv::device::datecs;

using zlv::devicelink_test::ServedRegister;

// Drives the TCP and serial sessions against real operating system ends instead of a simulated
// link: a register served on a loopback port and the master side of a pseudo-terminal. tcpRequest
// builds a complete request that exchangeDatecsCommand takes without a session, while a session
// the test opens by hand is also closed by it. Failures are expected as Windows error codes on
// POSIX too, and at the end of the TCP tests the network start-up count must be back at zero.
dd::DatecsCommandExchangeRequest tcpRequest(std::int32_t port) {
    // Static, because the request carries only the folder's path as text and the folder has to
    // outlive the call.
    static const zlv::test::TempDir logs;
    dd::DatecsCommandExchangeRequest r;
    r.settings.deviceManufacturer = "DATECS";
    r.settings.connectionType = zlv::core::ConnectionKind::TCP;
    r.settings.tcpHost = "127.0.0.1";
    r.settings.tcpPort = port;
    r.settings.logFolder = logs.path().string();
    r.commandCode = 74;
    r.responseTimeoutMs = 2000;
    return r;
}

TEST(PlatformTcp, ExchangesAndSurvivesAPeerThatHangsUp) {
    ServedRegister served;
    ASSERT_TRUE(served.started());
    const auto ok = dd::exchangeDatecsCommand(tcpRequest(served.port()));
    EXPECT_TRUE(ok.ok) << ok.message;

    // The register hangs up after reading the request: reported, and the
    // process is still here (no SIGPIPE) for the next exchange.
    EXPECT_EQ(served.reg().control("fault cmd=74 action=close"), "OK\n");
    const auto closed = dd::exchangeDatecsCommand(tcpRequest(served.port()));
    EXPECT_FALSE(closed.ok);
    EXPECT_TRUE(closed.peerDisconnected);
    EXPECT_EQ(closed.message, "tcp peer disconnected");

    dd::TcpSession session;
    dd::TcpSessionReport open;
    dd::openTcpSession(open, session, "127.0.0.1", served.port(), 2000, 2000, 1000);
    ASSERT_TRUE(open.opened);
    // One request used up the earlier fault, so it is set again for the session opened by hand.
    EXPECT_EQ(served.reg().control("fault cmd=74 action=close"), "OK\n");
    dd::TcpExchangeOptions o;
    o.txBytes = dd::buildDatecsV1Request(74, "", 5).frame.rawFrame;
    o.responseTimeoutMs = 2000;
    EXPECT_TRUE(dd::tcpExchange(session, o).peerDisconnected);
    o.txBytes = dd::buildDatecsV1Request(74, "", 6).frame.rawFrame;
    // The first write to a closed peer can still be accepted by the system; a later one meets the
    // broken pipe that would raise SIGPIPE. Hence several tries, with the results dropped because
    // only survival counts.
    for (int i = 0; i < 3; ++i) (void)dd::tcpExchange(session, o);  // writes to a closed peer
    dd::closeTcpSession(session);

    const auto again = dd::exchangeDatecsCommand(tcpRequest(served.port()));
    EXPECT_TRUE(again.ok) << again.message;
    EXPECT_EQ(dd::networkStartupCount(), 0);
}

TEST(PlatformTcp, ARefusedConnectionCarriesItsCode) {
    std::int32_t port = 0;
    {
        // Started only to obtain a port number that was in use a moment ago; leaving the block
        // shuts it down, so the connection is refused.
        ServedRegister served;
        ASSERT_TRUE(served.started());
        port = served.port();
    }  // nothing listens there any more
    dd::TcpSession session;
    dd::TcpSessionReport report;
    dd::openTcpSession(report, session, "127.0.0.1", port, 2000, 2000, 1000);
    EXPECT_FALSE(report.opened);
    EXPECT_EQ(report.message, "failed to connect tcp socket");
    EXPECT_EQ(report.windowsErrorCode, 10061);
    EXPECT_FALSE(report.windowsErrorMessage.empty());
    // Holds without a call to closeTcpSession: a failed open has to undo its own start-up.
    EXPECT_EQ(dd::networkStartupCount(), 0);
}

#ifndef _WIN32
// ZELVANE_<port> names the device; the port is held exclusively while open.
TEST(PlatformSerial, ComNamesMapOntoDevicesThroughTheEnvironment) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    // The slave side cannot be opened until it is unlocked.
    ASSERT_EQ(::unlockpt(master), 0);
    // ptsname returns a buffer that a later call may overwrite, hence the copy.
    const std::string slave = ::ptsname(master);

    ::unsetenv("ZELVANE_COM41");
    EXPECT_EQ(dd::probeComOpen({"COM41", 115200, 100}).windowsErrorCode, 2u);
    ::setenv("ZELVANE_COM41", "/nonexistent/tty", 1);
    EXPECT_EQ(dd::probeComOpen({"COM41", 115200, 100}).windowsErrorCode, 2u);
    ::setenv("ZELVANE_COM41", "/dev/null", 1);  // not a terminal
    const auto notTty = dd::probeComOpen({"com41", 115200, 100});
    EXPECT_FALSE(notTty.opened);
    EXPECT_NE(notTty.windowsErrorCode, 0u);

    ::setenv("ZELVANE_COM41", slave.c_str(), 1);
    // The lower-case name finds the variable too. The probe has to close again, or the next open
    // would find the port held.
    const auto probe = dd::probeComOpen({"com41", 115200, 100});
    EXPECT_TRUE(probe.opened && probe.configured && probe.closed) << probe.message;

    dd::SerialSession held;
    dd::SerialSessionReport first;
    dd::openSerialSession(first, held, "COM41", 115200, 100, 100);
    ASSERT_TRUE(first.configured) << first.message;
    dd::SerialSession second;
    dd::SerialSessionReport busy;
    dd::openSerialSession(busy, second, "COM41", 115200, 100, 100);
    EXPECT_EQ(busy.message, "failed to open COM port");
    EXPECT_EQ(busy.windowsErrorCode, 5u);

    // Bytes written reach the other end; a silent line times out.
    dd::SerialExchangeOptions o;
    o.txBytes = {0x01, 0x02, 0x03};
    o.responseTimeoutMs = 20;
    const dd::SerialSessionReport r = dd::serialExchange(held, o);
    EXPECT_TRUE(r.writeOk);
    EXPECT_FALSE(r.readOk);
    char buffer[8] = {};
    // The master was opened in blocking mode, so this would hang if nothing had been written.
    EXPECT_EQ(::read(master, buffer, sizeof buffer), 3);
    dd::closeSerialSession(held);
    ::unsetenv("ZELVANE_COM41");
    ::close(master);
}
#endif

}  // namespace
