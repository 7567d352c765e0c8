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
// after a hyphen) wider than their box, such as a folder path: a renderer
// that never breaks inside a run, as Wine's does not, draws it past the
// box's edge.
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

// The relative luminance of an opaque colour.
inline double relativeLuminance(const ui::Color& c) {
    auto channel = [](float v) {
        const double x = std::clamp(static_cast<double>(v), 0.0, 1.0);
        return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

// `top` laid over `under` by its alpha.
inline ui::Color composite(const ui::Color& top, const ui::Color& under) {
    const float a = std::clamp(top.a, 0.0f, 1.0f);
    return {top.r * a + under.r * (1 - a), top.g * a + under.g * (1 - a), top.b * a + under.b * (1 - a), 1.0f};
}

// The contrast ratio of two opaque colours, 1 to 21.
inline double contrastRatio(const ui::Color& a, const ui::Color& b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour drawn under a point before the call at `index`: the last fills
// covering it, laid over one another (a see-through clear counts as white,
// as a window with no backdrop shows).
inline std::optional<ui::Color> colourUnder(const RecordingCanvas& canvas, std::size_t index, float x, float y) {
    std::vector<const DrawCall*> stack;
    for (std::size_t i = index; i-- > 0;) {
        const DrawCall& c = canvas.calls[i];
        if (!c.covers(x, y)) continue;
        stack.push_back(&c);
        if (c.colour.a >= 0.999f) break;
    }
    if (stack.empty()) return std::nullopt;
    ui::Color colour = stack.back()->colour.a >= 0.999f ? stack.back()->colour : composite(stack.back()->colour, {1, 1, 1, 1});
    for (std::size_t i = stack.size() - 1; i-- > 0;) colour = composite(stack[i]->colour, colour);
    return colour;
}

// Every text whose colour reaches less than `minimum` against what it is
// drawn on, described with both colours and the ratio.
inline std::vector<std::string> textsBelowContrast(const RecordingCanvas& canvas, const ui::TextMeasurer& fonts,
                                                   double minimum = 4.5) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < canvas.calls.size(); ++i) {
        const DrawCall& call = canvas.calls[i];
        if (call.kind != DrawCall::Kind::Text) continue;
        const ui::RectF& r = call.rect;
        // The middle of the first line, where the alignment puts it.
        const float width = std::min(r.width(), fonts.formatTextWidth(call.text, call.format));
        float x = r.left + width / 2;
        if (call.style.align == ui::TextAlign::Centre) x = (r.left + r.right) / 2;
        if (call.style.align == ui::TextAlign::Trailing) x = r.right - width / 2;
        const float line = std::min(r.height(), call.format.sizeDip * 1.3f);
        float y = r.top + line / 2;
        if (!call.style.wrap && call.style.paragraph == ui::ParagraphAlign::Centre) y = (r.top + r.bottom) / 2;
        if (call.clip) {
            x = std::clamp(x, call.clip->left, std::max(call.clip->left, call.clip->right - 0.01f));
            y = std::clamp(y, call.clip->top, std::max(call.clip->top, call.clip->bottom - 0.01f));
        }
        const std::optional<ui::Color> under = colourUnder(canvas, i, x, y);
        if (!under) continue;
        const ui::Color text = composite(call.colour, *under);
        const double ratio = contrastRatio(text, *under);
        if (ratio + 1e-6 >= minimum) continue;
        auto hex = [](const ui::Color& c) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", c.redByte(), c.greenByte(), c.blueByte());
            return std::string(buffer);
        };
        std::ostringstream why;
        why.precision(3);
        why << describeTextCall(call) << ": contrast " << ratio << ":1, text " << hex(text) << " on " << hex(*under);
        out.push_back(why.str());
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
