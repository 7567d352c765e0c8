#pragma once
// The fixed choice lists whose texts follow the interface language (unit
// mode 75, language 85, theme 86), the mappings between their indexes and
// the settings, and the result file name example of the Folders page.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/config/app_settings.h"
#include "core/settings_window/settings_window_state.h"
#include "core/util/clock.h"

namespace zlv::settingswin {

// "Olvetra", "Default", "Zelvane", in list order.
const std::array<std::string, 3>& unitModeChoices();

void fillUnitModeList(SettingsWindowState& state);
// Refills list 75 and selects the key (exact, case-sensitive); item 0 when
// no key matches.
void selectUnitMode(SettingsWindowState& state, std::string_view key);
void fillLanguageThemeLists(SettingsWindowState& state);
// Lists 12 (after success), 13 (after failure) and 14 (log level).
void fillFolderPageLists(SettingsWindowState& state);

// 1 "ro", 2 "en", anything else "ru"; and back.
std::string uiLanguageCodeForIndex(std::int32_t index);
std::int32_t languageIndexForCode(std::string_view code);
// 1 light, 2 dark, anything else 0 (follow Windows).
std::int32_t uiThemeCodeForIndex(std::int32_t index);

// The name a result file would get for "check001.txt" with these settings,
// extension included; the time comes from the clock (the system clock when
// none is given).
std::string resultFileNameExample(const core::AppSettings& settings, const core::Clock* clock = nullptr);
// The example as the Folders page shows it before the controls are
// collected: field 21's extension and check box 15.
std::u16string resultFileExampleFromControls(const SettingsWindowState& state, const core::Clock* clock = nullptr);

}  // namespace zlv::settingswin
