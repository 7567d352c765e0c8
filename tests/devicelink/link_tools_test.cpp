// The device, transport and serial port tools of the command line: exit
// codes, what they print, what reached the (simulated) port and the raw
// exchange log.

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/tools_datecs_frames.h"
#include "device/datecs/com_environment.h"
#include "tests/app/tool_run.h"
#include "tests/devicelink/devicelink_test_util.h"
#include "tests/devicelink/support/sim_device_link.h"

namespace {

using zlv::devicelink_test::rawLogRecords;
using zlv::devicelink_test::SimLinkScope;

// Writes a configuration file into a temporary folder, runs a tool on it through zlv::test::run
// and compares the result with a table row or with direct expectations. In the table loops a
// SimLinkScope is alive during the run: it takes the failures to inject beforehand and gives the
// open, read and write counts afterwards. The fixture's configurations point the raw log at one
// folder below the temporary one, and rawLogRecords reads it back once the tool has returned. The
// port list test uses no simulated link; it steers the tools through ZELVANE_COMn environment
// variables, which outlive a test unless cleared.
class LinkTools : public ::testing::Test {
protected:
    // Gives the path of a new file at each call, zelvane-1.cfg for the first, so a table can hold
    // several configurations side by side. The logFolder line is joined straight onto the text, so
    // a non-empty text must end with a line break.
    std::string config(const std::string& text) {
        const auto path = dir_ / ("zelvane-" + std::to_string(++files_) + ".cfg");
        zlv::test::writeFileBytes(path, text + "logFolder=" + logs().string() + "\n");
        return path.string();
    }
    // Both the COM and the TCP settings are written whatever the connection is, so changing the
    // connection type alone gives a complete configuration. The extra text comes after them and
    // may repeat a key: the tests count on the later value winning, as with comPort=COM3 after
    // comPort=COM7.
    std::string datecs(const std::string& connection, const std::string& extra = {}) {
        return config("deviceManufacturer=DATECS\nconnectionType=" + connection +
                      "\ncomPort=COM7\nbaudRate=115200\ntcpHost=127.0.0.1\ntcpPort=3999\n" + extra);
    }
    std::filesystem::path logs() const { return dir_ / "logs"; }

    zlv::test::TempDir dir_;
    int files_ = 0;
};

// These tools only describe the configuration. None may open a connection, whatever the row says,
// including --test-device on a complete TCP configuration, which answers NotImplemented with code
// 2.
TEST_F(LinkTools, AdapterAndTransportTools) {
    struct Case {
        const char* name;
        std::vector<std::string> args;  // "CFG" is the configuration
        std::string cfg;
        int code;
        // One unbroken piece of the standard output, not the whole of it. That is why the same
        // command appears in several rows, with the connection label expected in one and the
        // Hardware I/O line in another.
        const char* out;
    };
    const Case cases[] = {
        {"defaults",
         {"--device-info"},
         "",
         0,
         "Manufacturer: DATECS\nModel: Auto\nProfile: default\nConnection: Disabled\n"
         "Adapter status: Disabled\n"},
        {"DATECS over COM", {"--device-info", "CFG"}, datecs("COM"), 0, "Connection: COM\nAdapter status: Ready\n"},
        {"Tremol",
         {"--device-info", "CFG"},
         config("deviceManufacturer=Tremol\nconnectionType=TCP\n"),
         2,
         "Manufacturer: Tremol\nModel: Auto\nProfile: default\nConnection: TCP\nAdapter status: NotImplemented\n"
         "Message: Manufacturer is planned but not implemented yet\n"},
        {"test, complete configuration",
         {"--test-device", "CFG"},
         datecs("TCP"),
         2,
         "Connection test status: NotImplemented\nMessage: This tool opens no connection; --datecs-real-status "
         "<config-file> tests the link to the register\n"},
        {"test, disabled", {"--test-device"}, "", 0, "Connection test status: Disabled\n"},
        {"transport, TCP",
         {"--datecs-transport-info", "CFG"},
         datecs("TCP"),
         0,
         "DATECS transport kind: TCP\nConnection label: 127.0.0.1:3999\n"},
        {"transport, TCP: who opens it",
         {"--datecs-transport-info", "CFG"},
         datecs("TCP"),
         0,
         "Hardware I/O: TCP connection, opened by the register tools (--datecs-real-status); this tool opens none\n"},
        {"transport, COM: who opens it",
         {"--datecs-transport-info", "CFG"},
         datecs("COM"),
         0,
         "Hardware I/O: serial port, opened by the register tools (--datecs-real-status); this tool opens none\n"},
        {"device info, the register tool named",
         {"--device-info", "CFG"},
         datecs("TCP"),
         0,
         "Message: DATECS adapter configuration is ready; this tool reads the configuration only "
         "(--datecs-real-status talks to the register)\n"},
        {"transport, COM",
         {"--datecs-transport-info", "CFG"},
         datecs("COM"),
         0,
         "DATECS transport kind: COM\nConnection label: COM7\n"},
        {"transport, disabled", {"--datecs-transport-info"}, "", 0, "Hardware I/O: disabled\n"},
        {"bad configuration", {"--device-info", "CFG"}, datecs("COM", "baudRate=abc\n"), 10, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimLinkScope sim;
        std::vector<std::string> args = c.args;
        for (auto& a : args) {
            if (a == "CFG") a = c.cfg;
        }
        const zlv::test::ToolRun r = zlv::test::run(args);
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_EQ(sim.link().serialOpens + sim.link().tcpOpens, 0);
    }
    const zlv::test::ToolRun tcp = zlv::test::run({"--datecs-transport-info", datecs("TCP")});
    EXPECT_NE(tcp.out.find("Raw log path: "), std::string::npos);
}

// The configuration has its connection type Disabled and the exchange still succeeds, since it
// goes over the fake transport and needs neither a port nor a simulated link.
TEST_F(LinkTools, FakeExchangeWritesOneRawLogRecord) {
    const zlv::test::ToolRun r = zlv::test::run({"--datecs-fake-exchange", datecs("Disabled")});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Exchange status: Success\nMessage: Fake DATECS exchange completed\n"
                         "RX hex: 01 06 20 00 30 4F 4B 05 17\nRaw log written: yes\nRaw log path: "),
              std::string::npos)
        << r.out;
    const auto records = rawLogRecords(logs());
    ASSERT_EQ(records.size(), 1u);
    // at() throws when a key is missing, so a field dropped from the log fails the test instead of
    // reading as an empty value.
    EXPECT_EQ(records[0].at("commandName"), "FakeTestConnection");
    EXPECT_EQ(records[0].at("transportKind"), "Fake");
    EXPECT_EQ(records[0].at("connectionLabel"), "Fake offline transport");
    EXPECT_EQ(records[0].at("status"), "Success");
    EXPECT_EQ(records[0].at("rxHex"), "01 06 20 00 30 4F 4B 05 17");
}

TEST_F(LinkTools, ComOpenTest) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool failOpen;
        int code;
        // Open attempts, failed ones included: the held port and the missing COM8 count 1 each,
        // while a port name or baud rate refused beforehand counts 0.
        int opens;
        const char* out;
        // Compared for equality, unlike out, so a row also proves that nothing else was written to
        // the error stream.
        const char* err;
        bool failConfigure = false;
    };
    // Code 1 means the port was tried and failed, 10 that the arguments were refused with no open.
    // A bad baud rate is reported on the error stream, while a bad port name such as LPT1 gets the
    // usual report with openAttempted=no. 12x reaches the port as 12, but fast begins with no
    // digit and is refused. When only the configuration fails, the port is open already, so that
    // row expects closed=yes beside configured=no.
    const Case cases[] = {
        {"opens and closes",
         {"--com-open-test", "com7"},
         false,
         0,
         1,
         "openAttempted=yes\nopenOk=yes\nconfigureAttempted=yes\nconfigureSkipped=no\nconfigureOk=yes\nopened=yes\n"
         "configured=yes\nclosed=yes\nmessage=COM port opened, configured, and closed successfully\n",
         ""},
        {"baud rate given", {"--com-open-test", "COM7", "9600"}, false, 0, 1, "baudRate=9600\n", ""},
        // The number a baud rate text begins with is the baud rate.
        {"baud rate with a tail", {"--com-open-test", "COM7", "115200x"}, false, 0, 1, "baudRate=115200\n", ""},
        {"configuration refused",
         {"--com-open-test", "COM7", "12x"},
         false,
         1,
         1,
         "baudRate=12\nsetupMode=KnownGoodV030\nopenAttempted=yes\nopenOk=yes\nconfigureAttempted=yes\n"
         "configureSkipped=no\nconfigureOk=no\nopened=yes\nconfigured=no\nclosed=yes\n",
         "",
         true},
        {"baud rate not a number", {"--com-open-test", "COM7", "fast"}, false, 10, 0, "", "Invalid baudRate: fast\n"},
        {"port held elsewhere", {"--com-open-test", "COM7"}, true, 1, 1, "openOk=no\n", ""},
        {"no such port", {"--com-open-test", "COM8"}, false, 1, 1, "windowsErrorCode=2\n", ""},
        {"not a COM port",
         {"--com-open-test", "LPT1"},
         false,
         10,
         0,
         "portName=LPT1\nbaudRate=115200\nsetupMode=KnownGoodV030\nopenAttempted=no\n",
         ""},
        {"device path", {"--com-open-test", "\\\\.\\COM7"}, false, 10, 0, "openAttempted=no\n", ""},
        {"baud rate 0", {"--com-open-test", "COM7", "0"}, false, 10, 0, "", "Invalid baudRate: 0\n"},
        {"baud rate too high", {"--com-open-test", "COM7", "2000001"}, false, 10, 0, "", "Invalid baudRate: 2000001\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimLinkScope sim;
        // Code 5 is also what the platform test expects for a port that is already held. It has to
        // be set before the run, as it affects the next open.
        if (c.failOpen) sim.link().failNextSerialOpen = 5;
        if (c.failConfigure) sim.link().failNextSerialConfigure = 87;
        const zlv::test::ToolRun r = zlv::test::run(c.args);
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(sim.link().serialOpens, c.opens);
        EXPECT_EQ(sim.link().writeCalls + sim.link().readCalls, 0);
        EXPECT_EQ(sim.reg().journal().count("rx"), 0u);
    }
    std::int32_t baud = 0;
    EXPECT_EQ(zlv::app::parseBaudRateArgument("", baud), 10);
    EXPECT_EQ(zlv::app::parseBaudRateArgument("x", baud), 10);
    // The leading space is skipped and the tail dropped, which leaves 19200.
    EXPECT_EQ(zlv::app::parseBaudRateArgument(" 19200abc", baud), 0);
    EXPECT_EQ(baud, 19200);
}

// Takes the port from a configuration file and, unlike the test above, expects a raw log record
// once the port has been tried, whether or not it opened. Settings that rule the test out end in
// 10 before any open and leave no record.
TEST_F(LinkTools, DatecsComOpenTest) {
    struct Case {
        const char* name;
        std::string cfg;
        bool failOpen;
        int code;
        int opens;
        const char* out;
        const char* rawStatus;  // empty: no raw log record
    };
    const Case cases[] = {
        {"opens and closes", datecs("COM"), false, 0, 1, "ok=yes\n", "Success"},
        {"port held elsewhere", datecs("COM"), true, 1, 1,
         "- COM open failed. Close Olvetra/vendor software if the port may be busy.\n", "TransportError"},
        {"not DATECS", datecs("COM", "deviceManufacturer=Tremol\n"), false, 10, 0,
         "Errors:\n- deviceManufacturer must be DATECS\n\nDATECS test warnings:\n"
         "- DATECS COM open test does not send or read protocol bytes.\n",
         ""},
        {"over TCP", datecs("TCP"), false, 10, 0, "- connectionType must be COM\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one log folder. Without this the second row would find two records where
        // it expects one, possibly with the first row's Success in front.
        std::filesystem::remove_all(logs());
        SimLinkScope sim;
        if (c.failOpen) sim.link().failNextSerialOpen = 5;
        const zlv::test::ToolRun r = zlv::test::run({"--datecs-com-open-test", c.cfg});
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        // Printed even when the test is refused, and portName=COM7 appears over TCP too because
        // datecs() writes comPort for either connection.
        EXPECT_NE(r.out.find("DATECS COM open/close test\nNo DATECS commands were sent. No bytes were read.\n"
                             "configFile=" +
                             c.cfg + "\nportName=COM7\n"),
                  std::string::npos);
        EXPECT_EQ(sim.link().serialOpens, c.opens);
        EXPECT_EQ(sim.reg().journal().count("rx"), 0u);
        const auto records = rawLogRecords(logs());
        if (*c.rawStatus) {
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].at("direction"), "PROBE");
            EXPECT_EQ(records[0].at("commandName"), "ComOpenCloseProbe");
            EXPECT_EQ(records[0].at("connectionLabel"), "COM7@115200");
            EXPECT_EQ(records[0].at("transportKind"), "COM");
            EXPECT_EQ(records[0].at("status"), c.rawStatus);
            EXPECT_NE(r.out.find("rawLogWritten=yes\n"), std::string::npos);
        } else {
            EXPECT_TRUE(records.empty());
            EXPECT_NE(r.out.find("rawLogWritten=no\n"), std::string::npos);
        }
    }
    // Checks the tool's configuration loading cannot reach.
    zlv::core::AppConfig zeroBaud;
    // Filled by hand and passed straight to the function. The manufacturer is left at its default,
    // which must pass the check, since the baud rate is expected to be the only error.
    zeroBaud.connectionType = zlv::core::ConnectionKind::COM;
    zeroBaud.comPort = "COM7";
    zeroBaud.baudRate = 0;
    zeroBaud.logFolder = logs().string();
    const zlv::device::datecs::DatecsComOpenTestResult zero = zlv::device::datecs::runDatecsComOpenTest(zeroBaud, "");
    EXPECT_EQ(zero.errors, std::vector<std::string>{"baudRate must be positive"});
    const std::string report = zlv::device::datecs::formatDatecsComOpenTestReport(zero);
    EXPECT_EQ(report.find("configFile="), std::string::npos);
}

#ifndef _WIN32
// The POSIX port list is the ZELVANE_COMn mapping; each case sets its own.
class PortListTools : public LinkTools {
protected:
    void SetUp() override { clearMapping(); }
    void TearDown() override { clearMapping(); }
    // Covers COM1 to COM32. A test that maps a higher number has to clear it itself, as the
    // platform test does with COM41.
    static void clearMapping() {
        for (int n = 1; n <= 32; ++n) unsetenv(("ZELVANE_COM" + std::to_string(n)).c_str());
    }
};

// The steps build on one another and must stay in order: no port, then COM7 alone, then COM7 and
// COM12. Suggesting a configuration succeeds only in the middle state, when there is exactly one
// port to choose.
TEST_F(PortListTools, DiscoveryEnvironmentAndSuggestedConfig) {
    const zlv::test::ToolRun none = zlv::test::run({"--list-com-ports"});
    EXPECT_EQ(none.code, 1);
    EXPECT_NE(none.out.find("portCount=0\n"), std::string::npos);
    const auto path = (dir_ / "suggested.cfg").string();
    const zlv::test::ToolRun noneSuggested = zlv::test::run({"--datecs-suggest-com-test-config", path});
    EXPECT_EQ(noneSuggested.code, 1);
    EXPECT_NE(noneSuggested.out.find("No COM ports found. Config was not written.\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(path));

    // /dev/null is enough to be listed as probably available. The platform test shows that it
    // still fails to open as a port, since it is not a terminal.
    setenv("ZELVANE_COM7", "/dev/null", 1);
    const zlv::test::ToolRun one = zlv::test::run({"--list-com-ports"});
    EXPECT_EQ(one.code, 0);
    EXPECT_NE(one.out.find("- COM7 | /dev/null -> COM7 | source=environment:ZELVANE_COMn | probablyAvailable=yes\n"),
              std::string::npos)
        << one.out;
    const zlv::test::ToolRun seen = zlv::test::run({"--datecs-com-environment", datecs("COM")});
    EXPECT_EQ(seen.code, 0) << seen.out;
    EXPECT_NE(seen.out.find("configuredPortSeen=yes\n"), std::string::npos);
    const zlv::test::ToolRun tcp = zlv::test::run({"--datecs-com-environment", datecs("TCP")});
    EXPECT_EQ(tcp.code, 1);
    const zlv::test::ToolRun suggested = zlv::test::run({"--datecs-suggest-com-test-config", path});
    EXPECT_EQ(suggested.code, 0) << suggested.out << suggested.err;
    EXPECT_NE(suggested.out.find("DATECS COM test config written: " + path + "\nSelected COM port: COM7\n"),
              std::string::npos);
    EXPECT_NE(zlv::test::readFileBytes(path).find("comPort=COM7"), std::string::npos);
    // The ports have not changed since the successful run, so the existing file is what makes this
    // one fail.
    const zlv::test::ToolRun again = zlv::test::run({"--datecs-suggest-com-test-config", path});
    EXPECT_EQ(again.code, 1);  // never overwrites

    setenv("ZELVANE_COM12", "/dev/null", 1);
    // This path has not been used before, so the failure comes from the second port and not from
    // an existing file.
    const zlv::test::ToolRun two = zlv::test::run({"--datecs-suggest-com-test-config", (dir_ / "two.cfg").string()});
    EXPECT_EQ(two.code, 1);
    EXPECT_NE(two.out.find("Multiple COM ports found. Choose one explicitly using:\n"
                           "  Zelvane.exe --datecs-write-com-test-config <path> <COMx>\n"),
              std::string::npos);
    const zlv::test::ToolRun missing = zlv::test::run({"--datecs-com-environment", datecs("COM", "comPort=COM3\n")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.out.find("- Configured COM port was not discovered."), std::string::npos);
}
#endif

}  // namespace
