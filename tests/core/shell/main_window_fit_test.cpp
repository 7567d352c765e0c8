// Every state of the main window in the three languages and both themes,
// measured with a wide font of short lines (what Wine substitutes) and a
// narrow one of tall lines: every text fits its box and the window, no
// two texts of the panel overlap and every text reaches 4.5:1 against what
// it is drawn on.

#include <gtest/gtest.h>

#include "tests/support/main_window_states.h"
#include "tests/support/wrapping_text_measurer.h"

namespace zlv::shell {
namespace {

TEST(MainWindowFit, EveryStateEveryLanguageAndThemeReadable) {
    const test::WrappingTextMeasurer wide = test::WrappingTextMeasurer::dejaVuLike();
    const test::WrappingTextMeasurer narrow = test::WrappingTextMeasurer::segoeLike();
    const auto states = test::mainWindowStates();
    ASSERT_EQ(states.size(), 65u);  // every state the window can show (tests/support/main_window_states.h)
    for (const auto& state : states) {
        for (const char* language : {"ru", "ro", "en"}) {
            for (const bool light : {true, false}) {
                for (const test::WrappingTextMeasurer* fonts : {&wide, &narrow}) {
                    const std::string where = state.name + " " + language + (light ? " light" : " dark") +
                                              (fonts == &wide ? " wide" : " narrow");
                    for (const std::string& fault : test::mainWindowStateFaults(state, language, light, *fonts)) {
                        ADD_FAILURE() << where << ": " << fault;
                    }
                }
            }
        }
    }
}

// The check itself: a text drawn in the dark theme's background colour and
// one too wide for its box are both reported.
TEST(MainWindowFit, TheChecksSeeFaintAndCutTexts) {
    test::RecordingCanvas canvas(200, 100);
    const ui::ThemePalette dark = ui::selectThemePalette(false);
    canvas.clear(dark.windowBackground);
    canvas.drawText(u"Input folder", ui::kBodyFormat, {10, 10, 190, 30}, ui::Color::rgb(20, 23, 28), ui::kCentred);
    canvas.drawText(u"A text far too long for its box", ui::kBodyFormat, {10, 40, 60, 60}, dark.textPrimary,
                    ui::kLeadingCentred);
    EXPECT_EQ(test::textsBelowContrast(canvas).size(), 1u);
    EXPECT_EQ(test::textsThatDoNotFit(canvas, canvas.measurer()).size(), 1u);
    EXPECT_NEAR(test::contrastRatio(ui::Color::rgb(255, 255, 255), ui::Color::rgb(0, 0, 0)), 21.0f, 0.01f);
    // Under a translucent scrim the colour below is blended.
    canvas.fillRect({0, 0, 200, 100}, ui::Color{0, 0, 0, 0.32f});
    canvas.drawText(u"x", ui::kBodyFormat, {10, 70, 190, 90}, dark.textPrimary, ui::kCentred);
    const ui::Color under = test::colourUnder(canvas, canvas.calls.size() - 1, 100, 80);
    EXPECT_LT(under.r, dark.windowBackground.r);
}

}  // namespace
}  // namespace zlv::shell
