/*
 * Pins the exact colours of the light and dark palettes, checks that the recording canvas tells
 * which fill is on top at a point, and fixes the height estimate for wrapped text. The tests share
 * no state: each one builds its own palette, canvas or measurer and compares what it hands back
 * with plain values. In the canvas test the order of fills and clip pushes is itself under test,
 * because later fills hide earlier ones.
 */
#include <gtest/gtest.h>

#include "tests/support/recording_canvas.h"
#include "ui/theme_palette.h"

namespace zlv::ui {
namespace {

TEST(ThemePalette, SlotsFollowTheRoleOrderInBothVariants) {
    struct Row {
        std::size_t slot;
        Color light, dark;
    };
    const Row rows[] = {
        {0, Color::rgb(245, 246, 248), Color::rgb(32, 32, 36)},
        {2, Color::rgb(255, 255, 255), Color::rgb(52, 52, 59)},
        {5, Color::rgb(20, 23, 28), Color::rgb(240, 241, 244)},
        {7, Color::rgb(96, 103, 114), Color::rgb(156, 162, 172)},
        {11, Color::rgb(14, 138, 71), Color::rgb(70, 201, 127)},
        {12, Color::rgb(161, 98, 7), Color::rgb(224, 177, 104)},
        {13, Color::rgb(179, 38, 30), Color::rgb(255, 158, 150)},
        {14, Color::rgb(253, 243, 224), Color::rgb(58, 49, 31)},
        {22, Color::rgb(254, 114, 0), Color::rgb(254, 114, 0)},
        {23, Color::rgb(166, 74, 0), Color::rgb(254, 114, 0)},
        {24, Color::rgb(20, 23, 28), Color::rgb(20, 23, 28)},
    };
    const ThemePalette light = selectThemePalette(true), dark = selectThemePalette(false);
    for (const auto& r : rows) {
        EXPECT_EQ(light.at(r.slot), r.light) << r.slot;
        EXPECT_EQ(dark.at(r.slot), r.dark) << r.slot;
    }
    // Comparing addresses shows that at() gives the palette's own member, not a copy; index 99
    // lands on windowBackground.
    EXPECT_EQ(&light.at(24), &light.textOnBrand);
    EXPECT_EQ(&light.at(99), &light.windowBackground);
    for (std::size_t i = 0; i < ThemePalette::kSize; ++i) EXPECT_EQ(dark.at(i).a, 1.0f);
}

TEST(RecordingCanvas, LastFillWinsInsideItsClipAndShape) {
    test::RecordingCanvas canvas(200, 100);
    canvas.clear(Color::rgb(1, 1, 1));
    // The rectangle is given by its edges, so its right side is x = 110. From the corner's centre
    // (100, 20) the point (108, 12) is about 11.3 away, past the radius of 10.
    canvas.fillRoundedRect({10, 10, 110, 60}, 10, 10, Color::rgb(2, 2, 2));
    canvas.pushClip({0, 0, 50, 100});
    canvas.fillRect({0, 0, 200, 100}, Color::rgb(3, 3, 3));
    canvas.popClip();
    canvas.fillEllipse({150, 50}, 10, 10, Color::rgb(4, 4, 4));

    EXPECT_TRUE(canvas.fillAt(20, 30)->sameRgb(3, 3, 3));   // under the clipped fill
    EXPECT_TRUE(canvas.fillAt(60, 30)->sameRgb(2, 2, 2));   // outside the clip
    EXPECT_TRUE(canvas.fillAt(108, 12)->sameRgb(1, 1, 1));  // a rounded corner is not filled
    EXPECT_TRUE(canvas.fillAt(150, 50)->sameRgb(4, 4, 4));
    EXPECT_TRUE(canvas.fillAt(141, 41)->sameRgb(1, 1, 1));  // outside the circle, inside its box
    EXPECT_TRUE(canvas.balanced());
    // One pop more than there were pushes must show up as unbalanced.
    canvas.popClip();
    EXPECT_FALSE(canvas.balanced());
}

TEST(TextMeasurer, WrappedHeightEstimateBreaksAtWords) {
    EstimatingTextMeasurer m;
    const float line = 13.0f * 1.33f;
    // Empty text or a zero width gives no height, not one line.
    EXPECT_EQ(m.wrappedTextHeight(u"", kBodyFormat, 100, 0), 0.0f);
    EXPECT_EQ(m.wrappedTextHeight(u"abc", kBodyFormat, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(m.wrappedTextHeight(u"abc def", kBodyFormat, 1000, 0), line);
    // "abcd" is 4 * 7.28 = 29.12 wide: two words do not fit 40.
    EXPECT_FLOAT_EQ(m.wrappedTextHeight(u"abcd abcd abcd", kBodyFormat, 40, 0), 3 * line);
    EXPECT_FLOAT_EQ(m.wrappedTextHeight(u"a\nb", kBodyFormat, 1000, 0), 2 * line);
    // A word longer than the width breaks between its characters (one a
    // line here), as the renderers break it.
    EXPECT_FLOAT_EQ(m.wrappedTextHeight(u"abcdefghijklmnop", kBodyFormat, 10, 0), 16 * line);
}

}  // namespace
}  // namespace zlv::ui
