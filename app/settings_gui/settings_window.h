#pragma once
// The settings window of the tray application: opened modally over its
// owner by runSettingsWindow, told about the application by the notifiers.
// GUI thread only.

#include <windows.h>

#include <string_view>

#include "core/config/app_settings.h"
#include "core/settings_window/settings_options.h"

namespace zlv::settingsgui {

inline constexpr wchar_t kSettingsWindowClass[] = L"ZelvaneSettingsWnd";

// Runs the window over `owner` (disabled meanwhile) until it is destroyed.
// True when settings were saved (they are then in `settings`); false when
// another settings window exists (it is brought forward), when the window
// could not be created, or when nothing was saved.
bool runSettingsWindow(HWND owner, core::AppSettings& settings, const settingswin::SettingsWindowOptions& options);

// The open settings window, or null.
HWND settingsWindowHandle();

// WM_APP+42 (posted), WM_APP+45 (sent) and WM_APP+44 (posted); nothing when
// no settings window exists.
void notifySettingsWindowStatus(bool ok, std::string_view status, std::string_view detail);
void notifySettingsWindowFolderCheck(bool ok, std::string_view status, std::string_view detail);
void notifySettingsWindowBusy(bool armed, bool starting);

}  // namespace zlv::settingsgui
