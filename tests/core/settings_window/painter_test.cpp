/*
 * Calls the painter's static draw functions on a recording canvas and reads back the fills,
 * strokes, lines and text they left, so colours and geometry are checked by number without a
 * window. Each scenario builds a layout by hand, draws it with a light or dark palette and
 * compares the result with that palette's own entries, so a palette change does not break the
 * expectations. The canvas gathers calls as it goes, which is why most scenarios start a new one.
 * The last part leaves drawing aside and pins the text estimates that layout relies on.
 */
#include "core/settings_window/painter.h"

#include <gtest/gtest.h>

#include "tests/support/recording_canvas.h"
#include "ui/text_catalog.h"

namespace zlv::settingswin {
namespace {

using test::DrawCall;
using test::RecordingCanvas;

// The rectangle is 100 by 30 with its centre at (60, 25), the point where the colour cases sample
// the fill. Moving it means moving that point too.
ControlLayout button(bool enabled, bool primary = false) {
    ControlLayout b;
    b.rect = {10, 10, 110, 40};
    b.label = u"Go";
    b.enabled = enabled;
    b.primary = primary;
    return b;
}

TEST(SettingsPainter, ButtonColoursByState) {
    const ui::ThemePalette p = ui::makeLightPalette();
    struct Case {
        const char* name;
        ControlLayout b;
        bool force;
        ui::Color fill, text;
        bool outlined;
    };
    ControlLayout pressed = button(true);
    pressed.pressed = true;
    ControlLayout hovered = button(true, true);
    hovered.hovered = true;
    const Case cases[] = {
        {"normal", button(true), false, p.controlBackground, p.textPrimary, true},
        {"disabled primary takes the disabled colours", button(false, true), false, p.subtleFill, p.textMuted, true},
        {"forced primary while not marked primary", button(true), true, p.accent, p.textOnAccent, false},
        {"pressed normal", pressed, false, p.controlPressed, p.textPrimary, true},
        {"hovered primary", hovered, false, p.accentHover, p.textOnAccent, false},
    };
    // A new canvas for each case keeps the text lookup and the stroke count from seeing an earlier
    // button, since all of them carry the same label.
    for (const Case& c : cases) {
        RecordingCanvas canvas(200, 100);
        SettingsPainter::drawButton(canvas, c.b, p, c.force);
        EXPECT_EQ(canvas.fillAt(60, 25), c.fill) << c.name;
        // The lookup can return null, so this must come before the dereference below. A failure
        // here leaves the whole test, and the later cases do not run.
        ASSERT_NE(canvas.findText(u"Go"), nullptr) << c.name;
        EXPECT_EQ(canvas.findText(u"Go")->colour, c.text) << c.name;
        EXPECT_EQ(canvas.ofKind(DrawCall::Kind::StrokeRoundedRect).size(), c.outlined ? 1u : 0u) << c.name;
    }
    RecordingCanvas empty(200, 100);
    ControlLayout none = button(true);
    // Left equals right, so the button has no width. Nothing may be drawn then, not even the
    // label.
    none.rect = {10, 10, 10, 40};
    SettingsPainter::drawButton(empty, none, p, false);
    EXPECT_TRUE(empty.calls.empty());
}

TEST(SettingsPainter, CheckBoxAndFocusRing) {
    const ui::ThemePalette p = ui::makeDarkPalette();
    ControlLayout box;
    box.rect = {0, 0, 200, 30};
    box.label = u"Switch";
    box.enabled = false;
    box.checked = true;
    RecordingCanvas ticked(300, 100);
    SettingsPainter::drawCheckBox(ticked, box, p);
    EXPECT_EQ(ticked.fillAt(9, 15), p.accent);  // a disabled ticked box keeps the accent
    // The tick is made of two line segments. The label is muted although the box itself keeps its
    // accent.
    EXPECT_EQ(ticked.ofKind(DrawCall::Kind::Line).size(), 2u);
    EXPECT_EQ(ticked.findText(u"Switch")->colour, p.textMuted);
    box.checked = false;
    RecordingCanvas unticked(300, 100);
    SettingsPainter::drawCheckBox(unticked, box, p);
    EXPECT_EQ(unticked.fillAt(9, 15), p.subtleFill);

    RecordingCanvas ring(300, 100);
    SettingsPainter::drawFocusRing(ring, {10, 10, 50, 40}, p);
    const auto strokes = ring.ofKind(DrawCall::Kind::StrokeRoundedRect);
    ASSERT_EQ(strokes.size(), 1u);
    // The ring lies 3 units outside the control on each side: 10 - 3 = 7 at the left and top, 50 +
    // 3 = 53 at the right, 40 + 3 = 43 at the bottom.
    EXPECT_EQ(strokes[0]->rect, (RectF{7, 7, 53, 43}));
    EXPECT_EQ(strokes[0]->colour, p.focusRing);
    EXPECT_FLOAT_EQ(strokes[0]->strokeWidth, 2.0f);
}

TEST(SettingsPainter, LabelWrapsOnlyAboveOneRow) {
    const ui::ThemePalette p = ui::makeLightPalette();
    RecordingCanvas canvas(300, 100);
    // 32 is the last row height at which a short label stays on one line; one unit more switches
    // wrapping on.
    SettingsPainter::drawLabel(canvas, 0, 100, 0, 32, u"one", p);
    SettingsPainter::drawLabel(canvas, 0, 100, 0, 33, u"two", p);
    EXPECT_FALSE(canvas.findText(u"one")->style.wrap);
    EXPECT_EQ(canvas.findText(u"one")->style.paragraph, ui::ParagraphAlign::Centre);
    EXPECT_TRUE(canvas.findText(u"two")->style.wrap);
    EXPECT_EQ(canvas.findText(u"two")->colour, p.textSecondary);
    // Wider than its column in a row of one control's height: centred and
    // wrapped, never cut to one line.
    SettingsPainter::drawLabel(canvas, 0, 40, 0, 32, u"After successful processing", p);
    const auto* wide = canvas.findText(u"After successful processing");
    EXPECT_TRUE(wide->style.wrap);
    EXPECT_EQ(wide->style.paragraph, ui::ParagraphAlign::Centre);
}

TEST(SettingsPainter, VectorIconsSitInASixteenBox) {
    RecordingCanvas canvas(100, 100);
    // The 16-unit icon is centred in the 24-unit box, which gives an origin of (24 - 16) / 2 = 4
    // on both axes.
    SettingsPainter::drawVectorIcon(canvas, static_cast<std::int32_t>(VectorIcon::AddLine), {0, 0, 24, 24},
                                    ui::Color::rgb(1, 2, 3));
    const auto lines = canvas.ofKind(DrawCall::Kind::Line);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->rect, (RectF{12, 7, 12, 17}));  // (8,3)-(8,13) from the origin (4,4)
    RecordingCanvas nothing(100, 100);
    // A number without an icon draws nothing instead of falling back to some other shape.
    SettingsPainter::drawVectorIcon(nothing, 12, {0, 0, 24, 24}, ui::Color::rgb(1, 2, 3));
    EXPECT_TRUE(nothing.calls.empty());
    RecordingCanvas bold(100, 100);
    SettingsPainter::drawVectorIcon(bold, 0, {0, 0, 16, 16}, ui::Color::rgb(1, 2, 3));
    EXPECT_EQ(bold.ofKind(DrawCall::Kind::StrokePath).size(), 2u);
}

TEST(SettingsPainter, IconToolButtonHoveredDeleteIsRed) {
    const ui::ThemePalette p = ui::makeLightPalette();
    ControlLayout b;
    b.rect = {0, 0, 28, 28};
    b.hovered = true;
    RecordingCanvas canvas(100, 100);
    // Hovering turns icon 9 to the error colour; the first recorded line stands for the whole
    // icon.
    SettingsPainter::drawIconToolButton(canvas, b, 9, p);
    EXPECT_EQ(canvas.ofKind(DrawCall::Kind::Line).front()->colour, p.error);
}

TEST(SettingsMeasurer, EstimatesAndTheExchangeLogBlock) {
    const EstimatingSettingsTextMeasurer m;
    EXPECT_FLOAT_EQ(m.textWidth(u""), 0);
    EXPECT_FLOAT_EQ(m.textWidth(u"abc"), 19.5f);
    EXPECT_FLOAT_EQ(m.semiboldTextWidth(u"abc"), 22.5f);
    const std::u16string hundred(100, u'x');
    // At 6.5 per character a width of 65 holds 10, so 100 characters take 10 lines of 14. A width
    // of 20 would hold only 3, yet 182 is 13 lines, which matches 8 characters a line: very narrow
    // columns stop shrinking there.
    EXPECT_FLOAT_EQ(m.wrappedTextHeight(hundred, 65), 140);
    EXPECT_FLOAT_EQ(m.wrappedTextHeight(hundred, 20), 182);
    EXPECT_FLOAT_EQ(m.wrappedTextHeight(hundred, 0.5f), 0);

    std::vector<std::u16string> ten;
    for (int i = 1; i <= 10; ++i) ten.push_back(u"entry " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)));
    const ExchangeLogBlockLayout full = layoutExchangeLogBlock(m, u"Exchange log", ten, 0, 0, 400);
    // Ten entries go in and six are laid out, so the block's height stays bounded however long the
    // log grows.
    ASSERT_EQ(full.entries.size(), 6u);
    const ExchangeLogBlockLayout none = layoutExchangeLogBlock(m, u"Exchange log", {}, 0, 0, 400);
    // An empty log still takes up room below its title.
    EXPECT_FLOAT_EQ(none.block.bottom - none.title.bottom, 4 + 72 + 8);

    EXPECT_EQ(connectionTypeNotice(0, "en"), u"");
    // Compared through the catalogue, so rewording the notice does not break this check.
    EXPECT_EQ(connectionTypeNotice(2, "en"), ui::uiText(556, "en"));
}

}  // namespace
}  // namespace zlv::settingswin
