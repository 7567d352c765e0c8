#include "core/shell/main_window_layout.h"

#include <gtest/gtest.h>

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

TEST(MainWindowLayout, FullPanelAt560InEnglish) {
    const MainWindowLayout l = computeMainWindowLayout(560, fullInput(), "en", nullptr);
    EXPECT_EQ(l.counterTiles[1], (RectF{148, 250, 280, 292}));
    EXPECT_EQ(l.activityRow, (RectF{16, 304, 544, 324}));
    EXPECT_EQ(l.jobsPill, (RectF{16, 326, 544, 344}));
    EXPECT_EQ(l.inputFolderLink, (RectF{16, 352, 114, 380}));
    EXPECT_EQ(l.outputFolderLink, (RectF{122, 352, 227.5f, 380}));
    EXPECT_EQ(l.settingsButton, (RectF{235.5f, 352, 263.5f, 380}));
    EXPECT_EQ(l.testConnectionButton, (RectF{271.5f, 352, 408, 380}));
    EXPECT_EQ(l.logButton, (RectF{416, 352, 444, 380}));
    EXPECT_EQ(l.contentHeight, 396);
    EXPECT_EQ(l.startButton, (RectF{424, 64, 544, 96}));
    EXPECT_EQ(l.deviceArea, (RectF{16, 76, 416, 112}));
}

// The row fits when W + 0.5 >= inW + outW + testW + 88: English needs 428,
// Russian 488, Romanian 518 and all three together 533.
TEST(MainWindowLayout, ButtonRowWrapsPerLanguage) {
    struct Case {
        float width;
        const char* language;
        bool oneRow;
    };
    const Case cases[] = {
        {428, "en", true},  {427, "en", false}, {500, "ru", true}, {487.5f, "ru", true}, {487, "ru", false},
        {500, "ro", false}, {518, "ro", true},  {532, "", false},  {533, "", true},      {560, "", true},
    };
    for (const Case& c : cases) {
        const MainWindowLayout l = computeMainWindowLayout(c.width, {}, c.language, nullptr);
        const float rowTop = l.inputFolderLink.top;
        if (c.oneRow) {
            EXPECT_EQ(l.testConnectionButton.top, rowTop) << c.width << c.language;
            EXPECT_EQ(l.contentHeight, rowTop + 44);
        } else {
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
    const Case cases[] = {
        {514, 0, MainWindowHit::MinimizeButton}, {560, 32, MainWindowHit::MinimizeButton},
        {513.9f, 10, MainWindowHit::None},       {424, 64, MainWindowHit::StartButton},
        {544, 96, MainWindowHit::StartButton},   {416, 112, MainWindowHit::DeviceArea},
        {114, 380, MainWindowHit::InputFolderLink}, {118, 360, MainWindowHit::None},
        {122, 352, MainWindowHit::OutputFolderLink}, {263.5f, 380, MainWindowHit::SettingsButton},
        {300, 360, MainWindowHit::TestConnectionButton}, {444, 352, MainWindowHit::LogButton},
        {16, 344, MainWindowHit::JobsPill},      {200, 270, MainWindowHit::None},
        {20, 310, MainWindowHit::None},          // the activity row is not a target
    };
    for (const Case& c : cases) EXPECT_EQ(l.hitTest(c.x, c.y), c.expected) << c.x << "," << c.y;

    // On a shared edge the rectangle tried first wins.
    MainWindowLayout shared;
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
        float textWidth(std::u16string_view, float size, bool bold) const override { return bold ? size * 5 : 0; }
    };
    const Fixed fixed;
    EXPECT_EQ(linkButtonWidth(284, "en", &fixed), 13 * 5 + 8);
    EXPECT_EQ(linkButtonWidth(284, "en", nullptr), 98);
    EXPECT_EQ(linkButtonWidth(-1, "en", nullptr), 8);  // an empty text measures 0
}

}  // namespace
}  // namespace zlv::shell
