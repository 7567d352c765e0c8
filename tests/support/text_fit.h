#pragma once
// Which texts a recorded paint drew into boxes too small for them, measured
// with the measurer the layout used (a wrapping test measurer, or the
// window's own): a one-line text wider than its box, a
// wrapped text taller than its box (2 DIP of leading may overhang), a box
// lower than the font. A text drawn with an ellipsis may be larger than
// its box.
//
//   for (const auto& m : test::textsThatDoNotFit(canvas, fonts)) ADD_FAILURE() << m;
//
// Buttons whose bold label leaves less than 12 DIP on either side, and
// drop-down values too wide for their box:
//
//   for (const auto& m : test::buttonLabelsWithoutPadding(canvas, fonts)) ADD_FAILURE() << m;
//   for (const auto& m : test::dropDownValuesCut(canvas, fonts)) ADD_FAILURE() << m;
//
// And which texts are drawn in a colour too close to what lies under them:
// a contrast ratio below 4.5:1 (relative luminance as for the web's
// accessibility rule), measured against the last fill under the place the
// text's first line takes.
//
//   for (const auto& m : test::textsBelowContrast(canvas, fonts)) ADD_FAILURE() << m;

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/util/text.h"
#include "tests/support/recording_canvas.h"
#include "ui/color.h"
#include "ui/text_measurer.h"

namespace zlv::test {

// Why one text call does not fit its box, or empty.
inline std::string whyTextDoesNotFit(const DrawCall& call, const ui::TextMeasurer& fonts) {
    const ui::RectF& r = call.rect;
    if (call.style.trimming != ui::TextTrimming::None) {
        // Cut with an ellipsis where it does not fit: only the font must.
    } else if (call.style.wrap) {
        const float needed = fonts.wrappedTextHeight(call.text, call.format, r.width(), 0, call.style);
        if (needed > r.height() + 2.0f) return "needs " + std::to_string(needed) + " DIP of height";
    } else {
        const float width = fonts.formatTextWidth(call.text, call.format);
        if (width > r.width() + 0.5f) return "needs " + std::to_string(width) + " DIP of width";
    }
    if (r.height() + 0.5f < call.format.sizeDip) return "box lower than the font";
    return {};
}

inline std::string describeTextCall(const DrawCall& call) {
    std::ostringstream line;
    line << '"' << core::wideToUtf8(call.text) << "\" in (" << call.rect.left << ", " << call.rect.top << ", "
         << call.rect.right << ", " << call.rect.bottom << ")";
    return line.str();
}

// Every text call that does not fit, described.
inline std::vector<std::string> textsThatDoNotFit(const RecordingCanvas& canvas, const ui::TextMeasurer& fonts) {
    std::vector<std::string> out;
    for (const DrawCall& call : canvas.calls) {
        if (call.kind != DrawCall::Kind::Text) continue;
        const std::string why = whyTextDoesNotFit(call, fonts);
        if (!why.empty()) out.push_back(describeTextCall(call) + ": " + why);
    }
    return out;
}

// Wrapped texts holding a run between break opportunities (blanks, and
// after a hyphen) wider than their box, such as a folder path: the
// renderer would break it between two characters (ui/word_breaks.h), which
// the pages that check this keep their texts from needing.
inline std::vector<std::string> wordsWiderThanTheirBox(const RecordingCanvas& canvas, const ui::TextMeasurer& fonts) {
    std::vector<std::string> out;
    for (const DrawCall& call : canvas.calls) {
        if (call.kind != DrawCall::Kind::Text || !call.style.wrap || call.style.trimming != ui::TextTrimming::None) {
            continue;
        }
        std::u16string_view text = call.text;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find_first_of(u" \n-", start);
            if (end == std::u16string_view::npos) end = text.size();
            const std::u16string_view word = text.substr(start, end - start + (end < text.size() && text[end] == u'-'));
            const float width = fonts.formatTextWidth(word, call.format);
            if (word.size() > 1 && width > call.rect.width() + 0.5f) {
                out.push_back(describeTextCall(call) + ": \"" + core::wideToUtf8(word) + "\" needs " +
                              std::to_string(width) + " DIP of width");
                break;
            }
            start = end + 1;
        }
    }
    return out;
}

// Buttons whose label, measured in the (bold) font it is drawn with, does
// not keep `padding` DIP clear on either side of the face: a label drawn
// centred in the very rectangle of the rounded face filled just before it.
inline std::vector<std::string> buttonLabelsWithoutPadding(const RecordingCanvas& canvas, const ui::TextMeasurer& fonts,
                                                           float padding = 12.0f) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < canvas.calls.size(); ++i) {
        const DrawCall& call = canvas.calls[i];
        if (call.kind != DrawCall::Kind::Text || !(call.style == ui::kCentred) || call.text.empty()) continue;
        bool onFace = false;
        for (std::size_t back = 1; back <= 2 && back <= i; ++back) {
            const DrawCall& before = canvas.calls[i - back];
            if (before.kind == DrawCall::Kind::FillRoundedRect && before.rect == call.rect) onFace = true;
        }
        if (!onFace) continue;
        const float width = fonts.formatTextWidth(call.text, call.format);
        const float room = (call.rect.width() - width) / 2;
        if (room + 0.25f < padding) {
            char buffer[48];
            std::snprintf(buffer, sizeof buffer, ": %.1f DIP either side, not %.0f", static_cast<double>(room),
                          static_cast<double>(padding));
            out.push_back(describeTextCall(call) + buffer);
        }
    }
    return out;
}

// Buttons (a label centred on the rounded face filled just before it) whose
// face runs past the right edge of the card it starts in: `content` for a
// button starting inside it, else `side`. A clip may hide the overrun; the
// face is cut all the same.
inline std::vector<std::string> buttonsLeavingTheirCard(const RecordingCanvas& canvas, const ui::RectF& content,
                                                        const ui::RectF& side) {
    std::vector<std::string> out;
    for (std::size_t i = 1; i < canvas.calls.size(); ++i) {
        const DrawCall& call = canvas.calls[i];
        if (call.kind != DrawCall::Kind::Text || !(call.style == ui::kCentred) || call.text.empty()) continue;
        bool onFace = false;
        for (std::size_t back = 1; back <= 2 && back <= i; ++back) {
            const DrawCall& before = canvas.calls[i - back];
            if (before.kind == DrawCall::Kind::FillRoundedRect && before.rect == call.rect) onFace = true;
        }
        if (!onFace) continue;
        const ui::RectF& card = call.rect.left >= content.left ? content : side;
        if (call.rect.right > card.right + 0.5f) out.push_back(describeTextCall(call) + ": button leaves its card");
    }
    return out;
}

// Drop-down values cut short: the text a closed drop-down shows (in the
// box of the rounded face stroked just before it, 12 in from its left
// and 28 from its right, past the arrow) wider than that box. The painter
// would end it with an ellipsis; the value must be read whole.
inline std::vector<std::string> dropDownValuesCut(const RecordingCanvas& canvas, const ui::TextMeasurer& fonts) {
    std::vector<std::string> out;
    for (std::size_t i = 1; i < canvas.calls.size(); ++i) {
        const DrawCall& call = canvas.calls[i];
        const DrawCall& before = canvas.calls[i - 1];
        if (call.kind != DrawCall::Kind::Text || call.style.trimming == ui::TextTrimming::None) continue;
        if (before.kind != DrawCall::Kind::StrokeRoundedRect) continue;
        const ui::RectF& face = before.rect;
        const ui::RectF& r = call.rect;
        if (std::fabs(r.left - (face.left + 12)) > 0.01f || std::fabs(r.right - (face.right - 28)) > 0.01f) continue;
        const float width = fonts.formatTextWidth(call.text, call.format);
        if (width > r.width() + 0.5f)
            out.push_back(describeTextCall(call) + ": needs " + std::to_string(width) + " DIP");
    }
    return out;
}

// Which texts of a recorded paint are too faint to read: the contrast of a
// text's colour against what lies under it (WCAG 2 relative luminance,
// 1:1 to 21:1) below a minimum. What lies under a text is taken from the
// fills drawn before it at five points of its box (its centre and four
// points inset from its corners), translucent fills blended over what they
// cover; the worst of the five counts. Points under no fill count as the
// first clear's colour.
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
    const float inX = std::min(4.0f, std::max(0.0f, r.width() / 4)),
                inY = std::min(4.0f, std::max(0.0f, r.height() / 4));
    const ui::PointF points[5] = {r.centre(),
                                  {r.left + inX, r.top + inY},
                                  {r.right - inX, r.top + inY},
                                  {r.left + inX, r.bottom - inY},
                                  {r.right - inX, r.bottom - inY}};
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

// Texts whose box (as far as its clip lets it show) runs past the right
// edge of the card it starts in: `content` for a text starting inside it,
// else `side`.
inline std::vector<std::string> textsLeavingTheirCard(const RecordingCanvas& canvas, const ui::RectF& content,
                                                      const ui::RectF& side) {
    std::vector<std::string> out;
    for (const DrawCall& call : canvas.calls) {
        if (call.kind != DrawCall::Kind::Text) continue;
        const ui::RectF& card = call.rect.left >= content.left ? content : side;
        // A text field's text runs on under the field's clip.
        const float right = call.clip ? std::min(call.rect.right, call.clip->right) : call.rect.right;
        if (right > card.right + 0.5f) out.push_back(describeTextCall(call) + ": leaves its card");
    }
    return out;
}

}  // namespace zlv::test
