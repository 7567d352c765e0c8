#pragma once
// Where the main window goes and how it grows, in pixels, worked out from
// the work area of the taskbar's monitor. The Win32 layer reads the work
// area and moves the window; the arithmetic lives here.

#include <cstdint>
#include <optional>

namespace zlv::shell {

struct PixelRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
    bool operator==(const PixelRect&) const = default;
};

struct PixelPoint {
    std::int32_t x = 0, y = 0;
};

// The main window is laid out for this width (DIPs); a layout without a
// content height needs kMainWindowFallbackHeight.
inline constexpr float kMainWindowWidthDip = 560.0f;
inline constexpr float kMainWindowFallbackHeight = 356.0f;

// The initial rectangle for a window of width × height pixels (0 or less:
// up to 700 × 520): a saved position kept inside the work area, else the
// bottom-right corner, 16 DIPs from the edges.
PixelRect placeMainWindow(const PixelRect& work, std::int32_t width, std::int32_t height, float dpiScale,
                          std::optional<PixelPoint> saved);

// The window rectangle whose client is `neededDip` high (kept inside the
// work area): taller for content that needs more room, lower again once it
// needs less (a message box or card closed); none when nothing would change.
std::optional<PixelRect> fittedMainWindowRect(const PixelRect& window, std::int32_t clientHeight, float dpiScale,
                                              float neededDip, const PixelRect& work);

// The minimum tracking size: 560 DIPs by the needed height.
PixelPoint mainWindowMinTrackSize(float dpiScale, float contentHeightDip);

}  // namespace zlv::shell
