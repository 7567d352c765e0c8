/*
 * Each drawing override turns its arguments into one DrawCall through add(), which stamps it with
 * the clip in force and appends it to calls; nothing is rasterised. The queries then read that
 * list: fillAt() walks it backwards using covers(), while the text and kind queries walk it
 * forwards. The clip stack and the transform count change as calls arrive, so a paint must push
 * and pop in matching order for the recorded clips and balanced() to mean anything. Scales are
 * recorded but not applied, so all coordinates stay as the painter passed them.
 */
#pragma once
// A Canvas for tests: records every call with its colour and rectangle and
// answers what a window painted, without a screen.
//
//   zlv::test::RecordingCanvas canvas(360, 300);
//   paintSomething(canvas, ...);
//   EXPECT_TRUE(canvas.fillAt(20, 10)->sameRgb(254, 114, 0));   // last fill wins
//   EXPECT_NE(canvas.findText(u"Start"), nullptr);
//
// Fills honour the clip that was active when they were drawn; a rounded
// rectangle's corners and an ellipse's outside are not part of it. Text is
// measured with the deterministic EstimatingTextMeasurer (or one you set).

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/canvas.h"

namespace zlv::test {

// One flat record serves all kinds; fields a kind does not use keep their defaults.
struct DrawCall {
    enum class Kind {
        Clear,
        FillRect,
        StrokeRect,
        FillRoundedRect,
        StrokeRoundedRect,
        FillEllipse,
        Line,
        StrokePath,
        Text,
        PushClip,
        PopClip,
        PushScale,
        PopTransform,
    };
    Kind kind = Kind::Clear;
    // PushScale stores its origin in left/top and its two factors in right/bottom, so there it is
    // no rectangle.
    ui::RectF rect;  // the shape's bounds (a line: its two ends as left/top, right/bottom)
    ui::Color colour;
    float strokeWidth = 0;
    // Set for rounded rectangles only; an ellipse's radii are already folded into rect.
    float radiusX = 0, radiusY = 0;
    std::u16string text;
    ui::TextFormat format;
    ui::TextStyle style;
    std::vector<ui::TextRun> runs;
    ui::LineCap cap = ui::LineCap::Flat;
    ui::Path path;
    // Empty when no clip was pushed, which differs from a clip that leaves no area.
    std::optional<ui::RectF> clip;  // the intersection of the clips pushed at the time

    bool isFill() const {
        return kind == Kind::Clear || kind == Kind::FillRect || kind == Kind::FillRoundedRect ||
               kind == Kind::FillEllipse;
    }
    // Whether a fill covers the point (clip included).
    bool covers(float x, float y) const {
        if (!isFill()) return false;
        // Edges are half-open: a clip from 10 to 20 holds x = 10 but not x = 20, so two adjoining
        // areas never both claim their shared edge.
        if (clip && !(x >= clip->left && x < clip->right && y >= clip->top && y < clip->bottom)) return false;
        if (!(x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom)) return false;
        if (kind == Kind::FillEllipse) {
            const auto c = rect.centre();
            const float rx = rect.width() / 2, ry = rect.height() / 2;
            // A flat ellipse covers nothing, and leaving here avoids dividing by zero below.
            if (rx <= 0 || ry <= 0) return false;
            const float dx = (x - c.x) / rx, dy = (y - c.y) / ry;
            return dx * dx + dy * dy <= 1.0f;
        }
        if (kind == Kind::FillRoundedRect && radiusX > 0 && radiusY > 0) {
            // The nearest point of the inner rectangle, shrunk by the radii, serves as the
            // corner's centre. With rect (0, 0, 100, 40) and radii of 10, point (1, 1) gives
            // centre (10, 10) and 0.81 + 0.81 = 1.62, outside; point (50, 1) gives centre (50, 10)
            // and 0 + 0.81, inside.
            const float cx = std::clamp(x, rect.left + radiusX, rect.right - radiusX);
            const float cy = std::clamp(y, rect.top + radiusY, rect.bottom - radiusY);
            const float dx = (x - cx) / radiusX, dy = (y - cy) / radiusY;
            return dx * dx + dy * dy <= 1.0f;
        }
        return true;
    }
};

class RecordingCanvas : public ui::Canvas {
public:
    RecordingCanvas(float width, float height, float dpiScale = 1.0f)
        : width_(width), height_(height), scale_(dpiScale) {}

    std::vector<DrawCall> calls;
    // Not owned: it must outlive every use of measurer().
    const ui::TextMeasurer* textMeasurer = nullptr;  // null: the estimating one

    float dpiScale() const override { return scale_; }
    float width() const override { return width_; }
    float height() const override { return height_; }

    // Recorded over the whole canvas, yet still subject to the active clip like other fills.
    void clear(ui::Color c) override { add(DrawCall::Kind::Clear, {0, 0, width_, height_}, c); }
    void fillRect(const ui::RectF& r, ui::Color c) override { add(DrawCall::Kind::FillRect, r, c); }
    void strokeRect(const ui::RectF& r, ui::Color c, float w) override {
        add(DrawCall::Kind::StrokeRect, r, c).strokeWidth = w;
    }
    void fillRoundedRect(const ui::RectF& r, float rx, float ry, ui::Color c) override {
        auto& call = add(DrawCall::Kind::FillRoundedRect, r, c);
        call.radiusX = rx;
        call.radiusY = ry;
    }
    void strokeRoundedRect(const ui::RectF& r, float rx, float ry, ui::Color c, float w) override {
        auto& call = add(DrawCall::Kind::StrokeRoundedRect, r, c);
        call.radiusX = rx;
        call.radiusY = ry;
        call.strokeWidth = w;
    }
    void fillEllipse(ui::PointF p, float rx, float ry, ui::Color c) override {
        add(DrawCall::Kind::FillEllipse, {p.x - rx, p.y - ry, p.x + rx, p.y + ry}, c);
    }
    void drawLine(ui::PointF a, ui::PointF b, ui::Color c, float w, ui::LineCap cap) override {
        auto& call = add(DrawCall::Kind::Line, {a.x, a.y, b.x, b.y}, c);
        call.strokeWidth = w;
        call.cap = cap;
    }
    void strokePath(const ui::Path& p, ui::Color c, float w, ui::LineCap cap) override {
        auto& call = add(DrawCall::Kind::StrokePath, bounds(p), c);
        call.strokeWidth = w;
        call.cap = cap;
        call.path = p;
    }
    void drawText(std::u16string_view t, const ui::TextFormat& f, const ui::RectF& r, ui::Color c,
                  const ui::TextStyle& s) override {
        drawStyledText(t, f, r, c, s, {});
    }
    void drawStyledText(std::u16string_view t, const ui::TextFormat& f, const ui::RectF& r, ui::Color c,
                        const ui::TextStyle& s, const std::vector<ui::TextRun>& runs) override {
        // Empty text leaves no record, so it cannot be found or counted afterwards.
        if (t.empty()) return;
        auto& call = add(DrawCall::Kind::Text, r, c);
        call.text = std::u16string(t);
        call.format = f;
        call.style = s;
        call.runs = runs;
    }
    void pushClip(const ui::RectF& r) override {
        // Recorded before the push, so this call carries the outer clip; popClip() likewise
        // records first and still carries the clip it is about to remove.
        add(DrawCall::Kind::PushClip, r, {});
        clips_.push_back(r);
    }
    void popClip() override {
        add(DrawCall::Kind::PopClip, {}, {});
        if (!clips_.empty()) clips_.pop_back();
        else
            unbalanced = true;
    }
    void pushScale(float sx, float sy, ui::PointF origin) override {
        add(DrawCall::Kind::PushScale, {origin.x, origin.y, sx, sy}, {});
        ++transforms_;
    }
    void popTransform() override {
        add(DrawCall::Kind::PopTransform, {}, {});
        if (transforms_ > 0) --transforms_;
        else
            unbalanced = true;
    }
    const ui::TextMeasurer& measurer() const override { return textMeasurer ? *textMeasurer : estimating_; }

    // --- Questions about what was drawn -------------------------------------
    bool unbalanced = false;  // a pop without its push
    // The flag stays set once a pop came too early, so later pushes cannot hide it; the other two
    // tests catch pushes left open.
    bool balanced() const { return !unbalanced && clips_.empty() && transforms_ == 0; }

    // The colour of the last fill covering the point, if any.
    std::optional<ui::Color> fillAt(float x, float y) const {
        // Newest first, so the topmost fill wins. Its colour is returned as drawn, alpha included,
        // without blending in what lies below.
        for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
            if (it->covers(x, y)) return it->colour;
        }
        return std::nullopt;
    }
    // The first text call whose text equals `text` (or contains it, with `part`).
    const DrawCall* findText(std::u16string_view text, bool part = false) const {
        // The returned pointer, like those from ofKind(), points into calls and may dangle once
        // more drawing makes the vector grow.
        for (const auto& c : calls) {
            if (c.kind != DrawCall::Kind::Text) continue;
            if (part ? c.text.find(text) != std::u16string::npos : c.text == text) return &c;
        }
        return nullptr;
    }
    std::vector<const DrawCall*> ofKind(DrawCall::Kind kind) const {
        std::vector<const DrawCall*> out;
        for (const auto& c : calls) {
            if (c.kind == kind) out.push_back(&c);
        }
        return out;
    }
    std::vector<std::u16string> texts() const {
        std::vector<std::u16string> out;
        for (const auto& c : calls) {
            if (c.kind == DrawCall::Kind::Text) out.push_back(c.text);
        }
        return out;
    }

private:
    // The reference lets callers fill in the extra fields; use it before the next add(), which may
    // move the elements.
    DrawCall& add(DrawCall::Kind kind, const ui::RectF& r, ui::Color c) {
        DrawCall call;
        call.kind = kind;
        call.rect = r;
        call.colour = c;
        if (!clips_.empty()) {
            ui::RectF clip = clips_.front();
            for (const auto& k : clips_) {
                // Clips that do not meet give an inverted rectangle: x ranges 0 to 10 and 20 to 30
                // become left 20, right 10, which covers() rejects for every point.
                clip = {std::max(clip.left, k.left), std::max(clip.top, k.top), std::min(clip.right, k.right),
                        std::min(clip.bottom, k.bottom)};
            }
            call.clip = clip;
        }
        calls.push_back(std::move(call));
        return calls.back();
    }
    static ui::RectF bounds(const ui::Path& p) {
        // Starting from the path's first point rather than zeros keeps the origin out of the box.
        ui::RectF r{p.start.x, p.start.y, p.start.x, p.start.y};
        auto grow = [&](ui::PointF q) {
            r.left = std::min(r.left, q.x);
            r.top = std::min(r.top, q.y);
            r.right = std::max(r.right, q.x);
            r.bottom = std::max(r.bottom, q.y);
        };
        for (const auto& s : p.segments) {
            // A Bezier curve stays within the hull of its end and control points, so the box
            // encloses it but may be larger than the visible curve.
            if (s.kind == ui::Path::Kind::Bezier) {
                grow(s.c1);
                grow(s.c2);
            }
            grow(s.to);
        }
        return r;
    }

    float width_, height_, scale_;
    std::vector<ui::RectF> clips_;
    int transforms_ = 0;
    ui::EstimatingTextMeasurer estimating_;
};

}  // namespace zlv::test
