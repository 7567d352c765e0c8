/*
 * Builds control records and measures text for the page layouts, keeping no state: the results
 * depend only on the arguments and the measurer.
 */
#include "core/settings_window/page_layout_basics.h"

#include <algorithm>
#include <string>

#include "core/settings_window/settings_window_host.h"

namespace zlv::settingswin {

ControlLayout makeControl(std::int32_t id, ControlKind kind, const RectF& rect) {
    ControlLayout c;
    c.id = id;
    c.kind = kind;
    c.rect = rect;
    return c;
}

RectF insetTextRect(const RectF& r) { return {r.left + 8, r.top + 4, r.right - 8, r.bottom - 4}; }

float wrappedHeight(const SettingsTextMeasurer& measurer, std::u16string_view text, float width) {
    if (text.empty() || width < 1) return 0;
    return std::max(14.0f, measurer.wrappedTextHeight(text, width));
}

float caretOffset(const SettingsTextMeasurer& measurer, const TextInputState& state, std::uint64_t index) {
    const std::u16string shown = insertCompositionText(state);
    // The index counts in the text with the composition inserted, and one past the end is taken as
    // the end.
    const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(index), shown.size());
    if (!state.multiLine) return measurer.textWidth(std::u16string_view(shown).substr(0, i));
    // Looks for the line break before the caret, so only the caret's own line is measured. In
    // "ab\ncd" with index 4 the break is at 2, the line starts at 3 and the width is that of "c".
    std::size_t lineStart = shown.rfind(u'\n', i == 0 ? 0 : i - 1);
    lineStart = (lineStart == std::u16string::npos || (i > 0 && lineStart >= i)) ? 0 : lineStart + 1;
    return measurer.textWidth(std::u16string_view(shown).substr(lineStart, i - lineStart));
}

}  // namespace zlv::settingswin
