/*
 * Lays out the Receipt page from top to bottom, places the sample receipt's panel over its lower
 * part and finds the control under a point. layoutReceiptPage builds a new record with a running
 * y, and placeReceiptPreview must come after it, because it reads the check boxes' rectangles to
 * set the panel and the row clip. hitTestReceiptPage then relies on both the rectangles and that
 * clip. The two QR text functions produce strings of the kind the layout takes as inputs, so they
 * run before it.
 */
#include "core/settings_window/receipt_page.h"

#include <algorithm>

#include "core/config/register_limits.h"
#include "core/planning/advertising.h"
#include "core/settings_window/control_ids.h"
#include "core/settings_window/page_layout_basics.h"
#include "core/settings_window/settings_window_host.h"
#include "ui/text_catalog.h"
#include "ui/text_format.h"

namespace zlv::settingswin {
namespace {

// Height kept free above the rows. The rows start below it, and the clip and the panel's height
// limit are measured from it, so these must change together.
constexpr float kHeader = 74;

}  // namespace

// The pointer leads into this record, so it is good only as long as the record lives and is not
// replaced.
const ControlLayout* ReceiptPageLayout::control(std::int32_t id) const {
    switch (id) {
        case ctl::kUnitModeList: return &unitModeBox;
        case ctl::kDefaultUnitField: return &defaultUnitField;
        case ctl::kDrawerImpulseField: return &drawerImpulseField;
        case ctl::kAdvertisingSwitch: return &advertisingCheck;
        case ctl::kEditAdvertisingLines: return &editLinesButton;
        case ctl::kQrSwitch: return &qrCheck;
        case ctl::kQrDataField: return &qrDataField;
        case ctl::kQrSizeList: return &qrSizeBox;
        case ctl::kPromoOrderList: return &promoOrderBox;
        default: return nullptr;
    }
}

ControlLayout* ReceiptPageLayout::control(std::int32_t id) {
    // The const_cast is sound because this object is not const here; the id table then exists only
    // once.
    return const_cast<ControlLayout*>(static_cast<const ReceiptPageLayout*>(this)->control(id));
}

std::optional<ControlLayout> controlLayoutForId(const ReceiptPageLayout& layout, std::int32_t id) {
    // Returns a copy, which stays usable after the layout is rebuilt.
    if (const ControlLayout* c = layout.control(id)) return *c;
    return std::nullopt;
}

ReceiptPageLayout layoutReceiptPage(const RectF& content, const ReceiptPageInputs& in,
                                    const SettingsTextMeasurer& measurer) {
    ReceiptPageLayout p;
    p.title = in.title;
    p.subtitle = in.subtitle;
    p.unitModeLabel = in.unitModeLabel;
    p.defaultUnitLabel = in.defaultUnitLabel;
    p.drawerImpulseLabel = in.drawerImpulseLabel;
    p.cashierCaption = in.cashierCaption;
    p.cashierHint = in.cashierHint;
    p.characterLimitText = in.characterLimitText;
    p.advertisingLabel = in.advertisingLabel;
    p.editLinesLabel = in.editLinesLabel;
    p.printQrLabel = in.printQrLabel;
    p.qrSizeLabel = in.qrSizeLabel;
    p.charactersRemainingText = in.charactersRemainingText;
    p.nonAsciiNote = in.nonAsciiNote;
    p.promoOrderLabel = in.promoOrderLabel;
    p.promoOrderHint = in.promoOrderHint;

    p.labelX = content.left + 16;
    p.labelWidth = 124;
    // The field column starts 148 to the right of the content's left edge: 16 of border, 124 of
    // label and 8 of gap.
    p.fieldX = p.labelX + 124 + 8;
    const float right = content.right - 16;
    // Scrolling moves the rows themselves: with a scroll of 50 the first row starts 24 below the
    // content's top, under the header, and the clip has to hide what passes above.
    const float y0 = content.top + kHeader - in.scroll;
    const float fullWidth = right - p.labelX;
    const float fieldWidth = right - p.fieldX;

    // The three labelled rows are 32 high, or as high as their label
    // wrapped in the label column (as the Folders page's rows).
    const auto rowHeight = [&](std::u16string_view label) {
        // Label and field share this height, so a long translated label makes its field taller and
        // pushes down the rows below.
        return std::max(32.0f, wrappedHeight(measurer, label, p.labelWidth));
    };
    float y = y0;
    float row = rowHeight(in.unitModeLabel);
    p.unitModeBox = makeControl(ctl::kUnitModeList, ControlKind::DropDown, {p.fieldX, y, right, y + row});
    p.unitModeBox.valueText = in.unitModeText;
    y += row + 6;
    row = rowHeight(in.defaultUnitLabel);
    p.defaultUnitField =
        makeControl(ctl::kDefaultUnitField, ControlKind::TextField, {p.fieldX, y, p.fieldX + 120, y + row});
    p.defaultUnitField.textRect = insetTextRect(p.defaultUnitField.rect);
    p.defaultUnitField.valueText = in.defaultUnit.text;
    y += row + 6;
    row = rowHeight(in.drawerImpulseLabel);
    p.drawerImpulseField =
        makeControl(ctl::kDrawerImpulseField, ControlKind::TextField, {p.fieldX, y, p.fieldX + 120, y + row});
    p.drawerImpulseField.textRect = insetTextRect(p.drawerImpulseField.rect);
    p.drawerImpulseField.valueText = in.drawerImpulse.text;
    y += row + 6;

    {
        const float h1 = wrappedHeight(measurer, in.cashierCaption, fullWidth);
        const float h2 = wrappedHeight(measurer, in.cashierHint, fullWidth);
        p.cashierCaptionRect = {p.labelX, y, right, y + h1};
        // Without a hint the caption alone makes up the block, and the gap after it grows from 6
        // to 10.
        if (h2 > 0) {
            p.cashierHintRect = {p.labelX, y + h1 + 4, right, y + h1 + 4 + h2};
            p.cashierBlockRect = {p.labelX, y, right, p.cashierHintRect.bottom};
            y = p.cashierHintRect.bottom + 6;
        } else {
            p.cashierBlockRect = {p.labelX, y, right, p.cashierCaptionRect.bottom};
            y = p.cashierCaptionRect.bottom + 10;
        }
    }

    p.advertisingCheck = makeControl(ctl::kAdvertisingSwitch, ControlKind::CheckBox, {p.fieldX, y, right, y + 32});
    p.advertisingCheck.label = in.advertisingLabel;
    p.advertisingCheck.checked = in.advertisingChecked;
    y += 38;
    // The button grows with its label: a text 150 wide gives 174, while one of 100 stays at the
    // minimum of 160. It is 28 high, centred in a 32 high row.
    p.editLinesButton = makeControl(
        ctl::kEditAdvertisingLines, ControlKind::Button,
        {p.fieldX, y + 2, p.fieldX + std::max(160.0f, measurer.semiboldTextWidth(in.editLinesLabel) + 24), y + 30});
    p.editLinesButton.label = in.editLinesLabel;
    // Follows the advertising check box; a disabled control keeps its place in the layout but is
    // passed over by the hit test.
    p.editLinesButton.enabled = in.advertisingChecked;
    y += 38;
    if (!in.characterLimitText.empty()) {
        // Measured over the full width because this text starts in the label column. The texts
        // that start at fieldX are measured with fieldWidth; a height taken at another width would
        // not match the wrapped lines.
        p.characterLimitRect = {p.labelX, y, right, y + wrappedHeight(measurer, in.characterLimitText, fullWidth)};
        y = p.characterLimitRect.bottom + 6;
    }
    p.qrCheck = makeControl(ctl::kQrSwitch, ControlKind::CheckBox, {p.fieldX, y, right, y + 32});
    p.qrCheck.label = in.printQrLabel;
    p.qrCheck.checked = in.qrChecked;
    y += 38;
    p.qrDataField = makeControl(ctl::kQrDataField, ControlKind::TextField, {p.fieldX, y, right, y + 32});
    p.qrDataField.textRect = insetTextRect(p.qrDataField.rect);
    p.qrDataField.valueText = in.qrData;
    p.qrDataField.enabled = in.qrChecked;
    y += 38;
    p.qrSizeBox = makeControl(ctl::kQrSizeList, ControlKind::DropDown, {p.fieldX, y, p.fieldX + 80, y + 32});
    p.qrSizeBox.valueText = in.qrSizeText;
    p.qrSizeBox.enabled = in.qrChecked;
    y += 38;
    if (!in.charactersRemainingText.empty()) {
        p.charactersRemainingRect = {p.fieldX, y, right,
                                     y + wrappedHeight(measurer, in.charactersRemainingText, fieldWidth)};
        y = p.charactersRemainingRect.bottom + 4;
    }
    if (!in.nonAsciiNote.empty()) {
        p.nonAsciiNoteRect = {p.fieldX, y, right, y + wrappedHeight(measurer, in.nonAsciiNote, fieldWidth)};
        y = p.nonAsciiNoteRect.bottom + 6;
    }
    // An empty label leaves out the whole group, including the hint, and takes no height.
    if (!in.promoOrderLabel.empty()) {
        const float h = std::max(18.0f, wrappedHeight(measurer, in.promoOrderLabel, fieldWidth));
        p.promoOrderLabelRect = {p.fieldX, y, right, y + h};
        const float labelBottom = p.promoOrderLabelRect.bottom;
        p.promoOrderBox = makeControl(ctl::kPromoOrderList, ControlKind::DropDown,
                                      {p.fieldX, labelBottom + 2, std::min(p.fieldX + 240, right), labelBottom + 34});
        p.promoOrderBox.valueText = in.promoOrderText;
        // 2 of gap above the box, then 32 for the box and 6 below it.
        y = labelBottom + 2 + 38;
        if (!in.promoOrderHint.empty()) {
            p.promoOrderHintRect = {p.fieldX, y, right, y + wrappedHeight(measurer, in.promoOrderHint, fieldWidth)};
            y = p.promoOrderHintRect.bottom + 6;
        }
    } else {
        p.promoOrderBox = ControlLayout{};
    }
    // Adding the scroll back cancels the shift in y0, so the extent is the same at every scroll
    // position. The 12 is free space below the last row.
    p.contentExtent = y + in.scroll - content.top + 12;
    return p;
}

void placeReceiptPreview(ReceiptPageLayout& layout, const RectF& content, ReceiptPreviewDocument document,
                         const SettingsTextMeasurer& measurer) {
    // The document is moved first; the line count and the notice below are read from the layout,
    // since the parameter is then used up.
    layout.preview = std::move(document);
    const float left = content.left + 16;
    const float right = content.right - 16;
    const float bottom = content.bottom - 16;
    const float n = static_cast<float>(layout.preview.lines.size());
    // Measured at the width the panel draws it (8 in from each side): the
    // last preview line is not pushed out of the panel.
    const float noticeHeight = wrappedHeight(measurer, layout.preview.notice, right - left - 16);
    // Six lines with a one-line notice of 18 ask for 13 * 7 + 18 + 38 = 147.
    const float desired = 13 * (n + 1) + std::max(noticeHeight, 18.0f) + 38;
    // The panel may take at most 48 percent of the room below the header, so rows stay visible.
    // For a content 520 high that is (520 - 74 - 16) * 0.48 = 206.4; the minimum of 72 wins over
    // this limit.
    const float cap = (content.bottom - (content.top + kHeader) - 16) * 0.48f;
    const float top = bottom - std::max(72.0f, std::min(cap, desired));
    layout.previewRect = {left, top, right, bottom};
    layout.contentClipRect = {content.left + 8, content.top + kHeader, content.right - 8, layout.previewRect.top - 8};

    if (!layout.previewRect.counts() || !layout.contentClipRect.counts()) return;
    // Finds the lower edge of the lowest check box square, so that the panel's edge does not cut
    // through one.
    float lowest = content.top + kHeader;
    const ControlLayout* boxes[] = {&layout.advertisingCheck, &layout.qrCheck};
    for (const ControlLayout* box : boxes) {
        if (!box->rect.counts()) continue;
        // The square is 18 high and centred in its row: in a row from 300 to 332 it reaches from
        // 307 to 325.
        const float squareTop = box->rect.top + (box->rect.bottom - box->rect.top - 18) / 2;
        lowest = std::max(lowest, squareTop + 18);
    }
    if (layout.previewRect.top < lowest + 8) {
        // With a square ending at 325 the panel's top moves down to 333, but never so far that
        // less than 72 of the panel remains. The clip's end follows, 8 above.
        layout.previewRect.top = std::min(lowest + 8, layout.previewRect.bottom - 72);
        layout.contentClipRect.bottom = layout.previewRect.top - 8;
    }
    for (const ControlLayout* box : boxes) {
        if (!box->rect.counts()) continue;
        const float squareTop = box->rect.top + (box->rect.bottom - box->rect.top - 18) / 2;
        // Takes effect when the minimum of 72 stopped the panel from moving far enough: the clip
        // is then extended to the square's lower edge, so the square is shown whole.
        if (content.top + kHeader < squareTop + 18 && layout.previewRect.bottom > squareTop &&
            layout.contentClipRect.bottom < squareTop + 18) {
            layout.contentClipRect.bottom = squareTop + 18;
        }
    }
}

std::int32_t hitTestReceiptPage(const ReceiptPageLayout& layout, std::int32_t openDropDown, float x, float y) {
    // While one of the three lists is open, all three boxes are tested before the clip, so a click
    // can reach another list's box directly, even where the clip would exclude it.
    if (openDropDown == 75 || openDropDown == 83 || openDropDown == 105) {
        for (const ControlLayout* c : {&layout.unitModeBox, &layout.qrSizeBox, &layout.promoOrderBox}) {
            if (c->id != 0 && c->enabled && c->rect.contains(x, y)) return c->id;
        }
    }
    // Points outside the clip hit nothing, although rows scrolled under the header or the panel
    // still have rectangles there. A clip that does not count is ignored.
    if (layout.contentClipRect.counts() && !layout.contentClipRect.contains(x, y)) return 0;
    for (std::int32_t id : {75, 76, 77, 79, 80, 81, 82, 83, 105}) {
        const ControlLayout* c = layout.control(id);
        // An id of 0 marks a box that was not laid out, such as the order list without its label.
        if (c->id != 0 && c->enabled && c->rect.contains(x, y)) return c->id;
    }
    return 0;
}

// The counter and the note speak of the data as it will be printed: only
// the bytes 32 to 127 are kept. The counter counts down from what the
// register's request holds at the chosen size; below 0 the settings are
// refused at Save.
std::u16string qrCharactersRemainingText(std::string_view qrDataUtf8, std::int32_t qrSize, std::string_view language) {
    // Both counts are signed, so the difference can go below 0 instead of wrapping: 120 bytes
    // against a capacity of 100 give -20.
    const auto printed = static_cast<std::int64_t>(core::buildQrPayloadData(qrDataUtf8).size());
    const auto capacity = static_cast<std::int64_t>(core::register_limits::qrDataCapacity(qrSize));
    const std::string digits = std::to_string(capacity - printed);
    return ui::replaceFirstPercent1(ui::uiText(520, language), std::u16string(digits.begin(), digits.end()));
}

std::u16string qrNonAsciiNote(std::string_view qrDataUtf8, std::string_view language) {
    // Comparing lengths is enough because the cleaning only drops bytes. A single "é" is two bytes
    // above 127, so 2 becomes 0 and the note appears.
    if (core::buildQrPayloadData(qrDataUtf8).size() != qrDataUtf8.size()) return ui::uiText(521, language);
    return {};
}

}  // namespace zlv::settingswin
