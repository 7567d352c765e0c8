// The 72-hour stop notice over the main window shows its whole text in the
// three languages: the window grows to the height the box needs, and where
// it cannot, the box shows a scroll bar.

#include <gtest/gtest.h>

#include "core/shell/message_overlay_paint.h"
#include "core/shell/stop_notice.h"
#include "core/shell/window_placement.h"
#include "tests/support/recording_canvas.h"
#include "tests/support/text_fit.h"
#include "tests/support/wrapping_text_measurer.h"
#include "ui/theme_palette.h"

namespace zlv::shell {
namespace {

MessageOverlayState mevNotice(const char* language) {
    StopNoticeFacts facts;
    facts.message = "mev_blocked_72h";
    facts.inputName = "sale-2026-12-26-0017.inp";
    facts.commandCode = 48;
    facts.hasCommandCode = true;
    ui::MessageBoxSpec spec =
        makeMevStopNoticeBox(buildStopNoticeModel(StopNoticeKind::MevBlocked72h, facts, language, "C:\\Zelvane\\logs"));
    EXPECT_TRUE(prepareMessageBoxSpec(spec));
    MessageOverlayState state;
    EXPECT_TRUE(beginMessageOverlay(state, std::move(spec)));
    return state;
}

TEST(StopNoticeFit, TheWholeNoticeShowsOnceTheWindowHasGrown) {
    const ui::ThemePalette palette = ui::selectThemePalette(true);
    for (const char* language : {"ru", "ro", "en"}) {
        for (const bool wide : {true, false}) {
            const std::string where = std::string(language) + (wide ? " wide" : " narrow");
            const test::WrappingTextMeasurer fonts =
                wide ? test::WrappingTextMeasurer::dejaVuLike() : test::WrappingTextMeasurer::segoeLike();
            MessageOverlayState state = mevNotice(language);
            const float needed = messageOverlayNeededHeight(state, fonts, kMainWindowWidthDip);
            // Taller than the status window alone: the text would not fit there.
            EXPECT_GT(needed, kMainWindowFallbackHeight) << where;

            test::RecordingCanvas grown(kMainWindowWidthDip, needed);
            grown.textMeasurer = &fonts;
            paintMessageOverlay(grown, palette, state, kMainWindowWidthDip, needed);
            EXPECT_LT(state.maxScroll, 0.01f) << where;
            bool bodyDrawn = false;
            for (const test::DrawCall& call : grown.calls) {
                // The body and title rows (the button labels' fit is the
                // buttons' own check).
                if (call.kind != test::DrawCall::Kind::Text || call.rect.top >= state.buttonRects.front().top) continue;
                const std::string why = test::whyTextDoesNotFit(call, fonts);
                EXPECT_TRUE(why.empty()) << where << ": " << test::describeTextCall(call) << ": " << why;
                if (call.text.find(u"ERR_NAP_BLOCKED_72H") != std::u16string::npos) {
                    bodyDrawn = true;
                    // The last line (the technical one) ends above the buttons.
                    const float textHeight =
                        fonts.wrappedTextHeight(call.text, call.format, call.rect.width(), 0, call.style);
                    EXPECT_LE(call.rect.top + textHeight, state.buttonRects.front().top + 0.5f) << where;
                }
            }
            EXPECT_TRUE(bodyDrawn) << where;

            // A window that cannot grow (the status window's own height):
            // the box scrolls and shows its scroll bar in the right margin.
            test::RecordingCanvas shortWindow(kMainWindowWidthDip, kMainWindowFallbackHeight);
            shortWindow.textMeasurer = &fonts;
            state.scrollOffset = 0;
            paintMessageOverlay(shortWindow, palette, state, kMainWindowWidthDip, kMainWindowFallbackHeight);
            ASSERT_GT(state.maxScroll, 0.0f) << where;
            const float barX = state.cardRect.right - 8;
            const auto thumb = shortWindow.fillAt(barX, state.cardRect.top + 60);
            ASSERT_TRUE(thumb.has_value()) << where;
            EXPECT_TRUE(thumb->sameRgb(palette.textMuted.redByte(), palette.textMuted.greenByte(),
                                       palette.textMuted.blueByte()))
                << where;
            // Scrolled to the end, the thumb sits at the bottom of the track.
            state.scrollOffset = state.maxScroll;
            test::RecordingCanvas scrolled(kMainWindowWidthDip, kMainWindowFallbackHeight);
            scrolled.textMeasurer = &fonts;
            paintMessageOverlay(scrolled, palette, state, kMainWindowWidthDip, kMainWindowFallbackHeight);
            const auto bottom = scrolled.fillAt(barX, state.buttonRects.front().top - 24);
            ASSERT_TRUE(bottom.has_value()) << where;
            EXPECT_TRUE(bottom->sameRgb(palette.textMuted.redByte(), palette.textMuted.greenByte(),
                                        palette.textMuted.blueByte()))
                << where;
        }
    }
}

}  // namespace
}  // namespace zlv::shell
