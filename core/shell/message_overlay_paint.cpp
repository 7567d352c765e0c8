#include "core/shell/message_overlay_paint.h"

#include <algorithm>
#include <cmath>

#include "core/shell/paint_primitives.h"

namespace zlv::shell {

ui::TextStyle compactOverlayBodyStyle(float width) {
    ui::TextStyle style = ui::kLeadingTopWrapped;
    style.lineSpacing = 16.0f;
    style.baseline = 12.5f;
    style.incrementalTabStop = std::max(0.48f * width, 160.0f);
    return style;
}

namespace {

// What the card shows as its body, whether it has a title row, and the
// body's height at the card's text width.
struct OverlayBody {
    std::u16string_view text;
    bool showTitle = false;
    float height = 0;
};

OverlayBody measureOverlayBody(const MessageOverlayState& st, const ui::TextMeasurer& measurer, float W) {
    OverlayBody b;
    const float P = st.compact ? 12.0f : 16.0f;
    const std::u16string& shown = st.text.empty() ? st.title : st.text;
    b.showTitle = !st.title.empty() && st.title != shown;
    b.text = shown;
    if (st.brandHeader) {
        const auto lf = b.text.find(u'\n');
        b.text = lf == std::u16string_view::npos ? std::u16string_view{} : b.text.substr(lf + 1);
    }
    const float cw = std::max(std::min(440.0f, std::max(W - 32, 0.0f)) - 2 * P, 0.0f);
    const ui::TextStyle bodyStyle = st.compact ? compactOverlayBodyStyle(cw) : ui::kLeadingTopWrapped;
    b.height = measurer.wrappedTextHeight(b.text, ui::kBodyFormat, cw, 4096.0f, bodyStyle);
    return b;
}

// The card's layout in a W × H window; a button label too wide for its
// button gives every button a row of its own.
MessageOverlayLayout layoutOverlayCard(const MessageOverlayState& st, const ui::TextMeasurer& measurer,
                                       const OverlayBody& body, float W, float H) {
    const auto buttonCount = static_cast<std::int32_t>(st.buttons.size());
    MessageOverlayLayout l =
        layoutMessageOverlay(W, H, body.height, body.showTitle, st.brandHeader, buttonCount, st.compact);
    for (std::size_t i = 0; i < st.buttons.size() && i < l.buttonRects.size(); ++i) {
        if (measurer.formatTextWidth(st.buttons[i].label, ui::kBodySemiboldFormat) + 16 > l.buttonRects[i].width()) {
            return layoutMessageOverlay(W, H, body.height, body.showTitle, st.brandHeader, buttonCount, st.compact,
                                        true);
        }
    }
    return l;
}

}  // namespace

float messageOverlayNeededHeight(const MessageOverlayState& st, const ui::TextMeasurer& measurer, float width) {
    if (!st.active || (st.title.empty() && st.text.empty())) return 0;
    const OverlayBody body = measureOverlayBody(st, measurer, width);
    // A window tall enough has no scrolling: the layout of an unbounded
    // window gives the card's own height, and the card keeps 16 to each edge.
    const MessageOverlayLayout l = layoutOverlayCard(st, measurer, body, width, 16384.0f);
    // Whole DIPs: the window's pixels are whole, and a window a fraction
    // short would scroll by that fraction.
    return std::ceil(l.cardRect.height() + 32);
}

void paintMessageOverlay(ui::Canvas& canvas, const ui::ThemePalette& pal, MessageOverlayState& st, float W, float H) {
    if (!st.active || (st.title.empty() && st.text.empty())) return;
    st.clientRect = {0, 0, W, H};
    canvas.fillRect(st.clientRect, fixed_colours::kScrim);

    const float P = st.compact ? 12.0f : 16.0f;
    const OverlayBody measured = measureOverlayBody(st, canvas.measurer(), W);
    const std::u16string_view body = measured.text;
    const bool showTitle = measured.showTitle;
    const float textHeight = measured.height;

    const MessageOverlayLayout l = layoutOverlayCard(st, canvas.measurer(), measured, W, H);
    st.cardRect = l.cardRect;
    st.buttonRects = l.buttonRects;
    st.maxScroll = l.maxScroll;
    st.scrollOffset = std::clamp(st.scrollOffset, 0.0f, st.maxScroll);

    canvas.fillRoundedRect(l.cardRect, 8, 8, pal.panelBackground);
    canvas.strokeRoundedRect(l.cardRect, 8, 8, pal.border, 1.0f);

    if (st.brandHeader) {
        const RectF& c = l.cardRect;
        canvas.fillRoundedRect({c.left, c.top, c.right, c.top + 44}, 8, 8, pal.brand);
        canvas.fillRect({c.left, c.top + 36, c.right, c.top + 44}, pal.brand);
        canvas.drawText(u"Zelvane", ui::kBodySemiboldFormat, {c.left + P, c.top, c.right - P, c.top + 44},
                        pal.textOnBrand, ui::kLeadingCentred);
    }
    if (showTitle)
        canvas.drawText(st.title, ui::kBodySemiboldFormat, l.titleRect, pal.textPrimary, ui::kLeadingCentred);

    canvas.pushClip(l.bodyRect);
    const float top = l.bodyRect.top - st.scrollOffset;
    const float bottom = top + std::max(textHeight, l.bodyHeight);
    const ui::TextStyle drawStyle = st.compact ? compactOverlayBodyStyle(l.bodyRect.width()) : ui::kLeadingTopWrapped;
    canvas.drawText(body, ui::kBodyFormat, {l.bodyRect.left, top, l.bodyRect.right, bottom}, pal.textSecondary,
                    drawStyle);
    canvas.popClip();
    if (l.maxScroll > 0.5f) {
        // More text than the card shows: a scroll bar in the card's right
        // margin says so and where the view is (the wheel scrolls).
        const float barX = l.cardRect.right - P / 2;
        const RectF track{barX - 2, l.bodyRect.top, barX + 2, l.bodyRect.bottom};
        const float visible = l.bodyHeight / (l.bodyHeight + l.maxScroll);
        const float thumbHeight = std::max(track.height() * visible, std::min(16.0f, track.height()));
        const float thumbTop = track.top + (track.height() - thumbHeight) * (st.scrollOffset / l.maxScroll);
        canvas.fillRoundedRect(track, 2, 2, pal.border);
        canvas.fillRoundedRect({track.left, thumbTop, track.right, thumbTop + thumbHeight}, 2, 2, pal.textMuted);
    }

    const std::int32_t d = st.buttonSpec().defaultButtonIndex();
    for (std::size_t i = 0; i < st.buttons.size() && i < l.buttonRects.size(); ++i) {
        const RectF& r = l.buttonRects[i];
        const bool isDefault = static_cast<std::int32_t>(i) == d;
        canvas.fillRoundedRect(r, 6, 6, isDefault ? pal.accent : pal.controlBackground);
        if (!isDefault) canvas.strokeRoundedRect(r, 6, 6, pal.border, 1.0f);
        canvas.drawText(st.buttons[i].label, ui::kBodySemiboldFormat, r, isDefault ? pal.textOnAccent : pal.textPrimary,
                        ui::kCentred);
        if (static_cast<std::int32_t>(i) == st.focusIndex) {
            canvas.strokeRoundedRect({r.left - 2, r.top - 2, r.right + 2, r.bottom + 2}, 7, 7, pal.focusRing, 2.0f);
        }
    }
}

}  // namespace zlv::shell
