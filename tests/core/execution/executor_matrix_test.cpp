// Real plans run by the executor on the simulated register through the
// product's own serial and TCP sessions (the register in-process, on a
// stepped clock). Each row of the fault matrix is a fault script, the final
// status and exit code it must end in, the result code of every job line and
// what the register's journal must show: which receipts were opened and
// closed, and how many frames the register received (nothing after an
// unanswered step).

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/execution/direct_plan_executor.h"
#include "core/execution/execution_report.h"
#include "core/execution/legacy_result_codes.h"
#include "core/jobs/legacy_command.h"
#include "core/planning/job_dispatch.h"
#include "core/planning/plan_options.h"
#include "core/planning/sale_lines.h"
#include "device/datecs/device_io.h"
#include "tests/devicelink/support/sim_device_link.h"
#include "tests/support/test_support.h"

namespace zlv::core {
namespace {

using devicelink_test::SimLinkScope;
using C = DirectStepClassification;
using S = DirectExecutionStatus;
using Codes = std::vector<std::optional<int>>;

// Its plan is six steps: 48, three 49, 53 and 56. The rows rely on that layout: steps[1] is the
// first sale, steps[5] the close, and a run that goes right through costs six frames. With
// advertising on, two steps come in before the close, so steps[5] is then the QR code and the run
// has eight frames.
const std::string kSampleSale = "examples/cash_sale_units.inp";  // three sales and one payment
// The drawer line stands between the sale and the payment, so its step comes up while the receipt
// is open. Moving it to the end would no longer exercise the rule that holds the drawer back.
const std::string kJobWithDrawer =
    "S,1,______,_,__;Milk~unit~l;A;1.50;2\r\nO,1,______,_,__;\r\nT,1,______,_,__;0;3.00\r\n";
const std::string kJobWithCopy =
    "S,1,______,_,__;Milk~unit~l;A;1.50;2\r\nT,1,______,_,__;0;3.00\r\nD,1,______,_,__;\r\n";
const std::string kDrawerOnly = "O,1,______,_,__;\r\n";
// Gives three frames, 48, 49 and 60: the X line turns into a cancel in place of a payment and a
// close.
const std::string kCancelledReceipt = "S,1,______,_,__;Milk~unit~l;A;1.50;2\r\nX,1,______,_,__;\r\n";
const std::string kNonFiscal = "examples/non_fiscal.inp";
// The text line belongs to the job itself and comes before the payment, so refusing its command 54
// stops the run. The advertising rows use the same command after the payment, where a refusal is
// only noted.
const std::string kJobWithText =
    "S,1,______,_,__;Milk~unit~l;A;1.50;2\r\nP,1,______,_,__;Thank you\r\nT,1,______,_,__;0;3.00\r\n";

// Lets a row name either a sample or the job text itself. Only text starting with "examples/" is
// read from the source tree; other text is returned unchanged, so an inline job must not begin
// with that prefix.
std::string jobText(const std::string& jobOrSample) {
    if (jobOrSample.rfind("examples/", 0) == 0) return test::readFileBytes(test::sourceDir() / jobOrSample);
    return jobOrSample;
}

// The parsed lines are kept by the caller as well as planned, because the legacy result codes are
// later worked out for each job line and not for each plan step.
std::vector<LegacyCommand> parseJob(const std::string& text) {
    std::vector<LegacyCommand> commands;
    parseLegacyCommands(text, commands);
    return commands;
}

// Every sale without its unit: the register then asks for one.
void dropSaleUnits(DatecsPrintPlan& plan) {
    // Works on the finished plan, after the planner has filled in the payloads. Only steps with
    // command 49 are rewritten, so the number and order of the steps stay as planned.
    for (DatecsPlanStep& s : plan.steps) {
        if (s.commandCode == 49) s.payloadText = setSalePayloadUnit(s.payloadText, "");
    }
}

// A Z report slipped in between the sale and the payment.
void zReportInsideReceipt(DatecsPrintPlan& plan) {
    // Index 2 is directly after 48 and the first 49 of the sample, so the receipt is open when the
    // step comes up. The plan then has seven steps, yet the row expects six frames, because this
    // one is never sent.
    DatecsPlanStep z(69, "Z\t", "Z", 2, DatecsPlanStepKind::ZReport, "Z report");
    plan.steps.insert(plan.steps.begin() + 2, z);
}

// Rows fill this by position as {opened, closed, frames}. The first two count the journal's
// "receipt-open" and "receipt-close" entries, so a cancelled receipt gives {1, 0, ...} and a
// non-fiscal one {0, 0, ...}; those endings have journal entries of their own.
struct Journal {
    std::size_t opened;
    std::size_t closed;
    std::size_t frames;  // request frames the register received
};

// An aggregate that the rows fill by position, so a new field belongs at the end with a default
// value; anywhere else it would shift the meaning of the existing rows. A row that needs a late
// field has to spell out the ones before it, as nullptr or {}.
struct MatrixCase {
    const char* name;
    std::string job;
    // Each string is handed to the simulated register as one "fault" control line before the run
    // starts. With several rules, as in the rows that fault both 84 and 56, each acts on its own
    // command.
    std::vector<std::string> faults;
    S status;
    int exitCode;
    // One entry for each job line, not for each plan step. In these tests 0 means done, a negative
    // number is the register's own code, 1 marks the line where the run stopped without a usable
    // code, 2 a line not reached, 3 a port that did not open and 4 a step held back. A failed 48
    // is charged to the first line and a failed close to the last.
    Codes codes;
    Journal journal;
    // Changes the plan after the planner has accepted it and before the executor sees it, which
    // allows step orders that the job text would not produce.
    std::function<void(DatecsPrintPlan&)> alterPlan = nullptr;
    // Key and value pairs set on the register itself. Unlike a fault, which scripts an answer,
    // they change how the register behaves, for example its total or the commands it knows.
    std::vector<std::pair<std::string, std::string>> state = {};
    std::function<void(const DirectPlanExecutionResult&, SimLinkScope&)> check = nullptr;
    // Applied before planning, because settings such as advertising decide which steps the plan
    // contains. Setting them later would leave the plan without those steps.
    std::function<void(AppConfig&)> alterConfig = nullptr;
};

bool hasWarning(const DirectPlanExecutionResult& r, const std::string& part) {
    for (const std::string& w : r.warnings) {
        if (w.find(part) != std::string::npos) return true;
    }
    return false;
}

// The QR code and one advertising line, printed after the payment.
void withAdvertising(AppConfig& config) {
    // Both switches are needed to get the two extra steps after the payment: 84 for the QR code,
    // then 54 for the text. The sample's healthy six frames become eight.
    config.advertisingQrEnabled = true;
    config.advertisingQrData = "https://shop.example/r";
    config.advertisingEnabled = true;
    config.advertisingLineCount = 1;
    config.advertisingTextLines[0].text = "Thank you";
}

// The QR step moved before the payment.
void qrBeforePayment(DatecsPrintPlan& plan) {
    for (std::size_t i = 0; i < plan.steps.size(); ++i) {
        if (plan.steps[i].commandCode != 84) continue;
        // The step is copied before the erase, which would destroy the element a reference points
        // to. The payment is then searched for again, because the positions after the erased step
        // have moved. With advertising on, 48, 49, 49, 49, 53, 84, 54, 56 becomes 48, 49, 49, 49,
        // 84, 53, 54, 56.
        DatecsPlanStep qr = plan.steps[i];
        plan.steps.erase(plan.steps.begin() + static_cast<std::ptrdiff_t>(i));
        for (std::size_t k = 0; k < plan.steps.size(); ++k) {
            if (plan.steps[k].commandCode == 53) {
                plan.steps.insert(plan.steps.begin() + static_cast<std::ptrdiff_t>(k), qr);
                // Returning here matters: the QR step now sits at another index and the outer loop
                // must not go on and meet it again.
                return;
            }
        }
    }
}

// A refused advertising step after the full payment: noted, the receipt
// closed, and no refusal left for the job's outcome.
void advertisingNoted(const DirectPlanExecutionResult& r, SimLinkScope& link, const std::string& warning) {
    // Stops this helper when the count is wrong, since the checks below index the first warning.
    // An ASSERT leaves only the function it stands in, so the caller's remaining checks still run.
    ASSERT_EQ(r.advertisingWarnings.size(), 1u);
    EXPECT_NE(r.advertisingWarnings[0].find(warning), std::string::npos) << r.advertisingWarnings[0];
    EXPECT_NE(r.advertisingWarnings[0].find("the job goes on to the close without it"), std::string::npos);
    // The same text has to be in the general warnings and in the advertising list, so that a
    // reader of either one learns of the refusal; the execution log is checked for it as well.
    EXPECT_NE(std::find(r.warnings.begin(), r.warnings.end(), r.advertisingWarnings[0]), r.warnings.end());
    EXPECT_FALSE(r.deviceRefusedWithoutErrorCode);
    // Asks the register's own model, not the executor's result, so a close that was merely
    // reported would not pass.
    EXPECT_FALSE(link.reg().withModel([](auto& m) { return m.fiscalReceiptOpen(); }));
    EXPECT_NE(formatExecutionLog(r, "job.inp", "job.cfg").find(r.advertisingWarnings[0]), std::string::npos);
}

// Keeps the plan as it was executed, after any alteration, next to the parsed lines. The
// invariants compare step counts with the former and the legacy codes are computed from the
// latter.
struct PlanRun {
    DatecsPrintPlan plan;
    std::vector<LegacyCommand> lines;
    DirectPlanExecutionResult result;
};

// The path shared by the matrix and most single tests: parse, plan with the options taken from the
// same configuration, alter, then execute. The executor reaches the simulated register through the
// provider in force at that moment, and it is timed by the link's clock.
PlanRun runJob(SimLinkScope& link, const AppConfig& config, const std::string& job,
               const std::function<void(DatecsPrintPlan&)>& alter = nullptr) {
    PlanRun run;
    run.lines = parseJob(jobText(job));
    run.plan = planRealJob(run.lines, printPlanOptionsFromConfig(config));
    // EXPECT and not ASSERT, because the fatal form works only in functions returning void. It
    // stands before the alteration, so it judges the planner's own result.
    EXPECT_TRUE(run.plan.ok);
    if (alter) alter(run.plan);
    DirectPlanExecutionRequest request;
    request.settings = config;
    request.plan = run.plan;
    // Without this flag the executor turns the request down with "execution not confirmed" and
    // sends nothing.
    request.confirmed = true;
    request.jobId = "job-matrix";
    run.result = executeDirectPrintPlan(request, link.link().clock());
    return run;
}

void expectCommonInvariants(const PlanRun& run, SimLinkScope& link) {
    const DirectPlanExecutionResult& r = run.result;
    // A stopped run still reports one result for each planned step, the unreached ones included.
    // This is what allows rows to index steps[5] after a failure at step 1.
    ASSERT_EQ(r.steps.size(), run.plan.steps.size());
    // No frame repeated the SEQ of the one before: every frame was run.
    EXPECT_EQ(link.reg().journal().count("duplicate"), 0u);
    // After the first failure that stops the run nothing more is sent.
    bool stopped = false;
    for (const DirectPlanStepResult& s : r.steps) {
        // The flag is tested before it is raised below, so from the first skipped step on, the
        // rest must be an unbroken tail of skipped and unsent steps. A step that was merely held
        // back, such as the drawer or the Z report during a receipt, must therefore not be
        // classified as Skip, since later steps are sent.
        if (stopped) {
            EXPECT_EQ(s.classification, C::Skip) << s.commandCode;
            EXPECT_FALSE(s.commandSent);
        }
        if (s.classification == C::Skip) stopped = true;
    }
    // The counters have "serial" in their names but hold for TCP runs too, as the matrix goes
    // through here for both links. One open and one close mean the whole plan used a single
    // connection, even when it failed halfway.
    EXPECT_EQ(r.serialPortOpenCount, 1);
    EXPECT_EQ(r.serialPortCloseCount, 1);
    EXPECT_EQ(link.link().openConnections, 0);
}

std::vector<MatrixCase> matrix() {
    return {
        {"healthy receipt",
         kSampleSale,
         {},
         S::Success,
         0,
         {0, 0, 0, 0},
         {1, 1, 6},
         nullptr,
         {},
         [](const DirectPlanExecutionResult& r, SimLinkScope& link) {
             // The reference row: no fault, six frames, one receipt opened and closed. The other
             // sample rows are best read as departures from it.
             EXPECT_EQ(r.message, "direct print plan execution completed");
             EXPECT_TRUE(r.anyMutationCommandSent);
             // One raw log entry for each command of the exchange, six here.
             EXPECT_EQ(r.rawLogEntriesWritten, 6);
             const auto closes = link.reg().journal().entriesOfKind("receipt-close");
             // Guards the index below: with no close in the journal the lambda ends here instead
             // of reading past an empty vector.
             ASSERT_EQ(closes.size(), 1u);
             EXPECT_NE(closes[0].text.find("total=6.85"), std::string::npos) << closes[0].text;
             EXPECT_FALSE(r.slipNumber.empty());
             EXPECT_FALSE(r.zReportNumber.empty());
         }},
        {"no answer to 48",
         kSampleSale,
         {"cmd=48 action=noanswer exec=1"},
         S::Unknown,
         11,
         {1, 2, 2, 2},
         {1, 0, 1},
         nullptr,
         {},
         [](const DirectPlanExecutionResult& r, SimLinkScope&) {
             // With exec=1 the register opened the receipt and only its answer is absent, hence
             // {1, 0, 1}. The executor cannot tell that from a request that never arrived, so the
             // outcome is Unknown with exit code 11 and not Failed with 1.
             EXPECT_EQ(r.failedCommandCode, 48);
             EXPECT_EQ(r.stopReason, "response timeout without device data");
             EXPECT_TRUE(hasWarning(r, "No RX bytes received"));
         }},
        {"no answer to 49",
         kSampleSale,
         {"cmd=49 action=noanswer exec=1"},
         S::Unknown,
         11,
         {1, 2, 2, 2},
         {1, 0, 2},
         nullptr,
         {},
         [](const DirectPlanExecutionResult& r, SimLinkScope& link) {
             // Searching backwards from position 0 makes this a test for the start of the text, so
             // the wording after the colon may change freely.
             EXPECT_EQ(r.message.rfind("direct print plan execution failed on command 49: ", 0), 0u) << r.message;
             // The sale did go through on the register although the job line is reported as 1.
             // Sending it again could have booked it twice, which is why two frames are the
             // expected total.
             EXPECT_EQ(link.reg().journal().count("sale"), 1u);
         }},
        {"no answer to 53", kSampleSale, {"cmd=53 action=noanswer exec=1"}, S::Unknown, 11, {0, 0, 0, 1}, {1, 0, 5}},
        {"answer to 56 lost after SYN, the receipt was closed",
         kSampleSale,
         {"cmd=56 action=lost"},
         S::Unknown,
         11,
         {0, 0, 0, 1},
         {1, 1, 6},
         nullptr,
         {},
         [](const DirectPlanExecutionResult& r, SimLinkScope&) {
             // The register closed the receipt, but the executor saw only a SYN. The journal shows
             // one close while the last job line still gets 1: without an answer the close is not
             // claimed.
             EXPECT_EQ(r.failedCommandCode, 56);
             EXPECT_EQ(r.failedStepClassification, C::Unknown);
             EXPECT_TRUE(r.steps[5].synReceived);
         }},
        {"NAK to a sale, no retry",
         kSampleSale,
         {"cmd=49 action=nak"},
         S::Failed,
         1,
         {1, 2, 2, 2},
         {1, 0, 2},
         nullptr,
         {},
         [](const DirectPlanExecutionResult& r, SimLinkScope& link) {
             // A NAK is a definite answer, so this ends as Failed with exit code 1, where silence
             // would give Unknown. Two frames in the journal show that the refused sale was not
             // sent again.
             EXPECT_EQ(r.failedStepClassification, C::ProtocolErr);
             EXPECT_EQ(r.stopReason, "device returned NAK");
             EXPECT_EQ(link.reg().journal().count("sale"), 0u);
             // Skipped steps name the command and the classification that stopped the run, so each
             // one can be understood without looking up the failed step.
             EXPECT_EQ(r.steps[2].message, "Skipped because command 49 failed with PROTOCOL_ERR.");
         }},
        {"SYN for ever stops at the command's cap",
         kSampleSale,
         {"cmd=49 action=synforever"},
         S::Unknown,
         11,
         {1, 2, 2, 2},
         {1, 0, 2},
         nullptr,
         {},
         [](const DirectPlanExecutionResult& r, SimLinkScope&) {
             // SYN frames stretch the wait but do not make it endless. When the limit is reached
             // the register may still be carrying out the sale, so the result is Unknown and this
             // flag tells it apart from plain silence.
             EXPECT_TRUE(r.deviceStillWorking);
             const DirectPlanStepResult& sale = r.steps[1];
             EXPECT_GT(sale.keepAliveFrameCount, 0);
             // Waited up to the command's extended limit, not beyond it.
             EXPECT_GE(sale.commandDurationMs, 60000) << sale.keepAliveFrameCount;
             // Leaves 3000 ms of slack above the limit for the last wait to run out. The time is
             // read from the stepped clock, so the row does not really take a minute.
             EXPECT_LT(sale.commandDurationMs, 60000 + 3000);
             EXPECT_NE(sale.message.find("extended limit of 60000 ms"), std::string::npos) << sale.message;
             EXPECT_EQ(r.message.rfind("direct print plan execution is indeterminate on command 49", 0), 0u);
         }},
        {"wrong SEQ in the answer to a payment",
         kSampleSale,
         {"cmd=53 action=badseq"},
         S::Unknown,
         11,
         {0, 0, 0, 1},
         {1, 0, 5},
         nullptr,
         {},
         [](const DirectPlanExecutionResult& r, SimLinkScope&) {
             // An answer that does not match the request cannot be credited to the payment, nor
             // does it show that the payment failed. The run stops as Unknown after five frames,
             // and 56 is not sent.
             EXPECT_EQ(r.stopReason, "response correlation mismatch");
         }},
        {"wrong CMD in the answer to a sale",
         kSampleSale,
         {"cmd=49 action=badcmd"},
         S::Unknown,
         11,
         {1, 2, 2, 2},
         {1, 0, 2}},
        {"garbled answer to a sale", kSampleSale, {"cmd=49 action=badbcc"}, S::Unknown, 11, {1, 2, 2, 2}, {1, 0, 2}},
        {"48 refused: Z report due",
         kSampleSale,
         {"cmd=48 action=error code=-111024"},
         S::Failed,
         1,
         {-111024, 2, 2, 2},
         {0, 0, 1},
         nullptr,
         {},
         [](const DirectPlanExecutionResult& r, SimLinkScope&) {
             // A refusal with a code is a certain outcome: no receipt was opened and one frame was
             // received. The code is passed on as the result of the first job line, {-111024, 2,
             // 2, 2}; the tax link rows that follow do the same with theirs.
             EXPECT_TRUE(r.failedDeviceResultCodeKnown);
             EXPECT_EQ(r.failedDeviceResultCode, -111024);
             EXPECT_EQ(r.errors.front(), "Command 48 failed with DATECS/device code -111024.");
         }},
        {"48 refused: tax link blocked",
         kSampleSale,
         {"cmd=48 action=error code=-110210"},
         S::Failed,
         1,
         {-110210, 2, 2, 2},
         {0, 0, 1}},
        {"48 refused: tax link data empty",
         kSampleSale,
         {"cmd=48 action=error code=-110204"},
         S::Failed,
         1,
         {-110204, 2, 2, 2},
         {0, 0, 1}},
        {"empty unit: one retry with the next unit and SEQ",
         kSampleSale,
         {},
         S::Success,
         0,
         {0, 0, 0, 0},
         {1, 1, 9},
         dropSaleUnits,
         {{"require-unit", "1"}},
         [](const DirectPlanExecutionResult& r, SimLinkScope& link) {
             // The unit tried comes from the configuration's defaultUnit, which runMatrix sets to
             // "buc". The register refuses the three sales once each and takes them on the second
             // try, so the frames are 1 + 3 * 2 + 1 + 1 = 9.
             EXPECT_TRUE(hasWarning(r, "command 49 empty-unit retry after -112001: trying unit \"buc\""));
             EXPECT_TRUE(hasWarning(r, "command 49 empty-unit retry succeeded with unit \"buc\""));
             // Refused attempts leave no "sale" entry, so three entries for six sale frames show
             // that nothing was booked twice.
             EXPECT_EQ(link.reg().journal().count("sale"), 3u);
             // The first sale frame and its retry: consecutive SEQ bytes.
             const DirectPlanStepResult& sale = r.steps[1];
             // The step's result holds the payload of the retry, not the one first planned, so a
             // report shows what the register accepted.
             EXPECT_NE(sale.payloadText.find("\tbuc\t"), std::string::npos);
             std::vector<int> seqs;
             for (const auto& e : link.reg().journal().entriesOfKind("rx")) {
                 const std::size_t p = e.text.find("seq=0x");
                 // Skips the six characters of "seq=0x" and reads two hex digits in base 16, so an
                 // entry with "seq=0x2A" would add 42.
                 if (p != std::string::npos) seqs.push_back(std::stoi(e.text.substr(p + 6, 2), nullptr, 16));
             }
             ASSERT_EQ(seqs.size(), 9u);
             // A retry has to take a new SEQ, because the register treats a frame repeating the
             // previous one as a duplicate and would not run the changed payload. The nine values
             // must therefore rise by one each time, across retries and ordinary steps alike.
             for (std::size_t i = 1; i < seqs.size(); ++i) EXPECT_EQ(seqs[i], seqs[i - 1] + 1) << i;
         }},
        {"empty unit refused again after the retry",
         kSampleSale,
         {"cmd=49 action=error code=-112001 count=2"},
         S::Failed,
         1,
         {-112001, 2, 2, 2},
         {1, 0, 3},
         dropSaleUnits,
         {},
         [](const DirectPlanExecutionResult& r, SimLinkScope& link) {
             // The fault covers the first try and its retry. Three frames (48, 49, 49) show that
             // the executor gives up after one retry, and the code of the second refusal becomes
             // the result of the line.
             EXPECT_EQ(r.failedDeviceResultCode, -112001);
             EXPECT_EQ(link.reg().journal().count("sale"), 0u);
         }},
        {"the unit retry goes unanswered",
         kSampleSale,
         {"cmd=49 nth=2 action=noanswer exec=1"},
         S::Unknown,
         11,
         {1, 2, 2, 2},
         {1, 0, 3},
         dropSaleUnits,
         {{"require-unit", "1"}},
         [](const DirectPlanExecutionResult& r, SimLinkScope&) {
             // nth=2 hits the retry, after the register itself has refused the first try for want
             // of a unit. That refusal was certain, but the retry may have been booked, so the
             // outcome changes from a known refusal to Unknown.
             EXPECT_EQ(r.steps[1].message,
                       "command 49 changed-payload retry was sent but no response arrived; the mutation may have "
                       "executed");
         }},
        {"56 answers receipt already closed",
         kSampleSale,
         {"cmd=56 action=error code=-111016 bits=receipt-closed"},
         S::Success,
         0,
         {0, 0, 0, 0},
         {1, 0, 6}},
        // A close is proven only when the answer and its status bytes agree.
        {"56 answers already closed while the receipt still shows open",
         kSampleSale,
         {"cmd=56 action=error code=-111016"},
         S::Unknown,
         11,
         {0, 0, 0, 1},
         {1, 0, 6},
         nullptr,
         {},
         [](const DirectPlanExecutionResult& r, SimLinkScope&) {
             // In the row before, the same code comes with the receipt-closed bit and counts as
             // Success. Here that bit is not set, and the code alone is not enough, so the step
             // becomes Unknown.
             EXPECT_EQ(r.failedCommandCode, 56);
             EXPECT_EQ(r.steps[5].classification, C::Unknown);
             EXPECT_EQ(r.stopReason, "close not proven by the status bytes");
         }},
        {"56 refused with empty data and the refusal bits",
         kSampleSale,
         {"cmd=56 action=status bits=not-permitted exec=0"},
         S::Failed,
         1,
         {0, 0, 0, 1},
         {1, 0, 6},
         nullptr,
         {},
         [](const DirectPlanExecutionResult& r, SimLinkScope&) {
             // The register did not run the close and said so through its status bits, so this is
             // Failed and not Unknown. There is no code to pass on, and the last job line gets the
             // general 1.
             EXPECT_EQ(r.failedCommandCode, 56);
             EXPECT_EQ(r.failedStepClassification, C::DeviceRefused);
             EXPECT_TRUE(r.deviceRefusedWithoutErrorCode);
             // Tells the caller that the refused job has left a receipt open, which a refusal
             // before 48 would not.
             EXPECT_TRUE(r.refusalWithOpenReceiptStatus);
             EXPECT_NE(r.steps[5].message.find("a fiscal receipt is still open"), std::string::npos);
         }},
        {"56 refused in the register's refusal form",
         kSampleSale,
         {"cmd=56 action=refuse"},
         S::Failed,
         1,
         {0, 0, 0, 1},
         {1, 0, 6}},
        {"56 refused with an error code and the bits",
         kSampleSale,
         {"cmd=56 action=refuse code=-111018 bits=not-permitted"},
         S::Failed,
         1,
         {0, 0, 0, -111018},
         {1, 0, 6},
         nullptr,
         {},
         [](const DirectPlanExecutionResult& r, SimLinkScope&) {
             // When a code and the refusal bits come together, the code decides: the step is
             // DeviceErr instead of DeviceRefused, and the last line carries -111018 instead of 1.
             EXPECT_EQ(r.failedStepClassification, C::DeviceErr);
             EXPECT_EQ(r.failedDeviceResultCode, -111018);
         }},
        {"56 answered OK while the receipt still shows open",
         kSampleSale,
         {"cmd=56 action=reply data=3009"},
         S::Unknown,
         11,
         {0, 0, 0, 1},
         {1, 0, 6},
         nullptr,
         {},
         [](const DirectPlanExecutionResult& r, SimLinkScope&) {
             // The opposite contradiction to a refused close: the answer says done, the status
             // says open. Reporting success could leave a receipt open unnoticed, so the result is
             // Unknown. The cancel and non-fiscal rows below hold commands 60 and 39 to the same
             // rule.
             EXPECT_NE(r.message.find("the close is not proven"), std::string::npos) << r.message;
             EXPECT_TRUE(hasWarning(r, "the receipt may be open"));
         }},
        {"cancel refused with empty data and the refusal bits",
         kCancelledReceipt,
         {"cmd=60 action=refuse"},
         S::Failed,
         1,
         {0, 1},
         {1, 0, 3}},
        {"cancel answered OK while the receipt still shows open",
         kCancelledReceipt,
         {"cmd=60 action=reply data=3009"},
         S::Unknown,
         11,
         {0, 1},
         {1, 0, 3}},
        {"non-fiscal close refused with empty data and the bits",
         kNonFiscal,
         {"cmd=39 action=refuse"},
         S::Failed,
         1,
         {0, 0, 0, 1},
         {0, 0, 4}},
        {"non-fiscal close answered OK while it still shows open",
         kNonFiscal,
         {"cmd=39 action=reply data=3009"},
         S::Unknown,
         11,
         {0, 0, 0, 1},
         {0, 0, 4}},
        {"refusal by status bits without a code",
         kJobWithText,
         {"cmd=54 action=status bits=not-permitted"},
         S::Failed,
         1,
         {0, 1, 2},
         {1, 0, 3},
         nullptr,
         {},
         [](const DirectPlanExecutionResult& r, SimLinkScope&) {
             // The text line stops the run because the receipt is not yet paid: {0, 1, 2} is the
             // sale done, the text refused and the payment not reached.
             EXPECT_TRUE(r.deviceRefusedWithoutErrorCode);
             EXPECT_EQ(r.failedStepClassification, C::DeviceRefused);
             EXPECT_EQ(r.message.rfind("direct print plan execution refused on command 54: ", 0), 0u) << r.message;
         }},
        {"a close answered with code 0 is not a refusal",
         kSampleSale,
         {"cmd=56 action=status bits=syntax"},
         S::Success,
         0,
         {0, 0, 0, 0},
         {1, 1, 6}},
        {"copy refused after a good close",
         kJobWithCopy,
         {"cmd=125 action=error code=-111018"},
         S::Success,
         0,
         {0, 0, -111018},
         {1, 1, 5},
         nullptr,
         {},
         [](const DirectPlanExecutionResult& r, SimLinkScope& link) {
             // Once the receipt is closed the sale stands, so a failed copy must not make the job
             // look failed and invite a second sale. The status stays Success with exit code 0,
             // while the copy's own line still shows -111018.
             EXPECT_TRUE(hasWarning(r, "(print document copy) failed after a successful close"));
             EXPECT_EQ(link.reg().journal().count("duplicate-print"), 0u);
         }},
        {"copy printed with the numbers of the close",
         kJobWithCopy,
         {},
         S::Success,
         0,
         {0, 0, 0},
         {1, 1, 5},
         nullptr,
         {},
         [](const DirectPlanExecutionResult&, SimLinkScope& link) {
             EXPECT_EQ(link.reg().journal().count("duplicate-print"), 1u);
         }},
        {"drawer kept shut while the receipt is open",
         kJobWithDrawer,
         {},
         S::Success,
         0,
         {0, 4, 0},
         {1, 1, 4},
         nullptr,
         {},
         [](const DirectPlanExecutionResult& r, SimLinkScope& link) {
             // The step is held back by the executor, not refused by the register, which sees just
             // 48, 49, 53 and 56. The drawer's line gets 4, the payment after it is still sent,
             // and the job succeeds.
             EXPECT_EQ(link.reg().journal().count("drawer"), 0u);
             EXPECT_TRUE(
                 hasWarning(r, "command 106 was not sent: the drawer cannot be opened while a receipt is open"));
         }},
        {"Z report kept back while the receipt is open",
         kSampleSale,
         {},
         S::Failed,
         11,
         {0, 0, 0, 0},
         {1, 1, 6},
         zReportInsideReceipt,
         {},
         [](const DirectPlanExecutionResult& r, SimLinkScope& link) {
             // The receipt is carried through to its close and the four job lines are 0, because
             // the inserted step belongs to none of them. The job as a whole is still Failed, here
             // with exit code 11 instead of the 1 used for a refusal.
             EXPECT_EQ(link.reg().journal().count("report-z"), 0u);
             EXPECT_TRUE(hasWarning(r, "command 69 Z was not sent: "));
             EXPECT_EQ(r.message, "direct print plan execution failed");
         }},
        {"drawer refused with no receipt open: stops, yet not a failure",
         kDrawerOnly,
         {"cmd=106 action=status bits=not-permitted"},
         S::Success,
         0,
         {1},
         {0, 0, 1},
         nullptr,
         {},
         [](const DirectPlanExecutionResult& r, SimLinkScope&) {
             // The failure is recorded and the line gets 1, yet the final status is Success. Code
             // that looks at failureRecorded alone would report this job wrongly.
             EXPECT_TRUE(r.failureRecorded);
             EXPECT_EQ(r.message.rfind("direct print plan execution completed; a non-fatal step was refused by the "
                                       "device: ",
                                       0),
                       0u)
                 << r.message;
         }},
        {"cancelled receipt",
         kCancelledReceipt,
         {},
         S::Cancelled,
         0,
         {0, 0},
         {1, 0, 3},
         nullptr,
         {},
         [](const DirectPlanExecutionResult& r, SimLinkScope& link) {
             EXPECT_EQ(r.message, "direct print plan execution cancelled");
             EXPECT_EQ(link.reg().journal().count("receipt-cancel"), 1u);
         }},
        {"non-fiscal receipt",
         kNonFiscal,
         {},
         S::Success,
         0,
         {0, 0, 0, 0},
         {0, 0, 4},
         nullptr,
         {},
         [](const DirectPlanExecutionResult&, SimLinkScope& link) {
             // Non-fiscal receipts are journalled under their own names, so this is where the
             // close is proven; the row's fiscal counts are both 0.
             EXPECT_EQ(link.reg().journal().count("nonfiscal-close"), 1u);
         }},
        {"garbage before the answer", kSampleSale, {"cmd=49 action=garbage"}, S::Success, 0, {0, 0, 0, 0}, {1, 1, 6}},
        {"SYN before a slow answer",
         kSampleSale,
         {"cmd=49 action=delay ms=2500 syn=1"},
         S::Success,
         0,
         {0, 0, 0, 0},
         {1, 1, 6},
         nullptr,
         {},
         [](const DirectPlanExecutionResult& r, SimLinkScope&) {
             // SYN frames are expected throughout the 2500 ms wait. The two delay rows that follow
             // send none and bracket the plain deadline: an answer after 2900 ms is accepted, one
             // after 3100 ms ends as Unknown.
             EXPECT_GT(r.steps[1].keepAliveFrameCount, 10);
             EXPECT_TRUE(r.steps[1].synReceived);
         }},
        {"slow answer just inside the deadline",
         kSampleSale,
         {"cmd=49 action=delay ms=2900"},
         S::Success,
         0,
         {0, 0, 0, 0},
         {1, 1, 6}},
        {"late answer just after the deadline",
         kSampleSale,
         {"cmd=49 action=delay ms=3100"},
         S::Unknown,
         11,
         {1, 2, 2, 2},
         {1, 0, 2}},
        {"connection closed after the request",
         kSampleSale,
         {"cmd=49 action=close"},
         S::Unknown,
         11,
         {1, 2, 2, 2},
         {1, 0, 2}},
        // The register's total is 3 cents above the job's (its own rounding):
        // the last payment is answered "D", the close is never sent and the
        // receipt stays open for the operator.
        {"last payment answered D: the register expects more",
         kSampleSale,
         {},
         S::Failed,
         1,
         {0, 0, 0, 1},
         {1, 0, 5},
         nullptr,
         {{"total-skew", "0.03"}},
         [](const DirectPlanExecutionResult& r, SimLinkScope& link) {
             EXPECT_EQ(r.message,
                       "direct print plan execution stopped after command 53: the register expects 0.03 more than "
                       "the job pays");
             // The payment itself was answered, but the receipt is not covered. The run stops at
             // 53 as a refusal, with five frames, since a close could not succeed while 0.03 is
             // still due.
             EXPECT_EQ(r.failedCommandCode, 53);
             EXPECT_EQ(r.failedStepClassification, C::DeviceRefused);
             // The stop already has its own explanation in paymentRestDue, so it must not also be
             // reported as a refusal without a code.
             EXPECT_FALSE(r.deviceRefusedWithoutErrorCode);
             EXPECT_EQ(r.paymentRestDue, "0.03");
             EXPECT_EQ(r.steps[5].classification, C::Skip);
             EXPECT_TRUE(link.reg().withModel([](auto& m) { return m.fiscalReceiptOpen(); }));
             EXPECT_EQ(link.reg().journal().count("payment"), 1u);  // no payment the job did not ask for
         }},
        // The reproduction: the only payment runs and its answer says "D".
        {"the only payment's answer says D",
         kSampleSale,
         {"cmd=53 action=reply exec=1 data=30094409302E303309"},
         S::Failed,
         1,
         {0, 0, 0, 1},
         {1, 0, 5},
         nullptr,
         {},
         [](const DirectPlanExecutionResult& r, SimLinkScope&) {
             // Here the rest due comes from a scripted answer and not from the register's total,
             // so the row tests how the answer is read. The following row scripts a rest of 0.00,
             // which lets the close go out.
             EXPECT_EQ(r.errors.front(),
                       "Command 53: the register expects 0.03 more than the job pays; the receipt stays open and "
                       "command 56 was not sent.");
         }},
        // "D" with nothing left to pay: the close goes, and its answer decides.
        {"the last payment's answer says D 0.00",
         kSampleSale,
         {"cmd=53 action=reply exec=1 data=30094409302E303009"},
         S::Success,
         0,
         {0, 0, 0, 0},
         {1, 1, 6},
         nullptr,
         {},
         [](const DirectPlanExecutionResult& r, SimLinkScope&) { EXPECT_TRUE(r.paymentRestDue.empty()); }},
        // A close answered with a code while its receipt still shows open
        // proves nothing: undetermined, with the register's code.
        {"close answered -111016 with the receipt still open",
         kSampleSale,
         {"cmd=56 action=error code=-111016"},
         S::Unknown,
         11,
         {0, 0, 0, 1},
         {1, 0, 6},
         nullptr,
         {},
         [](const DirectPlanExecutionResult& r, SimLinkScope&) {
             EXPECT_EQ(r.failedCommandCode, 56);
             // The code is kept for diagnosis although the outcome is Unknown. The last job line
             // still gets 1 and not -111016, because passing the code on would suggest a settled
             // result.
             EXPECT_TRUE(r.failedDeviceResultCodeKnown);
             EXPECT_EQ(r.failedDeviceResultCode, -111016);
             EXPECT_EQ(r.steps.back().message,
                       "command 56 was answered with code -111016 but its status bytes say a fiscal receipt is "
                       "still open; the close is not proven");
         }},
        // A payment before the last one is answered "D" as a matter of
        // course; change ("R") is recorded in the execution log.
        {"part payments, then change",
         "S,1,______,_,__;Milk~unit~l;A;1.50;2\r\nT,1,______,_,__;1;1.00\r\nT,1,______,_,__;0;2.50\r\n",
         {},
         S::Success,
         0,
         {0, 0, 0},
         {1, 1, 5},
         nullptr,
         {{"total-skew", "-0.02"}},
         [](const DirectPlanExecutionResult& r, SimLinkScope&) {
             // The sale is 2 * 1.50 = 3.00 and the skew lowers the register's total to 2.98.
             // Payments of 1.00 and 2.50 make 3.50, which leaves 3.50 - 2.98 = 0.52 as change. The
             // rest due after the first payment must not stop the run or stay in the result.
             EXPECT_EQ(r.paymentChange, "0.52");
             EXPECT_TRUE(r.paymentRestDue.empty());
             EXPECT_NE(formatExecutionLog(r, "job.inp", "job.cfg").find("\npaymentChange=0.52\n"), std::string::npos);
         }},
        // Steps of the sample: 48, three 49, 53, 84 (QR), 54 (advertising), 56.
        {"QR unknown to the register after the full payment: closed all the same",
         kSampleSale,
         {},
         S::Success,
         0,
         {0, 0, 0, 0},
         {1, 1, 8},
         nullptr,
         {{"unknown-commands", "84"}},
         [](const DirectPlanExecutionResult& r, SimLinkScope& link) {
             advertisingNoted(r, link,
                              "command 84 (advertising QR code) was refused after the receipt was paid in full");
             EXPECT_EQ(r.message, "direct print plan execution completed");
             // The step keeps its true classification even though the job succeeds. The flag on
             // the next line is what marks the refusal as one that does not stop the run.
             EXPECT_EQ(r.steps[5].classification, C::DeviceRefused);
             EXPECT_TRUE(r.steps[5].advertisingRefusedAfterPayment);
             // The advertising text comes after the QR code and is still printed: a refused
             // advertising step does not take the next one with it.
             EXPECT_EQ(link.reg().journal().count("text"), 1u);
         },
         withAdvertising},
        {"QR refused with an error code after the full payment",
         kSampleSale,
         {"cmd=84 action=error code=-111018"},
         S::Success,
         0,
         {0, 0, 0, 0},
         {1, 1, 8},
         nullptr,
         {},
         [](const DirectPlanExecutionResult& r, SimLinkScope& link) {
             // The code appears only in the warning. The QR code comes from the settings and
             // belongs to no job line, so the four results stay 0.
             advertisingNoted(r, link, "(device code -111018)");
         },
         withAdvertising},
        {"QR answered NAK after the full payment",
         kSampleSale,
         {"cmd=84 action=nak"},
         S::Success,
         0,
         {0, 0, 0, 0},
         {1, 1, 8},
         nullptr,
         {},
         [](const DirectPlanExecutionResult& r, SimLinkScope& link) {
             // The same NAK fails the job when it answers a sale. After the full payment it is
             // merely noted, because stopping would leave a paid receipt open.
             advertisingNoted(r, link, "(device returned NAK)");
         },
         withAdvertising},
        {"advertising line refused after the full payment",
         kSampleSale,
         {"cmd=54 action=refuse"},
         S::Success,
         0,
         {0, 0, 0, 0},
         {1, 1, 8},
         nullptr,
         {},
         [](const DirectPlanExecutionResult& r, SimLinkScope& link) {
             // The QR code comes first and has already been printed, hence the "qr" entry. The
             // refused text still counts as a frame, so the total remains eight.
             advertisingNoted(r, link, "command 54 (advertising text) was refused after the receipt was paid in full");
             EXPECT_EQ(link.reg().journal().count("qr"), 1u);
         },
         withAdvertising},
        // The outcome follows the close.
        {"QR refused, then the close refused with a code",
         kSampleSale,
         {"cmd=84 action=refuse", "cmd=56 action=error code=-111018"},
         S::Failed,
         1,
         {0, 0, 0, -111018},
         {1, 0, 8},
         nullptr,
         {},
         [](const DirectPlanExecutionResult& r, SimLinkScope&) {
             // The refusal of 84 was set aside, so the close is named as the failing command and
             // its code goes to the last job line.
             EXPECT_EQ(r.failedCommandCode, 56);
             EXPECT_EQ(r.failedDeviceResultCode, -111018);
             // The QR refusal had no code and the close did. The flag must describe the failure
             // that decided the job, not the earlier one.
             EXPECT_FALSE(r.deviceRefusedWithoutErrorCode);
             EXPECT_EQ(r.advertisingWarnings.size(), 1u);
         },
         withAdvertising},
        {"QR refused, then the close goes unanswered",
         kSampleSale,
         {"cmd=84 action=refuse", "cmd=56 action=noanswer exec=1"},
         S::Unknown,
         11,
         {0, 0, 0, 1},
         {1, 1, 8},
         nullptr,
         {},
         nullptr,
         withAdvertising},
        // Before the payment the receipt is not paid: the refusal stops the job.
        {"QR refused before the payment stops the job unpaid",
         kSampleSale,
         {},
         S::Failed,
         1,
         {0, 0, 0, 2},
         {1, 0, 5},
         qrBeforePayment,
         {{"unknown-commands", "84"}},
         [](const DirectPlanExecutionResult& r, SimLinkScope& link) {
             // The same refusal as in the "QR unknown" row, but now the receipt is unpaid. Five
             // frames (48, three 49, 84) and {0, 0, 0, 2} show that the payment was never tried;
             // its line is 2 and not 1 because the failed step is not its own.
             EXPECT_EQ(r.failedCommandCode, 84);
             EXPECT_TRUE(r.deviceRefusedWithoutErrorCode);
             EXPECT_TRUE(r.advertisingWarnings.empty());
             EXPECT_EQ(link.reg().journal().count("payment"), 0u);
         },
         withAdvertising},
        // An answer without the status field is read as before.
        {"payment answer with the code alone",
         kSampleSale,
         {"cmd=53 action=reply exec=1 data=3009"},
         S::Success,
         0,
         {0, 0, 0, 0},
         {1, 1, 6}},
    };
}

// Each row gets a new log directory, register and link, so the journal counts start from nothing
// and no fault or open receipt carries over. The same table serves both links, which holds them to
// the same results.
void runMatrix(bool overTcp) {
    for (const MatrixCase& c : matrix()) {
        SCOPED_TRACE(std::string(c.name) + (overTcp ? " (TCP)" : " (COM)"));
        test::TempDir logs;
        SimLinkScope link;
        for (const auto& [key, value] : c.state) {
            std::string error;
            // A key the register does not accept ends the whole matrix for this link, not just the
            // row. Going on would test an unprepared register and give misleading failures.
            ASSERT_TRUE(link.reg().setState(key, value, &error)) << error;
        }
        for (const std::string& rule : c.faults) link.control("fault " + rule);
        AppConfig config = overTcp ? link.tcpConfig(logs.path().string()) : link.comConfig(logs.path().string());
        // Set before the row's own changes, so that a row can override it. The empty-unit rows
        // need it, as their retry and their expected warnings use this unit.
        config.defaultUnit = "buc";
        if (c.alterConfig) c.alterConfig(config);
        const PlanRun run = runJob(link, config, c.job, c.alterPlan);
        const DirectPlanExecutionResult& r = run.result;

        EXPECT_EQ(r.finalStatus, c.status) << executionStatusName(r.finalStatus) << ": " << r.message;
        EXPECT_EQ(executionExitCode(r), c.exitCode);
        // Compares the results line by line with the parsed job, so the vector must also have the
        // right length.
        EXPECT_EQ(legacyResultCodes(run.lines, r), c.codes);
        EXPECT_EQ(link.reg().journal().count("receipt-open"), c.journal.opened);
        EXPECT_EQ(link.reg().journal().count("receipt-close"), c.journal.closed);
        EXPECT_EQ(link.reg().journal().count("rx"), c.journal.frames);
        // An ASSERT that fails in there ends only the helper; the log checks and the row's own
        // check below still run.
        expectCommonInvariants(run, link);
        // The operator password never in the clear in the raw exchange log.
        const std::string rawLog = test::readFileBytes(r.rawLogPath);
        // The raw log is searched in two forms, as a tab-delimited field and as a hex dump of the
        // bytes. Masking only one of them would still disclose the value.
        EXPECT_EQ(rawLog.find("\t9517\t"), std::string::npos);
        EXPECT_EQ(rawLog.find("39 35 31 37"), std::string::npos);
        if (c.check) c.check(r, link);
    }
}

TEST(ExecutorMatrix, OverSerial) { runMatrix(false); }
TEST(ExecutorMatrix, OverTcp) { runMatrix(true); }

// A late answer to the step that timed out arrives while the next run
// starts: it is never taken as the answer to that run's first command.
TEST(ExecutorMatrix, LateAnswerIsNotTheNextRunsAnswer) {
    for (const bool overTcp : {false, true}) {
        SCOPED_TRACE(overTcp ? "TCP" : "COM");
        test::TempDir logs;
        SimLinkScope link;
        // 3200 ms is past the 3000 ms that the matrix rows bracket, so the payment times out while
        // its answer is still on the way.
        link.control("fault cmd=53 action=delay ms=3200");
        AppConfig config = overTcp ? link.tcpConfig(logs.path().string()) : link.comConfig(logs.path().string());
        const PlanRun first = runJob(link, config, kSampleSale);
        // The point of the test depends on this timeout. If the first run got its answer in time,
        // nothing would be left over for the second.
        ASSERT_EQ(first.result.finalStatus, S::Unknown);
        // Uses the same link on purpose, so the register and the answer still due carry over from
        // the first run. The matrix does the opposite and starts each row afresh.
        const PlanRun second = runJob(link, config, "examples/pass_through.inp");
        EXPECT_EQ(second.result.finalStatus, S::Success) << second.result.message;
        ASSERT_EQ(second.result.steps.size(), 1u);
        // The plan has a single command, 74, which makes it the first thing sent after the late
        // answer to 53. Taking the one for the other would spoil the result checked here.
        EXPECT_EQ(second.result.steps[0].commandCode, 74);
        EXPECT_TRUE(second.result.steps[0].ok) << second.result.steps[0].message;
    }
}

// The lock is held for the whole plan and every refusal before sending
// leaves the register untouched.
TEST(Executor, RefusalsBeforeSending) {
    test::TempDir logs;
    SimLinkScope link;
    AppConfig config = link.comConfig(logs.path().string());
    // One request is reused for all the cases. Settings or plan are put back before each new
    // defect, so that the expected message comes from that defect alone; confirmed stays true once
    // it has been set.
    DirectPlanExecutionRequest request;
    request.settings = config;
    request.plan = planRealJob(parseJob(jobText(kSampleSale)), printPlanOptionsFromConfig(config));

    DirectPlanExecutionResult r = executeDirectPrintPlan(request, link.link().clock());
    EXPECT_EQ(r.finalStatus, S::Unknown);
    EXPECT_EQ(r.message, "execution not confirmed");
    EXPECT_TRUE(r.errors.empty());
    // The status is Unknown, but the exit code is 2 and not the 11 of an exchange with an
    // uncertain end. A caller can tell from it that nothing reached the register.
    EXPECT_EQ(executionExitCode(r), 2);

    request.confirmed = true;
    request.settings.connectionType = zlv::core::ConnectionKind::Disabled;
    r = executeDirectPrintPlan(request, link.link().clock());
    EXPECT_EQ(r.message, "connectionType must be COM");
    EXPECT_EQ(executionExitCode(r), 2);

    request.settings = link.tcpConfig();
    request.settings.tcpHost = "";
    r = executeDirectPrintPlan(request, link.link().clock());
    EXPECT_EQ(r.message, "tcp host is empty");

    request.settings = config;
    request.settings.datecsProtocolVariant = "Simplified";
    r = executeDirectPrintPlan(request, link.link().clock());
    EXPECT_EQ(r.message, "datecsProtocolVariant must be V1 for direct print plan execution");

    request.settings = config;
    request.plan.jobMode = RealJobMode::CashOperation;
    r = executeDirectPrintPlan(request, link.link().clock());
    // The commands are checked against the job mode before anything is sent. A receipt plan
    // relabelled as a cash operation fails on its first step, 48, and failedCommandCode stays 0
    // because no command was run.
    EXPECT_EQ(r.errors, std::vector<std::string>{"unsupported print plan command code: 48"});
    EXPECT_EQ(r.failedCommandCode, 0);
    EXPECT_EQ(executionExitCode(r), 2);

    request.plan.jobMode = RealJobMode::Receipt;
    request.plan.ok = false;
    request.plan.errors = {{"Line 1: bad price", 0}};
    r = executeDirectPrintPlan(request, link.link().clock());
    // The general message comes first and the planner's own errors follow it, so the reason for
    // the bad plan is not lost.
    EXPECT_EQ(r.errors, (std::vector<std::string>{"print plan is not valid", "Line 1: bad price"}));

    // A request longer than the register takes (213 data bytes): refused
    // before the first command, even when a planner let it through.
    request.plan = planRealJob(parseJob(jobText(kSampleSale)), printPlanOptionsFromConfig(config));
    // The payload is 2 + 209 + 3 = 214 bytes, one more than is allowed. It goes in just before the
    // close, so the check has to look through the whole plan before sending 48; finding it later
    // would leave a receipt open.
    request.plan.steps.insert(request.plan.steps.end() - 1,
                              DatecsPlanStep(84, "4\t" + std::string(209, 'q') + "\t5\t", "T", 3,
                                             DatecsPlanStepKind::AdvertisingQr, "Advertising QR"));
    r = executeDirectPrintPlan(request, link.link().clock());
    EXPECT_EQ(r.errors, std::vector<std::string>{"DATECS command 84 data of 214 bytes is more than the register "
                                                 "takes in one request (at most 213)"});
    EXPECT_EQ(executionExitCode(r), 2);

    // A plan that is valid but has no steps is treated differently from the refusals above: the
    // status is Failed and the exit code 10 instead of 2.
    request.plan = DatecsPrintPlan{};
    request.plan.ok = true;
    r = executeDirectPrintPlan(request, link.link().clock());
    EXPECT_EQ(r.finalStatus, S::Failed);
    EXPECT_EQ(r.message, "direct print plan execution failed");
    EXPECT_EQ(executionExitCode(r), 10);

    // Covers all the cases above together: the serial port was not opened once and no frame was
    // received.
    EXPECT_EQ(link.link().serialOpens, 0);
    EXPECT_EQ(link.reg().journal().count("rx"), 0u);
}

TEST(Executor, PortThatDoesNotOpen) {
    test::TempDir logs;
    SimLinkScope link;
    // Arms the simulated link so that the next attempt to open the serial port fails.
    link.link().failNextSerialOpen = 5;
    AppConfig config = link.comConfig(logs.path().string());
    const PlanRun run = runJob(link, config, kSampleSale);
    const DirectPlanExecutionResult& r = run.result;
    EXPECT_EQ(r.finalStatus, S::Failed);
    EXPECT_EQ(r.failedStepClassification, C::TransportErr);
    EXPECT_EQ(r.stopReason, "COM open failed");
    // The two flags together separate a port that was tried and failed from a run turned down
    // before it got that far.
    EXPECT_TRUE(r.comOpenAttempted);
    EXPECT_FALSE(r.comOpened);
    EXPECT_EQ(executionExitCode(r), 10);
    // The first line gets 3, the result for a connection that could not be opened, and the others
    // 2 as not reached. A step that fails on an open line would give 1 here.
    EXPECT_EQ(legacyResultCodes(run.lines, r), (Codes{3, 2, 2, 2}));
    EXPECT_NE(r.steps[0].message.find("Close Olvetra/vendor software if the port may be busy."), std::string::npos);
    EXPECT_EQ(link.reg().journal().count("rx"), 0u);
}

// Between any two steps of a plan another thread cannot take the device
// lock: at every frame written, a try_lock from a second thread fails.
class LockProbe final : public device::datecs::DeviceLinkProvider {
public:
    // Wraps the simulated provider and passes the calls on, so the run behaves as before while the
    // writes are observed. It keeps a reference, so the inner provider has to outlive it.
    explicit LockProbe(device::datecs::DeviceLinkProvider& inner) : inner_(inner) {}
    int writes = 0;
    int lockFree = 0;

    // The inner clock is passed through so that the session's timeouts stay on the simulated time.
    const Clock& clock() const override { return inner_.clock(); }
    platform::LinkOpenResult openSerial(const std::string& port, std::int32_t baud, std::int32_t readMs,
                                        std::int32_t writeMs) override {
        return wrap(inner_.openSerial(port, baud, readMs, writeMs));
    }
    platform::LinkOpenResult openTcp(const std::string& host, std::int32_t port, std::int32_t connectMs,
                                     std::int32_t receiveMs, std::int32_t sendMs) override {
        return wrap(inner_.openTcp(host, port, connectMs, receiveMs, sendMs));
    }
    bool startNetwork(std::uint32_t& code) override { return inner_.startNetwork(code); }
    void stopNetwork() override { inner_.stopNetwork(); }
    std::string systemErrorText(std::uint32_t code) override { return inner_.systemErrorText(code); }

private:
    // Stands between the session and the real connection. It owns the inner connection but only
    // refers to the probe, so the probe must live longer than the connections it hands out.
    class Connection final : public platform::DeviceConnection {
    public:
        Connection(LockProbe& probe, std::unique_ptr<platform::DeviceConnection> inner)
            : probe_(probe), inner_(std::move(inner)) {}
        platform::LinkIoResult write(std::span<const std::uint8_t> bytes, std::int32_t timeoutMs) override {
            ++probe_.writes;
            // The attempt has to come from a second thread, because calling try_lock on a thread
            // that already holds the mutex is undefined for a standard mutex. The async policy is
            // given because the default one may run the work on the calling thread when get() is
            // called.
            const bool taken = std::async(std::launch::async, [] {
                                   if (!device::datecs::deviceIoMutex().try_lock()) return false;
                                   // Released at once, so that a successful attempt does not block
                                   // the executor and turn a failed check into a hang.
                                   device::datecs::deviceIoMutex().unlock();
                                   return true;
                               }).get();
            // Counted on the writing thread after get() has returned, so the plain int counters
            // need no protection of their own.
            if (taken) ++probe_.lockFree;
            return inner_->write(bytes, timeoutMs);
        }
        platform::LinkIoResult read(std::vector<std::uint8_t>& out, std::int32_t maxBytes,
                                    std::int32_t timeoutMs) override {
            return inner_->read(out, maxBytes, timeoutMs);
        }
        void discardInput() override { inner_->discardInput(); }
        void close() override { inner_->close(); }

    private:
        LockProbe& probe_;
        std::unique_ptr<platform::DeviceConnection> inner_;
    };

    platform::LinkOpenResult wrap(platform::LinkOpenResult open) {
        // A failed open has no connection and goes back unchanged with its error details.
        // Otherwise the old pointer is moved into the wrapper before the result is assigned, so
        // ownership is never shared.
        if (open.connection) open.connection = std::make_unique<Connection>(*this, std::move(open.connection));
        return open;
    }

    device::datecs::DeviceLinkProvider& inner_;
};

TEST(Executor, HoldsTheDeviceLockForTheWholePlan) {
    test::TempDir logs;
    SimLinkScope link;
    LockProbe probe(link.link());
    // Puts the probe in the place of the simulated link for this scope. It is declared after the
    // link and the probe, so it is destroyed before them and leaves no provider in use that no
    // longer exists.
    device::datecs::ScopedDeviceLinkProvider scope(probe);
    const PlanRun run = runJob(link, link.comConfig(logs.path().string()), kSampleSale);
    EXPECT_EQ(run.result.finalStatus, S::Success);
    // One write for each of the six commands. It also proves that the probe was really in the
    // path; with no writes the zero below would mean nothing.
    EXPECT_EQ(probe.writes, 6);
    EXPECT_EQ(probe.lockFree, 0);
    // And it is free again afterwards.
    EXPECT_TRUE(std::async(std::launch::async, [] {
                    if (!device::datecs::deviceIoMutex().try_lock()) return false;
                    device::datecs::deviceIoMutex().unlock();
                    return true;
                }).get());
}

// The delay is waited before every command but the first, on the line's
// clock: five pauses between the six commands of the sample receipt.
TEST(Executor, InterCommandDelay) {
    for (const bool overTcp : {false, true}) {
        SCOPED_TRACE(overTcp ? "TCP" : "COM");
        // Index 0 holds the time without a delay and index 1 the time with 40 ms. Comparing the
        // two cancels out what the exchange itself costs.
        std::int64_t elapsed[2] = {0, 0};
        for (const int delay : {0, 40}) {
            test::TempDir logs;
            SimLinkScope link;
            AppConfig config = overTcp ? link.tcpConfig(logs.path().string()) : link.comConfig(logs.path().string());
            config.interCommandDelayMs = delay;
            // Read from the simulated time, so neither a busy test machine nor the real length of
            // the run affects the result.
            const std::int64_t before = link.time().steadyMs();
            const PlanRun run = runJob(link, config, kSampleSale);
            EXPECT_EQ(run.result.finalStatus, S::Success);
            EXPECT_EQ(run.result.interCommandDelayMsApplied, delay);
            elapsed[delay == 0 ? 0 : 1] = link.time().steadyMs() - before;
        }
        EXPECT_GE(elapsed[1] - elapsed[0], 5 * 40);
        // The bounds are 200 and 230 ms. A sixth pause, before the first command or after the
        // last, would make 240 and be caught here, while a lost one would give 160 and fail the
        // lower bound.
        EXPECT_LT(elapsed[1] - elapsed[0], 5 * 40 + 30);
    }
}

}  // namespace
}  // namespace zlv::core
