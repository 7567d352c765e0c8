#pragma once
// Which texts a recorded paint drew into boxes too small for them, measured
// with the measurer the layout used (a wrapping test measurer, or the
// window's own): a one-line text wider than its box, a
// wrapped text taller than its box (2 DIP of leading may overhang), a box
// lower than the font. A text drawn with an ellipsis may be larger than
// its box.
//
//   for (const auto& m : test::textsThatDoNotFit(canvas, fonts)) ADD_FAILURE() << m;

#include <algorithm>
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
