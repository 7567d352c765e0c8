/*
 * Turns DIP sizes into pixels, places the settings window on the screen and splits a page row into
 * label and field. Scales pass through usableScale, so a zero or negative one is replaced before
 * it is multiplied. Centring and resizing only prepare a candidate rectangle; fitWindowToWorkArea
 * then decides the final size and position. No state is kept between calls.
 */
#include "core/settings_window/placement.h"

#include <algorithm>

namespace zlv::settingswin {

float usableScale(float scale) { return scale > 0 ? scale : 1.0f; }

std::int32_t screenMarginForScale(float scale) {
    // Adding 0.5 before the cast rounds to the nearest pixel: a scale of 1.25 gives 17.5 and so
    // 18.
    return std::max<std::int32_t>(1, static_cast<std::int32_t>(usableScale(scale) * 14.0f + 0.5f));
}

std::int32_t scaledClientWidth(float scale) {
    return static_cast<std::int32_t>(usableScale(scale) * kSettingsClientWidthDip + 0.5f);
}

std::int32_t scaledClientHeight(float scale) {
    return static_cast<std::int32_t>(usableScale(scale) * kSettingsClientHeightDip + 0.5f);
}

WindowBounds fitWindowToWorkArea(WindowBounds b, const WorkArea& work, std::int32_t margin) {
    const std::int32_t workWidth = std::max(0, work.right - work.left);
    const std::int32_t workHeight = std::max(0, work.bottom - work.top);
    if (b.width < 1) b.width = workWidth >= 1 && workWidth <= 700 ? workWidth : 700;
    if (b.height < 1) b.height = workHeight >= 1 && workHeight <= 520 ? workHeight : 520;
    // An empty work area cuts nothing, so the window keeps its size.
    if (workWidth > 0) b.width = std::min(b.width, workWidth);
    if (workHeight > 0) b.height = std::min(b.height, workHeight);
    const std::int32_t spareX = std::max(0, (workWidth - b.width) / 2);
    const std::int32_t spareY = std::max(0, (workHeight - b.height) / 2);
    // The margin shrinks to half the room left on the tighter axis, and both axes use the result.
    // A window 980 wide in a work area of 1000 leaves 10 on each side, so a margin of 14 becomes
    // 10.
    margin = std::min({std::max(0, margin), spareX, spareY});
    const auto place = [margin](std::int32_t pos, std::int32_t low, std::int32_t high, std::int32_t size) {
        const std::int32_t lowest = low + margin;
        // Keeps the range valid: without room to spare the window sits at the left or top edge.
        const std::int32_t highest = std::max(lowest, high - margin - size);
        return std::min(std::max(pos, lowest), highest);
    };
    b.x = place(b.x, work.left, work.right, b.width);
    b.y = place(b.y, work.top, work.bottom, b.height);
    return b;
}

WindowBounds centreSettingsWindow(std::int32_t width, std::int32_t height, const std::optional<WindowBounds>& owner,
                                  const WorkArea& work, float scale) {
    WindowBounds b{0, 0, width, height};
    if (owner) {
        b.x = owner->x + (owner->width - width) / 2;
        b.y = owner->y + (owner->height - height) / 2;
    } else {
        b.x = work.left + (work.right - work.left - width) / 2;
        b.y = work.top + (work.bottom - work.top - height) / 2;
    }
    return fitWindowToWorkArea(b, work, screenMarginForScale(scale));
}

WindowBounds settingsWindowForClient(WindowBounds window, std::int32_t clientWidth, std::int32_t clientHeight,
                                     std::int32_t wantedClientWidth, std::int32_t wantedClientHeight,
                                     const WorkArea& work, std::int32_t margin) {
    // The frame's share is kept: an outer width of 716 around a client of 700, with 875 wanted,
    // becomes 891.
    window.width += wantedClientWidth - clientWidth;
    window.height += wantedClientHeight - clientHeight;
    return fitWindowToWorkArea(window, work, margin);
}

LabelFieldRow layoutLabelFieldRow(float left, float right, float top, float height, float labelWidth, float fieldWidth,
                                  float gap) {
    LabelFieldRow row;
    const float available = right - left;
    // A label of 124, a gap of 8 and a field of 120 need 252; with less the field goes below.
    if (available >= labelWidth + gap + fieldWidth) {
        row.label = {left, top, left + labelWidth, top + height};
        row.field = {left + labelWidth + gap, top, left + labelWidth + gap + fieldWidth, top + height};
        return row;
    }
    row.stacked = true;
    row.label = {left, top, left + std::min(available, labelWidth), top + height};
    row.field = {left, top + height + 6, left + fieldWidth, top + height + 6 + height};
    return row;
}

}  // namespace zlv::settingswin
