/*
 * Adapts the custom-drawn windows to the desktop: DPI awareness, work area, frame look and mouse
 * positions. The setup functions try the preferred system call first and report or fall back when
 * it is refused. The two point functions divide client pixels by the window's DPI scale, so their
 * callers can compare the result with layout in DIPs.
 */
#include "app/win32/window_helpers.h"

#include <dwmapi.h>
#include <shellapi.h>
#include <windowsx.h>

#include "app/win32/d2d_renderer.h"

namespace zlv::win32 {
namespace {

// Finds the function at run time, so the program still starts where user32 lacks it; the result is
// then null. F must match the real signature, since the cast checks nothing.
template <typename F>
F user32Proc(const char* name) {
    HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(user32, name))) : nullptr;
}

shell::PixelRect fromRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

}  // namespace

// Call before creating any window, as Windows expects awareness to be set first.
DpiAwareness enableDpiAwareness() {
    using SetContextFn = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    if (auto setContext = user32Proc<SetContextFn>("SetProcessDpiAwarenessContext")) {
        if (setContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return DpiAwareness::PerMonitorV2;
        if (setContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE)) return DpiAwareness::PerMonitor;
    }
    using SetAwareFn = BOOL(WINAPI*)();
    if (auto setAware = user32Proc<SetAwareFn>("SetProcessDPIAware")) {
        if (setAware()) return DpiAwareness::System;
    }
    return DpiAwareness::Unchanged;
}

shell::PixelRect taskbarWorkArea() {
    APPBARDATA bar{};
    bar.cbSize = sizeof(bar);
    if (::SHAppBarMessage(ABM_GETTASKBARPOS, &bar) != 0) {
        // bar.rc is the taskbar's own rectangle; it serves only to find the monitor, whose rcWork
        // leaves the bar out.
        if (HMONITOR monitor = ::MonitorFromRect(&bar.rc, MONITOR_DEFAULTTONEAREST)) {
            MONITORINFO info{};
            info.cbSize = sizeof(info);
            if (::GetMonitorInfoW(monitor, &info)) return fromRect(info.rcWork);
        }
    }
    RECT work{};
    if (::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) return fromRect(work);
    return {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
}

FrameThemeResult applyWindowFrameTheme(HWND window, bool dark) {
    FrameThemeResult result;
    if (window == nullptr) return result;
    auto set = [&](DWORD attribute, DWORD value) {
        // A DWM that doesn't know an attribute returns a failure code, which becomes false here.
        return SUCCEEDED(::DwmSetWindowAttribute(window, attribute, &value, sizeof(value)));
    };
    result.darkModeApplied = set(20, dark ? 1 : 0);  // DWMWA_USE_IMMERSIVE_DARK_MODE
    result.roundCornersApplied = set(33, 2);         // DWMWA_WINDOW_CORNER_PREFERENCE: round
    // DWMWA_SYSTEMBACKDROP_TYPE: main window. A backdrop only shows through
    // with composition on; a DWM that accepts the value without composing
    // (Wine) would leave a transparent, black window.
    BOOL composing = FALSE;
    const bool composition = SUCCEEDED(::DwmIsCompositionEnabled(&composing)) && composing;
    // set comes first so that the attribute is sent even with composition off; only the reported
    // flag is then false.
    result.backdropApplied = set(38, 2) && composition;
    set(35, RGB(254, 114, 0));  // DWMWA_CAPTION_COLOR
    set(36, RGB(20, 23, 28));   // DWMWA_TEXT_COLOR
    return result;
}

DipPoint clientPointDip(HWND window, LPARAM lParam) {
    const float scale = windowDpiScale(window);
    // The macros keep the sign, as a captured mouse can be left of or above the client area: at
    // scale 1.5, x = -30 gives -20, not a huge positive number.
    return {static_cast<float>(GET_X_LPARAM(lParam)) / scale, static_cast<float>(GET_Y_LPARAM(lParam)) / scale};
}

// For messages whose lParam holds no point, such as WM_SETCURSOR. It reads where the cursor is
// now, not where it was when the message arose.
DipPoint cursorPointDip(HWND window) {
    POINT p{};
    ::GetCursorPos(&p);
    ::ScreenToClient(window, &p);
    const float scale = windowDpiScale(window);
    return {static_cast<float>(p.x) / scale, static_cast<float>(p.y) / scale};
}

}  // namespace zlv::win32
