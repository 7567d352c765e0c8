// The lifecycle's share of the main window procedure: close, end of
// session, theme, timers, the tray icon's callback and menu, the commands
// the lifecycle owns, the registered handlers of the other parts, the
// re-created taskbar, the activation by a second instance and the
// destruction.

#include <windowsx.h>

#include <memory>
#include <string>

#include "app/gui/gui_app.h"
#include "app/gui/single_instance.h"
#include "core/shell/tray_menu.h"
#include "ui/text_catalog.h"

namespace zlv::gui {

namespace {

std::wstring wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

void showTrayMenu(GuiApp& app, HWND window, WPARAM wParam) {
    if (app.trayMenuOpen) return;
    POINT at{GET_X_LPARAM(wParam), GET_Y_LPARAM(wParam)};
    if (at.x == 0 && at.y == 0) ::GetCursorPos(&at);

    shell::TrayMenuFacts facts;
    facts.armed = app.model.status.armed;
    facts.admissionInProgress = app.model.admissionInProgress;
    facts.connectionTestInProgress = app.model.connectionTestInProgress;
    facts.device = app.model.status.device;
    const std::vector<shell::TrayMenuItem> items = shell::buildTrayMenu(facts, app.model.language());

    HMENU menu = ::CreatePopupMenu();
    HMENU submenu = nullptr;
    // The owner-drawn item reads its text while the menu is open.
    static std::wstring settingsText;
    std::wstring submenuLabel;
    for (const shell::TrayMenuItem& item : items) {
        HMENU target = submenu != nullptr ? submenu : menu;
        const std::wstring text = wide(item.text);
        switch (item.kind) {
            case shell::TrayMenuItemKind::Header:
                ::AppendMenuW(target, MF_STRING | MF_GRAYED | MF_DISABLED, 0, text.c_str());
                break;
            case shell::TrayMenuItemKind::Separator:
                ::AppendMenuW(target, MF_SEPARATOR, 0, nullptr);
                break;
            case shell::TrayMenuItemKind::SubmenuBegin:
                submenu = ::CreatePopupMenu();
                submenuLabel = text;
                break;
            case shell::TrayMenuItemKind::SubmenuEnd:
                ::AppendMenuW(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(submenu), submenuLabel.c_str());
                submenu = nullptr;
                break;
            case shell::TrayMenuItemKind::Item:
                if (item.ownerDrawnGrey) {
                    settingsText = text;
                    ::AppendMenuW(target, MF_OWNERDRAW, static_cast<UINT_PTR>(item.id),
                                  reinterpret_cast<LPCWSTR>(settingsText.c_str()));
                } else {
                    ::AppendMenuW(target, MF_STRING | (item.grayed ? MF_GRAYED : 0u), static_cast<UINT_PTR>(item.id),
                                  text.c_str());
                }
                break;
        }
    }
    app.trayMenuOpen = true;
    ::SetForegroundWindow(window);
    const UINT chosen = static_cast<UINT>(
        ::TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x, at.y, 0, window, nullptr));
    ::PostMessageW(window, WM_NULL, 0, 0);
    ::DestroyMenu(menu);  // destroys the submenu too
    app.trayMenuOpen = false;
    if (chosen != 0) ::SendMessageW(window, WM_COMMAND, chosen, 0);
}

void runCommand(GuiApp& app, std::int32_t id) {
    const auto registered = app.handlers.commands.find(id);
    if (registered != app.handlers.commands.end() && registered->second) {
        registered->second();
        return;
    }
    switch (id) {
        case shell::kCmdExit:
            // The exit guard registers its own handler for this id; without
            // one, Exit ends the program.
            app.model.exitApplication();
            break;
        case shell::kCmdAbout:
            showAboutBox(app);
            break;
        default:
            break;
    }
}

bool measureSettingsItem(HWND window, MEASUREITEMSTRUCT* measure) {
    if (measure == nullptr || measure->CtlType != ODT_MENU || measure->itemID != static_cast<UINT>(shell::kCmdSettings))
        return false;
    const auto* text = reinterpret_cast<const wchar_t*>(measure->itemData);
    HDC dc = ::GetDC(window);
    SIZE size{};
    if (dc != nullptr && text != nullptr) ::GetTextExtentPoint32W(dc, text, ::lstrlenW(text), &size);
    if (dc != nullptr) ::ReleaseDC(window, dc);
    measure->itemWidth = static_cast<UINT>(size.cx + ::GetSystemMetrics(SM_CXMENUCHECK));
    measure->itemHeight = static_cast<UINT>(::GetSystemMetrics(SM_CYMENU));
    return true;
}

bool drawSettingsItem(DRAWITEMSTRUCT* draw) {
    if (draw == nullptr || draw->CtlType != ODT_MENU || draw->itemID != static_cast<UINT>(shell::kCmdSettings))
        return false;
    const bool selected = (draw->itemState & ODS_SELECTED) != 0;
    ::FillRect(draw->hDC, &draw->rcItem, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
    ::SetBkMode(draw->hDC, TRANSPARENT);
    ::SetTextColor(draw->hDC, ::GetSysColor(COLOR_GRAYTEXT));
    RECT text = draw->rcItem;
    text.left += 8;
    const auto* label = reinterpret_cast<const wchar_t*>(draw->itemData);
    if (label != nullptr) ::DrawTextW(draw->hDC, label, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    return true;
}

}  // namespace

bool handleLifecycleMessage(GuiApp& app, HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    shell::ShellModel& model = app.model;
    result = 0;

    const auto registered = app.handlers.messages.find(message);
    if (registered != app.handlers.messages.end() && registered->second) {
        result = registered->second(window, wParam, lParam);
        return true;
    }

    if (model.taskbarCreatedMessage != 0 && message == model.taskbarCreatedMessage) {
        model.onTaskbarCreated();
        return true;
    }
    if (message == activationMessageId() && message != 0) {
        model.onActivationRequest();
        return true;
    }

    switch (message) {
        case WM_CLOSE:
            model.onCloseRequest();
            return true;
        case WM_QUERYENDSESSION:
            model.onQueryEndSession();
            result = TRUE;
            return true;
        case WM_ENDSESSION:
            model.onEndSession(wParam != FALSE);
            return true;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_CLOSE) {
                ::SendMessageW(window, WM_CLOSE, 0, 0);
                return true;
            }
            if ((wParam & 0xFFF0) == SC_MAXIMIZE) return true;
            return false;
        case WM_SIZE:
            if (wParam == SIZE_MINIMIZED) {
                if (model.settings.minimizeToTray && !model.hideToTray()) {
                    model.logInfo("minimize to tray skipped: tray icon not installed");
                }
                return true;
            }
            return false;
        case WM_SETTINGCHANGE:
            if (lParam != 0 && ::lstrcmpW(reinterpret_cast<const wchar_t*>(lParam), L"ImmersiveColorSet") == 0) {
                model.applyTheme();
            }
            return true;
        case WM_THEMECHANGED:
            model.applyTheme();
            return true;
        case WM_EXITSIZEMOVE: {
            if (::IsWindowVisible(window) && !::IsIconic(window)) {
                WINDOWPLACEMENT placement{};
                placement.length = sizeof placement;
                if (::GetWindowPlacement(window, &placement) && placement.showCmd != SW_HIDE &&
                    placement.showCmd != SW_SHOWMINIMIZED) {
                    model.persistWindowPosition(placement.rcNormalPosition.left, placement.rcNormalPosition.top);
                }
            }
            return true;
        }
        case WM_TIMER:
            switch (static_cast<shell::ShellTimer>(wParam)) {
                case shell::ShellTimer::HideAfterStart: model.onHideAfterStartTimer(); return true;
                case shell::ShellTimer::Relayout:
                    app.effects.relayout();
                    app.effects.invalidate();
                    return true;
                case shell::ShellTimer::Heartbeat: model.onHeartbeatTimer(); return true;
                case shell::ShellTimer::ColdBootRetry: model.onColdBootRetryTimer(); return true;
                case shell::ShellTimer::AdvisoryPoll: model.startAdvisoryPoll(); return true;
                default: return false;
            }
        case WM_COMMAND:
            runCommand(app, static_cast<std::int32_t>(LOWORD(wParam)));
            return true;
        case WM_MEASUREITEM:
            if (measureSettingsItem(window, reinterpret_cast<MEASUREITEMSTRUCT*>(lParam))) {
                result = TRUE;
                return true;
            }
            return false;
        case WM_DRAWITEM:
            if (drawSettingsItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam))) {
                result = TRUE;
                return true;
            }
            return false;
        case kMsgTrayCallback: {
            const auto event = static_cast<std::uint32_t>(LOWORD(lParam));
            const auto iconId = static_cast<std::uint32_t>(HIWORD(lParam));
            switch (shell::trayCallbackAction(event, iconId, model.trayIcon.versionApplied)) {
                case shell::TrayCallbackAction::Restore: model.restoreMainWindow(); break;
                case shell::TrayCallbackAction::Menu: showTrayMenu(app, window, wParam); break;
                case shell::TrayCallbackAction::None: break;
            }
            return true;
        }
        case kMsgBridgeEvent: {
            std::unique_ptr<app::BridgeEvent> event(reinterpret_cast<app::BridgeEvent*>(lParam));
            if (event && model.onBridgeEvent) model.onBridgeEvent(*event);
            return true;
        }
        case kMsgLogLine: {
            std::unique_ptr<std::string> line(reinterpret_cast<std::string*>(lParam));
            if (line) model.logInfo(*line);
            return true;
        }
        case kMsgWorkerDone: {
            std::unique_ptr<std::function<void()>> done(reinterpret_cast<std::function<void()>*>(lParam));
            if (done && *done) (*done)();
            return true;
        }
        case WM_DESTROY:
            if (app.tooltip != nullptr) {
                ::DestroyWindow(app.tooltip);
                app.tooltip = nullptr;
            }
            model.shutdown();
            app.effects.setWindow(nullptr);
            ::PostQuitMessage(0);
            return true;
        default:
            return false;
    }
}

}  // namespace zlv::gui
