#pragma once
// Where the settings window goes: its size at a DPI scale, centred over its
// owner (or the work area) and fitted into the monitor's work area with a
// margin; and the label-and-field row rule of the pages. Screen geometry in
// pixels; the Win32 layer supplies work areas, owner rectangles and the
// frame's size (AdjustWindowRectEx).

#include <cstdint>
#include <optional>

#include "core/settings_controls/drop_down.h"

namespace zlv::settingswin {

struct WindowBounds {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const WindowBounds&) const = default;
};

struct WorkArea {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

inline constexpr float kSettingsClientWidthDip = 700;
inline constexpr float kSettingsClientHeightDip = 560;

// A scale that is zero or negative counts as 1.
float usableScale(float scale);
// 14 DIP at the scale, rounded, at least 1 pixel.
std::int32_t screenMarginForScale(float scale);
// The client size in pixels: 700 x 560 DIP at the scale, rounded.
std::int32_t scaledClientWidth(float scale);
std::int32_t scaledClientHeight(float scale);

// Cuts the window to the work area, keeps the margin where there is room
// for it and moves the window inside. A size below 1 becomes 700 x 520 (or
// the work area's when smaller).
WindowBounds fitWindowToWorkArea(WindowBounds bounds, const WorkArea& work, std::int32_t margin);

// The window of outer size width x height centred over the owner's window
// rectangle (or the work area without one), then fitted.
WindowBounds centreSettingsWindow(std::int32_t width, std::int32_t height, const std::optional<WindowBounds>& owner,
                                  const WorkArea& work, float scale);

// The window that gives a client of wantedClientWidth x wantedClientHeight
// with the frame the window has now (its outer size less its client size),
// fitted like fitWindowToWorkArea: on a work area too small for it the
// window takes the work area's size and the pages scroll.
WindowBounds settingsWindowForClient(WindowBounds window, std::int32_t clientWidth, std::int32_t clientHeight,
                                     std::int32_t wantedClientWidth, std::int32_t wantedClientHeight,
                                     const WorkArea& work, std::int32_t margin);

struct LabelFieldRow {
    RectF label;
    RectF field;
    bool stacked = false;  // the field sits 6 DIP below the label's row
};
LabelFieldRow layoutLabelFieldRow(float left, float right, float top, float height, float labelWidth, float fieldWidth,
                                  float gap);

}  // namespace zlv::settingswin
