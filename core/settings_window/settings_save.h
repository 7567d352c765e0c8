#pragma once
// Saving the edited settings, validating them again after connection edits,
// and forgetting what the window learned about the register.
// SettingsWindowModel::save lives here too.

#include <string>
#include <string_view>
#include <vector>

#include "core/settings_window/settings_window_model.h"

namespace zlv::settingswin {

// The text of the box that lists the problems of a refused save: each
// problem's operator text, one per line, in list order.
std::u16string validationProblemsText(const std::vector<std::string>& problems, std::string_view language);

// Collects the controls after an edit that can change the connection and
// forgets check results that no longer belong to the edited connection.
void revalidate(SettingsWindowModel& model);
// Forgets the checked register, its VAT groups, units and receipt state.
void resetConnectionDefaults(SettingsWindowModel& model);

}  // namespace zlv::settingswin
