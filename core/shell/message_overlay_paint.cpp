#include "core/shell/message_overlay_paint.h"

#include <algorithm>

#include "core/shell/paint_primitives.h"

namespace zlv::shell {

ui::TextStyle compactOverlayBodyStyle(float width) {
    ui::TextStyle style = ui::kLeadingTopWrapped;
    style.lineSpacing = 16.0f;
    style.baseline = 12.5f;
    style.incrementalTabStop = std::max(0.48f * width, 160.0f);
    return style;
}

void paintMessageOverlay(ui::Canvas& canvas, const ui::ThemePalette& pal, MessageOverlayState& st, float W, float H) {
    if (!st.active || (st.title.empty() && st.text.empty())) return;
    st.clientRect = {0, 0, W, H};
    canvas.fillRect(st.clientRect, fixed_colours::kScrim);

    const float P = st.compact ? 12.0f : 16.0f;
    const std::u16string& shown = st.text.empty() ? st.title : st.text;
    const bool showTitle = !st.title.empty() && st.title != shown;
    std::u16string_view body = shown;
    if (st.brandHeader) {
        const auto lf = body.find(u'\n');
        body = lf == std::u16string_view::npos ? std::u16string_view{} : body.substr(lf + 1);
    }

    const float cw = std::max(std::min(440.0f, std::max(W - 32, 0.0f)) - 2 * P, 0.0f);
    const ui::TextStyle bodyStyle = st.compact ? compactOverlayBodyStyle(cw) : ui::kLeadingTopWrapped;
    const float textHeight = canvas.measurer().wrappedTextHeight(body, ui::kBodyFormat, cw, 4096.0f, bodyStyle);

    const auto buttonCount = static_cast<std::int32_t>(st.buttons.size());
    MessageOverlayLayout l = layoutMessageOverlay(W, H, textHeight, showTitle, st.brandHeader, buttonCount, st.compact);
    // A label too wide for its button gives every button a row of its own.
    for (std::size_t i = 0; i < st.buttons.size() && i < l.buttonRects.size(); ++i) {
        if (canvas.measurer().formatTextWidth(st.buttons[i].label, ui::kBodySemiboldFormat) + 16 >
            l.buttonRects[i].width()) {
            l = layoutMessageOverlay(W, H, textHeight, showTitle, st.brandHeader, buttonCount, st.compact, true);
            break;
        }
    }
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
    if (showTitle) canvas.drawText(st.title, ui::kBodySemiboldFormat, l.titleRect, pal.textPrimary, ui::kLeadingCentred);

    canvas.pushClip(l.bodyRect);
    const float top = l.bodyRect.top - st.scrollOffset;
    const float bottom = top + std::max(textHeight, l.bodyHeight);
    const ui::TextStyle drawStyle = st.compact ? compactOverlayBodyStyle(l.bodyRect.width()) : ui::kLeadingTopWrapped;
    canvas.drawText(body, ui::kBodyFormat, {l.bodyRect.left, top, l.bodyRect.right, bottom}, pal.textSecondary,
                    drawStyle);
    canvas.popClip();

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
