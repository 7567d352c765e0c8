/*
 * Tests how the answer to command 76 and the status bytes are turned into a statement about an
 * open receipt. The lower layer splits the answer into fields and derives amounts; the check above
 * it weighs both sources and returns open, closed or unknown with a severity. Evidence of an open
 * receipt from either source wins, while "closed" needs an answer or status that really shows it.
 * The last tests pin the report text and the blocker that stops a sale.
 */
#include "device/datecs/receipt_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zlv::device::datecs {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Builds eight status bytes with bit 7 set, as in 0x80, and byte 5 bit 3 set as well. The argument
// is ORed into byte 2: 0x08 gives 0x88 there, which means a fiscal receipt is open, and 0x20 gives
// 0xA0 for a non-fiscal one.
Bytes statusWithByte2(std::uint8_t b2) {
    Bytes s(8, 0x80);
    s[2] = static_cast<std::uint8_t>(0x80 | b2);
    s[5] = 0x88;
    return s;
}

TEST(ReceiptStatus, AnswerFieldsAmountsAndRemainders) {
    // The second field is the open flag, the seventh the amount and the eighth the sum paid. 12.50
    // less 10 leaves 2.50 unpaid, and nothing is overpaid.
    const DatecsReceiptStatus open = parseReceiptStatus("0\t1\t42\t3\t0\t2\t12.50\t10", {});
    EXPECT_TRUE(open.receiptOpen);
    EXPECT_EQ(open.answerField3, 42);
    EXPECT_EQ(open.answerField4, 3);
    EXPECT_EQ(open.answerField5, 0);
    EXPECT_EQ(open.answerField6, 2);
    EXPECT_EQ(open.amount, "12.50");
    EXPECT_EQ(open.paid, "10.00");
    EXPECT_EQ(open.unpaidRemainder, "2.50");
    EXPECT_EQ(open.overpaid, "0.00");

    // 15 less 12.50 gives 2.50 overpaid. The unpaid side stays at 0.00 rather than going negative,
    // and fields after the eighth are ignored.
    const DatecsReceiptStatus over = parseReceiptStatus("0\t1\t42\t3\t0\t2\t12.50\t15\textra\tfields", {});
    EXPECT_EQ(over.paid, "15.00");
    EXPECT_EQ(over.unpaidRemainder, "0.00");
    EXPECT_EQ(over.overpaid, "2.50");

    // An amount that is not a number is kept as text, and no difference is computed from it: both
    // remainders stay 0.00 although 5.00 was paid.
    const DatecsReceiptStatus text = parseReceiptStatus("0 0 x y z w abc 5", {});
    EXPECT_FALSE(text.receiptOpen);
    EXPECT_EQ(text.answerField3, 0);
    EXPECT_EQ(text.amount, "abc");
    EXPECT_EQ(text.paid, "5.00");
    EXPECT_EQ(text.unpaidRemainder, "0.00");
    EXPECT_EQ(text.overpaid, "0.00");

    const DatecsReceiptStatus fresh = parseReceiptStatus("", {});
    EXPECT_FALSE(fresh.receiptOpen);
    EXPECT_EQ(fresh.amount, "0.00");
    EXPECT_EQ(fresh.paid, "0.00");
}

TEST(ReceiptStatus, OpenByAnswerFieldOrByEightStatusBytes) {
    struct Case {
        const char* name;
        std::string answer;
        Bytes status;
        bool open;
    };
    // The second field counts as open when it parses to any non-zero number, so -1 and "7abc" do.
    // Commas do not split, which leaves "0,1,0" as one field with no open flag. Status bytes count
    // only when there are exactly eight.
    const Case cases[] = {
        {"closed", "0\t0", statusWithByte2(0), false},
        {"fiscal receipt in the status bytes", "0\t0", statusWithByte2(0x08), true},
        {"non-fiscal receipt in the status bytes", "0\t0", statusWithByte2(0x20), true},
        {"seven status bytes are no evidence", "0\t0", Bytes{0, 0, 0x08, 0, 0, 0x08, 0}, false},
        {"open field", "0\t1", {}, true},
        {"open field negative", "0 -1", {}, true},
        {"open field with trailing text", "0\r\n7abc", {}, true},
        {"commas do not separate", "0,1,0", {}, false},
        {"commas with open status", "0,1,0", statusWithByte2(0x08), true},
        {"first field is not read", "1", {}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseReceiptStatus(c.answer, c.status).receiptOpen, c.open) << c.name;
    }
}

TEST(ReceiptStatus, FieldHelpers) {
    // Runs of separators collapse and no empty fields are produced. A blank field therefore moves
    // the following ones forward: b is the second field here, not the third.
    EXPECT_EQ(splitAnswerFields("\t a\t\tb \r\nc\n"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(splitAnswerFields("a,b;c"), std::vector<std::string>{"a,b;c"});
    EXPECT_TRUE(splitAnswerFields(" \t\r\n").empty());

    EXPECT_EQ(parseAnswerInt(""), 0);
    EXPECT_EQ(parseAnswerInt("42"), 42);
    EXPECT_EQ(parseAnswerInt("+7x"), 7);
    EXPECT_EQ(parseAnswerInt("-3"), -3);
    EXPECT_EQ(parseAnswerInt("x7"), 0);
    // Values beyond the int range stop at its limits. The lower limit is written as a subtraction
    // because 2147483648 does not fit in an int literal.
    EXPECT_EQ(parseAnswerInt("99999999999999"), 2147483647);
    EXPECT_EQ(parseAnswerInt("-99999999999999"), -2147483647 - 1);

    EXPECT_EQ(answerAmountText("5"), "5.00");
    EXPECT_EQ(answerAmountText("12.5"), "12.50");
    // A comma is not taken as a decimal point, so the text comes back unchanged instead of being
    // rounded or cut.
    EXPECT_EQ(answerAmountText("1,50"), "1,50");
    EXPECT_EQ(answerAmountText(""), "0.00");
}

TEST(ReceiptStatus, CheckReportsOpenClosedAndUnknown) {
    const DatecsReceiptStatusCheck open = checkDatecsReceiptStatus(bytesOf("0\t1"), {});
    // ok says that the state could be determined, not that a sale may go on: here it is true
    // together with Blocking.
    EXPECT_TRUE(open.ok);
    EXPECT_EQ(open.knownState, DatecsReceiptKnownState::OpenReceiptPossible);
    EXPECT_EQ(open.severity, DatecsCheckSeverity::Blocking);
    EXPECT_EQ(open.message, "Open receipt detected (command 76)");

    // Either source is enough to prove a closed receipt when the other is empty: here the eight
    // status bytes, further below an open field of 0.
    const DatecsReceiptStatusCheck closedByStatus = checkDatecsReceiptStatus({}, statusWithByte2(0));
    EXPECT_TRUE(closedByStatus.ok);
    EXPECT_EQ(closedByStatus.knownState, DatecsReceiptKnownState::NoOpenReceipt);
    EXPECT_EQ(closedByStatus.severity, DatecsCheckSeverity::Ok);
    EXPECT_EQ(closedByStatus.message, "No open receipt (command 76)");

    const DatecsReceiptStatusCheck closedByAnswer = checkDatecsReceiptStatus(bytesOf("0\t0\t0"), {});
    EXPECT_TRUE(closedByAnswer.ok);
    EXPECT_EQ(closedByAnswer.knownState, DatecsReceiptKnownState::NoOpenReceipt);

    // Without eight status bytes and without a readable open field nothing
    // proves that no receipt is open.
    // An answer that begins with an error code carries no receipt state either.
    for (const Bytes& data : {Bytes{}, bytesOf("0"), bytesOf("0\tx"), bytesOf("0,0,0"), bytesOf("-100001\t0"),
                              bytesOf("-111024\t0\t0"), bytesOf("x\t0")}) {
        // Two status bytes are too few to be read, so the answer data alone has to decide, and
        // none of these answers can.
        const DatecsReceiptStatusCheck unknown = checkDatecsReceiptStatus(data, {0x80, 0x80});
        SCOPED_TRACE(unknown.responseDataHex);
        EXPECT_FALSE(unknown.ok);
        EXPECT_EQ(unknown.knownState, DatecsReceiptKnownState::Unknown);
        EXPECT_EQ(unknown.severity, DatecsCheckSeverity::Unknown);
        EXPECT_EQ(unknown.errors.size(), 1u);
        EXPECT_NE(unknown.message.find("Receipt state unknown"), std::string::npos);
    }

    // Nor when the status bytes show no receipt open: an error answer is no
    // evidence of a closed receipt. Status bytes that show one open still block.
    for (const Bytes& data : {bytesOf("-111018\t"), bytesOf("-111024\t0\t0"), bytesOf("x\t0")}) {
        const DatecsReceiptStatusCheck unread = checkDatecsReceiptStatus(data, statusWithByte2(0));
        SCOPED_TRACE(unread.responseDataHex);
        EXPECT_FALSE(unread.ok);
        EXPECT_EQ(unread.knownState, DatecsReceiptKnownState::Unknown);
        EXPECT_NE(unread.message.find("the status bytes alone"), std::string::npos) << unread.message;
        // The same unreadable answers with byte 2 bit 3 set must still block: status bytes are
        // believed when they show an open receipt, but not when they alone suggest a closed one.
        EXPECT_EQ(checkDatecsReceiptStatus(data, statusWithByte2(0x08)).knownState,
                  DatecsReceiptKnownState::OpenReceiptPossible);
    }

    const DatecsReceiptStatusCheck reported = checkDatecsReceiptStatus(bytesOf("0\t1"), statusWithByte2(0x08));
    // Pins the whole report. The tab in the answer shows as 09 in the hex line and as a dot in the
    // preview.
    EXPECT_EQ(formatReceiptStatusReport(reported),
              "DATECS receipt status decode\nok=yes\nknownState=OpenReceiptPossible\nseverity=Blocking\n"
              "message=Open receipt detected (command 76)\nresponseDataHex=30 09 31\n"
              "statusBytesHex=80 80 88 80 80 88 80 80\nrawTextPreview=0.1\n\nWarnings:\n- none\n\nErrors:\n- none\n");
    const std::string unknownReport = formatReceiptStatusReport(checkDatecsReceiptStatus({}, {}));
    EXPECT_NE(unknownReport.find("ok=no\nknownState=Unknown\nseverity=Unknown\n"), std::string::npos);
    EXPECT_EQ(datecsReceiptKnownStateName(DatecsReceiptKnownState::ErrorOrBlocked), "ErrorOrBlocked");
    // 9 names no state, so the lookup has to fall back to a text.
    EXPECT_EQ(datecsReceiptKnownStateName(static_cast<DatecsReceiptKnownState>(9)), "Unknown");
}

TEST(ReceiptStatus, BlockerOfAnOpenReceipt) {
    const DatecsPreflightBlocker b = receiptStatusBlocker();
    EXPECT_EQ(b.code, "ReceiptStatusBlocked");
    EXPECT_EQ(b.source, "Command76");
    EXPECT_EQ(b.internalErrorCode, -111026);
    EXPECT_EQ(b.messageEn, "Receipt status indicates a blocking condition. Fiscal sale is blocked.");
    EXPECT_EQ(b.messageRo, "Statusul bonului indică o stare blocantă. Vânzarea fiscală este blocată.");
    EXPECT_EQ(b.messageRu, "Статус чека указывает на блокирующее состояние. Фискальная продажа заблокирована.");
}

}  // namespace
}  // namespace zlv::device::datecs
