/*
 * Draws the basic controls of the settings pages and measures their text. The painters take a
 * laid-out control and a palette, pick colours from the enabled, pressed, hovered and checked
 * flags, and keep no state between calls. Icons are built from stroke lists on a 16 by 16 grid and
 * centred in the rectangle they are given. The measurer wraps the canvas's own text measuring with
 * the body font size, so heights computed during layout agree with what is drawn later.
 */
#include "core/settings_window/painter.h"

#include <algorithm>

#include "ui/text_catalog.h"

namespace zlv::settingswin {
namespace {

using ui::Color;
using ui::Path;
using ui::PointF;

// Centred vertically: on one line when the text fits the width, else
// wrapped to it.
ui::TextStyle oneLineOrWrapped(const ui::Canvas& canvas, std::u16string_view text, const ui::TextFormat& format,
                               float width) {
    // The half unit of tolerance absorbs rounding in the measured width: a text of 100.4 in a
    // column of 100 stays on one line.
    const bool fits = canvas.measurer().formatTextWidth(text, format) <= width + 0.5f;
    return fits ? ui::kLeadingCentred : ui::kLeadingCentredWrapped;
}

void filledOutlined(ui::Canvas& canvas, const RectF& r, float radius, Color fill, Color outline) {
    canvas.fillRoundedRect(r, radius, radius, fill);
    canvas.strokeRoundedRect(r, radius, radius, outline, 1.0f);
}

// The kind fixes how many points drawVectorIcon reads: it takes two for a line and six for a curve
// by index, without looking at the size of the vector.
struct Stroke {
    enum Kind { Line, Poly, Curve } kind;
    std::vector<PointF> points;  // Line: 2; Poly: n; Curve: start, lineTo, c1, c2, end, lineTo
    float width;
};

// Coordinates are in a 16 by 16 box with y pointing down, and the last number of each stroke is
// its width. A number without a case gives an empty list, which draws nothing.
std::vector<Stroke> iconStrokes(std::int32_t icon) {
    auto line = [](float x1, float y1, float x2, float y2, float w) {
        return Stroke{Stroke::Line, {{x1, y1}, {x2, y2}}, w};
    };
    auto poly = [](std::vector<PointF> p, float w) { return Stroke{Stroke::Poly, std::move(p), w}; };
    auto curve = [](std::vector<PointF> p, float w) { return Stroke{Stroke::Curve, std::move(p), w}; };
    switch (icon) {
        case 0:
            // A stem and two bowls. Each bowl runs out from the stem, bends and returns to it. A
            // curve does not reach its control points: with ends at x 8.5 and both controls at
            // 11.7, the upper bowl gets as far as 10.9.
            return {
                line(4.5f, 2.5f, 4.5f, 13.5f, 2.1f),
                curve({{4.5f, 2.5f}, {8.5f, 2.5f}, {11.7f, 2.5f}, {11.7f, 7.6f}, {8.5f, 7.6f}, {4.5f, 7.6f}}, 2.1f),
                curve({{4.5f, 7.6f}, {9.2f, 7.6f}, {12.9f, 7.6f}, {12.9f, 13.5f}, {9.2f, 13.5f}, {4.5f, 13.5f}}, 2.1f)};
        case 1:
            return {line(10, 2.5f, 6, 13.5f, 1.6f), line(7.5f, 2.5f, 12.5f, 2.5f, 1.6f),
                    line(3.5f, 13.5f, 8.5f, 13.5f, 1.6f)};
        case 2:
            return {line(4, 1.8f, 12, 1.8f, 1.5f), line(4, 14.2f, 12, 14.2f, 1.5f), line(8, 4.4f, 8, 11.6f, 1.5f),
                    poly({{5.6f, 6.8f}, {8, 4.4f}, {10.4f, 6.8f}}, 1.5f),
                    poly({{5.6f, 9.2f}, {8, 11.6f}, {10.4f, 9.2f}}, 1.5f)};
        case 3:
            return {curve({{4.5f, 2.5f}, {4.5f, 7.8f}, {4.5f, 12}, {11.5f, 12}, {11.5f, 7.8f}, {11.5f, 2.5f}}, 1.6f),
                    line(3, 14.6f, 13, 14.6f, 1.4f)};
        // Icons 4, 5 and 6 share their long strokes and differ in the short ones, which start at
        // 2, 4.5 and 6 and so sit left, centred and right.
        case 4:
            return {line(2, 3.5f, 14, 3.5f, 1.5f), line(2, 6.5f, 10, 6.5f, 1.5f), line(2, 9.5f, 14, 9.5f, 1.5f),
                    line(2, 12.5f, 10, 12.5f, 1.5f)};
        case 5:
            return {line(2, 3.5f, 14, 3.5f, 1.5f), line(4.5f, 6.5f, 11.5f, 6.5f, 1.5f), line(2, 9.5f, 14, 9.5f, 1.5f),
                    line(4.5f, 12.5f, 11.5f, 12.5f, 1.5f)};
        case 6:
            return {line(2, 3.5f, 14, 3.5f, 1.5f), line(6, 6.5f, 14, 6.5f, 1.5f), line(2, 9.5f, 14, 9.5f, 1.5f),
                    line(6, 12.5f, 14, 12.5f, 1.5f)};
        case 7: return {line(8, 13.5f, 8, 3, 1.6f), poly({{3.8f, 7.2f}, {8, 3}, {12.2f, 7.2f}}, 1.6f)};
        case 8: return {line(8, 2.5f, 8, 13, 1.6f), poly({{3.8f, 8.8f}, {8, 13}, {12.2f, 8.8f}}, 1.6f)};
        case 9:
            return {line(2.5f, 4.2f, 13.5f, 4.2f, 1.4f), poly({{6, 4.2f}, {6, 2.3f}, {10, 2.3f}, {10, 4.2f}}, 1.4f),
                    poly({{3.9f, 4.2f}, {4.8f, 14}, {11.2f, 14}, {12.1f, 4.2f}}, 1.4f),
                    line(6.7f, 6.8f, 6.7f, 11.6f, 1.4f), line(9.3f, 6.8f, 9.3f, 11.6f, 1.4f)};
        case 10: return {line(8, 3, 8, 13, 1.7f), line(3, 8, 13, 8, 1.7f)};
        case 11: return {line(13, 8, 3.5f, 8, 1.6f), poly({{7.5f, 3.8f}, {3.3f, 8}, {7.5f, 12.2f}}, 1.6f)};
        default: return {};
    }
}

}  // namespace

namespace SettingsPainter {

// The ring runs 3 outside the control, so a layout has to leave that room around it, and a clip
// set tight to the control would cut the ring off.
void drawFocusRing(ui::Canvas& canvas, const RectF& r, const ui::ThemePalette& palette) {
    canvas.strokeRoundedRect({r.left - 3, r.top - 3, r.right + 3, r.bottom + 3}, 8, 8, palette.focusRing, 2.0f);
}

void drawButton(ui::Canvas& canvas, const ControlLayout& b, const ui::ThemePalette& p, bool forcePrimary) {
    if (!b.rect.counts()) return;
    // The control's own primary flag counts only while it is enabled, whereas forcePrimary holds
    // regardless. The chain below ranks the states: disabled, then pressed, then hovered, so a
    // button that is both pressed and hovered looks pressed.
    const bool primary = forcePrimary || (b.primary && b.enabled);
    Color fill, outline, text;
    if (!b.enabled) {
        fill = p.subtleFill, outline = p.border, text = p.textMuted;
    } else if (b.pressed) {
        fill = primary ? p.accentPressed : p.controlPressed;
        outline = primary ? p.accentPressed : p.border;
        text = primary ? p.textOnAccent : p.textPrimary;
    } else if (b.hovered) {
        fill = primary ? p.accentHover : p.controlHover;
        outline = primary ? p.accentHover : p.accent;
        text = primary ? p.textOnAccent : p.textPrimary;
    } else {
        fill = primary ? p.accent : p.controlBackground;
        outline = primary ? p.accent : p.border;
        text = primary ? p.textOnAccent : p.textPrimary;
    }
    canvas.fillRoundedRect(b.rect, 6, 6, fill);
    // A primary button needs no outline, since in its enabled states the outline colour equals the
    // fill.
    if (!primary) canvas.strokeRoundedRect(b.rect, 6, 6, outline, 1.0f);
    canvas.drawText(b.label, ui::kBodySemiboldFormat, b.rect, text, ui::kCentred);
    if (b.focused) drawFocusRing(canvas, b.rect, p);
}

void drawLabel(ui::Canvas& canvas, float left, float width, float top, float bottom, std::u16string_view text,
               const ui::ThemePalette& p) {
    if (text.empty()) return;
    const RectF r{left, top, left + width, bottom};
    // A label the row was made taller for starts at its top; in a row of
    // one control's height it is centred on one line, or, when it is wider
    // than its column, wrapped there: two lines of a font with a low line
    // height fit a 32 DIP row, and a label is never cut off silently.
    const bool tall = bottom - top > 32.5f;
    canvas.drawText(text, ui::kBodyFormat, r, p.textSecondary,
                    tall ? ui::kLeadingTopWrapped : oneLineOrWrapped(canvas, text, ui::kBodyFormat, width));
}

void drawCheckBox(ui::Canvas& canvas, const ControlLayout& c, const ui::ThemePalette& p) {
    // The box is a fixed 18 square centred in the row: a row from 100 to 132 puts it at 107 to
    // 125. In a caption of several lines it therefore stands beside the middle, not the first
    // line.
    const float top = c.rect.top + (c.rect.bottom - c.rect.top - 18) / 2;
    const RectF box{c.rect.left, top, c.rect.left + 18, top + 18};
    Color fill = c.checked ? p.accent : p.controlBackground;
    Color outline = c.checked ? p.accent : p.border;
    // Only an unchecked box changes its fill when disabled. A checked one keeps the accent so that
    // its value can still be read, and the muted caption shows that it is disabled.
    if (!c.enabled && !c.checked) {
        fill = p.subtleFill;
        outline = p.border;
    }
    filledOutlined(canvas, box, 4, fill, outline);
    if (c.checked) {
        // The two lines of the tick share the point 7.5, 13, which joins them into one mark.
        canvas.drawLine({box.left + 4, box.top + 9}, {box.left + 7.5f, box.top + 13}, p.textOnAccent, 1.8f);
        canvas.drawLine({box.left + 7.5f, box.top + 13}, {box.left + 14, box.top + 5.5f}, p.textOnAccent, 1.8f);
    }
    // Centred beside the box; a caption wider than the row wraps inside it
    // (the layout gives such a row the height of its lines).
    const RectF label{box.right + 8, c.rect.top, c.rect.right, c.rect.bottom};
    canvas.drawText(c.label, ui::kBodyFormat, label, c.enabled ? p.textPrimary : p.textMuted,
                    oneLineOrWrapped(canvas, c.label, ui::kBodyFormat, label.right - label.left));
    if (c.focused && c.enabled) drawFocusRing(canvas, c.rect, p);
}

void drawVectorIcon(ui::Canvas& canvas, std::int32_t icon, const RectF& rect, Color colour) {
    if (icon < 0 || icon > 11) return;
    // The icon keeps its size and is centred: in a rectangle from 10 to 38 it starts at 16. A
    // rectangle narrower than 16 gives a negative offset, and the icon then sticks out equally on
    // both sides.
    const float ox = rect.left + (rect.right - rect.left - 16) / 2;
    const float oy = rect.top + (rect.bottom - rect.top - 16) / 2;
    auto at = [ox, oy](PointF p) { return PointF{ox + p.x, oy + p.y}; };
    for (const Stroke& s : iconStrokes(icon)) {
        switch (s.kind) {
            case Stroke::Line:
                canvas.drawLine(at(s.points[0]), at(s.points[1]), colour, s.width, ui::LineCap::Round);
                break;
            case Stroke::Poly: {
                std::vector<PointF> points;
                for (PointF p : s.points) points.push_back(at(p));
                const Path path = Path::polyline(points);
                if (!path.segments.empty()) canvas.strokePath(path, colour, s.width, ui::LineCap::Round);
                break;
            }
            case Stroke::Curve: {
                // Points are used in the order start, line end, two control points, curve end,
                // final line end. Joining them in one path avoids separate round caps where the
                // pieces meet.
                Path path = Path::from(at(s.points[0]));
                path.lineTo(at(s.points[1]))
                    .bezierTo(at(s.points[2]), at(s.points[3]), at(s.points[4]))
                    .lineTo(at(s.points[5]));
                canvas.strokePath(path, colour, s.width, ui::LineCap::Round);
                break;
            }
        }
    }
}

void drawIconToolButton(ui::Canvas& canvas, const ControlLayout& b, std::int32_t icon, const ui::ThemePalette& p) {
    if (!b.rect.counts()) return;
    Color iconColour;
    // A disabled or idle button gets no background, just its icon in a quieter colour.
    if (!b.enabled) {
        // Checked is tested before pressed and hovered, so a switched-on button keeps its accent
        // look; hovering or pressing it merely raises the tint from 0.16 to 0.26.
        iconColour = p.textMuted.withAlpha(0.55f);
    } else if (b.checked) {
        canvas.fillRoundedRect(b.rect, 5, 5, p.accent.withAlpha(b.hovered || b.pressed ? 0.26f : 0.16f));
        canvas.strokeRoundedRect(b.rect, 5, 5, p.accent, 1.0f);
        iconColour = p.accent;
    } else if (b.pressed) {
        filledOutlined(canvas, b.rect, 5, p.controlPressed, p.border);
        iconColour = p.textPrimary;
    } else if (b.hovered) {
        filledOutlined(canvas, b.rect, 5, p.controlHover, p.accent);
        // The delete icon takes the error colour under the pointer, while in its other states it
        // looks like the rest.
        iconColour = icon == static_cast<std::int32_t>(VectorIcon::Delete) ? p.error : p.textPrimary;
    } else {
        iconColour = p.textSecondary;
    }
    drawVectorIcon(canvas, icon, b.rect, iconColour);
    if (b.focused && b.enabled) drawFocusRing(canvas, b.rect, p);
}

void drawIconTextButton(ui::Canvas& canvas, const ControlLayout& b, std::int32_t icon, const ui::ThemePalette& p) {
    if (!b.rect.counts()) return;
    Color fill, outline, text, iconColour;
    if (!b.enabled) {
        fill = p.subtleFill, outline = p.border, text = p.textMuted, iconColour = p.textMuted;
    } else {
        text = p.textPrimary;
        iconColour = p.accent;
        outline = p.border;
        if (b.pressed) {
            fill = p.controlPressed;
        } else if (b.hovered) {
            fill = p.controlHover;
            outline = p.accent;
        } else {
            fill = p.controlBackground;
        }
    }
    filledOutlined(canvas, b.rect, 6, fill, outline);
    // The icon slot is exactly 16 wide, so centring leaves the icon at 12 from the left edge. The
    // label starts at 34, which is 6 after it; changing one offset means changing the other.
    drawVectorIcon(canvas, icon, {b.rect.left + 12, b.rect.top, b.rect.left + 28, b.rect.bottom}, iconColour);
    canvas.drawText(b.label, ui::kBodySemiboldFormat, {b.rect.left + 34, b.rect.top, b.rect.right - 8, b.rect.bottom},
                    text, ui::kLeadingCentred);
    if (b.focused && b.enabled) drawFocusRing(canvas, b.rect, p);
}

}  // namespace SettingsPainter

float CanvasSettingsTextMeasurer::textWidth(std::u16string_view text) const {
    // The size of 13 is shared with the semibold variant, and both have to follow the body font,
    // or widths used for layout would differ from the drawn text.
    return text.empty() ? 0.0f : measurer_.textWidth(text, 13.0f, false);
}

float CanvasSettingsTextMeasurer::semiboldTextWidth(std::u16string_view text) const {
    return text.empty() ? 0.0f : measurer_.textWidth(text, 13.0f, true);
}

float CanvasSettingsTextMeasurer::wrappedTextHeight(std::u16string_view text, float width) const {
    // An empty text takes no height, and neither does a column under 1 wide. Otherwise the result
    // is at least 14, one line, and the large height passed below keeps a long text from being cut
    // while it is measured.
    if (text.empty() || width < 1.0f) return 0;
    return std::max(14.0f, measurer_.wrappedTextHeight(text, ui::kBodyFormat, width, 10000.0f, ui::kLeadingTopWrapped));
}

// Stacks the title and the entries downwards and returns their rectangles, with the block sized to
// enclose them. The width of 16 less than the block matches the inset of 8 on both sides, so texts
// are measured at the width they are drawn in.
ExchangeLogBlockLayout layoutExchangeLogBlock(const SettingsTextMeasurer& measurer, std::u16string_view title,
                                              const std::vector<std::u16string>& entryTexts, float left, float top,
                                              float right) {
    ExchangeLogBlockLayout l;
    const float width = right - left - 16;
    l.title = {left + 8, top + 8, right - 8, top + 8 + std::max(18.0f, measurer.wrappedTextHeight(title, width))};
    float y = l.title.bottom + 4;
    // An empty log still reserves 72 so that the block stays visible. With top at 100 and a
    // one-line title, the title ends at 126, y is 130 and the block ends at 210.
    if (entryTexts.empty()) {
        y += 72;
    } else {
        // Rectangles are made for the last six entries at most: 8 entries start at index 2. The
        // result therefore lines up with the end of the list, and paintExchangeLog picks its rows
        // the same way.
        const std::size_t first = entryTexts.size() > 6 ? entryTexts.size() - 6 : 0;
        for (std::size_t i = first; i < entryTexts.size(); ++i) {
            const RectF r{left + 8, y, right - 8,
                          y + std::max(18.0f, measurer.wrappedTextHeight(entryTexts[i], width))};
            l.entries.push_back(r);
            y = r.bottom + 4;
        }
    }
    // Here y already includes the gap of 4 after the last entry, so the block ends 12 below that
    // entry.
    l.block = {left, top, right, y + 8};
    return l;
}

std::u16string connectionTypeNotice(std::int32_t connectionType, std::string_view language) {
    // Types 0 and 1 need no notice; any other value, including an unknown one, gets the catalogue
    // text.
    if (connectionType == 0 || connectionType == 1) return {};
    return ui::uiText(556, language);
}

namespace pagepaint {

void text(ui::Canvas& c, std::u16string_view t, const ui::TextFormat& f, const RectF& r, ui::Color colour,
          const ui::TextStyle& style) {
    // Callers can pass optional labels without testing them, because an empty text is skipped
    // here.
    if (!t.empty() && r.counts()) c.drawText(t, f, r, colour, style);
}

}  // namespace pagepaint

}  // namespace zlv::settingswin
