#pragma once
// Painting the Folders, Receipt appearance and Application pages from their
// layout records (laid out before every paint).

#include "core/settings_window/settings_window_host.h"
#include "core/settings_window/settings_window_state.h"
#include "ui/canvas.h"

namespace zlv::settingswin {

void paintFoldersPage(ui::Canvas& canvas, const SettingsWindowState& state, const SettingsTextMeasurer& measurer);
void paintReceiptPage(ui::Canvas& canvas, const SettingsWindowState& state, const SettingsTextMeasurer& measurer);
void paintApplicationPage(ui::Canvas& canvas, const SettingsWindowState& state, const SettingsTextMeasurer& measurer);

}  // namespace zlv::settingswin
