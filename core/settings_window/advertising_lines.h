#pragma once
// The advertising lines editor of the Receipt appearance page: up to ten
// lines, each with its alignment and print attributes, edited in place in
// the window's edited settings. The operations change the settings and say
// where the focus goes; the window then syncs its text fields and repaints.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/app_config.h"
#include "core/settings_window/control_ids.h"
#include "core/settings_window/receipt_preview.h"

namespace zlv::settingswin {

inline constexpr std::int32_t kAdvertisingMaxLines = 10;
inline constexpr std::int32_t kAdvertisingBackId = ctl::kCloseAdvertisingEditor;
inline constexpr std::int32_t kAdvertisingAddId = ctl::kAddAdvertisingLine;
inline constexpr std::int32_t kAdvertisingFirstFieldId = ctl::kAdvertisingLineField0;  // 108..117
inline constexpr std::int32_t kAdvertisingFirstButtonId = ctl::kAdvertisingRowFirst;   // 118..217
inline constexpr std::int32_t kAdvertisingLineTextLimit = 200;                         // UTF-16 units

// The per-line button kinds, 0..9.
enum class AdvertisingButton : std::int32_t {
    Bold = 0,
    Italic = 1,
    High = 2,
    Underline = 3,
    AlignLeft = 4,
    AlignCentre = 5,
    AlignRight = 6,
    MoveUp = 7,
    MoveDown = 8,
    Delete = 9,
};

bool isAdvertisingEditorControl(std::int32_t id);
constexpr std::int32_t advertisingButtonId(std::int32_t line, std::int32_t kind) {
    return kAdvertisingFirstButtonId + 10 * line + kind;
}

// The width a line prints in: printColumns when 20..80, else 42.
std::int32_t effectivePrintWidth(std::int32_t printColumns);

// Ten lines (new ones empty, centred, plain) and a line count in 1..10.
void normalizeAdvertisingLines(core::AppConfig& config);

// Whether a per-line button may act (lineCount already in 1..10).
bool advertisingListIndexValid(std::int32_t lineCount, std::int32_t index, std::int32_t kind);

// What an operation did.
struct AdvertisingEdit {
    bool changed = false;                      // mark the settings edited
    std::optional<std::int32_t> focusControl;  // the control that takes the focus
    bool caretToEnd = false;                   // a line field focused with its caret at the end
};

// "Add line" (nothing while busy or at ten lines).
AdvertisingEdit addAdvertisingLine(core::AppConfig& config, bool busy);
// A per-line button 118..217 (nothing while busy or for a button that may not act).
AdvertisingEdit applyAdvertisingLineButton(core::AppConfig& config, std::int32_t controlId, bool busy);

// A line field's text after an edit: at most 200 units, not ending in the
// first half of a surrogate pair. Returns whether it was cut.
bool limitAdvertisingLineText(std::u16string& text);
// Line i's text from its field (the list padded to ten first).
void storeAdvertisingLineText(core::AppConfig& config, std::int32_t line, std::u16string_view text);

// "17/42": the printed length of the text and the limit.
struct LineCounter {
    std::u16string text;
    bool over = false;
    bool empty = false;
};
LineCounter counterText(std::int32_t limit, std::int32_t length);
LineCounter lineCounter(const core::AdvertisingLine& line, std::int32_t printColumns);

// The texts and values the editor view is laid out from.
struct AdvertisingEditorContent {
    std::u16string title;
    std::u16string hint;
    std::u16string backLabel;
    std::u16string addLabel;
    std::u16string lineCountText;
    std::u16string maximumText;
    std::u16string lineHint;
    std::u16string previewTitle;
    std::u16string emptyPreviewText;
    std::array<std::u16string, 10> buttonLabels;
    std::vector<core::AdvertisingLine> lines;
    std::int32_t lineCount = 1;
    std::int32_t printColumns = 42;
    bool editable = true;
    PromoPreviewModel promoPreview;
    float listScroll = 0;
    float previewScroll = 0;
};
// qrPrints: the QR code is switched on and its payload is not empty.
AdvertisingEditorContent buildAdvertisingEditorContent(const core::AppConfig& config, bool busy,
                                                       std::string_view language, float listScroll, float previewScroll,
                                                       bool qrPrints = false);

}  // namespace zlv::settingswin
