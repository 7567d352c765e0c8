/*
 * Checks the geometry of the main window: where each element is placed, how cards and wrapped
 * texts push later rows down, when the button row breaks in two, and which element a point hits.
 * computeMainWindowLayout stacks the parts from top to bottom, so a change in one height moves all
 * that follows and the content height with it. Most tests pass no measurer and compare exact
 * numbers; those about wrapping pass one and compare a grown layout with a base layout.
 */
#include "core/shell/main_window_layout.h"

#include <gtest/gtest.h>

#include "tests/support/wrapping_text_measurer.h"

namespace zlv::shell {
namespace {

// Without a measurer every UTF-16 unit is 7.5 DIP wide, so the widths are
// known: "Input folder" 98, "Output folder" 105.5, "Test connection" 136.5.
MainWindowLayoutInput fullInput() {
    MainWindowLayoutInput in;
    in.blockerCard = true;
    in.blockerLines = 2;
    in.advisoryCount = 3;
    in.jobsPill = true;
    in.activityRow = true;
    return in;
}

TEST(MainWindowLayout, MinimizeButtonNeedsTheWidth) {
    // The button is 46 wide, so at 40 it is dropped whole instead of being cut, and its empty
    // rectangle must not catch clicks. At exactly 46 it fits.
    const MainWindowLayout narrow = computeMainWindowLayout(40, {}, "en", nullptr);
    EXPECT_FALSE(narrow.minimizeButton.counts());
    EXPECT_EQ(narrow.minimizeButton, RectF{});
    EXPECT_NE(narrow.hitTest(20, 10), MainWindowHit::MinimizeButton);
    const MainWindowLayout exact = computeMainWindowLayout(46, {}, "en", nullptr);
    EXPECT_EQ(exact.minimizeButton, (RectF{0, 0, 46, 32}));
}

TEST(MainWindowLayout, CardsPushTheRowsDown) {
    struct Case {
        MainWindowLayoutInput input;
        float tilesTop, contentHeight;
    };
    MainWindowLayoutInput plain;
    MainWindowLayoutInput noActivity;
    noActivity.activityRow = false;
    MainWindowLayoutInput blocker;
    blocker.blockerCard = true;
    blocker.blockerLines = 2;
    // A card takes 18 per line, 12 of padding and a gap of 6: two blocker lines give 36 + 12 + 6 =
    // 54, three advisories 72. Tiles take 42 and a gap of 12, the activity row 20. The closing 44
    // is the button row of 28 with the bottom margin of 16. With the pill, the gap of 12 before
    // the buttons becomes 2 + 26, the 26 being the pill's 18 and a gap of 8.
    const Case cases[] = {
        {plain, 124, 124 + 54 + 20 + 12 + 44},
        {noActivity, 124, 124 + 54 + 44},
        {blocker, 124 + 54, 178 + 54 + 20 + 12 + 44},
        {fullInput(), 124 + 54 + 72, 250 + 54 + 20 + 2 + 26 + 44},
    };
    for (const Case& c : cases) {
        const MainWindowLayout l = computeMainWindowLayout(560, c.input, "en", nullptr);
        EXPECT_EQ(l.counterTiles[0].top, c.tilesTop);
        EXPECT_EQ(l.counterTiles[3].bottom, c.tilesTop + 42);
        EXPECT_EQ(l.contentHeight, c.contentHeight);
    }
}

// With a measurer the cards, the tiles and the activity row grow to hold
// their texts wrapped, and what follows moves down by as much; a text that
// fits keeps the lines of 18.
TEST(MainWindowLayout, WrappedTextsGrowTheirCardsAndRows) {
    const test::WrappingTextMeasurer fonts = test::WrappingTextMeasurer::dejaVuLike();
    MainWindowLayoutInput in;
    in.blockerCard = true;
    in.blockerLines = 1;
    in.blockerText = u"Short";
    in.advisoryCount = 2;
    in.advisoryTexts = {u"Short", u"Short"};
    // Short texts give the same heights as counting lines: the blocker card is 18 + 12 = 30 high,
    // which makes this a fair base for the grown layouts.
    const MainWindowLayout base = computeMainWindowLayout(560, in, "en", &fonts);
    EXPECT_EQ(base.blockerCard, (RectF{16, 124, 544, 154}));
    EXPECT_EQ(base.advisoryRows.size(), 2u);
    EXPECT_EQ(base.counterTiles[0].top, 124 + 36 + 54);

    // Each pass lengthens one text only, so the whole growth in content height belongs to that
    // text.
    for (int which = 0; which < 3; ++which) {
        MainWindowLayoutInput grown = in;
        std::u16string words;
        for (int i = 0; i < 20; ++i) words += u"word word ";
        if (which == 0) grown.blockerText = words;
        if (which == 1) grown.advisoryTexts[1] = words;
        if (which == 2) grown.activityText = words;
        const MainWindowLayout l = computeMainWindowLayout(560, grown, "en", &fonts);
        const float extra = l.contentHeight - base.contentHeight;
        EXPECT_GT(extra, 10) << which;
        if (which == 0) {
            EXPECT_EQ(l.blockerText.height(), l.blockerCard.height() - 12);
        }
        if (which == 1) {
            EXPECT_EQ(l.advisoryCard.bottom, l.advisoryRows[1].bottom + 6);
        }
        // The cards lie above the tiles and must move them by the full growth. The activity row
        // lies below them, so the third pass is left out.
        if (which < 2) {
            EXPECT_EQ(l.counterTiles[0].top - base.counterTiles[0].top, extra) << which;
        }
    }

    // Romanian's "Întreruperi ale conexiunii" is wider than a tile: every
    // tile takes two lines of label.
    const MainWindowLayout ro = computeMainWindowLayout(560, {}, "ro", &fonts);
    const MainWindowLayout en = computeMainWindowLayout(560, {}, "en", &fonts);
    EXPECT_GT(ro.counterTiles[3].height(), 42);
    // Tiles share one height, so the longest label sets it for all four, and the activity row
    // keeps its gap of 12 below them.
    EXPECT_EQ(ro.counterTiles[0].height(), ro.counterTiles[3].height());
    EXPECT_EQ(ro.activityRow.top, ro.counterTiles[0].bottom + 12);
    EXPECT_LE(en.counterTiles[0].height(), ro.counterTiles[0].height());
}

TEST(MainWindowLayout, FullPanelAt560InEnglish) {
    const MainWindowLayout l = computeMainWindowLayout(560, fullInput(), "en", nullptr);
    // The four tiles divide the 528 between the margins into 132 each, so the second starts at 16
    // + 132 = 148.
    EXPECT_EQ(l.counterTiles[1], (RectF{148, 250, 280, 292}));
    EXPECT_EQ(l.activityRow, (RectF{16, 304, 544, 324}));
    EXPECT_EQ(l.jobsPill, (RectF{16, 326, 544, 344}));
    // The row runs from the left margin with gaps of 8: 16 + 98 = 114, then 122 + 105.5 = 227.5,
    // the settings button of 28 from 235.5, the test button of 136.5 from 271.5, and the log
    // button of 28 ending at 444.
    EXPECT_EQ(l.inputFolderLink, (RectF{16, 352, 114, 380}));
    EXPECT_EQ(l.outputFolderLink, (RectF{122, 352, 227.5f, 380}));
    EXPECT_EQ(l.settingsButton, (RectF{235.5f, 352, 263.5f, 380}));
    EXPECT_EQ(l.testConnectionButton, (RectF{271.5f, 352, 408, 380}));
    EXPECT_EQ(l.logButton, (RectF{416, 352, 444, 380}));
    EXPECT_EQ(l.contentHeight, 396);
    EXPECT_EQ(l.startButton, (RectF{424, 64, 544, 96}));
    EXPECT_EQ(l.deviceArea, (RectF{16, 76, 416, 112}));
}

// The row fits when W + 0.5 >= inW + outW + testW + 120 (the row's 104 and
// the right margin): English needs 460, Russian 520, Romanian 550 and all
// three together 565.
TEST(MainWindowLayout, ButtonRowWrapsPerLanguage) {
    struct Case {
        float width;
        const char* language;
        bool oneRow;
    };
    // English needs 98 + 105.5 + 136.5 + 120 = 460. At 459 the half DIP of tolerance gives only
    // 459.5, so the row wraps; Russian at 519.5 reaches its 520 exactly.
    const Case cases[] = {
        {460, "en", true},  {459, "en", false}, {540, "ru", true}, {519.5f, "ru", true}, {519, "ru", false},
        {532, "ro", false}, {550, "ro", true},  {564, "", false},  {565, "", true},      {600, "", true},
    };
    for (const Case& c : cases) {
        const MainWindowLayout l = computeMainWindowLayout(c.width, {}, c.language, nullptr);
        const float rowTop = l.inputFolderLink.top;
        if (c.oneRow) {
            EXPECT_EQ(l.testConnectionButton.top, rowTop) << c.width << c.language;
            // The same half DIP may reach into the right margin: Russian at 519.5 ends at 504,
            // while the margin begins at 503.5.
            EXPECT_LE(l.logButton.right, c.width - 16 + 0.5f) << c.width << c.language;
            EXPECT_EQ(l.contentHeight, rowTop + 44);
        } else {
            // The second row is 28 for the button plus a gap of 8 lower, and the content grows by
            // the same 36.
            EXPECT_EQ(l.testConnectionButton.top, rowTop + 36) << c.width << c.language;
            EXPECT_EQ(l.testConnectionButton.left, 16);
            EXPECT_EQ(l.logButton.left, l.testConnectionButton.right + 8);
            EXPECT_EQ(l.contentHeight, rowTop + 36 + 44);
        }
    }
}

TEST(MainWindowLayout, HitTestEdgesAndOrder) {
    const MainWindowLayout l = computeMainWindowLayout(560, fullInput(), "en", nullptr);
    struct Case {
        float x, y;
        MainWindowHit expected;
    };
    // All edges are inclusive, as 514,0 and 560,32 show for opposite corners of one button, while
    // 513.9 already misses. 118,360 falls in the gap between the two links, which belongs to
    // neither.
    const Case cases[] = {
        {514, 0, MainWindowHit::MinimizeButton},
        {560, 32, MainWindowHit::MinimizeButton},
        {513.9f, 10, MainWindowHit::None},
        {424, 64, MainWindowHit::StartButton},
        {544, 96, MainWindowHit::StartButton},
        {416, 112, MainWindowHit::DeviceArea},
        {114, 380, MainWindowHit::InputFolderLink},
        {118, 360, MainWindowHit::None},
        {122, 352, MainWindowHit::OutputFolderLink},
        {263.5f, 380, MainWindowHit::SettingsButton},
        {300, 360, MainWindowHit::TestConnectionButton},
        {444, 352, MainWindowHit::LogButton},
        {16, 344, MainWindowHit::JobsPill},
        {200, 270, MainWindowHit::None},
        {20, 310, MainWindowHit::None},  // the activity row is not a target
    };
    for (const Case& c : cases) EXPECT_EQ(l.hitTest(c.x, c.y), c.expected) << c.x << "," << c.y;

    // On a shared edge the rectangle tried first wins.
    MainWindowLayout shared;
    // These rectangles are set by hand because the computed ones do not touch. All three meet at
    // 100,32, and start and settings share the edge at x 100, so the results reveal the order:
    // minimise, start, settings.
    shared.minimizeButton = {100, 0, 146, 32};
    shared.startButton = {10, 32, 100, 64};
    shared.settingsButton = {100, 32, 128, 60};
    EXPECT_EQ(shared.hitTest(100, 32), MainWindowHit::MinimizeButton);
    EXPECT_EQ(shared.hitTest(100, 50), MainWindowHit::StartButton);
    EXPECT_EQ(shared.hitTest(110, 50), MainWindowHit::SettingsButton);
}

TEST(MainWindowLayout, LinkButtonWidthUsesTheMeasurer) {
    class Fixed : public TextMeasurer {
    public:
        // The width depends on size and weight but not on the text, so the 13 * 5 expected below
        // comes out only if the label is measured once, in bold at size 13.
        float textWidth(std::u16string_view, float size, bool bold) const override { return bold ? size * 5 : 0; }
    };
    const Fixed fixed;
    EXPECT_EQ(linkButtonWidth(284, "en", &fixed), 13 * 5 + 8);
    // Without a measurer the 12 units of "Input folder" give 12 * 7.5 + 8 = 98.
    EXPECT_EQ(linkButtonWidth(284, "en", nullptr), 98);
    EXPECT_EQ(linkButtonWidth(-1, "en", nullptr), 8);  // an empty text measures 0
}

}  // namespace
}  // namespace zlv::shell
