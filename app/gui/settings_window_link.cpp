#include "app/gui/settings_window_link.h"

#include "app/gui/main_window.h"
#include "app/settings_gui/settings_window.h"

namespace zlv::gui {

bool Win32SettingsWindowLink::runSettingsWindow(core::AppSettings& settings,
                                                const shell::SettingsWindowOptions& options) {
    return settingsgui::runSettingsWindow(owner_.hwnd(), settings, options);
}

bool Win32SettingsWindowLink::isOpen() const { return settingsgui::settingsWindowHandle() != nullptr; }

void Win32SettingsWindowLink::notifyStatus(bool ok, std::string_view statusText, std::string_view detail) {
    settingsgui::notifySettingsWindowStatus(ok, statusText, detail);
}

void Win32SettingsWindowLink::notifyBusy(bool armed, bool starting) {
    settingsgui::notifySettingsWindowBusy(armed, starting);
}

void Win32SettingsWindowLink::notifyFolderCheck(bool ok, std::string_view code, std::string_view detail) {
    settingsgui::notifySettingsWindowFolderCheck(ok, code, detail);
}

}  // namespace zlv::gui
