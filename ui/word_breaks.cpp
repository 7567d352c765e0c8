/*
 * Finds the words too wide for a line, notes where they may break, and builds a second text with
 * zero-width spaces at those places. The noted places are source positions in ascending order, and
 * BrokenWords searches them by halves to turn a source position into one in the new text. Without
 * breaks both conversions return their argument unchanged.
 */
#include "ui/word_breaks.h"

#include <algorithm>

namespace zlv::ui {
namespace {

// Characters that belong to the one before them.
bool joinsThePrevious(char16_t c) {
    return (c >= 0xDC00 && c <= 0xDFFF) ||  // second half of a surrogate pair
           (c >= 0x0300 && c <= 0x036F) ||  // combining diacritical marks
           (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
           (c >= 0xFE20 && c <= 0xFE2F) ||               // combining half marks
           (c >= 0xFE00 && c <= 0xFE0F) || c == 0x200D;  // variation selectors, zero-width joiner
}

}  // namespace

bool endsWord(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == kZeroWidthSpace; }

std::uint32_t BrokenWords::index(std::uint32_t sourceIndex) const {
    // Counts the breaks at or before the character, since each pushes it one place on. With "abc"
    // broken at 1 and 2, index(1) is 2, where "b" now stands.
    const auto before = std::upper_bound(breaksBefore.begin(), breaksBefore.end(), sourceIndex);
    return sourceIndex + static_cast<std::uint32_t>(before - breaksBefore.begin());
}

std::uint32_t BrokenWords::end(std::uint32_t sourceEnd) const {
    // Leaves out a break exactly at the end: in the same "abc", end(1) stays 1 and end(3) becomes
    // 5.
    const auto before = std::lower_bound(breaksBefore.begin(), breaksBefore.end(), sourceEnd);
    return sourceEnd + static_cast<std::uint32_t>(before - breaksBefore.begin());
}

BrokenWords breakOverlongWords(std::u16string_view text, float maxWidth, float fontSizeDip,
                               const std::function<float(std::u16string_view)>& wordWidth) {
    BrokenWords out;
    if (maxWidth <= 0) return out;
    // No glyph is wider than 1.5 em: a word of fewer characters than the
    // line holds of those is not measured.
    const float widest = fontSizeDip * 1.5f;
    std::size_t start = 0;
    while (start < text.size()) {
        if (endsWord(text[start])) {
            ++start;
            continue;
        }
        std::size_t end = start;
        while (end < text.size() && !endsWord(text[end])) ++end;
        const std::u16string_view word = text.substr(start, end - start);
        // The cheap test runs first to spare the measuring call: at size 13, ten characters take
        // at most 195, so a line of 200 needs no measurement.
        if (static_cast<float>(word.size()) * widest > maxWidth && wordWidth(word) > maxWidth) {
            for (std::size_t i = start + 1; i < end; ++i) {
                // The second test covers the character after a joiner, which would otherwise pass
                // as a place to break.
                if (!joinsThePrevious(text[i]) && text[i - 1] != 0x200D) {
                    out.breaksBefore.push_back(static_cast<std::uint32_t>(i));
                }
            }
        }
        start = end;
    }
    if (out.breaksBefore.empty()) return out;
    out.text.reserve(text.size() + out.breaksBefore.size());
    std::size_t next = 0;
    // One pass is enough because the places were collected from left to right.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (next < out.breaksBefore.size() && out.breaksBefore[next] == i) {
            out.text.push_back(kZeroWidthSpace);
            ++next;
        }
        out.text.push_back(text[i]);
    }
    return out;
}

}  // namespace zlv::ui
