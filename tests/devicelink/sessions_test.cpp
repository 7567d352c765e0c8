// The serial and TCP sessions against the simulated register, on its
// stepped clock: durations below are exact, nothing sleeps.

#include <gtest/gtest.h>

#include "device/datecs/serial_session.h"
#include "device/datecs/tcp_session.h"
#include "device/datecs/v1_frame.h"
#include "tests/devicelink/support/sim_device_link.h"

namespace {

namespace dd = zlv::device::datecs;
using zlv::devicelink_test::SimLinkScope;

// Builds the raw V1 frame for a command. The check is non-fatal, so a failed build is reported
// with its message and the test carries on with whatever rawFrame holds.
std::vector<std::uint8_t> request(std::int32_t command, std::int32_t sequence, const std::string& data = {}) {
    const auto build = dd::buildDatecsV1Request(command, data, sequence);
    EXPECT_TRUE(build.ok) << build.message;
    return build.frame.rawFrame;
}

// Works for the serial and the TCP options alike because both have these field names. The
// link-specific fields, such as the port name, are left to the caller.
template <class Options>
Options datecsOptions(std::int32_t command, std::int32_t sequence) {
    Options o;
    o.txBytes = request(command, sequence);
    // With the predicate on, a read can end as soon as a whole frame is in, instead of waiting out
    // the response time. The counter tells the session how many SYN bytes came before the frame,
    // which is what moves its deadline.
    o.useCompletionPredicate = true;
    o.completionPredicate = [](std::span<const std::uint8_t> b) { return dd::isCompleteDatecsV1Response(b); };
    o.keepAliveCounter = dd::countSynBeforeFrame;
    return o;
}

// COM7 is the port the simulated link offers; the tests below use COM8 and COM9 as ports that do
// not exist.
dd::SerialExchangeOptions serialOptions(std::int32_t command, std::int32_t sequence, const std::string& port = "COM7") {
    auto o = datecsOptions<dd::SerialExchangeOptions>(command, sequence);
    o.portName = port;
    return o;
}

TEST(SerialSession, PortNameRules) {
    struct Case {
        const char* name;
        const char* message;
        bool opensDevice;
    };
    // Case does not matter, but the number must be there and not be zero. The device prefix and a
    // trailing blank are refused rather than stripped, and an empty name has a message of its own.
    const Case cases[] = {
        {"com7", "COM session opened and configured", true},
        {"COM7", "COM session opened and configured", true},
        {"COM0", "invalid COM port name", false},
        {"COM", "invalid COM port name", false},
        {"COMX", "invalid COM port name", false},
        {"\\\\.\\COM7", "invalid COM port name", false},
        {"COM7 ", "invalid COM port name", false},
        {"", "port name is empty", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimLinkScope sim;
        dd::SerialSession session;
        dd::SerialSessionReport report;
        dd::openSerialSession(report, session, c.name, 115200, 3000, 1000);
        EXPECT_EQ(report.message, c.message);
        // Set even for a refused name: it says that an open was asked for, not that a device was
        // touched. serialOpens below counts the latter and stays 0 for a bad name.
        EXPECT_TRUE(report.openAttempted);
        EXPECT_EQ(report.opened, c.opensDevice);
        EXPECT_EQ(sim.link().serialOpens, c.opensDevice ? 1 : 0);
        if (c.opensDevice) {
            EXPECT_EQ(session.portName, c.name);  // kept as configured
            dd::closeSerialSession(session);
            EXPECT_EQ(session.closeCount, 1);
        }
        EXPECT_EQ(sim.link().openConnections, 0);
    }
}

// Three failures at successive stages of one link. Each injected error is used up by the run after
// it, so the second run gets past the open that failed in the first.
TEST(SerialSession, OpenAndConfigureFailuresCarryTheWindowsError) {
    SimLinkScope sim;
    sim.link().failNextSerialOpen = 5;
    dd::SerialSessionReport held = dd::runSerialSession(serialOptions(74, 0));
    EXPECT_EQ(held.message, "failed to open COM port");
    EXPECT_FALSE(held.opened);
    EXPECT_TRUE(held.openAttempted);
    EXPECT_EQ(held.windowsErrorCode, 5u);
    EXPECT_EQ(held.windowsErrorMessage, "Access is denied.");

    sim.link().failNextSerialConfigure = 87;
    dd::SerialSessionReport bad = dd::runSerialSession(serialOptions(74, 0));
    EXPECT_EQ(bad.message, "failed to configure COM port");
    EXPECT_TRUE(bad.opened);
    EXPECT_TRUE(bad.configureAttempted);
    EXPECT_FALSE(bad.configured);
    // The port was already open when configuring it failed, so the session has to close it again
    // or the handle would stay held.
    EXPECT_TRUE(bad.closed);
    EXPECT_EQ(bad.windowsErrorCode, 87u);
    // Code 87 comes out as the generic text with its number, whereas code 5 above has wording of
    // its own.
    EXPECT_EQ(bad.windowsErrorMessage, "Windows error 87");

    // No error is injected here: the link itself answers 2 for a port it does not have.
    dd::SerialSessionReport missing = dd::runSerialSession(serialOptions(74, 0, "COM9"));
    EXPECT_EQ(missing.windowsErrorCode, 2u);
    // None of the three runs got as far as sending, so the register's journal has no received
    // frame.
    EXPECT_EQ(sim.reg().journal().count("rx"), 0u);
}

TEST(SerialSession, ReadsOneAnswerAndClosesThePort) {
    SimLinkScope sim;
    const dd::SerialSessionReport r = dd::runSerialSession(serialOptions(74, 3));
    EXPECT_TRUE(r.writeOk);
    EXPECT_TRUE(r.readOk);
    EXPECT_TRUE(r.responseFrameComplete);
    EXPECT_TRUE(r.closed);
    EXPECT_EQ(r.message, "COM exchange completed (complete frame)");
    EXPECT_EQ(r.bytesWritten, static_cast<std::int32_t>(r.txBytes.size()));
    EXPECT_GE(r.firstByteDurationMs, 0);
    EXPECT_EQ(r.postResponseDelayMs, 0);
    // Fatal on purpose, because front() on an empty vector is undefined.
    ASSERT_FALSE(r.warnings.empty());
    EXPECT_EQ(r.warnings.front(), "KnownGoodV030 session: Zelvane v0.0.30 COM path (open once per job).");
    const auto parse = dd::parseDatecsV1Response(r.rxBytes);
    // The frame carries the sequence number offset by 0x20, so sequence 3 is answered as 0x23.
    // Matching both command and sequence proves that the answer belongs to this request.
    EXPECT_TRUE(dd::correlateDatecsResponse(74, 0x23, parse).matches);
    EXPECT_EQ(sim.link().openConnections, 0);
    EXPECT_EQ(sim.reg().journal().count("rx"), 1u);
}

// The write succeeds and only the read fails, which the report must keep apart. The stepped clock
// lets the 3000 ms be compared exactly, and -1 marks a moment that never came, as 0 would be a
// valid duration.
TEST(SerialSession, SilentRegisterWaitsTheWholeResponseTime) {
    SimLinkScope sim;
    sim.control("fault cmd=74 action=noanswer");
    const dd::SerialSessionReport r = dd::runSerialSession(serialOptions(74, 0));
    EXPECT_TRUE(r.writeOk);
    EXPECT_FALSE(r.readOk);
    EXPECT_EQ(r.message, "write succeeded but no response bytes received (timeout)");
    EXPECT_EQ(r.durationMs, 3000);
    EXPECT_EQ(r.firstByteDurationMs, -1);
    EXPECT_EQ(r.responseFrameCompleteDurationMs, -1);
}

// A SYN every 60 ms for 10 s, then the answer: the deadline follows the
// latest SYN and the frame is read.
TEST(SerialSession, KeepAliveStretchesTheDeadlineUntilTheAnswer) {
    SimLinkScope sim;
    sim.control("fault cmd=74 action=delay ms=10000 syn=1");
    auto o = serialOptions(74, 0);
    // Without keep-alives the same options give up after 3000 ms, so the 10000 ms answer is
    // reached only because SYNs move the deadline. This limit bounds the stretching as a whole.
    o.extendedWaitLimitMs = 60000;
    const dd::SerialSessionReport r = dd::runSerialSession(o);
    EXPECT_TRUE(r.responseFrameComplete);
    EXPECT_FALSE(r.keepAliveTimedOut);
    // 10000 ms at one SYN per 60 ms gives about 166; the lower bound leaves room for how the reads
    // fall.
    EXPECT_GE(r.keepAliveFrameCount, 150);
    EXPECT_EQ(static_cast<std::size_t>(r.keepAliveFrameCount), r.keepAliveElapsedMs.size());
    // The SYN bytes stay in rxBytes ahead of the frame, so counting them again must give the
    // reported number, and keepAliveElapsedMs holds one time for each.
    EXPECT_EQ(r.keepAliveFrameCount, dd::countSynBeforeFrame(r.rxBytes));
    EXPECT_GE(r.durationMs, 10000);
    EXPECT_LT(r.durationMs, 10200);
}

// The register never answers but keeps sending SYN, so the deadline alone would move on for ever.
// Two limits end the wait, and both are reported as keepAliveTimedOut.
TEST(SerialSession, EndlessKeepAliveStopsAtTheCapOrTheFrameCount) {
    struct Case {
        const char* name;
        std::int32_t maxFrames;
        std::int32_t minMs, maxMs;
    };
    // A maxFrames of 0 switches the count limit off, and the wait ends exactly at the 60000 ms
    // cap. With 50 frames it ends near 50 * 60 = 3000 ms, hence the range of 2900 to 3200.
    const Case cases[] = {
        {"cap", 0, 60000, 60000},
        {"frame count", 50, 2900, 3200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimLinkScope sim;
        sim.control("fault cmd=74 action=synforever");
        auto o = serialOptions(74, 0);
        o.extendedWaitLimitMs = 60000;
        o.maxKeepAliveFrames = c.maxFrames;
        // The cap case collects about 60000 / 60 = 1000 SYN bytes. The default limit of 512 bytes
        // would be reached after some 31 seconds, before the cap under test.
        o.maxResponseBytes = 5000;
        const dd::SerialSessionReport r = dd::runSerialSession(o);
        EXPECT_FALSE(r.responseFrameComplete);
        EXPECT_TRUE(r.keepAliveTimedOut);
        EXPECT_GE(r.durationMs, c.minMs);
        EXPECT_LE(r.durationMs, c.maxMs);
        if (c.maxFrames > 0) {
            EXPECT_EQ(r.keepAliveFrameCount, c.maxFrames);
        }
    }
}

TEST(SerialSession, ReadsNoMoreThanMaxResponseBytes) {
    SimLinkScope sim;
    // Two hex digits make a byte, so this is 700 bytes of 0x44, more than the default limit of
    // 512.
    sim.control("fault cmd=74 action=garbage hex=" + std::string(700 * 2, '4'));
    auto o = serialOptions(74, 0);
    // Garbage never forms a frame; with the predicate off, the byte limit is what this read is
    // tested against.
    o.useCompletionPredicate = false;
    const dd::SerialSessionReport r = dd::runSerialSession(o);
    EXPECT_EQ(r.bytesRead, 512);
    EXPECT_EQ(r.rxBytes.size(), 512u);
}

// A late answer to an earlier request waits in the port's input: it is
// dropped before the next request goes out, never read as its answer.
TEST(SerialSession, ALateAnswerIsDiscardedBeforeTheNextRequest) {
    SimLinkScope sim;
    // The first exchange gives up at 3000 ms, and the 2000 ms step below takes the clock to about
    // 5000, past the 4000 ms delay. The old answer is therefore in the input before the second
    // request starts.
    sim.control("fault cmd=74 action=delay ms=4000");
    dd::SerialSession session;
    dd::SerialSessionReport open;
    dd::openSerialSession(open, session, "COM7", 115200, 3000, 1000);
    ASSERT_TRUE(open.configured);
    const dd::SerialSessionReport first = dd::serialExchange(session, serialOptions(74, 0));
    EXPECT_FALSE(first.readOk);
    sim.time().advanceMs(2000);  // the late answer arrives meanwhile
    // Another command and another sequence number, so the stale answer to 74 could not pass the
    // correlation check for 90 and 0x21.
    const dd::SerialSessionReport second = dd::serialExchange(session, serialOptions(90, 1));
    EXPECT_TRUE(second.responseFrameComplete);
    const auto parse = dd::parseDatecsV1Response(second.rxBytes);
    EXPECT_TRUE(dd::correlateDatecsResponse(90, 0x21, parse).matches) << parse.message;
    // One discard for each exchange, the first included: the input is cleared before every write
    // without checking whether anything is waiting.
    EXPECT_EQ(sim.link().discards, 2);
    EXPECT_EQ(session.exchangeCount, 2);
    dd::closeSerialSession(session);
}

// Walks one session through its states: not open, open with nothing to send, opened twice, closed
// twice. Each refusal must leave the state and the counters as they were.
TEST(SerialSession, RefusesToExchangeOnAClosedSession) {
    SimLinkScope sim;
    dd::SerialSession session;
    EXPECT_EQ(dd::serialExchange(session, serialOptions(74, 0)).message, "serial session is not open");
    dd::SerialSessionReport open;
    dd::openSerialSession(open, session, "COM7", 115200, 3000, 1000);
    // Default options carry no bytes. The session is open by now, so this reaches the check on
    // txBytes and not the one before it.
    dd::SerialExchangeOptions empty;
    EXPECT_EQ(dd::serialExchange(session, empty).message, "txBytes is empty");
    dd::SerialSessionReport again;
    dd::openSerialSession(again, session, "COM7", 115200, 3000, 1000);
    EXPECT_EQ(again.message, "session already open");
    // The refused second open leaves the first connection in place and is not counted.
    EXPECT_EQ(session.openCount, 1);
    dd::closeSerialSession(session);
    // Closing again does nothing, so an owner may close without asking whether it has done so
    // already.
    dd::closeSerialSession(session);
    EXPECT_EQ(session.closeCount, 1);
    EXPECT_EQ(sim.reg().journal().count("rx"), 0u);
}

TEST(SerialSession, ProbeOpensConfiguresAndClosesWithoutSending) {
    SimLinkScope sim;
    const dd::ComOpenProbeResult ok = dd::probeComOpen({"COM7", 115200, 1000});
    EXPECT_TRUE(ok.opened && ok.configured && ok.closed);
    EXPECT_EQ(ok.message, "COM port opened, configured, and closed successfully");
    EXPECT_TRUE(sim.link().writes.empty());
    const std::string text = dd::formatComOpenProbeReport(ok);
    // rfind from position 0 can match only at the very start, so this checks that the report
    // begins with these two lines without searching the rest of it.
    EXPECT_EQ(text.rfind(std::string(dd::kSerialPortReportName) +
                             " open/close probe\nNo bytes were sent or read by this command.\n",
                         0),
              0u);
    EXPECT_NE(text.find("\nclosed=yes\n"), std::string::npos);
    // The error line is left out when there is no error; the missing port below shows it present.
    EXPECT_EQ(text.find("windowsErrorCode="), std::string::npos);
    EXPECT_NE(text.find("\nWarnings:\n- KnownGoodV030 probe: Zelvane v0.0.30 COM open/configure path.\n"),
              std::string::npos);

    const dd::ComOpenProbeResult missing = dd::probeComOpen({"COM8", 115200, 1000});
    EXPECT_FALSE(missing.opened);
    EXPECT_EQ(missing.message, "failed to open COM port");
    EXPECT_NE(dd::formatComOpenProbeReport(missing).find("windowsErrorCode=2\n"), std::string::npos);
}

TEST(TcpSession, HostRules) {
    struct Case {
        const char* host;
        const char* error;  // empty: accepted
    };
    // Blanks around the address and leading zeros are accepted. A blank inside is malformed, while
    // a host name, a missing part or a part above 255 is simply not an IPv4 address.
    const Case cases[] = {
        {" 192.168.1.50 ", ""},
        {"010.000.000.001", ""},
        {"192.168.1", "tcp host is not an IPv4 address"},
        {"192.168.1.256", "tcp host is not an IPv4 address"},
        {"register.local", "tcp host is not an IPv4 address"},
        {"192.168. 1.50", "tcp host is malformed"},
        {"   ", "tcp host is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        std::string error;
        // The expected result is derived from the table: an empty error text means accepted, and
        // the error string must then stay empty too.
        EXPECT_EQ(dd::checkTcpHost(c.host, error), *c.error == '\0');
        EXPECT_EQ(error, c.error);
    }
}

TEST(TcpSession, OpenFailuresLeaveTheNetworkCountWhereItWas) {
    struct Case {
        const char* name;
        std::string host;
        std::int32_t port;
        const char* message;
        std::int32_t code;
        int networkStarts;
    };
    // Shared by all cases because the table takes blackHoleHost from it. Its start and stop
    // counters therefore have to be reset for each case.
    SimLinkScope sim;
    // A bad port is refused before the network library is started, so those rows expect 0 starts.
    // The connect failures start it once and must stop it once.
    const Case cases[] = {
        {"port 0", "127.0.0.1", 0, "tcp port must be between 1 and 65535", 0, 0},
        {"port 65536", "127.0.0.1", 65536, "tcp port must be between 1 and 65535", 0, 0},
        {"refused", "127.0.0.1", 4000, "failed to connect tcp socket", 10061, 1},
        {"no answer", sim.link().blackHoleHost, 3999, "failed to connect tcp socket", 10060, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.link().networkStarts = sim.link().networkStops = 0;
        const std::int64_t before = sim.time().steadyMs();
        dd::TcpSession session;
        dd::TcpSessionReport report;
        dd::openTcpSession(report, session, c.host, c.port, 2000, 3000, 1000);
        EXPECT_FALSE(report.opened);
        EXPECT_EQ(report.message, c.message);
        EXPECT_EQ(report.windowsErrorCode, c.code);
        EXPECT_EQ(dd::networkStartupCount(), 0);
        EXPECT_EQ(sim.link().networkStarts, c.networkStarts);
        EXPECT_EQ(sim.link().networkStops, c.networkStarts);
        if (c.code == 10060) {
            // The unanswered connect lasts exactly the 2000 ms passed as the first of the three
            // times, not the 3000 ms after it.
            EXPECT_EQ(sim.time().steadyMs() - before, 2000);
        }
    }
    // When the start itself fails there is nothing to stop, and the count must not keep the failed
    // attempt.
    sim.link().failNextNetworkStart = 10091;
    dd::TcpSession session;
    dd::TcpSessionReport report;
    dd::openTcpSession(report, session, "127.0.0.1", 3999, 2000, 3000, 1000);
    EXPECT_EQ(report.message, "WSAStartup failed");
    EXPECT_EQ(dd::networkStartupCount(), 0);
}

// Startup is counted per open session: the count goes 0, 1, 2 and back, and the library is started
// on the first step up and stopped on the last step down.
TEST(TcpSession, TheNetworkLibraryStartsOnceAndStopsWithTheLastSession) {
    SimLinkScope sim;
    dd::TcpSession a, b;
    dd::TcpSessionReport ra, rb;
    dd::openTcpSession(ra, a, "127.0.0.1", 3999, 2000, 3000, 1000);
    dd::openTcpSession(rb, b, "127.0.0.1", 3999, 2000, 3000, 1000);
    ASSERT_TRUE(ra.opened && rb.opened);
    EXPECT_EQ(ra.message, "TCP session opened");
    EXPECT_EQ(dd::networkStartupCount(), 2);
    dd::closeTcpSession(a);
    EXPECT_EQ(sim.link().networkStops, 0);
    dd::closeTcpSession(b);
    // The repeated close must not lower the count again, as that would take away a start belonging
    // to another session.
    dd::closeTcpSession(b);
    EXPECT_EQ(sim.link().networkStarts, 1);
    EXPECT_EQ(sim.link().networkStops, 1);
    EXPECT_EQ(dd::networkStartupCount(), 0);
}

// Keeps the session next to the report, so that a test can look at its state after the exchange
// and close it.
struct TcpRun {
    dd::TcpSession session;
    dd::TcpSessionReport report;
};

// Returns nothing because a fatal assertion needs a void function; the result goes into run. A
// failed open ends this helper only, and the caller goes on with an empty report.
void openAndExchange(TcpRun& run, const dd::TcpExchangeOptions& options) {
    dd::TcpSessionReport open;
    dd::openTcpSession(open, run.session, "127.0.0.1", 3999, 2000, 3000, 1000);
    ASSERT_TRUE(open.opened) << open.message;
    run.report = dd::tcpExchange(run.session, options);
}

TEST(TcpSession, ExchangeOutcomes) {
    struct Case {
        const char* name;
        const char* fault;  // empty: none
        const char* message;
        bool complete, timedOut, peerDisconnected, closedByExchange;
    };
    // The exchange closes the session exactly in the two time-out rows. Half a frame differs from
    // silence in its message, not in how long it waits.
    const Case cases[] = {
        {"answer", "", "TCP exchange completed (complete frame)", true, false, false, false},
        {"silent", "cmd=74 action=noanswer", "write succeeded but no response bytes received (timeout)", false, true,
         false, true},
        {"half a frame", "cmd=74 action=partial", "tcp exchange timed out", false, true, false, true},
        {"peer closes", "cmd=74 action=close", "tcp peer disconnected", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimLinkScope sim;
        if (*c.fault) sim.control(std::string("fault ") + c.fault);
        TcpRun run;
        openAndExchange(run, datecsOptions<dd::TcpExchangeOptions>(74, 0));
        const dd::TcpSessionReport& r = run.report;
        EXPECT_TRUE(r.writeOk);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.responseFrameComplete, c.complete);
        EXPECT_EQ(r.timedOut, c.timedOut);
        EXPECT_EQ(r.peerDisconnected, c.peerDisconnected);
        EXPECT_EQ(r.closed, c.closedByExchange);
        // After a peer close the owner closes the session; after a time-out
        // the exchange has done so already.
        EXPECT_EQ(run.session.open, !c.closedByExchange);
        if (c.timedOut) {
            EXPECT_EQ(r.durationMs, 3000);
        }
        // Also run after a time-out, where it must do nothing. A count of 0 afterwards shows that
        // the exchange's own close gave up its network start as well.
        dd::closeTcpSession(run.session);
        EXPECT_EQ(dd::networkStartupCount(), 0);
    }
}

TEST(TcpSession, KeepAliveStretchesTheDeadline) {
    SimLinkScope sim;
    sim.control("fault cmd=74 action=delay ms=8000 syn=1");
    auto o = datecsOptions<dd::TcpExchangeOptions>(74, 0);
    o.extendedWaitLimitMs = 60000;
    TcpRun run;
    openAndExchange(run, o);
    EXPECT_TRUE(run.report.responseFrameComplete);
    // 8000 ms at one SYN per 60 ms gives about 133, well above the bound.
    EXPECT_GT(run.report.keepAliveFrameCount, 100);
    EXPECT_FALSE(run.report.keepAliveTimedOut);
    dd::closeTcpSession(run.session);
}

TEST(TcpSession, RefusesWithoutAnOpenSession) {
    SimLinkScope sim;
    dd::TcpSession session;
    EXPECT_EQ(dd::tcpExchange(session, datecsOptions<dd::TcpExchangeOptions>(74, 0)).message,
              "tcp session is not open");
    EXPECT_EQ(dd::tcpEndpointLabel("192.168.1.50", 3999), "192.168.1.50:3999");
}

}  // namespace
