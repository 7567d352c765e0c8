/*
 * Estimates text sizes from UTF-16 unit counts and fixed widths, without a font.
 */
#include "core/settings_window/settings_window_host.h"

#include <algorithm>
#include <cmath>

namespace zlv::settingswin {

float EstimatingSettingsTextMeasurer::textWidth(std::u16string_view text) const {
    return static_cast<float>(text.size()) * 6.5f;
}

float EstimatingSettingsTextMeasurer::semiboldTextWidth(std::u16string_view text) const {
    return static_cast<float>(text.size()) * 7.5f;
}

float EstimatingSettingsTextMeasurer::wrappedTextHeight(std::u16string_view text, float width) const {
    if (text.empty() || width < 1.0f) return 0;
    // Rounds the line count up: width 130 gives 20 units per line, so 41 units need 3 lines, 42
    // high. Narrow widths still count 8 per line.
    const std::size_t perLine = std::max<std::size_t>(8, static_cast<std::size_t>(width / 6.5f));
    const std::size_t lines = std::max<std::size_t>(1, (text.size() + perLine - 1) / perLine);
    return static_cast<float>(lines) * 14.0f;
}

}  // namespace zlv::settingswin
