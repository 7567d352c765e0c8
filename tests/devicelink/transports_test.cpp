// The DATECS transport layer: which transport a configuration gets, the
// offline ones, and the TCP and Bluetooth LE transports against the
// simulated register (the answer mapping, the kept connection, a SEQ per
// exchange so the register never answers from memory).

#include <gtest/gtest.h>

#include "device/datecs/datecs_transport.h"
#include "device/datecs/simplified_frame.h"
#include "core/util/path.h"
#include "tests/support/test_support.h"
#include "tests/devicelink/support/fake_ble_backend.h"
#include "tests/devicelink/support/sim_device_link.h"

namespace {

namespace dd = zlv::device::datecs;
using Kind = dd::DatecsTransportConnectionType;
using Status = dd::DatecsTransportStatus;
using zlv::devicelink_test::FakeBleGattBackend;
using zlv::devicelink_test::SimLinkScope;

// payloadBytes stays empty, so the text is what gets framed. Against the simulated register the
// timeout counts milliseconds of the stepped clock, so 1000 costs no real waiting.
dd::DatecsTransportRequest request(std::int32_t code, std::string payload = {}, std::int32_t timeoutMs = 1000) {
    dd::DatecsTransportRequest r;
    r.commandName = "Test";
    r.commandCode = code;
    r.payloadText = std::move(payload);
    r.timeoutMs = timeoutMs;
    return r;
}

TEST(DatecsTransports, FactoryKindsAndNames) {
    struct Case {
        const char* connection;
        bool fake;
        Kind kind;
        const char* name;
    };
    // The fake flag wins over the configured connection, as the first two rows show. The
    // connection name "Fake" without the flag does not give the fake transport but the disabled
    // one.
    const Case cases[] = {
        {"BLE", true, Kind::Fake, "Fake offline transport"},
        {"TCP", true, Kind::Fake, "Fake offline transport"},
        {"BLE", false, Kind::BLE, "DP-25 Shop"},
        {"Fake", false, Kind::Disabled, "Disabled transport"},
        {"COM", false, Kind::COM, "COM7"},
        {"TCP", false, Kind::TCP, "127.0.0.1:3999"},
        {"Disabled", false, Kind::Disabled, "Disabled transport"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connection);
        zlv::core::AppConfig config;
        bool known = false;
        config.connectionType = dd::parseConnectionKind(c.connection, known);
        ASSERT_TRUE(known);
        // comPort holds the device name for BLE as well as the port name for COM, which is why the
        // expected name of the BLE row comes from it.
        config.comPort = c.kind == Kind::BLE ? "DP-25 Shop" : "COM7";
        config.tcpHost = "127.0.0.1";
        config.tcpPort = 3999;
        const auto t = dd::makeDatecsTransport(config, c.fake);
        EXPECT_EQ(t->kind(), c.kind);
        EXPECT_EQ(t->name(), c.name);
    }
    EXPECT_EQ(dd::datecsConnectionTypeName(dd::DatecsTransportConnectionType::BLE), "BLE");
    EXPECT_EQ(dd::datecsTransportStatusName(dd::DatecsTransportStatus::ProtocolError), "ProtocolError");
}

TEST(DatecsTransports, OfflineExchanges) {
    zlv::core::AppConfig config;
    config.connectionType = zlv::core::ConnectionKind::COM;
    const dd::DatecsTransportResult com = dd::makeDatecsTransport(config, false)->exchange(request(74));
    EXPECT_EQ(com.status, Status::NotImplemented);
    EXPECT_EQ(com.message,
              "This layer has no serial port: COM exchanges run through the register tools (--datecs-real-status)");
    // Built directly because the message depends on the kind passed in: the same class names the
    // register tools for COM and the TCP transport for TCP.
    dd::NotImplementedDatecsTransport tcp(Kind::TCP, config);
    EXPECT_EQ(tcp.exchange(request(74)).message,
              "This transport does not carry TCP: TCP exchanges run through the TCP transport");
    EXPECT_EQ(tcp.name(), config.tcpHost + ":" + std::to_string(config.tcpPort));

    const dd::DatecsTransportResult off = dd::DisabledDatecsTransport().exchange(request(74));
    EXPECT_EQ(off.status, Status::Disabled);
    EXPECT_EQ(off.message, "DATECS transport is disabled");

    dd::FakeDatecsTransport fake;
    const dd::DatecsTransportResult ok = fake.exchange(request(74));
    EXPECT_EQ(ok.status, Status::Success);
    EXPECT_EQ(ok.message, "Fake DATECS exchange completed");
    // The fake's answer data is the ASCII text "0OK". Its first byte, 0x30, comes back separately
    // as the single status byte.
    const std::uint8_t okData[] = {0x30, 0x4F, 0x4B};
    EXPECT_EQ(ok.rxBytes, dd::buildDatecsFrameFromBytes(74, okData, 0).frame.rawFrame);
    EXPECT_EQ(ok.statusBytes, std::vector<std::uint8_t>{0x30});
    // A command code has to fit in one byte, so 300 is turned down with a result instead of a
    // frame.
    const dd::DatecsTransportResult bad = fake.exchange(request(300));
    EXPECT_EQ(bad.status, Status::ProtocolError);
    EXPECT_EQ(bad.message, "commandCode must be in range 0..255");

    dd::DatecsTransportRequest bytes = request(62, "text");
    // Both payload forms are set here, and the expected frame holds 0x41 0x42: bytes take
    // precedence over text. Once they are cleared below, the same request is framed from "text".
    bytes.payloadBytes = {0x41, 0x42};
    EXPECT_EQ(dd::buildSimplifiedRequestBytes(bytes),
              dd::buildDatecsFrameFromBytes(62, bytes.payloadBytes, 0).frame.rawFrame);
    bytes.payloadBytes.clear();
    EXPECT_EQ(dd::buildSimplifiedRequestBytes(bytes), dd::buildDatecsFrameFromText(62, "text", 0).frame.rawFrame);
    bytes.commandCode = 300;
    // An impossible command code gives an empty vector, so a caller has to check for empty before
    // sending.
    EXPECT_TRUE(dd::buildSimplifiedRequestBytes(bytes).empty());
}

TEST(TcpDatecsTransport, KeepsItsConnectionAndTakesANewSeqPerExchange) {
    SimLinkScope sim;
    dd::TcpDatecsTransport transport(sim.tcpConfig());
    const dd::DatecsTransportResult first = transport.exchange(request(74));
    const dd::DatecsTransportResult second = transport.exchange(request(74));
    for (const auto* r : {&first, &second}) {
        EXPECT_EQ(r->status, Status::Success) << r->message;
        // The simulated register answers with eight status bytes, unlike the fake transport's one.
        EXPECT_EQ(r->statusBytes.size(), 8u);
    }
    EXPECT_EQ(sim.link().tcpOpens, 1);
    EXPECT_TRUE(transport.session().open);
    EXPECT_EQ(sim.reg().journal().count("rx"), 2u);
    // Two frames received and no duplicate together show that the register carried out both
    // requests. A repeated SEQ would have let it replay its first answer, and both exchanges would
    // still have looked successful.
    EXPECT_EQ(sim.reg().journal().count("duplicate"), 0u);
    // ASSERT, because the next line indexes both frames and must not run with fewer.
    ASSERT_EQ(sim.link().writes.size(), 2u);
    EXPECT_NE(sim.link().writes[0][5], sim.link().writes[1][5]);  // the SEQ byte
}

TEST(TcpDatecsTransport, FailuresBeforeAndDuringTheExchange) {
    struct Case {
        const char* name;
        const char* host;
        std::int32_t port;
        const char* fault;
        std::int32_t timeoutMs;
        Status status;
        const char* message;  // empty: not checked
        bool openAfter;
    };
    // The first three rows fail before a connection exists. Silence and a hang-up during the
    // exchange drop the connection, while a complete answer with the wrong SEQ or command is a
    // protocol error that leaves it open. In the zero timeout row no fault is set: the register
    // would answer, but not within 1 ms.
    const Case cases[] = {
        {"port 0", "127.0.0.1", 0, "", 1000, Status::TransportError, "tcp port must be between 1 and 65535", false},
        {"bad host", "shop-register", 3999, "", 1000, Status::TransportError, "tcp host is not an IPv4 address", false},
        {"refused", "127.0.0.1", 4000, "", 1000, Status::TransportError, "failed to connect tcp socket", false},
        {"silent register", "127.0.0.1", 3999, "cmd=74 action=noanswer", 1000, Status::Timeout, "", false},
        {"zero timeout means 1 ms", "127.0.0.1", 3999, "", 0, Status::Timeout, "", false},
        {"peer closes", "127.0.0.1", 3999, "cmd=74 action=close", 1000, Status::TransportError, "", false},
        {"wrong SEQ", "127.0.0.1", 3999, "cmd=74 action=badseq", 1000, Status::ProtocolError, "", true},
        {"wrong command", "127.0.0.1", 3999, "cmd=74 action=badcmd", 1000, Status::ProtocolError, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new register, clock and link for each row, so that a fault or an open connection from
        // one row cannot affect the next.
        SimLinkScope sim;
        if (*c.fault) sim.control(std::string("fault ") + c.fault);
        zlv::core::AppConfig config = sim.tcpConfig();
        // These replace the working address from tcpConfig(). Port 4000 is refused by the
        // simulated link, which accepts its own tcpPort, 3999.
        config.tcpHost = c.host;
        config.tcpPort = c.port;
        dd::TcpDatecsTransport transport(config);
        const dd::DatecsTransportResult r = transport.exchange(request(74, {}, c.timeoutMs));
        EXPECT_EQ(r.status, c.status) << r.message;
        if (*c.message) {
            EXPECT_EQ(r.message, c.message);
        }
        EXPECT_EQ(transport.session().open, c.openAfter);
    }
}

TEST(TcpDatecsTransport, ReconnectsAfterTheConnectionWasDropped) {
    SimLinkScope sim;
    // The fault is set once and the second exchange is expected to succeed, so the test relies on
    // a fault serving a single command.
    sim.control("fault cmd=74 action=noanswer");
    dd::TcpDatecsTransport transport(sim.tcpConfig());
    EXPECT_EQ(transport.exchange(request(74)).status, Status::Timeout);
    EXPECT_FALSE(transport.session().open);
    EXPECT_EQ(transport.exchange(request(74)).status, Status::Success);
    // One open for the exchange that timed out and one for its successor: the transport reconnects
    // by itself, without a call from the test.
    EXPECT_EQ(sim.link().tcpOpens, 2);
}

TEST(BleDatecsTransport, ExchangesThroughTheGattLink) {
    SimLinkScope sim;
    // Shares the scope's register and clock, so the journal checked below counts the frames that
    // arrive over Bluetooth.
    FakeBleGattBackend ble(sim.reg(), sim.time());
    ble.addDatecsDevice("dev-2", "DP-25 Shop", 0xAABBCCDDEEFF);
    dd::ScopedBleGattBackend scope(&ble);
    zlv::core::AppConfig config = sim.comConfig();
    config.connectionType = zlv::core::ConnectionKind::BLE;
    // The address form of the device registered above as 0xAABBCCDDEEFF; the transport must find
    // it by address, not by its name "DP-25 Shop".
    config.comPort = "AA-BB-CC-DD-EE-FF";
    const auto transport = dd::makeDatecsTransport(config, false);
    const dd::DatecsTransportResult first = transport->exchange(request(74));
    EXPECT_EQ(first.status, Status::Success) << first.message;
    EXPECT_EQ(first.message, "BLE DATECS exchange completed");
    EXPECT_EQ(first.statusBytes.size(), 8u);
    EXPECT_EQ(transport->exchange(request(90)).status, Status::Success);
    // The second exchange reuses the device of the first, just as the TCP transport keeps its
    // socket.
    EXPECT_EQ(ble.devicesCreated, 1);
    EXPECT_EQ(sim.reg().journal().count("rx"), 2u);
    EXPECT_EQ(sim.reg().journal().count("duplicate"), 0u);
}

TEST(BleDatecsTransport, FailureMapping) {
    SimLinkScope sim;
    zlv::test::TempDir logs;  // where each exchange's sequence memo goes
    {
        zlv::core::AppConfig config;
        config.connectionType = zlv::core::ConnectionKind::BLE;
        // A name of nothing but white space counts as no device and gives the same text as one
        // that is not paired.
        config.comPort = " \t\r\n";
        config.logFolder = zlv::core::pathToUtf8(logs.path());
        FakeBleGattBackend ble(sim.reg(), sim.time());
        dd::ScopedBleGattBackend scope(&ble);
        const dd::DatecsTransportResult r = dd::BleDatecsTransport(config).exchange(request(74));
        EXPECT_EQ(r.status, Status::TransportError);
        EXPECT_EQ(r.message, dd::kBleNotPairedText);
    }
    {
        zlv::core::AppConfig config;
        config.connectionType = zlv::core::ConnectionKind::BLE;
        config.comPort = "DP-25";
        config.logFolder = zlv::core::pathToUtf8(logs.path());
        dd::ScopedBleGattBackend none(nullptr);  // this build's situation
        const dd::DatecsTransportResult r = dd::BleDatecsTransport(config).exchange(request(74));
        EXPECT_EQ(r.status, Status::TransportError);
        EXPECT_EQ(r.message, "Bluetooth LE is not available in this build");
    }
    {
        FakeBleGattBackend ble(sim.reg(), sim.time());
        ble.addDatecsDevice("dev-1", "DP-25", 1);
        dd::ScopedBleGattBackend scope(&ble);
        zlv::core::AppConfig config;
        config.connectionType = zlv::core::ConnectionKind::BLE;
        // Differs in case from the registered "DP-25", so the exchange reaches the register only
        // if names are compared without regard to case.
        config.comPort = "dp-25";
        config.logFolder = zlv::core::pathToUtf8(logs.path());
        sim.control("fault cmd=74 action=noanswer");
        dd::BleDatecsTransport transport(config);
        const dd::DatecsTransportResult r = transport.exchange(request(74));
        EXPECT_EQ(r.status, Status::Timeout);
        EXPECT_EQ(r.message, "BLE DATECS exchange timed out");
        // The opposite of TCP, where a time-out closes the session.
        EXPECT_TRUE(transport.session().open);  // a failed exchange leaves the session open
        // Set after the first fault has been used, and answered over the session that is still
        // open. The wrong SEQ must be told apart from the silence before it.
        sim.control("fault cmd=74 action=badseq");
        EXPECT_EQ(transport.exchange(request(74)).status, Status::ProtocolError);
    }
}

TEST(DatecsTransports, OutcomeMappingDefaults) {
    // The mapping functions are called on hand-made reports, with no register involved, to pin the
    // fallback texts used when a report carries flags but no message of its own.
    dd::TcpSessionReport tcp;
    tcp.peerDisconnected = true;
    EXPECT_EQ(dd::mapTcpExchangeOutcome(tcp, 74, 0x20).message, "TCP peer disconnected");
    tcp = {};
    EXPECT_EQ(dd::mapTcpExchangeOutcome(tcp, 74, 0x20).message, "TCP transport error");
    // A request that went out with nothing read back counts as a time-out; without writeOk the
    // same empty report was a transport error.
    tcp.writeOk = true;
    const dd::DatecsTransportResult silent = dd::mapTcpExchangeOutcome(tcp, 74, 0x20);
    EXPECT_EQ(silent.status, Status::Timeout);
    EXPECT_EQ(silent.message, "TCP exchange timed out");
    tcp.readOk = true;
    // Two bytes cannot be a whole frame. Since something was read, the result is a protocol error
    // and no longer a time-out.
    tcp.rxBytes = {0x01, 0x30};
    const dd::DatecsTransportResult partial = dd::mapTcpExchangeOutcome(tcp, 74, 0x20);
    EXPECT_EQ(partial.status, Status::ProtocolError);
    EXPECT_FALSE(partial.message.empty());

    dd::BleGattExchangeResult ble;
    ble.notFound = true;
    EXPECT_EQ(dd::mapBleExchangeOutcome(ble, 74, 0x20).message, dd::kBleNotPairedText);
    ble = {};
    ble.writeOk = true;
    ble.answerReceived = true;  // a write without an answer awaited: nothing to parse
    EXPECT_EQ(dd::mapBleExchangeOutcome(ble, 74, 0x20).status, Status::TransportError);
    // The flags from above stay set, so this also shows that timedOut outranks answerReceived.
    ble.timedOut = true;
    EXPECT_EQ(dd::mapBleExchangeOutcome(ble, 74, 0x20).message, "BLE exchange timed out");
}

}  // namespace
