#pragma once
// The shell's link to the settings window on Windows. Until the settings
// window of this build takes over, it runs a plain modal placeholder window
// ("ZelvaneSettingsHolderWnd") that shows the processing status it was
// handed and closes without saving; the shell's side of the hand-off (the
// options, the callbacks, what happens after a save) is complete.

#include <windows.h>

#include <string>

#include "core/shell/settings_handoff.h"

namespace zlv::gui {

class MainWindow;

class Win32SettingsWindowLink final : public shell::SettingsWindowLink {
public:
    explicit Win32SettingsWindowLink(MainWindow& owner) : owner_(owner) {}

    bool runSettingsWindow(core::AppSettings& settings, const shell::SettingsWindowOptions& options) override;
    bool isOpen() const override { return window_ != nullptr; }
    void notifyStatus(bool ok, std::string_view statusText, std::string_view detail) override;
    void notifyBusy(bool armed, bool starting) override;
    void notifyFolderCheck(bool ok, std::string_view code, std::string_view detail) override;

    HWND window() const { return window_; }

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void setStatus(bool ok, std::string_view code, std::string_view detail);

    MainWindow& owner_;
    HWND window_ = nullptr;
    HWND statusLabel_ = nullptr;
    std::string language_;
    bool closing_ = false;
};

}  // namespace zlv::gui
