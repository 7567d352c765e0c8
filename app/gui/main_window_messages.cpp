// The lifecycle's share of the main window procedure: close, end of
// session, theme, timers, the tray icon's callback and menu, the commands
// the lifecycle owns, the registered handlers of the other parts, the
// re-created taskbar, the activation by a second instance and the
// destruction.

#include <windows.h>
#include <windowsx.h>
#include <shellapi.h>

#include <memory>
#include <optional>
#include <string>

#include "app/gui/gui_app.h"
#include "app/gui/single_instance.h"
#include "app/win32/message_box_host.h"
#include "app/win32/window_helpers.h"
#include "core/shell/folder_links.h"
#include "core/shell/main_window_clicks.h"
#include "core/shell/tray_menu.h"
#include "ui/text_catalog.h"

namespace zlv::gui {

namespace {

// Copies one UTF-16 code unit at a time. char16_t and wchar_t are both 16 bits wide on Windows, so
// surrogate pairs come through intact and no conversion can fail.
std::wstring wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

// Turns the flat item list from buildTrayMenu into a Win32 popup, runs it modally and sends the
// chosen id to the window as WM_COMMAND. A tray choice therefore takes the same route through
// runCommand as the other commands.
void showTrayMenu(GuiApp& app, HWND window, WPARAM wParam) {
    // TrackPopupMenu pumps messages, so another tray callback can arrive while the menu is up.
    // Without this guard it would open a nested menu and reassign settingsText, whose buffer the
    // open menu still points to.
    if (app.trayMenuOpen) return;
    // wParam carries the anchor point in screen coordinates. The signed macros matter: a monitor
    // left of or above the primary one has negative coordinates, which plain LOWORD and HIWORD
    // would turn into large positive ones.
    POINT at{GET_X_LPARAM(wParam), GET_Y_LPARAM(wParam)};
    // A zero point is taken as "no anchor given", so the menu opens at the cursor instead.
    if (at.x == 0 && at.y == 0) ::GetCursorPos(&at);

    shell::TrayMenuFacts facts;
    facts.armed = app.model.status.armed;
    facts.admissionInProgress = app.model.admissionInProgress;
    facts.connectionTestInProgress = app.model.connectionTestInProgress;
    facts.heldByOtherBridge = app.model.heldByOtherBridge();
    facts.device = app.model.status.device;
    const std::vector<shell::TrayMenuItem> items = shell::buildTrayMenu(facts, app.model.language());

    HMENU menu = ::CreatePopupMenu();
    // Null means that items go to the top level. One pointer is enough because the list nests one
    // level at most.
    HMENU submenu = nullptr;
    // The owner-drawn item reads its text while the menu is open.
    static std::wstring settingsText;
    // Kept from SubmenuBegin until SubmenuEnd, because the popup is appended to its parent only
    // once it has been filled.
    std::wstring submenuLabel;
    // For example, Item A, SubmenuBegin X, Item B, SubmenuEnd, Item C gives the top level A, X, C,
    // with B inside X. SubmenuEnd appends to `menu` itself, not to `target`, which at that point
    // is still the submenu.
    for (const shell::TrayMenuItem& item : items) {
        HMENU target = submenu != nullptr ? submenu : menu;
        const std::wstring text = wide(item.text);
        switch (item.kind) {
            case shell::TrayMenuItemKind::Header:
                ::AppendMenuW(target, MF_STRING | MF_GRAYED | MF_DISABLED, 0, text.c_str());
                break;
            case shell::TrayMenuItemKind::Separator: ::AppendMenuW(target, MF_SEPARATOR, 0, nullptr); break;
            case shell::TrayMenuItemKind::SubmenuBegin:
                submenu = ::CreatePopupMenu();
                submenuLabel = text;
                break;
            case shell::TrayMenuItemKind::SubmenuEnd:
                ::AppendMenuW(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(submenu), submenuLabel.c_str());
                submenu = nullptr;
                break;
            case shell::TrayMenuItemKind::Item:
                // This item looks grey but is not MF_GRAYED, so it can still be chosen. Its text
                // travels as item data to measureSettingsItem and drawSettingsItem, which accept
                // only the kCmdSettings id. settingsText holds a single string, so one such item
                // per menu is supported.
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
    // Raised before the modal loop starts. The window then has to become the foreground window, or
    // a click outside the menu would not close it.
    app.trayMenuOpen = true;
    ::SetForegroundWindow(window);
    // TPM_RETURNCMD hands back the chosen id instead of posting WM_COMMAND; 0 means that the menu
    // was dismissed or could not be shown.
    const UINT chosen =
        static_cast<UINT>(::TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x, at.y, 0, window, nullptr));
    ::PostMessageW(window, WM_NULL, 0, 0);
    ::DestroyMenu(menu);  // destroys the submenu too
    // Cleared before the command is sent, so a command that opens a modal box does not block the
    // tray menu for as long as the box stays up.
    app.trayMenuOpen = false;
    if (chosen != 0) ::SendMessageW(window, WM_COMMAND, chosen, 0);
}

// Handlers registered in app.commands win over the built-in cases. An id with neither is ignored.
void runCommand(GuiApp& app, std::int32_t id) {
    const auto registered = app.commands.find(id);
    // An entry holding an empty function counts as not registered; calling it would throw
    // std::bad_function_call.
    if (registered != app.commands.end() && registered->second) {
        registered->second();
        return;
    }
    switch (id) {
        case shell::kCmdExit:
            // The exit guard registers its own handler for this id; without
            // one, Exit ends the program.
            app.model.exitApplication();
            break;
        case shell::kCmdAbout: showAboutBox(app); break;
        default: break;
    }
}

// The click dispatcher's share of the lifecycle (the operator overlays
// chain in front of it): the action the shell's click table names is
// carried out here.
void onMainWindowClick(GuiApp& app, float x, float y) {
    shell::ShellModel& model = app.model;
    const std::string_view language = model.language();
    // Passed to openFolderLink as its way of opening a folder. ShellExecuteW reports success as a
    // value above 32, and lower values are error codes, hence the comparison instead of a null
    // test.
    const auto openInShell = [&app](const std::filesystem::path& folder) {
        const std::wstring path = folder.wstring();
        return reinterpret_cast<INT_PTR>(
                   ::ShellExecuteW(app.effects.window(), L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) > 32;
    };
    // The click is matched against what the last paint published, so it hits what the user
    // actually saw, even if the model has changed since.
    const shell::MainWindowClickContext context{model.layout, app.window->lastPaint(), model.bridge.busy()};
    switch (shell::mainWindowClickAction(context, x, y)) {
        case shell::MainWindowClickAction::PrintZReportFromNotice: {
            if (model.heldByOtherBridge()) break;  // the other bridge's register
            const auto disposition = model.bridge.submitQueuedCommand(app::QueuedDeviceCommandKind::ZReport);
            // Two outcomes are reported to the user: a refusal in a modal box, and a wait behind
            // the running job as a notice. Any other disposition passes silently here.
            if (disposition == app::QueuedDeviceCommandSubmitDisposition::ZReportRefusedWhileJobRuns) {
                app.effects.showMessageBox(
                    ui::makeOkBox(ui::uiText(96, language), ui::uiText(106, language), ui::uiText(543, language)));
            } else if (disposition == app::QueuedDeviceCommandSubmitDisposition::QueuedBehindJob) {
                model.notify(u"", ui::uiText(100, language), true);
            }
            break;
        }
        case shell::MainWindowClickAction::CheckOpenReceiptFromNotice:
            // runCommand has no built-in case for this id, nor for the processing toggle and
            // settings below. Those clicks do nothing until a handler is registered in
            // app.commands.
            runCommand(app, shell::kCmdCheckOpenReceipt);
            break;
        case shell::MainWindowClickAction::ToggleProcessing: runCommand(app, shell::kCmdToggleProcessing); break;
        case shell::MainWindowClickAction::OpenSettings: runCommand(app, shell::kCmdSettings); break;
        case shell::MainWindowClickAction::OpenInputFolder:
            shell::openFolderLink(model, shell::FolderLink::Input, openInShell);
            break;
        case shell::MainWindowClickAction::OpenOutputFolder:
            shell::openFolderLink(model, shell::FolderLink::Output, openInShell);
            break;
        case shell::MainWindowClickAction::StartConnectionTest: model.startConnectionTest(); break;
        case shell::MainWindowClickAction::ConnectionTestRefusedBusy:
            app.effects.showMessageBox(
                ui::makeOkBox(ui::uiText(39, language), ui::uiText(229, language), ui::uiText(543, language)));
            break;
        case shell::MainWindowClickAction::OpenLogFolder:            // the operator part's
        case shell::MainWindowClickAction::UnfinishedJobsIndicator:  // the operator part's
        case shell::MainWindowClickAction::None: break;
    }
}

// Answers WM_MEASUREITEM for the one owner-drawn tray item. False leaves the message to the
// default handling.
bool measureSettingsItem(HWND window, MEASUREITEMSTRUCT* measure) {
    if (measure == nullptr || measure->CtlType != ODT_MENU || measure->itemID != static_cast<UINT>(shell::kCmdSettings))
        return false;
    const auto* text = reinterpret_cast<const wchar_t*>(measure->itemData);
    HDC dc = ::GetDC(window);
    // Starts at zero, so without a device context or text the item still gets the width of the
    // check mark column.
    SIZE size{};
    if (dc != nullptr && text != nullptr) ::GetTextExtentPoint32W(dc, text, ::lstrlenW(text), &size);
    if (dc != nullptr) ::ReleaseDC(window, dc);
    // With text 120 pixels wide and a check mark metric of 15, the item asks for 135.
    measure->itemWidth = static_cast<UINT>(size.cx + ::GetSystemMetrics(SM_CXMENUCHECK));
    measure->itemHeight = static_cast<UINT>(::GetSystemMetrics(SM_CYMENU));
    return true;
}

// Paints the item that showTrayMenu appended as owner-drawn. The background follows the selection
// while the text stays grey in both states.
bool drawSettingsItem(DRAWITEMSTRUCT* draw) {
    if (draw == nullptr || draw->CtlType != ODT_MENU || draw->itemID != static_cast<UINT>(shell::kCmdSettings))
        return false;
    const bool selected = (draw->itemState & ODS_SELECTED) != 0;
    ::FillRect(draw->hDC, &draw->rcItem, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
    ::SetBkMode(draw->hDC, TRANSPARENT);
    ::SetTextColor(draw->hDC, ::GetSysColor(COLOR_GRAYTEXT));
    // A copy, so the 8 pixel indent moves only the label and leaves the item's own rectangle
    // unchanged.
    RECT text = draw->rcItem;
    text.left += 8;
    const auto* label = reinterpret_cast<const wchar_t*>(draw->itemData);
    if (label != nullptr) ::DrawTextW(draw->hDC, label, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    return true;
}

}  // namespace

// Call this once app.window exists. The handlers capture app and the model by reference, so both
// must outlive the window. Returning done() ends a message with that result; returning
// std::nullopt lets the window's own handling follow.
void installLifecycleHandlers(GuiApp& app) {
    MainWindow& w = *app.window;
    w.clickHandler = [&app](float x, float y) { onMainWindowClick(app, x, y); };
    shell::ShellModel& model = app.model;
    using Result = std::optional<LRESULT>;
    const auto done = [](LRESULT r = 0) { return Result(r); };

    // Zero is WM_NULL, which showTrayMenu posts after each menu. Registering under it would run
    // the taskbar handling every time the menu closes.
    if (model.taskbarCreatedMessage != 0) {
        w.setMessageHandler(model.taskbarCreatedMessage, [&model, done](HWND, UINT, WPARAM, LPARAM) {
            model.onTaskbarCreated();
            return done();
        });
    }
    if (const UINT activate = activationMessageId(); activate != 0) {
        w.setMessageHandler(activate, [&model, done](HWND, UINT, WPARAM, LPARAM) {
            model.onActivationRequest();
            return done();
        });
    }
    // Ending the message here keeps DefWindowProc from destroying the window; what a close request
    // leads to is left to the model.
    w.setMessageHandler(WM_CLOSE, [&model, done](HWND, UINT, WPARAM, LPARAM) {
        model.onCloseRequest();
        return done();
    });
    w.setMessageHandler(WM_QUERYENDSESSION, [&model, done](HWND, UINT, WPARAM, LPARAM) {
        model.onQueryEndSession();
        return done(TRUE);
    });
    // wParam is FALSE when the session end was cancelled after the query, so the model is told
    // which of the two happened.
    w.setMessageHandler(WM_ENDSESSION, [&model, done](HWND, UINT, WPARAM wParam, LPARAM) {
        model.onEndSession(wParam != FALSE);
        return done();
    });
    w.setMessageHandler(WM_SIZE, [&model](HWND, UINT, WPARAM wParam, LPARAM) -> Result {
        // The order of the tests matters: hideToTray is attempted only for a minimise with the
        // setting on. If it fails, the window stays minimised on the taskbar.
        if (wParam == SIZE_MINIMIZED && model.settings.minimizeToTray && !model.hideToTray()) {
            model.logInfo("minimize to tray skipped: tray icon not installed");
        }
        return std::nullopt;  // the window resizes its renderer and layout
    });
    w.setMessageHandler(WM_SHOWWINDOW, [&app](HWND, UINT, WPARAM wParam, LPARAM) -> Result {
        // The register is polled only while the window is seen.
        if (wParam) {
            app.model.armAdvisoryPollTimer();
            app.model.startAdvisoryPoll();
        } else {
            app.effects.stopTimer(shell::ShellTimer::AdvisoryPoll);
        }
        return std::nullopt;  // the window relayouts or hides its tooltip
    });
    w.setMessageHandler(WM_SETTINGCHANGE, [&model, done](HWND, UINT, WPARAM, LPARAM lParam) {
        // lParam may be null, and lstrcmpW needs a string, so the null test comes first. Other
        // setting changes end here without any action.
        if (lParam != 0 && ::lstrcmpW(reinterpret_cast<const wchar_t*>(lParam), L"ImmersiveColorSet") == 0) {
            model.applyTheme();
        }
        return done();
    });
    w.setMessageHandler(WM_THEMECHANGED, [&model, done](HWND, UINT, WPARAM, LPARAM) {
        model.applyTheme();
        return done();
    });
    // Sent once when a drag or resize ends, so the position is stored once and not at every step
    // of the move.
    w.setMessageHandler(WM_EXITSIZEMOVE, [&model, done](HWND window, UINT, WPARAM, LPARAM) {
        if (::IsWindowVisible(window) && !::IsIconic(window)) {
            WINDOWPLACEMENT placement{};
            // GetWindowPlacement fails unless the length is filled in first.
            placement.length = sizeof placement;
            if (::GetWindowPlacement(window, &placement) && placement.showCmd != SW_HIDE &&
                placement.showCmd != SW_SHOWMINIMIZED) {
                model.persistWindowPosition(placement.rcNormalPosition.left, placement.rcNormalPosition.top);
            }
        }
        return done();
    });
    w.setMessageHandler(WM_TIMER, [&app, done](HWND, UINT, WPARAM wParam, LPARAM) -> Result {
        const auto timer = static_cast<shell::ShellTimer>(wParam);
        // A registered timer handler replaces the built-in case. Timers without a case below, such
        // as AdvisoryPoll, depend on an entry here; otherwise the message goes on to the default
        // handling.
        if (const auto it = app.timers.find(timer); it != app.timers.end() && it->second) {
            it->second();
            return done();
        }
        switch (timer) {
            case shell::ShellTimer::HideAfterStart: app.model.onHideAfterStartTimer(); return done();
            case shell::ShellTimer::Relayout:
                // Layout first, so that the repaint requested next shows the new size.
                app.effects.relayout();
                app.effects.invalidate();
                return done();
            case shell::ShellTimer::Heartbeat: app.model.onHeartbeatTimer(); return done();
            default: return std::nullopt;
        }
    });
    w.setMessageHandler(WM_COMMAND, [&app, done](HWND, UINT, WPARAM wParam, LPARAM) {
        // The high word holds the notification code and is dropped. Command ids must therefore fit
        // in 16 bits: 70000 would arrive as 4464.
        runCommand(app, static_cast<std::int32_t>(LOWORD(wParam)));
        return done();
    });
    w.setMessageHandler(WM_MEASUREITEM, [done](HWND window, UINT, WPARAM, LPARAM lParam) -> Result {
        if (measureSettingsItem(window, reinterpret_cast<MEASUREITEMSTRUCT*>(lParam))) return done(TRUE);
        return std::nullopt;
    });
    w.setMessageHandler(WM_DRAWITEM, [done](HWND, UINT, WPARAM, LPARAM lParam) -> Result {
        if (drawSettingsItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam))) return done(TRUE);
        return std::nullopt;
    });
    w.setMessageHandler(kMsgTrayCallback, [&app, done](HWND window, UINT, WPARAM wParam, LPARAM lParam) {
        // The event sits in the low word and the icon id in the high word. versionApplied goes
        // along because the callback layout depends on the icon version in force.
        const auto event = static_cast<std::uint32_t>(LOWORD(lParam));
        const auto iconId = static_cast<std::uint32_t>(HIWORD(lParam));
        switch (shell::trayCallbackAction(event, iconId, app.model.trayIcon.versionApplied)) {
            case shell::TrayCallbackAction::Restore: app.model.restoreMainWindow(); break;
            case shell::TrayCallbackAction::Menu: showTrayMenu(app, window, wParam); break;
            case shell::TrayCallbackAction::None: break;
        }
        return done();
    });
    w.setMessageHandler(kMsgBridgeEvent, [&model, done](HWND, UINT, WPARAM, LPARAM lParam) {
        // lParam carries ownership of a heap object. It is wrapped before any test, so it is freed
        // even when no onBridgeEvent callback is set. The sender must allocate it with new and not
        // touch it after a successful post.
        std::unique_ptr<app::BridgeEvent> event(reinterpret_cast<app::BridgeEvent*>(lParam));
        if (event && model.onBridgeEvent) model.onBridgeEvent(*event);
        return done();
    });
    w.setMessageHandler(kMsgLogLine, [&model, done](HWND, UINT, WPARAM, LPARAM lParam) {
        // Same ownership rule as for bridge events: the string is deleted once it has been logged.
        std::unique_ptr<std::string> line(reinterpret_cast<std::string*>(lParam));
        if (line) model.logInfo(*line);
        return done();
    });
    w.setMessageHandler(kMsgWorkerDone, [done](HWND, UINT, WPARAM, LPARAM lParam) {
        // The completion runs on the GUI thread inside this handler and is deleted afterwards,
        // along with everything it captured. A null pointer or an empty function is skipped.
        std::unique_ptr<std::function<void()>> completion(reinterpret_cast<std::function<void()>*>(lParam));
        if (completion && *completion) (*completion)();
        return done();
    });
    w.setMessageHandler(WM_DESTROY, [&app](HWND, UINT, WPARAM, LPARAM) -> Result {
        app.window->hideTooltip();
        // Shutdown runs while the effects still hold the window. Detaching them first would leave
        // whatever shutdown asks of them without one.
        app.model.shutdown();
        app.effects.setWindow(nullptr, nullptr);
        ::PostQuitMessage(0);
        return std::nullopt;  // the window's own clean-up follows
    });
}

}  // namespace zlv::gui
