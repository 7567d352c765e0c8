// The service console: input texts, the followed receipt, the operation
// checks, the outcomes written back, and the view built from it.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/service/console_inputs.h"
#include "core/service/console_outcomes.h"
#include "core/service/service_console.h"
#include "core/service/service_console_view.h"
#include "core/service/testing_direct.h"
#include "core/service/testing_sell.h"
#include "core/util/text.h"
#include "tests/core/service/service_support.h"
#include "ui/text_catalog.h"

namespace {

using namespace zlv;
using app::ConsoleOperation;
using app::ServiceConsoleModel;
using ui::uiText;

// A command 76 answer of receipt `number` with `items` items.
std::string answer(bool open, int number, int items, const std::string& amount = "0.00",
                   const std::string& paid = "0.00") {
    // The fields follow the order of a real answer: result, open flag, number, two fixed values,
    // item count, amount and paid. The fixed 2 in fourth place comes back in the view test as the
    // shift number.
    return std::string("0\t") + (open ? "1" : "0") + "\t" + std::to_string(number) + "\t2\t5\t" +
           std::to_string(items) + "\t" + amount + "\t" + paid + "\t";
}
void status(ServiceConsoleModel& m, bool open, int number, int items, const std::string& amount = "0.00",
            const std::string& paid = "0.00") {
    // The status bytes always say closed, so whatever the model learns about an open receipt comes
    // from the answer's fields.
    m.applyReceiptStatus(answer(open, number, items, amount, paid), service_test::closedStatus(), true);
}
// One piece at 1.00, so each such line stands for one registered item, and the model can compare
// its line count with the register's.
app::ConsoleReceiptLine item(const std::string& name) {
    app::ConsoleReceiptLine l;
    l.text = name;
    l.quantity = "1";
    l.price = "1.00";
    l.amount = "1.00";
    return l;
}

// The three readers differ in strictness. The decimal one only trims and turns a comma into a
// point, so it lets "2." and "+1" through. The money one also wants at most two decimals and pads
// to two. The quantity one needs a value above zero and refuses seven decimals.
TEST(ConsoleInputs, DecimalMoneyQuantityAndDepartmentTexts) {
    // An empty optional means that the text is refused, which is different from a text that reads
    // as zero.
    const struct {
        const char* text;
        std::optional<std::string> decimal, money;
        bool quantity;
    } cases[] = {
        {" 12,5 ", "12.5", "12.50", true},
        {"0.25", "0.25", "0.25", true},
        {"12,345", "12.345", std::nullopt, true},
        {"0,005", "0.005", std::nullopt, true},
        {"1.2.3", std::nullopt, std::nullopt, false},
        {"2.", "2.", std::nullopt, false},
        {"+1", "+1", std::nullopt, false},
        {"-1", "-1", "-1.00", false},
        {"0", "0", "0.00", false},
        {"1.1234567", "1.1234567", std::nullopt, false},
        {"", std::nullopt, std::nullopt, false},
        {"1,5.0", std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::normalizeDecimalText(c.text), c.decimal) << c.text;
        EXPECT_EQ(app::normalizeMoneyText(c.text), c.money) << c.text;
        EXPECT_EQ(app::isValidQuantityText(c.text), c.quantity) << c.text;
    }
    // Counts run from 0 to 99, with outer spaces and leading zeros accepted. The check is for a
    // value being present, so "0" passes as well.
    for (const char* good : {" 7 ", "0", "99", "007"}) EXPECT_TRUE(app::parseSmallCount(good)) << good;
    for (const char* bad : {"100", "-1", "a", ""}) EXPECT_FALSE(app::parseSmallCount(bad)) << bad;
    // Each byte takes two upper-case digits, so 0x0A keeps its leading zero.
    EXPECT_EQ(app::hexStatusBytes({0x80, 0x0A}), "80 0A");
}

// The label depends on more than the percentage. G gets the special text although 20 is given with
// it, and a group whose rate isn't known shows its letter alone, so that no false 0 % appears.
TEST(ConsoleInputs, VatGroupChoiceTexts) {
    EXPECT_EQ(app::vatGroupChoiceText({"G", 20, false, true}, "en"), u"G \u2014 " + uiText(427, "en"));
    EXPECT_EQ(app::vatGroupChoiceText({"C", 0, true, true}, "en"), u"C \u2014 " + uiText(427, "en"));
    EXPECT_EQ(app::vatGroupChoiceText({"B", 0, false, false}, "en"), u"B");
    const std::u16string a = app::vatGroupChoiceText({"A", 20, false, true}, "en");
    EXPECT_NE(a.find(u"A"), std::u16string::npos);
    EXPECT_NE(a.find(u"20"), std::u16string::npos);
    // A brace in the result would mean that a placeholder of the catalogue text was left unfilled.
    EXPECT_EQ(a.find(u"{"), std::u16string::npos);
    EXPECT_EQ(app::dp05lVatGroups("DP-05L").size(), 5u);
    EXPECT_TRUE(app::dp05lVatGroups("DP-25X").empty());
}

// The model keeps its own list of lines beside what the register reports. It compares receipt
// number and item count to decide whether that list still describes the open receipt, and the
// steps below depend on each other in this order.
TEST(ConsoleModel, FollowsTheReceiptItWasToldAbout) {
    ServiceConsoleModel m;
    // First status shows a receipt the console knows nothing about.
    status(m, true, 16, 2);
    EXPECT_TRUE(m.composition.compositionUnknown);
    EXPECT_TRUE(m.composition.compositionIncomplete);
    // Seeing the same number again adds no knowledge about its lines, so the composition stays
    // unknown.
    status(m, true, 16, 3);  // the same unknown receipt
    EXPECT_TRUE(m.composition.compositionUnknown);
    status(m, false, 16, 0);
    EXPECT_TRUE(m.composition.receiptClosed);

    // A sale opens receipt 17 and follows it.
    status(m, true, 17, 1, "1.00");
    m.startReceiptComposition();
    m.addReceiptLine(item("Bread"));
    EXPECT_TRUE(m.compositionTracked);
    EXPECT_EQ(m.trackedReceiptNumber, 17);
    EXPECT_FALSE(m.composition.compositionIncomplete);
    // The number is still 17, so tracking goes on, but three items against one known line make the
    // list incomplete. The total is taken from the register and not summed from the lines.
    status(m, true, 17, 3, "3.00");  // two items registered elsewhere
    EXPECT_TRUE(m.compositionTracked);
    EXPECT_TRUE(m.composition.compositionIncomplete);
    EXPECT_EQ(m.composition.total, "3.00");
    // A new number means that the known lines belong to some other receipt, so tracking ends.
    status(m, true, 18, 1);  // another receipt
    EXPECT_TRUE(m.composition.compositionUnknown);
    EXPECT_FALSE(m.compositionTracked);

    // A line after a finished receipt starts a new composition.
    status(m, false, 18, 0);
    m.addReceiptLine(item("Milk"));
    // A size of one proves that the lines of the earlier receipt weren't carried over.
    EXPECT_EQ(m.composition.lines.size(), 1u);
    EXPECT_FALSE(m.composition.receiptClosed);
}

// Covers the limits of the two lists and the rules by which one input changes another field of the
// model.
TEST(ConsoleModel, CapsAndCashDirection) {
    ServiceConsoleModel m;
    // Five messages numbered 0 to 4 go in and four are kept, so the oldest is dropped and the list
    // starts with 1.
    for (int i = 0; i < 5; ++i)
        m.addMessage(app::ConsoleActivityKind::Success, std::u16string(1, static_cast<char16_t>(u'0' + i)));
    ASSERT_EQ(m.messages.size(), 4u);
    EXPECT_EQ(m.messages.front().text, u"1");
    // 201 entries with codes 0 to 200 exceed the limit of 200 by one, so code 0 is gone.
    for (int i = 0; i < 201; ++i) m.addExchangeRequestEntry(i, "");
    ASSERT_EQ(m.exchangeLog.size(), 200u);
    EXPECT_EQ(m.exchangeLog.front().commandCode, 1);

    // A typed sign is moved into the direction and removed from the text, along with the space
    // after it. The amount that is stored therefore carries no sign.
    m.setCashAmountText("-50");
    EXPECT_EQ(m.cashDirection, app::CashDirection::Out);
    EXPECT_EQ(m.cashAmountText, "50");
    m.setCashAmountText("+ 20");
    EXPECT_EQ(m.cashDirection, app::CashDirection::In);
    EXPECT_EQ(m.cashAmountText, "20");
    // Without a sign the direction chosen earlier has to survive, or typing an amount would
    // silently turn a cash out into a cash in.
    m.cashDirection = app::CashDirection::Out;
    m.setCashAmountText("20");
    EXPECT_EQ(m.cashDirection, app::CashDirection::Out);

    m.addExchangeLogEntry(49, -110204, {}, "en");
    EXPECT_EQ(m.exchangeLog.back().errorText, uiText(597, "en"));
    // A code without a catalogue text leaves the error text empty instead of borrowing a wrong
    // one.
    m.addExchangeLogEntry(49, -1, {}, "en");
    EXPECT_TRUE(m.exchangeLog.back().errorText.empty());

    // The adjustment belongs to the register it was entered for. Learning the key of a register
    // that had none keeps it, while changing from one key to another clears it, so that a discount
    // can't slip into a sale on a different device.
    m.setDeviceEndpoint({"DP-25X", "", 1, ""});
    m.itemAdjustmentKind = app::ItemAdjustmentKind::Discount;
    m.itemAdjustmentText = "5";
    m.setDeviceEndpoint({"DP-25X", "111", 1, ""});
    EXPECT_EQ(m.itemAdjustmentKind, app::ItemAdjustmentKind::Discount);  // no key before
    m.setDeviceEndpoint({"DP-25X", "222", 1, ""});
    EXPECT_EQ(m.itemAdjustmentKind, app::ItemAdjustmentKind::None);
    EXPECT_TRUE(m.itemAdjustmentText.empty());
}

// A console ready to sell: connected, stopped, a complete form.
void readyToSell(ServiceConsoleModel& m) {
    // Fills in what a sale needs, so that a test can break one field and know that the obstacle
    // comes from there. The price is typed with a comma on purpose. Two pieces at 2,50 make 5.00.
    m.connected = true;
    m.processingStopped = true;
    m.setVatGroups({{"A", 20, false, true}, {"B", 8, false, true}});
    m.itemName = "Bread";
    m.itemPrice = "2,50";
    m.itemQuantity = "2";
    m.department = "1";
}

// Each row sets one obstacle and expects the id of the text that explains it. An empty id means
// that the operation may go ahead.
TEST(ConsoleModel, OperationChecksNameTheirObstacle) {
    using Setup = std::function<void(ServiceConsoleModel&)>;
    const Setup none = [](ServiceConsoleModel&) {};
    // The receipt has one item and 5.00 due with nothing paid, so checks that need an open receipt
    // with items get past that point.
    const Setup open = [](ServiceConsoleModel& m) { status(m, true, 5, 1, "5.00"); };
    const Setup closed = [](ServiceConsoleModel& m) { status(m, false, 5, 0); };
    const struct {
        const char* name;
        ConsoleOperation op;
        Setup setup;
        std::optional<std::int32_t> problem;  // empty: allowed
    } cases[] = {
        {"not connected", ConsoleOperation::SellItem, [](auto& m) { m.connected = false; }, 389},
        {"processing", ConsoleOperation::CashIn, [](auto& m) { m.processingStopped = false; }, 453},
        {"sale ready", ConsoleOperation::SellItem, none, std::nullopt},
        {"sale busy", ConsoleOperation::SellItem, [](auto& m) { m.saleInProgress = true; }, 394},
        {"no VAT", ConsoleOperation::SellItem, [](auto& m) { m.setVatGroups({}); }, 393},
        {"quantity", ConsoleOperation::SellItem, [](auto& m) { m.itemQuantity = "0"; }, 384},
        {"department", ConsoleOperation::SellItem, [](auto& m) { m.department = "100"; }, 384},
        {"discount 0", ConsoleOperation::SellItem,
         [](auto& m) {
             // Here a zero discount is an obstacle to the sale, whereas the request builder
             // further down simply leaves it out.
             m.itemAdjustmentKind = app::ItemAdjustmentKind::Discount;
             m.itemAdjustmentText = "0";
         },
         639},
        {"discount 150%", ConsoleOperation::SellItem,
         [](auto& m) {
             m.itemAdjustmentKind = app::ItemAdjustmentKind::Surcharge;
             m.itemAdjustmentText = "150";
         },
         639},
        {"open twice", ConsoleOperation::OpenReceipt, open, 608},
        {"text closed", ConsoleOperation::PrintText, closed, 451},
        {"text empty", ConsoleOperation::PrintText, open, 385},
        {"correction no items", ConsoleOperation::ApplyReceiptCorrection, [](auto& m) { status(m, true, 5, 0); }, 386},
        {"pay no amount", ConsoleOperation::PayCash, open, 609},
        {"pay closed", ConsoleOperation::PayCard, closed, 451},
        {"close closed", ConsoleOperation::CloseReceipt, closed, 452},
        {"close unknown", ConsoleOperation::VoidReceipt, none, 451},
        {"close open", ConsoleOperation::CloseReceipt, open, std::nullopt},
        {"cash open", ConsoleOperation::CashIn, open, 388},
        {"cash no amount", ConsoleOperation::CashOut, closed, 391},
        {"pay and close", ConsoleOperation::PayAndClose, open, 610},
        // Amounts past the register's limits (the figures the jobs are held to).
        {"pay 9 999 999,99", ConsoleOperation::PayCard,
         [&](auto& m) {
             // The receipt has to be open first, otherwise the check would stop at the closed
             // receipt and never reach the amount. 9999999,99 is the largest payment accepted, and
             // 10000000 in the next row is one cent more.
             open(m);
             m.paymentAmountText = "9999999,99";
         },
         std::nullopt},
        {"pay 10 000 000", ConsoleOperation::PayCash,
         [&](auto& m) {
             open(m);
             m.paymentAmountText = "10000000";
         },
         738},
        {"cash in 10 000 000,00", ConsoleOperation::CashIn,
         [&](auto& m) {
             closed(m);
             m.setCashAmountText("10000000,00");
         },
         738},
        {"correction 21 474 836,48", ConsoleOperation::ApplyReceiptCorrection,
         [&](auto& m) {
             // The value type is set to an amount, so the limit tested is the one for money.
             // 21474836.47 is 2147483647 cents, the largest signed 32-bit number, and one cent
             // more is refused.
             open(m);
             m.receiptCorrectionValueType = app::AdjustmentValueType::Amount;
             m.receiptCorrectionText = "21474836,48";
         },
         739},
        {"correction 21 474 836,47", ConsoleOperation::ApplyReceiptCorrection,
         [&](auto& m) {
             open(m);
             m.receiptCorrectionValueType = app::AdjustmentValueType::Amount;
             m.receiptCorrectionText = "21474836.47";
         },
         std::nullopt},
        // A sale's price and price x quantity, before the question is asked.
        {"sale 5 x 5 000 000", ConsoleOperation::SellItem,
         [](auto& m) {
             // The price alone would pass. The line total of 25000000.00 is what exceeds the
             // limit.
             m.itemPrice = "5000000";
             m.itemQuantity = "5";
         },
         738},
        {"sale 1 x 9 999 999,99", ConsoleOperation::SellItem,
         [](auto& m) {
             m.itemPrice = "9999999,99";
             m.itemQuantity = "1";
         },
         std::nullopt},
        {"sale 3 333 333,33 x 3", ConsoleOperation::SellItem,
         [](auto& m) {
             // 3333333.33 x 3 is exactly 9999999.99, so it is still accepted, while 5000000 x 2 in
             // the next row is one cent above.
             m.itemPrice = "3333333.33";
             m.itemQuantity = "3";
         },
         std::nullopt},
        {"sale 2 x 5 000 000", ConsoleOperation::SellItem,
         [](auto& m) {
             m.itemPrice = "5000000";
             m.itemQuantity = "2";
         },
         738},
        {"sale price 10 000 000", ConsoleOperation::SellItem,
         [](auto& m) {
             // The product is only 10000.00, so this refusal shows that the price is held to the
             // limit by itself too.
             m.itemPrice = "10000000";
             m.itemQuantity = "0,001";
         },
         738},
        {"unknown op", static_cast<ConsoleOperation>(11), none, std::nullopt},
    };
    for (const auto& c : cases) {
        // A fresh model for each row keeps one row's setup from hiding the next row's obstacle.
        ServiceConsoleModel m;
        readyToSell(m);
        c.setup(m);
        const auto check = m.checkOperationInput(c.op);
        EXPECT_EQ(check.ok, !c.problem.has_value()) << c.name;
        // The id is compared even where the check passes, so an allowed operation can't leave a
        // stale reason behind.
        EXPECT_EQ(check.problemTextId, c.problem) << c.name;
    }
}

TEST(ConsoleModel, VatGroupsFromTheRegister) {
    using core::DeviceParameter;
    // Builds a successful answer. The index selects the group, 0 for A and 1 for B, and the value
    // is the rate in hundredths of a percent.
    auto valVat = [](int index, const char* value) {
        core::DeviceParameterAnswer a;
        a.parameter = DeviceParameter::valVat;
        a.index = index;
        a.status = core::DeviceParameterReadStatus::Success;
        a.value = value;
        a.valuePresent = true;
        return a;
    };
    ServiceConsoleModel dp05l;
    // "2000" becomes 20 and "800" becomes 8. "10001" would be 100.01 %, which is no possible rate,
    // so the third group isn't offered.
    dp05l.applyValVatGroups("DP-05L", {valVat(0, "2000"), valVat(1, "800"), valVat(2, "10001")});
    ASSERT_EQ(dp05l.vatChoices.size(), 2u);
    EXPECT_EQ(dp05l.vatChoices[0].letter, "A");
    EXPECT_EQ(dp05l.vatChoices[0].percent, 20);
    EXPECT_EQ(dp05l.vatChoices[1].percent, 8);

    ServiceConsoleModel other;
    other.applyValVatGroups("DP-25X", {valVat(0, "2000")});
    // For this model the values read aren't used. Seven groups are offered, without known rates.
    EXPECT_EQ(other.vatChoices.size(), 7u);
    EXPECT_FALSE(other.vatChoices[0].rateKnown);

    ServiceConsoleModel rates;
    rates.setVatGroups(app::allVatGroupLetters());
    // The position matters here: C is at index 2 before the rates are read.
    rates.selectedVatIndex = 2;  // C stays chosen
    core::VatRatesRead read;
    read.ok = true;
    for (int i = 0; i < 7; ++i) {
        read.taxes[i].letter = static_cast<char>('A' + i);
        // Only B is disabled. Removing it moves C from index 2 to index 1, so the selection has to
        // follow the letter and not the old position.
        read.taxes[i].state = i == 1 ? core::VatRateState::Disabled : core::VatRateState::Enabled;
        read.taxes[i].hundredths = 1250;
    }
    rates.applyVatRates(read);
    ASSERT_EQ(rates.vatChoices.size(), 6u);
    EXPECT_EQ(rates.vatChoices[rates.selectedVatIndex].letter, "C");
    // 1250 hundredths are 12.5 %, and the choice holds the whole number 12.
    EXPECT_EQ(rates.vatChoices[0].percent, 12);
}

// The request has to carry the form's texts in the shape that the register commands use, or not be
// built at all when a field is out of range.
TEST(ConsoleOutcomes, TheSaleRequestFromTheConsole) {
    ServiceConsoleModel m;
    readyToSell(m);
    m.department = "007";
    m.unitNames = {"buc", "kg"};
    m.selectedUnitIndex = 1;
    m.itemAdjustmentKind = app::ItemAdjustmentKind::Discount;
    m.itemAdjustmentText = "10";
    core::AppConfig settings;
    const auto r = app::buildTestingSellRequest(m, 3, "12", &settings);
    ASSERT_TRUE(r);
    // The typed comma has become a point. The department "007" is read as the number 7 in the same
    // way.
    EXPECT_EQ(r->price, "2.50");
    EXPECT_EQ(r->quantity, "2");
    EXPECT_EQ(r->department, 7);
    EXPECT_EQ(r->unit, "kg");
    // The discount by percent goes out as type "2" with its value unchanged.
    EXPECT_EQ(r->discountType, "2");
    EXPECT_EQ(r->discountValue, "10");
    // Set because settings were passed in. The request built with a null pointer below has it
    // cleared.
    EXPECT_TRUE(r->settingsTested);

    // The fields are spoiled one at a time: a department outside 0 to 99, a price of zero, and a
    // quantity with seven decimals.
    for (const auto& edit : std::vector<std::function<void(ServiceConsoleModel&)>>{
             [](auto& x) { x.department = "100"; }, [](auto& x) { x.department = "-1"; },
             [](auto& x) { x.itemPrice = "0.00"; }, [](auto& x) { x.itemQuantity = "1.1234567"; }}) {
        ServiceConsoleModel bad;
        readyToSell(bad);
        edit(bad);
        EXPECT_FALSE(app::buildTestingSellRequest(bad, 3, "1", &settings));
    }
    ServiceConsoleModel zero;
    readyToSell(zero);
    zero.itemAdjustmentKind = app::ItemAdjustmentKind::Discount;
    zero.itemAdjustmentText = "0";
    const auto noDiscount = app::buildTestingSellRequest(zero, 3, "1", nullptr);
    ASSERT_TRUE(noDiscount);
    // A zero discount is dropped with its type left empty, so the sale carries no adjustment.
    EXPECT_TRUE(noDiscount->discountType.empty());
    EXPECT_FALSE(noDiscount->settingsTested);

    const auto box = app::testingSellConfirmationText(*r, "en");
    ASSERT_EQ(box.buttons.size(), 2u);
    EXPECT_EQ(box.buttons[0].resultId, ui::kMessageBoxYes);
    // The second button is the cancelling one, so the question can be dismissed without selling.
    EXPECT_TRUE(box.buttons[1].isCancel);
    EXPECT_EQ(box.text.find(u"{"), std::u16string::npos);
    EXPECT_NE(box.text.find(u"Bread"), std::u16string::npos);
    // Amounts with the language's decimal sign.
    const std::u16string price = core::decodeUtf8(r->price);
    EXPECT_NE(box.text.find(u"Price: " + price), std::u16string::npos);
    // The expected text is derived from the request's own price, "2.50" to "2,50", so it stays
    // right if the form's price is changed.
    std::u16string comma = price;
    std::replace(comma.begin(), comma.end(), u'.', u',');
    EXPECT_NE(app::testingSellConfirmationText(*r, "ro").text.find(u"Preț: " + comma), std::u16string::npos);
    EXPECT_NE(app::testingSellConfirmationText(*r, "ru").text.find(comma), std::u16string::npos);
}

// Takes one receipt through sale, payment and close on the simulated register, then a cash in.
// After each step the outcome is applied to the same model, so every check relies on the state
// left by the steps before it.
TEST(ConsoleOutcomes, ARealSaleAndOperationsWrittenBackIntoTheConsole) {
    service_test::SimRegister reg;
    ServiceConsoleModel m;
    readyToSell(m);
    // Set by hand, so that the check further down proves that applying the outcome clears it. Left
    // set, it would block the next sale.
    m.saleInProgress = true;
    auto sale = app::buildTestingSellRequest(m, 1, "1", &reg.config);
    ASSERT_TRUE(sale);
    const auto sold = app::runTestingSell(*sale, true).testingSell;
    ASSERT_EQ(sold.status, app::TestingSellStatus::Ok) << sold.message;
    app::applyTestingSellOutcome(m, sold, "en");
    EXPECT_FALSE(m.saleInProgress);
    ASSERT_EQ(m.composition.lines.size(), 1u);
    // Two pieces at 2.50 give 5.00.
    EXPECT_EQ(m.composition.lines[0].amount, "5.00");
    EXPECT_TRUE(m.receiptOpen());
    EXPECT_TRUE(m.compositionTracked);
    // The item count reported by the register equals the one line known here, so nothing is
    // missing from the list.
    EXPECT_FALSE(m.composition.compositionIncomplete);
    EXPECT_EQ(m.messages.back().kind, app::ConsoleActivityKind::Success);
    // The console's exchange log shows the open receipt without its password.
    bool sawOpen = false;
    // The second condition looks for a logged request to open the receipt. Without it the password
    // check could pass on a log that never held that command.
    for (const auto& e : m.exchangeLog) {
        EXPECT_EQ(e.text.find(service_test::kPassword), std::string::npos);
        sawOpen = sawOpen || (!e.isAnswer && e.commandCode == 48);
    }
    EXPECT_TRUE(sawOpen);
    const auto view = app::buildServiceConsoleView(m, "en");
    // The rows shown to the user are checked separately from the log entries.
    for (const auto& row : view.activityRows) EXPECT_EQ(row.text.find(u"9517"), std::u16string::npos);

    // Runs one operation and writes its outcome back. The amount goes into both the payment and
    // the cash field, so the same helper serves both kinds, and a close passes neither. Romanian
    // is used, which is why the last message shows 12,50.
    auto direct = [&](app::TestingOperationKind kind, const std::string& amount = {}) {
        app::QueuedTestingDirectRequest r;
        r.testingKind = kind;
        r.paymentAmount = amount;
        r.cashAmount = amount;
        r.settingsTested = true;
        r.settings = reg.config;
        const auto result = app::runTestingDirect(r, true).testingDirect;
        app::applyTestingDirectOutcome(m, result, "ro");
        return result.status;
    };
    // The payment equals the 5.00 sold, so the close that follows finds nothing left to pay.
    EXPECT_EQ(direct(app::TestingOperationKind::PayCash, "5.00"), app::TestingDirectStatus::Ok);
    EXPECT_EQ(m.composition.lines.back().kind, app::ConsoleReceiptLineKind::Payment);
    EXPECT_EQ(direct(app::TestingOperationKind::CloseReceipt), app::TestingDirectStatus::Ok);
    EXPECT_TRUE(m.composition.receiptClosed);
    // A finished receipt is no longer tracked, so its number can't be mistaken for that of the
    // next one.
    EXPECT_FALSE(m.compositionTracked);
    EXPECT_EQ(direct(app::TestingOperationKind::CashIn, "12.50"), app::TestingDirectStatus::Ok);
    EXPECT_NE(m.messages.back().text.find(u"12,50"), std::u16string::npos);
}

TEST(ConsoleView, ReceiptLineAndDeviceLine) {
    ServiceConsoleModel m;
    auto v = app::buildServiceConsoleView(m, "en");
    // No status has been applied yet, and the view must say Unknown rather than assume a closed
    // receipt.
    EXPECT_EQ(v.receiptState, app::OpenReceiptStateKind::Unknown);
    EXPECT_EQ(v.receiptStatusText, uiText(408, "en"));
    EXPECT_EQ(v.shiftText, uiText(429, "en"));
    EXPECT_TRUE(v.receiptPanel.statusText.empty());

    // Nothing is paid, so the amount and the remainder are both 15.50 and the text has to contain
    // that figure twice.
    status(m, true, 5, 2, "15.50", "0.00");
    for (const char* lang : {"ro", "en"}) {
        v = app::buildServiceConsoleView(m, lang);
        EXPECT_EQ(v.receiptState, app::OpenReceiptStateKind::Open);
        EXPECT_TRUE(v.receiptStatusAlert);
        const std::u16string amount = std::string(lang) == "en" ? u"15.50" : u"15,50";
        const auto& t = v.receiptStatusText;
        EXPECT_NE(t.find(amount), std::u16string::npos) << lang;
        EXPECT_NE(t.find(u" \u00B7 "), std::u16string::npos);
        // The search starts at the last separator, so it can't be satisfied by the total at the
        // front and proves that the remainder stands at the end.
        EXPECT_NE(t.find(amount, t.rfind(u"\u00B7")), std::u16string::npos) << "the remainder comes last";
        EXPECT_EQ(t.find(u"{"), std::u16string::npos);
    }
    status(m, false, 5, 0);
    m.zReportRequired = true;
    v = app::buildServiceConsoleView(m, "en");
    EXPECT_EQ(v.receiptState, app::OpenReceiptStateKind::Closed);
    // The receipt is closed here, so the alert comes from the Z report being required, and both
    // texts are joined on the one line.
    EXPECT_TRUE(v.receiptStatusAlert);
    EXPECT_EQ(v.receiptStatusText, uiText(644, "en") + u" \u00B7 " + uiText(645, "en"));
    EXPECT_EQ(v.shiftText, u"Z 2");
}

// The view is rebuilt after each change of the model, since a view already built doesn't follow
// it.
TEST(ConsoleView, ButtonsHintsAndPreview) {
    ServiceConsoleModel m;
    auto v = app::buildServiceConsoleView(m, "en");
    const std::u16string noConnection = uiText(389, "en");
    for (const auto* row : {&v.sellRow, &v.cashInRow, &v.payCashRow, &v.closeReceiptRow}) {
        EXPECT_FALSE(row->enabled);
        EXPECT_EQ(row->reason, noConnection);
    }
    // Without a connection only the sale's hint gives the reason. The payment and cash hints stay
    // empty, so the page doesn't repeat it.
    EXPECT_EQ(v.sellHint, noConnection);
    EXPECT_TRUE(v.paymentHint.empty());
    EXPECT_TRUE(v.cashOperationHint.empty());

    m.connected = true;
    // Once connected, running processing is the obstacle, and this one is shown by all four hints.
    m.processingStopped = false;
    v = app::buildServiceConsoleView(m, "en");
    for (const auto* hint : {&v.sellHint, &v.paymentHint, &v.closeHint, &v.cashOperationHint}) {
        EXPECT_EQ(*hint, uiText(453, "en"));
    }
    EXPECT_EQ(v.payCashRow.hint, v.payCashRow.reason);  // emphasized: reason twice
    EXPECT_TRUE(v.cashInRow.hint.empty());

    readyToSell(m);
    // Only two groups exist, so index 9 points past the list. The view falls back to index 0 but
    // shows the placeholder text, so that the first group doesn't look chosen.
    m.selectedVatIndex = 9;  // outside the choices: not trusted
    v = app::buildServiceConsoleView(m, "en");
    EXPECT_EQ(v.selectedVatText, uiText(429, "en"));
    EXPECT_EQ(v.selectedVatIndex, 0);
    EXPECT_TRUE(v.receiptPanel.rows.empty());  // no preview without a VAT group
    m.selectedVatIndex = 1;
    v = app::buildServiceConsoleView(m, "en");
    ASSERT_EQ(v.receiptPanel.rows.size(), 1u);
    // The row is a preview made from the form. The mark keeps it apart from lines that the
    // register has accepted.
    EXPECT_TRUE(v.receiptPanel.rows[0].notSent);
    EXPECT_EQ(v.receiptPanel.rows[0].statusText, uiText(442, "en"));
    EXPECT_FALSE(v.payAndCloseRow.enabled);
    EXPECT_EQ(v.payAndCloseRow.reason, uiText(610, "en"));
}

// The activity panel is short, so only the newest entries are shown, and the log gives way as soon
// as there are messages.
TEST(ConsoleView, ActivityRowsAndReceiptLines) {
    ServiceConsoleModel m;
    for (int i = 0; i < 150; ++i) m.addExchangeRequestEntry(i, "a\tb");
    m.addExchangeLogEntry(49, -111024, {}, "en");
    auto v = app::buildServiceConsoleView(m, "en");
    // Of the 150 requests and one answer the last four remain: requests 147, 148 and 149, then the
    // answer. Request 149 is therefore row 2.
    ASSERT_EQ(v.activityRows.size(), 4u);
    // The tab between payload fields is shown as a visible sign, since it would otherwise look
    // like plain space.
    EXPECT_EQ(v.activityRows[2].text, u"\u2192 149  a\u21E5b");
    EXPECT_EQ(v.activityRows[3].kind, app::ConsoleActivityKind::Failure);
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the row and leaves the rest of the text open.
    EXPECT_EQ(v.activityRows[3].text.rfind(u"\u2190 \u2212111024", 0), 0u);
    for (int i = 0; i < 3; ++i) m.addMessage(app::ConsoleActivityKind::Success, u"m");
    v = app::buildServiceConsoleView(m, "en");
    // Three messages give three rows, so no log entry is used to fill up the fourth.
    EXPECT_EQ(v.activityRows.size(), 3u);

    app::ConsoleReceiptLine card;
    card.kind = app::ConsoleReceiptLineKind::Payment;
    card.text = "card";
    EXPECT_EQ(app::renderReceiptLine(card, "en").title, uiText(450, "en"));
    // Any payment text other than those recognised has to fall back to a general title and not be
    // shown as a card payment.
    card.text = "other";
    EXPECT_EQ(app::renderReceiptLine(card, "en").title, uiText(449, "en"));
    app::ConsoleReceiptLine adj;
    adj.kind = app::ConsoleReceiptLineKind::Adjustment;
    adj.price = "5";
    // The expected title comes from the label function itself, so the test checks that the line's
    // fields are passed on correctly and not the wording.
    EXPECT_EQ(app::renderReceiptLine(adj, "en").title, app::adjustmentLabelText(true, false, true, "5", "en"));
    // The typographic minus sign is used, not the hyphen, so a search for "-5" wouldn't find it.
    EXPECT_EQ(app::formatSignedNumberText(-5), u"\u22125");
}

}  // namespace
