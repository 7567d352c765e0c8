#pragma once
// Painting of the Cash register and Testing pages on the portable canvas;
// their fields and lists are drawn by the shared field painters
// (field_painter.h), as on the other pages.

#include <cstdint>
#include <string>
#include <vector>

#include "core/settings_window/control_layout.h"
#include "core/settings_window/painter.h"
#include "core/settings_window/settings_window_model.h"
#include "ui/canvas.h"
#include "ui/theme_palette.h"

namespace zlv::settingswin::pagepaint {

void paintConnectionPage(const SettingsWindowModel& model, ui::Canvas& canvas);
void paintTestingPage(const SettingsWindowModel& model, ui::Canvas& canvas);

}  // namespace zlv::settingswin::pagepaint
