/*
 * Paints the text fields and drop-downs of a settings page from their layout records, keeping no
 * state between calls. Each control is built up from back to front: face and border, then
 * selection, text and caret or the arrow, then the focus ring. Because later drawing covers
 * earlier drawing, the order of the canvas calls matters, and an open list covers only what was
 * painted before it. Text positions come from the measurer, so it has to agree with the canvas on
 * the body font for selection and caret to sit on the glyphs.
 */
#include "core/settings_window/field_painter.h"

#include <algorithm>

#include "core/settings_controls/drop_down.h"
#include "core/settings_window/painter.h"
#include "core/settings_window/page_layout_basics.h"

namespace zlv::settingswin::SettingsPainter {
namespace {

// A list's value and items: one line, an ellipsis where one is too long.
constexpr float kLineHeight = 14;
// Single-line text gets a rectangle this wide so that the visible width does not limit its layout;
// the clip cuts off the rest.
constexpr float kWideLayout = 10000;

// Highlights [start, end) of a multi-line text, one rectangle per line.
void fillMultiLineSelection(ui::Canvas& canvas, const SettingsTextMeasurer& measurer, std::u16string_view text,
                            std::size_t start, std::size_t end, const RectF& area, ui::Color colour) {
    std::size_t lineStart = 0;
    float top = area.top;
    // Runs one step past the last unit so that a final line without a line feed is handled too.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i != text.size() && text[i] != u'\n') continue;
        std::size_t lineEnd = i;
        if (lineEnd > lineStart && text[lineEnd - 1] == u'\r') --lineEnd;
        // Cuts the selection down to this line. In "ab", CR, LF, "cdef" with 1 to 6 selected, the
        // first line highlights 1 to 2 ("b") and the second 4 to 6 ("cd"). Lines outside the
        // selection get a >= b and draw nothing, but still move top down.
        const std::size_t a = std::max(start, lineStart);
        const std::size_t b = std::min(end, lineEnd);
        if (a < b) {
            const float x0 = measurer.textWidth(text.substr(lineStart, a - lineStart));
            const float x1 = measurer.textWidth(text.substr(lineStart, b - lineStart));
            canvas.fillRect({area.left + x0, top, area.left + x1, top + kLineHeight}, colour);
        }
        lineStart = i + 1;
        top += kLineHeight;
    }
}

}  // namespace

void drawTextInput(ui::Canvas& canvas, const ControlLayout& layout, const ui::ThemePalette& palette, bool showValue,
                   const SettingsTextMeasurer& measurer) {
    if (!layout.rect.counts()) return;
    // Without an edit state to show, the control is a plain box: its text comes from valueText,
    // and only if the caller asks for it.
    if (!layout.isTextField) {
        canvas.fillRoundedRect(layout.rect, 6, 6, layout.enabled ? palette.controlBackground : palette.subtleFill);
        canvas.strokeRoundedRect(layout.rect, 6, 6, palette.border, 1);
        if (showValue && !layout.valueText.empty()) {
            // A text area higher than 32.5 DIP wraps from the top; a lower one centres its text
            // vertically.
            const bool tall = layout.textRect.bottom - layout.textRect.top > 32.5f;
            canvas.drawText(layout.valueText, ui::kBodyFormat, layout.textRect,
                            layout.enabled ? palette.textPrimary : palette.textMuted,
                            tall ? ui::kLeadingTopWrapped : ui::kLeadingCentred);
        }
        if (layout.focused && layout.enabled) drawFocusRing(canvas, layout.rect, palette);
        return;
    }

    const TextInputState& state = layout.editState;
    canvas.fillRoundedRect(layout.rect, 6, 6, palette.controlBackground);
    canvas.strokeRoundedRect(layout.rect, 6, 6, palette.border, 1);

    // The idle value replaces the edited text only while the field has no focus; taking focus
    // brings the edit state back.
    const bool valueShown = !layout.focused && layout.showValueWhenIdle && !layout.valueText.empty();
    std::u16string shown = valueShown ? layout.valueText : insertCompositionText(state);
    bool placeholder = false;
    // Tested on the text with any composition inserted, so the hint shows only when that is empty
    // as well.
    if (!valueShown && shown.empty() && !layout.hintText.empty()) {
        shown = layout.hintText;
        placeholder = true;
    }
    const ui::Color colour = placeholder ? palette.textMuted
                                         : (layout.hasTextColour ? ui::Color{layout.textColour.r, layout.textColour.g,
                                                                             layout.textColour.b, layout.textColour.a}
                                                                 : palette.textPrimary);
    const bool editing = !valueShown && !placeholder;
    // Only the focused single-line editor is scrolled; an idle field, an idle value and a hint are
    // drawn from their beginning.
    const float offset = layout.focused && !state.multiLine && editing ? state.scrollX : 0;
    const RectF& area = layout.textRect;

    // Every path from here must reach popClip, so an early return added in between would leave the
    // clip on the canvas.
    canvas.pushClip(area);
    // Filled before the text is drawn, which keeps the glyphs on top of the tint.
    if (layout.focused && editing && state.hasSelection()) {
        const ui::Color selection = palette.accent.withAlpha(0.28f);
        const std::size_t start = static_cast<std::size_t>(state.selectionStart());
        const std::size_t end = static_cast<std::size_t>(state.selectionEnd());
        if (state.multiLine) {
            fillMultiLineSelection(canvas, measurer, state.text, start, end, area, selection);
        } else {
            const float x0 = caretOffset(measurer, state, start);
            const float x1 = caretOffset(measurer, state, end);
            canvas.fillRect({area.left - offset + x0, area.top, area.left - offset + x1, area.bottom}, selection);
        }
    }
    if (state.multiLine) {
        canvas.drawText(shown, ui::kBodyFormat, area, colour, ui::kLeadingTopWrapped);
    } else {
        // With area.left 100 and a scroll of 30, the text starts at 70 and the clip hides its
        // first 30 DIP. Selection and caret use the same shift, so all three move together.
        const RectF line{area.left - offset, area.top, area.left - offset + kWideLayout, area.bottom};
        canvas.drawText(shown, ui::kBodyFormat, line, colour, ui::kLeadingCentred);
    }
    if (layout.focused && layout.caretVisible && layout.enabled && !state.readOnly && !valueShown) {
        // The caret stands behind the composition: caret 3 with two composed units is measured at
        // position 5.
        const float x = area.left - offset + caretOffset(measurer, state, state.caret + state.composition.size());
        canvas.fillRect({x, area.top + 2, x + 1, area.bottom - 2}, colour);
    }
    canvas.popClip();
    // Drawn after the clip is removed, since the ring follows the whole control and not just its
    // text area.
    if (layout.focused) drawFocusRing(canvas, layout.rect, palette);
}

void drawDropDown(ui::Canvas& canvas, const ControlLayout& layout, const std::vector<std::u16string>& items,
                  std::int32_t selected, std::int32_t highlighted, const ui::ThemePalette& palette, const RectF& anchor,
                  float rowHeight) {
    if (!layout.rect.counts()) return;
    const RectF& box = layout.rect;
    ui::Color face = palette.controlBackground;
    ui::Color text = palette.textPrimary;
    // Disabled wins over pressed, and pressed over hovered.
    if (!layout.enabled) {
        face = palette.subtleFill;
        text = palette.textMuted;
    } else if (layout.pressed) {
        face = palette.controlPressed;
    } else if (layout.hovered) {
        face = palette.controlHover;
    }
    canvas.fillRoundedRect(box, 6, 6, face);
    canvas.strokeRoundedRect(box, 6, 6, palette.border, 1);
    // An index of -1 or one beyond the items falls back to the layout's own value text.
    const bool hasSelection = selected >= 0 && static_cast<std::size_t>(selected) < items.size();
    const std::u16string& shown = hasSelection ? items[static_cast<std::size_t>(selected)] : layout.valueText;
    canvas.drawText(shown, ui::kBodyFormat, {box.left + 12, box.top, box.right - 28, box.bottom}, text,
                    ui::kLeadingCentredTrimmed);
    // The arrow spans 23 to 13 DIP from the right edge, which leaves 5 DIP after the text that
    // ends at 28.
    const float cx = box.right - 18;
    const float cy = (box.top + box.bottom) / 2;
    canvas.strokePath(ui::Path::polyline({{cx - 5, cy - 2}, {cx, cy + 3}, {cx + 5, cy - 2}}), palette.textMuted, 1.5f);
    if (layout.focused) drawFocusRing(canvas, box, palette);

    if (!layout.listOpen || !layout.enabled || items.empty()) return;
    const std::int32_t count = static_cast<std::int32_t>(items.size());
    const DropDownListGeometry g = listRowGeometry(box, anchor, count, rowHeight);
    canvas.fillRoundedRect(g.rect, 8, 8, palette.panelBackground);
    canvas.strokeRoundedRect(g.rect, 8, 8, palette.border, 1);
    for (std::int32_t i = 0; i < count; ++i) {
        // Rows step by the height the geometry returned, not by the argument. With a height of 30,
        // the third row starts 62 DIP below the list's top.
        const float top = g.rect.top + 2 + static_cast<float>(i) * g.rowHeight;
        const RectF row{g.rect.left, top, g.rect.right, top + g.rowHeight};
        // Marks the highlighted row, not the selected one; an index outside the list marks none.
        if (i == highlighted) {
            canvas.fillRoundedRect({row.left + 3, row.top, row.right - 3, row.bottom}, 4, 4,
                                   palette.navigationSelected);
            // Painted over the row's fill; the bar ends at 11 DIP, 4 short of the text.
            canvas.fillRect({row.left + 3, row.top, row.left + 11, row.bottom}, palette.brand);
        }
        canvas.drawText(items[static_cast<std::size_t>(i)], ui::kBodyFormat,
                        {row.left + 15, row.top, row.right - 15, row.bottom}, palette.textPrimary,
                        ui::kLeadingCentredTrimmed);
    }
}

}  // namespace zlv::settingswin::SettingsPainter
