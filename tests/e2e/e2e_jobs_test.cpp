// Whole jobs from job file to register: the system plans a job, frames every
// step with its own builder and reads every answer with its own parser; the
// simulated register, with a codec of its own, runs them. Both sides must
// agree on every byte: each request arrives as sent, each answer belongs to
// its request, and the register's journal holds exactly the job's effects.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/jobs/legacy_command.h"
#include "device/datecs/device_clock.h"
#include "device/datecs/receipt_status.h"
#include "e2e_link.h"
#include "tests/support/test_support.h"
#include "tools/sim/sim_time.h"

namespace e2e {
namespace {

using zlv::core::DatecsPrintPlan;

std::string seqText(std::uint8_t seq) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", seq);
    return buf;
}

// The journal text of the request data the register must have read.
std::string expectedRxData(const Exchange& x) {
    if (x.commandCode == 48) return "<redacted-cmd48-request>";
    const ByteList device = dd::datecsTextToDeviceBytes(x.payload);
    return sim::readableData(toSimBytes(device));
}

std::string afterKey(const std::string& text, const std::string& key) {
    const std::size_t pos = text.find(" " + key + "=");
    return pos == std::string::npos ? std::string("<missing>") : text.substr(pos + key.size() + 2);
}

// Every exchange of a run, checked on both sides of the wire, and the
// register's journal from `mark` on: one rx and one tx per exchange in order,
// with the same SEQ, command and data the system sent and parsed.
void expectSameConversation(const std::vector<Exchange>& run, const std::vector<sim::JournalEntry>& entries) {
    std::vector<sim::JournalEntry> rx, tx;
    for (const auto& e : entries) {
        if (e.kind == "rx") rx.push_back(e);
        if (e.kind == "tx") tx.push_back(e);
    }
    ASSERT_EQ(rx.size(), run.size());
    ASSERT_EQ(tx.size(), run.size());
    for (std::size_t i = 0; i < run.size(); ++i) {
        const Exchange& x = run[i];
        SCOPED_TRACE("step " + std::to_string(i) + " " + x.describe());
        EXPECT_TRUE(x.built) << x.buildMessage;
        EXPECT_TRUE(x.complete);
        EXPECT_FALSE(x.scannerDisagreed);
        // The request as the register read it.
        EXPECT_EQ(journalValue(rx[i].text, "seq"), seqText(x.seqByte));
        EXPECT_EQ(journalValue(rx[i].text, "cmd"), std::to_string(x.commandCode));
        EXPECT_EQ(afterKey(rx[i].text, "data"), expectedRxData(x));
        // The answer as the system read it.
        EXPECT_TRUE(x.parse.ok) << x.parse.message;
        EXPECT_TRUE(x.parse.isWrappedFrame);
        EXPECT_TRUE(x.correlation.available);
        EXPECT_TRUE(x.correlation.matches) << x.correlation.message;
        EXPECT_EQ(journalValue(tx[i].text, "seq"), seqText(x.parse.frame.sequence));
        EXPECT_EQ(journalValue(tx[i].text, "cmd"), std::to_string(x.parse.frame.commandCode));
        EXPECT_EQ(afterKey(tx[i].text, "data"), sim::readableData(x.dataText()));
        // The process-wide SEQ counter: one more per command sent, wrapping.
        EXPECT_EQ(x.sequence, static_cast<std::int32_t>((run[0].sequence + i) % dd::kDatecsSequenceValues));
        EXPECT_EQ(x.seqByte, 0x20 + x.sequence);
        // A success code and the status of a healthy fiscalised register.
        EXPECT_EQ(x.classification.kind, dd::DatecsAnswerKind::Ok) << x.classification.detail;
        ASSERT_TRUE(x.flags.valid) << x.flags.statusHex;
        EXPECT_FALSE(x.flags.commandRefused) << dd::summarizeStatusFlags(x.flags);
        EXPECT_TRUE(x.status.ok);
        EXPECT_FALSE(x.status.isDeviceNotFiscalized());
        EXPECT_TRUE(x.status.knownState == dd::DatecsStatusKnownState::None ||
                    x.status.knownState == dd::DatecsStatusKnownState::OpenReceiptPossible)
            << dd::datecsStatusKnownStateName(x.status.knownState) << " " << x.flags.statusHex;
        EXPECT_TRUE(x.parse.warnings.empty() || x.synBeforeFrame > 0)
            << (x.parse.warnings.empty() ? "" : x.parse.warnings.front());
    }
}

// After the job: the register, asked through the same link, is fiscalised,
// healthy, has no receipt open and keeps the time the simulator shows.
void expectIdleHealthyRegister(InProcessRegister& r) {
    const Exchange status = r.exchange(76, "");
    ASSERT_TRUE(status.succeeded()) << status.describe();
    const dd::DatecsReceiptStatus receipt = dd::parseReceiptStatus(status.dataText(), status.parse.statusBytes);
    EXPECT_FALSE(receipt.receiptOpen) << sim::readableData(status.dataText());
    const dd::DatecsReceiptStatusCheck check =
        dd::checkDatecsReceiptStatus(status.parse.responseData, status.parse.statusBytes);
    EXPECT_EQ(check.knownState, dd::DatecsReceiptKnownState::NoOpenReceipt) << check.message;
    EXPECT_EQ(status.status.knownState, dd::DatecsStatusKnownState::None) << status.flags.statusHex;
    EXPECT_FALSE(status.status.isDeviceNotFiscalized());
    EXPECT_TRUE(dd::containsStatusFlagCode(status.status.flags, "DEVICE_FISCALIZED"));

    const Exchange clock = r.exchange(62, "");
    ASSERT_TRUE(clock.succeeded()) << clock.describe();
    const dd::DatecsClockParseResult parsed = dd::parseDatecsClockFromData(clock.parse.responseData);
    ASSERT_TRUE(parsed.ok) << parsed.message;
    // The answer left the register a few stepped milliseconds ago.
    const auto deviceSeconds = sim::parseTimeText(parsed.reading.deviceLocalIso);
    ASSERT_TRUE(deviceSeconds.has_value()) << parsed.reading.deviceLocalIso;
    const std::int64_t drift = r.reg().registerNow() - *deviceSeconds;
    EXPECT_TRUE(drift == 0 || drift == 1) << parsed.reading.deviceLocalIso;
}

// The expected effects of a job: count per journal kind (every kind not
// named must stay at 0) and the closing total of its fiscal receipt.
struct Expected {
    std::map<std::string, std::size_t> effects;
    std::string receiptTotal;  // empty: no fiscal receipt
};

void expectEffects(const std::vector<sim::JournalEntry>& entries, const Expected& expected) {
    for (const std::string& kind : fiscalEffectKinds()) {
        std::size_t n = 0;
        for (const auto& e : entries) n += e.kind == kind;
        const auto it = expected.effects.find(kind);
        EXPECT_EQ(n, it == expected.effects.end() ? 0u : it->second) << "journal kind " << kind;
    }
    std::vector<std::string> closes;
    for (const auto& e : entries) {
        if (e.kind == "receipt-close") closes.push_back(journalValue(e.text, "total"));
    }
    if (expected.receiptTotal.empty()) {
        EXPECT_TRUE(closes.empty());
    } else {
        ASSERT_EQ(closes.size(), 1u);
        EXPECT_EQ(closes[0], expected.receiptTotal);
    }
    // Nothing but frames, answers and the job's own effects.
    for (const auto& e : entries) {
        const bool known =
            e.kind == "rx" || e.kind == "tx" || e.kind == "connect" || e.kind == "disconnect" ||
            std::find(fiscalEffectKinds().begin(), fiscalEffectKinds().end(), e.kind) != fiscalEffectKinds().end();
        EXPECT_TRUE(known) << e.line();
    }
}

// Runs a planned job on a fresh connection and checks everything above.
void runJobAndCheck(InProcessRegister& r, const DatecsPrintPlan& plan, const Expected& expected) {
    ASSERT_TRUE(plan.ok) << (plan.errors.empty() ? "" : plan.errors.front().text);
    ASSERT_FALSE(plan.steps.empty());
    r.connect();
    const std::int64_t mark = r.journal().lastIndex();
    const std::vector<Exchange> run = r.runPlan(plan);
    ASSERT_EQ(run.size(), plan.steps.size()) << run.back().describe();
    const auto entries = r.journal().since(mark);
    expectSameConversation(run, entries);
    expectEffects(entries, expected);
    // A printing command keeps the line alive with SYN while it runs, so a
    // receipt's answers arrive behind SYN bytes, which the reads must pass over.
    int syn = 0;
    for (const Exchange& x : run) syn += x.synBeforeFrame;
    if (plan.steps.front().commandCode == 48) {
        EXPECT_GT(syn, 0);
    }
    EXPECT_EQ(r.sequenceCounter(), static_cast<std::int32_t>(plan.steps.size()));
    expectIdleHealthyRegister(r);
}

// What each committed sample job must do at the register.
const std::map<std::string, Expected>& sampleExpectations() {
    static const std::map<std::string, Expected> table = {
        {"cash_sale_units.inp", {{{"receipt-open", 1}, {"sale", 3}, {"payment", 1}, {"receipt-close", 1}}, "6.85"}},
        // 120.00 x 0.500 less 10 % = 54.00, plus 8.50 x 2; 50.00 by card, 25.00 in cash.
        {"discount_two_payments.inp",
         {{{"receipt-open", 1}, {"sale", 2}, {"payment", 2}, {"receipt-close", 1}}, "71.00"}},
        {"x_report.inp", {{{"report-x", 1}}, ""}},
        {"cash_in.inp", {{{"cash-in", 1}}, ""}},
        {"pass_through.inp", {{}, ""}},
        {"non_fiscal.inp", {{{"nonfiscal-open", 1}, {"nonfiscal-text", 2}, {"nonfiscal-close", 1}}, ""}},
    };
    return table;
}

TEST(E2eSampleJobs, EverySampleThatPlansRunsOnTheRegisterExactlyAsPlanned) {
    const std::filesystem::path folder = zlv::test::sourceDir() / "examples";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".inp") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());

    std::size_t ran = 0;
    for (const auto& path : files) {
        const std::string name = path.filename().string();
        SCOPED_TRACE(name);
        zlv::core::LegacyParseResult parsed;
        ASSERT_TRUE(zlv::core::readAndParseInpFile(path, parsed)) << name;
        const DatecsPrintPlan plan = planJob(parsed.commands);
        const auto expected = sampleExpectations().find(name);
        if (!plan.ok) {
            EXPECT_EQ(expected, sampleExpectations().end()) << name << " no longer plans";
            continue;
        }
        InProcessRegister r;
        if (expected != sampleExpectations().end()) {
            runJobAndCheck(r, plan, expected->second);
        } else {
            // A sample added later: the conversation must still agree, and a
            // receipt it prints is printed once.
            r.connect();
            const std::vector<Exchange> run = r.runPlan(plan);
            ASSERT_EQ(run.size(), plan.steps.size()) << run.back().describe();
            expectSameConversation(run, r.journal().entries());
            EXPECT_LE(r.journal().count("receipt-close"), 1u);
            expectIdleHealthyRegister(r);
        }
        ++ran;
    }
    EXPECT_GE(ran, sampleExpectations().size());
}

// The Cyrillic sale names of the Windows-1251 sample reach the register as
// the same letters.
TEST(E2eSampleJobs, Windows1251NamesArriveAsTheSameLetters) {
    zlv::core::LegacyParseResult parsed;
    ASSERT_TRUE(
        zlv::core::readAndParseInpFile(zlv::test::sourceDir() / "examples" / "discount_two_payments.inp", parsed));
    ASSERT_EQ(parsed.encoding, zlv::core::TextEncoding::Cp1251);
    InProcessRegister r;
    const std::vector<Exchange> run = r.runPlan(planJob(parsed.commands));
    ASSERT_FALSE(run.empty());
    ASSERT_TRUE(run.back().succeeded()) << run.back().describe();
    const auto sales = r.journal().entriesOfKind("sale");
    ASSERT_EQ(sales.size(), 2u);
    // The planner's product name, in UTF-8, as the register's journal shows it.
    const std::string_view firstPayload = parsed.commands[0].rawPayload();
    const std::string firstName(firstPayload.substr(0, firstPayload.find(" ~")));
    EXPECT_NE(sales[0].text.find("name=" + firstName + " group=1"), std::string::npos) << sales[0].text;
    EXPECT_NE(sales[0].text.find("disc=2:10.00 total=54.00"), std::string::npos) << sales[0].text;
}

// A character outside the Basic Multilingual Plane (an emoji, two UTF-16
// units) in a UTF-8 job file is one character the register's code page
// lacks: it arrives as one "?" from either build.
TEST(E2eSampleJobs, AnEmojiInANameArrivesAsOneQuestionMark) {
    zlv::core::LegacyParseResult parsed;
    zlv::test::TempDir dir;
    const auto path = dir.path() / "emoji.inp";
    zlv::test::writeFileBytes(path, "S;Cola\xF0\x9F\x98\x80 Zero~unit~buc;A;1.00;1\r\nT\r\n");
    ASSERT_TRUE(zlv::core::readAndParseInpFile(path, parsed));
    InProcessRegister r;
    const std::vector<Exchange> run = r.runPlan(planJob(parsed.commands));
    ASSERT_FALSE(run.empty());
    ASSERT_TRUE(run.back().succeeded()) << run.back().describe();
    const auto sales = r.journal().entriesOfKind("sale");
    ASSERT_EQ(sales.size(), 1u);
    EXPECT_NE(sales[0].text.find("name=Cola? Zero group=1"), std::string::npos) << sales[0].text;
}

struct HandJob {
    const char* name;
    std::string job;
    Expected expected;
};

const std::vector<HandJob> kHandJobs = {
    // 10.00 x 0.255 = 2.55, less 10 % (25.5 hundredths round up) = 2.29; 0.99 x 3 = 2.97;
    // subtotal 5.26 less 0.26 = 5.00; 3.00 by card, 5.00 in cash gives 3.00 change.
    {"receipt with item and subtotal discounts and two payments",
     "S;Cheese~unit~kg;B;10.00;0.255\n"
     "C;1;10\n"
     "S;Bread~unit~buc;A;0.99;3\n"
     "T;7\n"
     "C;3;0.26\n"
     "T;1;3.00\n"
     "T;0;5.00\n",
     {{{"receipt-open", 1}, {"sale", 2}, {"subtotal", 2}, {"payment", 2}, {"receipt-close", 1}}, "5.00"}},
    // 1.00 + 12.5 % = 1.13 (12.5 hundredths round up), a text line, a bare T paying the rest.
    {"receipt with a percent surcharge, a text line and a bare closing T",
     "S;Tea~unit~buc;A;1.00;1\n"
     "C;0;12.5\n"
     "P;Thank you\n"
     "T\n",
     {{{"receipt-open", 1}, {"sale", 1}, {"text", 1}, {"payment", 1}, {"receipt-close", 1}}, "1.13"}},
    // 3.00, less 1.25 x 0.5 (0.625 rounds away from zero to 0.63).
    {"receipt with a negative-price line",
     "S;Tea~unit~buc;A;3.00;1\nS;Deposit~unit~buc;A;-1.25;0.5\nT\n",
     {{{"receipt-open", 1}, {"sale", 2}, {"payment", 1}, {"receipt-close", 1}}, "2.37"}},
    // 2.45 less 10 % at the subtotal (24.5 hundredths round up): 2.20.
    {"receipt with a percent subtotal discount after code 8",
     "S;Tea~unit~buc;A;2.45;1\nT;8\nC;1;10\nT\n",
     {{{"receipt-open", 1}, {"sale", 1}, {"subtotal", 2}, {"payment", 1}, {"receipt-close", 1}}, "2.20"}},
    {"cancelled receipt",
     "S;Tea~unit~buc;A;2.00;1\nX\n",
     {{{"receipt-open", 1}, {"sale", 1}, {"receipt-cancel", 1}}, ""}},
    {"receipt, then its copy and a Z report",
     "S;Tea~unit~buc;A;2.00;1\nT;0;2.00\nD\nZ\n",
     {{{"receipt-open", 1}, {"sale", 1}, {"payment", 1}, {"receipt-close", 1}, {"duplicate-print", 1}, {"report-z", 1}},
      "2.00"}},
    {"pass-through cash in with TAB placeholders", "350;70;0[TAB]5.00[TAB]\n", {{{"cash-in", 1}}, ""}},
    {"non-fiscal receipt",
     "Y;Header\nN;Hello;World\nT\n",
     {{{"nonfiscal-open", 1}, {"nonfiscal-text", 3}, {"nonfiscal-close", 1}}, ""}},
    {"X report", "A\n", {{{"report-x", 1}}, ""}},
    {"drawer, sound and display",
     "O\nB;440;200\nW;A \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80 "
     "\xD0\xBA\xD0\xB0\xD0\xBA;Total 5.00\n",
     {{{"drawer", 1}, {"beep", 1}, {"display", 2}}, ""}},
    {"cash in", "I;0;5\n", {{{"cash-in", 1}}, ""}},
    {"cash in then out with the closing bare T", "I;0;20.00\nI;1;12.50\nT\n", {{{"cash-in", 1}, {"cash-out", 1}}, ""}},
};

TEST(E2eHandJobs, EachJobRunsOnceWithTheExpectedEffects) {
    for (const HandJob& job : kHandJobs) {
        SCOPED_TRACE(job.name);
        InProcessRegister r;
        runJobAndCheck(r, planJob(jobLines(job.job)), job.expected);
    }
}

// The register numbers a receipt and the system reads those numbers from the
// close answer and, later, from command 76 (the fields a duplicate is built
// from): both must name the receipt the journal closed.
TEST(E2eHandJobs, ReceiptNumbersReadByTheSystemAreTheRegistersOwn) {
    InProcessRegister r;
    r.setState("z-count", "6");
    r.setState("fiscal-in-shift", "11");
    r.setState("document-counter", "40");
    const std::vector<Exchange> run = r.runPlan(planJob(jobLines("S;Tea~unit~buc;A;2.00;1\nT;0;2.00\n")));
    ASSERT_FALSE(run.empty());
    const Exchange& close = run.back();
    ASSERT_EQ(close.commandCode, 56);
    ASSERT_TRUE(close.succeeded()) << close.describe();
    const auto closes = r.journal().entriesOfKind("receipt-close");
    ASSERT_EQ(closes.size(), 1u);
    const std::vector<std::string> closeFields = dd::splitAnswerFields(close.dataText());
    ASSERT_GE(closeFields.size(), 4u);
    EXPECT_EQ(closeFields[1], journalValue(closes[0].text, "slip"));
    EXPECT_EQ(closeFields[2], journalValue(closes[0].text, "z"));
    EXPECT_EQ(closeFields[3], journalValue(closes[0].text, "number"));
    EXPECT_EQ(closeFields[2], "7");
    EXPECT_EQ(closeFields[3], "12");

    const Exchange status = r.exchange(76, "");
    ASSERT_TRUE(status.succeeded()) << status.describe();
    const std::vector<std::string> f = dd::splitAnswerFields(status.dataText());
    ASSERT_GE(f.size(), 5u);
    EXPECT_EQ(f[3], "7");   // Z report number
    EXPECT_EQ(f[4], "12");  // fiscal receipt number
    const dd::DatecsReceiptStatus parsed = dd::parseReceiptStatus(status.dataText(), status.parse.statusBytes);
    EXPECT_FALSE(parsed.receiptOpen);
    EXPECT_EQ(parsed.answerField4, 7);
}

// A copy asked for in a job of its own: the numbers come from command 76,
// and the register prints the receipt of the earlier job.
TEST(E2eHandJobs, AStandaloneCopyPrintsTheLastReceipt) {
    InProcessRegister r;
    runJobAndCheck(r, planJob(jobLines("S;Tea~unit~buc;A;2.00;1\nT;0;2.00\n")),
                   {{{"receipt-open", 1}, {"sale", 1}, {"payment", 1}, {"receipt-close", 1}}, "2.00"});
    const std::string closed = r.journal().entriesOfKind("receipt-close")[0].text;
    const DatecsPrintPlan copy = planJob(jobLines("D\n"));
    ASSERT_EQ(copy.steps.size(), 2u);
    runJobAndCheck(r, copy, {{{"duplicate-print", 1}}, ""});
    const auto prints = r.journal().entriesOfKind("duplicate-print");
    ASSERT_EQ(prints.size(), 1u);
    EXPECT_EQ(journalValue(prints[0].text, "slip"), journalValue(closed, "slip"));
    EXPECT_EQ(journalValue(prints[0].text, "z"), journalValue(closed, "z"));
    EXPECT_EQ(journalValue(prints[0].text, "number"), journalValue(closed, "number"));
}

// Configured advertising lines and the QR code print after the last payment
// and before the close.
TEST(E2eHandJobs, AdvertisingAndQrCodePrintBeforeTheClose) {
    zlv::core::AppConfig config;
    config.advertisingEnabled = true;
    config.advertisingLineCount = 2;
    config.advertisingTextLines[0].text = "Thank you";
    config.advertisingTextLines[1].text = "Come again";
    config.advertisingQrEnabled = true;
    config.advertisingQrData = "https://example.test/r/1";
    config.advertisingQrSize = 4;
    const DatecsPrintPlan plan = planJob(jobLines("S;Tea~unit~buc;A;2.00;1\nT;0;2.00\n"), config);
    InProcessRegister r;
    runJobAndCheck(
        r, plan,
        {{{"receipt-open", 1}, {"sale", 1}, {"payment", 1}, {"text", 2}, {"qr", 1}, {"receipt-close", 1}}, "2.00"});
    const auto qr = r.journal().entriesOfKind("qr");
    ASSERT_EQ(qr.size(), 1u);
    EXPECT_NE(qr[0].text.find("size=4 data=https://example.test/r/1"), std::string::npos) << qr[0].text;
    EXPECT_LT(qr[0].index, r.journal().entriesOfKind("receipt-close")[0].index);
    EXPECT_GT(qr[0].index, r.journal().entriesOfKind("payment")[0].index);
}

// The customer display holds 20 characters a line, one byte each in the
// register's code page: a Cyrillic line is cut after its 20th letter.
TEST(E2eHandJobs, TheDisplayShowsTwentyCharactersOfTheCodePage) {
    InProcessRegister r;
    // "Добро пожаловать в магазин"
    const std::string welcome =
        "\xD0\x94\xD0\xBE\xD0\xB1\xD1\x80\xD0\xBE \xD0\xBF\xD0\xBE\xD0\xB6\xD0\xB0\xD0\xBB\xD0\xBE\xD0\xB2"
        "\xD0\xB0\xD1\x82\xD1\x8C \xD0\xB2 \xD0\xBC\xD0\xB0\xD0\xB3\xD0\xB0\xD0\xB7\xD0\xB8\xD0\xBD";
    runJobAndCheck(r, planJob(jobLines("W;" + welcome + ";Total 5.00\n")), {{{"display", 2}}, ""});
    const auto shown = r.journal().entriesOfKind("display");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "upper=" + welcome.substr(0, welcome.find("\xD0\xB0\xD0\xB3")));
    EXPECT_EQ(r.journal().count("refused"), 0u);
}

// Product names in Romanian and Russian, written in UTF-8: the Romanian
// letters Windows-1251 lacks arrive folded, the Cyrillic ones as themselves.
TEST(E2eHandJobs, ProductNamesArriveInTheRegistersCodePage) {
    InProcessRegister r;
    const DatecsPrintPlan plan =
        planJob(jobLines("S;P\xC3\xA2ine \xC8\x99i br\xC3\xA2nz\xC4\x83~unit~buc;A;1.00;1\n"
                         "S;\xD0\xA1\xD1\x8B\xD1\x80 \xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0~unit~kg;B;2.00;1\n"
                         "T\n"));
    runJobAndCheck(r, plan, {{{"receipt-open", 1}, {"sale", 2}, {"payment", 1}, {"receipt-close", 1}}, "3.00"});
    const auto sales = r.journal().entriesOfKind("sale");
    ASSERT_EQ(sales.size(), 2u);
    EXPECT_NE(sales[0].text.find("name=Paine si branza group=1"), std::string::npos) << sales[0].text;
    EXPECT_NE(sales[1].text.find("name=\xD0\xA1\xD1\x8B\xD1\x80 \xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0 group=2"),
              std::string::npos)
        << sales[1].text;
}

// A run longer than the SEQ range: the counter passes 223 (SEQ 0xFF) and
// starts again at 0x20; the register reads every frame as a new one.
TEST(E2eHandJobs, ALongReceiptWrapsTheSequenceWithoutADuplicate) {
    std::string job;
    for (int i = 0; i < 240; ++i) job += "S;Item" + std::to_string(i) + "~unit~buc;A;0.10;1\n";
    job += "T\n";
    const DatecsPrintPlan plan = planJob(jobLines(job));
    ASSERT_TRUE(plan.ok);
    ASSERT_GT(plan.steps.size(), 224u);
    InProcessRegister r;
    runJobAndCheck(r, plan, {{{"receipt-open", 1}, {"sale", 240}, {"payment", 1}, {"receipt-close", 1}}, "24.00"});
    EXPECT_EQ(r.journal().count("duplicate"), 0u);
}


// Conditions of the register shown in its status bytes, read through the
// system's status table: both sides must put each condition on the same bit.
TEST(E2eStatus, RegisterConditionsDecodeToTheSystemsFlags) {
    struct Case {
        const char* key;
        const char* value;
        const char* flag;  // a flag code the system must find
        dd::DatecsStatusKnownState state;
    };
    const Case cases[] = {
        {"paper-end", "1", "END_OF_PAPER", dd::DatecsStatusKnownState::PaperProblemPossible},
        {"near-paper-end", "1", "NEAR_PAPER_END", dd::DatecsStatusKnownState::PaperProblemPossible},
        {"cover-open", "1", "COVER_OPEN", dd::DatecsStatusKnownState::None},
        {"clock-not-set", "1", "CLOCK_NOT_SYNCHRONIZED", dd::DatecsStatusKnownState::None},
        {"fiscalised", "0", "DEVICE_NOT_FISCALIZED", dd::DatecsStatusKnownState::NotFiscalized},
        {"receipt", "fiscal", "FISCAL_RECEIPT_OPEN", dd::DatecsStatusKnownState::OpenReceiptPossible},
        {"receipt", "nonfiscal", "NON_FISCAL_RECEIPT_OPEN", dd::DatecsStatusKnownState::OpenReceiptPossible},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        InProcessRegister r;
        r.setState(c.key, c.value);
        const Exchange x = r.exchange(74, "");
        ASSERT_TRUE(x.readCompletely()) << x.describe();
        ASSERT_TRUE(x.status.ok);
        EXPECT_TRUE(dd::containsStatusFlagCode(x.status.flags, c.flag)) << x.flags.statusHex;
        EXPECT_EQ(x.status.knownState, c.state) << dd::datecsStatusKnownStateName(x.status.knownState);
        EXPECT_FALSE(dd::containsStatusFlagCode(x.status.flags, "RAW_PENDING_0")) << x.flags.statusHex;
        EXPECT_FALSE(x.flags.commandRefused);
        const bool open = std::string(c.key) == "receipt";
        EXPECT_EQ(dd::parseReceiptStatus("", x.parse.statusBytes).receiptOpen, open);
    }
}

// Command 76 while a receipt is open, read by the system's one parser: the
// open flag, the amount, what was paid and the rest still due.
TEST(E2eStatus, AnOpenReceiptReadsWithItsAmountsThroughCommand76) {
    InProcessRegister r;
    for (const auto& [cmd, data] : std::vector<std::pair<int, std::string>>{
             {48, "1\t9517\t1\t"}, {49, "Tea\t1\t12.50\t1\t\t\t0\tbuc\t"}, {53, "1\t10.00\t"}}) {
        const Exchange x = r.exchange(cmd, data);
        ASSERT_TRUE(x.succeeded()) << x.describe();
    }
    const Exchange status = r.exchange(76, "");
    ASSERT_TRUE(status.succeeded()) << status.describe();
    const dd::DatecsReceiptStatus parsed = dd::parseReceiptStatus(status.dataText(), status.parse.statusBytes);
    EXPECT_TRUE(parsed.receiptOpen);
    EXPECT_EQ(parsed.amount, "12.50");
    EXPECT_EQ(parsed.paid, "10.00");
    EXPECT_EQ(parsed.unpaidRemainder, "2.50");
    EXPECT_EQ(parsed.overpaid, "0.00");
    EXPECT_EQ(dd::checkDatecsReceiptStatus(status.parse.responseData, status.parse.statusBytes).knownState,
              dd::DatecsReceiptKnownState::OpenReceiptPossible);
}

// In summer the register's clock answer carries " DST"; the system reads the
// same time.
TEST(E2eStatus, SummerTimeClockAnswerReadsAsTheRegistersTime) {
    InProcessRegister r;
    r.setState("clock", "2025-07-15T10:20:30");
    const Exchange x = r.exchange(62, "");
    ASSERT_TRUE(x.succeeded()) << x.describe();
    ASSERT_NE(x.dataText().find(" DST"), std::string::npos) << x.dataText();
    const dd::DatecsClockParseResult parsed = dd::parseDatecsClockFromData(x.parse.responseData);
    ASSERT_TRUE(parsed.ok) << parsed.message;
    EXPECT_EQ(parsed.reading.deviceLocalIso.substr(0, 16), "2025-07-15T10:20");
}


// The longest request either side allows: 496 data bytes, LEN at its top
// value. The register reads it as one frame and runs it; one byte more and
// the system's builder refuses before anything is sent.
TEST(E2eFrames, TheLargestRequestIsReadWholeAndOneByteMoreIsNeverSent) {
    InProcessRegister r;
    ASSERT_TRUE(r.exchange(38, "").succeeded());
    const std::string tail = "\t\t\t\t\t\t0\t";
    const std::string largest = std::string(496 - tail.size(), 'x') + tail;
    const Exchange x = r.exchange(42, largest);
    ASSERT_TRUE(x.built) << x.buildMessage;
    EXPECT_EQ(x.request.size(), 512u);
    // The register reads the frame whole and answers it: it refuses the
    // request, longer than the 213 data bytes it takes, by its own check,
    // not for the frame.
    EXPECT_TRUE(x.readCompletely()) << x.describe();
    EXPECT_EQ(r.journal().count("refused"), 1u);
    EXPECT_EQ(r.journal().count("nonfiscal-text"), 0u);
    EXPECT_EQ(r.journal().count("rx-bad"), 0u);

    const Exchange over = r.exchange(42, "y" + largest);
    EXPECT_FALSE(over.built);
    EXPECT_EQ(over.buildMessage, "DATA exceeds maximum 496 bytes for DATECS V1 request");
    EXPECT_EQ(r.journal().count("rx"), 2u);
}

}  // namespace
}  // namespace e2e
