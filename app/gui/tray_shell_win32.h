#pragma once
// The notification-area icon of the main window over Shell_NotifyIconW.

#include <windows.h>
#include <shellapi.h>

#include "core/shell/tray_icon.h"

namespace zlv::gui {

class Win32TrayShell final : public shell::TrayShell {
public:
    void setWindow(HWND window) { window_ = window; }

    std::int32_t loadIcon(std::int32_t group) override;
    bool add(const shell::TrayIcon& icon) override;
    bool modify(const shell::TrayIcon& icon) override;
    bool setVersion4(const shell::TrayIcon& icon) override;
    bool remove(const shell::TrayIcon& icon) override;
    std::uint32_t lastError() const override { return lastError_; }

    // A balloon (NIF_INFO) on the icon.
    bool showBalloon(std::u16string_view title, std::u16string_view text, bool informational);
    // The icon handle of a loaded group (shared; never destroyed).
    HICON iconHandle(std::int32_t group) const;

private:
    NOTIFYICONDATAW fill(const shell::TrayIcon& icon) const;
    bool call(DWORD message, NOTIFYICONDATAW& data);

    HWND window_ = nullptr;
    std::uint32_t lastError_ = 0;
};

}  // namespace zlv::gui
