#include "core/settings_window/placement.h"

#include <gtest/gtest.h>

namespace zlv::settingswin {
namespace {

TEST(Placement, ScaleMarginAndClientSize) {
    EXPECT_EQ(scaledClientWidth(1.5f), 1050);
    EXPECT_EQ(scaledClientHeight(1.5f), 840);
    EXPECT_EQ(screenMarginForScale(1.5f), 21);
    EXPECT_EQ(screenMarginForScale(0), 14);
    EXPECT_EQ(screenMarginForScale(-2), 14);
    EXPECT_EQ(screenMarginForScale(0.01f), 1);
    EXPECT_EQ(scaledClientWidth(0), 700);
}

TEST(Placement, FitWindowToWorkArea) {
    struct Case {
        const char* name;
        WindowBounds in;
        WorkArea work;
        std::int32_t margin;
        WindowBounds out;
    };
    const Case cases[] = {
        {"inside stays", {100, 100, 700, 520}, {0, 0, 1920, 1040}, 14, {100, 100, 700, 520}},
        {"width 0 on a wide area", {100, 100, 0, 0}, {0, 0, 1920, 1040}, 14, {100, 100, 700, 520}},
        {"width 0 on a narrow area", {0, 0, 0, 0}, {0, 0, 600, 400}, 14, {0, 0, 600, 400}},
        {"narrower area cuts, margin 0", {50, 50, 800, 500}, {0, 0, 700, 1000}, 14, {0, 50, 700, 500}},
        {"half off-screen to the left", {-400, 300, 700, 520}, {0, 0, 1920, 1040}, 21, {21, 300, 700, 520}},
        {"off the bottom right", {1500, 900, 700, 520}, {0, 0, 1920, 1040}, 14, {1206, 506, 700, 520}},
        {"second monitor", {1800, 10, 700, 520}, {1920, 0, 3840, 1080}, 14, {1934, 14, 700, 520}},
        {"negative margin is 0", {-10, -10, 700, 520}, {0, 0, 1920, 1040}, -5, {0, 0, 700, 520}},
    };
    for (const Case& c : cases) EXPECT_EQ(fitWindowToWorkArea(c.in, c.work, c.margin), c.out) << c.name;
}

TEST(Placement, CentredOverTheOwnerThenPushedInside) {
    const WorkArea work{0, 0, 1920, 1040};
    EXPECT_EQ(centreSettingsWindow(716, 599, WindowBounds{600, 200, 400, 300}, work, 1.0f),
              (WindowBounds{442, 51, 716, 599}));
    // Owner half off-screen: centred over it, then moved in by the margin.
    EXPECT_EQ(centreSettingsWindow(716, 599, WindowBounds{-300, 100, 400, 300}, work, 1.5f),
              (WindowBounds{21, 21, 716, 599}));
    EXPECT_EQ(centreSettingsWindow(716, 599, std::nullopt, work, 1.0f), (WindowBounds{602, 220, 716, 599}));
}

// The window gets the client size of its DPI where the work area has room;
// on a 1024x768 screen at 144 DPI (a 40-px taskbar) it takes the work area,
// Save and Cancel stay on the screen and the pages scroll.
TEST(Placement, WindowForTheClientFitsTheWorkArea) {
    const std::int32_t frameW = 16, frameH = 53;  // a captioned frame at 144 DPI
    struct Case {
        const char* name;
        WindowBounds window;
        WorkArea work;
        WindowBounds out;
    };
    const Case cases[] = {
        {"room for it", {400, 100, 1050 + frameW, 840 + frameH}, {0, 0, 2560, 1400}, {400, 100, 1066, 893}},
        {"frame grew after creation", {400, 100, 1050, 840}, {0, 0, 2560, 1400}, {400, 100, 1066, 893}},
        {"1024x768 at 144 DPI", {0, 0, 1050 + frameW, 840 + frameH}, {0, 0, 1024, 728}, {0, 0, 1024, 728}},
        {"second monitor, small", {1900, 0, 1066, 893}, {1920, 0, 2944, 728}, {1920, 0, 1024, 728}},
    };
    for (const Case& c : cases) {
        // The client it has now: the window less the frame it was made with.
        const std::int32_t clientW = c.window.width - frameW, clientH = c.window.height - frameH;
        const WindowBounds b = settingsWindowForClient(c.window, clientW, clientH, scaledClientWidth(1.5f),
                                                       scaledClientHeight(1.5f), c.work, screenMarginForScale(1.5f));
        EXPECT_EQ(b, c.out) << c.name;
        EXPECT_GE(b.x, c.work.left) << c.name;
        EXPECT_GE(b.y, c.work.top) << c.name;
        EXPECT_LE(b.x + b.width, c.work.right) << c.name;
        EXPECT_LE(b.y + b.height, c.work.bottom) << c.name;
    }
}

TEST(Placement, LabelFieldRow) {
    LabelFieldRow row = layoutLabelFieldRow(10, 310, 50, 32, 120, 200, 8);  // 300 < 328
    EXPECT_TRUE(row.stacked);
    EXPECT_EQ(row.label, (RectF{10, 50, 130, 82}));
    EXPECT_EQ(row.field, (RectF{10, 88, 210, 120}));
    row = layoutLabelFieldRow(10, 400, 50, 32, 120, 200, 8);
    EXPECT_FALSE(row.stacked);
    EXPECT_EQ(row.field, (RectF{138, 50, 338, 82}));
    row = layoutLabelFieldRow(10, 90, 0, 32, 120, 200, 8);  // label cut to the width
    EXPECT_EQ(row.label.right, 90);
}

}  // namespace
}  // namespace zlv::settingswin
