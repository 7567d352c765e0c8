/*
 * Turns a content snapshot and a rectangle into a model of positioned controls, then hit-tests and
 * paints from that model alone. The layout limits both scroll offsets; the list's offset is
 * already built into the row positions, while the preview's is applied only when it is drawn.
 * Painting and hit testing therefore agree only when they use the same, latest model. Rows may lie
 * outside the visible list, so both restrict themselves to the list rectangle. The preview's
 * height is added up in the layout and spent step by step in its painting, so the two must change
 * together.
 */
#include "core/settings_window/advertising_editor.h"

#include <algorithm>
#include <cmath>

#include "core/planning/plan_options.h"
#include "core/settings_window/advertising_lines.h"
#include "core/settings_window/control_ids.h"
#include "core/settings_window/painter.h"
#include "core/util/text.h"
#include "ui/text_catalog.h"

namespace zlv::settingswin {

namespace {

using ui::Color;
namespace SP = SettingsPainter;

using pagepaint::text;
// The preview needs equal character widths: the width of one "0" times the print columns is taken
// as the width of the paper.
constexpr ui::TextFormat kMonospace{11.0f, ui::kFontWeightNormal, false, false, false, ui::FontFamily::Monospace};

ControlLayout control(std::int32_t id, ControlKind kind, RectF r) {
    ControlLayout c;
    c.id = id;
    c.kind = kind;
    c.rect = r;
    return c;
}

// Compares vertical edges only. A row that just touches the list counts as overlapping, which
// costs no more than one clipped drawing.
bool overlapsList(const RectF& r, const RectF& list) { return r.bottom >= list.top && r.top <= list.bottom; }

}  // namespace

// Places the header from the top, then the preview from the bottom, and gives the list what
// remains between them. The order matters because the list ends 8 above the preview, whose height
// depends on where the list starts.
AdvertisingEditorModel layoutAdvertisingEditor(const RectF& content, const AdvertisingEditorContent& c,
                                               const SettingsTextMeasurer& m) {
    AdvertisingEditorModel e;
    const float L = content.left, T = content.top, R = content.right, B = content.bottom;
    e.contentRect = content;
    e.title = c.title;
    e.hint = c.hint;
    e.maximumText = c.maximumText;
    e.previewTitle = c.previewTitle;
    e.emptyPreviewText = c.emptyPreviewText;
    e.buttonLabels = c.buttonLabels;
    e.promoPreview = c.promoPreview;

    // The label plus 42, but at least 84: a label 50 wide gives 92, one 30 wide gives 84. The
    // right edge is fixed, so a longer label grows to the left and shortens the title.
    const float backWidth = std::max(m.semiboldTextWidth(c.backLabel) + 16 + 6 + 12 + 8, 84.0f);
    e.backButton = control(106, ControlKind::Button, {R - 16 - backWidth, T + 12, R - 16, T + 40});
    e.backButton.label = c.backLabel;
    e.titleRect = {L + 16, T + 14, e.backButton.rect.left - 8, T + 38};
    e.hintRect = {L + 16, T + 42, R - 16, T + 42 + m.wrappedTextHeight(c.hint, (R - 16) - (L + 16))};

    // A hint 20 high ends at T + 62, so the list starts at the minimum T + 74; one 40 high ends at
    // T + 82 and pushes the list to T + 90.
    const float listTop = std::max(e.hintRect.bottom + 8, T + 74);
    const float avail = std::max((B - 12) - listTop, 0.0f);
    // Mirrors the vertical steps of drawPromoPreview: 8 + 16 + 16 + 18 + 18 = 76 down to the first
    // line, and 44 more for the QR block makes 120. A step changed there but not here makes the
    // scroll range wrong.
    float previewContent = c.promoPreview.qrPosition != PromoQrPosition::None ? 120.0f : 76.0f;
    for (const PromoPreviewLine& line : c.promoPreview.lines) previewContent += line.high ? 28 : 14;
    if (c.promoPreview.lines.empty() && c.promoPreview.qrPosition == PromoQrPosition::None) previewContent += 16;
    previewContent += 8;
    e.previewContentHeight = previewContent;
    // With 400 available and content of 300, this is max(110, 180) = 180; with content of 90 it is
    // max(110, 90) = 110. With only 100 available it is max(50, 45) = 50, so the preview never
    // takes more than half.
    const float previewHeight = std::max(std::min(avail * 0.5f, 110.0f), std::min(avail * 0.45f, previewContent));
    e.previewRect = {L + 16, (B - 12) - previewHeight, R - 16, B - 12};
    e.previewScrollMax = std::max(previewContent - previewHeight, 0.0f);
    e.previewScroll = std::clamp(c.previewScroll, 0.0f, e.previewScrollMax);

    e.listRect = {L + 16, listTop, R - 16, e.previewRect.top - 8};
    // A count of zero still gives one row, and a count above the maximum adds no rows.
    const std::int32_t u = std::clamp(c.lineCount, 1, kAdvertisingMaxLines);
    // Each row is 66 high with a gap of 6, and the last 36 hold the Add button. Three rows need 3
    // × 72 + 36 = 252.
    e.listContentHeight = 72.0f * static_cast<float>(u) + 36;
    // In a very short window the list's bottom can lie above its top; the inner max treats that as
    // zero height. The outer one keeps the limit from going negative, which std::clamp below
    // needs.
    e.listScrollMax = std::max(e.listContentHeight - std::max(e.listRect.bottom - listTop, 0.0f), 0.0f);
    e.listScroll = std::clamp(c.listScroll, 0.0f, e.listScrollMax);

    float y = listTop - e.listScroll;
    const float x = L + 16, r = R - 16;
    for (std::int32_t i = 0; i < u; ++i) {
        // The line count may exceed the stored lines; a missing one is laid out as an empty line
        // instead of being read past the end.
        const core::AdvertisingLine line = static_cast<std::size_t>(i) < c.lines.size()
                                               ? c.lines[static_cast<std::size_t>(i)]
                                               : core::AdvertisingLine{};
        AdvertisingEditorRow row;
        row.lineIndex = i;
        row.rowRect = {x, y, r - 8, y + 66};
        row.numberRect = {x + 6, y + 6, x + 28, y + 34};
        row.numberText = core::utf8ToWide(std::to_string(i + 1));
        // The id carries the row index, which the window code gets back by subtracting the first
        // field id. The field's text is not set here: populateAdvertisingEditor copies it in after
        // the layout.
        row.textField = control(kAdvertisingFirstFieldId + i, ControlKind::TextField, {x + 32, y + 6, r - 74, y + 34});
        row.textField.textRect = {x + 40, y + 10, r - 82, y + 30};
        row.textField.hintText = c.lineHint;
        row.textField.isTextField = true;
        row.textField.enabled = c.editable;
        row.counterRect = {r - 68, y + 6, r - 16, y + 34};
        const LineCounter counter = lineCounter(line, c.printColumns);
        row.counter = counter.text;
        row.counterOver = counter.over;
        row.counterEmpty = counter.empty;
        // Buttons are 24 wide at steps of 26, in groups of four, three and three. The first two
        // groups run from the left, the second starting after 4 × 26 + 8; the last is tied to the
        // right, so that button 9 ends at r - 16, level with the counter.
        for (std::int32_t k = 0; k < 10; ++k) {
            float left = 0;
            if (k <= 3) left = x + 32 + 26.0f * static_cast<float>(k);
            else if (k <= 6)
                left = x + 32 + 104 + 8 + 26.0f * static_cast<float>(k - 4);
            else
                left = r - 92 + 26.0f * static_cast<float>(k - 7);
            ControlLayout& b = row.buttons[static_cast<std::size_t>(k)];
            b = control(advertisingButtonId(i, k), ControlKind::Button, {left, y + 38, left + 24, y + 62});
            b.label = c.buttonLabels[static_cast<std::size_t>(k)];
            b.enabled = c.editable && advertisingListIndexValid(u, i, k);
            // An alignment above 2 is shown as 1, so that button 5 lights up (5 - 4 = 1) instead
            // of none of the three.
            const std::int32_t alignment = line.alignment > 2 ? 1 : line.alignment;
            switch (k) {
                case 0: b.checked = line.bold; break;
                case 1: b.checked = line.italic; break;
                case 2: b.checked = line.high; break;
                case 3: b.checked = line.underline; break;
                case 4:
                case 5:
                case 6: b.checked = alignment == k - 4; break;
                default: b.checked = false; break;
            }
        }
        e.rows.push_back(std::move(row));
        y += 72;
    }
    // After the loop y is just below the last row, so the Add button and the line count scroll
    // along with the rows.
    const float addWidth = std::max(m.semiboldTextWidth(c.addLabel) + 16 + 6 + 12 + 12, 120.0f);
    e.addButton = control(107, ControlKind::Button, {x, y, x + addWidth, y + 28});
    e.addButton.label = c.addLabel;
    e.addButton.enabled = c.editable && u < kAdvertisingMaxLines;
    e.lineCountText = c.lineCountText;
    if (u >= kAdvertisingMaxLines && !c.maximumText.empty()) e.lineCountText += u" \u00b7 " + c.maximumText;
    e.lineCountRect = {e.addButton.rect.right + 12, y, r - 8, y + 28};
    return e;
}

// The list rectangle is tested before its contents because a row scrolled out of view may lie
// under the hint or the preview and must not take the click there. A disabled row button is passed
// over, so a point on it gives 0.
std::int32_t hitTestAdvertisingEditor(const AdvertisingEditorModel& e, float x, float y) {
    if (e.backButton.rect.contains(x, y)) return e.backButton.id;
    if (e.listRect.contains(x, y)) {
        for (const AdvertisingEditorRow& row : e.rows) {
            if (row.textField.rect.contains(x, y)) return row.textField.id;
            for (const ControlLayout& b : row.buttons) {
                if (b.enabled && b.rect.contains(x, y)) return b.id;
            }
        }
        if (e.addButton.rect.contains(x, y)) return e.addButton.id;
    }
    return 0;
}

// H is the content height and s the scroll offset. The thumb's share of the track equals the
// visible share of the content, with a minimum of 24. Track 200, content 400 and scroll 100 give a
// thumb of 100, placed 100 × 100 / 200 = 50 down.
void drawScrollThumb(ui::Canvas& c, const RectF& t, float H, float s, const ui::ThemePalette& p) {
    const float h = t.bottom - t.top;
    // The half unit of tolerance keeps rounding from showing a thumb for content that fits.
    if (h <= 0 || H <= h + 0.5f) return;
    const float g = std::max(h * h / H, 24.0f);
    const float top = t.top + (H - h > 0 ? (h - g) * s / (H - h) : 0);
    c.fillRoundedRect({t.right - 4, top, t.right - 1, top + g}, 1.5f, 1.5f, p.border);
}

// Draws downwards with a running y that starts above the box when scrolled; the clip hides what
// falls outside. Each pushed clip or scale has to be popped in reverse order before the scroll
// thumb is drawn.
void drawPromoPreview(ui::Canvas& c, const AdvertisingEditorModel& e, const ui::ThemePalette& p) {
    const RectF& P = e.previewRect;
    if (!P.counts()) return;
    c.fillRoundedRect(P, 6, 6, p.controlBackground);
    c.strokeRoundedRect(P, 6, 6, p.border, 1.0f);
    c.pushClip({P.left + 1, P.top + 1, P.right - 1, P.bottom - 1});
    const PromoPreviewModel& m = e.promoPreview;
    const float x0 = P.left + 10, x1 = P.right - 12;
    float y = P.top + 8 - e.previewScroll;
    text(c, e.previewTitle, ui::kBodyFormat, {x0, y, x1, y + 16}, p.warning, ui::kLeadingCentred);
    y += 16;
    text(c, m.characterLimitText, ui::kBodyFormat, {x0, y, x1, y + 16}, p.textMuted, ui::kLeadingCentred);
    y += 16;
    text(c, m.orderText, ui::kBodyFormat, {x0, y, x1, y + 16}, p.textSecondary, ui::kLeadingCentred);
    y += 16 + 2;
    float cw = c.measurer().formatTextWidth(u"0", kMonospace);
    // Written as a negation so that NaN is caught along with zero and negative widths; any of them
    // would spoil the ruler and line rectangles.
    if (!(cw > 0)) cw = 6.6f;
    const float printWidth = static_cast<float>(m.printColumns) * cw;
    // Paper wider than the box is shrunk to fit. The scale is fixed at (x0, y), so the left edge
    // stays put and the header texts above keep their size. For example, 48 columns of 6.6 need
    // 316.8; with 250 available the factor is about 0.79.
    const bool scaled = printWidth > std::max(x1 - x0, 1.0f);
    if (scaled) {
        const float f = (x1 - x0) / printWidth;
        c.pushScale(f, f, {x0, y});
    }
    text(c, m.ruler, kMonospace, {x0, y, x0 + printWidth + 4, y + 14}, p.textMuted, ui::kLeadingCentred);
    y += 18;
    // A 32-unit box centred on the paper, with three 8-unit corner squares set 3 in from its
    // edges. It moves y on by 44, the amount the layout adds for a QR position.
    auto qr = [&] {
        const float qx = x0 + (printWidth - 32) * 0.5f;
        c.strokeRoundedRect({qx, y + 4, qx + 32, y + 36}, 2, 2, p.textSecondary, 1.2f);
        for (const auto& [mx, my] : {std::pair{qx + 3, y + 7}, std::pair{qx + 21, y + 7}, std::pair{qx + 3, y + 25}}) {
            c.strokeRoundedRect({mx, my, mx + 8, my + 8}, 1, 1, p.textSecondary, 1.2f);
        }
        text(c, m.qrPlaceholder, ui::kBodyFormat, {qx + 40, y, x0 + printWidth + 200, y + 40}, p.textSecondary,
             ui::kLeadingCentred);
        y += 44;
    };
    if (m.qrPosition == PromoQrPosition::BeforeLines) qr();
    for (const PromoPreviewLine& line : m.lines) {
        const std::u16string& shown = line.display;
        std::vector<ui::TextRun> runs;
        // Styles cover only the span from the first to the last non-space, so an underline does
        // not run under the padding. For "  AB " the run starts at 2 and has length 2. A blank
        // line gets no run and is drawn plain.
        const std::size_t first = shown.find_first_not_of(u' ');
        if (first != std::u16string::npos && (line.bold || line.italic || line.underline)) {
            const std::size_t last = shown.find_last_not_of(u' ');
            runs.push_back({static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last - first + 1),
                            line.bold ? ui::kFontWeightBold : ui::kFontWeightNormal, line.italic, line.underline});
        }
        // Doubling the height from the line's own top makes the 14-unit box fill 28, the same
        // amount y advances by. The width stays as it was, so columns still line up with the
        // ruler.
        if (line.high) c.pushScale(1, 2, {x0, y});
        const RectF r{x0, y, x0 + printWidth + 4, y + 14};
        if (runs.empty()) {
            text(c, shown, kMonospace, r, p.textPrimary, ui::kLeadingCentred);
        } else {
            c.drawStyledText(shown, kMonospace, r, p.textPrimary, ui::kLeadingCentred, runs);
        }
        if (line.high) c.popTransform();
        y += line.high ? 28 : 14;
    }
    if (m.qrPosition == PromoQrPosition::AfterLines) qr();
    if (m.lines.empty() && m.qrPosition == PromoQrPosition::None) {
        text(c, e.emptyPreviewText, ui::kBodyFormat, {x0, y, x0 + printWidth + 200, y + 16}, p.textMuted,
             ui::kLeadingCentred);
    }
    if (scaled) c.popTransform();
    c.popClip();
    drawScrollThumb(c, e.previewRect, e.previewContentHeight, e.previewScroll, p);
}

// The tip is centred on its button and kept 4 inside the content. The left limit is applied last
// and wins when both cannot hold. With a content bottom of 600 and a button bottom of 580, the tip
// would end at 608, so it moves above the button.
void drawButtonTooltip(ui::Canvas& c, std::u16string_view t, const RectF& a, const AdvertisingEditorModel& e,
                       const ui::ThemePalette& p) {
    const RectF& bounds = e.contentRect;
    const float w = std::min(c.measurer().formatTextWidth(t, ui::kBodyFormat) + 16, 280.0f);
    const float x = std::max(std::min(bounds.right - 4 - w, (a.left + a.right) / 2 - w / 2), bounds.left + 4);
    float y = a.bottom + 4;
    if (y + 24 > bounds.bottom - 4) y = a.top - 4 - 24;
    const RectF r{x, y, x + w, y + 24};
    c.fillRoundedRect(r, 4, 4, p.panelBackground);
    c.strokeRoundedRect(r, 4, 4, p.border, 1.0f);
    text(c, t, ui::kBodyFormat, r, p.textPrimary, ui::kCentred);
}

// The tooltip comes last so that it lies over the rows and the preview. Rows and the Add button
// are drawn inside the list's clip, since either may be partly scrolled out.
void paintAdvertisingEditor(ui::Canvas& c, const AdvertisingEditorModel& e, const ui::ThemePalette& p,
                            const EditorInteraction& in) {
    text(c, e.title, ui::kHeadingFormat, e.titleRect, p.textPrimary, ui::kLeadingCentred);
    text(c, e.hint, ui::kBodyFormat, e.hintRect, p.textSecondary, ui::kLeadingTopWrapped);
    SP::drawIconTextButton(c, e.backButton, 11, p);
    c.pushClip({e.listRect.left - 4, e.listRect.top, e.listRect.right, e.listRect.bottom});
    // Both a field and a button of a row highlight its border. Buttons take ten ids per row, so an
    // offset of 19 gives row 1. Any other control leaves -1, which matches no row.
    std::int32_t focusedRow = -1;
    if (in.focusedControl >= kAdvertisingFirstFieldId && in.focusedControl < kAdvertisingFirstButtonId) {
        focusedRow = in.focusedControl - kAdvertisingFirstFieldId;
    } else if (in.focusedControl >= kAdvertisingFirstButtonId && in.focusedControl <= ctl::kAdvertisingRowLast) {
        focusedRow = (in.focusedControl - kAdvertisingFirstButtonId) / 10;
    }
    for (const AdvertisingEditorRow& row : e.rows) {
        if (!overlapsList(row.rowRect, e.listRect)) continue;
        c.fillRoundedRect(row.rowRect, 6, 6, p.controlHover);
        c.strokeRoundedRect(row.rowRect, 6, 6, row.lineIndex == focusedRow ? p.accent : p.border, 1.0f);
        text(c, row.numberText, ui::kBodySemiboldFormat, row.numberRect, p.textSecondary, ui::kCentred);
        // The line's field: its box and its text (the caret is drawn by the field painter of the page).
        const ControlLayout& f = row.textField;
        c.fillRoundedRect(f.rect, 6, 6, p.controlBackground);
        c.strokeRoundedRect(f.rect, 6, 6, p.border, 1.0f);
        const bool placeholder = f.editState.text.empty();
        text(c, placeholder ? f.hintText : f.editState.text, ui::kBodyFormat, f.textRect,
             placeholder ? p.textMuted : p.textPrimary, ui::kLeadingCentred);
        if (f.focused) SP::drawFocusRing(c, f.rect, p);
        text(c, row.counter, ui::kBodyFormat, row.counterRect,
             row.counterOver    ? p.warning
             : row.counterEmpty ? p.textMuted
                                : p.textSecondary,
             ui::kTrailingCentred);
        const RectF& b3 = row.buttons[3].rect;
        const RectF& b4 = row.buttons[4].rect;
        const RectF& b6 = row.buttons[6].rect;
        const RectF& b7 = row.buttons[7].rect;
        // Each separator sits 5 past the end of its group. In a narrow window the right-hand group
        // moves left, and a separator that would reach it is dropped.
        for (const float sx : {(b3.right + b4.left) / 2, b6.right + 5}) {
            if (sx < b7.left) c.drawLine({sx, b3.top + 4}, {sx, b3.bottom - 4}, p.border, 1.0f);
        }
        for (std::size_t k = 0; k < 10; ++k) SP::drawIconToolButton(c, row.buttons[k], static_cast<std::int32_t>(k), p);
    }
    SP::drawIconTextButton(c, e.addButton, 10, p);
    text(c, e.lineCountText, ui::kBodyFormat, e.lineCountRect, p.textSecondary, ui::kTrailingCentred);
    c.popClip();
    drawScrollThumb(c, e.listRect, e.listContentHeight, e.listScroll, p);
    drawPromoPreview(c, e, p);

    // A hovered button takes precedence over the focused one, and focus alone shows a tip only
    // while keyboard cues are on.
    std::int32_t tipId = 0;
    if (in.hoveredControl >= kAdvertisingFirstButtonId && in.hoveredControl <= ctl::kAdvertisingRowLast) {
        tipId = in.hoveredControl;
    } else if (in.keyboardCues && in.focusedControl >= kAdvertisingFirstButtonId &&
               in.focusedControl <= ctl::kAdvertisingRowLast) {
        tipId = in.focusedControl;
    }
    if (tipId == 0) return;
    for (const AdvertisingEditorRow& row : e.rows) {
        for (const ControlLayout& b : row.buttons) {
            if (b.id != tipId || b.label.empty()) continue;
            // A focused button may be scrolled out of the list; without this test its tip would
            // float over unrelated parts of the page.
            if (b.rect.bottom > e.listRect.top && e.listRect.bottom > b.rect.top)
                drawButtonTooltip(c, b.label, b.rect, e, p);
            return;
        }
    }
}

}  // namespace zlv::settingswin
