#pragma once
// Which texts of a recorded paint are too faint to read: the contrast of a
// text's colour against what lies under it (WCAG 2 relative luminance,
// 1:1 to 21:1) below a minimum. What lies under a text is taken from the
// fills drawn before it at five points of its box (its centre and four
// points inset from its corners), translucent fills blended over what they
// cover; the worst of the five counts. Points under no fill count as the
// first clear's colour.
//
//   for (const auto& m : test::textsBelowContrast(canvas)) ADD_FAILURE() << m;

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/recording_canvas.h"
#include "tests/support/text_fit.h"

namespace zlv::test {

using ui::contrastRatio;

// `top` drawn over `bottom` (opaque).
inline ui::Color blendOver(const ui::Color& top, const ui::Color& bottom) {
    const float a = std::clamp(top.a, 0.0f, 1.0f);
    return {top.r * a + bottom.r * (1 - a), top.g * a + bottom.g * (1 - a), top.b * a + bottom.b * (1 - a), 1.0f};
}

// The opaque colour at a point as the calls before `end` left it.
inline ui::Color colourUnder(const RecordingCanvas& canvas, std::size_t end, float x, float y) {
    std::size_t first = 0;
    ui::Color base = ui::Color::rgb(255, 255, 255);
    for (std::size_t i = end; i-- > 0;) {
        const DrawCall& call = canvas.calls[i];
        if (call.covers(x, y) && call.colour.a >= 0.999f) {
            first = i;
            base = call.colour;
            break;
        }
        if (call.kind == DrawCall::Kind::Clear) {
            // A clear with alpha lets the backdrop show: judged as if opaque.
            first = i;
            base = call.colour.withAlpha(1.0f);
            break;
        }
    }
    for (std::size_t i = first + 1; i < end; ++i) {
        const DrawCall& call = canvas.calls[i];
        if (call.covers(x, y)) base = blendOver(call.colour, base);
    }
    return base;
}

// The lowest contrast of a text call's colour against what is under its box.
inline float textContrast(const RecordingCanvas& canvas, std::size_t index) {
    const DrawCall& call = canvas.calls[index];
    ui::RectF r = call.rect;
    if (call.clip) {
        r = {std::max(r.left, call.clip->left), std::max(r.top, call.clip->top), std::min(r.right, call.clip->right),
             std::min(r.bottom, call.clip->bottom)};
    }
    const float inX = std::min(4.0f, std::max(0.0f, r.width() / 4)), inY = std::min(4.0f, std::max(0.0f, r.height() / 4));
    const ui::PointF points[5] = {r.centre(), {r.left + inX, r.top + inY}, {r.right - inX, r.top + inY},
                                  {r.left + inX, r.bottom - inY}, {r.right - inX, r.bottom - inY}};
    float worst = 21.0f;
    for (const ui::PointF& p : points) {
        const ui::Color under = colourUnder(canvas, index, p.x, p.y);
        worst = std::min(worst, contrastRatio(blendOver(call.colour, under), under));
    }
    return worst;
}

// Every text call below `minimum`, described with its ratio.
inline std::vector<std::string> textsBelowContrast(const RecordingCanvas& canvas,
                                                   float minimum = ui::kMinimumTextContrast) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < canvas.calls.size(); ++i) {
        if (canvas.calls[i].kind != DrawCall::Kind::Text) continue;
        const float ratio = textContrast(canvas, i);
        if (ratio + 0.005f < minimum) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(ratio));
            out.push_back(describeTextCall(canvas.calls[i]) + ": contrast " + buffer + ":1");
        }
    }
    return out;
}

}  // namespace zlv::test
