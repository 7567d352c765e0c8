// The Testing page: its layout, and the test sale and register tests through
// the window model, queued to a worker that runs them on the simulated register.
#include <gtest/gtest.h>

#include "core/service/testing_direct.h"
#include "core/service/testing_sell.h"
#include "core/settings_window/cash_register_page.h"
#include "core/settings_window/control_ids.h"
#include "core/settings_window/testing_console_page.h"
#include "core/settings_window/testing_page_controller.h"
#include "core/util/text.h"
#include "tests/core/settings_window/fake_settings_host.h"
#include "tests/devicelink/support/sim_device_link.h"

namespace zlv::settingswin {
namespace {

using testing::FakeSettingsHost;
using zlv::devicelink_test::SimLinkScope;

TEST(TestingPageLayout, TopButtonsLogBlockAndReceiptBox) {
    EstimatingSettingsTextMeasurer m;
    app::ServiceConsoleModel console;
    app::ServiceConsoleView view = app::buildServiceConsoleView(console, "en");
    view.activityRows.clear();
    const RectF wide{200, 0, 900, 560};
    TestingPageLayout p = layoutTestingPage(wide, view, 0, m);
    EXPECT_EQ(p.checkButton.rect.top, p.zReportButton.rect.top);  // one row
    EXPECT_EQ(p.zReportButton.rect.right, 900 - 16);
    EXPECT_GE(p.receiptBoxRect.bottom - p.receiptBoxRect.top, 180.0f);
    EXPECT_GE(p.receiptBoxRect.bottom, p.formColumnRect.bottom);
    EXPECT_EQ(p.logBlockRect.bottom - p.logTitleRect.bottom, 4 + 72 + 8);  // the empty log's room
    EXPECT_TRUE(p.logEntryRects.empty());
    EXPECT_TRUE(p.scrollbarVisible);

    const RectF narrow{0, 0, 200, 560};
    p = layoutTestingPage(narrow, view, 0, m);
    EXPECT_LT(p.checkButton.rect.top, p.xReportButton.rect.top);
    EXPECT_EQ(p.checkButton.rect.right, 200 - 16);

    for (int i = 0; i < 10; ++i)
        view.activityRows.push_back(
            {u"entry " + core::utf8ToWide(std::to_string(i)), app::ConsoleActivityKind::Neutral});
    p = layoutTestingPage(wide, view, 0, m);
    EXPECT_EQ(p.logEntryRects.size(), 6u);

    // Scrolled beyond the end: the refresh pulls the offset back.
    const float tall = layoutTestingPage({0, 0, 700, 100000}, view, 0, m).maxScroll;
    EXPECT_EQ(tall, 0.0f);
    EXPECT_FALSE(layoutTestingPage({0, 0, 700, 100000}, view, 0, m).scrollbarVisible);
}

// A test receipt line with a large total wraps inside the panel: the panel
// is as tall as the wrapped lines, so nothing runs out of it.
TEST(TestingPageLayout, ALongReceiptLineWrapsInsideThePanel) {
    EstimatingSettingsTextMeasurer m;
    app::ServiceConsoleModel console;
    app::ServiceConsoleView view = app::buildServiceConsoleView(console, "en");
    const RectF wide{200, 0, 900, 560};
    app::ServiceConsoleLabels line;
    line.title = u"Bread with a long name for the test sale  5 \u00D7 5 000 000,00 = 25 000 000,00 lei";
    for (int i = 0; i < 60; ++i) view.receiptPanel.rows.push_back(line);  // taller than the form beside it
    const TestingPageLayout p = layoutTestingPage(wide, view, 0, m);
    const float width = p.receiptBoxRect.right - p.receiptBoxRect.left - 16;
    const float titleHeight = receiptLineTitleHeight(line.title, width, m);
    ASSERT_GT(titleHeight, 14.0f) << "the line wraps in this panel";
    // The title, the totals and the status as the paint lays them out.
    const float painted = 8 + 20 + 8 + 60 * (titleHeight + 6) + 7 + 4 * 16 + 4 + 16;
    EXPECT_GE(p.receiptBoxRect.bottom - p.receiptBoxRect.top, painted);
}

// A large line total under a short title wraps inside the panel too, and
// the panel makes room for its lines.
TEST(TestingPageLayout, ALargeLineTotalWrapsInsideThePanel) {
    EstimatingSettingsTextMeasurer m;
    app::ServiceConsoleModel console;
    app::ServiceConsoleView view = app::buildServiceConsoleView(console, "ro");
    const RectF narrow{200, 0, 760, 560};
    app::ServiceConsoleLabels line;
    line.title = u"Pâine";
    line.detail = u"2500 \u00D7 9 999 999,99        24 999 999 975,00 lei, cu o reducere de 5 000 000,00";
    for (int i = 0; i < 40; ++i) view.receiptPanel.rows.push_back(line);
    const TestingPageLayout p = layoutTestingPage(narrow, view, 0, m);
    const float width = p.receiptBoxRect.right - p.receiptBoxRect.left - 16;
    const float detailHeight = receiptLineExtraHeight(line.detail, width, m);
    ASSERT_GT(detailHeight, 14.0f) << "the total wraps in this panel";
    const float painted = 8 + 20 + 8 + 40 * (14 + detailHeight + 6) + 7 + 4 * 16 + 4 + 16;
    EXPECT_GE(p.receiptBoxRect.bottom - p.receiptBoxRect.top, painted);
    EXPECT_EQ(receiptLineExtraHeight(u"1 \u00D7 2,00        2,00", width, m), 12.0f);
    EXPECT_EQ(receiptLineExtraHeight(u"", width, m), 0.0f);
}

TEST(TestingPage, FieldBridge) {
    app::ServiceConsoleModel m;
    applyTestingSaleFieldText(m, 46, " -250 ");
    EXPECT_EQ(m.cashAmountText, "250");
    EXPECT_EQ(m.cashDirection, app::CashDirection::Out);
    applyTestingSaleFieldText(m, 46, "+250");
    EXPECT_EQ(m.cashDirection, app::CashDirection::In);
    applyTestingSaleFieldText(m, 47, " 5 ");
    EXPECT_EQ(m.paymentAmountText, " 5 ");
    applyTestingSaleFieldText(m, 50, "x");  // not a sale field
    EXPECT_FALSE(isTestingActionControl(32));
    EXPECT_TRUE(isTestingActionControl(31));
    EXPECT_FALSE(isTestingSaleField(50));
    SettingsWindowState s;
    s.consoleModel.setPaymentAmountText(" 5 ");
    s.textFields[47].setText(u" 5 ");
    s.textFields[47].caret = 1;
    s.textFields[47].anchor = 1;
    syncConsoleFieldA(s);
    EXPECT_EQ(s.textFields[47].caret, 1u);  // equal texts: the field is left alone
    s.consoleModel.setPaymentAmountText("7.00");
    syncConsoleFieldA(s);
    EXPECT_EQ(s.textFields[47].text, u"7.00");
}

// A window over the simulated register whose application queues test sales
// and register tests; runQueued plays the bridge worker.
struct TestingWindow {
    SimLinkScope sim;
    FakeSettingsHost host;
    EstimatingSettingsTextMeasurer measurer;
    std::unique_ptr<SettingsWindowModel> model;
    core::AppSettings source = core::defaultAppSettings();
    std::vector<app::QueuedTestingSellRequest> sells;
    std::vector<app::QueuedTestingDirectRequest> direct;

    TestingWindow() {
        setComPortListerForTesting([] { return std::vector<ComPortEntry>{}; });
        static_cast<core::AppConfig&>(source) = sim.comConfig();
        source.uiLanguage = "en";
        model = std::make_unique<SettingsWindowModel>(host, measurer);
        host.onDestroy = [this] { model->onDestroy(); };
        SettingsWindowOptions options;
        options.initialPage = shell::SettingsInitialPage::Testing;
        options.onTestingSell = [this](const app::QueuedTestingSellRequest& r) {
            sells.push_back(r);
            return app::QueuedDeviceCommandSubmitDisposition::Queued;
        };
        options.onTestingDirect = [this](const app::QueuedTestingDirectRequest& r) {
            direct.push_back(r);
            return app::QueuedDeviceCommandSubmitDisposition::Queued;
        };
        model->open(nullptr, source, options, nextSettingsSessionSerial());
        model->onCreate();
        runAutomaticCheck(*model);  // WM_APP+48 of a window opened on the Testing page
    }
    ~TestingWindow() { setComPortListerForTesting({}); }
    SettingsWindowState& state() { return model->state; }
    void type(std::int32_t id, std::u16string text) { state().textFields[id].setText(text); }
};

TEST(TestingPage, TestSalePrintsAndClosingWaitsForItsOutcome) {
    TestingWindow w;
    ASSERT_TRUE(w.state().consoleModel.connected) << "the automatic check reached the register";
    EXPECT_FALSE(w.state().checkMessageVisible);  // an automatic check shows no result box
    EXPECT_TRUE(w.host.boxes.empty());
    w.type(41, u"Tea\tgreen");
    w.type(42, u"12,5");
    w.type(43, u"1");
    w.type(44, u"1");
    w.model->populatePages();

    w.host.boxAnswers = {ui::kMessageBoxNo};
    w.model->onControlCommand(ctl::kSellItem);
    EXPECT_TRUE(w.sells.empty());
    ASSERT_EQ(w.host.boxes.size(), 1u);
    EXPECT_EQ(w.host.boxes[0].title, u"Real fiscal sale");

    w.host.boxAnswers = {ui::kMessageBoxYes};
    w.model->onControlCommand(ctl::kSellItem);
    ASSERT_EQ(w.sells.size(), 1u);
    EXPECT_EQ(w.sells[0].itemName, "Tea green");
    EXPECT_EQ(w.sells[0].price, "12.50");
    EXPECT_FALSE(w.state().pendingSaleKey.empty());

    // Closing is refused while the outcome is awaited.
    EXPECT_FALSE(w.model->requestClose());
    EXPECT_EQ(w.host.boxes.back().text,
              u"Wait for the Testing Sell result. Settings cannot close until that result is shown.");
    EXPECT_FALSE(w.host.destroyed);

    // The bridge worker runs it on the register; a foreign outcome changes nothing.
    const app::QueuedDeviceCommandOutcome outcome = app::runTestingSell(w.sells[0], true);
    app::TestingSellResult foreign = outcome.testingSell;
    foreign.requestId = "other";
    onTestingSellOutcome(*w.model, foreign);
    EXPECT_FALSE(w.state().pendingSaleKey.empty());
    onTestingSellOutcome(*w.model, outcome.testingSell);
    EXPECT_TRUE(w.state().pendingSaleKey.empty());
    EXPECT_EQ(w.sim.reg().journal().count("sale"), 1u);
    EXPECT_EQ(w.sim.reg().journal().count("receipt-open"), 1u);
    EXPECT_TRUE(w.state().checkMessageVisible);
    EXPECT_TRUE(w.state().checkMessage.success);
    EXPECT_TRUE(w.state().consoleModel.receiptOpen());
    EXPECT_TRUE(w.model->requestClose());
    EXPECT_TRUE(w.host.destroyed);
}

TEST(TestingPage, RegisterTestGoesToTheQueueAfterYes) {
    TestingWindow w;
    ASSERT_TRUE(w.state().consoleModel.connected);
    w.type(46, u"10");
    w.host.boxAnswers = {ui::kMessageBoxYes};
    w.model->onControlCommand(ctl::kCashIn);
    ASSERT_EQ(w.direct.size(), 1u) << (w.host.boxes.empty() ? "" : core::wideToUtf8(w.host.boxes.back().text));
    EXPECT_EQ(w.direct[0].testingKind, app::TestingOperationKind::CashIn);
    EXPECT_EQ(w.direct[0].cashAmount, "10.00");
    const app::QueuedDeviceCommandOutcome outcome = app::runTestingDirect(w.direct[0], true);
    onTestingDirectOutcome(*w.model, outcome.testingDirect);
    EXPECT_TRUE(w.state().pendingSaleKey.empty());
    EXPECT_EQ(w.sim.reg().journal().count("cash-in"), 1u);

    // While processing runs the buttons do nothing at all.
    w.model->onBusyChanged(true, false);
    const std::size_t boxes = w.host.boxes.size();
    w.model->onControlCommand(ctl::kCashIn);
    EXPECT_EQ(w.host.boxes.size(), boxes);
    EXPECT_EQ(w.direct.size(), 1u);
    w.model->populatePages();
    EXPECT_FALSE(w.state().testingPage.cashInButton.enabled);
    EXPECT_FALSE(w.state().testingPage.xReportButton.enabled);
}

TEST(TestingPage, ReportsWithoutCallbackAndTheCheckPanel) {
    TestingWindow w;
    w.model->populatePages();
    ASSERT_FALSE(w.state().consoleView.activityRows.empty());
    w.model->onControlCommand(ctl::kZReport);
    ASSERT_FALSE(w.host.boxes.empty());
    EXPECT_EQ(w.host.boxes.back().text, u"Z report \u2014 not implemented yet");
    EXPECT_TRUE(w.state().checkMessage.warning);
    EXPECT_EQ(w.host.boxes.size(), 1u);  // no second box

    w.model->onControlCommand(ctl::kTestingCheck);  // the operator's check: result box and panel
    EXPECT_TRUE(w.state().checkMessageVisible);
    EXPECT_EQ(w.host.boxes.back().title, u"Check cash register");
}

}  // namespace
}  // namespace zlv::settingswin
