#pragma once
// Small Win32 services shared by the custom-drawn windows.

#include <windows.h>

#include "core/shell/window_placement.h"

namespace zlv::win32 {

// Per-monitor DPI awareness v2, else v1, else system aware. Failures
// (already set, not supported) are not errors: the result says what holds.
enum class DpiAwareness { PerMonitorV2, PerMonitor, System, Unchanged };
DpiAwareness enableDpiAwareness();

// The work area of the monitor that holds the taskbar; else the system work
// area; else the whole primary screen.
shell::PixelRect taskbarWorkArea();

// The frame attributes of a custom-drawn window (dark mode, round corners,
// system backdrop, brand caption colours); best effort, each flag says
// whether DWM accepted that attribute. A null window sets nothing.
struct FrameThemeResult {
    bool darkModeApplied = false;
    bool roundCornersApplied = false;
    bool backdropApplied = false;
};
FrameThemeResult applyWindowFrameTheme(HWND window, bool dark);

// The client point of a mouse message's lParam, in DIPs.
struct DipPoint {
    float x = 0, y = 0;
};
DipPoint clientPointDip(HWND window, LPARAM lParam);
DipPoint cursorPointDip(HWND window);

}  // namespace zlv::win32
