/*
 * Builds the text of the sample receipt and the model of its advertising part, without drawing
 * anything. buildReceiptPreview is the outer path: it formats sample items through the unit
 * parser, gets the advertising lines and the QR position from buildPromoPreview, and joins all of
 * it into lines in printing order. Widths are character columns taken through previewPrintWidth,
 * so ruler, limit text and lines agree. All results are returned by value, but a
 * PromoPreviewRequest only points to the caller's lines.
 */
#include "core/settings_window/receipt_preview.h"

#include <algorithm>

#include "core/jobs/units.h"
#include "core/planning/plan_options.h"
#include "core/util/text.h"
#include "ui/text_catalog.h"
#include "ui/text_format.h"

namespace zlv::settingswin {
namespace {

std::u16string decimal(std::int64_t value) {
    const std::string s = std::to_string(value);
    return std::u16string(s.begin(), s.end());
}

// A continuation byte or an invalid lead counts as one byte, so a loop over damaged text still
// moves forward.
std::size_t utf8SequenceLength(unsigned char lead) {
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

// Blanks before and after a text of n units in a field of width units.
std::pair<std::size_t, std::size_t> padding(std::size_t n, std::size_t width, std::int32_t alignment) {
    if (n >= width) return {0, 0};
    const std::size_t gap = width - n;
    if (alignment == 2) return {gap, 0};
    // An odd blank goes after the text: 4 units in a width of 9 get 2 before and 3 after.
    if (alignment == 1) return {gap / 2, gap - gap / 2};
    return {0, gap};
}

std::int32_t clampQrSize(std::int32_t size) { return std::clamp(size, 3, 10); }

}  // namespace

std::int32_t previewPrintWidth(std::int32_t printColumns) { return core::effectivePrintColumns(printColumns); }

std::size_t utf8CharacterCount(std::string_view utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8) {
        // Bytes of the form 10xxxxxx continue a character and are not counted, so the two bytes of
        // "é" count once.
        if ((c & 0xC0) != 0x80) ++n;
    }
    return n;
}

std::u16string characterLimitText(std::int32_t printColumns, bool fromDevice, std::string_view language) {
    // Shows the effective width and not the raw setting, so the number matches the ruler's length.
    std::u16string text = ui::replaceFirstPercent1(ui::uiText(530, language), decimal(previewPrintWidth(printColumns)));
    text += u" (";
    text += ui::uiText(fromDevice ? 531 : 532, language);
    text += u")";
    return text;
}

std::u16string makeColumnRuler(std::int32_t printColumns) {
    const std::int32_t width = previewPrintWidth(printColumns);
    std::u16string ruler;
    ruler.reserve(static_cast<std::size_t>(width));
    // Each column shows the last digit of its number, counted from 1: a width of 12 gives
    // 123456789012.
    for (std::int32_t i = 1; i <= width; ++i) ruler.push_back(static_cast<char16_t>(u'0' + i % 10));
    return ruler;
}

std::u16string qrPlaceholderText(std::int32_t qrSize, std::string_view language) {
    // Uses the same clamp as the model's qrSize, so a size of 12 is shown as 10 in both.
    return ui::replaceFirstPercent1(ui::uiText(723, language), decimal(clampQrSize(qrSize)));
}

std::string fitToPrintWidth(std::string_view utf8, std::int32_t width, std::int32_t alignment) {
    // Tested before the cast, where a negative width would become a huge unsigned number. The text
    // comes back uncut.
    if (width <= 0) return std::string(utf8);
    const std::size_t want = static_cast<std::size_t>(width);
    std::size_t pos = 0;
    std::size_t taken = 0;
    while (taken < want && pos < utf8.size()) {
        const std::size_t len = utf8SequenceLength(static_cast<unsigned char>(utf8[pos]));
        // A last character whose bytes are incomplete is dropped, and blanks fill its column.
        if (pos + len > utf8.size()) break;
        pos += len;
        ++taken;
    }
    // Cutting and padding both count characters, not bytes: "Total" centred in 10 columns gets 2
    // blanks before and 3 after.
    const auto [before, after] = padding(taken, want, alignment);
    std::string out(before, ' ');
    out.append(utf8.substr(0, pos));
    out.append(after, ' ');
    return out;
}

std::string previewNameUnitLine(std::string_view name, std::string_view unit, std::int32_t width) {
    if (width <= 0) return std::string(name);
    if (unit.empty()) return fitToPrintWidth(name, width, 0);
    const std::size_t a = utf8CharacterCount(name);
    const std::size_t b = utf8CharacterCount(unit);
    const std::size_t w = static_cast<std::size_t>(width);
    // At least one blank must separate name and unit. "Sample item" (11) and "kg" (2) in 32
    // columns get 19 blanks between them, which puts the unit at the right edge. In 13 columns
    // they would need 14, so the unit is left out and the name has the line to itself.
    if (a + b + 1 <= w) {
        std::string line(name);
        line.append(w - a - b, ' ');
        line.append(unit);
        return line;
    }
    return fitToPrintWidth(name, width, 0);
}

PreviewItemLine buildPreviewItemLine(std::string_view itemName, const core::UnitSettings& units,
                                     std::int32_t printColumns) {
    // The parser splits the raw name into a clean name and a unit; only these two reach the line,
    // while itemName keeps the raw text.
    const core::UnitParseResult parsed = core::parseItemUnit(itemName, units);
    PreviewItemLine item;
    item.itemName = std::string(itemName);
    item.cleanName = parsed.cleanName;
    item.unit = parsed.finalUnit;
    item.line = previewNameUnitLine(item.cleanName, item.unit, previewPrintWidth(printColumns));
    return item;
}

PromoPreviewModel buildPromoPreview(const PromoPreviewRequest& request, std::string_view language) {
    PromoPreviewModel model;
    model.printColumns = previewPrintWidth(request.printColumns);
    model.printColumnsFromDevice = request.printColumnsFromDevice;
    model.qrPrints = request.qrPrints;
    model.promoOrder = request.promoOrder;
    model.characterLimitText = characterLimitText(request.printColumns, request.printColumnsFromDevice, language);
    model.ruler = makeColumnRuler(request.printColumns);
    model.qrSize = clampQrSize(request.qrSize);
    model.qrPlaceholder = qrPlaceholderText(request.qrSize, language);
    model.orderText =
        ui::replaceFirstPercent1(ui::uiText(722, language), ui::uiText(request.promoOrder == 1 ? 710 : 709, language));

    // A null pointer is accepted and gives a model without lines; the ruler, the QR fields and the
    // texts are filled in all the same.
    if (request.includeLines && request.lines != nullptr) {
        // The count is brought into 1 to 10 and then limited by the lines that exist: a count of 0
        // shows one line, and 12 with four stored lines shows four.
        const std::int32_t wanted = request.advertisingLineCount < 1 ? 1 : std::min(request.advertisingLineCount, 10);
        const std::size_t n = std::min(static_cast<std::size_t>(wanted), request.lines->size());
        const std::size_t width = static_cast<std::size_t>(model.printColumns);
        for (std::size_t i = 0; i < n; ++i) {
            const core::AdvertisingLine& source = (*request.lines)[i];
            const std::string printed = core::fitPrintText(source.text, model.printColumns);
            // Lines left empty by the fitting are skipped, so an index in model.lines need not
            // match the index in the settings.
            if (printed.empty()) continue;
            PromoPreviewLine line;
            line.text = printed;
            // An alignment outside 0 to 2 becomes 1, centred.
            line.alignment = (source.alignment >= 0 && source.alignment <= 2) ? source.alignment : 1;
            const std::u16string cut = core::decodeUtf8(printed);
            const auto [before, after] = padding(cut.size(), width, line.alignment);
            // display is padded to the full width for showing, while text stays unpadded so that a
            // caller can align it again.
            line.display.assign(before, u' ');
            line.display += cut;
            line.display.append(after, u' ');
            line.bold = source.bold;
            line.italic = source.italic;
            line.high = source.high;
            line.underline = source.underline;
            model.lines.push_back(std::move(line));
        }
    }
    // Without a printed QR code the position is None whatever the order says. Otherwise only the
    // order 1 puts the code after the lines; any other value puts it before them, as in orderText.
    if (!request.qrPrints) {
        model.qrPosition = PromoQrPosition::None;
    } else {
        model.qrPosition = request.promoOrder == 1 ? PromoQrPosition::AfterLines : PromoQrPosition::BeforeLines;
    }
    return model;
}

PromoPreviewRequest promoPreviewRequestFor(const core::AppConfig& settings, bool includeLines, bool qrPrints) {
    PromoPreviewRequest request;
    // Points into the settings without copying, so they must outlive the request and keep this
    // list unchanged until the model is built.
    request.lines = &settings.advertisingTextLines;
    request.advertisingLineCount = settings.advertisingLineCount;
    request.printColumns = settings.printColumns;
    request.printColumnsFromDevice = settings.printColumnsFromDevice;
    request.includeLines = includeLines;
    request.qrPrints = qrPrints;
    request.qrSize = settings.advertisingQrSize;
    request.promoOrder = static_cast<std::int32_t>(settings.advertisingPromoOrder);
    return request;
}

// The two switches come as arguments and not from the settings, so the caller can preview a state
// that the settings do not hold.
ReceiptPreviewDocument buildReceiptPreview(const core::AppConfig& settings, bool advertisingOn, bool qrPrints,
                                           std::string_view language) {
    ReceiptPreviewDocument doc;
    doc.printColumns = previewPrintWidth(settings.printColumns);
    doc.printColumnsFromDevice = settings.printColumnsFromDevice;
    doc.notice = ui::uiText(533, language);
    doc.characterLimitText = characterLimitText(settings.printColumns, settings.printColumnsFromDevice, language);
    doc.ruler = makeColumnRuler(settings.printColumns);
    doc.headerPlaceholder = ui::uiText(534, language);
    doc.totalPlaceholder = ui::uiText(535, language);
    doc.qrPlaceholder = qrPlaceholderText(settings.advertisingQrSize, language);

    core::UnitSettings units = core::unitSettingsFromConfig(settings);
    // Changes the local copy only. With another marker set, the samples below would not be split
    // into name and unit.
    units.unitMarker = "~unit~";  // the samples are written with the default marker
    for (const char* name : {"Sample item~unit~kg", "Sample pcs~unit~pcs", "Sample item"}) {
        doc.items.push_back(buildPreviewItemLine(name, units, settings.printColumns));
    }

    const std::int32_t width = doc.printColumns;
    // Order matters from here on, as lines is the receipt from top to bottom: header, three items,
    // total, then the advertising part.
    doc.lines.push_back(fitToPrintWidth(wideToUtf8Preview(doc.headerPlaceholder), width, 1));
    for (const PreviewItemLine& item : doc.items) doc.lines.push_back(item.line);
    doc.lines.push_back(fitToPrintWidth(wideToUtf8Preview(doc.totalPlaceholder), width, 1));

    const PromoPreviewModel promo =
        buildPromoPreview(promoPreviewRequestFor(settings, advertisingOn, qrPrints), language);

    // The QR code takes one centred line of text in the preview, whatever its size.
    const std::string qrLine = fitToPrintWidth(wideToUtf8Preview(doc.qrPlaceholder), width, 1);
    doc.qrPrints = qrPrints;
    // At most one of the two position tests holds, so the placeholder appears once, or not at all
    // when the position is None.
    if (promo.qrPosition == PromoQrPosition::BeforeLines) doc.lines.push_back(qrLine);
    for (const PromoPreviewLine& line : promo.lines) {
        // Texts and alignments grow together, so the same index in both lists belongs to one line.
        doc.advertisingTexts.push_back(line.text);
        doc.advertisingAlignments.push_back(line.alignment);
        // Aligned anew from the unpadded text, because these lines are UTF-8 while display is
        // UTF-16.
        doc.lines.push_back(fitToPrintWidth(line.text, width, line.alignment));
    }
    if (promo.qrPosition == PromoQrPosition::AfterLines) doc.lines.push_back(qrLine);
    return doc;
}

std::string wideToUtf8Preview(std::u16string_view wide) { return core::encodeUtf8(wide); }

}  // namespace zlv::settingswin
