#pragma once
// The smallest pieces of a page's layout pass, which need no window state:
// a control's record, a text field's text area, a wrapped text's height
// and the caret's offset in a text field.
// Every page layout uses them; page_support.h adds the ones that read the
// window's state.

#include <cstdint>
#include <string_view>

#include "core/settings_controls/text_input.h"
#include "core/settings_window/control_layout.h"

namespace zlv::settingswin {

class SettingsTextMeasurer;

// A control of a layout pass: id, kind and outer box.
ControlLayout makeControl(std::int32_t id, ControlKind kind, const RectF& rect);
// A text field's text area: its box inset by 8 left and right, 4 top and bottom.
RectF insetTextRect(const RectF& rect);
// A text's height wrapped to a width: 0 for an empty text or a width below 1,
// else at least 14.
float wrappedHeight(const SettingsTextMeasurer& measurer, std::u16string_view text, float width);
// The x offset of a text index from the start of the shown text.
float caretOffset(const SettingsTextMeasurer& measurer, const TextInputState& state, std::uint64_t index);

}  // namespace zlv::settingswin
