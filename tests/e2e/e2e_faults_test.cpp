// Faults on the wire and refusals at the register, read through the same
// path as a real job: an answer that is damaged, late, lost or refused must
// never be taken by the system for a command that succeeded.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/datecs/operator_incidents.h"
#include "device/datecs/receipt_status.h"
#include "e2e_link.h"

namespace e2e {
namespace {

// A receipt opened and ready for a sale.
void openReceipt(InProcessRegister& r) {
    const Exchange open = r.exchange(48, "1\t9517\t1\t");
    ASSERT_TRUE(open.succeeded()) << open.describe();
}

const std::string kSale = "Tea\t1\t2.00\t1\t\t\t0\tbuc\t";

struct Corruption {
    const char* rule;  // applied to the sale's answer; the sale runs in every case
    bool complete;     // the completion test ends the read
    bool wrapped;      // the parser found a frame
    bool parseOk;
    bool correlates;           // the correlation matches
    const char* parseMessage;  // the parser's message (prefix)
};

TEST(E2eFaults, DamagedAnswersToASaleThatRanAreNeverReadAsSuccess) {
    const std::vector<Corruption> table = {
        {"cmd=49 action=badbcc", true, true, false, false, "wrapped frame BCC mismatch"},
        {"cmd=49 action=badseq", true, true, true, false, "DATECS V1 wrapped response parsed"},
        {"cmd=49 action=badcmd", true, true, true, false, "DATECS V1 wrapped response parsed"},
        {"cmd=49 action=partial", false, false, false, false, "wrapped frame missing EOT"},
        {"cmd=49 action=partial bytes=26", false, false, false, false, "wrapped frame missing EOT"},
    };
    for (const Corruption& c : table) {
        SCOPED_TRACE(c.rule);
        InProcessRegister r;
        openReceipt(r);
        r.fault(c.rule);
        const Exchange sale = r.exchange(49, kSale);
        EXPECT_EQ(sale.complete, c.complete);
        EXPECT_FALSE(sale.scannerDisagreed);
        EXPECT_EQ(sale.parse.isWrappedFrame, c.wrapped);
        EXPECT_EQ(sale.parse.ok, c.parseOk) << sale.parse.message;
        EXPECT_EQ(sale.parse.message.rfind(c.parseMessage, 0), 0u) << sale.parse.message;
        EXPECT_EQ(sale.correlation.matches, c.correlates) << sale.correlation.message;
        EXPECT_FALSE(sale.succeeded()) << sale.describe();
        // The counter stays where it was: the answer was not read completely.
        EXPECT_EQ(r.sequenceCounter(), 1);
        // The register did sell: this is exactly the doubt the system must keep.
        EXPECT_EQ(r.journal().count("sale"), 1u);
    }
}

TEST(E2eFaults, MismatchedAnswersNameWhatDiffered) {
    InProcessRegister r;
    openReceipt(r);
    r.fault("cmd=49 action=badseq");
    const Exchange seq = r.exchange(49, kSale);
    EXPECT_TRUE(seq.correlation.available);
    EXPECT_TRUE(seq.correlation.commandMatches);
    EXPECT_FALSE(seq.correlation.sequenceMatches);
    EXPECT_EQ(seq.correlation.message,
              "DATECS response correlation mismatch: expected CMD=49 SEQ=0x21, got CMD=49 SEQ=0x22");

    r.fault("cmd=49 action=badbcc");
    const Exchange bcc = r.exchange(49, kSale);
    EXPECT_FALSE(bcc.correlation.available);
    EXPECT_EQ(bcc.correlation.message,
              "DATECS response correlation unavailable: response is not a valid wrapped frame");
}

// Line noise before the answer is stripped; the answer itself is good.
TEST(E2eFaults, NoiseBeforeAnAnswerIsStrippedAndTheAnswerStillCounts) {
    InProcessRegister r;
    r.fault("cmd=90 action=garbage hex=41FF");
    const Exchange x = r.exchange(90, "");
    EXPECT_TRUE(x.succeeded()) << x.describe();
    ASSERT_FALSE(x.parse.warnings.empty());
    EXPECT_NE(x.parse.warnings.front().find("41 FF"), std::string::npos) << x.parse.warnings.front();
}

TEST(E2eFaults, ANakMeansTheCommandDidNotRunAndIsNotASuccess) {
    InProcessRegister r;
    openReceipt(r);
    r.fault("cmd=49 action=nak");
    const Exchange nak = r.exchange(49, kSale);
    EXPECT_TRUE(nak.complete);
    EXPECT_TRUE(nak.nak);
    EXPECT_TRUE(nak.parse.isSingleByteControl);
    EXPECT_EQ(nak.parse.controlName, "NAK");
    EXPECT_FALSE(nak.correlation.available);
    EXPECT_EQ(nak.classification.kind, dd::DatecsAnswerKind::DeviceError);
    EXPECT_EQ(nak.classification.detail, "Device returned NAK");
    EXPECT_FALSE(nak.succeeded());
    EXPECT_EQ(r.journal().count("sale"), 0u);
}

// A frame the system built, damaged on the way: the register refuses it with
// a NAK and runs nothing.
TEST(E2eFaults, ARequestDamagedOnTheLineIsRefusedWithANak) {
    InProcessRegister r;
    openReceipt(r);
    const dd::FiscalFrameBuild build = dd::buildPosCompatibleFiscalFrame(49, kSale, 1, r.config());
    ASSERT_TRUE(build.ok);
    ByteList frame = build.build.frame.rawFrame;
    frame[12] ^= 0x01;  // one bit of the product name
    const Exchange x = r.exchangeBytes(49, build.build.frame.sequence, frame);
    EXPECT_TRUE(x.nak);
    EXPECT_FALSE(x.succeeded());
    EXPECT_EQ(r.journal().count("rx-bad"), 1u);
    EXPECT_EQ(r.journal().count("sale"), 0u);
}

// The close ran but its answer never came: only SYN keep-alive bytes, then
// silence. The same frame again (same SEQ) brings the stored answer and does
// not close a second receipt. (The product never resends a fiscal command;
// this checks that both sides agree on what a resend would mean.)
TEST(E2eFaults, ALostCloseAnswerResentWithTheSameSeqGivesTheStoredAnswer) {
    InProcessRegister r;
    const auto plan = planJob(jobLines("S;Tea~unit~buc;A;2.00;1\nT;0;2.00\n"));
    ASSERT_TRUE(plan.ok);
    ASSERT_EQ(plan.steps.back().commandCode, 56);
    r.fault("cmd=56 action=lost");
    const std::vector<Exchange> run = r.runPlan(plan);
    ASSERT_EQ(run.size(), plan.steps.size());
    const Exchange& lost = run.back();
    EXPECT_FALSE(lost.complete);
    EXPECT_GT(lost.synBeforeFrame, 0);
    EXPECT_TRUE(lost.parse.isControlSequence);
    EXPECT_EQ(lost.parse.controlName, "SYN");
    EXPECT_FALSE(lost.succeeded());
    EXPECT_EQ(r.journal().count("receipt-close"), 1u);

    // The resend carries the lost one's SEQ.
    const Exchange again = r.exchangeWithSequence(56, "", lost.sequence);
    EXPECT_EQ(again.seqByte, lost.seqByte);
    EXPECT_EQ(again.request, lost.request);
    EXPECT_TRUE(again.succeeded()) << again.describe();
    EXPECT_EQ(r.journal().count("duplicate"), 1u);
    EXPECT_EQ(r.journal().count("receipt-close"), 1u);
    EXPECT_EQ(r.journal().count("receipt-open"), 1u);

    const Exchange status = r.exchange(76, "");
    ASSERT_TRUE(status.succeeded()) << status.describe();
    EXPECT_FALSE(dd::parseReceiptStatus(status.dataText(), status.parse.statusBytes).receiptOpen);
}

// A register that keeps sending SYN never completes an answer; the read ends
// at the command's extended limit with nothing that counts as success.
TEST(E2eFaults, EndlessSynNeverCompletes) {
    InProcessRegister r;
    r.fault("cmd=70 action=synforever");
    const Exchange x = r.exchange(70, "0\t5.00\t");
    EXPECT_FALSE(x.complete);
    EXPECT_GT(x.synBeforeFrame, 400);  // 30 s at one SYN per 60 ms
    EXPECT_TRUE(x.parse.isControlSequence);
    EXPECT_FALSE(x.succeeded());
}

struct Refusal {
    const char* name;
    std::vector<std::pair<std::string, std::string>> state;
    std::string password;  // the configured operator password
    std::int32_t code;
    const char* incidentKey;  // empty: no operator incident
};

// The register refuses to open the receipt: the first step answers with the
// refusal code, the run stops there, and nothing was printed.
TEST(E2eFaults, RefusalsOfTheOpenStepDecodeToTheSystemsRefusal) {
    const std::vector<Refusal> table = {
        {"24-hour Z report deadline",
         {{"shift-opened-at", "2025-01-14T09:00:00"}},
         "9517",
         -111024,
         "z_report_required_24h"},
        {"72-hour tax link block",
         {{"tax-link", "offline"}, {"tax-link-last-sync", "2025-01-12T10:00:00"}},
         "9517",
         -110210,
         "mev_blocked_72h"},
        {"empty data from the tax link", {{"tax-link-empty-data", "1"}}, "9517", -110204, "nap_empty_data"},
        {"wrong operator password", {}, "1234", -102002, ""},
    };
    for (const Refusal& c : table) {
        SCOPED_TRACE(c.name);
        InProcessRegister r;
        for (const auto& [key, value] : c.state) r.setState(key, value);
        r.config().datecsOperatorPassword = c.password;
        const auto plan = planJob(jobLines("S;Tea~unit~buc;A;2.00;1\nT;0;2.00\n"), r.config());
        ASSERT_TRUE(plan.ok);
        const std::vector<Exchange> run = r.runPlan(plan);
        ASSERT_EQ(run.size(), 1u);
        const Exchange& open = run[0];
        EXPECT_TRUE(open.readCompletely()) << open.describe();
        EXPECT_EQ(open.classification.kind, dd::DatecsAnswerKind::DeviceError);
        EXPECT_TRUE(open.classification.hasDeviceErrorCode);
        EXPECT_EQ(open.classification.deviceErrorCode, c.code);
        EXPECT_EQ(open.classification.detail.rfind("DATECS/device error " + std::to_string(c.code), 0), 0u);
        const auto incident = dd::findOperatorIncidentByDeviceError(c.code);
        if (*c.incidentKey) {
            ASSERT_TRUE(incident.has_value());
            EXPECT_EQ(incident->key, c.incidentKey);
        } else {
            EXPECT_NE(open.classification.detail.find("ERR_OPER_WRONG_PASSWORD"), std::string::npos);
        }
        EXPECT_FALSE(open.flags.fiscalReceiptOpen);
        EXPECT_EQ(r.journal().count("refused"), 1u);
        EXPECT_EQ(r.journal().count("receipt-open"), 0u);
        EXPECT_EQ(r.journal().count("rx"), 1u);
    }
}

// A command refused through the status bytes alone (result code 0): the flag
// layer must catch it, or a refused sale would pass for a sold one.
TEST(E2eFaults, ARefusalInTheStatusBytesAloneIsCaught) {
    InProcessRegister r;
    openReceipt(r);
    r.fault("cmd=49 action=status bits=syntax");
    const Exchange x = r.exchange(49, kSale);
    EXPECT_TRUE(x.readCompletely());
    EXPECT_EQ(x.classification.kind, dd::DatecsAnswerKind::Ok);
    EXPECT_TRUE(x.flags.commandRefused);
    EXPECT_TRUE(x.flags.fiscalReceiptOpen);
    EXPECT_FALSE(x.succeeded());
    EXPECT_EQ(dd::describeDeviceRefusal(x.flags, 49).rfind("device refused DATECS command 49", 0), 0u)
        << dd::describeDeviceRefusal(x.flags, 49);
}

// Runs one after another on one serial line. A register that remembers the
// last SEQ across them answers a repeated SEQ from memory without running the
// command: with a different command the correlation would stop the job, with
// the same command the stored answer would pass for the new command's
// success. Every frame takes its SEQ from the one process-wide counter, so
// each run is executed.
TEST(E2eFaults, BackToBackRunsOnOneSerialLineAreEachExecuted) {
    struct Case {
        const char* name;
        std::vector<std::string> runs;  // job texts; "90" is the identity read
        const char* kind;               // journal kind every run but the identity read adds once
        std::size_t count;
    };
    const std::vector<Case> cases = {
        {"identity read, then a receipt", {"90", "S;Tea~unit~buc;A;2.00;1\nT;0;2.00\n"}, "receipt-close", 1},
        {"two cash-in jobs", {"I;0;5\n", "I;0;5\n"}, "cash-in", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::RegisterOptions options;
        options.guardScope = sim::GuardScope::Register;
        InProcessRegister r({}, options);
        for (const std::string& job : c.runs) {
            r.connect();
            if (job == "90") {
                const auto identity = r.readIdentity();
                EXPECT_TRUE(identity.ok) << identity.message;
                continue;
            }
            const std::vector<Exchange> steps = r.runPlan(planJob(jobLines(job)));
            ASSERT_FALSE(steps.empty());
            EXPECT_TRUE(steps.back().succeeded()) << steps.back().describe();
        }
        EXPECT_EQ(r.journal().count(c.kind), c.count);
        EXPECT_EQ(r.journal().count("duplicate"), 0u);
    }
}


// A plan that passes planning must be sendable to the end: a step whose frame
// cannot be built is only found when it is its turn, after the receipt was
// opened on the register.
TEST(E2ePlans, EveryStepOfAValidPlanFitsInAFrame) {
    const std::string longText(495, 'x');
    const std::vector<std::string> jobs = {
        "S;" + longText + "~unit~buc;A;1.00;1\nT\n",
        "Y\nN;" + longText + "\nT\n",
    };
    for (const std::string& job : jobs) {
        const auto plan = planJob(jobLines(job));
        if (!plan.ok) continue;  // refused before anything is sent: sound
        zlv::core::AppConfig config;
        for (std::size_t i = 0; i < plan.steps.size(); ++i) {
            const auto build = dd::buildPosCompatibleFiscalFrame(plan.steps[i].commandCode, plan.steps[i].payloadText,
                                                                 static_cast<std::int32_t>(i), config);
            EXPECT_TRUE(build.ok) << "step " << i << " cmd " << plan.steps[i].commandCode << ": " << build.message;
        }
    }
}

}  // namespace
}  // namespace e2e
