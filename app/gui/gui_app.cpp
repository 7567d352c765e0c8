/*
 * Runs the tray application's window with plain Win32 calls: start-up, placement, growth, a simple
 * painted status text and the message loop. runGuiApplication lets one instance through, builds
 * GuiApp and hands a GuiStartupHost to the shell's start-up sequence, which calls back to create
 * and show the window. The window keeps a pointer to GuiApp in its user data, and mainWindowProc
 * uses it to pass messages to the lifecycle code before its own painting. Sizes are kept in DIPs
 * and multiplied by the window's DPI scale when they reach Windows.
 */
#include "app/gui/gui_app.h"
#include "app/gui/processing_glue.h"

#include <commctrl.h>

#include <exception>
#include <string>

#include "app/gui/single_instance.h"
#include "core/shell/about_box.h"
#include "core/shell/shell_startup.h"
#include "core/shell/tray_menu.h"
#include "core/util/product_version.h"
#include "core/util/text.h"
#include "ui/text_catalog.h"

namespace zlv::gui {

namespace {

constexpr float kMainWindowWidthDip = 560.0f;
constexpr float kFallbackHeightDip = 356.0f;

// Copies unit by unit, which keeps the text intact because wchar_t is 16 bits wide on Windows.
std::wstring wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

// Gives null for messages that arrive before WM_CREATE has stored the pointer; the window
// procedure must allow for that.
GuiApp* appOf(HWND window) { return reinterpret_cast<GuiApp*>(::GetWindowLongPtrW(window, GWLP_USERDATA)); }

// 96 DPI is scale 1, so 144 DPI gives 1.5. A missing window or a DPI of 0 also gives 1, which
// keeps later divisions by the scale valid.
float dpiScale(HWND window) {
    const UINT dpi = window != nullptr ? ::GetDpiForWindow(window) : 96;
    return dpi > 0 ? static_cast<float>(dpi) / 96.0f : 1.0f;
}

// Must run before the first window is created, since Windows fixes the awareness by then. The
// newer function is looked up at run time so that the program still starts where user32 does not
// export it; if it is absent or refuses, the older system-wide call is used.
void setProcessDpiAwareness() {
    using SetContextFn = BOOL(WINAPI*)(HANDLE);
    HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    auto fn = user32 != nullptr ? reinterpret_cast<SetContextFn>(reinterpret_cast<void*>(
                                      ::GetProcAddress(user32, "SetProcessDpiAwarenessContext")))
                                : nullptr;
    if (fn == nullptr || !fn(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)))) ::SetProcessDPIAware();
}

void stripFrameStyles(HWND window) {
    const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
    const LONG_PTR stripped = style & ~static_cast<LONG_PTR>(WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX | WS_SYSMENU);
    // Windows caches the frame, so a changed style needs SWP_FRAMECHANGED to take effect. A second
    // call finds nothing left to clear and skips this.
    if (stripped != style) {
        ::SetWindowLongPtrW(window, GWL_STYLE, stripped);
        ::SetWindowPos(window, nullptr, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    // Passing FALSE returns this window's own copy of the menu, so the deletions do not touch
    // other windows.
    if (HMENU menu = ::GetSystemMenu(window, FALSE)) {
        ::DeleteMenu(menu, SC_CLOSE, MF_BYCOMMAND);
        ::DeleteMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND);
        ::DeleteMenu(menu, SC_SIZE, MF_BYCOMMAND);
    }
}

// Tries the monitor that holds the taskbar, then the primary work area, then the full primary
// screen, so the caller gets a rectangle even when the shell does not answer.
RECT taskbarWorkArea() {
    APPBARDATA bar{};
    bar.cbSize = sizeof bar;
    if (::SHAppBarMessage(ABM_GETTASKBARPOS, &bar)) {
        HMONITOR monitor = ::MonitorFromRect(&bar.rc, MONITOR_DEFAULTTONEAREST);
        MONITORINFO info{};
        info.cbSize = sizeof info;
        if (monitor != nullptr && ::GetMonitorInfoW(monitor, &info)) return info.rcWork;
    }
    RECT work{};
    if (::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) return work;
    return RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
}

// The saved position kept inside the work area, or the bottom-right corner
// of the taskbar's monitor, 16 DIPs from its edges.
void placeMainWindow(GuiApp& app, HWND window, int width, int height) {
    const RECT work = taskbarWorkArea();
    const int W = std::max<int>(0, work.right - work.left);
    const int H = std::max<int>(0, work.bottom - work.top);
    // A width or height of zero or less falls back to 700 by 520, or to the work area if that is
    // smaller.
    int cx = width > 0 ? width : std::min(W > 0 ? W : 700, 700);
    int cy = height > 0 ? height : std::min(H > 0 ? H : 520, 520);
    if (W > 0) cx = std::min(cx, W);
    if (H > 0) cy = std::min(cy, H);
    int x = 0;
    int y = 0;
    const auto& s = app.model.settings;
    if (s.mainWindowPosValid) {
        // The inner max keeps the upper bound from falling below the left edge when the window is
        // as wide as the work area. With a work area of 0 to 1920 and a width of 560, a saved x of
        // 3000 becomes 1360.
        x = std::min(std::max<int>(s.mainWindowX, work.left), std::max<int>(work.left, work.right - cx));
        y = std::min(std::max<int>(s.mainWindowY, work.top), std::max<int>(work.top, work.bottom - cy));
    } else {
        const int margin0 = std::max(0, static_cast<int>(dpiScale(window) * 16.0f));
        // The margin shrinks when the window nearly fills the work area: with 580 pixels for a
        // width of 560 it is 10 instead of 16, which centres the window.
        const int margin = std::min({margin0, std::max(0, (W - cx) / 2), std::max(0, (H - cy) / 2)});
        const int candX = work.right - margin0 - width;
        const int candY = work.bottom - margin0 - height;
        // At scale 1, a 560 by 356 window in a 1920 by 1040 work area lands at 1344, 668.
        x = std::min(std::max<int>(candX, work.left + margin), std::max<int>(work.left + margin, work.right - margin - cx));
        y = std::min(std::max<int>(candY, work.top + margin), std::max<int>(work.top + margin, work.bottom - margin - cy));
    }
    ::SetWindowPos(window, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Lays the model out at the fixed design width and falls back to 356 DIPs when it reports no
// height.
float neededHeightDip(GuiApp& app) {
    const float needed = app.model.relayout(kMainWindowWidthDip);
    return needed > 0 ? needed : kFallbackHeightDip;
}

// Grows the window when its content needs more height; never shrinks it.
void growWindow(GuiApp& app) {
    HWND window = app.effects.window();
    // A minimized window is left alone, because its rectangle is not that of its normal size.
    if (window == nullptr || !::IsWindow(window) || ::IsIconic(window)) return;
    const float needed = neededHeightDip(app);
    RECT client{};
    RECT frame{};
    const float scale = dpiScale(window);
    if (!::GetClientRect(window, &client) || !::GetWindowRect(window, &frame) || scale <= 0) return;
    // The client height is turned into DIPs before the comparison: 534 pixels at scale 1.5 are 356
    // DIPs.
    if (needed <= static_cast<float>(client.bottom - client.top) / scale) return;
    const int cx = frame.right - frame.left;
    // SetWindowPos takes the outer size, so the frame's share, window height minus client height,
    // is added. At scale 1.5, 400 DIPs with a 45 pixel frame give 645.
    const int cy = static_cast<int>(scale * needed) + ((frame.bottom - frame.top) - (client.bottom - client.top));
    const RECT work = taskbarWorkArea();
    const int W = std::max<int>(0, work.right - work.left);
    const int H = std::max<int>(0, work.bottom - work.top);
    const int w = W > 0 ? std::min(cx, W) : cx;
    const int h = H > 0 ? std::min(cy, H) : cy;
    // Growing keeps the top-left corner where it can and moves the window up or left when it would
    // leave the work area.
    const int x = std::min(std::max<int>(frame.left, work.left), std::max<int>(work.left, work.right - w));
    const int y = std::min(std::max<int>(frame.top, work.top), std::max<int>(work.top, work.bottom - h));
    if (x == frame.left && y == frame.top && w == cx && h == frame.bottom - frame.top) return;
    ::SetWindowPos(window, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The shell's start-up sequence calls this class for whatever needs Windows. It holds a reference
// to GuiApp, which must therefore outlive it.
class GuiStartupHost final : public shell::StartupHost {
public:
    explicit GuiStartupHost(GuiApp& app) : app_(app) {}

    // Explorer broadcasts this message when it creates the taskbar again, which is when tray icons
    // have to be added anew.
    std::uint32_t registerTaskbarCreatedMessage() override { return ::RegisterWindowMessageW(L"TaskbarCreated"); }
    std::uint32_t processId() const override { return ::GetCurrentProcessId(); }

    bool createMainWindow() override {
        HINSTANCE instance = ::GetModuleHandleW(nullptr);
        // LR_SHARED leaves the icon in the system's ownership, so nothing here destroys it.
        HICON icon = static_cast<HICON>(
            ::LoadImageW(instance, MAKEINTRESOURCEW(shell::kIconApplication), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = mainWindowProc;
        wc.hInstance = instance;
        wc.hIcon = icon;
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kMainWindowClass;
        ::RegisterClassExW(&wc);

        const float height = neededHeightDip(app_);
        // The DIP sizes are used as pixels at first, because the window's DPI is known only once
        // it exists; placeMainWindow then sets the scaled size. The last argument carries GuiApp
        // to WM_CREATE.
        HWND window = ::CreateWindowExW(0, kMainWindowClass, app_.title.c_str(), WS_CAPTION, CW_USEDEFAULT,
                                        CW_USEDEFAULT, static_cast<int>(kMainWindowWidthDip), static_cast<int>(height),
                                        nullptr, nullptr, instance, &app_);
        if (window == nullptr) return false;
        stripFrameStyles(window);
        app_.model.logUiLifecycle("main window created", false);
        if (icon != nullptr) {
            ::SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
            ::SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
        }
        const float scale = dpiScale(window);
        placeMainWindow(app_, window, static_cast<int>(scale * kMainWindowWidthDip), static_cast<int>(scale * height));

        app_.tooltip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr,
                                         instance, nullptr);
        // The window works without a tooltip, so a failure here does not stop the start-up.
        if (app_.tooltip != nullptr) {
            ::SetWindowPos(app_.tooltip, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            ::SendMessageW(app_.tooltip, TTM_ACTIVATE, TRUE, 0);
            TTTOOLINFOW tool{};
            tool.cbSize = sizeof tool;
            // A tracking tooltip appears where and when the program says, not by the control's own
            // hover timing.
            tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
            tool.hwnd = window;
            tool.uId = 1;
            wchar_t empty[] = L"";
            tool.lpszText = empty;
            ::SendMessageW(app_.tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
            ::SendMessageW(app_.tooltip, TTM_SETMAXTIPWIDTH, 0, 320);
        }
        return true;
    }

    void showMainWindow() override { app_.effects.showWindow(); }

    void startProcessing(bool automatic) override {
        // Calling an empty std::function would throw, so a hook that was not set is skipped.
        if (startProcessingHook) startProcessingHook(automatic);
    }
    void startIdentityProbe() override {
        if (identityProbeHook) identityProbeHook();
    }

    std::function<void(bool)> startProcessingHook;
    std::function<void()> identityProbeHook;

private:
    GuiApp& app_;
};

// BeginPaint and EndPaint must run as a pair: they mark the area as painted, and without them
// Windows would keep sending WM_PAINT.
void paintPlaceholder(GuiApp& app, HWND window) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(window, &ps);
    RECT client{};
    ::GetClientRect(window, &client);
    HBRUSH brush = ::CreateSolidBrush(app.model.lightTheme ? RGB(250, 250, 250) : RGB(32, 32, 32));
    ::FillRect(dc, &client, brush);
    ::DeleteObject(brush);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, app.model.lightTheme ? RGB(20, 23, 28) : RGB(240, 240, 240));
    const std::wstring state = wide(shell::trayTipText(app.model.status.armed, app.model.language()));
    RECT text = client;
    text.left += 16;
    text.top += 16;
    ::DrawTextW(dc, state.c_str(), -1, &text, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
    ::EndPaint(window, &ps);
}

}  // namespace

// effects is declared before model in GuiApp, so it is already built when model takes it. attach
// then closes the loop in the other direction.
GuiApp::GuiApp() : model(effects, "ru") { effects.attach(model); }

void showAboutBox(GuiApp& app) {
    const std::string version =
        shell::aboutVersionText(core::productVersionText(), shell::kProductBuildStamp);
    app.effects.showMessageBox(shell::aboutBoxSpec(app.model.language(), version));
}

// After a caught exception the message still gets Windows' default handling. The catch blocks look
// the window's pointer up again because app belongs to the try block.
LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        if (message == WM_CREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            auto* app = static_cast<GuiApp*>(create->lpCreateParams);
            ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(app));
            // The effects must know the window early, since messages can arrive before
            // CreateWindowExW returns.
            if (app != nullptr) app->effects.setWindow(window);
            stripFrameStyles(window);
            return 0;
        }
        GuiApp* app = appOf(window);
        if (app == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
        LRESULT result = 0;
        // The lifecycle code comes first, and a message it claims does not reach the painting
        // below.
        if (handleLifecycleMessage(*app, window, message, wParam, lParam, result)) return result;
        if (message == WM_PAINT) {
            paintPlaceholder(*app, window);
            return 0;
        }
        // paintPlaceholder fills the whole client area, so erasing it beforehand would only cause
        // flicker.
        if (message == WM_ERASEBKGND) return 1;
    } catch (const std::exception& e) {
        if (GuiApp* app = appOf(window)) app->model.logInfo(std::string("window procedure exception: ") + e.what());
    } catch (...) {
        if (GuiApp* app = appOf(window)) app->model.logInfo("window procedure exception");
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// The order matters: DPI awareness and the common controls come before the first window, and the
// single-instance check before GuiApp is built.
int runGuiApplication() {
    setProcessDpiAwareness();
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = 0x40FF;  // the Windows-95 and the standard classes
    ::InitCommonControlsEx(&controls);

    // Lives until the function returns, so it spans the whole message loop.
    const SingleInstance instance;
    const std::wstring title = wide(ui::uiText(0, "ru"));
    if (!instance.first()) {
        handOverToRunningInstance(title);
        return 0;
    }

    int exitCode = 0;
    try {
        // The callbacks below keep raw pointers into this object, so it has to stay at one address
        // until the loop has ended.
        auto app = std::make_unique<GuiApp>();
        app->title = title;
        app->effects.relayoutHost = [a = app.get()] { growWindow(*a); };
        GuiStartupHost host(*app);
        // Processing control: bridge events, timers, Start/Stop, start at
        // launch and the identity probe.
        installProcessingControl(*app);
        host.startProcessingHook = [m = &app->model](bool automatic) { m->startProcessing(automatic); };
        host.identityProbeHook = [m = &app->model] { m->startIdentityProbe(); };
        if (!shell::runShellStartup(app->model, host)) {
            app->model.shutdown();
            return 0;
        }
        MSG msg;
        // GetMessageW returns 0 for WM_QUIT and -1 on an error; the comparison ends the loop for
        // both.
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        // WM_QUIT carries the code given to PostQuitMessage in wParam.
        exitCode = static_cast<int>(msg.wParam);
        app->model.shutdown();  // already done at WM_DESTROY; covers a loop left otherwise
    } catch (const std::exception& e) {
        ::MessageBoxW(nullptr, wide(core::utf8ToWide(e.what())).c_str(), L"Zelvane", MB_ICONERROR | MB_OK);
        exitCode = 0;
    }
    return exitCode;
}

}  // namespace zlv::gui
