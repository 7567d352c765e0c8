// The read-only register tools from the command line, against the
// simulated register: the exit codes of each tool and what reached the
// register and the raw exchange log.

#include <gtest/gtest.h>

#include "tests/app/tool_run.h"
#include "tests/devicelink/devicelink_test_util.h"
#include "tests/devicelink/support/sim_device_link.h"

namespace {

using zlv::devicelink_test::rawLogRecords;
using zlv::devicelink_test::SimLinkScope;

// One table drives the whole test: a row gives the command line, the connection, a fault for the
// register and the results expected. For each row a configuration file is written, the fault is
// set on a fresh simulated link, the tool runs, and then its output, the frames in the register's
// journal and the growth of the raw log are compared. Order matters within a row: the fault must
// be set and the log counted before the run. The rows share the log folder, so only the difference
// in its record count says anything about one of them.
class RegisterTools : public ::testing::Test {
protected:
    // A flat configuration file reaching the simulated register.
    std::string config(const std::string& connection, const std::string& extra = {}) {
        const auto path = dir_ / ("zelvane-" + std::to_string(++files_) + ".cfg");
        // The extra text goes last so that a row can repeat a key and win, as comPort=COM3 does
        // after comPort=COM7. Both the serial and the TCP settings are present, so the connection
        // argument alone decides which is used.
        std::string text =
            "deviceManufacturer=DATECS\nconnectionType=" + connection +
            "\ncomPort=COM7\nbaudRate=115200\ntcpHost=127.0.0.1\ntcpPort=3999\nlogFolder=" + (dir_ / "logs").string() +
            "\n" + extra;
        zlv::test::writeFileBytes(path, text);
        return path.string();
    }
    // Counts the records of the earlier rows too, so callers need the difference of two readings.
    // A missing folder counts as 0, which suits the first row.
    std::size_t rawRecords() { return rawLogRecords(dir_ / "logs").size(); }

    zlv::test::TempDir dir_;
    int files_ = 0;
};

TEST_F(RegisterTools, ExitCodes) {
    struct Case {
        const char* name;
        std::vector<std::string> args;  // "CFG" is replaced by the configuration file
        const char* connection;
        const char* extraConfig;
        const char* fault;  // empty: none
        // Depends on the tool as well as the failure: a missing COM3 gives 1 from
        // --datecs-real-status but 10 from --datecs-device-info.
        int code;
        // Counts what was sent, not what was answered: a silent register still has 1, while a
        // command refused beforehand has 0.
        std::size_t frames;  // frames the register received
        const char* out;     // a text the standard output must hold
        const char* err;     // the standard error, exactly
    };
    // Blocking depends on the path as well as the command: 90 is refused through
    // --datecs-real-read-command, yet --datecs-device-info sends it once --execute-real-action is
    // given, and giving that flag twice changes nothing. The data limit is tested on both sides,
    // with 213 bytes sent and 214 refused. Command 300 comes with a file that does not exist and
    // still gets Invalid commandCode, so the number is checked before the file matters. Simplified
    // framing sends nothing from --datecs-real-status, while --datecs-real-v1-status overrides the
    // setting and sends one frame.
    const Case cases[] = {
        {"status", {"--datecs-real-status", "CFG"}, "COM", "", "", 0, 1, "Real COM I/O: one read-only command", ""},
        {"status over tcp", {"--datecs-real-status", "CFG"}, "TCP", "", "", 0, 1, "endpoint=127.0.0.1:3999\n", ""},
        {"status, silent register",
         {"--datecs-real-status", "CFG"},
         "COM",
         "",
         "cmd=74 action=noanswer",
         1,
         1,
         "message=command sent but no response received within timeout\n",
         ""},
        {"status, connection type off",
         {"--datecs-real-status", "CFG"},
         "Disabled",
         "",
         "",
         10,
         0,
         "connectionType must be COM",
         ""},
        {"status, simplified framing",
         {"--datecs-real-status", "CFG"},
         "COM",
         "datecsProtocolVariant=Simplified\n",
         "",
         1,
         0,
         "protocolVariant=ExperimentalSimplified\n",
         ""},
        {"v1 status forces V1",
         {"--datecs-real-v1-status", "CFG"},
         "COM",
         "datecsProtocolVariant=Simplified\n",
         "",
         0,
         1,
         "protocolVariant=V1\n",
         ""},
        {"status decoded", {"--datecs-real-status-decoded", "CFG"}, "TCP", "", "", 0, 1, "\nStatus decode:\n", ""},
        {"clock", {"--datecs-real-clock", "CFG"}, "COM", "", "", 0, 1, "\nClock parse:\n", ""},
        {"clock, silent", {"--datecs-real-clock", "CFG"}, "TCP", "", "cmd=62 action=noanswer", 1, 1, "ok=no\n", ""},
        {"drift check", {"--datecs-clock-drift-check", "CFG"}, "COM", "", "", 0, 1, "\nClock drift:\n", ""},
        {"drift check, 5 minutes",
         {"--datecs-clock-drift-check", "CFG", "5"},
         "TCP",
         "",
         "",
         0,
         1,
         "\nClock drift:\n",
         ""},
        {"drift check, bad minutes",
         {"--datecs-clock-drift-check", "CFG", "abc"},
         "COM",
         "",
         "",
         10,
         0,
         "",
         "Invalid allowedMinutes value\n"},
        {"drift check, zero minutes",
         {"--datecs-clock-drift-check", "CFG", "0"},
         "COM",
         "",
         "",
         10,
         0,
         "",
         "allowedMinutes must be positive\n"},
        {"read command 76", {"--datecs-real-read-command", "CFG", "76"}, "COM", "", "", 0, 1, "commandCode=76\n", ""},
        // A port that does not open: nothing sent, and the report says why.
        {"status, port missing",
         {"--datecs-real-status", "CFG"},
         "COM",
         "comPort=COM3\n",
         "",
         1,
         0,
         "COM open failed: no command was sent.\n",
         ""},
        {"read command 48 refused",
         {"--datecs-real-read-command", "CFG", "48", "1\t9517\t1\t"},
         "COM",
         "",
         "",
         2,
         0,
         "No COM I/O was performed.\n",
         "Blocked in service/debug real-device smoke path (state-changing command)\n"},
        {"read command 255 with a value refused",
         {"--datecs-real-read-command", "CFG", "255", "Header\t1\tNew\t"},
         "COM",
         "",
         "",
         2,
         0,
         "No COM I/O was performed.\n",
         "Blocked in service/debug real-device smoke path (command 255 with a value writes a register parameter)\n"},
        {"read command 90 refused",
         {"--datecs-real-read-command", "CFG", "90"},
         "TCP",
         "",
         "",
         2,
         0,
         "No TCP I/O was performed.\n",
         "Blocked in service/debug real-device smoke path (read-only command not allowed on this path)\n"},
        // More data than the register takes in one request: nothing sent.
        {"read command 74 with 214 data bytes refused",
         {"--datecs-real-read-command", "CFG", "74", std::string(214, 'r')},
         "TCP",
         "",
         "",
         2,
         0,
         "- DATECS command 74 data of 214 bytes is more than the register takes in one request (at most 213)\n",
         ""},
        {"read command 74 with 213 data bytes",
         {"--datecs-real-read-command", "CFG", "74", std::string(213, 'r')},
         "COM",
         "",
         "",
         0,
         1,
         "commandCode=74\n",
         ""},
        {"read command 300",
         {"--datecs-real-read-command", "/no/such/file.cfg", "300"},
         "COM",
         "",
         "",
         10,
         0,
         "",
         "Invalid commandCode: 300\n"},
        {"device info needs the flag",
         {"--datecs-device-info", "CFG"},
         "COM",
         "",
         "",
         2,
         0,
         "DATECS device info requires --execute-real-action.\n",
         ""},
        {"device info, stray word", {"--datecs-device-info", "CFG", "--yes"}, "COM", "", "", 1, 0, "", ""},
        {"device info",
         {"--datecs-device-info", "CFG", "--execute-real-action", "--execute-real-action"},
         "TCP",
         "",
         "",
         0,
         1,
         "outDeviceNumber=02517985\n",
         ""},
        {"device info, silent",
         {"--datecs-device-info", "CFG", "--execute-real-action"},
         "COM",
         "",
         "cmd=90 action=noanswer",
         1,
         1,
         "classification=TRANSPORT_ERR\n",
         ""},
        {"device info, no port",
         {"--datecs-device-info", "CFG", "--execute-real-action"},
         "COM",
         "comPort=COM3\n",
         "",
         10,
         0,
         "commandSent=no\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimLinkScope sim;
        if (*c.fault) sim.control(std::string("fault ") + c.fault);
        std::vector<std::string> args = c.args;
        const std::string cfg = config(c.connection, c.extraConfig);
        for (auto& a : args) {
            if (a == "CFG") a = cfg;
        }
        const std::size_t logged = rawRecords();
        const zlv::test::ToolRun r = zlv::test::run(args);
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        // Equality here, so a row also proves that nothing unexpected went to the error stream;
        // the standard output only has to contain its text.
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(sim.reg().journal().count("rx"), c.frames);
        // One raw-log record for every exchange that reached the connection.
        const bool reached = sim.link().serialOpens + sim.link().tcpOpens > 0;
        // A failed open counts as reaching the connection, so the COM3 status row expects one
        // record although no frame was sent. A run that opens nothing must leave the log as it
        // was.
        EXPECT_EQ(rawRecords() - logged, reached ? 1u : 0u);
    }
}

}  // namespace
