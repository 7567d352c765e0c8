#pragma once
// The two sample printouts of the settings window: the receipt preview of the
// Receipt appearance page and the promotion preview of the advertising lines
// editor. Pure text work in print columns; nothing here talks to the register.
//
// Printout texts are UTF-8 and counted in characters (bytes that are not
// UTF-8 continuation bytes); screen texts are UTF-16.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/app_config.h"

namespace zlv::settingswin {

// The width the previews use: the configured one within 20..80, else 42.
std::int32_t previewPrintWidth(std::int32_t printColumns);

// One sample sale line.
struct PreviewItemLine {
    std::string itemName;   // as passed in
    std::string cleanName;  // after unit handling
    std::string unit;       // the final unit
    std::string line;       // the rendered line
};

struct ReceiptPreviewDocument {
    std::int32_t printColumns = 42;
    bool printColumnsFromDevice = false;
    std::u16string notice;
    std::u16string characterLimitText;
    std::u16string ruler;
    std::u16string headerPlaceholder;
    std::u16string totalPlaceholder;
    std::u16string qrPlaceholder;
    std::vector<PreviewItemLine> items;
    std::vector<std::string> advertisingTexts;        // cut, not padded
    std::vector<std::int32_t> advertisingAlignments;  // 0 left, 1 centre, 2 right
    std::vector<std::string> lines;                   // each exactly printColumns characters wide
    bool qrPrints = false;
};

// One advertising line as it will print.
struct PromoPreviewLine {
    std::string text;        // printed characters, not padded
    std::u16string display;  // padded to the width by its alignment
    std::int32_t alignment = 1;
    bool bold = false;
    bool italic = false;
    bool high = false;
    bool underline = false;
};

enum class PromoQrPosition : std::int32_t { None = 0, BeforeLines = 1, AfterLines = 2 };

struct PromoPreviewModel {
    std::int32_t printColumns = 42;
    bool printColumnsFromDevice = false;
    std::u16string characterLimitText;
    std::u16string ruler;
    std::vector<PromoPreviewLine> lines;
    bool qrPrints = false;
    std::int32_t promoOrder = 0;  // PromoOrder
    PromoQrPosition qrPosition = PromoQrPosition::None;
    std::int32_t qrSize = 5;
    std::u16string qrPlaceholder;
    std::u16string orderText;
};

// "Character limit: 42 (default)" or "... (read from the device)".
std::u16string characterLimitText(std::int32_t printColumns, bool fromDevice, std::string_view language);
// The digits 1..9, 0 repeated over the width; the last digit marks the last column.
std::u16string makeColumnRuler(std::int32_t printColumns);
// "[QR code, size N]" with N limited to 3..10.
std::u16string qrPlaceholderText(std::int32_t qrSize, std::string_view language);

// Cuts the text to `width` whole characters and pads it with blanks by the
// alignment (2 right, 1 centre, anything else left). A width of 0 or less
// returns the text unchanged.
std::string fitToPrintWidth(std::string_view utf8, std::int32_t width, std::int32_t alignment);
// The name and the unit with the unit ending at the last column; the name
// alone, fitted, when both do not fit.
std::string previewNameUnitLine(std::string_view name, std::string_view unit, std::int32_t width);
PreviewItemLine buildPreviewItemLine(std::string_view itemName, const core::UnitSettings& units,
                                     std::int32_t printColumns);

struct PromoPreviewRequest {
    const std::vector<core::AdvertisingLine>* lines = nullptr;
    std::int32_t advertisingLineCount = 1;
    std::int32_t printColumns = 42;
    bool printColumnsFromDevice = false;
    bool includeLines = true;
    bool qrPrints = false;
    std::int32_t qrSize = 5;
    std::int32_t promoOrder = 0;
};
PromoPreviewModel buildPromoPreview(const PromoPreviewRequest& request, std::string_view language);
// The request for the settings being edited; the lines stay in `settings`,
// which must outlive the request.
PromoPreviewRequest promoPreviewRequestFor(const core::AppConfig& settings, bool includeLines, bool qrPrints);

ReceiptPreviewDocument buildReceiptPreview(const core::AppConfig& settings, bool advertisingOn, bool qrPrints,
                                           std::string_view language);

// UTF-16 to UTF-8; empty for an empty text or when the conversion fails.
std::string wideToUtf8Preview(std::u16string_view wide);

// Characters of a UTF-8 text (bytes that are not continuation bytes).
std::size_t utf8CharacterCount(std::string_view utf8);

}  // namespace zlv::settingswin
