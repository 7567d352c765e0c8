/*
 * Paints the connection and testing pages of the settings window onto a recording canvas and
 * checks the recorded text, colours and rectangles. PaintedWindow opens a model on a fake host; a
 * test then changes the model state, calls populatePages() to rebuild what the pages show, and
 * paints. A second canvas is used after a change, so calls recorded earlier cannot satisfy the
 * later checks. The COM port list is a global hook, replaced while a PaintedWindow lives.
 */
#include "core/settings_window/page_painting.h"

#include <gtest/gtest.h>

#include "core/settings_window/cash_register_page.h"
#include "core/settings_window/control_ids.h"
#include "core/settings_window/testing_console_page.h"
#include "tests/core/settings_window/checks_in_temp_dir.h"
#include "tests/core/settings_window/fake_settings_host.h"
#include "tests/support/recording_canvas.h"

namespace zlv::settingswin {
namespace {

// A window model opened and filled, ready to paint. The host callback captures this, so an
// instance must stay where it was built and not be copied or moved.
struct PaintedWindow {
    testing::ChecksInTempDir checks;
    testing::FakeSettingsHost host;
    EstimatingSettingsTextMeasurer measurer;
    // Built from host and measurer, so it has to stay declared after them: members are initialised
    // in declaration order and destroyed in reverse.
    SettingsWindowModel model{host, measurer};
    core::AppSettings source = core::defaultAppSettings();

    explicit PaintedWindow(std::string connection) {
        // An empty list keeps the machine's own ports out of the test; it is also why COM4 is
        // painted as absent.
        setComPortListerForTesting([] { return std::vector<ComPortEntry>{}; });
        source.uiLanguage = "en";
        // "BT" names the Bluetooth kind, everything else its configuration name.
        bool known = false;
        // The known flag is required by the parser but not checked, so a misspelt connection name
        // in a test would go unnoticed here.
        source.connectionType =
            connection == "BT" ? core::ConnectionKind::BLE : device::datecs::parseConnectionKind(connection, known);
        source.comPort = "COM4";
        host.onDestroy = [this] { model.onDestroy(); };
        model.open(nullptr, source, {}, nextSettingsSessionSerial());
        model.onCreate();
        model.populatePages();
    }
    // Clears the global hook, so later tests do not inherit the empty port list.
    ~PaintedWindow() { setComPortListerForTesting({}); }
};

TEST(PagePainting, CashRegisterPage) {
    PaintedWindow w("COM");
    test::RecordingCanvas canvas(700, 560);
    pagepaint::paintConnectionPage(w.model, canvas);
    EXPECT_NE(canvas.findText(u"Cash register"), nullptr);
    EXPECT_NE(canvas.findText(u"[COM4] \u2014 absent"), nullptr);
    EXPECT_NE(canvas.findText(u"Check cash register"), nullptr);
    const test::DrawCall* card = canvas.findText(u"Connection has not been tested yet");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->colour, w.model.state.palette.textPrimary);

    // After a contact that failed the card turns to the error colour.
    w.model.state.checkedEndpoint.tested = true;
    // The failed contact is written straight into the state, for the same COM4 the window was
    // opened with. The summary is refreshed before the pages are filled again, and then painted.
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
    // Page 3 is the testing page; page 0, used further down, is the connection page.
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
    // The result does not displace the rest of the page: the sale section is still painted.
    EXPECT_NE(after.findText(u"Sell item"), nullptr);
}


// The Cash register and Testing pages draw their fields with the shared field
// painter: a focused field shows its selection under the text and its caret.
TEST(PagePainting, FocusedFieldsShowSelectionAndCaretOnBothRegisterPages) {
    struct Case {
        const char* name;
        std::string connection;
        std::int32_t page;
        std::int32_t field;
    };
    // Covers one field on the connection page and two on the testing page, so both paint functions
    // are exercised.
    for (const Case& c :
         {Case{"TCP port", "TCP", 0, ctl::kTcpPortField}, Case{"sale item name", "COM", 3, ctl::kSaleNameField},
          Case{"payment amount", "COM", 3, ctl::kPaymentAmountField}}) {
        SCOPED_TRACE(c.name);
        PaintedWindow w(c.connection);
        w.model.showPage(c.page);
        TextInputState& field = w.model.state.textFields[c.field];
        field.setText(u"4999");
        // Anchor 1 and caret 3 select the middle "99" of "4999", with the caret before the last
        // digit. The two must differ, or there would be no highlight to find.
        field.anchor = 1;
        field.caret = 3;
        w.model.state.focusedControl = c.field;
        // Set by hand, so the result does not depend on the blink phase.
        w.model.state.caretVisible = true;
        w.model.populatePages();
        test::RecordingCanvas canvas(700, 560);
        if (c.page == 0) {
            pagepaint::paintConnectionPage(w.model, canvas);
        } else {
            pagepaint::paintTestingPage(w.model, canvas);
        }
        ASSERT_TRUE(canvas.balanced());
        const ui::ThemePalette& p = w.model.state.palette;
        const test::DrawCall* text = canvas.findText(u"4999");
        ASSERT_NE(text, nullptr);
        bool selection = false, caret = false;
        for (const test::DrawCall* f : canvas.ofKind(test::DrawCall::Kind::FillRect)) {
            // Fills are matched to the field by the vertical extent of its text, with 0.01 of
            // slack for float rounding.
            const bool inField = f->rect.top >= text->rect.top - 0.01f && f->rect.bottom <= text->rect.bottom + 0.01f;
            // The highlight is told from the caret by its translucent accent colour and a width
            // above 1; the caret is exactly 1 wide in the text colour.
            if (inField && f->colour == p.accent.withAlpha(0.28f) && f->rect.width() > 1) selection = true;
            if (inField && f->rect.width() == 1 && f->colour == p.textPrimary) caret = true;
        }
        EXPECT_TRUE(selection) << "the selection highlight";
        EXPECT_TRUE(caret) << "the caret";
    }
}

}  // namespace
}  // namespace zlv::settingswin
