#include "core/settings_window/page_painting.h"

#include <gtest/gtest.h>

#include "core/settings_window/cash_register_page.h"
#include "core/settings_window/control_ids.h"
#include "core/settings_window/testing_console_page.h"
#include "tests/core/settings_window/fake_settings_host.h"
#include "tests/support/recording_canvas.h"

namespace zlv::settingswin {
namespace {

struct PaintedWindow {
    testing::FakeSettingsHost host;
    EstimatingSettingsTextMeasurer measurer;
    SettingsWindowModel model{host, measurer};
    core::AppSettings source = core::defaultAppSettings();

    explicit PaintedWindow(std::string connection) {
        setComPortListerForTesting([] { return std::vector<ComPortEntry>{}; });
        source.uiLanguage = "en";
        source.connectionType = std::move(connection);
        source.comPort = "COM4";
        host.onDestroy = [this] { model.onDestroy(); };
        model.open(nullptr, source, {}, nextSettingsSessionSerial());
        model.onCreate();
        model.populatePages();
    }
    ~PaintedWindow() { setComPortListerForTesting({}); }
};

TEST(PagePainting, CashRegisterPage) {
    PaintedWindow w("COM");
    test::RecordingCanvas canvas(700, 560);
    pagepaint::paintConnectionPage(w.model, canvas);
    EXPECT_NE(canvas.findText(u"Fiscal device"), nullptr);
    EXPECT_NE(canvas.findText(u"[COM4] \u2014 absent"), nullptr);
    EXPECT_NE(canvas.findText(u"Check cash register"), nullptr);
    const test::DrawCall* card = canvas.findText(u"Connection has not been tested yet");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->colour, w.model.state.palette.textPrimary);

    // After a contact that failed the card turns to the error colour.
    w.model.state.checkedEndpoint.tested = true;
    w.model.state.checkedEndpoint.status = shell::ConnectionTestStatus::PortUnavailable;
    w.model.state.checkedEndpoint.comPort = "COM4";
    w.model.refreshConnectionSummary();
    w.model.populatePages();
    test::RecordingCanvas after(700, 560);
    pagepaint::paintConnectionPage(w.model, after);
    const test::DrawCall* failed = after.findText(u"Could not connect", true);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->colour, w.model.state.palette.error);

    // Bluetooth from the settings file: the planned rows, the notice, no enabled check.
    PaintedWindow bt("BT");
    EXPECT_FALSE(bt.model.state.connectionPage.checkButton.enabled);
    EXPECT_EQ(bt.model.state.connectionPage.statusText, u"Planned \u2014 not available yet");
    EXPECT_FALSE(bt.model.state.connectionPage.bluetoothDeviceBox.enabled);
}

TEST(PagePainting, TestingPageShowsTheCheckResultInItsColour) {
    PaintedWindow w("COM");
    w.model.showPage(3);
    test::RecordingCanvas canvas(700, 560);
    pagepaint::paintTestingPage(w.model, canvas);
    const test::DrawCall* placeholder = canvas.findText(u"A result will appear after you run a check.");
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->colour, w.model.state.palette.textMuted);

    ui::SettingsCheckMessage m;
    m.caption = u"Check cash register";
    m.body = u"All good";
    m.success = true;
    m.warning = true;  // success wins
    w.model.state.checkMessage = m;
    w.model.state.checkMessageVisible = true;
    w.model.populatePages();
    test::RecordingCanvas after(700, 560);
    pagepaint::paintTestingPage(w.model, after);
    const test::DrawCall* result = after.findText(u"All good");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->colour, w.model.state.palette.success);
    EXPECT_NE(after.findText(u"Sell item"), nullptr);
}

}  // namespace
}  // namespace zlv::settingswin
