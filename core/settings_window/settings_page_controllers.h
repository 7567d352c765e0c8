#pragma once
// The page controllers of the Folders, Receipt appearance and Application
// pages: each lays its page out from the window state, hit-tests it and runs
// its controls' commands. installSettingsPages installs them.

#include <cstdint>
#include <memory>

#include "core/settings_window/settings_window_model.h"

namespace zlv::settingswin {

std::unique_ptr<SettingsPageController> makeFoldersPageController();
std::unique_ptr<SettingsPageController> makeReceiptPageController();
std::unique_ptr<SettingsPageController> makeApplicationPageController();

// The Folders page's result file example from the controls, then a repaint.
void refreshResultFileExample(SettingsWindowModel& model);
// Stores the Receipt page's selections (unit mode, default unit, the two
// switches) into the edited settings once the controls were loaded.
void storeReceiptSelections(SettingsWindowState& state);
// The one "receipt prefs" diagnostic line per window, in Full log mode.
void logReceiptPrefsOnce(SettingsWindowState& state);
// Shows the shell's folder browser for a folder field and takes the choice.
void browseForFolder(SettingsWindowModel& model, std::int32_t fieldId, std::int32_t titleTextId);
// Lists 83 and 105 store the QR size and the promotion order at once.
void onFeatureToggle(SettingsWindowModel& model, std::int32_t id);

}  // namespace zlv::settingswin
