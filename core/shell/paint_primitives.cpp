/*
 * Draws the small shared pieces of the shell's windows: buttons, icons, the caption band and
 * centred numbers. Each function works only from its arguments and paints straight onto the
 * canvas, back to front, so fills come before outlines, glyphs and text.
 */
#include "core/shell/paint_primitives.h"

#include <algorithm>

namespace zlv::shell {

using namespace fixed_colours;

void drawButton(ui::Canvas& canvas, const RectF& rect, std::u16string_view label, bool primary, bool enabled) {
    ui::Color labelColour = kWhite;
    if (primary) {
        canvas.fillRoundedRect(rect, 10, 10, enabled ? kAccentBlue : kLightBorder);
        // White on the light disabled fill could not be read.
        if (!enabled) labelColour = kMutedText;
    } else {
        // A secondary button keeps its white fill and border when disabled; only the label's
        // colour shows the state.
        canvas.fillRoundedRect(rect, 10, 10, kWhite);
        canvas.strokeRoundedRect(rect, 10, 10, kLightBorder, 1.0f);
        labelColour = enabled ? kDarkText : kMutedText;
    }
    canvas.drawText(label, ui::kBodySemiboldFormat, rect, labelColour, ui::kCentred);
}

void drawLinkButton(ui::Canvas& canvas, const RectF& rect, std::u16string_view label, bool hovered,
                    const LinkColours& colours) {
    canvas.drawText(label, ui::kBodySemiboldFormat, rect, hovered ? colours.hovered : colours.text, ui::kCentred);
    if (hovered) {
        // The underline sits inside the rectangle: with a bottom of 40 it runs from 33 to 34.2,
        // inset 4 on both sides.
        const float top = rect.bottom - 7;
        canvas.fillRect({rect.left + 4, top, rect.right - 4, top + 1.2f}, colours.hovered);
    }
}

void drawIconButton(ui::Canvas& canvas, const RectF& rect, MainWindowIcon icon, bool enabled) {
    canvas.fillRoundedRect(rect, 10, 10, kWhite);
    canvas.strokeRoundedRect(rect, 10, 10, kLightBorder, 1.0f);
    const ui::Color glyph = enabled ? kDarkText : kMutedText;
    const float cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
    // The glyph scales with the shorter side, so it keeps its proportions in a rectangle that is
    // not square.
    const float s = std::min(rect.width(), rect.height());
    if (icon == MainWindowIcon::Settings) {
        const float d = 0.32f * s;
        const float xs[3] = {cx - 0.7f * d, cx, cx + 0.7f * d};
        const float knobs[3] = {cy + 0.35f * d, cy - 0.4f * d, cy + 0.05f * d};
        for (int i = 0; i < 3; ++i) {
            canvas.drawLine({xs[i], cy - d}, {xs[i], cy + d}, glyph, 1.4f);
            canvas.fillEllipse({xs[i], knobs[i]}, 0.28f * d, 0.28f * d, glyph);
        }
        return;
    }
    // Every icon other than Settings gets this outlined sheet. With a side of 40, d is 11.2, and
    // the three lines lie 5.04, 10.08 and 15.12 below its top edge, within its height of 22.4.
    const float d = 0.28f * s;
    const float l = cx - 0.7f * d, r = cx + 0.7f * d;
    canvas.strokeRect({l, cy - d, r, cy + d}, glyph, 1.2f);
    for (int i = 0; i < 3; ++i) {
        const float y = (cy - d) + 0.45f * d * static_cast<float>(i + 1);
        canvas.drawLine({l + 0.25f * d, y}, {r - 0.25f * d, y}, glyph, 1.2f);
    }
}

void drawCaptionBar(ui::Canvas& canvas, float width, const CaptionBandState& st) {
    if (!st.caption.counts()) return;
    // Keeps a long title or an oversized button inside the band. The clip must be popped at the
    // end, so a return added in between would leave later drawing clipped.
    canvas.pushClip(st.caption);
    canvas.fillRect(st.caption, kCaption);
    const bool hasMinimise = st.minimiseButton.counts();
    if (hasMinimise) {
        // Pressed wins over hovered when both are set.
        const ui::Color fill = st.minimisePressed ? kCaptionPressed : st.minimiseHovered ? kCaptionHovered : kCaption;
        canvas.fillRect(st.minimiseButton, fill);
        const auto c = st.minimiseButton.centre();
        canvas.drawLine({c.x - 5, c.y}, {c.x + 5, c.y}, kDarkText, 1.6f);
    }
    // The title ends 8 before the minimise button, or before the window's width without one: a
    // button starting at 354 gives 346. With no room beyond the left margin of 12 it is left out.
    const float right = (hasMinimise ? st.minimiseButton.left : width) - 8;
    if (!st.title.empty() && right > 12) {
        canvas.drawText(st.title, ui::kBodySemiboldFormat, {12, st.caption.top, right, st.caption.bottom}, kDarkText,
                        ui::kLeadingCentred);
    }
    canvas.popClip();
}

void drawCenteredNumber(ui::Canvas& canvas, std::u16string_view text, const RectF& rect, ui::Color colour) {
    canvas.drawText(text, ui::kHeading20TabularFormat, rect, colour, ui::kCentred);
}

}  // namespace zlv::shell
