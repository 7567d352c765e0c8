#include "core/shell/window_placement.h"

#include <gtest/gtest.h>

namespace zlv::shell {
namespace {

const PixelRect kWork{0, 0, 1024, 728};  // a 1024 × 768 screen, taskbar 40 high at the bottom

TEST(WindowPlacement, BottomRightCornerSixteenDipsFromTheEdges) {
    struct Case {
        float scale;
        std::int32_t w, h;
        PixelRect expected;
    };
    const Case cases[] = {
        {1.0f, 560, 356, {1024 - 16 - 560, 728 - 16 - 356, 1024 - 16, 728 - 16}},
        {1.5f, 840, 534, {1024 - 24 - 840, 728 - 24 - 534, 1024 - 24, 728 - 24}},
        // Wider than the work area: cut to it, no margin left.
        {1.0f, 1200, 356, {0, 728 - 16 - 356, 1024, 728 - 16}},
        // Nothing asked: up to 700 × 520.
        {1.0f, 0, 0, {}},
    };
    for (const auto& c : cases) {
        PixelRect r = placeMainWindow(kWork, c.w, c.h, c.scale, std::nullopt);
        if (c.w == 0) {
            EXPECT_EQ(r.width(), 700);
            EXPECT_EQ(r.height(), 520);
            EXPECT_LE(r.right, 1024 - 16);
            continue;
        }
        EXPECT_EQ(r, c.expected) << c.scale << " " << c.w;
    }
}

TEST(WindowPlacement, SavedPositionIsPulledBackInsideTheWorkArea) {
    EXPECT_EQ(placeMainWindow(kWork, 560, 356, 1, PixelPoint{100, 50}), (PixelRect{100, 50, 660, 406}));
    EXPECT_EQ(placeMainWindow(kWork, 560, 356, 1, PixelPoint{3000, -200}), (PixelRect{464, 0, 1024, 356}));
    const PixelRect second{1024, 0, 2048, 728};  // a monitor to the right
    EXPECT_EQ(placeMainWindow(second, 560, 356, 1, PixelPoint{10, 10}).left, 1024);
}

TEST(WindowPlacement, FitsTheContentAndStaysInside) {
    const PixelRect window{448, 356, 1008, 712};  // client = window, 356 high
    EXPECT_FALSE(fittedMainWindowRect(window, 356, 1, 356, kWork).has_value());
    EXPECT_FALSE(fittedMainWindowRect(window, 356, 1, 355.995f, kWork).has_value()) << "not for a rounding error";
    const auto grown = fittedMainWindowRect(window, 356, 1, 420, kWork);
    ASSERT_TRUE(grown.has_value());
    EXPECT_EQ(grown->height(), 420);
    EXPECT_EQ(grown->bottom, 728);  // pushed up to stay in the work area
    EXPECT_EQ(grown->left, 448);
    // A message box closed: back to the height the content needs, from the same top.
    const auto back = fittedMainWindowRect(*grown, 420, 1, 356, kWork);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->height(), 356);
    EXPECT_EQ(back->top, grown->top);
    EXPECT_FALSE(fittedMainWindowRect(window, 356, 0, 420, kWork).has_value());
    // At 1.5 the client of 534 pixels holds 356 DIPs; a frame keeps its size.
    EXPECT_FALSE(fittedMainWindowRect({0, 0, 840, 534}, 534, 1.5f, 356, kWork).has_value());
    const auto framed = fittedMainWindowRect({0, 0, 840, 700}, 660, 1.5f, 356, kWork);
    ASSERT_TRUE(framed.has_value());
    EXPECT_EQ(framed->height(), 574);
}

TEST(WindowPlacement, MinTrackSizeFollowsTheContent) {
    EXPECT_EQ(mainWindowMinTrackSize(1.5f, 400).x, 840);
    EXPECT_EQ(mainWindowMinTrackSize(1.5f, 400).y, 600);
    EXPECT_EQ(mainWindowMinTrackSize(1.0f, 0).y, 356);
}

}  // namespace
}  // namespace zlv::shell
