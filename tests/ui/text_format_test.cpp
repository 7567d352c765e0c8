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

// Checks how placeholders are filled and how a count selects its wording, first with literal
// tables and then with catalog texts that uiText returns for a number and a language.
// replaceFirstPercent1 makes at most one replacement a call, while formatNamedPlaceholders works
// through its pairs in list order, so a value can itself be filled by a later pair. The count test
// chains two steps: countForm picks one form, then replaceFirstPercent1 puts the digits into it.
// Expected strings quote the catalog's wording, so rewording a catalog text can fail these tests.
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
    // Stops the test here when %2 is absent, because replace() below throws std::out_of_range for
    // npos.
    ASSERT_NE(at, std::u16string::npos);
    // The 2 is the length of "%2". The message brings a %1 of its own, which must reach the final
    // text as it is; no replaceFirstPercent1 call follows, so nothing fills it.
    text.replace(at, 2, u"Z report %1 required");
    EXPECT_EQ(text, u"Register error -111024: Z report %1 required");
}

TEST(FormatNamedPlaceholders, FillsTokensPairByPair) {
    using List = std::vector<UiTextPlaceholder>;
    struct Case {
        // Printed when a case fails, since the texts alone don't tell which rule broke.
        const char* what;
        std::u16string_view text;
        List pairs;
        std::u16string_view expected;
    };
    // Pair order decides the two amount cases. With amount first, "{amount}" becomes "12,50
    // {currency}" and the currency pair then makes it "12,50 lei"; with currency first, that pair
    // finds no token on its turn and the one brought in later stays. Within one pair the inserted
    // value is skipped, so {n} filled with "{n}{n}" ends after one replacement instead of growing
    // forever. For a key given twice, the first pair has already used up the tokens.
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
    // One list serves all three languages, so it must hold every key that any of the three texts
    // uses.
    const std::vector<UiTextPlaceholder> sale = {{u"item", u"Pâine"},
                                                 {u"price", u"5.00"},
                                                 {u"quantity", u"2"},
                                                 {u"vat", u"A \u2014 20 %"},
                                                 {u"department", u"1"}};
    for (std::string_view language : {"en", "ro", "ru"}) {
        const std::u16string filled = formatNamedPlaceholders(uiText(396, language), sale);
        // A brace left over means that a translation names a key missing from the list, or has a
        // misspelt or unclosed token.
        EXPECT_EQ(filled.find(u'{'), std::u16string::npos) << language;
        // The wording differs by language, so the test looks for the item name instead of
        // comparing the whole text.
        EXPECT_NE(filled.find(u"Pâine"), std::u16string::npos) << language;
    }
    EXPECT_EQ(formatNamedPlaceholders(uiText(426, "ro"), {{u"letter", u"B"}, {u"percent", u"8"}}), u"B \u2014 8 %");
    // An empty value still removes its token, so the text ends right after the line break.
    EXPECT_EQ(formatNamedPlaceholders(uiText(247, "en"), {{u"path", u""}}), u"The input folder is unavailable:\n");
}

// A count's words follow the number: English one/other, Romanian "de"
// from 20 on (but not for 101 to 119 …), Russian one/few/many.
TEST(CountForm, FollowsTheNumberInEachLanguage) {
    struct Case {
        std::uint64_t n;
        std::u16string_view en, ro, ru;
    };
    // The numbers sit on the edges of the rules. Romanian goes by the last two digits: 112 ends in
    // 12 and takes no "de", 120 ends in 20 and does. Russian 21 takes the same form as 1, but 11
    // takes the form of 5, although both end in 1.
    const Case cases[] = {
        {0, u"0 characters", u"0 caractere", u"0 символов"},
        {1, u"1 character", u"1 caracter", u"1 символ"},
        {2, u"2 characters", u"2 caractere", u"2 символа"},
        {5, u"5 characters", u"5 caractere", u"5 символов"},
        {11, u"11 characters", u"11 caractere", u"11 символов"},
        {19, u"19 characters", u"19 caractere", u"19 символов"},
        {20, u"20 characters", u"20 de caractere", u"20 символов"},
        {21, u"21 characters", u"21 de caractere", u"21 символ"},
        {32, u"32 characters", u"32 de caractere", u"32 символа"},
        {42, u"42 characters", u"42 de caractere", u"42 символа"},
        {48, u"48 characters", u"48 de caractere", u"48 символов"},
        {112, u"112 characters", u"112 caractere", u"112 символов"},
        {120, u"120 characters", u"120 de caractere", u"120 символов"},
    };
    for (const Case& c : cases) {
        // Widens the decimal digits one by one to UTF-16. std::to_string gives only ASCII digits
        // for an unsigned number, so the cast keeps each character's value.
        const std::u16string number = std::u16string(u"") + [&] {
            std::u16string t;
            for (const char d : std::to_string(c.n)) t += static_cast<char16_t>(d);
            return t;
        }();
        // The form is chosen while %1 is still in the text; countForm gets the number only to
        // choose by, and the digits go in afterwards.
        EXPECT_EQ(replaceFirstPercent1(countForm(uiText(746, "en"), c.n, "en"), number), c.en) << c.n;
        EXPECT_EQ(replaceFirstPercent1(countForm(uiText(746, "ro"), c.n, "ro"), number), c.ro) << c.n;
        EXPECT_EQ(replaceFirstPercent1(countForm(uiText(746, "ru"), c.n, "ru"), number), c.ru) << c.n;
    }
    // The receipt line's item count; a text of one form serves every number.
    EXPECT_EQ(countForm(uiText(410, "en"), 1, "en"), u"{n} item");
    // The result still holds {n}: countForm selects a form and leaves the filling to its caller.
    EXPECT_EQ(countForm(uiText(410, "ro"), 1, "ro"), u"{n} poziție");
    EXPECT_EQ(countForm(uiText(410, "ro"), 25, "ro"), u"{n} de poziții");
    EXPECT_EQ(countForm(uiText(410, "ru"), 3, "ru"), u"Позиций: {n}");
    // A text without '|' is a single form and comes back whole.
    EXPECT_EQ(countForm(u"plain", 7, "ru"), u"plain");
    // Russian 5 calls for the third form, but this text has only two, so the last one is used.
    EXPECT_EQ(countForm(u"a|b", 5, "ru"), u"b");
}

}  // namespace
}  // namespace zlv::ui
