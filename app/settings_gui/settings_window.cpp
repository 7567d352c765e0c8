/*
 * Runs the settings window as a modal window: it is placed on the owner's monitor, the owner is
 * disabled, and a nested message loop turns until the model reports closing. The window procedure
 * finds its context through the window's user data, offers input to the message-box overlay, then
 * to the registered handlers, and handles the rest itself by calling the model. The notifiers
 * reach the open window through one global handle and pass text as heap payloads that the
 * receiving case frees. The model must be opened before the window is created, and the context
 * must outlive the window.
 */
#include "app/settings_gui/settings_window.h"


#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/settings_gui/settings_messages.h"
#include "app/settings_gui/settings_renderer.h"
#include "app/settings_gui/settings_window_context.h"
#include "app/win32/d2d_renderer.h"
#include "core/settings_window/painter.h"
#include "core/settings_window/placement.h"
#include "core/settings_window/settings_window_model.h"
#include "core/util/text.h"
#include "ui/text_catalog.h"

namespace zlv::settingsgui {
namespace {

using settingswin::SettingsTimer;

// The one open window. It is set after creation succeeds and cleared on WM_DESTROY, so a notifier
// called outside that span finds null and does nothing. It has no lock, hence the GUI thread rule.
HWND g_settingsWindow = nullptr;

// Copies unit by unit: wchar_t is 16 bits on Windows, so surrogate pairs pass through unchanged.
std::wstring wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

using win32::windowDpiScale;

namespace {

// Falls back from a live window to the cursor's monitor and then to the primary one, so a null or
// destroyed owner still gives a usable monitor.
HMONITOR referenceMonitor(HWND reference) {
    if (reference && IsWindow(reference)) return MonitorFromWindow(reference, MONITOR_DEFAULTTONEAREST);
    POINT cursor;
    if (GetCursorPos(&cursor)) return MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST);
    return MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
}

settingswin::WorkArea monitorWorkArea(HMONITOR monitor) {
    MONITORINFO info{};
    // GetMonitorInfoW fails unless the size is filled in first.
    info.cbSize = sizeof(info);
    RECT r{};
    if (monitor && GetMonitorInfoW(monitor, &info)) {
        r = info.rcWork;
    } else if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0)) {
        r = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    // A WorkArea holds edges, not sizes: a 1920 by 1080 screen with a 40-pixel taskbar at the
    // bottom gives 0, 0, 1920, 1040. WindowBounds, by contrast, takes x, y, width and height.
    return {r.left, r.top, r.right, r.bottom};
}

// A live window answers with its own DPI; otherwise the monitor is asked, and any failure counts
// as 100 %. A monitor at 144 DPI gives 144 / 96 = 1.5.
float dpiScaleForWindow(HWND window, HMONITOR monitor) {
    if (window && IsWindow(window)) return windowDpiScale(window);
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    // Looked up at run time because older Windows versions lack this function, and a static import
    // would stop the program from loading there. The lookup runs once, and the library stays
    // loaded because the pointer is kept.
    static const GetDpiForMonitorFn query = [] {
        HMODULE shcore = GetModuleHandleW(L"shcore.dll");
        if (!shcore) shcore = LoadLibraryW(L"shcore.dll");
        return shcore ? reinterpret_cast<GetDpiForMonitorFn>(
                            reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                      : nullptr;
    }();
    if (!query || !monitor) return 1.0f;
    UINT x = 96, y = 96;
    if (FAILED(query(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) || x == 0) return 1.0f;
    return static_cast<float>(x) / 96.0f;
}

// Used both to compute the frame and to create the window; if the two differed, the computed outer
// size would not fit the real frame. Without WS_VISIBLE the window stays hidden until ShowWindow,
// after sizing and renderer setup.
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME;

// Works from the client size outwards. If a client of 800 by 600 has a frame of 8 pixels at the
// sides and bottom and 31 on top, the adjusted rectangle is -8, -31, 808, 608, so the outer size
// is 816 by 639.
settingswin::WindowBounds computeSettingsWindowRect(HWND owner, float scale) {
    scale = settingswin::usableScale(scale);
    RECT outer{0, 0, settingswin::scaledClientWidth(scale), settingswin::scaledClientHeight(scale)};
    AdjustWindowRectEx(&outer, kStyle, FALSE, kExStyle);
    const std::int32_t width = outer.right - outer.left;
    const std::int32_t height = outer.bottom - outer.top;
    const settingswin::WorkArea work = monitorWorkArea(referenceMonitor(owner));
    std::optional<settingswin::WindowBounds> ownerBounds;
    RECT o;
    if (owner && IsWindow(owner) && GetWindowRect(owner, &o)) {
        ownerBounds = settingswin::WindowBounds{o.left, o.top, o.right - o.left, o.bottom - o.top};
    }
    return settingswin::centreSettingsWindow(width, height, ownerBounds, work, scale);
}

// Fits `requested`, or the window's present rectangle when that is null, into the work area.
// Z-order and activation are left alone, so a DPI change does not pull the window forward.
void placeSettingsWindow(HWND window, HWND owner, const RECT* requested) {
    if (!window) return;
    HWND reference = owner ? owner : window;
    const HMONITOR monitor = referenceMonitor(reference);
    const float scale = dpiScaleForWindow(reference, monitor);
    RECT r;
    if (requested) {
        r = *requested;
    } else if (!GetWindowRect(window, &r)) {
        return;
    }
    const settingswin::WindowBounds fitted =
        settingswin::fitWindowToWorkArea({r.left, r.top, r.right - r.left, r.bottom - r.top}, monitorWorkArea(monitor),
                                         settingswin::screenMarginForScale(scale));
    SetWindowPos(window, nullptr, fitted.x, fitted.y, fitted.width, fitted.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

namespace {

// Null before WM_NCCREATE has stored the pointer and again after WM_DESTROY has cleared it;
// handle() must expect both.
SettingsWindowContext* contextOf(HWND window) {
    return reinterpret_cast<SettingsWindowContext*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// endFrame is called only for a frame that began. The overlay is painted last so that it lies over
// the pages.
void paint(SettingsWindowContext& c) {
    if (!c.rendererReady) return;
    ui::Canvas* canvas = c.renderer->beginFrame();
    if (!canvas) return;
    settingswin::paintSettingsWindow(c.model, *canvas);
    paintSettingsOverlay(c, *canvas);
    c.renderer->endFrame();
}

void freeIfPayload(UINT message, LPARAM lParam) { freeSettingsPayload(message, lParam); }

LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // CreateWindowExW delivers this before WM_CREATE, so the model's host already has its window
    // handle when onCreate runs.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* context = static_cast<SettingsWindowContext*>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(context));
        if (context) context->host.window = window;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    SettingsWindowContext* c = contextOf(window);
    // Some messages arrive before WM_NCCREATE or after WM_DESTROY. There is no model to take them,
    // but a heap payload must still be freed, and a close destroys the window directly.
    if (!c) {
        freeIfPayload(message, lParam);
        if (message == WM_CLOSE) {
            DestroyWindow(window);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    settingswin::SettingsWindowModel& model = c->model;
    settingswin::SettingsWindowState& s = model.state;
    switch (message) {
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_MOUSEWHEEL:
        case WM_KEYDOWN:
        case WM_CHAR:
            if (overlayTakesMessage(*c, window, message, wParam, lParam)) return 0;
            break;
        case WM_SETCURSOR:
            // TRUE ends the cursor handling; otherwise DefWindowProcW could replace the cursor the
            // box has just set.
            if (overlayTakesMessage(*c, window, message, wParam, lParam)) return TRUE;
            break;
        default: break;
    }
    if (auto answer = dispatchSettingsMessage(*c, window, message, wParam, lParam)) return *answer;
    switch (message) {
        case WM_CREATE: model.onCreate(); return 0;
        case WM_DESTROY:
            // The user data is cleared last, so that later messages such as WM_NCDESTROY no longer
            // reach the context.
            unregisterSettingsOverlay(*c, window);
            model.onDestroy();
            if (g_settingsWindow == window) g_settingsWindow = nullptr;
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            c->host.window = nullptr;
            return 0;
        case WM_SIZE:
            // Sizes that arrive before the renderer is ready are dropped here; runSettingsWindow
            // passes the current client size once initialisation succeeds.
            if (c->rendererReady) c->renderer->resize(LOWORD(lParam), HIWORD(lParam));
            model.relayoutPages();
            model.host().invalidate();
            return 0;
        case WM_PAINT: {
            // BeginPaint validates the update region even when paint() draws nothing. Without it
            // Windows would keep sending WM_PAINT to a window whose renderer failed.
            PAINTSTRUCT ps;
            BeginPaint(window, &ps);
            paint(*c);
            EndPaint(window, &ps);
            return 0;
        }
        // Reports the background as erased, so nothing is filled in between frames and the window
        // does not flicker.
        case WM_ERASEBKGND: return 1;
        // Cursor, mouse and keys: settings_input_glue.cpp.
        case WM_COMMAND:
            // IsDialogMessageW in the modal loop turns Escape into this command, so Escape asks
            // the model to close just as WM_CLOSE does.
            if (LOWORD(wParam) == IDCANCEL) {
                model.requestClose();
                return 0;
            }
            break;
        case WM_CLOSE: model.requestClose(); return 0;
        case WM_TIMER:
            if (wParam == static_cast<WPARAM>(SettingsTimer::CaretBlink) ||
                wParam == static_cast<WPARAM>(SettingsTimer::AutoClose)) {
                model.onTimer(static_cast<SettingsTimer>(wParam));
                return 0;
            }
            break;
        case kMsgAppStatus: {
            // Takes ownership of the sender's payload, so it is freed even if the model throws.
            std::unique_ptr<AppStatusMessage> payload(reinterpret_cast<AppStatusMessage*>(lParam));
            if (payload) model.onAppStatus(wParam != 0, payload->status, payload->detail);
            return 0;
        }
        case kMsgFolderCheck: {
            std::unique_ptr<AppStatusMessage> payload(reinterpret_cast<AppStatusMessage*>(lParam));
            if (payload) model.onFolderCheck(wParam != 0, payload->status, payload->detail);
            return 0;
        }
        case kMsgBusy: model.onBusyChanged(wParam != 0, lParam != 0); return 0;
        case kMsgWorkerDone: {
            std::unique_ptr<std::function<void()>> done(reinterpret_cast<std::function<void()>*>(lParam));
            // While closing, the completion is dropped without being run, but the unique_ptr still
            // frees it.
            if (done && *done && !s.closing) (*done)();
            return 0;
        }
        case WM_DPICHANGED: {
            RECT* suggested = reinterpret_cast<RECT*>(lParam);
            RECT own;
            // Without a suggested rectangle, the window's present one is fitted instead.
            if (!suggested && GetWindowRect(window, &own)) suggested = &own;
            if (suggested) placeSettingsWindow(window, c->owner, suggested);
            model.relayoutPages();
            model.host().invalidate();
            return 0;
        }
        default: break;
    }
    // A payload message nobody took (no handler registered) is freed here.
    freeIfPayload(message, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

// C++ exceptions must not leave a callback that Windows calls, so they end here and the message
// gets default handling.
LRESULT CALLBACK settingsWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        return handle(window, message, wParam, lParam);
    } catch (...) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

bool registerSettingsClass(HINSTANCE instance) {
    static bool registered = false;
    if (registered) return true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive at all; the redraw styles repaint the
    // whole client area when its size changes.
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = settingsWindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon =
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(101), IMAGE_ICON, 0, 0, LR_SHARED | LR_DEFAULTSIZE));
    wc.lpszClassName = kSettingsWindowClass;
    // An existing class counts as success. After any other failure `registered` stays false, so
    // the next opening tries again.
    registered = RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return registered;
}

}  // namespace

HWND settingsWindowHandle() { return g_settingsWindow; }

bool runSettingsWindow(HWND owner, core::AppSettings& settings, const settingswin::SettingsWindowOptions& options) {
    if (g_settingsWindow && IsWindow(g_settingsWindow)) {
        SetForegroundWindow(g_settingsWindow);
        return false;
    }
    auto context = std::make_unique<SettingsWindowContext>();
    context->owner = owner;
    context->host.logLine = options.onLog;
    settingswin::SettingsWindowModel& model = context->model;
    // Opened before CreateWindowExW, because WM_CREATE calls the model from inside that call and
    // the title needs the model's language.
    model.open(owner, settings, options, settingswin::nextSettingsSessionSerial());

    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!registerSettingsClass(instance)) return false;
    // Comes after class registration, so that an early return cannot leave the owner disabled; the
    // failure path below enables it again.
    if (owner) EnableWindow(owner, FALSE);
    const HMONITOR monitor = referenceMonitor(owner);
    const settingswin::WindowBounds bounds = computeSettingsWindowRect(owner, dpiScaleForWindow(owner, monitor));
    const std::wstring title = wide(ui::uiText(122, model.language()));
    HWND window = CreateWindowExW(kExStyle, kSettingsWindowClass, title.c_str(), kStyle, bounds.x, bounds.y,
                                  bounds.width, bounds.height, owner, nullptr, instance, context.get());
    if (!window) {
        if (owner) EnableWindow(owner, TRUE);
        return false;
    }
    model.applySettingsTheme();
    g_settingsWindow = window;
    if (HICON icon = reinterpret_cast<HICON>(GetClassLongPtrW(window, GCLP_HICON))) {
        SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
    // The client size of its DPI whatever the frame, as far as the
    // monitor's work area has room for it: on a smaller one the window
    // takes the work area and the pages scroll.
    {
        // Now the window's own scale and real client area are known. The first bounds came from
        // the owner's scale and a computed frame, and either may differ from what Windows made.
        const float scale = windowDpiScale(window);
        RECT current{};
        RECT wr{};
        if (GetClientRect(window, &current) && GetWindowRect(window, &wr)) {
            const settingswin::WindowBounds fitted = settingswin::settingsWindowForClient(
                {wr.left, wr.top, wr.right - wr.left, wr.bottom - wr.top}, current.right, current.bottom,
                settingswin::scaledClientWidth(scale), settingswin::scaledClientHeight(scale),
                monitorWorkArea(referenceMonitor(owner ? owner : window)), settingswin::screenMarginForScale(scale));
            SetWindowPos(window, nullptr, fitted.x, fitted.y, fitted.width, fitted.height,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        } else {
            placeSettingsWindow(window, owner, nullptr);
        }
    }
    context->rendererReady = context->renderer && context->renderer->initialise(window);
    if (!context->rendererReady) {
        MessageBoxW(window, L"Direct2D initialization failed", title.c_str(), MB_OK | MB_ICONERROR);
    } else {
        // Text was measured by estimates until here; relayoutPages below lays the pages out again
        // with DirectWrite's widths.
        context->measurer.use(context->renderer->measurer());
        RECT client;
        GetClientRect(window, &client);
        context->renderer->resize(static_cast<UINT>(client.right), static_cast<UINT>(client.bottom));
    }
    // Must follow renderer initialisation, since registration does nothing while rendererReady is
    // false.
    registerSettingsOverlay(*context, window);
    model.setBusyControlsEnabled(!model.busy());
    model.relayoutPages();
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    UpdateWindow(window);
    if (model.state.currentPage == static_cast<std::int32_t>(settingswin::SettingsPage::Testing)) {
        // Posted rather than called, so the check starts from the modal loop, after the window has
        // been shown.
        PostMessageW(window, kMsgAutomaticCheck, 0, 0);
    }

    MSG msg;
    while (!model.state.closing) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            // This nested loop has consumed the quit message, so it is posted again with its exit
            // code for the owner's loop to end too.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (got == -1) break;
        // Runs before dialog navigation, which would otherwise take keys such as Tab, the arrows
        // and Escape from the focused field.
        if (routeSettingsInput(*context, window, msg)) continue;
        if (IsWindow(window) && IsDialogMessageW(window, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    drainSettingsMessages();
    // A quit message can end the loop while the window still exists: it goes
    // first, so that no window outlives the state its user data points to.
    if (IsWindow(window)) DestroyWindow(window);
    if (g_settingsWindow == window) g_settingsWindow = nullptr;
    if (owner) {
        // Enabled before it is brought forward, as a disabled window takes no keyboard or mouse
        // input.
        EnableWindow(owner, TRUE);
        SetForegroundWindow(owner);
    }
    // Read before the reset below destroys the model along with the context.
    const bool saved = model.state.saved;
    context.reset();
    return saved;
}

// The strings are copied because the message is handled after this call returns, when the caller's
// views may have ended. A successful post hands the payload to the kMsgAppStatus case; after a
// failed one it is still ours to delete.
void notifySettingsWindowStatus(bool ok, std::string_view status, std::string_view detail) {
    HWND window = g_settingsWindow;
    if (!window) return;
    auto* payload = new AppStatusMessage{std::string(status), std::string(detail)};
    if (!PostMessageW(window, kMsgAppStatus, ok ? 1 : 0, reinterpret_cast<LPARAM>(payload))) delete payload;
}

// Sent, so the model has the result before this returns. The IsWindow test comes before the
// allocation because a send to a dead window would leave nobody to free the payload.
void notifySettingsWindowFolderCheck(bool ok, std::string_view status, std::string_view detail) {
    HWND window = g_settingsWindow;
    if (!window) return;
    if (!IsWindow(window)) return;
    auto* payload = new AppStatusMessage{std::string(status), std::string(detail)};
    SendMessageW(window, kMsgFolderCheck, ok ? 1 : 0, reinterpret_cast<LPARAM>(payload));
}

// Both flags fit in the message parameters, so no payload has to be freed if the post fails.
void notifySettingsWindowBusy(bool armed, bool starting) {
    if (HWND window = g_settingsWindow) PostMessageW(window, kMsgBusy, armed ? 1 : 0, starting ? 1 : 0);
}

}  // namespace zlv::settingsgui
