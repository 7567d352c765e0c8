/*
 * Drives the register test actions and the real fiscal sale against a fake host, without a window
 * or a device. An action checks the tested endpoint, the receipt state and the inputs, asks for
 * confirmation, and then submits a request; a refusal shows a message instead. FakeHost records
 * the questions, messages and requests, and its answer and disposition steer the outcome. Rig
 * joins it to the window state, where an accepted request leaves its key pending and keeps the
 * window from closing until the matching outcome arrives.
 */
#include "core/settings_window/register_tests.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/util/text.h"

namespace zlv::settingswin {
namespace {

using Kind = TestingOperationKind;

// The endpoint used both as the checked one and as the edited one, so a new Rig passes the
// endpoint check. The input folder is a marker that tells edited settings from saved ones.
core::AppConfig tested() {
    core::AppConfig c;
    c.connectionType = zlv::core::ConnectionKind::COM;
    c.comPort = "COM7";
    c.baudRate = 115200;
    c.inputFolder = "edited-in";
    return c;
}

// The window as the actions see it: records every box and submission.
class FakeHost : public TestingActionsHost {
public:
    bool busyFlag = false;
    app::ServiceConsoleInputs inputs;
    core::AppConfig edited = tested();
    // Same endpoint as edited but another input folder, so a request shows which configuration its
    // folders came from.
    core::AppConfig source = [] {
        core::AppConfig c = tested();
        c.inputFolder = "saved-in";
        return c;
    }();
    std::int32_t answer = ui::kMessageBoxYes;
    // Returned by both submit functions. With 0 or 1 the request is accepted and its key stays
    // pending; 2, 3 and an empty value are refusals, each expected to show a text.
    std::optional<std::int32_t> disposition = 0;
    std::vector<ui::MessageBoxSpec> asked;
    std::vector<ui::SettingsCheckMessage> shown;
    std::vector<QueuedTestingDirectRequest> direct;
    std::vector<QueuedTestingSellRequest> sells;

    bool busy() const override { return busyFlag; }
    // Does nothing, because the tests set the edited configuration directly; the two layout calls
    // below have nothing to lay out.
    void collectSettings() override {}
    app::ServiceConsoleInputs testingPageTexts() override { return inputs; }
    const core::AppConfig& editedConfig() const override { return edited; }
    const core::AppConfig& sourceConfig() const override { return source; }
    std::int32_t defaultDepartment() const override { return 1; }
    std::string language() const override { return "en"; }
    std::int32_t ask(const ui::MessageBoxSpec& box) override {
        // The box is recorded before the answer is returned, so its text can be checked even when
        // the answer is No.
        asked.push_back(box);
        return answer;
    }
    void showCheckMessage(ui::SettingsCheckMessage m) override { shown.push_back(std::move(m)); }
    void layoutCheckPanel() override {}
    void relayoutAndRepaint() override {}
    std::optional<std::int32_t> submitTestingDirect(const QueuedTestingDirectRequest& r) override {
        // Recorded whatever the disposition, so an entry here means the request was submitted, not
        // that it was accepted.
        direct.push_back(r);
        return disposition;
    }
    std::optional<std::int32_t> submitTestingSell(const QueuedTestingSellRequest& r) override {
        sells.push_back(r);
        return disposition;
    }
    // Empty when nothing was shown, which lets a test expect "" for an accepted request.
    std::string lastText() const { return shown.empty() ? std::string() : core::wideToUtf8(shown.back().body); }
};

// console, check and pending are references into the one state object, so changes made by the
// action under test are visible through them. state must stay declared first, and a copied Rig
// would still refer to the state of the original.
struct Rig {
    SettingsWindowState state;
    app::ServiceConsoleModel& console = state.consoleModel;
    SettingsWindowState& check = state;
    std::string& pending = state.pendingSaleKey;
    FakeHost host;

    Rig() {
        // Stands for an earlier successful check of the endpoint; without it the actions stop with
        // "No connection to the register".
        check.checkedEndpointConfig = tested();
        // The single VAT group, and the source of the "A" expected as the tax group of the sale
        // request.
        console.setVatGroups({app::VatGroupChoice{"A", 20, false, true}});
    }
    // Payments, closing and corrections need this state. Cash in and out, by contrast, are refused
    // while a receipt is open.
    void openReceipt() {
        console.receiptStatusKnown = true;
        console.receiptStatus.receiptOpen = true;
        console.receiptStatus.answerField6 = 1;
    }
};

TEST(RegisterTests, EachKindBuildsItsRequestOnlyAfterYes) {
    // control and inputs go in with the two correction choices; the strings from payment onwards
    // are the values expected in the request, empty where the kind does not use them.
    struct Case {
        std::int32_t control;
        Kind kind;
        app::ServiceConsoleInputs inputs;
        std::int32_t correctionKind = 0;
        std::int32_t correctionMode = 0;
        const char* payment = "";
        const char* text = "";
        const char* discountType = "";
        const char* discountValue = "";
        const char* cash = "";
    };
    // Builds inputs with one field set and the others left at their defaults, so a case shows just
    // what matters to it.
    auto with = [](auto set) {
        app::ServiceConsoleInputs in;
        set(in);
        return in;
    };
    // Amounts come out with a point and two decimals: "12,5" becomes "12.50" and " 3 " becomes
    // "3.00". In printed text the tab and the 0x7f each become a space. For corrections, kind and
    // mode together pick the type: 0/0 gives "2", 1/0 gives "1" and 1/1 gives "3". 99.99 is the
    // highest percentage accepted.
    const std::vector<Case> cases = {
        {30, Kind::PayCash, with([](auto& in) { in.paymentAmount = "12,5"; }), 0, 0, "12.50"},
        {31, Kind::PayCard, with([](auto& in) { in.paymentAmount = " 3 "; }), 0, 0, "3.00"},
        {26, Kind::CloseReceipt, {}},
        {27, Kind::CancelReceipt, {}},
        {24, Kind::PrintText, with([](auto& in) { in.receiptText = "Thank\tyou\x7f!"; }), 0, 0, "", "Thank you !"},
        {23, Kind::SubtotalCorrection, with([](auto& in) { in.receiptCorrectionValue = "99.99"; }), 0, 0, "", "", "2",
         "99.99"},
        {23, Kind::SubtotalCorrection, with([](auto& in) { in.receiptCorrectionValue = "99.99"; }), 1, 0, "", "", "1",
         "99.99"},
        {23, Kind::SubtotalCorrection, with([](auto& in) { in.receiptCorrectionValue = "2,5"; }), 1, 1, "", "", "3",
         "2.50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        ASSERT_EQ(registerTestKindForControl(c.control), c.kind);
        // Runs the case once with No and once with Yes, with a new Rig each time so no pending key
        // carries over.
        for (const std::int32_t answer : {ui::kMessageBoxNo, ui::kMessageBoxYes}) {
            Rig rig;
            rig.openReceipt();
            rig.host.inputs = c.inputs;
            rig.host.answer = answer;
            rig.console.receiptCorrectionKind = static_cast<app::ReceiptCorrectionKind>(c.correctionKind);
            rig.console.receiptCorrectionValueType = static_cast<app::AdjustmentValueType>(c.correctionMode);
            runRegisterTest(rig.host, rig.state, c.kind);
            ASSERT_EQ(rig.host.asked.size(), 1u) << rig.host.lastText();
            EXPECT_EQ(rig.host.asked[0].title, u"Register test");
            // No must leave no trace: nothing submitted, no message and no pending key that would
            // block closing.
            if (answer == ui::kMessageBoxNo) {
                EXPECT_TRUE(rig.host.direct.empty());
                EXPECT_TRUE(rig.host.shown.empty());
                EXPECT_TRUE(rig.pending.empty());
                continue;
            }
            ASSERT_EQ(rig.host.direct.size(), 1u);
            const QueuedTestingDirectRequest& r = rig.host.direct[0];
            EXPECT_EQ(r.testingKind, c.kind);
            EXPECT_EQ(r.paymentAmount, c.payment);
            EXPECT_EQ(r.fiscalText, c.text);
            EXPECT_EQ(r.discountType, c.discountType);
            EXPECT_EQ(r.discountValue, c.discountValue);
            EXPECT_EQ(r.cashAmount, c.cash);
            EXPECT_TRUE(r.settingsTested);
            EXPECT_EQ(r.settings.inputFolder, "saved-in");  // the folders the application runs with
            // The pending key has to equal the request's own id, since the outcome is matched by
            // it later.
            EXPECT_EQ(rig.pending, r.requestId);
            EXPECT_TRUE(rig.console.saleInProgress);
            EXPECT_TRUE(closeMustWait(rig.console, rig.pending));
            EXPECT_TRUE(rig.host.shown.empty());
        }
    }
    // Cash in and out need a closed receipt.
    for (const auto& [control, kind] : {std::pair{28, Kind::CashIn}, std::pair{29, Kind::CashOut}}) {
        // The receipt is left unopened here, as these two kinds require.
        Rig rig;
        // The sign is dropped and the amount normalised, so "-7,1" is sent as "7.10" for both
        // kinds; the direction lies in the kind, not in the sign.
        rig.host.inputs.cashAmount = "-7,1";
        ASSERT_EQ(registerTestKindForControl(control), kind);
        runRegisterTest(rig.host, rig.state, kind);
        ASSERT_EQ(rig.host.direct.size(), 1u) << rig.host.lastText();
        EXPECT_EQ(rig.host.direct[0].cashAmount, "7.10");
    }
    // 22 and 32 lie just outside the range of control ids used above, and must map to no kind.
    EXPECT_FALSE(registerTestKindForControl(22));
    EXPECT_FALSE(registerTestKindForControl(32));
}

TEST(RegisterTests, ConfirmationShowsTheCanonicalAmount) {
    Rig rig;
    rig.openReceipt();
    rig.host.inputs.paymentAmount = "12,5";
    // No is enough here, because the question is recorded before the answer counts.
    rig.host.answer = ui::kMessageBoxNo;
    runRegisterTest(rig.host, rig.state, Kind::PayCash);
    ASSERT_EQ(rig.host.asked.size(), 1u);
    const std::string text = core::wideToUtf8(rig.host.asked[0].text);
    EXPECT_NE(text.find("REAL fiscal action"), std::string::npos);
    // The action and the amount follow the warning after a blank line. The amount is the
    // normalised "12.50" and not the typed "12,5", so the user confirms the figure that will be
    // sent.
    EXPECT_NE(text.find("\n\nSend a cash payment without closing the receipt.\n12.50"), std::string::npos);
}

TEST(RegisterTests, RefusalsShowTheirText) {
    struct Case {
        const char* name;
        Kind kind;
        bool receiptOpen;
        app::ServiceConsoleInputs inputs;
        std::int32_t correctionMode = 0;
        const char* text;
    };
    // Argument order is payment, correction, cash, text line; the cases below rely on it.
    auto in = [](const char* payment, const char* correction, const char* cash, const char* line) {
        app::ServiceConsoleInputs i;
        i.paymentAmount = payment;
        i.receiptCorrectionValue = correction;
        i.cashAmount = cash;
        i.receiptText = line;
        return i;
    };
    // Zero is refused with the same text as an empty amount. In percent mode (0) both 100 and
    // 100.01 are refused, while 99.99 passed in the test above. In amount mode (1) "1.005" is
    // refused and not rounded to two decimals.
    const std::vector<Case> cases = {
        {"cash, empty amount", Kind::PayCash, true, in("", "", "", ""), 0, "Enter the payment amount"},
        {"cash, zero", Kind::PayCash, true, in("0", "", "", ""), 0, "Enter the payment amount"},
        {"cash, no receipt", Kind::PayCash, false, in("5", "", "", ""), 0, "Open the receipt / register an item"},
        {"percent above 100", Kind::SubtotalCorrection, true, in("", "100.01", "", ""), 0,
         "Enter the discount or surcharge value."},
        {"percent 100, past the register's 99.99", Kind::SubtotalCorrection, true, in("", "100", "", ""), 0,
         "Enter the discount or surcharge value."},
        {"amount with three decimals", Kind::SubtotalCorrection, true, in("", "1.005", "", ""), 1,
         "Enter the discount or surcharge value."},
        {"cash in, receipt open", Kind::CashIn, true, in("", "", "5", ""), 0, "Unavailable while a receipt is open"},
        {"cash in, no amount", Kind::CashIn, false, in("", "", "", ""), 0, "Enter the amount"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        if (c.receiptOpen) rig.openReceipt();
        rig.host.inputs = c.inputs;
        rig.console.receiptCorrectionValueType = static_cast<app::AdjustmentValueType>(c.correctionMode);
        runRegisterTest(rig.host, rig.state, c.kind);
        // Refusals come before the confirmation: the user is not asked about an action that cannot
        // be sent.
        EXPECT_TRUE(rig.host.asked.empty());
        EXPECT_TRUE(rig.host.direct.empty());
        ASSERT_EQ(rig.host.shown.size(), 1u);
        EXPECT_EQ(rig.host.shown[0].caption, u"Register test");
        EXPECT_EQ(rig.host.lastText(), c.text);
        // Neither flag is set, so the message counts as an error.
        EXPECT_FALSE(rig.host.shown[0].success || rig.host.shown[0].warning);
    }
}

TEST(RegisterTests, TheTestedEndpointRule) {
    // A baud change after the check: 389, and the check is forgotten.
    Rig rig;
    // With the receipt open, the changed baud rate is the one thing that can stop the action.
    rig.openReceipt();
    rig.host.edited.baudRate = 9600;
    runRegisterTest(rig.host, rig.state, Kind::CloseReceipt);
    ASSERT_EQ(rig.host.shown.size(), 1u);
    EXPECT_EQ(rig.host.lastText(), "No connection to the register");
    // The mismatch clears the stored check itself, which is why restoring the speed below does not
    // bring the connection back.
    EXPECT_FALSE(rig.check.checkedEndpointConfig);
    EXPECT_FALSE(rig.console.connected);
    // Back to the tested speed: still no connection until a new check.
    rig.host.edited.baudRate = 115200;
    runRegisterTest(rig.host, rig.state, Kind::CloseReceipt);
    EXPECT_EQ(rig.host.shown.size(), 2u);
    EXPECT_EQ(rig.host.lastText(), "No connection to the register");
    EXPECT_TRUE(rig.host.direct.empty());

    Rig sale;
    // The sale follows the same endpoint rule but shows the refusal under its own caption.
    sale.check.checkedEndpointConfig.reset();
    runRealFiscalSale(sale.host, sale.state);
    ASSERT_EQ(sale.host.shown.size(), 1u);
    EXPECT_EQ(sale.host.shown[0].caption, u"Real fiscal sale");
    EXPECT_EQ(sale.host.lastText(), "No connection to the register");
}

TEST(RegisterTests, BusyDoesNothingAndSubmissionAnswers) {
    Rig busy;
    busy.openReceipt();
    // The receipt is open and the endpoint tested, so the busy flag alone accounts for the
    // silence: neither a question nor a message appears.
    busy.host.busyFlag = true;
    runRegisterTest(busy.host, busy.state, Kind::CloseReceipt);
    runRealFiscalSale(busy.host, busy.state);
    EXPECT_TRUE(busy.host.asked.empty());
    EXPECT_TRUE(busy.host.shown.empty());

    // directText and sellText are the messages expected from the two actions for the same
    // disposition; pending tells whether a key must remain.
    struct Case {
        std::optional<std::int32_t> answer;
        const char* directText;
        const char* sellText;
        bool pending;
    };
    // With no disposition the two actions use different texts; 2 and 3 share one text. After a
    // refusal the key must be gone, or the window would wait for an outcome that never comes.
    const std::vector<Case> cases = {
        {std::nullopt, "Operation was not executed", "Receipt state is not confirmed. The sale was not sent.", false},
        {2, "A sale is already in progress", "A sale is already in progress", false},
        {3, "A sale is already in progress", "A sale is already in progress", false},
        {1, "", "", true},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.openReceipt();
        rig.host.disposition = c.answer;
        runRegisterTest(rig.host, rig.state, Kind::CloseReceipt);
        EXPECT_EQ(rig.host.lastText(), c.directText);
        EXPECT_EQ(!rig.pending.empty(), c.pending);
        EXPECT_EQ(rig.console.saleInProgress, c.pending);

        Rig sale;
        sale.host.disposition = c.answer;
        // Name, price, quantity and department are all filled in so the sale gets as far as the
        // submission, whose answer is what this part tests.
        sale.host.inputs.itemName = "Tea";
        sale.host.inputs.price = "1";
        sale.host.inputs.quantity = "1";
        sale.host.inputs.department = "1";
        runRealFiscalSale(sale.host, sale.state);
        EXPECT_EQ(sale.host.lastText(), c.sellText);
        EXPECT_EQ(!sale.pending.empty(), c.pending);
    }
}

TEST(RegisterTests, TestSaleRequestAndPendingOutcome) {
    Rig rig;
    // Each control character becomes one space and nothing is trimmed, so the tab gives the space
    // inside "Green tea" and the CRLF gives the two at its end.
    rig.host.inputs.itemName = "Green\ttea\r\n";
    rig.host.inputs.price = "12,5";
    rig.host.inputs.quantity = "2";
    // Differs from the host's default department of 1, so the 3 in the request must come from the
    // field.
    rig.host.inputs.department = "3";
    rig.host.answer = ui::kMessageBoxNo;
    runRealFiscalSale(rig.host, rig.state);
    ASSERT_EQ(rig.host.asked.size(), 1u);
    EXPECT_TRUE(rig.host.sells.empty());
    EXPECT_EQ(rig.host.asked[0].title, u"Real fiscal sale");
    // The name is already blanked in the question, so the user sees it without the raw tab.
    EXPECT_EQ(core::wideToUtf8(rig.host.asked[0].text).find('\t'), std::string::npos);

    // The same Rig can be used again because the No above left nothing pending.
    rig.host.answer = ui::kMessageBoxYes;
    runRealFiscalSale(rig.host, rig.state);
    ASSERT_EQ(rig.host.sells.size(), 1u);
    const QueuedTestingSellRequest& r = rig.host.sells[0];
    EXPECT_EQ(r.itemName, "Green tea  ");
    EXPECT_EQ(r.price, "12.50");
    EXPECT_EQ(r.quantity, "2");
    EXPECT_EQ(r.department, 3);
    EXPECT_EQ(r.taxGroup, "A");
    EXPECT_TRUE(r.settingsTested);
    EXPECT_EQ(r.settings.inputFolder, "saved-in");
    EXPECT_EQ(rig.pending, r.requestId);

    // The window may not close until the outcome with this key arrives.
    EXPECT_TRUE(closeMustWait(rig.console, rig.pending));
    // An outcome with another key is rejected while one is awaited. With no key pending, as in the
    // last check, an outcome is accepted whatever its key.
    EXPECT_FALSE(acceptQueuedOutcome(rig.pending, "not-" + r.requestId));
    EXPECT_TRUE(acceptQueuedOutcome(rig.pending, r.requestId));
    EXPECT_TRUE(acceptQueuedOutcome("", "anything"));

    // A second sale while the first is awaited is refused by the console check.
    runRealFiscalSale(rig.host, rig.state);
    // busyFlag is still false, so the refusal comes from the sale in progress recorded in the
    // console, and no second request reaches the host.
    EXPECT_EQ(rig.host.sells.size(), 1u);
    EXPECT_EQ(rig.host.lastText(), "A sale is already in progress");
}

TEST(RegisterTests, KeysCountFromOne) {
    // Keys are decimal strings starting at "1", so a key is never the empty string, which stands
    // for nothing pending.
    RequestKeyCounter keys;
    EXPECT_EQ(keys.next(), "1");
    EXPECT_EQ(keys.next(), "2");
    // 0x01, 0x1f and 0x7f each turn into one space, keeping the length, while the two bytes of a
    // UTF-8 letter stay intact because bytes from 0x80 up are not treated as controls.
    EXPECT_EQ(blankControlUnits(std::string("a\x01\x1f\x7f\xc3\xa9z")), "a   \xc3\xa9z");
}

}  // namespace
}  // namespace zlv::settingswin
