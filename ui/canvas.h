#pragma once
// The one drawing interface of every custom-drawn window.
//
// Painting code (what is drawn where, in which colour) is portable and draws
// onto a Canvas; the Win32 build implements it with Direct2D and DirectWrite
// (app/win32/d2d_renderer.h), tests with a recording canvas
// (tests/support/recording_canvas.h) that answers "which colour was drawn at
// this point".
//
// All coordinates are device-independent units (DIPs, 1/96 inch); the
// renderer maps them to pixels with its DPI scale. Every call names its own
// colour and, for text, its own format and alignment, so nothing carries
// over from one call to the next.

#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/color.h"
#include "ui/geometry.h"
#include "ui/text_measurer.h"

namespace zlv::ui {

// A range of a text drawn with other attributes than its format's.
struct TextRun {
    std::uint32_t start = 0;  // UTF-16 units
    std::uint32_t length = 0;
    std::int32_t weight = kFontWeightNormal;
    bool italic = false;
    bool underline = false;
};

enum class LineCap : std::int32_t { Flat = 0, Round = 1 };

// An open or closed figure of straight lines and cubic Bézier curves.
struct Path {
    enum class Kind : std::int32_t { Line, Bezier };
    struct Segment {
        Kind kind = Kind::Line;
        PointF c1, c2, to;  // c1, c2 only for a Bézier segment
    };
    PointF start;
    std::vector<Segment> segments;
    bool closed = false;

    static Path from(PointF p) {
        Path path;
        path.start = p;
        return path;
    }
    Path& lineTo(PointF p) {
        segments.push_back({Kind::Line, {}, {}, p});
        return *this;
    }
    Path& bezierTo(PointF c1, PointF c2, PointF p) {
        segments.push_back({Kind::Bezier, c1, c2, p});
        return *this;
    }
    Path& close() {
        closed = true;
        return *this;
    }
    // A polyline through the points (nothing with fewer than two).
    static Path polyline(const std::vector<PointF>& points);
};

inline Path Path::polyline(const std::vector<PointF>& points) {
    Path path;
    if (points.size() < 2) return path;
    path.start = points.front();
    for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
    return path;
}

class Canvas {
public:
    virtual ~Canvas() = default;

    // Pixels per DIP (the window's DPI / 96) and the drawing area in DIPs.
    virtual float dpiScale() const = 0;
    virtual float width() const = 0;
    virtual float height() const = 0;

    // Fills the whole area (an alpha of 0 leaves it transparent).
    virtual void clear(Color colour) = 0;
    virtual void fillRect(const RectF& rect, Color colour) = 0;
    virtual void strokeRect(const RectF& rect, Color colour, float strokeWidth) = 0;
    virtual void fillRoundedRect(const RectF& rect, float radiusX, float radiusY, Color colour) = 0;
    virtual void strokeRoundedRect(const RectF& rect, float radiusX, float radiusY, Color colour,
                                   float strokeWidth) = 0;
    virtual void fillEllipse(PointF centre, float radiusX, float radiusY, Color colour) = 0;
    virtual void drawLine(PointF from, PointF to, Color colour, float strokeWidth, LineCap cap = LineCap::Flat) = 0;
    // Round caps and joins draw the vector icons.
    virtual void strokePath(const Path& path, Color colour, float strokeWidth, LineCap cap = LineCap::Round) = 0;

    // Draws a text (nothing when empty) in a rectangle, clipped to it.
    virtual void drawText(std::u16string_view text, const TextFormat& format, const RectF& rect, Color colour,
                          const TextStyle& style) = 0;
    // The same with ranges in other weights, italic or underlined.
    virtual void drawStyledText(std::u16string_view text, const TextFormat& format, const RectF& rect, Color colour,
                                const TextStyle& style, const std::vector<TextRun>& runs) = 0;

    // Axis-aligned clips nest; every push has its pop.
    virtual void pushClip(const RectF& rect) = 0;
    virtual void popClip() = 0;
    // A scale about a point (a double-height preview line), until popped.
    virtual void pushScale(float scaleX, float scaleY, PointF origin) = 0;
    virtual void popTransform() = 0;

    // Measures as this canvas draws.
    virtual const TextMeasurer& measurer() const = 0;
};

}  // namespace zlv::ui
