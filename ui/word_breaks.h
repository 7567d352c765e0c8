#pragma once
// Break opportunities inside words too wide for their line (a raw register
// answer, a long path). DirectWrite asked for emergency breaks breaks such a
// word where the line ends; Wine's does not, and draws it past its box. So
// every text that wraps is laid out, measured and drawn as the text this
// gives: a zero-width space after each character of every word wider than
// the line, which any layout that wraps at break opportunities breaks where
// the line is full. A word that fits is left as it is.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zlv::ui {

inline constexpr char16_t kZeroWidthSpace = u'\u200B';

// Blanks, line ends and zero-width spaces end a word.
bool endsWord(char16_t c);

struct BrokenWords {
    // The text with its breaks; empty when no word needed one (the source
    // text is the one to use).
    std::u16string text;
    // The places of the source text before which a zero-width space went,
    // in order.
    std::vector<std::uint32_t> breaksBefore;

    bool changed() const { return !breaksBefore.empty(); }
    // Where the source text's character at `sourceIndex` is in `text`.
    std::uint32_t index(std::uint32_t sourceIndex) const;
    // Where a range of the source text ending before `sourceEnd` ends in
    // `text` (the breaks inside the range are in it, the one at its end
    // not).
    std::uint32_t end(std::uint32_t sourceEnd) const;
};

// The breaks for a text wrapped to `maxWidth` at a font size, a word's
// width measured by `wordWidth` (TextMeasurer::withWordBreaks measures with
// the window's fonts): never between the halves of a surrogate pair, before
// a combining mark or a variation selector, or around a zero-width joiner.
BrokenWords breakOverlongWords(std::u16string_view text, float maxWidth, float fontSizeDip,
                               const std::function<float(std::u16string_view)>& wordWidth);

}  // namespace zlv::ui
