// The testing sale, the single testing operations, the engineering receipt
// and the preserved-receipt check on the simulated register: what each may
// send, what it proves, and the texts the operator sees.

#include <gtest/gtest.h>

#include "core/service/console_outcomes.h"
#include "core/service/engineering_receipt.h"
#include "core/service/preserved_receipt_check.h"
#include "core/service/service_steps.h"
#include "core/service/testing_direct.h"
#include "core/service/testing_sell.h"
#include "core/util/text.h"
#include "device/datecs/operator_incidents.h"
#include "tests/core/service/service_support.h"
#include "ui/text_catalog.h"
#include "ui/text_format.h"

namespace {

using namespace zlv;
using app::TestingDirectStatus;
using app::TestingOperationKind;
using app::TestingSellStatus;
using service_test::SimRegister;
using service_test::WorkerOnSim;

// A plain substring search, so the texts around part may change freely. An empty part is found in
// any text, so a check through this helper proves something only when the looked-up text is not
// empty.
bool contains(const std::u16string& text, const std::u16string& part) {
    return text.find(part) != std::u16string::npos;
}

// A sale that passes the checks made before sending: tested settings, an explicit VAT group and a
// non-zero price. The default is 2 x 2.50, which is where the line total of 5.00 comes from. The
// settings are those of the given register, so the command goes to its simulated link.
app::QueuedTestingSellRequest saleOf(const core::AppConfig& config, const std::string& price = "2.50") {
    app::QueuedTestingSellRequest r;
    r.requestId = "7";
    r.itemName = "Pâine";
    r.price = price;
    r.quantity = "2";
    r.taxGroup = "A";
    r.settingsTested = true;
    r.settings = config;
    return r;
}

// Fills the payment, cash and text fields whatever the kind, so one builder serves each operation.
// The payment of 5.00 equals the price used with sell("5.00") below, which makes PayCash a full
// payment there.
app::QueuedTestingDirectRequest directOf(const core::AppConfig& config, TestingOperationKind kind) {
    app::QueuedTestingDirectRequest r;
    r.requestId = "9";
    r.testingKind = kind;
    r.paymentAmount = "5.00";
    r.cashAmount = "12.50";
    r.fiscalText = "Test";
    r.settingsTested = true;
    r.settings = config;
    return r;
}

// The variant alone decides whether a payment follows the sale; the amounts are not part of the
// request built here.
app::QueuedEngineeringOpenReceiptRequest engineeringOf(const core::AppConfig& config,
                                                       app::EngineeringReceiptVariant mode) {
    app::QueuedEngineeringOpenReceiptRequest r;
    r.requestId = "3";
    r.mode = mode;
    r.settingsTested = true;
    r.settings = config;
    return r;
}

// ---- Shared reading of command 76 ---------------------------------------------

TEST(ReceiptStateClass, WhatACommand76AnswerProves) {
    using app::ReceiptStateClass;
    const auto closed = service_test::closedStatus();
    // The status bytes decide and the open field can only contradict them. A 0 in the field does
    // not hide a receipt the status shows open, while a 1 against a closed status makes the answer
    // unreadable. The third byte carries the open bits: 0x88 is fiscal, 0xA0 non-fiscal, and 0xA8
    // has both at once, which names no single state.
    const struct {
        bool ok, parsed;
        const char* answer;
        std::vector<std::uint8_t> status;
        ReceiptStateClass expected;
    } cases[] = {
        {true, true, "0\t0\t12\t", closed, ReceiptStateClass::Closed},
        {true, true, "0\t1\t12\t", closed, ReceiptStateClass::Unreadable},  // open field against the status
        {true, true, "0\t0\t12\t", service_test::fiscalOpenStatus(), ReceiptStateClass::FiscalOpen},
        {true, true, "0\t0\t12\t", service_test::nonFiscalOpenStatus(), ReceiptStateClass::NonFiscalOpen},
        {true, true, "0\t0\t12\t", {0x80, 0x80, 0xA8, 0x80, 0x80, 0x88, 0x80, 0x80}, ReceiptStateClass::Unreadable},
        {true, true, "-111024\t0\t", closed, ReceiptStateClass::Unreadable},
        {true, true, "0\t0\t", {0x80}, ReceiptStateClass::Unreadable},  // status bytes not decodable
        {true, true, "0", closed, ReceiptStateClass::Unreadable},
        {false, true, "0\t0\t", closed, ReceiptStateClass::Unreadable},
    };
    // The answer text labels a failure; rows that share an answer differ in their status bytes or
    // in the two flags.
    for (const auto& c : cases)
        EXPECT_EQ(app::classifyReceiptState(c.ok, c.parsed, c.answer, c.status), c.expected) << c.answer;
}

// The reading of the recovery and of the checks after an action also takes
// the open field as showing a receipt open, but never an error answer,
// whatever its status bytes show.
TEST(ReceiptStateClass, WhatACommand76AnswerShowsOpenAfterAnAction) {
    using app::ReceiptStateClass;
    const auto closed = service_test::closedStatus();
    const auto fiscal = service_test::fiscalOpenStatus();
    const auto nonFiscal = service_test::nonFiscalOpenStatus();
    // The same 0/1 answer with a closed status is Unreadable in the stricter reading above and
    // FiscalOpen here. The field also outranks the non-fiscal bit: a 1 with a non-fiscal status
    // still gives FiscalOpen. An error code in the first field ends the reading before either is
    // considered.
    const struct {
        const char* answer;
        std::vector<std::uint8_t> status;
        ReceiptStateClass expected;
    } cases[] = {
        {"0\t0\t12\t", closed, ReceiptStateClass::Closed},
        {"0\t1\t12\t", closed, ReceiptStateClass::FiscalOpen},
        {"0\t0\t12\t", fiscal, ReceiptStateClass::FiscalOpen},
        {"0\t0\t12\t", nonFiscal, ReceiptStateClass::NonFiscalOpen},
        {"0\t1\t12\t", nonFiscal, ReceiptStateClass::FiscalOpen},
        {"-111018\t", fiscal, ReceiptStateClass::Unreadable},
        {"-111024\t", closed, ReceiptStateClass::Unreadable},
        {"0\t0\t", {0x80}, ReceiptStateClass::Unreadable},
        {"0", closed, ReceiptStateClass::Unreadable},
    };
    // The exchange and parse flags stay true, so the result depends on the answer and the status
    // bytes alone.
    for (const auto& c : cases)
        EXPECT_EQ(zlv::core::classifyOpenDocumentAnswer(true, true, c.answer, c.status), c.expected) << c.answer;
}

// Fields are counted between tabs from the item name, so 2 is the fifth and 10 the sixth. Two
// empty fields do not count as present, and neither does a fifth one with no sixth after it.
TEST(SaleAdjustmentFields, FifthAndSixthFieldsBothPresent) {
    EXPECT_TRUE(app::saleAdjustmentFieldsPresent("Item\t1\t1.00\t1\t2\t10\t"));
    EXPECT_FALSE(app::saleAdjustmentFieldsPresent("Item\t1\t1.00\t1\t\t\t"));
    EXPECT_FALSE(app::saleAdjustmentFieldsPresent("Item\t1\t1.00\t1\t2"));
}

// ---- Testing sale ------------------------------------------------------------------

TEST(TestingSale, OpensAReceiptOnlyWhenNoneIsOpenThroughTheWorker) {
    // Two sales go through the queue, one after the other, on the same register. The first must
    // open the receipt itself and the second must find it open and only add a line, so the order
    // of the two is what the test is about.
    WorkerOnSim w;
    // Queued before the worker starts; runUntil then starts it and waits for the outcome.
    w.h.bridge.submitTestingSell(saleOf(w.reg.config));
    auto events = w.runUntil(1);
    ASSERT_EQ(events.size(), 1u);
    const auto& first = events[0].testingSellResult;
    EXPECT_EQ(events[0].fileName, "testing-sell:7");
    EXPECT_EQ(events[0].message, "testing_sell_ok");
    EXPECT_EQ(first.status, TestingSellStatus::Ok) << first.message;
    EXPECT_TRUE(first.openedReceipt);
    EXPECT_EQ(first.lineTotal, "5.00");
    EXPECT_TRUE(first.postCheckAnswered);
    // The commands that change the register are listed apart from the reads: 48 opens the receipt
    // and 49 sells. The full traffic checked next has them between the 76 that decides whether to
    // open and the 76 that checks the result.
    EXPECT_EQ(first.mutationCommands, (std::vector<std::int32_t>{48, 49}));
    EXPECT_EQ(w.reg.sent(), (std::vector<int>{90, 76, 48, 49, 76}));
    service_test::expectNoPassword(events[0]);

    // Moves the start of sent() past the first sale, so the next list shows the second one alone.
    w.reg.mark();
    w.h.bridge.submitTestingSell(saleOf(w.reg.config, "1.00"));
    // Steps the worker directly, because runUntil would start it a second time.
    ASSERT_TRUE(w.h.stepUntil([&] { return w.outcomes().size() == 2; }, 20));
    const auto second = w.outcomes()[1].testingSellResult;
    EXPECT_EQ(second.status, TestingSellStatus::Ok);
    EXPECT_FALSE(second.openedReceipt);
    // No 48 here: the first 76 found the receipt open. A second open would show both in this list
    // and in the receipt-open count below.
    EXPECT_EQ(w.reg.sent(), (std::vector<int>{90, 76, 49, 76}));
    // The journal is not limited by mark(), so these counts cover both sales: two lines on one
    // receipt.
    EXPECT_EQ(w.reg.effects("sale"), 2u);
    EXPECT_EQ(w.reg.effects("receipt-open"), 1u);
    service_test::expectNoPasswordInFiles(w.reg.logs.path());
}

// Each row spoils one thing in a request that is otherwise accepted and names the exact message
// expected. The message must be the same in the sale result and in the outcome around it.
TEST(TestingSale, RefusalsSendNothingThatChangesTheRegister) {
    const struct {
        const char* name;
        std::function<void(app::QueuedTestingSellRequest&)> edit;
        bool armed;
        const char* message;
    } cases[] = {
        {"processing armed", [](auto&) {}, true, "testing mutation requires processing stopped"},
        {"VAT H", [](auto& r) { r.taxGroup = "H"; }, false, "testing sell requires an explicit VAT semantic"},
        {"VAT empty", [](auto& r) { r.taxGroup = ""; }, false, "testing sell requires an explicit VAT semantic"},
        {"VAT AB", [](auto& r) { r.taxGroup = "AB"; }, false, "testing sell requires an explicit VAT semantic"},
        {"untested", [](auto& r) { r.settingsTested = false; }, false, "tested endpoint is required"},
        {"price 0", [](auto& r) { r.price = "0.00"; }, false,
         "sale item price must be a non-zero decimal with at most two fraction digits"},
    };
    // A new register for each row, so an empty sent() speaks for that row only.
    for (const auto& c : cases) {
        SimRegister reg;
        auto request = saleOf(reg.config);
        c.edit(request);
        // The second argument says that processing is stopped, hence the negation of armed.
        const auto outcome = app::runTestingSell(request, !c.armed);
        EXPECT_EQ(outcome.testingSell.status, TestingSellStatus::Refused) << c.name;
        EXPECT_EQ(outcome.testingSell.message, c.message) << c.name;
        EXPECT_EQ(outcome.message, c.message) << c.name;
        // Not even the identity read 90 is allowed: these refusals are settled from the request
        // and the processing state, before the link is used.
        EXPECT_TRUE(reg.sent().empty()) << c.name;
        EXPECT_EQ(app::queuedCommandOutcomeEvent(outcome).finalStatus, core::RealJobFinalStatus::Refused);
    }
    // A lower-case group and one with blanks are explicit.
    for (const char* group : {"b", " C "}) {
        // The group is accepted without regard to case or surrounding blanks, unlike "AB" and the
        // empty group in the table above.
        SimRegister reg;
        auto request = saleOf(reg.config);
        request.taxGroup = group;
        EXPECT_EQ(app::runTestingSell(request, true).testingSell.status, TestingSellStatus::Ok) << group;
    }
}

// Unlike the refusals above, this one can only be known by asking the register, so the reads 90
// and 76 are expected and nothing after them.
TEST(TestingSale, ANonFiscalDocumentOpenRefusesTheSale) {
    SimRegister reg;
    core::DatecsPrintPlan plan;
    plan.ok = true;
    // Builds the step by hand: command 38 opens a non-fiscal document. Setting ok marks the plan
    // as usable for the executor.
    plan.steps.emplace_back(38, "", "", -1, core::DatecsPlanStepKind::OpenNonFiscal, "");
    ASSERT_EQ(reg.run(plan).finalStatus, core::DirectExecutionStatus::Success);
    // Leaves the 38 of the setup out of the list checked below.
    reg.mark();
    const auto r = app::runTestingSell(saleOf(reg.config), true).testingSell;
    EXPECT_EQ(r.status, TestingSellStatus::Refused);
    EXPECT_EQ(r.message, "non-fiscal document is open");
    EXPECT_EQ(reg.sent(), (std::vector<int>{90, 76}));
    EXPECT_EQ(app::testingSellResultTexts(r, "en").headline, ui::uiText(402, "en"));
}

TEST(TestingSale, ATaxLinkBlockAfterTheOpenExplainsTheIncidentAndTheOpenReceipt) {
    SimRegister reg;
    // Only 49 is answered with the error; 48 still succeeds, which puts the failure in the middle
    // of the sale.
    reg.sim.control("fault cmd=49 action=error code=-110210");
    const auto r = app::runTestingSell(saleOf(reg.config), true).testingSell;
    EXPECT_EQ(r.status, TestingSellStatus::Failed) << r.message;
    // 48 was confirmed and 49 refused: the receipt is certainly open.
    EXPECT_TRUE(r.receiptMayBeOpen);
    const auto texts = app::testingSellResultTexts(r, "en");
    // The expected texts come from the incident found by key, so the test follows the incident
    // table and does not repeat its wording. The assertion after it must stay ahead of the first
    // use of the optional.
    const auto incident = device::datecs::findOperatorIncidentByKey("mev_blocked_72h");
    ASSERT_TRUE(incident);
    EXPECT_EQ(texts.caption, incident->title("en"));
    EXPECT_TRUE(contains(texts.body, incident->message("en")));
    // The body has to carry three things together: the incident's message, the notice used when a
    // receipt may be open, and the raw code the register gave.
    EXPECT_TRUE(contains(texts.body, ui::uiText(401, "en")));
    EXPECT_TRUE(contains(texts.body, u"-110210"));
    EXPECT_EQ(texts.detail, incident->actions("en"));
    // The refused 49 left no sale in the journal, so the open receipt is empty.
    EXPECT_EQ(reg.effects("sale"), 0u);
}

// Without an answer the register may or may not have taken the sale, so the result claims neither:
// saleRegistered stays false and the status is Unknown, not Failed. Sending 49 again could
// register the item twice.
TEST(TestingSale, ALostSaleAnswerIsUnknownAndMayLeaveTheReceiptOpen) {
    SimRegister reg;
    reg.sim.control("fault cmd=49 action=lost");
    const auto outcome = app::runTestingSell(saleOf(reg.config), true);
    const auto& r = outcome.testingSell;
    EXPECT_EQ(r.status, TestingSellStatus::Unknown);
    EXPECT_TRUE(r.receiptMayBeOpen);
    EXPECT_FALSE(r.saleRegistered);
    EXPECT_EQ(app::queuedCommandOutcomeEvent(outcome).finalStatus, core::RealJobFinalStatus::Unknown);
    const auto texts = app::testingSellResultTexts(r, "en");
    EXPECT_TRUE(texts.warning);
    // The same open-receipt notice as for the refused sale, here beside the text for an unknown
    // result.
    EXPECT_TRUE(contains(texts.body, ui::uiText(400, "en")));
    EXPECT_TRUE(contains(texts.body, ui::uiText(401, "en")));
    const auto sent = reg.sent();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 49), 1);  // never resent
    EXPECT_EQ(sent.back(), 49);                              // and no read after it
}

// ---- Testing direct operations -----------------------------------------------------

TEST(TestingDirect, ReceiptStateBeforeDecidesWhetherAnythingIsSent) {
    // Payment and close need an open receipt, cash-in and open need none. Each row sets up the
    // opposite state, so the refusal must come from what 76 reports. The last row is a value the
    // test treats as no known operation, for which no plan can be made.
    const struct {
        TestingOperationKind kind;
        bool receiptOpen;
        const char* message;
        ui::UiTextId headline;
    } cases[] = {
        {TestingOperationKind::PayCash, false, "fiscal receipt is not open", 387},
        {TestingOperationKind::CloseReceipt, false, "fiscal receipt is not open", 387},
        {TestingOperationKind::CashIn, true, "fiscal receipt is already open", 608},
        {TestingOperationKind::OpenReceipt, true, "fiscal receipt is already open", 608},
        {static_cast<TestingOperationKind>(9), false, "testing direct plan failed", 620},
    };
    for (const auto& c : cases) {
        SimRegister reg;
        if (c.receiptOpen) reg.openReceipt();
        // After the setup, so the 48 that opened the receipt does not count as sent by the
        // operation.
        reg.mark();
        const auto outcome = app::runTestingDirect(directOf(reg.config, c.kind), true);
        const auto& r = outcome.testingDirect;
        EXPECT_EQ(r.status, TestingDirectStatus::Refused) << c.message;
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(app::testingDirectResultTexts(r, "en").headline, ui::uiText(c.headline, "en")) << c.message;
        // Allows the reads but does not require them, since the unknown kind is refused without
        // any.
        for (const int code : reg.sent()) EXPECT_TRUE(code == 90 || code == 76) << code;
    }
    // The stricter check for the unknown kind, on a register with no setup: nothing is sent at
    // all, and the refusal still becomes an event under the name of a testing operation.
    SimRegister reg;
    const auto none = app::runTestingDirect(directOf(reg.config, static_cast<TestingOperationKind>(9)), true);
    EXPECT_EQ(app::queuedCommandOutcomeEvent(none).fileName, "testing-direct:9");
    EXPECT_TRUE(reg.sent().empty());
}

// The order of the walk matters. Text and cancel need the receipt opened by the first step, and
// cash-in is refused while a receipt is open, so it can succeed only once the cancel has taken
// effect.
TEST(TestingDirect, AWholeReceiptByHandProvedAfterEachStep) {
    WorkerOnSim w;
    const TestingOperationKind walk[] = {TestingOperationKind::OpenReceipt, TestingOperationKind::PrintText,
                                         TestingOperationKind::CancelReceipt, TestingOperationKind::CashIn};
    std::size_t n = 0;
    w.h.start(false);
    for (const auto kind : walk) {
        // Lets the worker finish what the previous step left before the next command is queued.
        w.h.settle();
        w.h.bridge.submitTestingDirect(directOf(w.reg.config, kind));
        ++n;
        // Outcomes accumulate over the walk, so step n is done when there are n of them, and the
        // last one belongs to it.
        ASSERT_TRUE(w.h.stepUntil([&] { return w.outcomes().size() == n; }, 20));
        const auto e = w.outcomes().back();
        EXPECT_EQ(e.testingDirectResult.status, TestingDirectStatus::Ok)
            << app::testingOperationName(kind) << ": " << e.testingDirectResult.message;
        EXPECT_EQ(e.message, "testing_direct_ok");
        service_test::expectNoPassword(e);
    }
    // One effect for each step, counted over the whole walk: a command sent twice would show here
    // even if each outcome said Ok.
    EXPECT_EQ(w.reg.effects("receipt-open"), 1u);
    EXPECT_EQ(w.reg.effects("text"), 1u);
    EXPECT_EQ(w.reg.effects("receipt-cancel"), 1u);
    EXPECT_EQ(w.reg.effects("cash-in"), 1u);
    service_test::expectNoPasswordInFiles(w.reg.logs.path());
}

// The command itself is accepted in the first two cases; only the proof is missing. Refused would
// tell the operator that nothing happened, which is not known.
TEST(TestingDirect, AnAcceptedCommandWhoseEffectCannotBeReadIsUnknownNotRefused) {
    // No answer to the read after it, or an error answer whose status bytes
    // show the receipt open: neither proves the state.
    for (const char* fault : {"fault cmd=76 nth=2 action=noanswer", "fault cmd=76 nth=2 action=error code=-111018"}) {
        SCOPED_TRACE(fault);
        SimRegister reg;
        // The first 76 is the read before the command and must succeed, or the operation would
        // stop there. nth=2 therefore strikes the read that should prove the effect.
        reg.sim.control(fault);
        const auto r =
            app::runTestingDirect(directOf(reg.config, TestingOperationKind::OpenReceipt), true).testingDirect;
        EXPECT_EQ(r.status, TestingDirectStatus::Unknown);
        EXPECT_EQ(r.message, "post-76 receipt state is unreadable");
        // An error answer counts as no answer to the check, just like silence.
        EXPECT_FALSE(r.postCheckAnswered);
        EXPECT_EQ(app::testingDirectResultTexts(r, "en").headline, ui::uiText(619, "en"));
    }
    {
        // A lost payment answer: unknown, no read after it, never resent.
        SimRegister reg;
        // The open receipt and its item are needed for the payment to pass the state check and
        // reach 53.
        reg.openReceipt();
        reg.sell("5.00");
        reg.mark();
        reg.sim.control("fault cmd=53 action=lost");
        const auto r = app::runTestingDirect(directOf(reg.config, TestingOperationKind::PayCash), true).testingDirect;
        EXPECT_EQ(r.status, TestingDirectStatus::Unknown);
        // A proven payment would be followed by a 76; the list ending at 53 shows that the lost
        // answer stops the operation.
        EXPECT_EQ(reg.sent(), (std::vector<int>{90, 76, 53}));
    }
}

// With this setting the register closes the receipt by itself once the total is covered: 5.00 sold
// and 5.00 paid. The read after 53 then finds no open receipt, which must not pass for an ordinary
// payment with the receipt still open.
TEST(TestingDirect, ARegisterThatClosesAfterTheFullPaymentIsReportedAsSuch) {
    SimRegister reg;
    reg.sim.control("set close-on-full-payment 1");
    reg.openReceipt();
    reg.sell("5.00");
    app::ServiceConsoleModel console;
    const auto r = app::runTestingDirect(directOf(reg.config, TestingOperationKind::PayCash), true).testingDirect;
    EXPECT_EQ(r.status, TestingDirectStatus::DeviceAutoClosedAfter53);
    EXPECT_EQ(r.message, "device_auto_closed_after_53");
    EXPECT_EQ(app::testingDirectResultTexts(r, "en").headline, ui::uiText(621, "en"));
    // Applied to an empty console model, so a line found afterwards could only come from this
    // outcome.
    app::applyTestingDirectOutcome(console, r, "en");
    EXPECT_TRUE(console.composition.lines.empty());  // no payment line: not a plain success
    EXPECT_EQ(reg.effects("receipt-close"), 1u);

    // The engineering receipt meets the same case in its paid variant. It needs a register of its
    // own, with nothing else in its journal or on its link.
    SimRegister paid;
    paid.sim.control("set close-on-full-payment 1");
    const auto e =
        app::runEngineeringOpenReceipt(engineeringOf(paid.config, app::EngineeringReceiptVariant::PaidCash), true)
            .engineeringOpenReceipt;
    EXPECT_EQ(e.status, app::EngineeringOpenReceiptStatus::DeviceAutoClosedAfter53);
    EXPECT_EQ(app::engineeringResultTexts(e, "en").headline, ui::uiText(362, "en"));
    // The purpose of this operation is to leave a receipt open, so a register that closed it must
    // not be reported as having done so.
    EXPECT_FALSE(e.leftOpen);
}

// 10.00 is sold and nothing paid, so the state agrees with the error that 56 is made to return.
// The texts must name the cause in the caption and explain it in the body.
TEST(TestingDirect, ARefusedCloseExplainsTheUnpaidRemainder) {
    SimRegister reg;
    reg.openReceipt();
    reg.sell("10.00");
    reg.sim.control("fault cmd=56 action=error code=-111018");
    const auto r = app::runTestingDirect(directOf(reg.config, TestingOperationKind::CloseReceipt), true).testingDirect;
    ASSERT_EQ(r.status, TestingDirectStatus::Failed) << r.message;
    const auto texts = app::testingDirectResultTexts(r, "en");
    EXPECT_EQ(texts.caption, ui::uiText(693, "en"));
    EXPECT_TRUE(contains(texts.body, ui::uiText(699, "en")));
    EXPECT_TRUE(contains(texts.body, ui::uiText(702, "en")));
    EXPECT_EQ(reg.effects("receipt-close"), 0u);
}

// A close or cancel sent by hand that the register refused through its status
// bits, or answered OK while the receipt still shows open: never Ok.
TEST(TestingDirect, ACloseTheRegisterDidNotProveIsNeverOk) {
    // The pairs separate two outcomes. When the register itself says no, the result is Failed;
    // when it replies OK but the receipt is still open, the two contradict each other and the
    // result is Unknown.
    const struct {
        TestingOperationKind kind;
        const char* fault;
        int command;
        TestingDirectStatus status;
    } cases[] = {
        {TestingOperationKind::CloseReceipt, "cmd=56 action=status bits=not-permitted exec=0", 56,
         TestingDirectStatus::Failed},
        {TestingOperationKind::CloseReceipt, "cmd=56 action=reply data=3009", 56, TestingDirectStatus::Unknown},
        {TestingOperationKind::CancelReceipt, "cmd=60 action=refuse", 60, TestingDirectStatus::Failed},
        {TestingOperationKind::CancelReceipt, "cmd=60 action=reply data=3009", 60, TestingDirectStatus::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        SimRegister reg;
        // The receipt is paid in full before the close is tried, so an unpaid remainder cannot be
        // the reason for the result; only the injected fault can.
        reg.openReceipt();
        reg.sell("10.00");
        reg.pay("10.00");
        reg.mark();
        reg.sim.control(std::string("fault ") + c.fault);
        const auto r = app::runTestingDirect(directOf(reg.config, c.kind), true).testingDirect;
        EXPECT_EQ(r.status, c.status) << r.message;
        const auto sent = reg.sent();
        // The command goes out once whatever the reply, with no second try after a refusal or a
        // doubtful answer.
        EXPECT_EQ(std::count(sent.begin(), sent.end(), c.command), 1);
        // The counts are added because a row may fail in either way: the receipt must be neither
        // closed nor cancelled.
        EXPECT_EQ(reg.effects("receipt-close") + reg.effects("receipt-cancel"), 0u);
    }
}

// ---- Engineering open receipt ------------------------------------------------------


TEST(EngineeringReceipt, LeavesTheReceiptOpenOnlyWhenTheFinalReadProvesIt) {
    // Both variants must end with the receipt open, so the paid one relies on a register that does
    // not close by itself after full payment.
    for (const auto mode : {app::EngineeringReceiptVariant::Unpaid, app::EngineeringReceiptVariant::PaidCash}) {
        SimRegister reg;
        const auto r = app::runEngineeringOpenReceipt(engineeringOf(reg.config, mode), true).engineeringOpenReceipt;
        EXPECT_EQ(r.status, app::EngineeringOpenReceiptStatus::LeftOpen) << r.message;
        EXPECT_TRUE(r.leftOpen);
        EXPECT_EQ(app::engineeringResultTexts(r, "en").headline,
                  ui::uiText(mode == app::EngineeringReceiptVariant::Unpaid ? 358 : 359, "en"));
        // The payment belongs between the sale and the final read, so 53 is added before the
        // closing 76. Unpaid gives 90, 62, 76, 48, 49, 76 and PaidCash the same with 53 ahead of
        // the last 76.
        std::vector<int> expected = {90, 62, 76, 48, 49};
        if (mode == app::EngineeringReceiptVariant::PaidCash) expected.push_back(53);
        expected.push_back(76);
        EXPECT_EQ(reg.sent(), expected);
        EXPECT_EQ(reg.effects("receipt-close"), 0u);
        service_test::expectNoPassword(r);
    }
    // As with the direct operations, the second 76 is the one after the changes; the first has to
    // succeed for the sale to be sent.
    for (const char* fault : {"fault cmd=76 nth=2 action=noanswer", "fault cmd=76 nth=2 action=error code=-111018"}) {
        SCOPED_TRACE(fault);
        SimRegister reg;
        reg.sim.control(fault);
        const auto r =
            app::runEngineeringOpenReceipt(engineeringOf(reg.config, app::EngineeringReceiptVariant::Unpaid), true)
                .engineeringOpenReceipt;
        // The sale was accepted: a state the last read cannot prove is unknown, not a refusal.
        EXPECT_EQ(r.status, app::EngineeringOpenReceiptStatus::Unknown);
        EXPECT_EQ(r.message, "post-76 receipt state is unreadable");
    }
}

TEST(EngineeringReceipt, RefusesWhileArmedOrWithAReceiptOpen) {
    {
        // Processing not stopped is known without the register, so the refusal comes before any
        // traffic.
        SimRegister reg;
        const auto r =
            app::runEngineeringOpenReceipt(engineeringOf(reg.config, app::EngineeringReceiptVariant::Unpaid), false)
                .engineeringOpenReceipt;
        EXPECT_EQ(r.status, app::EngineeringOpenReceiptStatus::Refused);
        EXPECT_TRUE(reg.sent().empty());
    }
    SimRegister reg;
    reg.openReceipt();
    reg.mark();
    const auto r =
        app::runEngineeringOpenReceipt(engineeringOf(reg.config, app::EngineeringReceiptVariant::Unpaid), true)
            .engineeringOpenReceipt;
    EXPECT_EQ(r.message, "fiscal receipt is already open");
    EXPECT_EQ(app::engineeringResultTexts(r, "en").headline, ui::uiText(361, "en"));
    // The refusal comes from the 76 in the opening reads, so 48 is never reached and the receipt
    // already open is left as it was.
    EXPECT_EQ(reg.sent(), (std::vector<int>{90, 62, 76}));
}

// ---- Preserved-receipt check ---------------------------------------------------------

TEST(PreservedReceiptCheck, ReadsOnlyIdentityAndReceiptState) {
    // One register serves the whole test, so the order of the steps counts: the checks on a closed
    // register come first and the receipt is opened last.
    SimRegister reg;
    // Closed, but without the job's register only on the connected one.
    const auto probe = app::runPreservedReceiptCheck({reg.config, ""});
    EXPECT_EQ(probe.verdict, app::PreservedReceiptVerdict::NoOpenReceiptOnConnected);
    // The ECC read here is the matching one used further down. If it were empty, that check would
    // turn into another one without a job register, hence the assertion.
    ASSERT_FALSE(probe.liveEcc.empty());
    // An unanswered or refused 76 read no state: nothing is proven closed.
    for (const char* fault : {"fault cmd=76 action=noanswer", "fault cmd=76 action=error code=-111018"}) {
        // Each fault must be used up by the check that follows it, since the later check with the
        // matching ECC expects a normal answer to 76.
        reg.sim.control(fault);
        EXPECT_EQ(app::runPreservedReceiptCheck({reg.config, ""}).verdict, app::PreservedReceiptVerdict::Undetermined)
            << fault;
    }

    // With the job's ECC equal to the live one the same closed state proves more: no open receipt
    // on the register of that job, not just on the connected one.
    EXPECT_EQ(app::runPreservedReceiptCheck({reg.config, probe.liveEcc}).verdict,
              app::PreservedReceiptVerdict::NoOpenReceipt);
    reg.mark();
    const auto other = app::runPreservedReceiptCheck({reg.config, "99999999"});
    EXPECT_EQ(other.verdict, app::PreservedReceiptVerdict::DeviceMismatch);
    // The mismatch is known after the identity read, so 76 is not sent: the state of another
    // register would say nothing about this job.
    EXPECT_EQ(other.commandsSent, (std::vector<std::int32_t>{90}));
    EXPECT_EQ(reg.sent(), (std::vector<int>{90}));
    // Has to run before openReceipt below, whose setup sends commands that are not reads.
    checks_test::expectOnlyReads(reg.sim.reg());  // every check so far

    reg.openReceipt();
    reg.mark();
    // An open receipt is reported even when no job register is given for comparison.
    const auto open = app::runPreservedReceiptCheck({reg.config, ""});
    EXPECT_EQ(open.verdict, app::PreservedReceiptVerdict::ReceiptOpen);
    EXPECT_EQ(reg.sent(), (std::vector<int>{90, 76}));
}

}  // namespace
