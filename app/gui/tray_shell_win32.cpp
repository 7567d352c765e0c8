/*
 * Turns tray requests into Shell_NotifyIconW calls. Each one fills a new NOTIFYICONDATAW and goes
 * through call(), which records the outcome, so lastError() describes the latest request only. The
 * shell knows the icon by window and id, so setWindow has to come before add.
 */
#include "app/gui/tray_shell_win32.h"

#include <shellapi.h>

#include <algorithm>

namespace zlv::gui {

namespace {
// LR_SHARED makes the system keep and own the icon: loading it again is cheap, and the handle must
// not be passed to DestroyIcon.
HICON loadShared(std::int32_t group) {
    return static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(group), IMAGE_ICON, 0, 0,
                                           LR_DEFAULTSIZE | LR_SHARED));
}

template <std::size_t N>
void copyCut(wchar_t (&target)[N], std::u16string_view text, std::size_t maxChars) {
    // The smallest limit wins and one place is kept for the terminator: 300 characters with
    // maxChars 200 and N 128 give 127.
    const std::size_t n = std::min({text.size(), maxChars, N - 1});
    std::copy_n(text.begin(), n, target);
    target[n] = L'\0';
}
}  // namespace

// Returns the group that could be loaded, not a handle: the wanted one, else the application icon,
// else 0, which iconHandle turns into null.
std::int32_t Win32TrayShell::loadIcon(std::int32_t group) {
    if (loadShared(group) != nullptr) return group;
    if (loadShared(shell::kIconApplication) != nullptr) return shell::kIconApplication;
    return 0;
}

HICON Win32TrayShell::iconHandle(std::int32_t group) const { return group == 0 ? nullptr : loadShared(group); }

NOTIFYICONDATAW Win32TrayShell::fill(const shell::TrayIcon& icon) const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = icon.iconId;
    // Under version 4 the shell shows the standard tip only when NIF_SHOWTIP is set.
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    data.uCallbackMessage = icon.callbackMessage;
    data.hIcon = iconHandle(icon.icon);
    copyCut(data.szTip, icon.tip, shell::kTrayTipMaxChars);
    return data;
}

bool Win32TrayShell::call(DWORD message, NOTIFYICONDATAW& data) {
    ::SetLastError(0);
    if (::Shell_NotifyIconW(message, &data)) {
        lastError_ = 0;
        return true;
    }
    const DWORD error = ::GetLastError();
    // The shell can fail without setting an error; E_FAIL then keeps a failure from reading as 0,
    // the value for success.
    lastError_ = error != 0 ? error : static_cast<std::uint32_t>(E_FAIL);
    return false;
}

bool Win32TrayShell::add(const shell::TrayIcon& icon) {
    NOTIFYICONDATAW data = fill(icon);
    return call(NIM_ADD, data);
}

bool Win32TrayShell::modify(const shell::TrayIcon& icon) {
    NOTIFYICONDATAW data = fill(icon);
    return call(NIM_MODIFY, data);
}

bool Win32TrayShell::setVersion4(const shell::TrayIcon& icon) {
    NOTIFYICONDATAW data = fill(icon);
    data.uVersion = NOTIFYICON_VERSION_4;
    return call(NIM_SETVERSION, data);
}

bool Win32TrayShell::remove(const shell::TrayIcon& icon) {
    NOTIFYICONDATAW data = fill(icon);
    return call(NIM_DELETE, data);
}

bool Win32TrayShell::showBalloon(std::u16string_view title, std::u16string_view text, bool informational) {
    if (window_ == nullptr) return false;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = shell::kTrayIconId;
    // NIF_INFO alone leaves the icon, tip and callback as they are. The balloon appears only on an
    // icon that was added with this same id.
    data.uFlags = NIF_INFO;
    data.dwInfoFlags = informational ? NIIF_INFO : NIIF_WARNING;
    copyCut(data.szInfoTitle, title, shell::kBalloonTitleMaxChars);
    copyCut(data.szInfo, text, shell::kBalloonTextMaxChars);
    return call(NIM_MODIFY, data);
}

}  // namespace zlv::gui
