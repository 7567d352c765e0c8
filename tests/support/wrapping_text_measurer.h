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

#include <string>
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

    // Word by word as the estimate of ui::TextMeasurer does, at the font's
    // line height, after breaking every word wider than the line into
    // pieces that fit (as DirectWrite does).
    float wrappedTextHeight(std::u16string_view text, const ui::TextFormat& format, float maxWidth, float maxHeight,
                            const ui::TextStyle& style) const override {
        if (text.empty() || maxWidth <= 0) return 0.0f;
        ui::TextStyle lines = style;
        if (lines.lineSpacing <= 0) lines.lineSpacing = lineHeight(format);
        return ui::TextMeasurer::wrappedTextHeight(brokenWords(text, format, maxWidth), format, maxWidth, maxHeight,
                                                   lines);
    }

private:
    std::u16string brokenWords(std::u16string_view text, const ui::TextFormat& format, float maxWidth) const {
        std::u16string out;
        float word = 0;  // the width of the current word so far
        for (const char16_t c : text) {
            if (c == u' ' || c == u'\n' || c == u'\u200B') {
                word = 0;
            } else {
                const float glyph = formatTextWidth(std::u16string_view(&c, 1), format);
                if (word > 0 && word + glyph > maxWidth) {
                    out += u' ';
                    word = 0;
                }
                word += glyph;
            }
            out += c;
        }
        return out;
    }

    // Advance widths in em, near those of a humanist sans serif.
    static float advance(char16_t c) {
        if (c >= 0xDC00 && c <= 0xDFFF) return 0;  // second half of a surrogate pair
        if (c == u'\u200B') return 0;              // zero-width space
        if (c == u' ') return 0.32f;
        if (std::u16string_view(u"iljtfrI.,:;!'|()[]").find(c) != std::u16string_view::npos) return 0.34f;
        if (std::u16string_view(u"mwMWшщжюыфмШЩЖЮЫФМД—…%@").find(c) != std::u16string_view::npos) return 0.86f;
        if (c >= u'0' && c <= u'9') return 0.64f;
        if ((c >= u'A' && c <= u'Z') || (c >= 0x0410 && c <= 0x042F)) return 0.70f;
        return 0.61f;
    }

    float widthFactor_;
    float lineFactor_;
};

}  // namespace zlv::test
