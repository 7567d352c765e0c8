/*
 * Exercises the helpers around one command exchange without opening a port or socket: field
 * extraction, payload and error text, keep-alive limits and the reading of an answer. The answer
 * tests fill a report with received bytes, hand it to readStepAnswer with the expected sequence
 * number, and check both the outcome it returns and the facts it writes into the step. The step's
 * command code must be set first, since the answer is matched against it and some verdicts depend
 * on it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/execution/plan_step_exchange.h"
#include "tools/sim/sim_frame.h"

namespace zlv::core {
namespace {

using C = DirectStepClassification;
using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The simulator's encoder, so the answers are not made by the code under test.
Bytes answer(std::uint8_t seq, std::uint16_t cmd, const std::string& data,
             sim::StatusBytes status = {0x80, 0x80, 0x80, 0x80, 0x86, 0x9A, 0x80, 0x80}, int bccDelta = 0) {
    // The default status has no refusal bit and marks the register as fiscalised, so a test
    // changes just the bytes it is about. A bccDelta of 1 spoils the checksum.
    return bytesOf(sim::encodeAnswerFrame(seq, cmd, data, status, bccDelta));
}

// Fields are split at TABs and count from 0, the result code. Only digits pass: 12A, an empty
// field and an index past the end give an empty string, and so does -111024 because of its minus
// sign.
TEST(PlanStepText, ResponseFields) {
    EXPECT_EQ(responseField("0\t123\t45\t", 1), "123");
    EXPECT_EQ(responseField("0\t123\t45\t", 2), "45");
    EXPECT_EQ(responseField("0\t123\t45\t", 3), "");
    EXPECT_EQ(responseField("0\t12A\t45", 1), "");
    EXPECT_EQ(responseField("0\t123\t45", 2), "45");  // the last field needs no TAB
    EXPECT_EQ(responseField("0\t\t45", 1), "");
    EXPECT_EQ(responseField("-111024", 0), "");
}

TEST(PlanStepText, DocumentCopyPayload) {
    // The number is the first part times 10000 plus the second: 12 * 10000 + 7 = 120007. A part
    // that is empty or not all digits gives no payload.
    EXPECT_EQ(documentCopyPayload("12", "7"), "3\t120007\t1\t");
    EXPECT_EQ(documentCopyPayload("", "7"), "");
    EXPECT_EQ(documentCopyPayload("12", ""), "");
    EXPECT_EQ(documentCopyPayload("1a", "7"), "");
    EXPECT_EQ(documentCopyPayload("1844674407370955", "1615"), "3\t18446744073709551615\t1\t");
    EXPECT_EQ(documentCopyPayload("1844674407370955", "1616"), "");  // past 2^64 - 1
    EXPECT_EQ(documentCopyPayload("99999999999999999999", "1"), "");
}

TEST(PlanStepText, VisibleDataAndSyn) {
    // The result field and its TAB are dropped, line ends vanish and a semicolon is spelled out.
    // Without a TAB there is no data to show, hence the empty result for a lone 0.
    EXPECT_EQ(showControlChars(bytesOf("0\tAB;C\r\n")), "AB[SC]C");
    EXPECT_EQ(showControlChars(bytesOf("0\tA\tB")), "A[TAB]B");
    EXPECT_EQ(showControlChars(bytesOf("0")), "");
    EXPECT_EQ(showControlChars(bytesOf("0\r\tA")), "");
    const Bytes syn = {0x16, 0x16, 0x01, 0x16};
    EXPECT_EQ(findSynByte(syn), 0u);
    // When there is no SYN the result is the length of the data, here 2, so it must be compared
    // with the size before use as an index.
    EXPECT_EQ(findSynByte(Bytes{0x01, 0x02}), 2u);
    // A false first argument gives TransportErr here. The last two calls differ only in the third
    // argument, which decides between Unknown and Ok.
    EXPECT_EQ(classifyUnansweredSend(false, false, true), C::TransportErr);
    EXPECT_EQ(classifyUnansweredSend(true, true, true), C::Unknown);
    EXPECT_EQ(classifyUnansweredSend(true, false, true), C::Unknown);
    EXPECT_EQ(classifyUnansweredSend(true, false, false), C::Ok);
}

TEST(PlanStepText, TransportErrorText) {
    AppConfig com;
    com.connectionType = zlv::core::ConnectionKind::COM;
    com.comPort = "COM3";
    ExecutionExchangeReport busy;
    busy.message = "COM open failed";
    busy.windowsErrorCode = 5;
    busy.windowsErrorMessage = "Access is denied.";
    // Baud rate and setup mode are not set above, so this text also pins the AppConfig defaults,
    // as the TCP case does for the port.
    EXPECT_EQ(formatTransportOpenError(com, busy),
              "COM open failed (port=COM3, baud=115200, setupMode=KnownGoodV030) [Windows error 5: Access is "
              "denied.]. Close Olvetra/vendor software if the port may be busy.");
    ExecutionExchangeReport unconfigured;
    unconfigured.opened = true;
    unconfigured.message = "COM configure failed";
    EXPECT_EQ(formatTransportOpenError(com, unconfigured),
              "COM configure failed (port=COM3, baud=115200, setupMode=KnownGoodV030). COM port opened but "
              "configuration failed.");
    AppConfig tcp;
    tcp.connectionType = zlv::core::ConnectionKind::TCP;
    tcp.tcpHost = "192.168.1.50";
    ExecutionExchangeReport refused;
    refused.message = "TCP connect failed";
    EXPECT_EQ(formatTransportOpenError(tcp, refused), "TCP connect failed (endpoint=192.168.1.50:3999)");
}

TEST(PlanStepText, KeepAliveLimits) {
    device::datecs::TcpExchangeOptions report;
    setKeepAliveLimits(report, 71);  // a long-running command
    // The frame limit follows from the time, one per 30 ms: 360000 / 30 = 12000, and for the sale
    // 60000 / 30 = 2000. The byte limit is the frame limit plus 512, since a SYN keep-alive takes
    // a byte of the response.
    EXPECT_EQ(report.extendedWaitLimitMs, 360000);
    EXPECT_EQ(report.maxKeepAliveFrames, 12000);
    EXPECT_EQ(report.maxResponseBytes, 12512);
    device::datecs::SerialExchangeOptions sale;
    sale.maxResponseBytes = 5000;
    setKeepAliveLimits(sale, 49);
    EXPECT_EQ(sale.extendedWaitLimitMs, 60000);
    EXPECT_EQ(sale.maxKeepAliveFrames, 2000);
    EXPECT_EQ(sale.maxResponseBytes, 5000);  // never lowered
    const std::vector<std::uint8_t> syn = {0x16, 0x16, 0x01, 0x16};
    // Counts only the leading SYN bytes; the one after 0x01 is left out.
    EXPECT_EQ(sale.keepAliveCounter(syn), 2);
}

struct ReadCase {
    const char* name;
    std::int32_t command;
    Bytes rx;
    bool disconnected;
    StepAnswerOutcome outcome;
    C classification;  // for Answered
    bool ok;
    std::optional<int> resultCode;
};

TEST(ReadStepAnswer, Outcomes) {
    const sim::StatusBytes refusedSyntax = {0x81, 0x80, 0x80, 0x80, 0x86, 0x9A, 0x80, 0x80};     // byte 0 bit 0
    const sim::StatusBytes refusedInReceipt = {0x81, 0x80, 0x88, 0x80, 0x86, 0x9A, 0x80, 0x80};  // + receipt open
    Bytes garbageThenFrame = {0x41, 0x42, 0xFF};
    const Bytes ok49 = answer(0x21, 49, "0\t");
    garbageThenFrame.insert(garbageThenFrame.end(), ok49.begin(), ok49.end());
    Bytes synThenFrame = {0x16, 0x16, 0x16};
    synThenFrame.insert(synThenFrame.end(), ok49.begin(), ok49.end());
    // The same answer can mean different things for different commands. Status 0x81 has bit 0 set,
    // which turns a code 0 into DeviceRefused for 49 and 54, but for 56 the code 0 stands and the
    // step is Ok. A -111016 on 56 is Ok as well, because the receipt is already closed, and the
    // code is still kept. Garbage or SYN before a frame is skipped, while a frame cut to 10 bytes
    // is Unparsed.
    const ReadCase cases[] = {
        {"silence", 49, {}, false, StepAnswerOutcome::NoAnswer, C::Unknown, false, {}},
        {"peer closed", 49, {}, true, StepAnswerOutcome::ConnectionLost, C::Unknown, false, {}},
        {"NAK", 49, {0x15}, false, StepAnswerOutcome::Nak, C::Unknown, false, {}},
        {"SYN only", 49, {0x16, 0x16, 0x16}, false, StepAnswerOutcome::SynOnly, C::Unknown, false, {}},
        {"wrong SEQ", 49, answer(0x22, 49, "0\t"), false, StepAnswerOutcome::Mismatch, C::Unknown, false, {}},
        {"wrong CMD", 49, answer(0x21, 50, "0\t"), false, StepAnswerOutcome::Mismatch, C::Unknown, false, {}},
        {"bad checksum",
         49,
         answer(0x21, 49, "0\t", {0x80, 0x80, 0x80, 0x80, 0x86, 0x9A, 0x80, 0x80}, 1),
         false,
         StepAnswerOutcome::Unparsed,
         C::Unknown,
         false,
         {}},
        {"half a frame",
         49,
         Bytes(ok49.begin(), ok49.begin() + 10),
         false,
         StepAnswerOutcome::Unparsed,
         C::Unknown,
         false,
         {}},
        {"success", 49, ok49, false, StepAnswerOutcome::Answered, C::Ok, true, 0},
        {"garbage before the frame", 49, garbageThenFrame, false, StepAnswerOutcome::Answered, C::Ok, true, 0},
        {"SYN before the frame", 49, synThenFrame, false, StepAnswerOutcome::Answered, C::Ok, true, 0},
        {"device error", 49, answer(0x21, 49, "-112001\t"), false, StepAnswerOutcome::Answered, C::DeviceErr, false,
         -112001},
        {"receipt already closed", 56, answer(0x21, 56, "-111016\t"), false, StepAnswerOutcome::Answered, C::Ok, true,
         -111016},
        {"refused by status bits", 49, answer(0x21, 49, "0\t", refusedSyntax), false, StepAnswerOutcome::Answered,
         C::DeviceRefused, false, 0},
        {"a close with code 0 is not refused", 56, answer(0x21, 56, "0\t", refusedSyntax), false,
         StepAnswerOutcome::Answered, C::Ok, true, 0},
        {"refusal inside an open receipt", 54, answer(0x21, 54, "0\t", refusedInReceipt), false,
         StepAnswerOutcome::Answered, C::DeviceRefused, false, 0},
        {"unreadable result field",
         49,
         answer(0x21, 49, "\x01\x02\t"),
         false,
         StepAnswerOutcome::Answered,
         C::Unknown,
         false,
         {}},
    };
    for (const ReadCase& c : cases) {
        DirectPlanStepResult step;
        step.commandCode = c.command;
        ExecutionExchangeReport report;
        report.writeOk = true;
        report.txBytes = {0x01, 0x02};
        report.rxBytes = c.rx;
        report.disconnected = c.disconnected;
        // A command time of 0 falls back to the time of the whole exchange, so the step must
        // report 42.
        report.commandDurationMs = 0;
        report.durationMs = 42;
        const StepAnswerReading reading = readStepAnswer(step, report, 0x21);
        EXPECT_EQ(reading.outcome, c.outcome) << c.name;
        // The write succeeded, so the command counts as sent even after silence, a NAK or an
        // unparsed answer: it may have been carried out.
        EXPECT_TRUE(step.commandSent) << c.name;
        EXPECT_EQ(step.txHex, "01 02") << c.name;
        EXPECT_EQ(step.commandDurationMs, 42) << c.name;
        if (c.outcome != StepAnswerOutcome::Answered) continue;
        EXPECT_EQ(step.classification, c.classification) << c.name;
        EXPECT_EQ(step.ok, c.ok) << c.name;
        EXPECT_EQ(step.hasResultCode, c.resultCode.has_value()) << c.name;
        if (c.resultCode) {
            EXPECT_EQ(step.parsedResultCode, *c.resultCode) << c.name;
        }
        EXPECT_EQ(reading.refusedByStatus, c.classification == C::DeviceRefused) << c.name;
    }
}

TEST(ReadStepAnswer, NotWrittenAndStatusFacts) {
    DirectPlanStepResult step;
    step.commandCode = 48;
    ExecutionExchangeReport report;
    report.writeOk = false;
    EXPECT_EQ(readStepAnswer(step, report, 0x20).outcome, StepAnswerOutcome::NotWritten);
    EXPECT_FALSE(step.commandSent);

    DirectPlanStepResult inReceipt;
    inReceipt.commandCode = 54;
    report.writeOk = true;
    // 0x81 in byte 0 has bit 0 set, the refusal, and 0x88 in byte 2 has bit 3 set, the open
    // receipt; the step reports the two separately.
    report.rxBytes = answer(0x25, 54, "0\t", {0x81, 0x80, 0x88, 0x80, 0x86, 0x9A, 0x80, 0x80});
    readStepAnswer(inReceipt, report, 0x25);
    EXPECT_TRUE(inReceipt.statusReceiptOpen);
    EXPECT_TRUE(inReceipt.statusRefusedCommand);
    EXPECT_EQ(inReceipt.statusBytesHex, "81 80 88 80 86 9A 80 80");
    EXPECT_FALSE(inReceipt.message.empty());

    DirectPlanStepResult unfiscalised;
    unfiscalised.commandCode = 74;
    report.rxBytes = answer(0x26, 74, "0\t", {0x80, 0x80, 0x80, 0x80, 0x86, 0x92, 0x80, 0x80});  // byte 5 bit 3 clear
    EXPECT_TRUE(readStepAnswer(unfiscalised, report, 0x26).notFiscalised);

    DirectPlanStepResult withData;
    withData.commandCode = 56;
    report.rxBytes = answer(0x27, 56, "0\t15\t3\t7\t");
    const StepAnswerReading reading = readStepAnswer(withData, report, 0x27);
    // The raw data keeps the result code and the TABs, so its fields can still be split; only the
    // visible text drops the leading 0 and its TAB.
    EXPECT_EQ(std::string(reading.responseData.begin(), reading.responseData.end()), "0\t15\t3\t7\t");
    EXPECT_EQ(withData.responseDataVisible, "15[TAB]3[TAB]7[TAB]");
}

}  // namespace
}  // namespace zlv::core
