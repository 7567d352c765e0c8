// The single read-only exchange against the simulated register: what is
// refused before any I/O, what each register behaviour gives, and the raw
// exchange log record of every exchange that reached the connection.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include <algorithm>

#include "device/datecs/command_exchange.h"
#include "device/datecs/device_io.h"
#include "device/datecs/tcp_session.h"
#include "core/util/path.h"
#include "tests/support/test_support.h"
#include "tests/devicelink/devicelink_test_util.h"
#include "tests/devicelink/support/sim_device_link.h"

namespace {

namespace dd = zlv::device::datecs;
using zlv::devicelink_test::rawLogRecords;
using zlv::devicelink_test::SimLinkScope;

// Fills in just the fields a test varies. The others, allowAnyReadOnlyCommand among them, keep
// their defaults, so a test that needs the wider permission has to set it on the returned request.
dd::DatecsCommandExchangeRequest readRequest(const zlv::core::AppConfig& config, std::int32_t command,
                                             const std::string& payload = {}) {
    dd::DatecsCommandExchangeRequest r;
    r.settings = config;
    r.origin = "test";
    r.commandCode = command;
    r.payload = payload;
    return r;
}

// A refusal has to show in four places at once: the result flags, the exit code, the open counters
// with the raw log, and the wording of the report. Each row runs over both links.
TEST(CommandExchange, StateChangingCommandsAreRefusedBeforeAnyIo) {
    struct Case {
        std::int32_t command;
        const char* payload;
        bool allowAny;
        // A default member initializer keeps the table short: a row that leaves out the last
        // column expects this reason.
        const char* reason = "state-changing command";  // the refusal's reason
    };
    const char* write = "command 255 with a value writes a register parameter";
    // Most rows set allowAny to true, which shows that the flag does not open state-changing
    // commands. For 255 the third TAB field decides: "New text" or "x" there makes it a write,
    // even when the index field before it is empty. Command 90 is refused for the path it takes,
    // hence its own reason.
    const Case cases[] = {
        {48, "", false},
        {49, "", true},
        {53, "", true},
        {56, "", true},
        {60, "", true},
        {61, "", true},
        {69, "", true},
        {70, "", true},
        {106, "", true},
        {255, "Header\t1\tNew text\t", true, write},
        {255, "Header\t\tx\t", true, write},
        {90, "", false, "read-only command not allowed on this path"},  // read-only, but not for the smoke path
    };
    for (const bool tcp : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.command) + (tcp ? " tcp" : " com") + " " + c.payload);
            // A new log folder and a new simulated link for each row keep the counters and the
            // record list at zero, so one row's I/O cannot be charged to the next.
            zlv::test::TempDir logs;
            SimLinkScope sim;
            auto request = readRequest(tcp ? sim.tcpConfig(logs.path().string()) : sim.comConfig(logs.path().string()),
                                       c.command, c.payload);
            request.allowAnyReadOnlyCommand = c.allowAny;
            const auto r = dd::exchangeDatecsCommand(request);
            EXPECT_FALSE(r.commandAllowed);
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.message, std::string("Blocked in service/debug real-device smoke path (") + c.reason + ")");
            EXPECT_EQ(r.readOnlyExitCode(), 2);
            // Adding both counters also catches an open on the link that was not configured. Zero
            // means the refusal came before the connection, not after opening it.
            EXPECT_EQ(sim.link().serialOpens + sim.link().tcpOpens, 0);
            EXPECT_TRUE(rawLogRecords(logs.path()).empty());
            const std::string report = dd::formatReadOnlyExchangeReport(r);
            EXPECT_NE(report.find(tcp ? "No TCP I/O was performed.\n" : "No COM I/O was performed.\n"),
                      std::string::npos);
            // Both spellings are searched because find is case-sensitive. A refused command must
            // not get the I/O section that a sent one has.
            EXPECT_EQ(report.find("serial port I/O"), std::string::npos);
            EXPECT_EQ(report.find("Serial port I/O"), std::string::npos);
        }
    }
}

// The counterpart of the refused 255 rows: "Header\t1\t\t" has the same name and index but an
// empty third field, so it only asks for the value. One "rx" entry in the journal proves the frame
// reached the register.
TEST(CommandExchange, ParameterReadOfCommand255GoesOut) {
    zlv::test::TempDir logs;
    SimLinkScope sim;
    auto request = readRequest(sim.comConfig(logs.path().string()), 255, "Header\t1\t\t");
    request.allowAnyReadOnlyCommand = true;
    const auto r = dd::exchangeDatecsCommand(request);
    EXPECT_TRUE(r.commandAllowed);
    EXPECT_EQ(sim.reg().journal().count("rx"), 1u);
}

TEST(CommandExchange, ConfigurationChecks) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, because the lambdas in the table capture nothing and
        // convert to it.
        void (*edit)(zlv::core::AppConfig&);
        std::int32_t command;
        const char* error;
        int exitCode;
    };
    // Every row breaks one thing in a config that otherwise works, so exactly one error is
    // expected. Exit code 10 marks the COM settings and command 0; an unknown command and the two
    // TCP settings give 2.
    const Case cases[] = {
        {"manufacturer case", [](zlv::core::AppConfig& c) { c.deviceManufacturer = "Datecs"; }, 74,
         "deviceManufacturer must be DATECS", 10},
        {"Bluetooth", [](zlv::core::AppConfig& c) { c.connectionType = zlv::core::ConnectionKind::BLE; }, 74,
         "connectionType must be COM", 10},
        {"disabled", [](zlv::core::AppConfig& c) { c.connectionType = zlv::core::ConnectionKind::Disabled; }, 74,
         "connectionType must be COM", 10},
        {"empty port", [](zlv::core::AppConfig& c) { c.comPort.clear(); }, 74, "comPort must not be empty", 10},
        {"baud 0", [](zlv::core::AppConfig& c) { c.baudRate = 0; }, 74, "baudRate must be positive", 10},
        {"command 0", [](zlv::core::AppConfig&) {}, 0, "commandCode must be positive", 10},
        {"unknown command", [](zlv::core::AppConfig&) {}, 1, "Unknown DATECS command code", 2},
        {"bad tcp host",
         [](zlv::core::AppConfig& c) {
             // The config starts from sim.comConfig(), so the row has to switch the link as well
             // before it breaks a TCP setting.
             c.connectionType = zlv::core::ConnectionKind::TCP;
             c.tcpHost = "register.local";
         },
         74, "tcp host is not an IPv4 address", 2},
        {"tcp port",
         [](zlv::core::AppConfig& c) {
             c.connectionType = zlv::core::ConnectionKind::TCP;
             c.tcpPort = 0;
         },
         74, "tcpPort must be between 1 and 65535", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimLinkScope sim;
        auto config = sim.comConfig();
        c.edit(config);
        const auto r = dd::exchangeDatecsCommand(readRequest(config, c.command));
        // ASSERT stops the test here, since the next line reads errors[0] and must not run on an
        // empty list.
        ASSERT_EQ(r.errors.size(), 1u);
        EXPECT_EQ(r.errors[0], c.error);
        // With a single error the message repeats it word for word, so a caller that shows only
        // the message loses nothing.
        EXPECT_EQ(r.message, c.error);
        EXPECT_FALSE(r.commandAllowed);
        EXPECT_EQ(r.readOnlyExitCode(), c.exitCode);
        EXPECT_EQ(sim.link().serialOpens + sim.link().tcpOpens, 0);
    }
}

// An empty variant falls back to V1, and "v1" in lower case is accepted and reported as "V1". A
// variant such as "V2" does not fall back: it is reported as given and takes the simplified
// framing.
TEST(CommandExchange, ProtocolVariantChoosesTheFraming) {
    struct Case {
        const char* variant;
        const char* reported;
        bool v1;
    };
    const Case cases[] = {
        {"", "V1", true},
        {"v1", "V1", true},
        {"experimental_simplified", "ExperimentalSimplified", false},
        {"V2", "V2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        SimLinkScope sim;
        auto config = sim.comConfig();
        config.datecsProtocolVariant = c.variant;
        const auto request = readRequest(config, 74);
        // The request is asked for its framing before the exchange, and the result is then checked
        // against the same column, so the choice and the frame really built cannot drift apart.
        EXPECT_EQ(request.usesV1Framing(), c.v1);
        const auto r = dd::exchangeDatecsCommand(request);
        EXPECT_EQ(r.protocolVariant, c.reported);
        // Exactly one of the two request frames is built. The other keeps ok at false, which tells
        // a reader of the result which one to look at.
        EXPECT_EQ(r.v1Request.ok, c.v1);
        EXPECT_EQ(r.simplifiedRequest.ok, !c.v1);
        // Only the V1 rows demand a successful answer. For the others the test stops at the choice
        // of framing and says nothing about the outcome.
        if (c.v1) {
            EXPECT_TRUE(r.ok) << r.message;
        }
    }
}

// The full success path, run once for each link. What differs is the endpoint label, the transport
// kind and the report wording; the outcome, the cleanup and the log record have to be the same.
TEST(CommandExchange, StatusReadOverBothLinks) {
    for (const bool tcp : {false, true}) {
        SCOPED_TRACE(tcp ? "tcp" : "com");
        zlv::test::TempDir logs;
        SimLinkScope sim;
        const auto r = dd::exchangeDatecsCommand(
            readRequest(tcp ? sim.tcpConfig(logs.path().string()) : sim.comConfig(logs.path().string()), 74));
        EXPECT_TRUE(r.ok) << r.message;
        EXPECT_TRUE(r.parseOk);
        EXPECT_TRUE(r.statusDecoded);
        EXPECT_EQ(r.message, "read-only command exchange completed");
        EXPECT_EQ(r.readOnlyExitCode(), 0);
        EXPECT_EQ(r.endpoint, tcp ? "127.0.0.1:3999" : "COM7@115200");
        EXPECT_EQ(r.transportKind,
                  tcp ? dd::DatecsTransportConnectionType::TCP : dd::DatecsTransportConnectionType::COM);
        EXPECT_TRUE(r.session.closed);
        // The connection is given back before the call returns, and the network startup count is
        // back at zero, so repeated exchanges do not pile up open handles or startups.
        EXPECT_EQ(sim.link().openConnections, 0);
        EXPECT_EQ(dd::networkStartupCount(), 0);
        EXPECT_TRUE(r.rawLogWritten);
        const auto records = rawLogRecords(logs.path());
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].at("status"), "Success");
        EXPECT_EQ(records[0].at("connectionLabel"), r.endpoint);
        EXPECT_EQ(records[0].at("commandCode"), "74");
        // rfind with position 0 is a starts-with test. The value after "knownBlockingState=" is
        // left open here.
        EXPECT_EQ(records[0].at("message").rfind("read-only command exchange completed knownBlockingState=", 0), 0u);
        EXPECT_FALSE(records[0].at("statusBytesHex").empty());
        const std::string report = dd::formatReadOnlyExchangeReport(r);
        EXPECT_NE(report.find(tcp ? "Real TCP I/O: one read-only command was sent.\n"
                                  : "Real COM I/O: one read-only command was sent.\n"),
                  std::string::npos);
        // The heading names the port the build speaks to: no Windows port natively.
        EXPECT_EQ(report.find(std::string(dd::kSerialPortReportName) + " I/O (single exchange)") != std::string::npos,
                  !tcp);
#ifndef _WIN32
        // Outside Windows the report must not mention that system at all, whichever link was used.
        EXPECT_EQ(report.find("Windows"), std::string::npos);
#endif
        EXPECT_NE(report.find("\nStatus decode:\n"), std::string::npos);
    }
}

// Each register behaviour: outcome, message, the NAK/SYN flags and the raw
// log status.
TEST(CommandExchange, RegisterBehaviours) {
    struct Case {
        const char* name;
        const char* fault;
        bool tcp;
        // Compared as a prefix. An empty one matches any text, and the two "wrong" rows use that
        // because their message is checked for "mismatch" further down.
        const char* message;  // prefix
        const char* rawStatus;
        bool nak, syn, parseOk;  // a lone control byte or a run of them parses, as no wrapped frame
    };
    // Silence gives "Timeout", while bytes that never make a complete frame give "ProtocolError".
    // The last row is the odd one: the answer arrived and parsed, so the raw log says "Success",
    // yet ok is false because the status bits show that the device refused the command.
    const Case cases[] = {
        {"nak", "frame=1 action=nak", false, "Device returned NAK. No automatic retry was performed.", "ProtocolError",
         true, false, true},
        {"silent com", "cmd=74 action=noanswer", false, "command sent but no response received within timeout",
         "Timeout", false, false, false},
        {"silent tcp", "cmd=74 action=noanswer", true, "command sent but no response received within timeout",
         "Timeout", false, false, false},
        {"syn only", "cmd=74 action=synforever", false,
         "Device returned SYN but no wrapped response was completed before timeout.", "ProtocolError", false, true,
         true},
        {"wrong seq", "cmd=74 action=badseq", false, "", "ProtocolError", false, false, false},
        {"wrong cmd", "cmd=74 action=badcmd", true, "", "ProtocolError", false, false, false},
        {"partial then silence", "cmd=74 action=partial", false, "response received but frame parse failed",
         "ProtocolError", false, false, false},
        {"peer closes", "cmd=74 action=close", true, "tcp peer disconnected", "TransportError", false, false, false},
        {"refusal in status", "cmd=74 action=status bits=syntax", false, "device refused DATECS command 74", "Success",
         false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zlv::test::TempDir logs;
        SimLinkScope sim;
        // The fault has to be set before the exchange starts, since the call below sends and waits
        // for the answer in one go.
        sim.control(std::string("fault ") + c.fault);
        const auto r = dd::exchangeDatecsCommand(
            readRequest(c.tcp ? sim.tcpConfig(logs.path().string()) : sim.comConfig(logs.path().string()), 74));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message.rfind(c.message, 0), 0u) << r.message;
        EXPECT_EQ(r.receivedNak, c.nak);
        EXPECT_EQ(r.receivedSyn, c.syn);
        EXPECT_EQ(r.parseOk, c.parseOk);
        // Exit code 1 stands for a command that was allowed and tried but did not succeed. It
        // stays apart from 2, where a blocked command was never sent.
        EXPECT_EQ(r.readOnlyExitCode(), 1);
        const auto records = rawLogRecords(logs.path());
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].at("status"), c.rawStatus);
        // Nothing is ever sent twice.
        EXPECT_EQ(sim.link().writes.size(), 1u);
        // The raw log puts "NAK: " before the message, and the warning adds a sentence that
        // forbids an automatic Z. The three texts differ on purpose of use, so each is compared in
        // full.
        if (c.nak) {
            EXPECT_EQ(records[0].at("message"), "NAK: Device returned NAK. No automatic retry was performed.");
            EXPECT_NE(std::find(r.warnings.begin(), r.warnings.end(),
                                "Device returned NAK. No automatic retry was performed. Do not run Z automatically."),
                      r.warnings.end());
        }
        // The row's name selects this check. Renaming a row so that it no longer starts with
        // "wrong" drops the check without any failure, and the same holds for "silent" below.
        if (std::string(c.name).rfind("wrong", 0) == 0) {
            EXPECT_NE(r.message.find("mismatch"), std::string::npos) << r.message;
            // A mismatch is reported twice, as the message and as a warning with the same text.
            EXPECT_NE(std::find(r.warnings.begin(), r.warnings.end(), r.message), r.warnings.end());
        }
        if (std::string(c.name).rfind("silent", 0) == 0) {
            EXPECT_NE(std::find(r.warnings.begin(), r.warnings.end(),
                                "No RX bytes received; device may be busy or not responding."),
                      r.warnings.end());
        }
    }
}

TEST(CommandExchange, OpenFailures) {
    for (const bool tcp : {false, true}) {
        SCOPED_TRACE(tcp ? "tcp" : "com");
        zlv::test::TempDir logs;
        SimLinkScope sim;
        auto config = tcp ? sim.tcpConfig(logs.path().string()) : sim.comConfig(logs.path().string());
        // Both values are changed whichever link is used, as only the one of the chosen link
        // matters. The simulated register answers on COM7 and on TCP port 3999, so COM3 and 4000
        // lead nowhere.
        config.comPort = "COM3";
        config.tcpPort = 4000;
        const auto r = dd::exchangeDatecsCommand(readRequest(config, 74));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, tcp ? "failed to connect tcp socket" : "failed to open COM port");
        // The advice about a busy port belongs to COM alone, so it must be absent when a TCP
        // connection fails.
        const bool warned =
            std::find(r.warnings.begin(), r.warnings.end(),
                      "COM open failed. Close Olvetra/vendor software if the port may be busy.") != r.warnings.end();
        EXPECT_EQ(warned, !tcp);
        // The system's own codes are passed through: 10061 is a refused connection, 2 is a file,
        // here the port, that was not found.
        EXPECT_EQ(r.session.windowsErrorCode, tcp ? 10061u : 2u);
        const auto records = rawLogRecords(logs.path());
        // A failed open still counts as an exchange that reached the connection, so it leaves one
        // record, unlike a refused command or a bad setting.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].at("status"), "TransportError");
        EXPECT_EQ(dd::networkStartupCount(), 0);
    }
}

TEST(CommandExchange, ClockReadWithTheDriftCheck) {
    zlv::test::TempDir logs;
    SimLinkScope sim;
    // This entry point takes no command code. It reads the clock, and besides the plain result it
    // fills in the parsed time and the drift, which the checks below rely on.
    const auto r = dd::exchangeDatecsCommandForSettings(sim.comConfig(logs.path().string()), "start-admission-clock");
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(r.clockParseAttempted);
    EXPECT_TRUE(r.clockParse.ok);
    EXPECT_TRUE(r.clockDriftChecked);
    EXPECT_EQ(r.clockDrift.driftMinutesAbs, 0);
    EXPECT_EQ(r.clockReadExitCode(), 0);
    const auto records = rawLogRecords(logs.path());
    ASSERT_EQ(records.size(), 1u);
    const std::string& message = records[0].at("message");
    // The text is matched up to the minutes only, so the seconds that pass on the simulated clock
    // do not matter.
    EXPECT_NE(message.find(" parsedClock=2025-01-15T10:20:"), std::string::npos) << message;
    // " driftMinutesAbs=0" is 18 characters long, so this proves that the drift closes the message
    // and that no further digit follows the 0.
    EXPECT_EQ(message.substr(message.size() - 18), " driftMinutesAbs=0");

    // A clock 40 minutes ahead: an advisory, never a refusal.
    sim.control("set clock 2025-01-15T11:00:30");
    // 11:00:30 on the register against about 10:20 on the computer gives 40 minutes. The result
    // stays ok, and the difference appears only in the drift value and the report.
    const auto drift = dd::exchangeDatecsCommandForSettings(sim.comConfig(logs.path().string()), "test");
    EXPECT_TRUE(drift.ok);
    EXPECT_EQ(drift.clockDrift.driftMinutesAbs, 40);
    EXPECT_NE(dd::formatReadOnlyExchangeReport(drift).find("DEVICE CLOCK DRIFT ADVISORY"), std::string::npos);
}

// The error answer is a well-formed frame, so parseOk stays true, and the demand is recognised
// from the code inside it.
TEST(CommandExchange, ZReportDemandIsRecognised) {
    SimLinkScope sim;
    sim.control("fault cmd=74 action=error code=-111024");
    const auto r = dd::exchangeDatecsCommand(readRequest(sim.comConfig(), 74));
    EXPECT_TRUE(r.parseOk);
    EXPECT_TRUE(r.isZReportRequired24h());
    // The second exchange, with no new fault set, no longer carries the demand. The flag therefore
    // belongs to one answer and is not remembered between exchanges.
    const auto plain = dd::exchangeDatecsCommand(readRequest(sim.comConfig(), 74));
    EXPECT_FALSE(plain.isZReportRequired24h());
}

// Back-to-back reads on one line: each frame has a new SEQ, so the
// register runs every one of them.
TEST(CommandExchange, ConsecutiveExchangesEachRunOnTheRegister) {
    // One scope serves all three exchanges, so they share one register, one journal and one run of
    // sequence values.
    SimLinkScope sim;
    for (int i = 0; i < 3; ++i) {
        const auto r = dd::exchangeDatecsCommand(readRequest(i == 1 ? sim.tcpConfig() : sim.comConfig(), 74));
        EXPECT_TRUE(r.ok) << r.message;
        // The frames carry 0x20, 0x21 and 0x22. The middle one goes over TCP and still takes the
        // next value, so both links draw on the same counter.
        EXPECT_EQ(r.v1Request.frame.sequence, 0x20 + i);
    }
    EXPECT_EQ(sim.reg().journal().count("rx"), 3u);
    EXPECT_EQ(sim.reg().journal().count("duplicate"), 0u);
}

// The counter runs from 0 to 223 and then starts again: seeded with 222 it gives 222, 223, 0.
// Reading the last value does not advance it.
TEST(SequenceCounter, NeverRepeatsThePreviousValueAndWraps) {
    dd::seedDatecsSequenceForTesting(222);
    EXPECT_EQ(dd::takeDatecsSequence(), 222);
    EXPECT_EQ(dd::takeDatecsSequence(), 223);
    EXPECT_EQ(dd::takeDatecsSequence(), 0);
    EXPECT_EQ(dd::lastDatecsSequence(), 0);
    dd::seedDatecsSequenceForTesting(0);  // a seed equal to the last value is moved on
    EXPECT_EQ(dd::takeDatecsSequence(), 1);
    // Seeded from the clock: a value in range.
    dd::seedDatecsSequenceForTesting(-1);
    const std::int32_t seeded = dd::takeDatecsSequence();
    EXPECT_GE(seeded, 0);
    EXPECT_LT(seeded, dd::kDatecsSequenceValues);
    // The modulo covers a clock that happens to give 223, after which the next value is 0.
    EXPECT_EQ(dd::takeDatecsSequence(), (seeded + 1) % dd::kDatecsSequenceValues);
}

// Another process of the program (the tray application, then a tool) talks
// to the same register: the memo beside the raw log keeps the first frame of
// the next process off the SEQ of the last frame the register received.
TEST(SequenceCounter, NeverRepeatsTheLastValueAnotherProcessSentToTheRegister) {
    zlv::test::TempDir logs;
    zlv::core::AppConfig com;
    com.connectionType = zlv::core::ConnectionKind::COM;
    com.comPort = "COM7";
    com.logFolder = zlv::core::pathToUtf8(logs.path());
    zlv::core::AppConfig tcp = com;
    tcp.connectionType = zlv::core::ConnectionKind::TCP;
    // The memo lies in the log folder, so two processes see each other's last value only if their
    // settings name the same folder.
    const auto memo = logs / "datecs_sequence.state";
    // Replaces the whole memo, in the same three CRLF-ended lines that the counter writes itself.
    // To the code under test this looks like another process having sent a frame.
    const auto otherProcessSent = [&](const std::string& reg, const std::string& value) {
        zlv::test::writeFileBytes(memo, "version=1\r\nregister=" + reg + "\r\nlastSequence=" + value + "\r\n");
    };

    dd::seedDatecsSequenceForTesting(-1);  // as a new process: no last value of its own
    // The first seed clears the process's own last value. Without it, a 5 left from an earlier
    // test would push this seed on to 6.
    dd::seedDatecsSequenceForTesting(5);
    EXPECT_EQ(dd::takeDatecsSequence(com), 5);
    // The value is padded to three digits, so 5 is stored as "005".
    EXPECT_EQ(zlv::test::readFileBytes(memo), "version=1\r\nregister=COM COM7\r\nlastSequence=005\r\n");

    // One row sets up three things: what the memo says, what this process sent last and where the
    // counter is about to start. The expected column is the first value from the seed on that
    // clashes with none of those that count.
    struct Case {
        const char* what;
        std::string reg;  // what the memo says another process sent last
        std::string last;
        std::int32_t ownLast;  // this process's own last frame
        std::int32_t seed;
        std::int32_t expected;
    };
    // If the memo names the same register, its value replaces the process's own last one: memo 90,
    // own 40 and seed 40 give 40. If it names another, both are kept off: memo 41, own 40 and seed
    // 40 skip 40 and 41 and give 42. A value outside 0 to 223, such as 999, counts as unreadable.
    const Case cases[] = {
        {"a new process seeded on the register's last value: moved on", "COM COM7", "40", 100, 40, 41},
        {"the register got another value since this process's last frame", "COM COM7", "90", 40, 40, 40},
        {"the memo names another register: this process's own last value counts", "TCP 127.0.0.1:3999", "40", 40, 40,
         41},
        // Another link may reach the same register (TCP, then its COM port):
        // the value last sent there is kept off as well.
        {"the memo names another link: its last value is kept off", "TCP 127.0.0.1:3999", "41", 100, 41, 42},
        {"the memo names another link: its last value and this process's own", "TCP 127.0.0.1:3999", "41", 40, 40, 42},
        {"unreadable value: this process's own last value counts", "COM COM7", "999", 60, 60, 61},
        {"wrap", "COM COM7", "223", 100, 223, 0},
    };
    // The same with the memo held open, as during a plan run.
    for (const bool held : {false, true}) {
        // The optional lets the same loop run without a hold and then with one. The hold lives
        // until the end of its pass, so it covers all the rows and the memo is rewritten from
        // outside while it is open.
        std::optional<dd::SequenceMemoHold> hold;
        if (held) hold.emplace();
        for (const Case& c : cases) {
            // A seed equal to the last value is moved on, so asking for ownLast directly could
            // give ownLast + 1. Taking the neighbour first rules that out: for 40 the counter
            // gives 41, and the seed of 40 then yields exactly 40.
            dd::seedDatecsSequenceForTesting((c.ownLast + 1) % dd::kDatecsSequenceValues);
            dd::takeDatecsSequence();
            dd::seedDatecsSequenceForTesting(c.ownLast);
            ASSERT_EQ(dd::takeDatecsSequence(), c.ownLast);
            dd::seedDatecsSequenceForTesting(c.seed);
            // The memo is written last, after the process's own frames, so it holds the row's
            // value when the counter looks at it.
            otherProcessSent(c.reg, c.last);
            EXPECT_EQ(dd::takeDatecsSequence(com), c.expected) << c.what << (held ? " (held open)" : "");
            // Room for three digits and the terminator, which is enough because the expected
            // values stay below 224.
            char digits[4];
            std::snprintf(digits, sizeof digits, "%03d", c.expected);
            // The file is read back right after each frame, also while the memo is held open. A
            // value kept in memory until the hold ends would fail here, and would be lost to other
            // processes after a crash.
            EXPECT_EQ(zlv::test::readFileBytes(memo),
                      std::string("version=1\r\nregister=COM COM7\r\nlastSequence=") + digits + "\r\n")
                << c.what << ": on disk after each frame";
        }
    }
    // The memo names the register the frame went to.
    dd::seedDatecsSequenceForTesting(7);
    EXPECT_EQ(dd::takeDatecsSequence(tcp), 7);
    EXPECT_NE(zlv::test::readFileBytes(memo).find("register=TCP 127.0.0.1:3999\r\n"), std::string::npos);
}

// The result is filled in by hand and nothing is sent, so only the mapping from fields to exit
// codes is tested.
TEST(ExchangeExitCodes, ReadOnlyAndClockRead) {
    struct Case {
        const char* name;
        std::vector<std::string> errors;
        bool allowed, ok, clockParsed;
        int readOnly, clock;
    };
    // Errors are looked at before commandAllowed: the config row gives 10 although the command was
    // not allowed, the frame error row gives 10 although it was. The blocked text is an exception
    // and gives 2. The clock code differs from the other in one row, where a good answer without a
    // readable clock turns 0 into 1.
    const Case cases[] = {
        {"sent and answered", {}, true, true, true, 0, 0},
        {"answered without a clock", {}, true, true, false, 0, 1},
        {"sent and failed", {}, true, false, false, 1, 1},
        {"not allowed", {}, false, false, false, 2, 2},
        {"blocked",
         {"Blocked in service/debug real-device smoke path (state-changing command)"},
         false,
         false,
         false,
         2,
         2},
        {"config", {"comPort must not be empty"}, false, false, false, 10, 10},
        {"frame error of an allowed command", {"data too long"}, true, false, false, 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dd::DatecsCommandExchangeResult r;
        r.errors = c.errors;
        r.commandAllowed = c.allowed;
        r.ok = c.ok;
        r.clockParseAttempted = c.clockParsed;
        r.clockParse.ok = c.clockParsed;
        EXPECT_EQ(r.readOnlyExitCode(), c.readOnly);
        EXPECT_EQ(r.clockReadExitCode(), c.clock);
    }
}

// Middle fields keep their place even when empty, because callers find a value by its position.
TEST(ResponseFields, SplitKeepsMiddleFieldsAndDropsLineEnds) {
    struct Case {
        const char* name;
        std::string data;
        char separator;
        std::vector<std::string> fields;
    };
    // An empty field at either end is dropped, so a closing TAB adds nothing. CR LF separates
    // fields whatever the separator is and leaves no empty field between them. The literal with
    // \x01 is cut in two because the B after it would otherwise be read as another hex digit.
    const Case cases[] = {
        {"empty middle", "A,,B", ',', {"A", "", "B"}},
        {"leading and trailing", ",A,", ',', {"A"}},
        {"line end", "A\r\nB", ',', {"A", "B"}},
        {"tabs", "0\tDP-25\t\tX\t", '\t', {"0", "DP-25", "", "X"}},
        {"unprintable dropped",
         std::string("A\x01"
                     "B\tC"),
         '\t',
         {"AB", "C"}},
        {"nothing", "", '\t', {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dd::splitResponseFields(std::vector<std::uint8_t>(c.data.begin(), c.data.end()), c.separator),
                  c.fields);
    }
}

}  // namespace

namespace {

// Every read of an exchange fails in turn (the Nth for every N, then none),
// on both links, while the register keeps the line busy with SYN before it
// answers: the exchange is never reported as a success with a failed read,
// never sends twice, and always leaves one raw log record.
TEST(CommandExchangeFaults, AFailedReadAtAnyPointIsNeverASuccess) {
    for (const bool tcp : {false, true}) {
        // The loop has no upper bound because the number of reads is not known beforehand. If an
        // exchange needs five reads, n runs from 1 to 5 with a failure each time, and 6 is the
        // pass without one that ends it.
        for (int n = 1;; ++n) {
            SCOPED_TRACE(std::string(tcp ? "tcp" : "com") + " read " + std::to_string(n));
            zlv::test::TempDir logs;
            SimLinkScope sim;
            sim.control("fault cmd=74 action=delay ms=400 syn=1");
            sim.link().failReadNumber = n;
            // Each link gets a code of its own kind: 10054 is a connection reset by the peer, 995
            // an aborted I/O operation.
            sim.link().failReadCode = tcp ? 10054u : 995u;
            const auto r = dd::exchangeDatecsCommand(
                readRequest(tcp ? sim.tcpConfig(logs.path().string()) : sim.comConfig(logs.path().string()), 74));
            // Fewer than n reads means the planned failure was never reached, so the exchange has
            // to succeed. In all other passes it has to fail.
            const bool hit = sim.link().readCalls >= n;
            EXPECT_EQ(r.ok, !hit) << r.message;
            if (hit) {
                EXPECT_EQ(r.session.windowsErrorCode, sim.link().failReadCode);
                // A reset tells that the other side is gone. A failed COM read says nothing about
                // the peer, so the flag stays false there.
                EXPECT_EQ(r.peerDisconnected, tcp);
            }
            EXPECT_EQ(sim.link().writes.size(), 1u);
            EXPECT_EQ(rawLogRecords(logs.path()).size(), 1u);
            EXPECT_EQ(sim.link().openConnections, 0);
            EXPECT_EQ(dd::networkStartupCount(), 0);
            // The break comes after the checks, so the pass without a failure is also tested for
            // one write, one record and a closed connection.
            if (!hit) break;
        }
    }
}

TEST(CommandExchangeFaults, AFailedWriteSendsNothingAndSaysSo) {
    struct Case {
        bool tcp;
        std::uint32_t code;
        const char* message;
        bool peerDisconnected;
    };
    // Both COM codes give the same message, so the code itself has to be kept in the session to
    // tell them apart. On TCP a timeout, 10060, has its own text and leaves the peer connected,
    // while the reset 10054 marks it as gone.
    const Case cases[] = {
        {false, 1460, "WriteFile failed", false},
        {false, 31, "WriteFile failed", false},
        {true, 10060, "tcp send timed out", false},
        {true, 10054, "tcp send failed", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message + std::string(" ") + std::to_string(c.code));
        zlv::test::TempDir logs;
        SimLinkScope sim;
        sim.link().failWriteNumber = 1;
        sim.link().failWriteCode = c.code;
        const auto r = dd::exchangeDatecsCommand(
            readRequest(c.tcp ? sim.tcpConfig(logs.path().string()) : sim.comConfig(logs.path().string()), 74));
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.session.writeOk);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.session.windowsErrorCode, c.code);
        EXPECT_EQ(r.peerDisconnected, c.peerDisconnected);
        // The register's journal confirms from the other end that no frame arrived, whatever the
        // result says. The attempt is still logged once, as a transport error.
        EXPECT_EQ(sim.reg().journal().count("rx"), 0u);
        const auto records = rawLogRecords(logs.path());
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].at("status"), "TransportError");
        EXPECT_EQ(sim.link().openConnections, 0);
    }
}

}  // namespace
