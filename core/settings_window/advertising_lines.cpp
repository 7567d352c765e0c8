/*
 * Changes the advertising lines stored in the configuration and builds the texts and values their
 * editor is laid out from. The list is padded to ten slots before an operation indexes it, so
 * slots past the line count exist but are not in use. Adding a line and pressing a row button also
 * clamp the count first, then return an edit that says whether the settings changed and which
 * control takes the focus. Building the content changes nothing and copies the lines and their
 * count as they stand, so normalizing has to come first if the count may be out of range.
 */
#include "core/settings_window/advertising_lines.h"

#include <algorithm>
#include <utility>

#include "core/planning/plan_options.h"
#include "core/settings_window/control_ids.h"
#include "core/util/text.h"
#include "ui/text_catalog.h"
#include "ui/text_format.h"

namespace zlv::settingswin {

namespace {

constexpr ui::UiTextId kTextCharacterCount = 746;

// Replaces the first mark only. A text without the mark comes back unchanged, so a translation
// that lacks it merely shows no value.
std::u16string fillPercent1(std::u16string text, std::u16string_view value) {
    const std::size_t at = text.find(u"%1");
    if (at != std::u16string::npos) text.replace(at, 2, value);
    return text;
}

std::u16string decimal(std::int64_t n) { return core::utf8ToWide(std::to_string(n)); }

// Only ever grows the list; entries beyond the tenth, if there are some, are kept.
void padLines(core::AppConfig& config) {
    if (config.advertisingTextLines.size() < static_cast<std::size_t>(kAdvertisingMaxLines)) {
        config.advertisingTextLines.resize(kAdvertisingMaxLines);
    }
}

// Gives a count in 1..10 over a list of at least ten slots, so a stored 0 becomes 1 and 14 becomes
// 10. The repair stays in the settings even when the calling operation then does nothing.
std::int32_t limitedCount(core::AppConfig& config) {
    padLines(config);
    config.advertisingLineCount = std::clamp(config.advertisingLineCount, 1, kAdvertisingMaxLines);
    return config.advertisingLineCount;
}

AdvertisingEdit focusLine(std::int32_t line) {
    AdvertisingEdit e;
    e.changed = true;
    if (line >= 0 && line < kAdvertisingMaxLines) {
        e.focusControl = kAdvertisingFirstFieldId + line;
        e.caretToEnd = true;
    }
    return e;
}

}  // namespace

bool isAdvertisingEditorControl(std::int32_t id) { return id >= kAdvertisingBackId && id <= ctl::kAdvertisingRowLast; }

std::int32_t effectivePrintWidth(std::int32_t printColumns) { return core::effectivePrintColumns(printColumns); }

void normalizeAdvertisingLines(core::AppConfig& config) { limitedCount(config); }

bool advertisingListIndexValid(std::int32_t lineCount, std::int32_t index, std::int32_t kind) {
    const bool inList = index >= 0 && index < lineCount && index < kAdvertisingMaxLines;
    if (kind >= 0 && kind <= 6) return inList;
    if (kind == 7) return inList && index >= 1;
    if (kind == 8) return inList && index + 1 < std::min(lineCount, kAdvertisingMaxLines);
    if (kind == 9) return inList && lineCount >= 2;
    return false;
}

AdvertisingEdit addAdvertisingLine(core::AppConfig& config, bool busy) {
    if (busy) return {};
    const std::int32_t n = limitedCount(config);
    if (n >= kAdvertisingMaxLines) return {};
    // The slot past the count can hold old text, since storing a field's text accepts all ten
    // lines, used or not. Resetting it makes the new line start plain.
    config.advertisingTextLines[static_cast<std::size_t>(n)] = core::AdvertisingLine{};
    config.advertisingLineCount = n + 1;
    return focusLine(n);
}

AdvertisingEdit applyAdvertisingLineButton(core::AppConfig& config, std::int32_t controlId, bool busy) {
    if (busy || controlId < kAdvertisingFirstButtonId || controlId > ctl::kAdvertisingRowLast) return {};
    const std::int32_t n = limitedCount(config);
    const std::int32_t line = (controlId - kAdvertisingFirstButtonId) / 10;
    const std::int32_t kind = (controlId - kAdvertisingFirstButtonId) % 10;
    if (!advertisingListIndexValid(n, line, kind)) return {};
    auto& lines = config.advertisingTextLines;
    core::AdvertisingLine& l = lines[static_cast<std::size_t>(line)];
    AdvertisingEdit e;
    e.changed = true;
    switch (static_cast<AdvertisingButton>(kind)) {
        case AdvertisingButton::Bold: l.bold = !l.bold; break;
        case AdvertisingButton::Italic: l.italic = !l.italic; break;
        case AdvertisingButton::High: l.high = !l.high; break;
        case AdvertisingButton::Underline: l.underline = !l.underline; break;
        case AdvertisingButton::AlignLeft:
        case AdvertisingButton::AlignCentre:
        case AdvertisingButton::AlignRight:
            // Kinds 4, 5 and 6 stand for alignments 0, 1 and 2. Pressing the alignment already set
            // returns an empty edit, so the settings are not marked as edited.
            if (l.alignment == kind - 4) return {};
            l.alignment = kind - 4;
            break;
        case AdvertisingButton::MoveUp:
        case AdvertisingButton::MoveDown: {
            const std::int32_t m = kind == 7 ? line - 1 : line + 1;
            std::swap(l, lines[static_cast<std::size_t>(m)]);
            const bool again = kind == 7 ? m >= 1 : m + 1 < n;
            if (again) {
                e.focusControl = advertisingButtonId(m, kind);
                return e;
            }
            return focusLine(m);
        }
        case AdvertisingButton::Delete:
            for (std::int32_t i = line; i + 1 < n; ++i) {
                lines[static_cast<std::size_t>(i)] = lines[static_cast<std::size_t>(i + 1)];
            }
            lines[static_cast<std::size_t>(n - 1)] = core::AdvertisingLine{};
            config.advertisingLineCount = n - 1;
            return focusLine(std::min(n - 2, line));
    }
    return e;
}

bool limitAdvertisingLineText(std::u16string& text) {
    if (text.size() <= static_cast<std::size_t>(kAdvertisingLineTextLimit)) return false;
    std::size_t keep = static_cast<std::size_t>(kAdvertisingLineTextLimit);
    const char16_t last = text[keep - 1];
    if (last >= 0xD800 && last <= 0xDBFF) --keep;  // never half a pair
    text.resize(keep);
    return true;
}

void storeAdvertisingLineText(core::AppConfig& config, std::int32_t line, std::u16string_view text) {
    if (line < 0 || line >= kAdvertisingMaxLines) return;
    padLines(config);
    config.advertisingTextLines[static_cast<std::size_t>(line)].text = core::wideToUtf8(text);
}

LineCounter counterText(std::int32_t limit, std::int32_t length) {
    LineCounter c;
    c.text = decimal(length) + u"/" + decimal(limit);
    // A line that fills the width exactly, such as 42/42, is not over.
    c.over = length > limit;
    c.empty = length == 0;
    return c;
}

LineCounter lineCounter(const core::AdvertisingLine& line, std::int32_t printColumns) {
    // The length is taken after normalizing for print, so it can differ from the length of the
    // stored text.
    const auto length = static_cast<std::int32_t>(core::normalizePrintText(line.text).size());
    return counterText(effectivePrintWidth(printColumns), length);
}

AdvertisingEditorContent buildAdvertisingEditorContent(const core::AppConfig& config, bool busy,
                                                       std::string_view language, float listScroll, float previewScroll,
                                                       bool qrPrints) {
    AdvertisingEditorContent c;
    c.title = ui::uiText(529, language);
    const std::int32_t width = effectivePrintWidth(config.printColumns);
    // The width goes in twice: it selects the plural form and fills that form's mark, and the
    // finished phrase then fills the mark of the hint. The lower bound of 0 keeps a negative width
    // from turning into a huge unsigned count.
    const std::u16string characters =
        fillPercent1(std::u16string(ui::countForm(ui::uiText(kTextCharacterCount, language),
                                                  static_cast<std::uint64_t>(std::max(width, 0)), language)),
                     decimal(width));
    c.hint = fillPercent1(ui::uiText(712, language), characters);
    c.backLabel = ui::uiText(713, language);
    c.addLabel = ui::uiText(517, language);
    c.lineCountText = fillPercent1(ui::uiText(714, language), decimal(config.advertisingLineCount) + u" / 10");
    c.maximumText = ui::uiText(715, language);
    c.lineHint = ui::uiText(716, language);
    c.previewTitle = ui::uiText(721, language);
    c.emptyPreviewText = ui::uiText(724, language);
    // The order must match the values of AdvertisingButton, because the index into buttonLabels is
    // the button kind.
    constexpr ui::UiTextId labels[10] = {525, 526, 717, 528, 522, 523, 524, 718, 719, 720};
    for (std::size_t k = 0; k < 10; ++k) c.buttonLabels[k] = ui::uiText(labels[k], language);
    c.lines = config.advertisingTextLines;
    c.lineCount = config.advertisingLineCount;
    c.printColumns = config.printColumns;
    c.editable = !busy;
    c.promoPreview = buildPromoPreview(promoPreviewRequestFor(config, true, qrPrints), language);
    c.listScroll = listScroll;
    c.previewScroll = previewScroll;
    return c;
}

}  // namespace zlv::settingswin
