// The device-check tools from the command line against the simulated
// register: exit codes, what they print, and that nothing but reads reached
// the register.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/tool_run.h"
#include "tests/core/checks/register_support.h"
#include "tests/devicelink/support/sim_device_link.h"
#include "tests/support/test_support.h"

namespace {

using checks_test::expectOnlyReads;
using checks_test::receivedCommands;
using zlv::devicelink_test::SimLinkScope;

// Each test gets its own folder for configuration files and logs, and hands a table of cases to
// runCases when many command lines need the same checks.
class CheckTools : public ::testing::Test {
protected:
    // Writes one more configuration file and returns its path as a command-line argument. The
    // extra lines go last and must bring their own line ends.
    std::string config(const std::string& connection = "COM", const std::string& extra = {}) {
        // The number rises before use, so the first file ends in -1 and a second call in one test
        // never rewrites the first file.
        const auto path = dir_ / ("zelvane-" + std::to_string(++files_) + ".cfg");
        zlv::test::writeFileBytes(path, "deviceManufacturer=DATECS\nconnectionType=" + connection +
                                            "\ncomPort=COM7\nbaudRate=115200\ntcpHost=127.0.0.1\ntcpPort=3999\n"
                                            "logFolder=" +
                                            (dir_ / "logs").string() + "\n" + extra);
        return path.string();
    }

    // Only declared here, so that runCases can name it; the definition follows the class and must
    // come before runCases uses the members.
    struct Case;
    // Each case against a fresh register: its controls, the tool run with
    // "CFG" replaced by a configuration file, then what came out and what
    // reached the register. The operator password of the file is never printed.
    void runCases(const std::vector<Case>& cases);

    zlv::test::TempDir dir_;
    int files_ = 0;
};

// The tables fill this by position, so a new or moved field means changing the rows too. An empty
// controls list leaves the register in its starting state, and an empty commands list demands that
// nothing reached it.
struct CheckTools::Case {
    const char* name;
    std::vector<std::string> args;  // "CFG" becomes a configuration file reaching the register
    std::vector<std::string> controls;
    int code;
    const char* out;  // a text standard output holds
    const char* err;  // standard error, exactly
    // Compared as a whole, so the order of the commands counts as well as their codes.
    std::vector<int> commands;
};

// All checks here are EXPECT, so a failing one reports and the rest of the table still runs.
void CheckTools::runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // Puts the case's name into each failure message below, since all rows fail on the same
        // lines.
        SCOPED_TRACE(c.name);
        // Made inside the loop so that controls such as a fault or an open receipt end with their
        // row.
        SimLinkScope sim;
        for (const auto& line : c.controls) sim.control(line);
        // The password has a fixed value so that the check on the output below can look for it.
        const std::string cfg = config("COM", "datecsOperatorPassword=4821\n");
        std::vector<std::string> args = c.args;
        for (auto& a : args) {
            // Only an argument that is exactly CFG is replaced, anywhere in the list; the case
            // itself stays unchanged because args is a copy.
            if (a == "CFG") a = cfg;
        }
        const zlv::test::ToolRun r = zlv::test::run(args);
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        // An empty text is found at position 0, so such a row pins only the exit code, standard
        // error and the commands.
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        EXPECT_EQ(r.err, c.err);
        // Only standard output needs the search, as standard error was just compared in full.
        EXPECT_EQ(r.out.find("4821"), std::string::npos);
        EXPECT_EQ(receivedCommands(sim.reg()), c.commands);
        expectOnlyReads(sim.reg());
    }
}

// The rows pin what each exit code stands for: 0 for an allowed or dry-run plan, 3 for a blocked
// one, 4 for one that needs review, 2 for a missing confirmation or a real action the tool
// refuses, and 10 for bad arguments or a read the decision cannot do without. Code 1 is shared by
// a preflight with no answers at all and a smoke run with an unexpected word.
TEST_F(CheckTools, RegisterToolsExitCodes) {
    // The register's clock reads 2025-01-15 10:20:30, as the 86400 s row shows, so a shift opened
    // at this time has lasted 24 hours, 20 minutes and 30 seconds. Rows with this control expect
    // the Z report to be due.
    const std::string zDue = "set shift-opened-at 2025-01-14T10:00:00";
    // The complete confirmation. Rows that pass no flags instead get 3 when the Z report is due
    // and 2 when it is not.
    const std::vector<std::string> zFlags = {"--confirm-action", "Z_REPORT", "--i-understand-this-changes-device-state",
                                             "--dry-run-only"};
    auto zPlan = [&](std::vector<std::string> flags) {
        std::vector<std::string> args = {"--datecs-z-report-safety-plan", "CFG"};
        // Flags go after CFG, so a list that ends in --confirm-action leaves that flag without its
        // value, which one row needs.
        args.insert(args.end(), flags.begin(), flags.end());
        return args;
    };
    // The reading rows list 62, 74 and 76 in that order even when 62 or 74 is silent, so one
    // failed read does not stop the next. Rows with wrong arguments list nothing: they must be
    // refused before the register is contacted. In the backward row the new time of 09:00:00 lies
    // before both the clock at 10:20:30 and the last document at 10:00:00, and it is the document
    // that gives the block its name.
    const std::vector<Case> cases = {
        {"preflight allow", {"--datecs-preflight-check", "CFG"}, {}, 0, "preflightResult=Allow\n", "", {62, 74, 76}},
        {"preflight blocked",
         {"--datecs-preflight-check", "CFG", "20min"},
         {"set receipt fiscal"},
         3,
         "allowedClockDriftMinutes=20\n",
         "",
         {62, 74, 76}},
        {"preflight review",
         {"--datecs-preflight-check", "CFG"},
         {"set fiscalised 0"},
         4,
         "preflightResult=NeedsReview\n",
         "",
         {62, 74, 76}},
        {"preflight failed",
         {"--datecs-preflight-check", "CFG"},
         {"fault cmd=62 action=noanswer", "fault cmd=74 action=noanswer", "fault cmd=76 action=noanswer"},
         1,
         "All preflight read-only exchanges failed",
         "",
         {62, 74, 76}},
        {"preflight minutes 0",
         {"--datecs-preflight-check", "CFG", "0"},
         {},
         10,
         "",
         "allowedClockDriftMinutes must be positive\n",
         {}},
        {"preflight minutes x",
         {"--datecs-preflight-check", "CFG", "x"},
         {},
         10,
         "",
         "Invalid allowedClockDriftMinutes value\n",
         {}},
        {"recovery plan allowed",
         {"--datecs-recovery-plan", "CFG"},
         {},
         0,
         "DATECS operator recovery plan\npreflightResult=Allow\nDATECS operator recovery plan\nplanResult=Allowed\n",
         "",
         {62, 74, 76}},
        {"recovery plan blocked",
         {"--datecs-recovery-plan", "CFG"},
         {"set receipt fiscal"},
         3,
         "planResult=BlockedRecoveryRequired\n",
         "",
         {62, 74, 76}},
        {"recovery plan review",
         {"--datecs-recovery-plan", "CFG"},
         {"set fiscalised 0"},
         4,
         "planResult=NeedsReview\n",
         "",
         {62, 74, 76}},
        {"time change +1 s",
         {"--datecs-time-change-safety-plan", "CFG", "--datetime", "2025-01-15 10:20:31"},
         {},
         0,
         "decision=AllowedForDryRunOnly\n",
         "",
         {62, 74, 76}},
        {"time change 86400 s",
         {"--datecs-time-change-safety-plan", "CFG", "--datetime", "16.01.2025 10:20:30"},
         {},
         0,
         "deltaSeconds=86400\n",
         "",
         {62, 74, 76}},
        {"time change backward before the last document",
         {"--datecs-time-change-safety-plan", "CFG", "--datetime", "2025-01-15 09:00:00", "--last-document-time",
          "2025-01-15 10:00:00", "--last-document-type", "receipt"},
         {},
         3,
         "decision=BlockedBackwardBeforeLastDocument\n",
         "",
         {62, 74, 76}},
        {"time change, Z due",
         {"--datecs-time-change-safety-plan", "CFG", "--datetime", "2025-01-15 10:20:31"},
         {zDue},
         3,
         "decision=BlockedZReportRequired\n",
         "",
         {62, 74, 76}},
        {"time change, Z due on the receipt read",
         {"--datecs-time-change-safety-plan", "CFG", "--pc-now"},
         {"fault cmd=76 action=error code=-111024"},
         3,
         "decision=BlockedZReportRequired\n",
         "",
         {62, 74, 76}},
        {"time change, clock silent",
         {"--datecs-time-change-safety-plan", "CFG", "--pc-now"},
         {"fault cmd=62 action=noanswer"},
         10,
         "Errors:\n- command 62 read failed\n",
         "",
         {62, 74, 76}},
        {"time change, bad last document",
         {"--datecs-time-change-safety-plan", "CFG", "--pc-now", "--last-document-time", "31.04.2025 10:00:00"},
         {},
         10,
         "- invalid --last-document-time\n",
         "",
         {}},
        {"time change, unknown flag",
         {"--datecs-time-change-safety-plan", "CFG", "--confirm-action", "X"},
         {},
         10,
         "",
         "Unknown flag: --confirm-action\n",
         {}},
        {"time change, bad drift",
         {"--datecs-time-change-safety-plan", "CFG", "--pc-now", "--allowed-drift-minutes", "abc"},
         {},
         10,
         "",
         "Invalid --allowed-drift-minutes value\n",
         {}},
        {"time change, both times",
         {"--datecs-time-change-safety-plan", "CFG", "--pc-now", "--datetime", "x"},
         {},
         10,
         "",
         "Cannot use both --datetime and --pc-now\n",
         {}},
        {"z plan confirmed, Z due, receipt open",
         zPlan(zFlags),
         {zDue, "set receipt fiscal"},
         0,
         "decision=RequiredButDryRunOnly\n",
         "",
         {62, 74, 76}},
        {"z plan confirmed, no Z due", zPlan(zFlags), {}, 4, "decision=NotRequiredNeedsReview\n", "", {62, 74, 76}},
        {"z plan unconfirmed, Z due", zPlan({}), {zDue}, 3, "decision=BlockedNotConfirmed\n", "", {62, 74, 76}},
        {"z plan unconfirmed", zPlan({}), {}, 2, "- Missing --dry-run-only\n", "", {62, 74, 76}},
        {"z plan, status silent",
         zPlan(zFlags),
         {"fault cmd=74 action=noanswer"},
         10,
         "- command 74 status read failed\n",
         "",
         {62, 74, 76}},
        {"z plan, missing value", zPlan({"--confirm-action"}), {}, 10, "", "Missing value for --confirm-action\n", {}},
        {"smoke without confirmation",
         {"--datecs-known-good-smoke", "CFG"},
         {},
         2,
         "DATECS known-good smoke requires --execute-real-action.\nNo COM was opened.\nNo bytes were sent.\n",
         "",
         {}},
        {"smoke with another word",
         {"--datecs-known-good-smoke", "CFG", "--execute-real-action", "--now"},
         {},
         1,
         "",
         "",
         {}},
        {"real z report",
         {"--datecs-real-z-report", "CFG", "--confirm-action", "Z_REPORT"},
         {},
         2,
         "This tool does not take a Z report: take it on the register's keypad or from the tray application's "
         "menu.\nUse --datecs-z-report-safety-plan first.\n",
         "",
         {}},
        {"real time sync", {"--datecs-real-time-sync", "CFG", "anything"}, {}, 2, "Command 61 was not sent.\n", "", {}},
    };
    runCases(cases);
}

TEST_F(CheckTools, SmokeOverTheSerialLine) {
    SimLinkScope sim;
    // The confirmation flag appears twice: a repeat is accepted, while the --now in the table
    // above is not.
    const zlv::test::ToolRun r =
        zlv::test::run({"--datecs-known-good-smoke", config(), "--execute-real-action", "--execute-real-action"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("classification=OK\n"), std::string::npos);
    // One field of the wide-guard options is changed here; against this register the smoke run is
    // expected to end with 11.
    zlv::sim::RegisterOptions deaf = SimLinkScope::registerWideGuard();
    deaf.nakBadFrames = false;
    // Created while sim still exists, so the two scopes nest and quiet is undone first; the runs
    // below are meant for quiet.
    SimLinkScope quiet({}, deaf);
    EXPECT_EQ(zlv::test::run({"--datecs-known-good-smoke", config(), "--execute-real-action"}).code, 11);
    // With connectionType=TCP the same command line ends with 10 rather than 11, so a refused
    // connection type can be told from a failed exchange.
    EXPECT_EQ(zlv::test::run({"--datecs-known-good-smoke", config("TCP"), "--execute-real-action"}).code, 10);
}

// These tools need no register, yet run through runCases with one in place: the empty command list
// of every row then proves that they sent it nothing, also when CFG points to a register.
TEST_F(CheckTools, OfflineTools) {
    // Input errors come before confirmation: --pc-now with --datetime, or neither of them, gives
    // 10 although the confirmation is incomplete, where a usable time gives 2. Days that do not
    // exist, such as 31 February and 31 April, are refused and not rolled over. Blocker names lose
    // their spaces and empty entries are dropped, so the four parts between the commas of that row
    // give two names. Action codes are also accepted in lower case, as z_report and time_sync
    // show.
    const std::vector<Case> cases = {
        {"time sync frame",
         {"--datecs-build-time-sync-command", "2026-03-15T10:30:00"},
         {},
         0,
         "txHex=01 30 30 33 3C 20 30 30 33 3D 31 35 2D 30 33 2D 32 36 20 31 30 3A 33 30 3A 30 30 09 05 30 35 31 30 03\n",
         "",
         {}},
        {"time sync frame, no such day",
         {"--datecs-build-time-sync-command", "2026-02-31 10:00:00"},
         {},
         10,
         "",
         "datetime input not recognized\n",
         {}},
        {"time sync frame, empty",
         {"--datecs-build-time-sync-command", "  "},
         {},
         10,
         "",
         "empty datetime input\n",
         {}},
        {"dry run",
         {"--datecs-time-sync-dry-run", "CFG", "--datetime", "2026-03-15 10:30:00", "--confirm-action", "TIME_SYNC",
          "--i-understand-this-changes-device-state", "--dry-run-only"},
         {},
         0,
         "[Time Change Safety]\ndecision=NeedsReview\n",
         "",
         {}},
        {"dry run without --dry-run-only",
         {"--datecs-time-sync-dry-run", "CFG", "--pc-now", "--confirm-action", "TIME_SYNC",
          "--i-understand-this-changes-device-state"},
         {},
         2,
         "- Missing --dry-run-only flag\n",
         "",
         {}},
        {"dry run unconfirmed",
         {"--datecs-time-sync-dry-run", "CFG", "--pc-now"},
         {},
         2,
         "message=Explicit confirmation required\n",
         "",
         {}},
        {"dry run rejected",
         {"--datecs-time-sync-dry-run", "CFG", "--pc-now", "--confirm-action", "Z_REPORT"},
         {},
         2,
         "Confirmation value does not match action code",
         "",
         {}},
        {"dry run both times",
         {"--datecs-time-sync-dry-run", "CFG", "--pc-now", "--datetime", "x", "--confirm-action", "TIME_SYNC"},
         {},
         10,
         "",
         "Cannot use both --datetime and --pc-now\n",
         {}},
        {"dry run no time",
         {"--datecs-time-sync-dry-run", "CFG"},
         {},
         10,
         "",
         "Must specify --datetime or --pc-now\n",
         {}},
        {"dry run bad time",
         {"--datecs-time-sync-dry-run", "CFG", "--datetime", "31.04.2026 10:00:00"},
         {},
         10,
         "",
         "datetime input not recognized\n",
         {}},
        {"from blockers",
         {"--datecs-recovery-plan-from-blockers", " ZReportRequired24h , ,ReceiptStatusBlocked,"},
         {},
         0,
         "Blockers:\n- ZReportRequired24h\n- ReceiptStatusBlocked\n\n",
         "",
         {}},
        {"action info", {"--datecs-recovery-action-info", "z_report"}, {}, 0, "actionCode=Z_REPORT\n", "", {}},
        {"action info unknown",
         {"--datecs-recovery-action-info", "REBOOT"},
         {},
         10,
         "",
         "Unknown recovery action: REBOOT\n",
         {}},
        {"confirm ok",
         {"--datecs-confirm-recovery-action", "time_sync", "--confirm-action", "TIME_SYNC",
          "--i-understand-this-changes-device-state", "--plan-only"},
         {},
         0,
         "state=ConfirmedButNotImplemented\n",
         "",
         {}},
        {"confirm missing", {"--datecs-confirm-recovery-action", "Z_REPORT"}, {}, 2, "state=NotConfirmed\n", "", {}},
        {"confirm unknown", {"--datecs-confirm-recovery-action", "REBOOT"}, {}, 10, "state=Invalid\n", "", {}},
        {"confirm missing value",
         {"--datecs-confirm-recovery-action", "z_report", "--confirm-action"},
         {},
         10,
         "",
         "Missing value for --confirm-action\n",
         {}},
        {"confirm unknown flag",
         {"--datecs-confirm-recovery-action", "z_report", "--now"},
         {},
         10,
         "",
         "Unknown flag: --now\n",
         {}},
        {"preview 48", {"--datecs-command-preview", "48", "CFG"}, {}, 0, "frameHex=<redacted-cmd48-request>\n", "", {}},
        {"preview 49",
         {"--datecs-command-preview", "49", "CFG"},
         {},
         1,
         "message=command preview currently supports command 48 only\n",
         "",
         {}},
        {"preview bad code", {"--datecs-command-preview", "300", "CFG"}, {}, 1, "", "Invalid commandCode: 300\n", {}},
    };
    runCases(cases);
}

}  // namespace
