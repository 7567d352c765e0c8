/*
 * Checks the settings painter through a RecordingCanvas, which is asked for the fills, strokes and
 * texts it received instead of being compared pixel by pixel. The first tests build a
 * ControlLayout by hand and call one SettingsPainter function on it. The last one drives a
 * SettingsWindowModel over the fake host, through open, onCreate and showPage and then key
 * presses, and paints it with paintSettingsWindow. Each painted state gets a new canvas, so that
 * calls from an earlier state cannot satisfy a later check.
 */
#include "core/settings_window/field_painter.h"

#include <gtest/gtest.h>

#include "core/settings_window/settings_input.h"
#include "core/settings_window/settings_window_model.h"
#include "tests/core/settings_window/fake_settings_host.h"
#include "tests/support/recording_canvas.h"

namespace zlv::settingswin {
namespace {

using test::DrawCall;
using test::RecordingCanvas;

const ui::ThemePalette kLight = ui::makeLightPalette();
const EstimatingSettingsTextMeasurer kMeasurer;

ControlLayout textField(std::u16string text) {
    ControlLayout c;
    c.id = 20;
    c.kind = ControlKind::TextField;
    c.rect = {10, 10, 210, 42};
    // Inset by 8 DIP at the sides and 4 at top and bottom. The tests count on the text starting at
    // x = 18.
    c.textRect = {18, 14, 202, 38};
    c.isTextField = true;
    c.editState.setText(text);
    return c;
}

TEST(DrawTextInput, SelectionUnderTheTextCaretAndFocusRing) {
    ControlLayout f = textField(u"alpha beta");
    f.focused = true;
    f.caretVisible = true;
    // Anchor 0 and caret 5 select the first five characters, with the caret at the end of the
    // selection: 18 + 5 x 6.5 = 50.5.
    f.editState.anchor = 0;
    f.editState.caret = 5;
    RecordingCanvas canvas(300, 100);
    SettingsPainter::drawTextInput(canvas, f, kLight, false, kMeasurer);
    EXPECT_TRUE(canvas.balanced());
    // The selection covers "alpha" (5 x 6.5 DIP) at 28% accent, under the text.
    const auto sel = canvas.fillAt(18 + 10, 26);
    // The probe at x = 28 lies inside the selected span, 18 to 50.5, and y = 26 is the middle of
    // the text rectangle.
    ASSERT_TRUE(sel.has_value());
    EXPECT_EQ(*sel, kLight.accent.withAlpha(0.28f));
    const DrawCall* textCall = canvas.findText(u"alpha beta");
    ASSERT_NE(textCall, nullptr);
    // The caret: a 1-DIP bar at the caret's x in the text colour.
    bool caret = false;
    // The bar is one fill among several, so it is found by its left edge, width and colour.
    // Comparing floats exactly works because 50.5 and 51.5 have exact binary forms.
    for (const DrawCall* c : canvas.ofKind(DrawCall::Kind::FillRect)) {
        if (c->rect.left == 18 + 5 * 6.5f && c->rect.right == c->rect.left + 1 && c->colour == kLight.textPrimary) {
            caret = true;
        }
    }
    EXPECT_TRUE(caret);
    EXPECT_FALSE(canvas.ofKind(DrawCall::Kind::StrokeRoundedRect).size() < 2);  // outline and focus ring
}

TEST(DrawTextInput, PlaceholderIdleValueAndDisabledValueBox) {
    ControlLayout empty = textField(u"");
    empty.hintText = u"Example: *.txt";
    RecordingCanvas a(300, 100);
    SettingsPainter::drawTextInput(a, empty, kLight, false, kMeasurer);
    ASSERT_NE(a.findText(u"Example: *.txt"), nullptr);
    EXPECT_EQ(a.findText(u"Example: *.txt")->colour, kLight.textMuted);

    ControlLayout folder = textField(u"C:\\Shop\\Data\\In");
    // valueText replaces the edit text as long as the field has no focus. The check that the full
    // path is absent shows that the two are not both drawn.
    folder.showValueWhenIdle = true;
    folder.valueText = u"C:\\...\\Data\\In";
    RecordingCanvas b(300, 100);
    SettingsPainter::drawTextInput(b, folder, kLight, true, kMeasurer);
    EXPECT_NE(b.findText(u"C:\\...\\Data\\In"), nullptr);
    EXPECT_EQ(b.findText(u"C:\\Shop\\Data\\In"), nullptr);
    folder.focused = true;  // focused: the edit text
    RecordingCanvas c(300, 100);
    SettingsPainter::drawTextInput(c, folder, kLight, true, kMeasurer);
    EXPECT_NE(c.findText(u"C:\\Shop\\Data\\In"), nullptr);

    ControlLayout box;
    box.rect = {0, 0, 100, 32};
    box.textRect = {8, 4, 92, 28};
    box.enabled = false;
    box.valueText = u"value";
    RecordingCanvas d(300, 100);
    SettingsPainter::drawTextInput(d, box, kLight, true, kMeasurer);
    EXPECT_EQ(*d.fillAt(50, 16), kLight.subtleFill);
    EXPECT_EQ(d.findText(u"value")->colour, kLight.textMuted);
}

TEST(DrawDropDown, OpenListBelowOrAboveWithTheHighlightedRow) {
    ControlLayout list;
    list.id = 14;
    list.kind = ControlKind::DropDown;
    list.rect = {100, 100, 300, 132};
    list.listOpen = true;
    const std::vector<std::u16string> items = {u"Normal", u"Full"};
    RecordingCanvas below(600, 600);
    // The index after the items picks the text in the box and the next one the highlighted row, so
    // here row 1 is highlighted while Normal is selected.
    SettingsPainter::drawDropDown(below, list, items, 0, 1, kLight, {0, 0, 600, 600}, 32);
    EXPECT_TRUE(below.balanced());
    EXPECT_NE(below.findText(u"Normal"), nullptr);
    // Row 1 lies at 134 + 2 + 32 .. + 32 and carries the selection fill.
    EXPECT_EQ(*below.fillAt(200, 134 + 2 + 48), kLight.navigationSelected);
    EXPECT_EQ(*below.fillAt(200, 134 + 2 + 16), kLight.panelBackground);

    RecordingCanvas above(600, 600);
    // The bounds end at 150, but a list below would reach 134 + 68 = 202. It opens upwards
    // instead, from 98 - 68 = 30 to 98, and the probe at y = 48 is the middle of row 0.
    SettingsPainter::drawDropDown(above, list, items, 0, 0, kLight, {0, 0, 600, 150}, 32);
    EXPECT_EQ(*above.fillAt(200, 98 - 68 + 2 + 16), kLight.navigationSelected);  // opened above the box

    // listOpen is still true from the setup, so it is the disabled state that suppresses the list;
    // y = 160 would lie in row 0.
    list.enabled = false;
    RecordingCanvas disabled(600, 600);
    SettingsPainter::drawDropDown(disabled, list, items, 1, 0, kLight, {0, 0, 600, 600}, 32);
    EXPECT_EQ(disabled.findText(u"Full")->colour, kLight.textMuted);
    EXPECT_FALSE(disabled.fillAt(200, 160).has_value());  // no list while disabled

    list.enabled = true;
    // With no items and index -1 the box takes its text from valueText, and the open flag alone
    // draws no list.
    list.valueText = u"(none)";
    RecordingCanvas none(600, 600);
    SettingsPainter::drawDropDown(none, list, {}, -1, 0, kLight, {0, 0, 600, 600}, 32);
    EXPECT_NE(none.findText(u"(none)"), nullptr);
    EXPECT_FALSE(none.fillAt(200, 160).has_value());
}

TEST(PagePainting, EachPageInBothThemesWithTheOpenListOnTop) {
    testing::FakeSettingsHost host;
    // Matches the height of the canvases below; the fake's default is 560.
    host.height = 900;
    EstimatingSettingsTextMeasurer measurer;
    SettingsWindowModel model(host, measurer);
    core::AppSettings source = core::defaultAppSettings();
    // The texts looked up below are English, so the language must not depend on the default
    // settings.
    source.uiLanguage = "en";
    model.open(nullptr, source, {}, 1);
    model.onCreate();
    for (std::int32_t page : {1, 2, 4}) {
        model.showPage(page);
        RecordingCanvas canvas(700, 900);
        paintSettingsWindow(model, canvas);
        EXPECT_TRUE(canvas.balanced()) << page;
        const std::u16string title = page == 1 ? u"Folders" : (page == 2 ? u"Receipt appearance" : u"Application");
        // Guards against a page that paints little more than its title.
        EXPECT_GE(canvas.texts().size(), 10u);
        EXPECT_NE(canvas.findText(title), nullptr) << page;
    }
    // The receipt preview shows its ruler and sample lines.
    model.showPage(2);
    RecordingCanvas receipt(700, 900);
    paintSettingsWindow(model, receipt);
    EXPECT_NE(receipt.findText(u"123456789012345678901234567890123456789012"), nullptr);
    EXPECT_NE(receipt.findText(u"Sample item", true), nullptr);

    // The theme list: Dark repaints the page with the dark palette at once.
    model.showPage(4);
    // With the focus on control 86 the keys go to the theme list: Space (0x20) opens it, Down
    // (0x28) moves the highlight twice and Enter (0x0D), further below, takes the entry.
    model.state.focusedControl = 86;
    onSettingsKeyDown(model, 0x20, {});
    onSettingsKeyDown(model, 0x28, {});
    onSettingsKeyDown(model, 0x28, {});
    model.populatePages();
    RecordingCanvas open(700, 900);
    paintSettingsWindow(model, open);
    // The open theme list lies over the check box below it.
    const RectF below = model.state.applicationPage.controls[2].rect;
    // The probe is at the vertical centre of the covered check box. Finding the panel background
    // there means the list was painted after the page's controls; painted earlier, it could be
    // drawn over by them.
    EXPECT_EQ(*open.fillAt(below.left + 40, (below.top + below.bottom) / 2), model.state.palette.panelBackground);
    // The model's state must hold the dark palette as soon as Enter returns, without a save in
    // between.
    onSettingsKeyDown(model, 0x0D, {});
    EXPECT_FALSE(model.state.lightTheme);
    RecordingCanvas dark(700, 900);
    paintSettingsWindow(model, dark);
    const ui::ThemePalette darkPalette = ui::makeDarkPalette();
    EXPECT_EQ(model.state.palette.textPrimary, darkPalette.textPrimary);
    bool titleInDark = false;  // the page title (the navigation entry has its own colour)
    for (const auto& c : dark.calls) {
        // The heading format tells the title from other uses of the word. The flag starts as
        // false, so a title that is not drawn at all fails the test too.
        if (c.kind == DrawCall::Kind::Text && c.text == u"Application" && c.format == ui::kHeadingFormat) {
            titleInDark = c.colour == darkPalette.textPrimary;
        }
    }
    EXPECT_TRUE(titleInDark);
}

}  // namespace
}  // namespace zlv::settingswin
