/*
 * Checks what is derived from the result of a plan execution: step and status names, the process
 * exit code, the log record and the printed report. The log and report tests share a sample run of
 * three steps, in which command 48 succeeds, 49 fails and 56 is skipped, and change single fields
 * where a case needs it. The formatted text is compared in runs of adjacent lines, so the order of
 * lines is tested along with their content. A fixed clock keeps the time in the log predictable.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/execution/execution_report.h"
#include "core/util/clock.h"
#include "tests/support/test_support.h"

namespace zlv::core {
namespace {

using C = DirectStepClassification;
using S = DirectExecutionStatus;

TEST(ExecutionNames, ClassificationAndStatusNames) {
    const char* names[] = {"OK",           "DEVICE_ERR",     "DEVICE_REFUSED", "TRANSPORT_ERR",
                           "PROTOCOL_ERR", "VALIDATION_ERR", "SKIP",           "UNKNOWN"};
    // Index 7 is the real Unknown value, and numbers outside the table, such as 99 and -1, share
    // its name.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(stepClassificationName(i), names[i]);
    EXPECT_EQ(stepClassificationName(99), "UNKNOWN");
    EXPECT_EQ(stepClassificationName(-1), "UNKNOWN");
    EXPECT_EQ(executionStatusName(S::Success), "Success");
    EXPECT_EQ(executionStatusName(S::Failed), "Failed");
    EXPECT_EQ(executionStatusName(S::Cancelled), "Cancelled");
    EXPECT_EQ(executionStatusName(S::Unknown), "Unknown");
    EXPECT_EQ(executionStatusName(7), "Unknown");
}

// One set of inputs to the exit code rules. The loop copies the fields into an otherwise default
// result, and hasError becomes a single entry in its error list.
struct ExitCase {
    const char* name;
    bool confirmed;
    S status;
    C failed;
    bool comOpened;
    bool sent;
    bool hasError;
    int exitCode;
};

TEST(ExecutionExitCode, FirstRuleThatApplies) {
    // The order of the rules matters. An unconfirmed run gives 2 before its Unknown status could
    // give 11, and Success gives 0 even with a refusal and an error recorded. For failures the
    // code depends on how far the run got: TransportErr gives 10 as long as nothing was sent, even
    // on an open port, and 1 once earlier commands went out. ValidationErr likewise gives 2 before
    // the port opens and 1 after sending.
    const ExitCase cases[] = {
        {"not confirmed", false, S::Unknown, C::Unknown, false, false, false, 2},
        {"success", true, S::Success, C::Unknown, true, true, false, 0},
        {"cancelled", true, S::Cancelled, C::Unknown, true, true, false, 0},
        {"success after a tolerated refusal", true, S::Success, C::DeviceRefused, true, true, true, 0},
        {"unknown", true, S::Unknown, C::Unknown, true, true, true, 11},
        {"invalid configuration", true, S::Failed, C::ValidationErr, false, false, true, 2},
        {"frame build failed after the port opened", true, S::Failed, C::ValidationErr, true, true, true, 1},
        {"port did not open", true, S::Failed, C::TransportErr, false, false, true, 10},
        {"first write failed on an open port", true, S::Failed, C::TransportErr, true, false, true, 10},
        {"write failed after earlier commands", true, S::Failed, C::TransportErr, true, true, true, 1},
        {"nothing sent, errors", true, S::Failed, C::DeviceRefused, false, false, true, 10},
        {"device error", true, S::Failed, C::DeviceErr, true, true, true, 1},
        {"NAK", true, S::Failed, C::ProtocolErr, true, true, true, 1},
        {"Z refused locally after sending", true, S::Failed, C::Unknown, true, true, false, 11},
        {"refusal after sending", true, S::Failed, C::DeviceRefused, true, true, true, 1},
        {"plan without steps", true, S::Failed, C::Unknown, false, false, false, 10},
    };
    for (const ExitCase& c : cases) {
        DirectPlanExecutionResult r;
        r.confirmed = c.confirmed;
        r.finalStatus = c.status;
        r.failedStepClassification = c.failed;
        r.comOpened = c.comOpened;
        r.anyCommandSent = c.sent;
        if (c.hasError) r.errors.push_back("an error");
        EXPECT_EQ(executionExitCode(r), c.exitCode) << c.name;
    }
}

// Steps get the same frame text whatever their command is, so a difference in how frames are
// printed can only come from the command code. The ok flag follows from the classification, so the
// two cannot disagree.
DirectPlanStepResult sentStep(std::int32_t code, C classification, const std::string& message) {
    DirectPlanStepResult s;
    s.commandCode = code;
    s.executed = true;
    s.commandSent = true;
    s.classification = classification;
    s.ok = classification == C::Ok;
    s.message = message;
    s.plannedTxHex = "01 2B 20";
    s.txHex = "01 2B 20";
    s.rxHex = "01 30 20";
    return s;
}

// The summary fields are filled in by hand and have to match the failing step: command 49,
// DEVICE_ERR, code -112001. Tests count on these three steps, so adding one changes the expected
// counts.
DirectPlanExecutionResult sampleResult() {
    DirectPlanExecutionResult r;
    r.confirmed = true;
    r.comOpened = true;
    r.anyCommandSent = true;
    r.finalStatus = S::Failed;
    r.failedStepClassification = C::DeviceErr;
    r.failedCommandCode = 49;
    r.failedDeviceResultCode = -112001;
    r.message = "direct print plan execution failed on command 49 with code -112001";
    r.executionLogPath = "/tmp/x.log";
    r.steps.push_back(sentStep(48, C::Ok, "OK"));
    DirectPlanStepResult sale = sentStep(49, C::DeviceErr, "refused");
    sale.hasResultCode = true;
    sale.parsedResultCode = -112001;
    // The count and the list are separate fields, kept equal here at three. The step must be
    // complete before push_back, which stores a copy.
    sale.keepAliveFrameCount = 3;
    sale.keepAliveElapsedMs = {60, 120, 180};
    r.steps.push_back(sale);
    // Executed, sent and frame fields keep their defaults, as for a command that never reached the
    // device.
    DirectPlanStepResult skipped;
    skipped.commandCode = 56;
    skipped.classification = C::Skip;
    skipped.message = "Skipped because command 49 failed with DEVICE_ERR.";
    r.steps.push_back(skipped);
    r.errors.push_back("Command 49 failed with DATECS/device code -112001.");
    return r;
}

int countOf(const std::string& text, const std::string& needle) {
    int n = 0;
    // The search resumes one character after each match, so overlapping matches count as well:
    // "---" is found twice in "----".
    for (std::size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) ++n;
    return n;
}

TEST(ExecutionLog, RecordLinesRedactionAndKeepAlive) {
    FixedClock clock(utcInstant(2026, 3, 14, 8, 26, 53));
    DirectPlanExecutionResult r = sampleResult();
    std::string log = formatExecutionLog(r, "job.inp", "cfg.ini", clock);
    // Calling rfind with position 0 can only match at the very start, so this tests that the log
    // begins with these lines.
    EXPECT_EQ(log.rfind("---\ntimestampUtc=2026-03-14T08:26:53Z\ninputFile=job.inp\nconfigFile=cfg.ini\n"
                        "finalStatus=Failed\ncomOpened=yes\n",
                        0),
              0u)
        << log;
    EXPECT_NE(log.find("\nfailedStepClassification=DEVICE_ERR\ndeviceRefusedWithoutErrorCode=no\nstopReason=\n"),
              std::string::npos);
    // These three lines are left out when their value is not set, while stopReason above is
    // written even when empty. The second half of the test sets the values and checks where the
    // lines then appear.
    EXPECT_EQ(log.find("deviceRefusalSummary="), std::string::npos);
    EXPECT_EQ(log.find("advertisingQrSize="), std::string::npos);
    EXPECT_EQ(log.find("promoOrder="), std::string::npos);
    // Command 48 frames never in clear; other commands' frames are.
    EXPECT_EQ(countOf(log, "step.plannedTxHex=<redacted-cmd48-request>\n"), 1);
    EXPECT_EQ(countOf(log, "step.txHex=<redacted-cmd48-request>\n"), 1);
    // This is the frame of command 49. Its text equals that of command 48, so a count of 1 also
    // shows that the first step's frame did not get through.
    EXPECT_EQ(countOf(log, "step.txHex=01 2B 20\n"), 1);
    EXPECT_EQ(countOf(log, "step.keepAlive.elapsedMs="), 3);
    EXPECT_NE(log.find("step.keepAliveFrameCount=3\nstep.keepAlive.elapsedMs=60\nstep.keepAlive.elapsedMs=120\n"
                       "step.keepAlive.elapsedMs=180\nstep.message=refused\n"),
              std::string::npos);
    // The skipped step has its own entry, although it was never sent.
    EXPECT_EQ(countOf(log, "step.commandCode="), 3);
    EXPECT_EQ(log.back(), '\n');

    r.deviceRefusalSummary = "refused by status";
    r.hasAdvertisingQr = true;
    r.advertisingQrSize = 5;
    r.promoOrder = "qr_then_advertising";
    log = formatExecutionLog(r, "job.inp", "cfg.ini", clock);
    EXPECT_NE(log.find("\ndeviceRefusalSummary=refused by status\nstopReason=\nadvertisingQrSize=5\n"
                       "promoOrder=qr_then_advertising\nstep.commandCode=48\n"),
              std::string::npos);
}

// A TCP run's log record keeps every serial line, with what it did to a
// serial port (nothing), and adds its connection's figures after them.
TEST(ExecutionLog, ATcpRunKeepsTheSerialLinesAndAddsItsOwn) {
    FixedClock clock(utcInstant(2026, 3, 14, 8, 26, 53));
    DirectPlanExecutionResult r = sampleResult();
    r.transportKind = device::datecs::DatecsTransportConnectionType::TCP;
    // The same result fields serve both transports. With TCP they hold the connection's figures,
    // so the log prints 1, 1 and 12 on the tcp lines and zeros on the serial ones.
    r.comOpened = true;
    r.serialPortOpenCount = 1;
    r.serialPortCloseCount = 1;
    r.serialOpenDurationMs = 12;
    r.interCommandDelayMsApplied = 5;
    r.serialSetupMode = "KnownGoodV030";
    const std::string serial = "comOpened=no\nserialPortOpenCount=0\nserialPortCloseCount=0\nserialOpenDurationMs=0\n";
    const std::string tcp = "tcpOpened=yes\ntcpOpenCount=1\ntcpCloseCount=1\ntcpOpenDurationMs=12\n";
    const std::string log = formatExecutionLog(r, "job.inp", "cfg.ini", clock);
    // The setup mode line stays but is empty, although the result holds KnownGoodV030, because a
    // TCP run sets up no serial port.
    EXPECT_NE(log.find("\nfinalStatus=Failed\n" + serial + "interCommandDelayMsApplied=5\nserialSetupMode=\n" + tcp +
                       "anyCommandSent="),
              std::string::npos)
        << log;
    // The printed report names only the transport the run used.
    const std::string report = formatDirectExecutionReport(r, "job.inp", "cfg.ini");
    // The tcp lines must follow "confirmed=yes" directly, which leaves no room for serial lines
    // between them.
    EXPECT_NE(report.find("\nconfirmed=yes\n" + tcp + "interCommandDelayMsApplied=5\n"), std::string::npos) << report;
}

TEST(ExecutionLog, AppendCreatesTheFolderAndAppends) {
    test::TempDir dir;
    DirectPlanExecutionResult r = sampleResult();
    // Neither "logs" nor "sub" exists yet, so the first append has to create both levels.
    r.executionLogPath = (dir / "logs" / "sub" / "datecs_direct_execution_20260314.log").string();
    FixedClock clock(utcInstant(2026, 3, 14));
    EXPECT_TRUE(appendExecutionLog(r, "a", "b", clock));
    EXPECT_TRUE(appendExecutionLog(r, "a", "b", clock));
    const std::string bytes = test::readFileBytes(r.executionLogPath);
    EXPECT_EQ(countOf(bytes, "---"), 2);
    // CR LF on disk on every system, and no bare line feed.
    EXPECT_EQ(bytes.rfind("---\r\ntimestampUtc=", 0), 0u);
    // Equal counts mean that each line feed has a carriage return in front of it.
    EXPECT_EQ(countOf(bytes, "\n"), countOf(bytes, "\r\n"));

    // A folder where the file should be: the append fails, nothing throws.
    r.executionLogPath = (dir / "logs").string();
    EXPECT_FALSE(appendExecutionLog(r, "a", "b", clock));
}

TEST(DirectExecutionReport, LayoutSkipLinesAndLists) {
    DirectPlanExecutionResult r = sampleResult();
    const std::string report = formatDirectExecutionReport(r, "job.inp", "cfg.ini");
    EXPECT_EQ(
        report.rfind("DATECS Direct print plan execution\ninputFile=job.inp\nconfigFile=cfg.ini\nconfirmed=yes\n", 0),
        0u);
    // The count of 3 includes the skipped step. Command 48 has no result code, so its line goes
    // from OK straight to the message, while the line of command 49 below carries "code=".
    EXPECT_NE(report.find("\nplanCommandCount=3\nfinalStatus=Failed\nmessage=direct print plan execution failed on "
                          "command 49 with code -112001\nexecutionLogPath=/tmp/x.log\nexecutionLogWritten=no\n"
                          "\nCommand results:\n48 OK message=OK\n  commandSent=yes\n"
                          "  plannedTxHex=<redacted-cmd48-request>\n  txHex=<redacted-cmd48-request>\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("\n49 DEVICE_ERR code=-112001 message=refused\n  commandSent=yes\n  plannedTxHex=01 2B 20\n"),
              std::string::npos);
    // A skipped step takes one line, with its message written without "message=" and no frame
    // details below. The error list follows after a blank line.
    EXPECT_NE(report.find("\n56 SKIP Skipped because command 49 failed with DEVICE_ERR.\n\nErrors:\n"
                          "- Command 49 failed with DATECS/device code -112001.\n\nWarnings:\n- none\n"),
              std::string::npos)
        << report;

    // Apart from the message this is a default result: not confirmed, status Unknown and empty
    // lists, which the report prints as "- none". The exit code is 2 and not 11, as confirmation
    // is judged before the status.
    DirectPlanExecutionResult unconfirmed;
    unconfirmed.message = "execution not confirmed";
    const std::string refused = formatDirectExecutionReport(unconfirmed, "in", "cfg");
    EXPECT_NE(refused.find("\nconfirmed=no\n"), std::string::npos);
    EXPECT_NE(refused.find("\nfinalStatus=Unknown\n"), std::string::npos);
    EXPECT_NE(refused.find("\nErrors:\n- none\n\nWarnings:\n- none\n"), std::string::npos);
    EXPECT_EQ(executionExitCode(unconfirmed), 2);
}

}  // namespace
}  // namespace zlv::core
