#pragma once
// Points and rectangles in device-independent units (1/96 inch), the one
// unit every window lays out and draws in.

namespace zlv::ui {

struct PointF {
    float x = 0, y = 0;
    bool operator==(const PointF&) const = default;
};

struct RectF {
    float left = 0, top = 0, right = 0, bottom = 0;
    // Only a rectangle with area counts.
    bool counts() const { return right > left && bottom > top; }
    // Edges included.
    bool contains(float x, float y) const { return counts() && x >= left && x <= right && y >= top && y <= bottom; }
    float width() const { return right - left; }
    float height() const { return bottom - top; }
    PointF centre() const { return {(left + right) * 0.5f, (top + bottom) * 0.5f}; }
    bool operator==(const RectF&) const = default;
};

}  // namespace zlv::ui
