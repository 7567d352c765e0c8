// The device checks against the simulated register on its stepped clock:
// parameter and VAT reads with the answers a register can give, the Z
// deadline at and around 24 hours (also over the spring clock change), the
// preflight verdicts with their PREFLIGHT line, the inspection, the
// time-change and Z-report plans, and the known-good smoke test. Every test
// also checks the register's journal: nothing but reads reached it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/checks/device_parameters.h"
#include "core/checks/inspection.h"
#include "core/checks/preflight.h"
#include "core/checks/preflight_report.h"
#include "core/checks/smoke_preview.h"
#include "core/checks/time_change_plan.h"
#include "core/checks/vat_rates.h"
#include "core/checks/z_deadline.h"
#include "core/checks/z_report_plan.h"
#include "core/util/path.h"
#include "device/datecs/command_exchange.h"
#include "device/datecs/device_io.h"
#include "tests/core/checks/register_support.h"
#include "tests/support/test_support.h"
#include "tools/sim/sim_time.h"

namespace {

using namespace zlv::core;
namespace dd = zlv::device::datecs;
namespace sim = zlv::sim;
using checks_test::expectOnlyReads;
using checks_test::receivedCommands;
using checks_test::replyOnce;
using zlv::devicelink_test::SimLinkScope;

// Turns a wall-clock date and time into the seconds the simulated clock works with, so the tests
// can add and subtract plain seconds.
std::int64_t at(int y, int mo, int d, int h, int mi, int s) { return sim::civilToSeconds({y, mo, d, h, mi, s}); }

TEST(RegisterParameters, ReadsOfTheDefaultRegister) {
    SimLinkScope sim;
    const AppConfig config = sim.comConfig();
    const DeviceParameterRead dfr = readDfrNeeded(config, "t");
    EXPECT_TRUE(dfr.exchangeOk);
    EXPECT_TRUE(dfr.commandAllowed);
    // The request holds the parameter name, the index and a value, each ended by a tab. Index and
    // value stay empty here; an indexed read looks like "valVat\t3\t\t".
    EXPECT_EQ(dfr.requestData, "DFR_needed\t\t\t");
    EXPECT_TRUE(dfr.readOnlyRequest);
    EXPECT_EQ(dfr.responseData, "0\t0\t");
    EXPECT_EQ(dfr.flag, DeviceParameterFlag::Off);
    EXPECT_EQ(readFiscalized(config, "t").flag, DeviceParameterFlag::On);
    // In the default state Block24h answers with an empty value. The exchange itself works, so the
    // evaluation reports "empty_value" and not a transport failure.
    const DeviceParameterRead block = readBlock24h(config, "t");
    EXPECT_EQ(block.flag, DeviceParameterFlag::Unknown);
    EXPECT_EQ(evaluateZReportDeadline(block, false, {}).reason, "empty_value");
    EXPECT_EQ(receivedCommands(sim.reg()), (std::vector<int>{255, 255, 255}));
    expectOnlyReads(sim.reg());
}

// The first field is normally the error code and the second the value. A zero code gives Success
// even when the value is missing, -112202 means out of range and another non-zero code is a device
// error. A first field that is no number is taken as the value itself, as in "ABC\tx". Control
// characters vanish without splitting, so "1\r\n2" becomes "12", which is neither 0 nor 1 and
// leaves the flag Unknown.
TEST(RegisterParameters, AnswersAsTheRegisterSendsThem) {
    struct Case {
        std::string data;
        DeviceParameterReadStatus status;
        const char* value;
        DeviceParameterFlag flag;
    };
    using S = DeviceParameterReadStatus;
    using F = DeviceParameterFlag;
    const std::vector<Case> cases = {
        {"-112202\t", S::OutOfRange, "", F::Unknown},  {"1\t", S::DeviceError, "", F::Unknown},
        {"0\t1\t\r\n", S::Success, "1", F::On},        {"0", S::Success, "", F::Unknown},
        {"ABC\tx", S::Success, "ABC", F::Unknown},     {"", S::Unavailable, "", F::Unknown},
        {"0\t1\r\n2\t", S::Success, "12", F::Unknown},
    };
    for (const Case& c : cases) {
        // A fresh register for each case keeps the canned reply and the journal of one case away
        // from the next.
        SimLinkScope sim;
        replyOnce(sim, 255, c.data);
        const DeviceParameterRead read = readDfrNeeded(sim.comConfig(), "t");
        // The raw answer is kept byte for byte; cleaning applies to the parsed value alone.
        EXPECT_EQ(read.responseData, c.data);
        EXPECT_EQ(read.answer.status, c.status) << checks_test::hexOf(c.data);
        EXPECT_EQ(read.answer.value, c.value) << checks_test::hexOf(c.data);
        EXPECT_EQ(read.flag, c.flag) << checks_test::hexOf(c.data);
        expectOnlyReads(sim.reg());
    }
}

// Two failures that must stay apart: a configuration that is refused before anything is sent, and
// a register that gets the request but stays silent. Both leave exchangeOk false, so
// commandAllowed is what separates them.
TEST(RegisterParameters, RefusedOrSilent) {
    SimLinkScope sim;
    AppConfig wrong = sim.comConfig();
    wrong.deviceManufacturer = "OTHER";
    const DeviceParameterRead refused = readBlock24h(wrong, "t");
    EXPECT_FALSE(refused.commandAllowed);
    EXPECT_FALSE(refused.exchangeOk);
    EXPECT_EQ(refused.answer.status, DeviceParameterReadStatus::Unavailable);
    // The clock is passed as known, yet the reason names the refused read: a failed Block24h read
    // is reported before the clock matters.
    EXPECT_EQ(evaluateZReportDeadline(refused, true, {}).reason, "command_not_allowed");
    EXPECT_TRUE(receivedCommands(sim.reg()).empty());

    sim.control("fault cmd=255 action=noanswer");
    const DeviceParameterRead silent = readBlock24h(sim.comConfig(), "t");
    EXPECT_TRUE(silent.commandAllowed);
    EXPECT_FALSE(silent.exchangeOk);
    EXPECT_TRUE(silent.responseData.empty());
    EXPECT_EQ(evaluateZReportDeadline(silent, true, {}).reason, "transport_failure");
}

// The last index is inclusive: 6 reads indexes 0 to 6 and 20 reads 0 to 20, so 7 + 21 gives 28
// answers. Asking for Block24h this way adds nothing, neither an answer nor a request. The calls
// append to the same three vectors, which keeps codes, requests and answers in step.
TEST(RegisterParameters, DiscoveryReadsEveryIndex) {
    SimLinkScope sim;
    sim.control("set units buc,kg");
    std::vector<std::int32_t> codes;
    std::vector<std::string> requests;
    std::vector<DeviceParameterAnswer> answers;
    discoverParameterValues(sim.comConfig(), DeviceParameter::valVat, 6, "t", codes, requests, answers);
    discoverParameterValues(sim.comConfig(), DeviceParameter::Unit_name, 20, "t", codes, requests, answers);
    discoverParameterValues(sim.comConfig(), DeviceParameter::Block24h, 3, "t", codes, requests, answers);
    ASSERT_EQ(answers.size(), 28u);
    EXPECT_EQ(requests[3], "valVat\t3\t\t");
    EXPECT_EQ(formatValVatDiscovery(answers), "0=20.00 1=8.00 2=0.00 3=100.00 4=100.01 5=100.01 6=100.01");
    // Positions 0 to 6 belong to valVat, so position 8 is Unit_name index 1, the second of the two
    // units set above.
    EXPECT_EQ(answers[8].value, "kg");
    EXPECT_EQ(answers[27].status, DeviceParameterReadStatus::OutOfRange);  // Unit_name 20: past the table
    EXPECT_EQ(answers[27].index, 20);
    EXPECT_EQ(receivedCommands(sim.reg()), std::vector<int>(28, 255));
    EXPECT_FALSE(hasNonReadOnlyCommand(codes));
    expectOnlyReads(sim.reg());
}

TEST(RegisterVatRates, AnswersOfTheRegister) {
    {
        SimLinkScope sim;
        const VatRatesRead read = readVatRates(sim.comConfig(), "t");
        ASSERT_TRUE(read.ok) << read.message;
        // Rates are held as whole hundredths of a percent, so 20.00 is 2000. The special values
        // 100.00 and 100.01 stand for an exempt and a disabled group.
        EXPECT_EQ(read.taxes[0].hundredths, 2000);
        EXPECT_EQ(read.taxes[3].state, VatRateState::Exempt);
        EXPECT_EQ(read.taxes[6].state, VatRateState::Disabled);
        EXPECT_EQ(read.message, read.exchange.message);
        EXPECT_FALSE(read.txHex.empty());
        EXPECT_FALSE(read.rxHex.empty());
        EXPECT_EQ(receivedCommands(sim.reg()), std::vector<int>{50});
    }
    struct Case {
        std::string data;
        bool parsed;
        std::int32_t taxA;
        VatRateState stateA;
    };
    // The text ".5" is half a percent and gives 50. A rate of 150.00 is converted to 15000 but is
    // Invalid, and one such rate makes the whole read fail. A number too large for 32-bit
    // hundredths also fails and leaves 0. In the last case the leading zero is the error code and
    // TaxA is the 19.00 after it, with its line break dropped.
    const std::vector<Case> cases = {
        {"0\t19\t9\t0\t10000\t10001\t10001\t10001\t", true, 0, VatRateState::Enabled},  // start 0: the code is TaxA
        {".5\t9.00\t0.00\t100.00\t100.01\t100.01\t100.01", true, 50, VatRateState::Enabled},
        {"150.00\t9.00\t0.00\t100.00\t100.01\t100.01\t100.01", false, 15000, VatRateState::Invalid},
        {"99999999999.00\t9.00\t0.00\t100.00\t100.01\t100.01\t100.01", false, 0, VatRateState::Invalid},
        {"0\t19.00\r\n\t9.00\t0.00\t100.00\t100.01\t100.01\t100.01", true, 1900, VatRateState::Enabled},
    };
    for (const Case& c : cases) {
        SimLinkScope sim;
        replyOnce(sim, 50, c.data);
        const VatRatesRead read = readVatRates(sim.comConfig(), "t");
        EXPECT_EQ(read.parsed, c.parsed) << checks_test::hexOf(c.data);
        EXPECT_EQ(read.ok, c.parsed);
        EXPECT_EQ(read.taxes[0].hundredths, c.taxA) << checks_test::hexOf(c.data);
        EXPECT_EQ(read.taxes[0].state, c.stateA);
        expectOnlyReads(sim.reg());
    }
    // Silence must differ from a refusal: the command was allowed, but nothing was exchanged and
    // the raw answer stays empty.
    SimLinkScope silent;
    silent.control("fault cmd=50 action=noanswer");
    const VatRatesRead none = readVatRates(silent.comConfig(), "t");
    EXPECT_FALSE(none.ok);
    EXPECT_FALSE(none.exchanged);
    EXPECT_TRUE(none.commandAllowed);
    EXPECT_TRUE(none.raw.empty());
    EXPECT_EQ(none.message, none.exchange.message);
}

// The register's clock (command 62) and Block24h read the way the start
// admission and the inspection read them.
ZReportDeadlineEvaluation deadlineNow(SimLinkScope& sim) {
    const dd::DatecsCommandExchangeResult clock = dd::exchangeDatecsCommandForSettings(sim.comConfig(), "t");
    // A reading counts as known when parsing was both attempted and successful. With a silent
    // clock the evaluation is told that the time is unknown, so the default reading is not taken
    // for a real time.
    const bool known = clock.clockParseAttempted && clock.clockParse.reading.parsed;
    return evaluateZReportDeadline(readBlock24h(sim.comConfig(), "t"), known, clock.clockParse.reading);
}

// The deadline is the opening time plus 24 hours: a shift opened on 19 January at 09:00:01 is due
// on 20 January at 09:00:01. The first check stands one second before it, the second exactly on it
// and the third almost a day past it.
TEST(RegisterZDeadline, AtBeforeAndAfterTwentyFourHours) {
    SimLinkScope sim;
    sim.time().setLocalSeconds(at(2026, 1, 20, 9, 0, 0));
    sim.control("set shift-opened-at 2026-01-19T09:00:01");
    ZReportDeadlineEvaluation e = deadlineNow(sim);
    EXPECT_EQ(e.state, ZRequirementState::Clear) << e.reason;
    EXPECT_EQ(e.deadline.deviceLocalIso, "2026-01-20T09:00:01");
    sim.time().setLocalSeconds(at(2026, 1, 20, 9, 0, 1));
    e = deadlineNow(sim);
    EXPECT_EQ(e.state, ZRequirementState::Required) << e.reason;  // equal counts as reached
    sim.time().setLocalSeconds(at(2026, 1, 21, 9, 0, 0));
    EXPECT_EQ(deadlineNow(sim).state, ZRequirementState::Required);
    expectOnlyReads(sim.reg());
}

TEST(RegisterZDeadline, AcrossTheSpringClockChange) {
    // The shift opens on the last Saturday of March; the clock goes from
    // 03:00 to 04:00 that night and the register's clock carries " DST".
    SimLinkScope sim;
    sim.time().setLocalSeconds(at(2026, 3, 28, 12, 0, 0));
    sim.control("set shift-opened-at 2026-03-28T12:00:00");
    // One second before noon on the next day. Because an hour was skipped in the night, just
    // 22:59:59 has really passed since the opening.
    sim.time().setLocalSeconds(at(2026, 3, 29, 11, 59, 59));
    ZReportDeadlineEvaluation e = deadlineNow(sim);
    EXPECT_TRUE(e.deviceClockKnown);
    EXPECT_EQ(e.deviceClock.deviceLocalIso, "2026-03-29T11:59:59");
    EXPECT_EQ(e.state, ZRequirementState::Clear) << e.reason;
    sim.time().advanceMs(1000);
    e = deadlineNow(sim);
    // The deadline follows the wall clock: at 12:00:00 it is reached after 23 real hours. Counting
    // elapsed time instead would place it at 13:00.
    EXPECT_EQ(e.state, ZRequirementState::Required) << e.reason;
    expectOnlyReads(sim.reg());
}

// Joins the contents of the files in the log folder. Directory order is not defined, so a search
// in the result should look for text that lies within one file.
std::string rawLogText(const zlv::test::TempDir& logs) {
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(logs.path()))
        all += zlv::test::readFileBytes(entry.path());
    return all;
}

// Blocked needs a positive finding, such as an open receipt, a due Z report, no paper or an open
// cover. A missing or unreadable answer leads to NeedsReview, and to Failed when the three reads
// are all silent. A finding outranks a gap: with an open receipt the verdict is Blocked even if
// command 74 or 76 brings no usable answer.
TEST(RegisterPreflight, Verdicts) {
    struct Case {
        const char* name;
        std::vector<std::string> controls;
        PreflightVerdict verdict;
        std::vector<std::string> warnings;
        std::string blockers = "1 ReceiptStatusBlocked/-111026";  // of a Blocked verdict
    };
    // The drift limit passed below is 15 minutes and must be exceeded: 10:40:30 against 10:20:30
    // is 20 minutes and warns, while exactly 15 minutes gives no warning. Drift never changes the
    // verdict in these cases.
    const std::vector<Case> cases = {
        {"clean", {}, PreflightVerdict::Allow, {}},
        {"receipt open", {"set receipt fiscal"}, PreflightVerdict::Blocked, {}},
        {"receipt open, status silent",
         {"set receipt fiscal", "fault cmd=74 action=noanswer"},
         PreflightVerdict::Blocked,
         {}},
        {"not fiscalised",
         {"set fiscalised 0"},
         PreflightVerdict::NeedsReview,
         {"Device is not fiscalized (byte 5 bit 3 clear); it prints service documents, not fiscal receipts."}},
        {"clock silent",
         {"fault cmd=62 action=noanswer"},
         PreflightVerdict::NeedsReview,
         {"One or more preflight exchanges did not complete successfully.", "Device clock could not be parsed."}},
        {"receipt answer unreadable",
         {"fault cmd=76 action=badbcc"},
         PreflightVerdict::NeedsReview,
         {"One or more preflight exchanges did not complete successfully.",
          "Receipt status mapping is pending confirmation."}},
        {"clock 20 minutes ahead",
         {"set clock 2025-01-15T10:40:30"},
         PreflightVerdict::Allow,
         {"ClockDriftTooLarge/-111025 command=62 driftMinutesAbs=20 (advisory; does not block fiscal sale)"}},
        {"clock 15 minutes ahead", {"set clock 2025-01-15T10:35:30"}, PreflightVerdict::Allow, {}},
        {"silent",
         {"fault cmd=62 action=noanswer", "fault cmd=74 action=noanswer", "fault cmd=76 action=noanswer"},
         PreflightVerdict::Failed,
         {}},
        // A due Z report refuses the fiscal receipt.
        {"Z report due",
         {"set shift-opened-at 2025-01-14T09:00:00"},
         PreflightVerdict::Blocked,
         {},
         "1 ZReportRequired24h/-111024"},
        {"Z report due and receipt open",
         {"set shift-opened-at 2025-01-14T09:00:00", "set receipt fiscal"},
         PreflightVerdict::Blocked,
         {},
         "2 ReceiptStatusBlocked/-111026 ZReportRequired24h/-111024"},
        // An error answer to 76 proves no receipt closed; open status bits still block.
        {"receipt read answered with an error",
         {"fault cmd=76 action=error code=-111018"},
         PreflightVerdict::NeedsReview,
         {"Receipt status mapping is pending confirmation."}},
        {"receipt read answered with an error, status open",
         {"set receipt fiscal", "fault cmd=76 action=error code=-111018"},
         PreflightVerdict::Blocked,
         {}},
        // A status condition listed as blocking blocks; near paper end is a warning.
        {"paper end", {"set paper-end 1"}, PreflightVerdict::Blocked, {}, "1 END_OF_PAPER/0"},
        {"cover open", {"set cover-open 1"}, PreflightVerdict::Blocked, {}, "1 COVER_OPEN/0"},
        {"near paper end", {"set near-paper-end 1"}, PreflightVerdict::Allow, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimLinkScope sim;
        for (const auto& line : c.controls) sim.control(line);
        zlv::test::TempDir logs;
        // A separate log folder for each case, so the PREFLIGHT line found below comes from this
        // run and not from an earlier case.
        AppConfig config = sim.comConfig(zlv::core::pathToUtf8(logs.path()));
        config.datecsProtocolVariant = "Simplified";  // the preflight speaks V1 whatever is configured
        const DatecsPreflightResult r = runDatecsPreflight(config, "shop.cfg", 15);
        EXPECT_EQ(r.result, c.verdict);
        EXPECT_EQ(r.warnings, c.warnings);
        EXPECT_EQ(r.clockExchange.protocolVariant, "V1");
        // The three commands are sent in this order in each case; a silent or failing one does not
        // stop the rest.
        EXPECT_EQ(receivedCommands(sim.reg()), (std::vector<int>{62, 74, 76}));
        expectOnlyReads(sim.reg());
        const std::string raw = rawLogText(logs);
        // Rebuilt from the expected verdict, so the log line and the returned result are checked
        // against each other. Just Allow gives "yes", and the blocker list is printed for Blocked
        // alone, otherwise "0".
        const std::string line =
            " PREFLIGHT result=" + preflightVerdictName(c.verdict) +
            " allowedToStartFiscalReceipt=" + (c.verdict == PreflightVerdict::Allow ? "yes" : "no") +
            " blockers=" + (c.verdict == PreflightVerdict::Blocked ? c.blockers : std::string("0")) +
            " rawLogPath=" + r.clockExchange.rawLogPath + "\r\n";
        // The match stops before the last digit of the seconds, so a stamp from 10:20:30 to
        // 10:20:39 passes while the clock steps forward during the reads.
        EXPECT_NE(raw.find("2025-01-15T10:20:3"), std::string::npos);
        EXPECT_NE(raw.find(line), std::string::npos) << raw;
        // The line stands between blocks, never inside one.
        EXPECT_NE(raw.find("stepIndex=-1\r\n20"), std::string::npos);
    }
}

// Settings are checked before the port is used. The verdict is Failed, as with a silent register,
// but evaluated stays false, and neither a request nor a log file appears.
TEST(RegisterPreflight, UnusableSettingsSendNothing) {
    SimLinkScope sim;
    zlv::test::TempDir logs;
    AppConfig config = sim.comConfig(zlv::core::pathToUtf8(logs.path()));
    config.deviceManufacturer = "OTHER";
    const DatecsPreflightResult r = runDatecsPreflight(config, "shop.cfg", 15);
    EXPECT_EQ(r.result, PreflightVerdict::Failed);
    EXPECT_FALSE(r.evaluated);
    EXPECT_EQ(r.errors,
              (std::vector<std::string>{"DATECS COM config validation failed", "deviceManufacturer must be DATECS"}));
    EXPECT_TRUE(receivedCommands(sim.reg()).empty());
    EXPECT_TRUE(std::filesystem::is_empty(logs.path()));
    const std::string report = formatPreflightSafetyReport(r);
    EXPECT_NE(report.find("[Raw logs]\nrawLogPath=\n"), std::string::npos);
}

// The first phase sends seven reads: identity, status, receipt, clock and three parameters. The
// follow-up adds 29, which gives the 36 seen by the register. A new read in the inspection changes
// these totals and the one in the TCP test below.
TEST(RegisterInspection, ReadyRegisterSendsThirtySixReads) {
    SimLinkScope sim;
    const CashRegisterInspectionResult r = inspectCashRegister(sim.comConfig());
    EXPECT_TRUE(r.identified);
    EXPECT_TRUE(r.connected);
    EXPECT_EQ(r.readiness, "ready");
    EXPECT_EQ(r.model, "DP-25X");
    EXPECT_EQ(r.ecc, "02517985");
    EXPECT_EQ(r.zCurrentState, ZRequirementState::Clear);
    EXPECT_TRUE(r.fiscalizedKnown);
    EXPECT_TRUE(r.fiscalized);
    EXPECT_TRUE(r.receiptStatusKnown);
    EXPECT_FALSE(r.receiptStatus.receiptOpen);
    EXPECT_TRUE(r.followUp.ok);
    EXPECT_EQ(r.followUp.commandsSent.size(), 29u);
    EXPECT_FALSE(hasNonReadOnlyCommand(r.followUp.commandsSent));
    const std::vector<int> received = receivedCommands(sim.reg());
    EXPECT_EQ(received.size(), 36u);
    // The first phase has a fixed order. Tests that place a fault on the nth command 255 depend on
    // it.
    EXPECT_EQ(std::vector<int>(received.begin(), received.begin() + 7),
              (std::vector<int>{90, 74, 76, 62, 255, 255, 255}));
    expectOnlyReads(sim.reg());
    EXPECT_NE(r.keyValueText.find("z.current: Clear\nz.cmd74Required: 0\nz.dfr: 0\n"), std::string::npos);
    EXPECT_NE(r.keyValueText.find("valVat: 0=20.00 1=8.00"), std::string::npos);
    EXPECT_NE(r.keyValueText.find("cmd50.raw: "), std::string::npos);
}

// A due Z report gives "z_required" and an unreadable source gives "z_unknown". DFR_needed being
// On is not enough for either: it is already On once a shift is open, and the register stays ready
// until the 24 hours are over.
TEST(RegisterInspection, ZStates) {
    {
        SCOPED_TRACE("command 74 says the 24 hours are over");
        SimLinkScope sim;
        // The simulated clock starts at 10:20:30 on 15 January, so this shift is 24 hours, 20
        // minutes and 30 seconds old.
        sim.control("set shift-opened-at 2025-01-14T10:00:00");
        const CashRegisterInspectionResult r = inspectCashRegister(sim.comConfig());
        EXPECT_TRUE(r.zCommand74Required);
        EXPECT_EQ(r.dfrNeeded, DeviceParameterFlag::On);
        EXPECT_EQ(r.block24hState, ZRequirementState::Required);
        EXPECT_EQ(r.readiness, "z_required");
        EXPECT_EQ(r.notes, std::vector<std::string>{"z_required"});
        expectOnlyReads(sim.reg());
    }
    {
        SCOPED_TRACE("DFR_needed unreadable");
        SimLinkScope sim;
        // The second command 255 is the DFR_needed read, so nth=2 silences that one and leaves the
        // other parameters readable.
        sim.control("fault cmd=255 nth=2 action=noanswer");
        const CashRegisterInspectionResult r = inspectCashRegister(sim.comConfig());
        EXPECT_FALSE(r.dfrRead);
        EXPECT_EQ(r.readiness, "z_unknown");
    }
    {
        SCOPED_TRACE("shift open, deadline not reached");
        SimLinkScope sim;
        // Opened at 08:00 the same day, so the deadline lies at 08:00 on the next day.
        sim.control("set shift-opened-at 2025-01-15T08:00:00");
        const CashRegisterInspectionResult r = inspectCashRegister(sim.comConfig());
        EXPECT_EQ(r.dfrNeeded, DeviceParameterFlag::On);
        EXPECT_EQ(r.block24hState, ZRequirementState::Clear);
        EXPECT_EQ(r.readiness, "ready");
    }
}

TEST(RegisterInspection, NotFiscalisedIsNotedByBothSources) {
    SimLinkScope sim;
    sim.control("set fiscalised 0");
    const CashRegisterInspectionResult r = inspectCashRegister(sim.comConfig());
    EXPECT_TRUE(r.fiscalizedKnown);
    EXPECT_FALSE(r.fiscalized);
    // The note is expected twice: duplicates from the two sources are kept, so code that reads the
    // notes must not take one entry as the full count.
    EXPECT_EQ(std::count(r.notes.begin(), r.notes.end(), "not_fiscalized"), 2);
    EXPECT_TRUE(r.lastDeviceError.empty());
    expectOnlyReads(sim.reg());
}

TEST(RegisterInspection, PortThatOpensButNeverAnswers) {
    SimLinkScope sim;
    // With count=* the fault stays for each further request; without it a fault is used up by one
    // answer, and a repeated read would succeed.
    for (const int cmd : {90, 74, 76, 62}) sim.control("fault cmd=" + std::to_string(cmd) + " action=noanswer count=*");
    const CashRegisterInspectionResult r = inspectCashRegister(sim.comConfig());
    EXPECT_FALSE(r.identified);
    // Connected means that the port opened, even though nothing answered on it. Identified needs
    // an answer to command 90.
    EXPECT_TRUE(r.connected);
    EXPECT_EQ(r.readiness, "z_unknown");
    EXPECT_EQ(r.lastDeviceError, r.identity.message);
    EXPECT_FALSE(r.lastDeviceError.empty());
    EXPECT_EQ(receivedCommands(sim.reg()), (std::vector<int>{90, 74, 76, 62}));  // no 255, no 50
}

// The fault covers one answer, so the repeated command 90 succeeds and the inspection goes on as
// usual. That makes 37 requests, one more than the 36 of a normal run. Over the serial port a
// silent 90 is not repeated, as the test before shows.
TEST(RegisterInspection, SecondTcpIdentityRead) {
    SimLinkScope sim;
    sim.control("fault cmd=90 action=noanswer");
    const CashRegisterInspectionResult r = inspectCashRegister(sim.tcpConfig());
    EXPECT_TRUE(r.identified);
    EXPECT_EQ(r.configuredPort, "127.0.0.1:3999");
    EXPECT_EQ(r.baud, 0);
    const std::vector<int> received = receivedCommands(sim.reg());
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received[0], 90);
    EXPECT_EQ(received[1], 90);
    EXPECT_EQ(received.size(), 37u);
    expectOnlyReads(sim.reg());
}

// The validation message takes the place of the readiness word. The information text is still
// filled, so a caller can show it without a connection.
TEST(RegisterInspection, DisabledConnectionOpensNothing) {
    SimLinkScope sim;
    AppConfig config = sim.comConfig();
    config.connectionType = zlv::core::ConnectionKind::Disabled;
    const CashRegisterInspectionResult r = inspectCashRegister(config);
    EXPECT_FALSE(r.connected);
    EXPECT_EQ(r.readiness, "invalid DATECS COM config");
    EXPECT_NE(r.keyValueText.find("DATECS device information"), std::string::npos);
    EXPECT_EQ(sim.link().serialOpens, 0);
}

// The empty reply is used up by the first receipt read. The follow-up asks command 76 again, and
// its answer supplies the receipt state that was missing.
TEST(RegisterInspection, ReceiptStateFromTheFollowUp) {
    SimLinkScope sim;
    replyOnce(sim, 76, "");  // the first 76 answers without content
    sim.control("set receipt fiscal");
    const CashRegisterInspectionResult r = inspectCashRegister(sim.comConfig());
    EXPECT_TRUE(r.receiptStatusKnown);
    EXPECT_TRUE(r.receiptStatus.receiptOpen);
}

// An error answer to 76, in the first read and the follow-up, reads no
// receipt state: the card never says "no open receipt" on it.
TEST(RegisterInspection, AnErrorAnswerToTheReceiptReadIsNoReceiptState) {
    SimLinkScope sim;
    sim.control("fault cmd=76 action=error code=-111018 count=*");
    const CashRegisterInspectionResult r = inspectCashRegister(sim.comConfig());
    // Answered and known are separate facts: an error code is an answer, but it tells nothing
    // about a receipt.
    EXPECT_TRUE(r.command76Answered);
    EXPECT_FALSE(r.receiptStatusKnown);
}

std::string registerIso(std::int64_t seconds) { return sim::isoText(seconds); }

// Going forward, exactly 86400 seconds is still allowed and one more is blocked. Going back 600
// seconds targets 10:10:30: a last document at 10:15:00 blocks it, one at 10:10:30 does not, and
// an unknown one blocks as well. A due Z report blocks even a one-second step, and without the
// register's clock the plan asks for review.
TEST(RegisterTimeChange, PlansAgainstTheRegisterClock) {
    // This must equal the clock the simulated register starts with, because the targets below are
    // offsets from it.
    const std::int64_t now = at(2025, 1, 15, 10, 20, 30);
    struct Case {
        const char* name;
        std::int64_t target;
        const char* lastDocument;
        std::vector<std::string> controls;
        TimeChangeDecisionKind decision;
    };
    const std::vector<Case> cases = {
        {"one second ahead", now + 1, "", {}, TimeChangeDecisionKind::AllowedForDryRunOnly},
        {"a day ahead", now + 86400, "", {}, TimeChangeDecisionKind::AllowedForDryRunOnly},
        {"a day and a second ahead", now + 86401, "", {}, TimeChangeDecisionKind::BlockedForwardMoreThan24Hours},
        {"back before the last document",
         now - 600,
         "2025-01-15 10:15:00",
         {},
         TimeChangeDecisionKind::BlockedBackwardBeforeLastDocument},
        {"back to the last document",
         now - 600,
         "2025-01-15 10:10:30",
         {},
         TimeChangeDecisionKind::AllowedForDryRunOnly},
        {"back, last document unknown", now - 600, "", {}, TimeChangeDecisionKind::BlockedBackwardLastDocumentUnknown},
        {"Z due",
         now + 1,
         "",
         {"set shift-opened-at 2025-01-14T10:00:00"},
         TimeChangeDecisionKind::BlockedZReportRequired},
        {"clock silent", now + 1, "", {"fault cmd=62 action=noanswer"}, TimeChangeDecisionKind::NeedsReview},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimLinkScope sim;
        for (const auto& line : c.controls) sim.control(line);
        TimeChangeSafetyOptions options;
        options.dateTimeText = registerIso(c.target);
        options.lastDocumentTime = c.lastDocument;
        const TimeChangeSafetyPlan plan = runTimeChangeSafetyPlan(sim.comConfig(), "shop.cfg", options);
        EXPECT_EQ(plan.decision.decision, c.decision) << formatTimeChangeSafetyPlan(plan);
        // Even the decision that allows a change allows it for a dry run, never for real
        // execution.
        EXPECT_FALSE(plan.decision.allowedForRealExecution);
        EXPECT_EQ(receivedCommands(sim.reg()), (std::vector<int>{62, 74, 76}));
        expectOnlyReads(sim.reg());
    }
}

// Both times are checked before the register is asked. 31 April and 30 February have the right
// format but do not exist. The target in the first call is valid, so its single error belongs to
// the last document time.
TEST(RegisterTimeChange, BadInputReachesNothing) {
    SimLinkScope sim;
    TimeChangeSafetyOptions options;
    options.dateTimeText = "2025-01-15 10:30:00";
    options.lastDocumentTime = "31.04.2025 10:00:00";
    const TimeChangeSafetyPlan plan = runTimeChangeSafetyPlan(sim.comConfig(), "shop.cfg", options);
    EXPECT_EQ(plan.errors, std::vector<std::string>{"invalid --last-document-time"});
    EXPECT_EQ(plan.decision.decision, TimeChangeDecisionKind::BlockedInvalidInput);
    // Cleared so that the second call has one bad input and its error list names the target alone.
    options.lastDocumentTime.clear();
    options.dateTimeText = "2025-02-30 10:00:00";
    EXPECT_EQ(runTimeChangeSafetyPlan(sim.comConfig(), "shop.cfg", options).errors,
              std::vector<std::string>{"target datetime invalid"});
    EXPECT_TRUE(receivedCommands(sim.reg()).empty());
}

// Builds a complete confirmation or an empty one: the value, the device-state flag and the dry-run
// flag come together or not at all.
DatecsRecoveryActionConfirmationRequest zConfirmation(bool all) {
    DatecsRecoveryActionConfirmationRequest request;
    request.actionCode = DatecsRecoveryActionCode::ZReport;
    request.confirmActionGiven = all;
    request.confirmActionValue = all ? "Z_REPORT" : "";
    request.iUnderstandGiven = all;
    request.dryRunOnly = all;
    return request;
}

// With a due Z report and an open receipt the decision still says that the report is required; the
// receipt is reported beside it in receiptBlockingState. The journal must show no Z report, since
// even a full confirmation leads to a plan and nothing more.
TEST(RegisterZReportPlan, ReceiptOpenAndZDue) {
    SimLinkScope sim;
    sim.control("set shift-opened-at 2025-01-14T10:00:00");
    sim.control("set receipt fiscal");
    const ZReportSafetyPlan plan = runZReportSafetyPlan(sim.comConfig(), "shop.cfg", zConfirmation(true));
    EXPECT_TRUE(plan.ok);
    EXPECT_TRUE(plan.zReportRequiredKnown);
    EXPECT_TRUE(plan.zReportRequired);
    EXPECT_TRUE(plan.receiptBlockingState);
    EXPECT_EQ(plan.decision.decision, ZReportDecisionKind::RequiredButDryRunOnly);
    EXPECT_EQ(plan.decision.warnings.size(), 4u);
    EXPECT_EQ(receivedCommands(sim.reg()), (std::vector<int>{62, 74, 76}));
    EXPECT_EQ(sim.reg().journal().count("report-z"), 0u);
    expectOnlyReads(sim.reg());

    // The register is in the same state, but the missing confirmation decides first. Three errors
    // are expected.
    const ZReportSafetyPlan unconfirmed = runZReportSafetyPlan(sim.comConfig(), "shop.cfg", zConfirmation(false));
    EXPECT_EQ(unconfirmed.decision.decision, ZReportDecisionKind::BlockedNotConfirmed);
    EXPECT_EQ(unconfirmed.decision.errors.size(), 3u);

    // The comparison here is case-sensitive, unlike validateRecoveryActionConfirmation, which
    // accepts "time_sync" for TIME_SYNC. A wrong value also counts as a missing one, so two errors
    // appear.
    DatecsRecoveryActionConfirmationRequest lower = zConfirmation(true);
    lower.confirmActionValue = "z_report";
    const ZReportSafetyPlan wrongCase = runZReportSafetyPlan(sim.comConfig(), "shop.cfg", lower);
    EXPECT_EQ(wrongCase.decision.errors, (std::vector<std::string>{"Missing --confirm-action Z_REPORT",
                                                                   "Confirmation value does not match Z_REPORT"}));
}

// Whichever read says a Z report is due, the preflight's blocker names that
// command and the Z-report and time-change plans read the same answers as a
// due Z report.
TEST(RegisterZReportPlan, AgreesWithThePreflightOnEverySourceOfADueZReport) {
    struct Case {
        const char* control;
        const char* source;
    };
    // The status bits of command 74 are one source. The others are the error code -111024, which
    // counts as a due Z report on whichever of the three reads it arrives.
    const Case cases[] = {
        {"set shift-opened-at 2025-01-14T10:00:00", "Command74"},
        {"fault cmd=74 action=error code=-111024", "Command74"},
        {"fault cmd=62 action=error code=-111024", "Command62"},
        {"fault cmd=76 action=error code=-111024", "Command76"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        SimLinkScope sim;
        sim.control(c.control);
        const DatecsPreflightResult preflight = runDatecsPreflight(sim.comConfig(), "shop.cfg", 15);
        EXPECT_EQ(preflight.result, PreflightVerdict::Blocked);
        // Looked up by code and not by position, since other blockers may stand in the list. The
        // assertion after it must come before the iterator is used.
        const auto z = std::find_if(preflight.blockers.begin(), preflight.blockers.end(),
                                    [](const auto& b) { return b.code == "ZReportRequired24h"; });
        ASSERT_NE(z, preflight.blockers.end());
        EXPECT_EQ(z->source, c.source);

        // The preflight has used up the one-answer fault, so it is set again for each further run.
        // The shift opening time is register state and stays.
        if (std::string(c.control).starts_with("fault")) sim.control(c.control);
        const ZReportSafetyPlan plan = runZReportSafetyPlan(sim.comConfig(), "shop.cfg", zConfirmation(true));
        EXPECT_TRUE(plan.zReportRequiredKnown);
        EXPECT_TRUE(plan.zReportRequired);
        EXPECT_EQ(plan.zReportRequiredSource, c.source);
        EXPECT_EQ(plan.decision.decision, ZReportDecisionKind::RequiredButDryRunOnly);

        // The time-change plan reads the same: no change before the Z report
        // (a clock read that answered an error leaves the time itself unknown).
        if (std::string(c.control).starts_with("fault")) sim.control(c.control);
        TimeChangeSafetyOptions options;
        // The target comes from the PC clock, so no date text is needed.
        options.pcNow = true;
        const TimeChangeSafetyPlan time = runTimeChangeSafetyPlan(sim.comConfig(), "shop.cfg", options);
        EXPECT_TRUE(time.zReportRequired);
        EXPECT_EQ(time.decision.decision, std::string(c.source) == "Command62"
                                              ? TimeChangeDecisionKind::NeedsReview
                                              : TimeChangeDecisionKind::BlockedZReportRequired)
            << formatTimeChangeSafetyPlan(time);
        expectOnlyReads(sim.reg());
    }
}

// Without the status answer the plan is not ok and the need for a Z report stays unknown. The
// decision's name begins with "NotRequired", so zReportRequiredKnown has to be read before it is
// taken as "no report is due".
TEST(RegisterZReportPlan, StatusReadFails) {
    SimLinkScope sim;
    sim.control("fault cmd=74 action=noanswer");
    const ZReportSafetyPlan plan = runZReportSafetyPlan(sim.comConfig(), "shop.cfg", zConfirmation(true));
    EXPECT_FALSE(plan.ok);
    EXPECT_EQ(plan.errors, std::vector<std::string>{"command 74 status read failed"});
    EXPECT_FALSE(plan.zReportRequiredKnown);
    EXPECT_EQ(plan.decision.decision, ZReportDecisionKind::NotRequiredNeedsReview);
}

TEST(RegisterSmoke, AnswerSilenceAndTheSequenceCounter) {
    {
        SimLinkScope sim;
        // The sequence counter is shared by the process. Seeding it makes the numbers below
        // independent of the tests that ran before.
        dd::seedDatecsSequenceForTesting(7);
        const KnownGoodSmokeResult r = runKnownGoodSmoke(sim.comConfig());
        EXPECT_EQ(r.classification, "OK");
        EXPECT_TRUE(r.commandSent);
        EXPECT_FALSE(r.rxHex.empty());
        EXPECT_EQ(dd::lastDatecsSequence(), 7);
        // The next exchange takes the next number, so the register never sees
        // the smoke frame's SEQ repeated.
        const dd::DatecsCommandExchangeResult next = dd::exchangeDatecsCommandForSettings(sim.comConfig(), "t");
        EXPECT_EQ(dd::lastDatecsSequence(), 8);
        EXPECT_TRUE(next.ok);
        EXPECT_EQ(sim.reg().journal().count("duplicate"), 0u);
    }
    {
        // A register that does not speak the simplified framing and keeps quiet.
        sim::RegisterOptions deaf = SimLinkScope::registerWideGuard();
        // With this off, the register drops a frame it cannot read instead of answering with a
        // NAK, so the write succeeds and nothing comes back. That is UNKNOWN, as opposed to the
        // transport error in the next block.
        deaf.nakBadFrames = false;
        SimLinkScope sim({}, deaf);
        const KnownGoodSmokeResult r = runKnownGoodSmoke(sim.comConfig());
        EXPECT_EQ(r.classification, "UNKNOWN");
        EXPECT_EQ(r.warnings, std::vector<std::string>{"write succeeded but no response bytes received"});
    }
    {
        SimLinkScope sim;
        AppConfig config = sim.comConfig();
        // The simulated link has no such port, so opening fails with Windows error 2, file not
        // found. As nothing was written, the sent bytes stay empty too.
        config.comPort = "COM9";
        const KnownGoodSmokeResult r = runKnownGoodSmoke(config);
        EXPECT_EQ(r.classification, "TRANSPORT_ERR");
        EXPECT_FALSE(r.commandSent);
        EXPECT_TRUE(r.txHex.empty());
        EXPECT_NE(formatKnownGoodSmokeReport(r, "c").find("windowsErrorCode=2\n"), std::string::npos);
    }
}

}  // namespace
