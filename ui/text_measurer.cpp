#include "ui/text_measurer.h"

namespace zlv::ui {

float TextMeasurer::wrappedTextHeight(std::u16string_view source, const TextFormat& format, float maxWidth, float,
                                      const TextStyle& style) const {
    if (source.empty() || maxWidth <= 0) return 0.0f;
    const float lineHeight = style.lineSpacing > 0 ? style.lineSpacing : format.sizeDip * 1.33f;
    // A word wider than the line breaks where the line is full, as the
    // renderers break it.
    const BrokenWords broken = withWordBreaks(source, format, maxWidth);
    const std::u16string_view text = broken.changed() ? std::u16string_view(broken.text) : source;
    int lines = 1;
    float x = 0.0f;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == u'\n') {
            ++lines;
            x = 0.0f;
            ++i;
            continue;
        }
        // A word and the blanks after it move to the next line together; a
        // zero-width space ends a word without a blank.
        std::size_t end = i;
        while (end < text.size() && text[end] != u' ' && text[end] != u'\n' && text[end] != kZeroWidthSpace) ++end;
        std::size_t blanks = end;
        while (blanks < text.size() && text[blanks] == u' ') ++blanks;
        const float word = formatTextWidth(text.substr(i, end - i), format);
        const float gap = formatTextWidth(text.substr(end, blanks - end), format);
        if (blanks < text.size() && text[blanks] == kZeroWidthSpace) ++blanks;
        if (x > 0.0f && x + word > maxWidth) {
            ++lines;
            x = 0.0f;
        }
        x += word + gap;
        i = blanks;
    }
    return static_cast<float>(lines) * lineHeight;
}

BrokenWords TextMeasurer::withWordBreaks(std::u16string_view text, const TextFormat& format, float maxWidth) const {
    return breakOverlongWords(text, maxWidth, format.sizeDip,
                              [&](std::u16string_view word) { return formatTextWidth(word, format); });
}

float EstimatingTextMeasurer::textWidth(std::u16string_view text, float fontSizeDip, bool bold) const {
    const float glyph = fontSizeDip * (bold ? 0.62f : 0.56f);
    const float blank = fontSizeDip * 0.3f;
    float width = 0.0f;
    for (const char16_t c : text) {
        if (c >= 0xDC00 && c <= 0xDFFF) continue;  // second half of a surrogate pair
        if (c == kZeroWidthSpace) continue;
        width += (c == u' ') ? blank : glyph;
    }
    return width;
}

}  // namespace zlv::ui
