#pragma once
// A deterministic text measurer for layout tests that wraps as DirectWrite
// does: at blanks, a word wider than the line broken between characters,
// a line feed ending a line. Glyph widths differ by character (narrow,
// ordinary, capital, wide), so a text's width depends on its letters, not
// only on its length, and the line height is the font's own.
//
// Two metric sets stand for the fonts the windows meet: `dejaVuLike()` is
// wide with a short line (1.164 em; what Wine substitutes for "Segoe UI"),
// `segoeLike()` narrower with a tall line (1.33 em).
//
//   const auto m = test::WrappingTextMeasurer::dejaVuLike();
//   canvas.textMeasurer = &m;

#include <algorithm>
#include <string_view>

#include "ui/text_measurer.h"

namespace zlv::test {

class WrappingTextMeasurer : public ui::TextMeasurer {
public:
    WrappingTextMeasurer(float widthFactor, float lineFactor) : widthFactor_(widthFactor), lineFactor_(lineFactor) {}
    static WrappingTextMeasurer dejaVuLike() { return {1.0f, 1.164f}; }
    static WrappingTextMeasurer segoeLike() { return {0.86f, 1.33f}; }

    float lineHeight(const ui::TextFormat& format) const { return format.sizeDip * lineFactor_; }

    float textWidth(std::u16string_view text, float fontSizeDip, bool bold) const override {
        float em = 0;
        for (const char16_t c : text) em += advance(c);
        return em * fontSizeDip * widthFactor_ * (bold ? 1.08f : 1.0f);
    }

    float wrappedTextHeight(std::u16string_view text, const ui::TextFormat& format, float maxWidth, float,
                            const ui::TextStyle& style) const override {
        if (text.empty() || maxWidth <= 0) return 0.0f;
        const float line = style.lineSpacing > 0 ? style.lineSpacing : lineHeight(format);
        return static_cast<float>(lineCount(text, format, maxWidth)) * line;
    }

    // The lines a text takes wrapped to a width.
    int lineCount(std::u16string_view text, const ui::TextFormat& format, float maxWidth) const {
        const auto width = [&](std::u16string_view t) { return formatTextWidth(t, format); };
        int lines = 1;
        float x = 0;
        std::size_t i = 0;
        while (i < text.size()) {
            if (text[i] == u'\n') {
                ++lines;
                x = 0;
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < text.size() && text[end] != u' ' && text[end] != u'\n') ++end;
            std::size_t blanks = end;
            while (blanks < text.size() && text[blanks] == u' ') ++blanks;
            const float word = width(text.substr(i, end - i));
            if (x > 0 && x + word > maxWidth + kSlack) {
                ++lines;
                x = 0;
            }
            if (word <= maxWidth + kSlack) {
                x += word;
            } else {
                // A word wider than the whole line breaks between characters.
                for (std::size_t k = i; k < end; ++k) {
                    const float glyph = width(text.substr(k, 1));
                    if (x > 0 && x + glyph > maxWidth + kSlack) {
                        ++lines;
                        x = 0;
                    }
                    x += glyph;
                }
            }
            x += width(text.substr(end, blanks - end));
            i = blanks;
        }
        return lines;
    }

private:
    // Advance widths in em, near those of a humanist sans serif.
    static float advance(char16_t c) {
        if (c >= 0xDC00 && c <= 0xDFFF) return 0;  // second half of a surrogate pair
        if (c == u' ') return 0.32f;
        if (std::u16string_view(u"iljtfrI.,:;!'|()[]").find(c) != std::u16string_view::npos) return 0.34f;
        if (std::u16string_view(u"mwMWшщжюыфмШЩЖЮЫФМД—…%@").find(c) != std::u16string_view::npos) return 0.86f;
        if (c >= u'0' && c <= u'9') return 0.64f;
        if ((c >= u'A' && c <= u'Z') || (c >= 0x0410 && c <= 0x042F)) return 0.70f;
        return 0.61f;
    }

    // A text measured as exactly the width stays on one line.
    static constexpr float kSlack = 0.01f;
    float widthFactor_;
    float lineFactor_;
};

}  // namespace zlv::test
