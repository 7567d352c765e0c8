// The register model through the wire: answers, fiscal rules, status bytes.
#include <gtest/gtest.h>

#include "tests/tools/sim/sim_fixture.h"

using namespace zlv::sim;
using simtest::parse;
using simtest::Reply;

namespace {

class SimRegister : public simtest::SimRegisterTest {};

const std::string kOpen = "1\t9517\t1\t";

// The state without the lines that move with the clock.
std::string steadyState(const std::string& text) {
    // Collects a line and decides on it at its line feed; text after the last line feed is left
    // out.
    std::string out, line;
    for (char c : text) {
        if (c != '\n') {
            line.push_back(c);
            continue;
        }
        // rfind() from position 0 can match at the start alone, so this tests for a prefix without
        // searching the rest of the line.
        if (line.rfind("clock=", 0) != 0 && line.rfind("tax-link-last-sync=", 0) != 0) out += line + "\n";
        line.clear();
    }
    return out;
}

}  // namespace

TEST_F(SimRegister, FullFiscalReceiptIsJournalledOnceAndCanBeDuplicated) {
    const Reply open = must(48, kOpen);
    EXPECT_EQ(open.field(1), "1");  // slip
    EXPECT_EQ(open.field(2), "1");  // shift (Z) number
    EXPECT_EQ(open.field(3), "1");  // fiscal number of this receipt
    EXPECT_EQ(open.status[2] & 0x08, 0x08);

    // Field 2 is the running total of the receipt: 1.20 x 2.5 = 3.00.
    EXPECT_EQ(must(49, "Milk\t2\t1.20\t2.5\t\t\t3\tkg\t").field(2), "3.00");
    // Type 2 is a percentage off: 0.75 x 2 = 1.50, less 0.15 is 1.35, and 3.00 + 1.35 = 4.35.
    EXPECT_EQ(must(49, "Bread\t1\t0.75\t2\t2\t10\t\t\t\t").field(2), "4.35");  // 1.50 - 10 %
    must(54, "Thank you\t1\t\t\t\t1\t");
    // Type 4 takes off a sum instead of a percentage: 4.35 - 0.35 = 4.00.
    EXPECT_EQ(must(51, "0\t0\t4\t0.35\t").field(2), "4.00");
    // Mode 1 is a card. 1.00 of the 4.00 leaves 3.00, answered with D as still due.
    const Reply part = must(53, "1\t1.00\t");
    EXPECT_EQ(part.field(1), "D");
    EXPECT_EQ(part.field(2), "3.00");
    must(84, "4\thttps://example.test/r/1\t4\t");
    // Mode 0 is cash: 5.00 against the 3.00 still due gives R and 2.00 of change. The QR code sent
    // between the payments does not disturb the sum.
    const Reply paid = must(53, "0\t5.00\t");
    EXPECT_EQ(paid.field(1), "R");
    EXPECT_EQ(paid.field(2), "2.00");
    const Reply close = must(56);
    EXPECT_EQ(close.field(1), "1");
    EXPECT_EQ(close.field(2), "1");
    EXPECT_EQ(close.field(3), "1");
    // 0x08 marks an open fiscal receipt and 0x20 an open non-fiscal one; after the close both must
    // be clear.
    EXPECT_EQ(close.status[2] & 0x28, 0);

    EXPECT_EQ(count("receipt-open"), 1u);
    EXPECT_EQ(count("sale"), 2u);
    EXPECT_EQ(count("payment"), 2u);
    ASSERT_EQ(count("receipt-close"), 1u);
    EXPECT_NE(reg->journal().entriesOfKind("receipt-close")[0].text.find("total=4.00"), std::string::npos);

    // Command 76 names the last receipt; 125 prints it again from the journal.
    const Reply st = must(76);
    EXPECT_EQ(st.field(1), "0");
    // The document number joins shift and receipt number: 1 x 10000 + 1 = 10001.
    const std::string docNum = std::to_string(std::stoi(st.field(3)) * 10000 + std::stoi(st.field(4)));
    must(125, "3\t" + docNum + "\t1\t");
    EXPECT_EQ(count("duplicate-print"), 1u);
    // 10002 would be the second receipt of shift 1, which has not been issued.
    EXPECT_EQ(ask(125, "3\t10002\t1\t").code(), err::kDocumentNotFound);
    // Printing a duplicate issues no new receipt, so the count of closes stays at one.
    EXPECT_EQ(count("receipt-close"), 1u);
}

TEST_F(SimRegister, ReceiptStatusFollowsTheOpenReceipt) {
    must(48, kOpen);
    must(49, "Tea\t1\t12.50\t1\t\t\t\t\t");
    // Less than the 12.50 due, so the receipt stays open with 2.50 left to pay.
    must(53, "0\t10.00\t");
    const Reply st = must(76);
    EXPECT_EQ(st.field(1), "1");
    EXPECT_EQ(st.field(5), "1");      // items
    EXPECT_EQ(st.field(6), "12.50");  // amount
    EXPECT_EQ(st.field(7), "10.00");  // paid
    EXPECT_EQ(st.status[2] & 0x08, 0x08);
    // Closing settles the rest in cash by itself.
    must(56);
    EXPECT_EQ(must(76).field(1), "0");
    // The last payment in the journal is the register's own, for the missing 2.50; automatic=1
    // tells it from one the host sent.
    EXPECT_EQ(reg->journal().entriesOfKind("payment").back().text.find("automatic=1") != std::string::npos, true);
}

// Each case runs its setup on a fresh register, sends one command that must be refused, and
// compares state and journal from before and after. A refusal that still moved cash or added a
// line would show in one of the two.
TEST_F(SimRegister, RefusalsCarryTheirCodesAndChangeNothing) {
    struct Step {
        unsigned cmd;
        std::string data;
    };
    struct Case {
        const char* name;
        std::vector<Step> setup;
        Step step;
        int code;
        // In the cases below it is 1 with err::kSyntax and err::kValueRange, where the data itself
        // is at fault, and 0 with the codes that depend on the register's state or settings.
        int syntaxBit;  // byte 0 bit 0 expected
    };
    const Step open{48, kOpen};
    const Step sale{49, "Item\t1\t1.00\t1\t\t\t\t\t"};
    // Some cases lean on the fresh register: its drawer is empty, so 5.00 cannot go out, and no
    // document exists yet, so 10001 is not found. Others lean on payments: 53 with an empty amount
    // pays the whole total, after which no sale is taken, and even 0.50 of 1.00 is enough to rule
    // out a cancel.
    const std::vector<Case> cases = {
        {"payment without receipt", {}, {53, "0\t1.00\t"}, err::kReceiptClosed, 0},
        {"close without receipt", {}, {56, ""}, err::kReceiptClosed, 0},
        {"cancel without receipt", {}, {60, ""}, err::kReceiptClosed, 0},
        {"wrong password", {}, {48, "1\t0000\t1\t"}, err::kWrongPassword, 0},
        {"open without password", {}, {48, "1\t"}, err::kSyntax, 1},
        {"operator out of range", {}, {48, "99\t9517\t1\t"}, err::kValueRange, 1},
        {"second open", {open}, open, err::kNotPermitted, 0},
        {"sale without receipt", {}, sale, err::kNotPermitted, 0},
        {"price with a comma", {open}, {49, "Item\t1\t1,20\t1\t"}, err::kSyntax, 1},
        {"quantity zero", {open}, {49, "Item\t1\t1.20\t0\t"}, err::kValueRange, 1},
        {"disabled VAT group", {open}, {49, "Item\t7\t1.00\t1\t"}, err::kVatDisabled, 0},
        {"empty receipt closed", {open}, {56, ""}, err::kNotPermitted, 0},
        {"Z with a receipt open", {open}, {69, "Z\t"}, err::kDocumentOpen, 0},
        {"report type", {}, {69, "Q\t"}, err::kSyntax, 1},
        {"sale after payment", {open, sale, {53, "0\t\t"}}, sale, err::kNotPermitted, 0},
        {"change on a card", {open, sale}, {53, "1\t5.00\t"}, err::kValueRange, 1},
        {"cancel after payment", {open, sale, {53, "0\t0.50\t"}}, {60, ""}, err::kNotPermitted, 0},
        {"text without non-fiscal receipt", {}, {42, "x\t\t\t\t\t\t0\t"}, err::kNotPermitted, 0},
        {"cash out beyond the drawer", {}, {70, "1\t5.00\t"}, err::kNotEnoughCash, 0},
        {"cash in with a receipt open", {open}, {70, "0\t1.00\t"}, err::kDocumentOpen, 0},
        {"drawer impulse too long", {}, {106, "70000\t"}, err::kValueRange, 1},
        {"unknown parameter", {}, {255, "NoSuchName\t\t\t"}, err::kParameterOutOfRange, 0},
        {"valVat index past G", {}, {255, "valVat\t7\t\t"}, err::kParameterOutOfRange, 0},
        {"parameter write", {}, {255, "PrintColumns\t\t48\t"}, err::kNotPermitted, 0},
        {"duplicate of nothing", {}, {125, "3\t10001\t1\t"}, err::kDocumentNotFound, 0},
        {"QR outside a receipt", {}, {84, "4\tdata\t4\t"}, err::kNotPermitted, 0},
    };
    for (const auto& c : cases) {
        make(simtest::fastOptions());
        // must() reports a setup step that fails by itself, instead of letting it surface as a
        // strange code from the step under test.
        for (const auto& s : c.setup) must(s.cmd, s.data);
        // The number of entries so far is the mark for since() below, which then yields what the
        // tested command added.
        const std::size_t before = reg->journal().entries().size();
        // Compared without the clock lines, because sending the command moves the clock even when
        // it is refused.
        const std::string stateBefore = steadyState(reg->stateText());
        const Reply r = ask(c.step.cmd, c.step.data);
        ASSERT_TRUE(r.frame) << c.name;
        EXPECT_EQ(r.code(), c.code) << c.name;
        EXPECT_EQ(r.status[0] & 0x01, c.syntaxBit) << c.name;
        EXPECT_EQ(steadyState(reg->stateText()), stateBefore) << c.name;
        // rx and tx record the exchange and refused the reason; an entry of another kind would
        // mean that something was done.
        for (const auto& e : reg->journal().since(static_cast<std::int64_t>(before))) {
            EXPECT_TRUE(e.kind == "rx" || e.kind == "tx" || e.kind == "refused") << c.name << ": " << e.line();
        }
    }
    make(simtest::fastOptions());
    // An unknown command: no data at all, and the status bit.
    const Reply unknown = ask(34);
    ASSERT_TRUE(unknown.frame);
    EXPECT_EQ(unknown.data, "");
    // 0x20 is the general error and 0x02 the unknown command. Both sit in byte 0, whereas a
    // command that is known but not permitted sets 0x02 in byte 1.
    EXPECT_EQ(unknown.status[0] & 0x22, 0x22);
    // A firmware without the QR command answers it the same way, with the
    // receipt still open and nothing printed.
    set("unknown-commands", "84");
    must(48, "1\t9517\t1\t");
    must(49, "Tea\t1\t1.00\t1\t");
    // Pays in full, so the close after the failed QR code has nothing left to settle.
    must(53, "0\t1.00\t");
    const Reply qr = ask(84, "4\thttps://shop.example\t5\t");
    EXPECT_EQ(qr.data, "");
    EXPECT_EQ(qr.status[0] & 0x22, 0x22);
    EXPECT_EQ(count("qr"), 0u);
    // The line feeds on both sides make this match a whole line, so a longer list such as 84,85
    // would not pass.
    EXPECT_NE(reg->stateText().find("\nunknown-commands=84\n"), std::string::npos);
    must(56);
    std::string error;
    // One entry that is not a number makes setState() fail, while an empty value is valid and
    // clears the list.
    EXPECT_FALSE(reg->setState("unknown-commands", "84,x", &error));
    EXPECT_TRUE(reg->setState("unknown-commands", "", &error)) << error;
    EXPECT_NE(reg->stateText().find("\nunknown-commands=\n"), std::string::npos);
}

TEST_F(SimRegister, TwentyFourHourZDeadlineBlocksNewReceiptsUntilZ) {
    EXPECT_EQ(must(255, "DFR_needed\t\t\t").field(1), "0");
    // Code 0 with an empty value: there is no deadline before the first receipt.
    EXPECT_EQ(must(255, "Block24h\t\t\t").data, "0\t\t");
    must(48, kOpen);
    must(49, "Item\t1\t1.00\t1\t\t\t\t\t");
    must(56);
    EXPECT_EQ(must(255, "DFR_needed\t\t\t").field(1), "1");
    // 24 hours after the receipt, which was made on the starting clock of 15-01-25 10:20:30.
    EXPECT_EQ(must(255, "Block24h\t\t\t").field(1), "16-01-25 10:20:30");

    // One minute short of the deadline, where the status command must still succeed; the 61
    // seconds added next put the clock just past it.
    time.advanceMs((24 * 3600 - 60) * 1000LL);
    must(74);
    time.advanceMs(61 * 1000);
    // Past the deadline even the status command answers with the code. The Z report below is still
    // accepted, since it is what lifts the block.
    EXPECT_EQ(ask(74).code(), err::kZReportRequired24h);
    EXPECT_EQ(ask(48, kOpen).code(), err::kZReportRequired24h);
    EXPECT_EQ(count("receipt-open"), 1u);

    must(69, "Z\t");
    EXPECT_EQ(count("report-z"), 1u);
    must(74);
    EXPECT_EQ(must(255, "DFR_needed\t\t\t").field(1), "0");
    const Reply reopened = must(48, kOpen);
    EXPECT_EQ(reopened.field(2), "2");  // the next shift
    // The receipt number starts again at 1 in the new shift.
    EXPECT_EQ(reopened.field(3), "1");
}

TEST_F(SimRegister, TaxLinkBlockAndEmptyDataRefuseNewReceipts) {
    set("tax-link", "offline");
    must(74);  // the last good contact is now
    // No receipt has been issued yet, so the 24-hour limit is not running and the refusal can come
    // from the tax link alone.
    time.advanceMs(72 * 3600 * 1000LL);
    EXPECT_EQ(ask(48, kOpen).code(), err::kTaxLinkBlock72h);
    set("tax-link", "online");
    // The block ends once the link is set online; no other command is needed between.
    must(48, kOpen);
    // Cancelled so that the next refusal comes from the empty data and not from a receipt left
    // open.
    must(60);
    set("tax-link-empty-data", "1");
    EXPECT_EQ(ask(48, kOpen).code(), err::kTaxLinkEmptyData);
    EXPECT_EQ(count("receipt-open"), 1u);
    EXPECT_EQ(count("receipt-cancel"), 1u);
}

TEST_F(SimRegister, StatusBytesShowTheConditions) {
    // The high bit is set in every byte, so 0x80 is a byte without a flag.
    const std::vector<int> healthy = {0x80, 0x80, 0x80, 0x80, 0x86, 0x9A, 0x80, 0x80};
    EXPECT_EQ(must(74).status, healthy);
    struct Case {
        const char* key;
        int byte;
        int value;
        // Byte 0 is checked in every case because it carries the general error, 0x20: paper-end
        // and cover-open raise it (0xA0, 0xE0), near-paper-end and clock-not-set do not (0x80,
        // 0x84).
        int byte0;
    };
    // fiscalised is the one case that switches a condition off: byte 5 goes from 0x9A to 0x92,
    // losing 0x08.
    const std::vector<Case> cases = {
        {"paper-end", 2, 0x81, 0xA0},  {"near-paper-end", 2, 0x82, 0x80}, {"cover-open", 0, 0xE0, 0xE0},
        {"fiscalised", 5, 0x92, 0x80}, {"clock-not-set", 0, 0x84, 0x84},
    };
    for (const auto& c : cases) {
        // Without a fresh register the conditions of earlier cases would add up in the bytes.
        make(simtest::fastOptions());
        set(c.key, std::string(c.key) == "fiscalised" ? "0" : "1");
        const Reply r = ask(74);
        EXPECT_EQ(r.status[c.byte], c.value) << c.key;
        EXPECT_EQ(r.status[0], c.byte0) << c.key;
    }
    make(simtest::fastOptions());
    set("paper-end", "1");
    EXPECT_EQ(ask(48, kOpen).code(), err::kPaperEnd);
    set("paper-end", "0");
    set("cover-open", "1");
    // Paper is back by now, so the code can come from the cover alone.
    EXPECT_EQ(ask(48, kOpen).code(), err::kCoverOpen);
    EXPECT_EQ(count("receipt-open"), 0u);
}

TEST_F(SimRegister, ClockIdentityVatAndParameters) {
    EXPECT_EQ(must(62).field(1), "15-01-25 10:20:30");
    // The value is taken as local time: the hour comes back unshifted, and July just adds the DST
    // mark.
    time.setLocalSeconds(1752580800);  // 2025-07-15 12:00:00, summer time
    EXPECT_EQ(must(62).field(1), "15-07-25 12:00:00 DST");
    set("clock", "2025-03-01T08:00:00");
    EXPECT_EQ(must(62).field(1), "01-03-25 08:00:00");

    const Reply id = must(90);
    // The nine include the result code as field 0. ASSERT ends the test before fields that may be
    // absent are read.
    ASSERT_EQ(id.fields().size(), 9u);
    EXPECT_EQ(id.field(1), "DP-25X");
    EXPECT_EQ(id.field(7), "DT517985");
    EXPECT_EQ(id.field(8), "02517985");
    set("identity-form", "comma");
    set("fiscal-number", "12345678");
    // ask() and not must(), as this form of the answer has no result code in front.
    EXPECT_EQ(ask(90).data, "FP:DP-25X,DT517985 263453,12345678");

    const Reply vat = must(50);
    // The result code, then groups 1 to 7. Group 7 reads 100.01 and is the one for which a sale is
    // refused as disabled.
    EXPECT_EQ(vat.fields(),
              (std::vector<std::string>{"0", "20.00", "8.00", "0.00", "100.00", "100.01", "100.01", "100.01"}));
    EXPECT_EQ(must(255, "PrintColumns\t\t\t").field(1), "42");
    EXPECT_EQ(must(255, "Fiscalized\t\t\t").field(1), "1");
    // valVat counts from 0, so index 1 is group 2 with its 8.00, and index 7 lies past the last
    // group.
    EXPECT_EQ(must(255, "valVat\t1\t\t").field(1), "8.00");
    EXPECT_EQ(must(255, "Unit_name\t1\t\t").field(1), "kg");
    // Index 19 exists without a name: code 0 and an empty value, not a refusal.
    EXPECT_EQ(must(255, "Unit_name\t19\t\t").data, "0\t\t");
}

TEST_F(SimRegister, NonFiscalReceiptCashAndServiceCommands) {
    const Reply open = must(38);
    // 0x80 plus 0x20, the flag of an open non-fiscal receipt; command 39 below clears it.
    EXPECT_EQ(open.status[2], 0xA0);
    must(42, "Hello\t\t\t\t\t\t0\t");
    // An open non-fiscal receipt blocks both a fiscal one and a report, but with different codes.
    EXPECT_EQ(ask(48, kOpen).code(), err::kNotPermitted);
    EXPECT_EQ(ask(69, "X\t").code(), err::kDocumentOpen);
    EXPECT_EQ(must(39).status[2], 0x80);
    EXPECT_EQ(count("nonfiscal-text"), 1u);

    EXPECT_EQ(must(70, "0\t10.00\t").field(1), "10.00");
    EXPECT_EQ(must(70, "1\t4.00\t").field(1), "6.00");
    EXPECT_EQ(must(70, "0\t\t").field(1), "6.00");  // a query moves nothing
    must(106, "150\t");
    must(80, "440\t200\t");
    must(47, "Total\t");
    must(35, "12.50\t");
    must(33);
    must(69, "X\t");
    // Type 0 was sent twice, but the one with an empty amount was a query and leaves no cash-in
    // entry.
    EXPECT_EQ(count("cash-in"), 1u);
    EXPECT_EQ(count("cash-out"), 1u);
    EXPECT_EQ(count("drawer"), 1u);
    EXPECT_EQ(count("display"), 3u);
    EXPECT_EQ(count("report-x"), 1u);
    EXPECT_EQ(count("report-z"), 0u);
}

TEST_F(SimRegister, EmptyUnitRefusedWhenTheRegisterWantsOne) {
    set("require-unit", "1");
    must(48, kOpen);
    // The refusal leaves the receipt open, so the same item with a unit goes through next.
    EXPECT_EQ(ask(49, "Item\t1\t1.00\t1\t\t\t\t\t").code(), err::kUnitRequired);
    must(49, "Item\t1\t1.00\t1\t\t\t\tbuc\t");
    EXPECT_EQ(count("sale"), 1u);
}

TEST_F(SimRegister, JournalNeverHoldsTheOperatorPassword) {
    must(48, kOpen);
    const std::string text = reg->journal().text();
    // Command 48 succeeded, so the register did get the password; the journal shows a placeholder
    // instead of the request, and the state text must not carry it either.
    EXPECT_EQ(text.find("9517"), std::string::npos);
    EXPECT_NE(text.find("<redacted-cmd48-request>"), std::string::npos);
    EXPECT_EQ(reg->stateText().find("9517"), std::string::npos);
}

// Damaged, cut-off and stray request bytes are journalled by length and, when
// the frame head is readable, command code; never as the bytes they hold.
TEST_F(SimRegister, JournalOfUnreadableBytesNeverHoldsThePassword) {
    // Another password than the one in kOpen, so a hit can come from the bytes sent here alone.
    const std::string frame = simtest::request(0x30, 48, "1\t7319\t1\t");
    std::string damaged = frame;
    // Breaks the checksum and nothing else, so the command code stays readable.
    damaged[damaged.size() - 2] = static_cast<char>(damaged[damaged.size() - 2] ^ 1);
    ep->transact(time, damaged, 100, 1);
    ep->transact(time, "7319" + simtest::request(0x31, 74, ""), 100, 1);
    // Cuts off two checksum digits and the closing byte. What remains holds the whole password as
    // well as the command code the journal may name.
    ep->write(frame.substr(0, frame.size() - 3));
    ep->advance(time, 1100, 10);
    ASSERT_EQ(count("rx-bad"), 1u);
    ASSERT_EQ(count("rx-garbage"), 1u);
    ASSERT_EQ(count("rx-stale"), 1u);
    const std::string text = reg->journal().text();
    // The digits as text, as spaced hex and as hex run together, three forms in which a dump could
    // show them.
    for (const char* leak : {"7319", "37 33 31 39", "37331339"}) {
        EXPECT_EQ(text.find(leak), std::string::npos) << leak << "\n" << text;
    }
    const auto bad = reg->journal().entriesOfKind("rx-bad")[0].text;
    // 16 bytes of framing and 9 of data: length=25.
    EXPECT_NE(bad.find("length=" + std::to_string(frame.size()) + " cmd=48"), std::string::npos) << bad;
    // The four stray digits alone count as garbage; the good frame behind them is not part of it.
    EXPECT_NE(reg->journal().entriesOfKind("rx-garbage")[0].text.find("length=4"), std::string::npos);
    EXPECT_NE(reg->journal().entriesOfKind("rx-stale")[0].text.find("cmd=48"), std::string::npos);
}

// Money the register never holds: a receipt below zero, a payment or close of
// one, a drawer below zero. Each is refused and changes nothing.
TEST_F(SimRegister, MoneyNeverGoesBelowZero) {
    must(70, "0\t3.00\t");
    must(48, kOpen);
    must(49, "Tea\t1\t5.00\t1\t\t\t\t\t");
    // A negative price takes a sale back. 5.00 - 504.00 would leave -499.00, so it is refused and
    // the total stays at 5.00, which the next step then brings to exactly zero.
    const Reply voidTooLarge = ask(49, "Tea\t1\t-504.00\t1\t\t\t\t\t");
    EXPECT_EQ(voidTooLarge.code(), err::kValueRange);
    EXPECT_EQ(must(49, "Tea\t1\t-5.00\t1\t\t\t\t\t").field(2), "0.00");  // down to zero is allowed
    // The first sale and the accepted return; the refused one leaves no entry.
    EXPECT_EQ(count("sale"), 2u);
    must(60);

    for (unsigned cmd : {53u, 56u}) {
        // Sales cannot bring the total below zero, as shown above, so the state is set directly to
        // reach the checks in payment and close.
        make(simtest::fastOptions());
        set("receipt", "fiscal");
        set("receipt-items", "1");
        set("receipt-total", "-499.00");
        EXPECT_EQ(ask(cmd, cmd == 53 ? "0\t\t" : "").code(), err::kNotPermitted) << cmd;
        EXPECT_EQ(count("receipt-close"), 0u) << cmd;
        EXPECT_EQ(count("payment"), 0u) << cmd;
        // The lambda reads the drawer in cents straight from the model; a payment of -499.00 that
        // got through would show here.
        EXPECT_EQ(reg->withModel([](RegisterModel& m) { return m.state().cashCents; }), 0) << cmd;
    }

    make(simtest::fastOptions());
    must(70, "0\t2.00\t");
    // One cent more than the drawer holds; the exact amount then goes out and leaves 0.00.
    EXPECT_EQ(ask(70, "1\t2.01\t").code(), err::kNotEnoughCash);
    EXPECT_EQ(must(70, "1\t2.00\t").field(1), "0.00");
    EXPECT_EQ(count("cash-out"), 1u);
}

// What the register prints of a field longer than it takes: an item name
// beyond 72 characters is refused, and so is a free text line (fiscal or
// not) beyond print columns - 2; the journal says why.
TEST_F(SimRegister, PrintLimitsOfNamesAndTextLines) {
    must(48, kOpen);
    EXPECT_EQ(must(49, std::string(72, 'N') + "\t1\t1.00\t1\t\t\t\t\t").code(), 0);
    const Reply longName = ask(49, std::string(73, 'N') + "\t1\t1.00\t1\t\t\t\t\t");
    EXPECT_EQ(longName.code(), err::kValueRange);
    EXPECT_EQ(longName.status[0] & 0x01, 0x01);
    EXPECT_EQ(count("sale"), 1u);

    // The default of 42 print columns less 2 gives 40.
    must(54, std::string(40, 'a') + "\t");
    EXPECT_EQ(ask(54, std::string(41, 'b') + "\t").code(), err::kValueRange);
    const auto texts = reg->journal().entriesOfKind("text");
    ASSERT_EQ(texts.size(), 1u);
    // The line that fits is journalled whole, not cut.
    EXPECT_NE(texts[0].text.find("text=" + std::string(40, 'a')), std::string::npos) << texts[0].text;
    must(60);

    set("print-columns", "32");
    must(38);
    // 32 columns less 2 gives 30, so the limit follows the setting and is no fixed 40.
    must(42, std::string(30, 'c') + "\t\t\t\t\t\t0\t");
    EXPECT_EQ(ask(42, std::string(31, 'c') + "\t\t\t\t\t\t0\t").code(), err::kValueRange);
    EXPECT_EQ(reg->journal().entriesOfKind("nonfiscal-text").size(), 1u);
    EXPECT_EQ(count("refused"), 3u);  // the name and both texts
}

// The register's documented field limits, each just inside and just outside:
// a field past its limit is refused with the value-range code, nothing done.
TEST_F(SimRegister, FieldLimitsJustInsideAndJustOutside) {
    struct Case {
        const char* name;
        unsigned cmd;
        std::string data;
        int code;
    };
    // Stops after the quantity, so a case adds type, value, department and unit itself.
    const std::string sale = "Milk\t1\t1.00\t1\t";
    // The values are chosen to meet one limit at a time. A price of 10000000.00 is sold at
    // quantity 0.5, so the line total of 5000000.00 is within range and the price itself is
    // refused; 5000000.00 x 2 keeps price and quantity in range and fails on the line total. Tax
    // group 9 does not exist, while 8 is in range but has no rate.
    const Case receipt[] = {
        {"price 9999999.99", 49, "Milk\t1\t9999999.99\t1\t\t\t\t\t", 0},
        {"price 10000000.00", 49, "Milk\t1\t10000000.00\t0.5\t\t\t\t\t", err::kValueRange},
        {"quantity 999999.999", 49, "Milk\t1\t0.01\t999999.999\t\t\t\t\t", 0},
        {"quantity 1000000", 49, "Milk\t1\t0.01\t1000000\t\t\t\t\t", err::kValueRange},
        {"quantity 1.2345", 49, "Milk\t1\t1.00\t1.2345\t\t\t\t\t", err::kSyntax},
        {"line total 10000000.00", 49, "Milk\t1\t5000000.00\t2\t\t\t\t\t", err::kValueRange},
        {"tax group 9", 49, "Milk\t9\t1.00\t1\t\t\t\t\t", err::kValueRange},
        {"tax group 8, no rate", 49, "Milk\t8\t1.00\t1\t\t\t\t\t", err::kVatDisabled},
        {"unit of 6", 49, sale + "\t\t\tabcdef\t", 0},
        {"unit of 7", 49, sale + "\t\t\tabcdefg\t", err::kValueRange},
        {"department 150", 49, sale + "\t\t150\t\t", err::kSyntax},
        {"item percent 99.99", 49, sale + "1\t99.99\t\t\t", 0},
        {"item percent 100.00", 49, sale + "1\t100.00\t\t\t", err::kValueRange},
        {"item sum 10000000.00", 49, sale + "3\t10000000.00\t\t\t", err::kValueRange},
        {"subtotal percent 100.00", 51, "0\t0\t1\t100.00\t", err::kValueRange},
        {"subtotal sum 21474836.48", 51, "0\t0\t3\t21474836.48\t", err::kValueRange},
        {"subtotal sum 21474836.47", 51, "0\t0\t3\t21474836.47\t", 0},
        {"payment mode 6", 53, "6\t1.00\t", err::kValueRange},
        {"payment 10000000.00", 53, "0\t10000000.00\t", err::kValueRange},
        {"payment 9999999.99", 53, "0\t9999999.99\t", 0},
    };
    // One receipt serves all the cases, so the accepted lines add up and order matters: payments
    // stand last, because no sale is taken after one.
    must(48, kOpen);
    for (const Case& c : receipt) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ask(c.cmd, c.data).code(), c.code);
    }
    // The accepted payment covers part of the total. The close settles the rest itself and ends
    // the receipt, which the cash-in below needs.
    must(56);

    // The opening that is accepted stands last, since cash-in is refused while a receipt is open.
    const Case open[] = {
        {"till 100000", 48, "1\t9517\t100000\t", err::kValueRange},
        {"password of 9 digits", 48, "1\t951700000\t1\t", err::kValueRange},
        {"operator 31", 48, "31\t9517\t1\t", err::kValueRange},
        {"cash in 10000000.00", 70, "0\t10000000.00\t", err::kValueRange},
        {"cash in 9999999.99", 70, "0\t9999999.99\t", 0},
        {"till 99999", 48, "1\t9517\t99999\t", 0},
    };
    set("operator-count", "99");  // the register's 30 holds all the same
    for (const Case& c : open) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ask(c.cmd, c.data).code(), c.code);
    }
    // The receipt for the first table and the one on till 99999; the refused openings leave no
    // entry.
    EXPECT_EQ(count("receipt-open"), 2u);
}

TEST_F(SimRegister, StateTextRoundTripsAndControlCommandsWork) {
    must(70, "0\t12.00\t");
    must(48, kOpen);
    set("z-count", "7");
    const std::string dump = reg->stateText();
    EXPECT_NE(dump.find("receipt=fiscal\n"), std::string::npos);
    EXPECT_NE(dump.find("cash=12.00\n"), std::string::npos);

    // Shares the clock but not the state, so the open receipt and the z-count it shows later come
    // from the dump.
    Register other(time);
    std::string e;
    ASSERT_TRUE(other.loadState(dump, &e)) << e;
    // The open receipt comes back as an open receipt (its lines are not part of the state).
    EXPECT_NE(other.stateText().find("receipt=fiscal\n"), std::string::npos);
    // A receipt left open with a sale and part of its payment, as recovery tests need it.
    ASSERT_TRUE(other.loadState("receipt=fiscal\nreceipt-items=1\nreceipt-total=12.50\nreceipt-paid=10.00\n", &e)) << e;
    // Commands through an endpoint show that a loaded receipt works like one opened by command: it
    // reports its sums and can be closed.
    Endpoint line(other);
    const Reply st = parse(line.transact(time, simtest::request(0x20, 76, ""), 100, 1));
    EXPECT_EQ(st.field(1), "1");
    EXPECT_EQ(st.field(6), "12.50");
    EXPECT_EQ(st.field(7), "10.00");
    // Succeeds with 10.00 of 12.50 paid, because the close settles the missing 2.50 itself.
    EXPECT_EQ(simtest::parse(line.transact(time, simtest::request(0x21, 56, ""), 1000, 1)).code(), 0);
    EXPECT_EQ(other.journal().count("receipt-close"), 1u);
    // The second load named four keys and left the others alone, so z-count=7 from the full dump
    // is still there.
    EXPECT_NE(other.stateText().find("z-count=7\n"), std::string::npos);
    EXPECT_FALSE(other.loadState("no-such-key=1\n", &e));
    // The error names the key, so the bad entry can be found in a longer state text.
    EXPECT_NE(e.find("no-such-key"), std::string::npos);

    // control() answers in text: OK, or ERROR and the reason.
    EXPECT_EQ(reg->control("set cover-open 1"), "OK\n");
    EXPECT_EQ(ask(74).status[0], 0xE0);
    EXPECT_EQ(reg->control("fault cmd=74 action=nak"), "OK\n");
    EXPECT_TRUE(simtest::parse(raw(74)).nak);
    EXPECT_EQ(reg->control("fault cmd=74"), "ERROR a fault needs action=...\n");
    // Compares the beginning alone, which leaves the wording after ERROR free.
    EXPECT_EQ(reg->control("frobnicate").rfind("ERROR", 0), 0u);
    EXPECT_NE(reg->control("journal").find(" rx frame="), std::string::npos);
    // The first line of the answer marks the journal's present position; passing it to journal
    // lists what came later.
    const std::string mark = reg->control("mark");
    must(74);
    const std::string after = reg->control("journal " + mark.substr(0, mark.find('\n')));
    EXPECT_NE(after.find("cmd=74"), std::string::npos);
    // The 48 from the start of the test lies before the mark and must stay out.
    EXPECT_EQ(after.find("cmd=48"), std::string::npos);
}
