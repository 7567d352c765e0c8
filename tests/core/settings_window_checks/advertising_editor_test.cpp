/*
 * Exercises the advertising-line editor at two levels. The first test calls the plain chain
 * directly: a normalized config is turned into content, then laid out into rectangles and enabled
 * flags. The other tests open a complete settings window model and drive it with control commands,
 * reading the outcome from its state. Text put into a field reaches the edited settings through
 * onAdvertisingLineEdited, and the rows and preview are read after relayoutPages.
 */
#include "core/settings_window/advertising_editor.h"

#include <gtest/gtest.h>

#include "core/settings_window/advertising_editor_window.h"
#include "core/settings_window/advertising_lines.h"
#include "core/settings_window/cash_register_page.h"
#include "core/settings_window/control_ids.h"
#include "tests/core/settings_window/fake_settings_host.h"
#include "tests/support/recording_canvas.h"

namespace zlv::settingswin {
namespace {

TEST(AdvertisingEditorView, ListAndPreviewGeometry) {
    EstimatingSettingsTextMeasurer m;
    core::AppConfig config;
    config.advertisingLineCount = 10;
    normalizeAdvertisingLines(config);
    AdvertisingEditorContent c = buildAdvertisingEditorContent(config, false, "en", 0, 0);
    const RectF content{200, 0, 700, 560};
    AdvertisingEditorModel e = layoutAdvertisingEditor(content, c, m);
    EXPECT_EQ(e.rows.size(), 10u);
    // Ten rows need 756 units while the whole content area is 560 high, so the list cannot fit and
    // must have a positive scroll range.
    EXPECT_EQ(e.listContentHeight, 756.0f);
    EXPECT_GT(e.listScrollMax, 0.0f);
    EXPECT_FALSE(e.addButton.enabled);
    EXPECT_EQ(e.lineCountText, u"Lines: 10 / 10 \u00b7 Maximum number of lines reached.");
    // The first row cannot move up, the last cannot move down.
    EXPECT_FALSE(e.rows[0].buttons[7].enabled);
    EXPECT_FALSE(e.rows[9].buttons[8].enabled);
    // Deleting needs more than one line, not a particular position, so the last of ten rows keeps
    // this button.
    EXPECT_TRUE(e.rows[9].buttons[9].enabled);
    // Alignment buttons show the line's alignment (centre by default).
    EXPECT_TRUE(e.rows[0].buttons[5].checked);
    EXPECT_FALSE(e.rows[0].buttons[4].checked);

    // The preview takes at most half the room, and what it needs of 45 %.
    const float avail = (560 - 12) - std::max(e.hintRect.bottom + 8, 74.0f);
    const float height = e.previewRect.bottom - e.previewRect.top;
    // If the hint ends at 66 or higher, avail is 548 - 74 = 474. The lower bound is then min(237,
    // 110) = 110 and the 45 % cap is 213.3; between the two the preview takes exactly its content
    // height.
    EXPECT_FLOAT_EQ(height, std::max(std::min(avail * 0.5f, 110.0f), std::min(avail * 0.45f, e.previewContentHeight)));

    // While processing runs everything but Back is disabled.
    c = buildAdvertisingEditorContent(config, true, "en", 0, 0);
    // The busy flag travels in the content, so the layout has to be computed again before its
    // enabled flags change.
    e = layoutAdvertisingEditor(content, c, m);
    EXPECT_TRUE(e.backButton.enabled);
    EXPECT_FALSE(e.rows[0].textField.enabled);
    EXPECT_FALSE(e.rows[0].buttons[0].enabled);
}

// Opens a settings window on a fake host. Members are built in declaration order, so host and
// measurer must stay above model, whose constructor takes both.
struct EditorWindow {
    testing::FakeSettingsHost host;
    EstimatingSettingsTextMeasurer measurer;
    SettingsWindowModel model{host, measurer};
    core::AppSettings source = core::defaultAppSettings();

    EditorWindow() {
        // Installed before the window opens, so that the result does not depend on the COM ports
        // of the machine running the test.
        setComPortListerForTesting([] { return std::vector<ComPortEntry>{}; });
        source.uiLanguage = "en";
        source.advertisingLineCount = 1;
        source.advertisingTextLines[0].text = "Thank you";
        // Lies beyond the count of 1, so it is stored but not shown until a line is added.
        source.advertisingTextLines[1].text = "hidden line";
        // The callback captures this, so the fixture must stay at its address while the host can
        // call it.
        host.onDestroy = [this] { model.onDestroy(); };
        model.open(nullptr, source, {}, nextSettingsSessionSerial());
        model.onCreate();
        model.showPage(2);
    }
    // An empty lister replaces the stub, which would otherwise stay in force for tests run later
    // in the same process.
    ~EditorWindow() { setComPortListerForTesting({}); }
};

TEST(AdvertisingEditorView, AddsLinesUpToTenAndThePreviewFollows) {
    EditorWindow w;
    w.model.onControlCommand(ctl::kEditAdvertisingLines);
    SettingsWindowState& s = w.model.state;
    ASSERT_TRUE(s.advertisingEditorOpen);
    EXPECT_EQ(s.focusedControl, kAdvertisingFirstFieldId);
    EXPECT_EQ(s.advertisingEditor.rows.size(), 1u);
    EXPECT_EQ(s.advertisingEditor.promoPreview.lines.size(), 1u);
    // n is the count expected after the press. Field ids are consecutive, so the second line has
    // the first id plus 1.
    for (int n = 2; n <= 10; ++n) {
        w.model.onControlCommand(kAdvertisingAddId);
        EXPECT_EQ(s.editedSettings.advertisingLineCount, n);
        EXPECT_EQ(s.focusedControl, kAdvertisingFirstFieldId + n - 1);
        s.textFields[s.focusedControl].setText(u"Line " + std::u16string(1, static_cast<char16_t>(u'0' + n % 10)));
        onAdvertisingLineEdited(w.model, s.focusedControl);
        w.model.relayoutPages();
        EXPECT_EQ(s.advertisingEditor.rows.size(), static_cast<std::size_t>(n));
        EXPECT_EQ(s.advertisingEditor.promoPreview.lines.size(), static_cast<std::size_t>(n));
    }
    EXPECT_EQ(s.editedSettings.advertisingTextLines[1].text, "Line 2");  // the revealed line started empty
    // An eleventh line is refused and the count stays at the limit.
    w.model.onControlCommand(kAdvertisingAddId);
    EXPECT_EQ(s.editedSettings.advertisingLineCount, 10);
    EXPECT_TRUE(s.unsavedChanges);

    // The focused row is scrolled into view; painting draws only the rows in the list.
    EXPECT_GT(s.advertisingEditorScroll, 0.0f);
    test::RecordingCanvas canvas(700, 560);
    paintAdvertisingEditorOverlay(w.model, canvas);
    EXPECT_NE(canvas.findText(u"Advertising lines"), nullptr);
    // This relies on findText comparing whole strings: "10" is drawn, so a substring search for
    // "1" would find it.
    EXPECT_EQ(canvas.findText(u"1"), nullptr);  // row 1 scrolled out of the list
    EXPECT_NE(canvas.findText(u"10"), nullptr);

    // Back closes only the editor, the focus returns to "Edit lines…".
    w.model.onControlCommand(kAdvertisingBackId);
    EXPECT_FALSE(s.advertisingEditorOpen);
    EXPECT_EQ(s.focusedControl, ctl::kEditAdvertisingLines);
}

TEST(AdvertisingEditorView, LongPasteIsCut) {
    EditorWindow w;
    w.model.onControlCommand(ctl::kEditAdvertisingLines);
    SettingsWindowState& s = w.model.state;
    s.textFields[kAdvertisingFirstFieldId].setText(std::u16string(250, u'x'));
    onAdvertisingLineEdited(w.model, kAdvertisingFirstFieldId);
    // The field and the stored setting are both cut, so what the user sees is what gets saved.
    // Each x is one UTF-8 byte, hence 200 units here are also 200 bytes.
    EXPECT_EQ(s.textFields[kAdvertisingFirstFieldId].text.size(), 200u);
    EXPECT_EQ(s.editedSettings.advertisingTextLines[0].text, std::string(200, 'x'));
}

}  // namespace
}  // namespace zlv::settingswin
