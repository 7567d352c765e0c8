#include "core/shell/shell_effects.h"

namespace zlv::shell {

float EstimatingTextMeasurer::textWidth(std::u16string_view text, float fontSizeDip, bool bold) const {
    const float glyph = fontSizeDip * (bold ? 0.62f : 0.56f);
    const float blank = fontSizeDip * 0.3f;
    float width = 0.0f;
    for (const char16_t c : text) {
        if (c >= 0xDC00 && c <= 0xDFFF) continue;  // second half of a surrogate pair
        width += (c == u' ') ? blank : glyph;
    }
    return width;
}

}  // namespace zlv::shell
