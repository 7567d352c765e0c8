#pragma once
// Page 2, Receipt appearance: unit handling, the cash drawer impulse, the
// advertising text and its editor, the promotional QR code, the order of QR
// code and advertising, and the live sample receipt in the preview panel.
// The layout record is rebuilt whole on every layout pass.

#include <optional>
#include <string>

#include "core/settings_window/control_layout.h"
#include "core/settings_window/receipt_preview.h"
#include "core/settings_controls/text_input.h"

namespace zlv::settingswin {

class SettingsTextMeasurer;

struct ReceiptPageLayout {
    ControlLayout unitModeBox;         // 75
    ControlLayout defaultUnitField;    // 76
    ControlLayout drawerImpulseField;  // 77
    ControlLayout advertisingCheck;    // 79
    ControlLayout editLinesButton;     // 80
    ControlLayout qrCheck;             // 81
    ControlLayout qrDataField;         // 82
    ControlLayout qrSizeBox;           // 83
    RectF cashierCaptionRect, cashierHintRect, cashierBlockRect;
    RectF characterLimitRect;
    RectF nonAsciiNoteRect;
    RectF charactersRemainingRect;
    float labelX = 0, labelWidth = 0, fieldX = 0;
    float contentExtent = 0;  // the page's content height for scrolling
    std::u16string title, subtitle;
    std::u16string unitModeLabel, defaultUnitLabel, drawerImpulseLabel;
    std::u16string cashierCaption, cashierHint;
    std::u16string characterLimitText;
    std::u16string advertisingLabel, editLinesLabel, printQrLabel, qrSizeLabel;
    std::u16string charactersRemainingText;
    std::u16string nonAsciiNote;
    RectF previewRect;
    RectF contentClipRect;  // the scrolling rows end above the preview panel
    ReceiptPreviewDocument preview;
    ControlLayout promoOrderBox;  // 105
    std::u16string promoOrderLabel, promoOrderHint;
    RectF promoOrderLabelRect, promoOrderHintRect;

    // 75, 76, 77, 79, 80, 81, 82, 83 and 105; nullptr for any other id.
    const ControlLayout* control(std::int32_t id) const;
    ControlLayout* control(std::int32_t id);
};

// The Receipt page's layouts by id (for the focus order and hit test).
std::optional<ControlLayout> controlLayoutForId(const ReceiptPageLayout& layout, std::int32_t id);

struct ReceiptPageInputs {
    std::u16string title, subtitle;
    std::u16string unitModeLabel, unitModeText;
    std::u16string defaultUnitLabel;
    TextInputState defaultUnit;
    std::u16string drawerImpulseLabel;
    TextInputState drawerImpulse;
    std::u16string cashierCaption, cashierHint;
    std::u16string advertisingLabel;
    bool advertisingChecked = false;
    std::u16string editLinesLabel;
    std::u16string printQrLabel;
    bool qrChecked = false;
    std::u16string qrData;
    std::u16string qrSizeLabel, qrSizeText;
    std::u16string charactersRemainingText;
    std::u16string nonAsciiNote;
    float scroll = 0;
    std::u16string characterLimitText;
    std::u16string promoOrderLabel, promoOrderText, promoOrderHint;
};

ReceiptPageLayout layoutReceiptPage(const RectF& content, const ReceiptPageInputs& in,
                                    const SettingsTextMeasurer& measurer);
// Moves the document into the layout and places the preview panel and the
// clip of the rows above it.
void placeReceiptPreview(ReceiptPageLayout& layout, const RectF& content, ReceiptPreviewDocument document,
                         const SettingsTextMeasurer& measurer);

// The open list's boxes (75, 83, 105) first, then, inside the row clip, the
// enabled controls; 0 for none.
std::int32_t hitTestReceiptPage(const ReceiptPageLayout& layout, std::int32_t openDropDown, float x, float y);

// "Characters remaining: N": what the register's QR request holds at this
// size (3..10) minus the printable QR data; may be negative.
std::u16string qrCharactersRemainingText(std::string_view qrDataUtf8, std::int32_t qrSize, std::string_view language);
// The note about dropped characters, or empty when the cleaning drops none.
std::u16string qrNonAsciiNote(std::string_view qrDataUtf8, std::string_view language);

}  // namespace zlv::settingswin
