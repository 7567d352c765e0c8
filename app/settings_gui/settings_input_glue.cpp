// Keyboard, character, IME, mouse and wheel messages of the settings window,
// handed to the portable input model (core/settings_window/settings_input.h).
//
// Keys are taken in the modal loop before dialog navigation: IsDialogMessage
// would otherwise turn Enter into IDOK and Escape into IDCANCEL and move the
// focus on arrows, where the window has its own meaning for each of them.
#include <windows.h>
#include <imm.h>
#include <windowsx.h>

#include <optional>
#include <string>

#include "app/settings_gui/settings_window_context.h"
#include "app/win32/d2d_renderer.h"
#include "core/settings_window/settings_input.h"

namespace zlv::settingsgui {
namespace {

using settingswin::KeyModifiers;
using win32::windowDpiScale;

bool down(int key) { return (GetKeyState(key) & 0x8000) != 0; }

KeyModifiers keyModifiers() { return {down(VK_SHIFT), down(VK_CONTROL), down(VK_MENU)}; }

float toDip(int px, HWND window) { return static_cast<float>(px) / windowDpiScale(window); }
float xDip(LPARAM lParam, HWND window) { return toDip(GET_X_LPARAM(lParam), window); }
float yDip(LPARAM lParam, HWND window) { return toDip(GET_Y_LPARAM(lParam), window); }

std::optional<std::u16string> readImeString(HIMC context, DWORD kind) {
    const LONG bytes = ImmGetCompositionStringW(context, kind, nullptr, 0);
    if (bytes <= 0) return std::nullopt;
    std::wstring buffer(static_cast<std::size_t>(bytes) / sizeof(wchar_t), L'\0');
    const LONG got = ImmGetCompositionStringW(context, kind, buffer.data(), static_cast<DWORD>(bytes));
    if (got <= 0) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(got) / sizeof(wchar_t));
    return std::u16string(buffer.begin(), buffer.end());
}

// A key-down, whether it came through the modal loop or was sent.
bool keyDown(SettingsWindowContext& c, WPARAM key) {
    return settingswin::onSettingsKeyDown(c.model, static_cast<std::int32_t>(key), keyModifiers());
}

std::optional<LRESULT> handleInput(SettingsWindowContext& c, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    settingswin::SettingsWindowModel& model = c.model;
    switch (message) {
        case WM_KEYDOWN:
            if (keyDown(c, wParam)) return 0;
            return std::nullopt;
        case WM_KEYUP:
            // The menu key opened the edit menu on its key-down; its key-up
            // must not raise a second one through the default handling.
            if (wParam == VK_APPS && settingswin::acceptsKeyboardInput(model.state.focusedControl)) return 0;
            return std::nullopt;
        case WM_CHAR: {
            const KeyModifiers mods = keyModifiers();
            if (settingswin::onSettingsChar(model, static_cast<char16_t>(wParam), mods)) return 0;
            return std::nullopt;
        }
        case WM_IME_STARTCOMPOSITION:
            if (settingswin::onImeStartComposition(model)) return 0;
            return std::nullopt;
        case WM_IME_COMPOSITION: {
            HIMC context = ImmGetContext(window);
            if (!context) return std::nullopt;
            std::optional<std::u16string> result;
            std::optional<std::u16string> composition;
            if (lParam & GCS_RESULTSTR) {
                result = readImeString(context, GCS_RESULTSTR).value_or(std::u16string());
            } else if (lParam & GCS_COMPSTR) {
                composition = readImeString(context, GCS_COMPSTR).value_or(std::u16string());
            }
            ImmReleaseContext(window, context);
            // A handled result is answered here, so the IME sends no
            // WM_IME_CHAR (and no WM_CHAR) that would insert it again.
            if ((result || composition) && settingswin::onImeComposition(model, result, composition)) return 0;
            return std::nullopt;
        }
        case WM_IME_ENDCOMPOSITION: settingswin::onImeEndComposition(model); return 0;
        case WM_MOUSEMOVE:
            settingswin::onMouseMove(model, xDip(lParam, window), yDip(lParam, window));
            if (!c.trackingMouse) {
                TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window, 0};
                c.trackingMouse = TrackMouseEvent(&track) != FALSE;
            }
            return 0;
        case WM_MOUSELEAVE:
            c.trackingMouse = false;
            settingswin::onMouseLeave(model);
            return 0;
        case WM_LBUTTONDOWN:
            SetFocus(window);
            settingswin::onLeftButtonDown(model, xDip(lParam, window), yDip(lParam, window),
                                          {(wParam & MK_SHIFT) != 0, (wParam & MK_CONTROL) != 0, false});
            return 0;
        case WM_LBUTTONUP: settingswin::onLeftButtonUp(model, xDip(lParam, window), yDip(lParam, window)); return 0;
        case WM_LBUTTONDBLCLK:
            settingswin::onLeftDoubleClick(model, xDip(lParam, window), yDip(lParam, window));
            return 0;
        case WM_RBUTTONDOWN:
            settingswin::onRightButtonDown(model, xDip(lParam, window), yDip(lParam, window));
            return std::nullopt;  // the default handling raises WM_CONTEXTMENU
        case WM_CONTEXTMENU: {
            const bool fromKeyboard = GET_X_LPARAM(lParam) == -1 && GET_Y_LPARAM(lParam) == -1;
            if (settingswin::onContextMenu(model, fromKeyboard)) return 0;
            return std::nullopt;
        }
        case WM_MOUSEWHEEL: {
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ScreenToClient(window, &p);
            settingswin::onMouseWheel(model, toDip(p.x, window), toDip(p.y, window), GET_WHEEL_DELTA_WPARAM(wParam));
            return 0;
        }
        case WM_CAPTURECHANGED: settingswin::onCaptureChanged(model); return 0;
        case WM_GETDLGCODE: {
            const std::int32_t code = settingswin::dialogCodeForControl(model.state.focusedControl);
            if (code != 0) return code;
            return std::nullopt;
        }
        case WM_SETCURSOR:
            if (LOWORD(lParam) == HTCLIENT) {
                POINT p;
                GetCursorPos(&p);
                ScreenToClient(window, &p);
                const bool beam = settingswin::cursorAt(model, toDip(p.x, window), toDip(p.y, window)) ==
                                  settingswin::SettingsCursor::IBeam;
                SetCursor(LoadCursorW(nullptr, beam ? IDC_IBEAM : IDC_ARROW));
                return TRUE;
            }
            return std::nullopt;
        default: return std::nullopt;
    }
}

// Key-downs and characters of the window go to it directly, never through
// IsDialogMessage. A key the window does not take is translated (so that its
// character follows) and given the default handling.
bool routeKeys(SettingsWindowContext& c, HWND window, const MSG& msg) {
    if (msg.hwnd != window) return false;
    if (msg.message == WM_KEYDOWN) {
        if (!keyDown(c, msg.wParam)) {
            TranslateMessage(&msg);
            DefWindowProcW(window, msg.message, msg.wParam, msg.lParam);
        }
        return true;
    }
    if (msg.message == WM_CHAR) {
        DispatchMessageW(&msg);
        return true;
    }
    return false;
}

}  // namespace

std::int32_t Win32SettingsHost::showPopupMenu(const std::vector<PopupMenuItem>& items,
                                              std::optional<ui::PointF> atDip) {
    if (!window) return 0;
    HMENU menu = CreatePopupMenu();
    if (!menu) return 0;
    for (const PopupMenuItem& item : items) {
        if (item.command == 0) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        const std::wstring label(item.label.begin(), item.label.end());
        AppendMenuW(menu, MF_STRING | (item.enabled ? MF_ENABLED : MF_GRAYED), static_cast<UINT_PTR>(item.command),
                    label.c_str());
    }
    POINT p{};
    if (atDip) {
        const float scale = dpiScale();
        p = {static_cast<LONG>(atDip->x * scale), static_cast<LONG>(atDip->y * scale)};
        ClientToScreen(window, &p);
    } else {
        GetCursorPos(&p);
    }
    const int chosen = static_cast<int>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, p.x, p.y, 0, window, nullptr));
    DestroyMenu(menu);
    return chosen;
}

void installSettingsInputHandlers(SettingsWindowExtensions& extensions) {
    extensions.messageHandlers.push_back(handleInput);
    extensions.inputRouters.push_back(routeKeys);
}

}  // namespace zlv::settingsgui
