#pragma once
// Drawing the settings window's text fields, value boxes and drop-down
// lists on the portable canvas.

#include <cstdint>
#include <string>
#include <vector>

#include "core/settings_window/control_layout.h"
#include "core/settings_window/settings_window_host.h"
#include "ui/canvas.h"
#include "ui/theme_palette.h"

namespace zlv::settingswin::SettingsPainter {

// An editable field (layout.isTextField) with its text, selection, caret and
// placeholder; otherwise a value box showing valueText when showValue is set.
void drawTextInput(ui::Canvas& canvas, const ControlLayout& layout, const ui::ThemePalette& palette, bool showValue,
                   const SettingsTextMeasurer& measurer);

// The box with the selected item (or valueText) and its chevron; while
// listOpen, the list below or above it with the highlighted row.
void drawDropDown(ui::Canvas& canvas, const ControlLayout& layout, const std::vector<std::u16string>& items,
                  std::int32_t selected, std::int32_t highlighted, const ui::ThemePalette& palette, const RectF& anchor,
                  float rowHeight);

}  // namespace zlv::settingswin::SettingsPainter
