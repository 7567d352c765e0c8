#pragma once
// The custom drop-down lists: which controls they are, the geometry of an
// open list, the row under a point and the open/highlight/select state
// machine. Drawing and the commit consequences live with the window.

#include <cstdint>

#include "ui/geometry.h"

namespace zlv::settingswin {

using ui::RectF;

// Edges included; an empty rectangle holds no point.
inline bool pointInRect(const RectF& r, float x, float y) { return r.contains(x, y); }

bool isDropDownListControl(std::int32_t id);  // 12-14, 50-53, 55-61, 75, 83, 85, 86, 105
bool isFolderPageDropDown(std::int32_t id);   // 12-14
bool isConsoleDropDown(std::int32_t id);      // 50-53, 55, 56
float rowHeightForControl(std::int32_t id);   // 28 for the console lists, else 32

struct DropDownListGeometry {
    RectF rect;
    bool flipped = false;  // opens above the box
    float rowHeight = 32;
};

// Below the box, or above it when it would pass the anchor's bottom; every
// item is always shown (no scrolling inside a list).
DropDownListGeometry listRowGeometry(const RectF& box, const RectF& anchor, std::int32_t count, float rowHeight);
// The row under a point, or -1.
std::int32_t listIndexAtPoint(const DropDownListGeometry& geometry, std::int32_t count, float x, float y);

enum class DropDownCommand : std::int32_t {
    Toggle = 0,
    Close = 1,
    Choose = 2,
    Up = 3,
    Down = 4,
    Accept = 5,
    Cancel = 6,
    Open = 7,
};

struct DropDownListState {
    std::int32_t selected = 0;
    std::int32_t highlighted = 0;
    bool open = false;
    std::int32_t count = 0;
    bool committed = false;  // output: a selection was made (also of the same item)
};

DropDownListState applyDropDownCommand(DropDownListState state, DropDownCommand command, std::int32_t rowIndex = -1);

// The first scroll rule of the window: 0 below 0, at most content - visible.
float clampScrollOffset(float offset, float contentHeight, float visibleHeight);

}  // namespace zlv::settingswin
