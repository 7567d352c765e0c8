/*
 * Checks the frame around the settings pages: the sidebar, status block and bottom buttons.
 * computeChromeLayout turns the client size into rectangles, startStopButtonText turns the run
 * state into a button model, and paintChrome draws both. The painting tests use a recording canvas
 * and then read back the fill at a point or a text by its content.
 */
#include "core/settings_window/chrome.h"

#include <gtest/gtest.h>

#include "tests/support/recording_canvas.h"
#include "ui/canvas.h"
#include "ui/text_catalog.h"
#include "ui/theme_palette.h"

namespace zlv::settingswin {
namespace {

TEST(Chrome, FixedRectanglesFollowTheClientSize) {
    // The navigation items are 34 high and 40 apart, so item 4 starts at 54 + 4 * 40 = 214. The
    // two buttons are 96 wide with 8 between them, and Save ends 16 before the right edge.
    const SettingsChromeLayout c = computeChromeLayout(700, 560);
    EXPECT_EQ(c.sidebar, (RectF{0, 0, 184, 504}));
    EXPECT_EQ(c.content, (RectF{196, 12, 688, 500}));
    EXPECT_EQ(c.bottomBand, (RectF{0, 504, 700, 560}));
    EXPECT_EQ(c.navItem[0], (RectF{10, 54, 174, 88}));
    EXPECT_EQ(c.navItem[4], (RectF{10, 214, 174, 248}));
    EXPECT_EQ(c.cancelButton, (RectF{484, 518, 580, 546}));
    EXPECT_EQ(c.saveButton, (RectF{588, 518, 684, 546}));
}

TEST(Chrome, StatusBlockFormula) {
    struct Case {
        float h;
        float e, f, g, l;
    };
    // B = H-64, E = max(260, H-145), F = E+13, G = F+28 if <= B else max(B, F), L as the rule says.
    const Case cases[] = {
        {560, 415, 428, 456, 490},  // roomy: L = min(B, G+34) = 490 (B = 496)
        {400, 260, 273, 301, 335},  // below 405: starts at 260; L = min(336, 335)
        {350, 260, 273, 286, 288},  // F+28 > B: the row ends at B = 286; B < G+2 so L = G+2
        {330, 260, 273, 273, 275},  // B = 266 not above F: zero-height row at F
    };
    // At height 560, B = 496, E = max(260, 415) = 415, F = 428 and G = 456. At 350, B = 286 and E
    // stays at 260, so F = 273; F + 28 = 301 passes B and the row is cut to 286.
    for (const Case& c : cases) {
        const SettingsChromeLayout l = computeChromeLayout(700, c.h);
        EXPECT_FLOAT_EQ(l.statusSeparator.top, c.e) << c.h;
        EXPECT_FLOAT_EQ(l.statusRow.top, c.f) << c.h;
        EXPECT_FLOAT_EQ(l.statusRow.bottom, c.g) << c.h;
        EXPECT_FLOAT_EQ(l.statusText.bottom, c.l) << c.h;
        // The dot is 10 high and centred on the row: 428 + (28 - 10) / 2 = 437 at height 560. With
        // a zero-height row it starts 5 above that row.
        EXPECT_FLOAT_EQ(l.statusDot.top, c.f + (c.g - c.f - 10) / 2) << c.h;
        EXPECT_EQ(l.startStopButton, (RectF{28, c.f, 174, c.g})) << c.h;
        EXPECT_FLOAT_EQ(l.statusArea.bottom, std::max(c.l, c.g)) << c.h;
    }
}

TEST(Chrome, StartStopButtonModel) {
    struct Case {
        const char* name;
        bool armed, unsaved, ok, starting;
        bool isStop, enabled, saveFirst;
        ui::UiTextId label, status;  // status 0: none
    };
    // The rows set several flags at once to fix their priority. Armed wins over starting and
    // unsaved and shows an enabled Stop; starting wins over unsaved and disables the button.
    // Unsaved changes keep Start enabled even though ok is false, because saving comes first.
    const Case cases[] = {
        {"armed", true, true, false, true, true, true, false, 14, 0},
        {"starting", false, true, true, true, false, false, false, 12, 227},
        {"unsaved saves first", false, true, false, false, false, true, true, 12, 264},
        {"ready", false, false, true, false, false, true, false, 12, 0},
    };
    for (const Case& c : cases) {
        const StartStopButtonModel m = startStopButtonText(c.armed, c.unsaved, c.ok, "ok", "en", c.starting, "");
        EXPECT_EQ(m.isStop, c.isStop) << c.name;
        EXPECT_EQ(m.enabled, c.enabled) << c.name;
        EXPECT_EQ(m.saveFirst, c.saveFirst) << c.name;
        EXPECT_EQ(m.label, ui::uiText(c.label, "en")) << c.name;
        EXPECT_EQ(m.statusLine, c.status ? ui::uiText(c.status, "en") : u"") << c.name;
    }
    // With nothing to save and ok false, the button is disabled and a reason must be shown. Only
    // its presence is checked, so the wording can change.
    const StartStopButtonModel blocked =
        startStopButtonText(false, false, false, "output_folder_unavailable", "en", false, "D:\\out");
    EXPECT_FALSE(blocked.enabled);
    EXPECT_FALSE(blocked.statusLine.empty());
}

// A run wider than the line (a folder path in a start blocker) gets breaks
// of its own, after a path separator where one fits; other text is kept.
TEST(Chrome, RunsWiderThanTheLineAreBroken) {
    // At ten per unit, a line of 80 holds eight units, which makes the breaks below easy to count.
    const auto tenPerUnit = [](std::u16string_view t) { return 10.0f * static_cast<float>(t.size()); };
    struct Case {
        std::u16string_view text, broken;
    };
    // The limit is inclusive: "Olvetra\" is exactly eight units and stays on one line. An existing
    // line break starts the count again, so the path after "a\n" has a full line.
    const Case cases[] = {
        {u"short words stay", u"short words stay"},
        {u"Folder: C:\\Olvetra\\Exchange", u"Folder: C:\\\nOlvetra\\\nExchange"},
        {u"abcdefghijkl", u"abcdefgh\nijkl"},  // no separator: where the line is full
        {u"a\nC:\\Shop\\Output\\x", u"a\nC:\\Shop\\\nOutput\\x"},
        {u"", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(breakRunsWiderThan(c.text, 80, tenPerUnit), c.broken) << std::string(c.text.begin(), c.text.end());
    }
}

TEST(Chrome, PaintsTheProbeColoursOfBothPalettes) {
    for (bool light : {true, false}) {
        const ui::ThemePalette p = ui::selectThemePalette(light);
        test::RecordingCanvas canvas(700, 560);
        const SettingsChromeLayout layout = computeChromeLayout(700, 560);
        ChromeInteraction hover;
        // The hover is a control id counted from 1, while the selected page passed to paintChrome
        // is an index counted from 0. So 3 lights page 2, next to the selected page 1.
        hover.hoveredControl = 3;
        paintChrome(canvas, layout, p, chromeTexts("en"), 1, true, hover,
                    startStopButtonText(false, false, true, "ok", "en", false, ""));
        EXPECT_EQ(canvas.fillAt(5, 20), p.brand) << light;                             // title strip
        EXPECT_EQ(canvas.fillAt(100, 400), p.navigationBackground) << light;           // sidebar
        EXPECT_EQ(canvas.fillAt(60, 110), p.navigationSelected) << light;              // page 1 selected
        EXPECT_EQ(canvas.fillAt(12, 110), p.brand) << light;                           // its marker bar
        EXPECT_EQ(canvas.fillAt(60, 150), p.controlHover) << light;                    // page 2 hovered
        EXPECT_EQ(canvas.fillAt(400, 300), p.navigationBackground) << light;           // content card
        EXPECT_EQ(canvas.fillAt(190, 300), p.windowBackground) << light;               // gap: the clear colour
        EXPECT_EQ(canvas.fillAt(630, 530), p.accent) << light;                         // Save, enabled primary
        EXPECT_EQ(canvas.fillAt(530, 530), p.controlBackground) << light;              // Cancel
        EXPECT_EQ(canvas.fillAt(15, layout.statusDot.top + 5), p.textMuted) << light;  // idle dot
        const auto* selected = canvas.findText(ui::uiText(177, "en"));
        // Stops the test here if the text was not drawn, since the next line reads through the
        // pointer.
        ASSERT_NE(selected, nullptr);
        EXPECT_EQ(selected->colour, p.focusRing);
        ASSERT_NE(canvas.findText(u"Zelvane"), nullptr);
        EXPECT_EQ(canvas.findText(u"Zelvane")->colour, p.textOnBrand);
    }
}

TEST(Chrome, DisabledSaveAndRunningDot) {
    const ui::ThemePalette p = ui::makeLightPalette();
    test::RecordingCanvas canvas(700, 560);
    const SettingsChromeLayout layout = computeChromeLayout(700, 560);
    // Here Save is disabled and the state is armed, so Save must lose its accent fill, the dot
    // must turn to the success colour and the label must be the Stop text 14.
    paintChrome(canvas, layout, p, chromeTexts("en"), 0, false, {},
                startStopButtonText(true, false, true, "ok", "en", false, ""));
    EXPECT_EQ(canvas.fillAt(630, 530), p.subtleFill);
    EXPECT_EQ(canvas.fillAt(15, layout.statusDot.top + 5), p.success);
    EXPECT_NE(canvas.findText(ui::uiText(14, "en")), nullptr);
}

}  // namespace
}  // namespace zlv::settingswin
