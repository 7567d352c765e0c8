/*
 * Pure pixel arithmetic for the main window: where it first appears, what rectangle it takes when
 * its content height changes, and how small it may be dragged. The first two size the window with
 * clampedSize and then position that size with keptInside or a margin, since a position can only
 * be bounded once the final size is known. No state is kept between calls.
 */
#include "core/shell/window_placement.h"

#include <cmath>

#include <algorithm>

namespace zlv::shell {
namespace {

struct Size {
    std::int32_t cx, cy;
};

// A size of 0 or less falls back to 700 × 520, cut to the work area: width 0 on a 600 pixel wide
// area gives 600. An empty work area sets no limit.
Size clampedSize(const PixelRect& work, std::int32_t width, std::int32_t height) {
    const std::int32_t W = std::max(0, work.width());
    const std::int32_t H = std::max(0, work.height());
    std::int32_t cx = width > 0 ? width : std::min(W > 0 ? W : 700, 700);
    std::int32_t cy = height > 0 ? height : std::min(H > 0 ? H : 520, 520);
    if (W > 0) cx = std::min(cx, W);
    if (H > 0) cy = std::min(cy, H);
    return {cx, cy};
}

// The outer max makes the left and top edges win when the window is larger than the area.
PixelPoint keptInside(const PixelRect& work, PixelPoint p, Size s) {
    return {std::min(std::max(p.x, work.left), std::max(work.left, work.right - s.cx)),
            std::min(std::max(p.y, work.top), std::max(work.top, work.bottom - s.cy))};
}

}  // namespace

PixelRect placeMainWindow(const PixelRect& work, std::int32_t width, std::int32_t height, float scale,
                          std::optional<PixelPoint> saved) {
    const Size s = clampedSize(work, width, height);
    PixelPoint p;
    if (saved) {
        p = keptInside(work, *saved, s);
    } else {
        const std::int32_t W = std::max(0, work.width());
        const std::int32_t H = std::max(0, work.height());
        const std::int32_t margin0 = std::max(0, static_cast<std::int32_t>(scale * 16.0f));
        // In a tight area the margin shrinks to half the spare room: 1000 wide in 1010 leaves 5,
        // not 16.
        const std::int32_t margin = std::min({margin0, std::max(0, (W - s.cx) / 2), std::max(0, (H - s.cy) / 2)});
        const std::int32_t candX = work.right - margin0 - width;
        const std::int32_t candY = work.bottom - margin0 - height;
        p.x = std::min(std::max(candX, work.left + margin), std::max(work.left + margin, work.right - margin - s.cx));
        p.y = std::min(std::max(candY, work.top + margin), std::max(work.top + margin, work.bottom - margin - s.cy));
    }
    return {p.x, p.y, p.x + s.cx, p.y + s.cy};
}

std::optional<PixelRect> fittedMainWindowRect(const PixelRect& window, std::int32_t clientHeight, float scale,
                                              float neededDip, const PixelRect& work) {
    if (scale <= 0) return std::nullopt;
    const float needed = neededDip > 0 ? neededDip : kMainWindowFallbackHeight;
    // Whole pixels, rounded up (a hundredth of a pixel is not a row more).
    const auto wantedClient = static_cast<std::int32_t>(std::ceil(scale * needed - 0.01f));
    if (wantedClient == clientHeight) return std::nullopt;
    const std::int32_t cx = window.width();
    // Frame height is carried over: window 395, client 356, wanted client 445 gives 484.
    const std::int32_t cy = wantedClient + (window.height() - clientHeight);
    const Size s = clampedSize(work, cx, cy);
    const PixelPoint p = keptInside(work, {window.left, window.top}, s);
    const PixelRect grown{p.x, p.y, p.x + s.cx, p.y + s.cy};
    // A window already held at the work area's limit ends here.
    if (grown == window) return std::nullopt;
    return grown;
}

// Fractions are dropped here, while fittedMainWindowRect rounds up: 450.3 gives 450 here and 451
// there.
PixelPoint mainWindowMinTrackSize(float scale, float contentHeightDip) {
    const float needed = contentHeightDip > 0 ? contentHeightDip : kMainWindowFallbackHeight;
    return {static_cast<std::int32_t>(scale * kMainWindowWidthDip), static_cast<std::int32_t>(scale * needed)};
}

}  // namespace zlv::shell
