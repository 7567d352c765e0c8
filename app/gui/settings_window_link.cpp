/*
 * Passes the shell's notices to the settings window and looks its handle up for each message, so
 * no stored handle can go stale. Results travel as pointers to the caller's record and are
 * therefore sent, while the report notice carries no data and is posted. These messages are
 * dropped when no window is open.
 */
#include "app/gui/settings_window_link.h"

#include "app/gui/main_window.h"
#include "app/settings_gui/settings_messages.h"
#include "app/settings_gui/settings_window.h"

namespace zlv::gui {

bool Win32SettingsWindowLink::runSettingsWindow(core::AppSettings& settings,
                                                const shell::SettingsWindowOptions& options) {
    return settingsgui::runSettingsWindow(owner_.hwnd(), settings, options);
}

// The handle itself is the open state, so there is no flag to reset when the window closes.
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

// The outcomes are sent: the window applies them before the shell's record
// goes out of scope.
void Win32SettingsWindowLink::deliverTestingSellResult(const app::TestingSellResult& result) {
    // The LPARAM is the address of the caller's record, not a copy. The window must take what it
    // needs during the call and not keep the pointer.
    if (HWND window = settingsgui::settingsWindowHandle()) {
        ::SendMessageW(window, settingsgui::kMsgTestingSellResult, 0, reinterpret_cast<LPARAM>(&result));
    }
}

void Win32SettingsWindowLink::deliverTestingDirectResult(const app::TestingDirectResult& result) {
    if (HWND window = settingsgui::settingsWindowHandle()) {
        ::SendMessageW(window, settingsgui::kMsgTestingDirectResult, 0, reinterpret_cast<LPARAM>(&result));
    }
}

void Win32SettingsWindowLink::deliverEngineeringResult(const app::EngineeringOpenReceiptResult& result) {
    if (HWND window = settingsgui::settingsWindowHandle()) {
        ::SendMessageW(window, settingsgui::kMsgEngineeringResult, 0, reinterpret_cast<LPARAM>(&result));
    }
}

void Win32SettingsWindowLink::notifyReportTaken() {
    // Nothing has to outlive this message, so the caller need not wait for the window to handle
    // it.
    if (HWND window = settingsgui::settingsWindowHandle()) {
        ::PostMessageW(window, settingsgui::kMsgAutomaticCheckFromShell, 0, 0);
    }
}

}  // namespace zlv::gui
