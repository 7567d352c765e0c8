// Placeholder filling: "%1" by replaceFirstPercent1, "{key}" tokens by
// formatNamedPlaceholders.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ui/text_catalog.h"
#include "ui/text_format.h"

namespace zlv::ui {
namespace {

TEST(ReplaceFirstPercent1, FillsOnlyTheFirstPercent1) {
    struct Case {
        std::u16string_view text;
        std::u16string_view value;
        std::u16string_view expected;
    };
    const Case cases[] = {
        {u"Lines: %1", u"3", u"Lines: 3"},
        {u"%1 and %1", u"x", u"x and %1"},  // a later %1 stays
        {u"%12 left", u"5", u"52 left"},    // the digit after %1 stays after the value
        {u"no placeholder", u"5", u"no placeholder"},
        {u"%", u"5", u"%"},  // one character
        {u"", u"5", u""},
        {u"a %1 b", u"%1", u"a %1 b"},        // the value is not searched again
        {u"a %1 b", u"", u"a  b"},            // an empty value removes the token
        {u"%2 then %1", u"v", u"%2 then v"},  // %2 is never touched
        {u"% 1 %1", u"v", u"% 1 v"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(replaceFirstPercent1(c.text, c.value), c.expected);
    }
}

TEST(ReplaceFirstPercent1, ErrorTextWithCodeAndMessageFilledInOrder) {
    // Text 117 carries %1 (the code) and %2 (the message), each filled once in turn.
    std::u16string text = uiText(117, "en");
    text = replaceFirstPercent1(text, u"-111024");
    const std::size_t at = text.find(u"%2");
    ASSERT_NE(at, std::u16string::npos);
    text.replace(at, 2, u"Z report %1 required");
    EXPECT_EQ(text, u"Register error -111024: Z report %1 required");
}

TEST(FormatNamedPlaceholders, FillsTokensPairByPair) {
    using List = std::vector<UiTextPlaceholder>;
    struct Case {
        const char* what;
        std::u16string_view text;
        List pairs;
        std::u16string_view expected;
    };
    const Case cases[] = {
        {"one token", u"{n} items", {{u"n", u"3"}}, u"3 items"},
        {"token twice", u"{n}/{n}", {{u"n", u"7"}}, u"7/7"},
        {"later pair fills an earlier value",
         u"{amount}",
         {{u"amount", u"12,50 {currency}"}, {u"currency", u"lei"}},
         u"12,50 lei"},
        {"earlier pair does not fill a later value",
         u"{amount}",
         {{u"currency", u"lei"}, {u"amount", u"12,50 {currency}"}},
         u"12,50 {currency}"},
        {"value is its own token", u"a {n} b {n}", {{u"n", u"{n}"}}, u"a {n} b {n}"},
        {"value holds its token twice", u"{n}", {{u"n", u"{n}{n}"}}, u"{n}{n}"},
        {"empty list", u"{n} items", {}, u"{n} items"},
        {"key not in text", u"{n} items", {{u"file", u"a.txt"}}, u"{n} items"},
        {"empty value removes token", u"[{n}]", {{u"n", u""}}, u"[]"},
        {"empty key fills braces", u"a{}b{n}", {{u"", u"X"}}, u"aXb{n}"},
        {"key given twice takes the first", u"{n}", {{u"n", u"1"}, {u"n", u"2"}}, u"1"},
        {"case matters", u"{N} {n}", {{u"n", u"3"}}, u"{N} 3"},
        {"no trimming of the key", u"{ n} {n }", {{u"n", u"3"}}, u"{ n} {n }"},
        {"unclosed brace", u"{n", {{u"n", u"3"}}, u"{n"},
        {"adjacent tokens", u"{a}{b}{a}", {{u"a", u"1"}, {u"b", u"2"}}, u"121"},
        {"value longer than token then more tokens", u"{n}-{n}", {{u"n", u"long value"}}, u"long value-long value"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatNamedPlaceholders(c.text, c.pairs), c.expected) << c.what;
    }
}

TEST(FormatNamedPlaceholders, FillsCatalogTextsInEveryLanguage) {
    const std::vector<UiTextPlaceholder> sale = {{u"item", u"Pâine"},
                                                 {u"price", u"5.00"},
                                                 {u"quantity", u"2"},
                                                 {u"vat", u"A \u2014 20 %"},
                                                 {u"department", u"1"}};
    for (std::string_view language : {"en", "ro", "ru"}) {
        const std::u16string filled = formatNamedPlaceholders(uiText(396, language), sale);
        EXPECT_EQ(filled.find(u'{'), std::u16string::npos) << language;
        EXPECT_NE(filled.find(u"Pâine"), std::u16string::npos) << language;
    }
    EXPECT_EQ(formatNamedPlaceholders(uiText(426, "ro"), {{u"letter", u"B"}, {u"percent", u"8"}}), u"B \u2014 8 %");
    EXPECT_EQ(formatNamedPlaceholders(uiText(247, "en"), {{u"path", u""}}), u"The input folder is unavailable:\n");
}

}  // namespace
}  // namespace zlv::ui
