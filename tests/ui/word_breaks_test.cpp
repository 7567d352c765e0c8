#include "ui/word_breaks.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/wrapping_text_measurer.h"
#include "ui/text_measurer.h"

namespace zlv::ui {
namespace {

// The text with each zero-width space shown as '|'.
std::u16string shownBreaks(std::u16string_view text, float maxWidth) {
    const EstimatingTextMeasurer fonts;
    const BrokenWords broken = fonts.withWordBreaks(text, kBodyFormat, maxWidth);
    std::u16string out(broken.changed() ? std::u16string_view(broken.text) : text);
    for (char16_t& c : out) {
        if (c == kZeroWidthSpace) c = u'|';
    }
    return out;
}

// 13-DIP body text is 7.28 DIP a character in the estimate.
TEST(WordBreaks, OnlyAWordWiderThanTheLineBreaksAndNeverInsideACharacter) {
    struct Case {
        const char* name;
        std::u16string text;
        float width;
        std::u16string expected;
    } cases[] = {
        {"words that fit", u"Fiscal device error 1: no paper", 60, u"Fiscal device error 1: no paper"},
        {"a word that just fits", u"abcdef", 44, u"abcdef"},
        {"a raw value", u"cmd90.raw: 0.DP-25X.1.00", 60, u"c|m|d|9|0|.|r|a|w|: 0|.|D|P|-|2|5|X|.|1|.|0|0"},
        {"tabs and line ends end words", u"ab\tabcdefghij\r\nxy", 60, u"ab\ta|b|c|d|e|f|g|h|i|j\r\nxy"},
        {"a surrogate pair stays whole", u"\U0001F600\U0001F600\U0001F600", 10, u"\U0001F600|\U0001F600|\U0001F600"},
        {"combining marks stay with their letter", u"e\u0301e\u0301e\u0301", 10, u"e\u0301|e\u0301|e\u0301"},
        {"no break around a joiner", u"a\u200Db\u200Dcd", 10, u"a\u200Db\u200Dc|d"},
        {"no width", u"abcdefghij", 0, u"abcdefghij"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shownBreaks(c.text, c.width), c.expected) << c.name;
    }
}

TEST(WordBreaks, RangesOfTheSourceTextMapOntoTheBrokenText) {
    const EstimatingTextMeasurer fonts;
    const std::u16string text = u"ab cdefghij kl";
    const BrokenWords broken = fonts.withWordBreaks(text, kBodyFormat, 40);
    ASSERT_TRUE(broken.changed());
    // "cdefghij" (3..11) with the breaks inside it, not the one after it.
    const std::uint32_t start = broken.index(3);
    EXPECT_EQ(broken.text.substr(start, broken.end(11) - start), u"c\u200Bd\u200Be\u200Bf\u200Bg\u200Bh\u200Bi\u200Bj");
    EXPECT_EQ(broken.text.substr(broken.index(0), broken.end(2) - broken.index(0)), u"ab");
    EXPECT_EQ(broken.text.substr(broken.index(12), broken.end(14) - broken.index(12)), u"kl");
    // Without breaks a range stays where it was.
    const BrokenWords none = fonts.withWordBreaks(text, kBodyFormat, 400);
    EXPECT_FALSE(none.changed());
    EXPECT_EQ(none.index(5), 5u);
    EXPECT_EQ(none.end(11), 11u);
}

// The height a layout gives a long word is that of the lines it takes once
// broken, with the estimate and with a measurer of uneven glyphs alike.
TEST(WordBreaks, AWrappedTextIsAsHighAsTheLinesItsLongWordTakes) {
    const std::u16string raw = u"cmd90.raw: " + std::u16string(64, u'x');
    const EstimatingTextMeasurer estimate;
    const float line = kBodyFormat.sizeDip * 1.33f;
    // "cmd90.raw:" (10 × 7.28) on the first line, the 64 × 7.28 of the value
    // from the first line's end on, 27 characters a line.
    EXPECT_FLOAT_EQ(estimate.wrappedTextHeight(raw, kBodyFormat, 200, 0), 3 * line);
    EXPECT_FLOAT_EQ(estimate.wrappedTextHeight(u"short words here", kBodyFormat, 200, 0), line);
    const test::WrappingTextMeasurer dejaVu = test::WrappingTextMeasurer::dejaVuLike();
    const float width = dejaVu.formatTextWidth(raw, kBodyFormat);
    const float height = dejaVu.wrappedTextHeight(raw, kBodyFormat, 200, 0, kLeadingTopWrapped);
    EXPECT_GE(height, std::ceil(width / 200) * dejaVu.lineHeight(kBodyFormat) - 0.01f);
}

}  // namespace
}  // namespace zlv::ui
