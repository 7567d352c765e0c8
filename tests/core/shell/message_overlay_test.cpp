/*
 * Drives the message overlay from outside: its keyboard, mouse and wheel handlers, its layout and
 * one full paint. Most cases build a box spec, turn it into a state with the helper below, feed
 * that state input and read back focus, result, scroll offset and whether the box is still active.
 * The layout cases work on plain numbers and need no state. The last case paints onto a recording
 * canvas and measures what was drawn, so it depends on paint having stored the scroll range in the
 * state.
 */
#include "core/shell/message_overlay.h"

#include <gtest/gtest.h>

#include "core/shell/message_overlay_paint.h"
#include "core/util/text.h"
#include "tests/support/recording_canvas.h"
#include "tests/support/wrapping_text_measurer.h"
#include "ui/theme_palette.h"
#include "ui/word_breaks.h"

namespace zlv::shell {
namespace {

// Preparation has to come before the start: it supplies an OK button when a spec has none and
// refuses an empty spec. The checks are EXPECT because ASSERT cannot be used in a function that
// returns a value, so a failed step still returns a state.
MessageOverlayState shown(ui::MessageBoxSpec spec) {
    MessageOverlayState state;
    EXPECT_TRUE(prepareMessageBoxSpec(spec));
    EXPECT_TRUE(beginMessageOverlay(state, std::move(spec)));
    return state;
}

// The Yes button gives 6 and is the default, No gives 7 and is the cancel choice. With the focus
// moved to No, Enter still gives 6 while Space gives 7.
TEST(MessageOverlay, EnterChoosesDefaultSpaceTheFocused) {
    MessageOverlayState s = shown(ui::makeYesNoBox(u"Exit?", u"Exit now?", u"Yes", u"No"));
    EXPECT_EQ(s.focusIndex, 0);
    EXPECT_EQ(s.result, 7);  // a loop ended without a choice returns the cancel id
    overlayKeyDown(s, OverlayKey::Tab, false, false);
    EXPECT_EQ(s.focusIndex, 1);
    // Closing the box ends the experiment, so Enter works on a copy and Space can start from the
    // same focus.
    MessageOverlayState enter = s;
    overlayKeyDown(enter, OverlayKey::Enter, false, false);
    EXPECT_FALSE(enter.active);
    EXPECT_EQ(enter.result, 6);
    overlayKeyDown(s, OverlayKey::Space, false, false);
    EXPECT_FALSE(s.active);
    EXPECT_EQ(s.result, 7);

    MessageOverlayState back = shown(ui::makeYesNoBox(u"T", u"X", u"Yes", u"No"));
    overlayKeyDown(back, OverlayKey::Tab, true, false);  // Shift+Tab wraps
    EXPECT_EQ(back.focusIndex, 1);
    overlayKeyDown(back, OverlayKey::Other, false, false);
    EXPECT_TRUE(back.active);  // other keys are swallowed
}

TEST(MessageOverlay, EscapeAndIdZero) {
    MessageOverlayState one = shown(ui::makeOkBox(u"T", u"X", u"OK"));
    overlayKeyDown(one, OverlayKey::Escape, false, false);
    EXPECT_EQ(one.result, 1);

    ui::MessageBoxSpec zero;
    zero.text = u"X";
    // Button A is both default and cancel, so Enter and Escape both choose id 0. The second key
    // also shows that the first one left the box active.
    zero.buttons = {{u"A", 0, true, true}, {u"B", 5, false, false}};
    MessageOverlayState s = shown(std::move(zero));
    overlayKeyDown(s, OverlayKey::Enter, false, false);
    overlayKeyDown(s, OverlayKey::Escape, false, false);
    EXPECT_TRUE(s.active);  // id 0 keeps the box open

    ui::MessageBoxSpec none;
    none.title = u"Only title";
    // A title with no buttons is enough for a box: preparation adds one OK button whose id is 1.
    MessageOverlayState ok = shown(std::move(none));
    ASSERT_EQ(ok.buttons.size(), 1u);
    EXPECT_EQ(ok.buttons[0].label, u"OK");
    overlayKeyDown(ok, OverlayKey::Enter, false, false);
    EXPECT_EQ(ok.result, 1);

    ui::MessageBoxSpec empty;
    // With no title, text or buttons there is nothing to show, and preparation reports that by
    // returning false.
    EXPECT_FALSE(prepareMessageBoxSpec(empty));
}

TEST(MessageOverlay, NoNestingAndCopyRule) {
    MessageOverlayState s = shown(ui::makeOkBox(u"Title", u"Body", u"OK"));
    // A second box is refused while the first is active, and the refusal leaves the first one's
    // content as it was.
    EXPECT_FALSE(beginMessageOverlay(s, ui::makeOkBox(u"Second", u"x", u"OK")));
    EXPECT_EQ(s.title, u"Title");

    // The last flag turns C into a copy: title and body are joined by a blank line, and the box
    // stays open. Without the flag the key yields no text.
    EXPECT_EQ(overlayKeyDown(s, OverlayKey::C, false, true).clipboardText, u"Title\r\n\r\nBody");
    EXPECT_EQ(overlayKeyDown(s, OverlayKey::C, false, false).clipboardText, u"");
    EXPECT_TRUE(s.active);
    EXPECT_EQ(overlayClipboardText(u"Title", u""), u"Title");
    // A body equal to the title is copied once, and an empty part brings no blank line with it.
    EXPECT_EQ(overlayClipboardText(u"Title", u"Title"), u"Title");
    EXPECT_EQ(overlayClipboardText(u"", u"Body"), u"Body");
}

TEST(MessageOverlay, LayoutSizes) {
    // A narrow window leaves 16 on each side of the card: 400 - 32 = 368.
    EXPECT_EQ(layoutMessageOverlay(400, 300, 40, true, false, 1, false).cardRect.right -
                  layoutMessageOverlay(400, 300, 40, true, false, 1, false).cardRect.left,
              368);
    // At 600 wide the card stops at 440 instead of growing to 568, and is centred: (600 - 440) / 2
    // = 80.
    const MessageOverlayLayout wide = layoutMessageOverlay(600, 400, 40, true, false, 2, false);
    EXPECT_EQ(wide.cardRect.left, 80);
    EXPECT_EQ(wide.cardRect.right, 520);
    EXPECT_EQ(wide.maxScroll, 0);
    // chrome = 16 + 32 + 16 + 28 + 16 = 108; card = 148 high, centred.
    EXPECT_EQ(wide.cardRect.top, 126);
    EXPECT_EQ(wide.bodyRect, (RectF{96, 126 + 16 + 32, 504, 126 + 16 + 32 + 40}));
    ASSERT_EQ(wide.buttonRects.size(), 2u);
    // Buttons are 96 wide with a gap of 8 and are placed from the right, so the last one ends at
    // the body's right edge, 504. Their top is the body's bottom plus 16: 214 + 16 = 230.
    EXPECT_EQ(wide.buttonRects[1], (RectF{408, 230, 504, 258}));
    EXPECT_EQ(wide.buttonRects[0], (RectF{304, 230, 400, 258}));

    const MessageOverlayLayout three = layoutMessageOverlay(600, 400, 10, false, true, 3, true);
    ASSERT_EQ(three.buttonRects.size(), 3u);
    // Two buttons share a row inside margins of 12 with 8 between them, so each is 204 wide. The
    // third starts a new row 36 lower.
    const float w = (440 - 24 - 8) / 2.0f;
    EXPECT_EQ(three.buttonRects[1].left, three.buttonRects[0].left + w + 8);
    EXPECT_EQ(three.buttonRects[2].left, three.buttonRects[0].left);
    EXPECT_EQ(three.buttonRects[2].top, three.buttonRects[0].top + 36);

    // One button per row, the card's width: the card grows by the rows.
    const MessageOverlayLayout rows = layoutMessageOverlay(600, 400, 10, false, true, 3, true, true);
    ASSERT_EQ(rows.buttonRects.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows.buttonRects[i].left, rows.cardRect.left + 12);
        EXPECT_EQ(rows.buttonRects[i].right, rows.cardRect.right - 12);
        EXPECT_EQ(rows.buttonRects[i].top, rows.buttonRects[0].top + 36 * i);
    }
    // Three rows instead of two cost one more row step of 36.
    EXPECT_EQ(rows.cardRect.height() - three.cardRect.height(), 36);

    // A long text: the card takes H - 32 and the rest scrolls.
    const MessageOverlayLayout tall = layoutMessageOverlay(600, 300, 1000, true, false, 1, false);
    EXPECT_EQ(tall.cardRect.bottom - tall.cardRect.top, 268);
    EXPECT_EQ(tall.maxScroll, 1000 - tall.bodyHeight);
}

TEST(MessageOverlay, ClickAndWheel) {
    MessageOverlayState s = shown(ui::makeYesNoBox(u"T", u"X", u"Yes", u"No"));
    // Nothing is painted here, so the hit areas are set by hand, with a gap from 196 to 204.
    s.buttonRects = {{100, 200, 196, 228}, {204, 200, 300, 228}};
    EXPECT_FALSE(overlayClick(s, 196, 210));  // right edge is outside
    EXPECT_FALSE(overlayClick(s, 50, 50));
    EXPECT_TRUE(s.active);
    EXPECT_TRUE(overlayClick(s, 204, 200));  // left and top edges are inside
    EXPECT_EQ(s.result, 7);

    MessageOverlayState w = shown(ui::makeOkBox(u"T", u"X", u"OK"));
    // Before a scroll range is set the wheel has nothing to move and reports false.
    EXPECT_FALSE(overlayWheel(w, -120));
    w.maxScroll = 50;
    overlayWheel(w, -120);
    EXPECT_EQ(w.scrollOffset, 32);
    // One step of -120 moves 32 down. The second would reach 64 and is held at the range's end,
    // 50; the turn back stops at 0.
    overlayWheel(w, -120);
    EXPECT_EQ(w.scrollOffset, 50);
    overlayWheel(w, 360);
    EXPECT_EQ(w.scrollOffset, 0);
}

// A check's Details box with a long raw register answer, too long for the
// card: the answer is laid out broken where each line is full, every piece
// inside the body, and the body ends clear of the scroll bar beside it.
TEST(MessageOverlay, ALongRawValueBreaksInsideTheBodyClearOfTheScrollBar) {
    std::u16string details =
        u"Technical data\r\ncmd90.raw: 0.DP-25X.1.00.27Feb24.1200.ABCD.11111111.DT123456."
        u"02517985.00000000000...\r\n";
    // The extra lines make the text taller than the card, without which there would be no scroll
    // bar to measure against.
    for (int i = 0; i < 30; ++i) details += u"cmd74.statusHex: 80 80 80 80 80 80\r\n";
    MessageOverlayState st = shown(ui::makeOkBox(u"Details", details, u"OK"));
    const test::WrappingTextMeasurer fonts = test::WrappingTextMeasurer::dejaVuLike();
    test::RecordingCanvas canvas(1050, 500);
    canvas.textMeasurer = &fonts;
    paintMessageOverlay(canvas, ui::selectThemePalette(true), st, 1050, 500);
    ASSERT_GT(st.maxScroll, 0);

    const test::DrawCall* body = canvas.findText(details);
    ASSERT_NE(body, nullptr);
    const RectF box = body->rect;
    // The scroll bar's track: the narrow rounded fill after the body.
    const test::DrawCall* track = nullptr;
    // Comparing addresses works because the body is itself one of the recorded calls, so a higher
    // address means drawn later. The first narrow match is taken.
    for (const test::DrawCall& call : canvas.calls) {
        if (&call > body && call.kind == test::DrawCall::Kind::FillRoundedRect && call.rect.width() < 6) {
            track = &call;
            break;
        }
    }
    ASSERT_NE(track, nullptr);
    EXPECT_GE(track->rect.left, box.right + 2);

    const ui::BrokenWords broken = fonts.withWordBreaks(details, ui::kBodyFormat, box.width());
    // If nothing had been broken, the width checks below would say nothing about long values.
    ASSERT_TRUE(broken.changed());
    std::size_t start = 0;
    // Each round measures the stretch up to the next word end, then steps over that character. At
    // the end of the text, start passes the size and the loop stops.
    while (start < broken.text.size()) {
        std::size_t end = start;
        while (end < broken.text.size() && !ui::endsWord(broken.text[end])) ++end;
        const std::u16string_view piece = std::u16string_view(broken.text).substr(start, end - start);
        EXPECT_LE(fonts.formatTextWidth(piece, ui::kBodyFormat), box.width()) << core::wideToUtf8(piece);
        start = end + 1;
    }
}

}  // namespace
}  // namespace zlv::shell
