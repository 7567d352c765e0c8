// The catalog's own invariants, checked over every id, and the texts that the
// product gives in all three languages, checked word for word.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/one_term.h"
#include "ui/text_catalog.h"

namespace zlv::ui {
namespace {

// The order matters: the check of the "not found" notice in QuotedButtonNamesMatchTheButtons uses
// the same index for this array and for its table of quote marks. Moving a language here without
// moving its marks there would look for, say, the Romanian notice between Russian guillemets.
constexpr std::string_view kLanguages[] = {"en", "ro", "ru"};

// Turns catalog text into bytes that can be streamed into a failure message. The tests compare the
// UTF-16 texts themselves and use this result only for printing, so a change here affects what a
// failed run shows and not what passes.
std::string utf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high surrogate is joined with the unit after it, and ++i skips that unit so that it is
        // not encoded again. For D83D DE00 this gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        // The bounds test keeps a high surrogate at the very end from reading past the text; it is
        // then encoded as it stands by the three-byte branch.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // Two bytes carry 5 + 6 bits. For ă, U+0103, the upper part is 4 and the lower part 3,
            // which gives C4 83. Cyrillic letters of the Russian texts take this branch too.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three bytes carry 4 + 6 + 6 bits. The dash U+2014 splits into 2, 0 and 0x14 and
            // becomes E2 80 94.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Only a joined surrogate pair is large enough to get here. 0x1F600 splits into 0,
            // 0x1F, 0x18 and 0 and becomes F0 9F 98 80.
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The placeholders of a text, in order: "%1", "%2" and "{key}" tokens.
std::vector<std::u16string> placeholdersOf(std::u16string_view text) {
    // Repeated tokens are kept, one entry for each occurrence, so that callers can compare how
    // many times a token is used and not just whether it is there.
    std::vector<std::u16string> found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The test of i + 1 lets a percent sign close a text, as in "Item discount {value}%",
        // which yields {value} alone. A percent sign before anything but 1 or 2 is plain text, so
        // "{percent} %" yields only {percent}. Just one digit is read: "%10" would count as "%1".
        if (text[i] == u'%' && i + 1 < text.size() && (text[i + 1] == u'1' || text[i + 1] == u'2')) {
            found.emplace_back(text.substr(i, 2));
        } else if (text[i] == u'{') {
            // The token runs to the nearest closing brace and keeps both braces, which is the form
            // the allowed set in the first test uses. An opening brace with no closing one gives
            // no token, so it is treated as ordinary text.
            const std::size_t close = text.find(u'}', i);
            if (close != std::u16string_view::npos) {
                found.emplace_back(text.substr(i, close - i + 1));
            }
        }
    }
    return found;
}

// The ids that hold a text, as closed ranges; every other id is empty.
struct IdRange {
    // Both ends belong to the range, so a single id is written with first equal to last, as in
    // {28, 28}.
    UiTextId first;
    UiTextId last;
};
// This list is the expected side of ExactlyTheListedIdsHoldTexts. Whoever gives a text to an
// unused id, or empties a used one, has to change the ranges as well. The gaps carry meaning: 13
// lies between {0, 12} and {14, 15}, so it must be empty in all three languages.
constexpr IdRange kDefinedIds[] = {
    {0, 12},    {14, 15},   {17, 19},   {28, 28},   {30, 31},   {33, 33},   {35, 36},   {38, 39},   {42, 42},
    {49, 56},   {60, 61},   {70, 71},   {73, 73},   {75, 75},   {77, 77},   {79, 107},  {109, 114}, {116, 127},
    {131, 149}, {153, 156}, {166, 169}, {171, 181}, {186, 187}, {192, 193}, {195, 215}, {221, 222}, {224, 234},
    {240, 264}, {266, 280}, {282, 286}, {289, 290}, {296, 300}, {339, 341}, {350, 365}, {367, 368}, {371, 377},
    {380, 389}, {391, 404}, {407, 431}, {433, 453}, {455, 462}, {477, 477}, {480, 501}, {503, 503}, {507, 507},
    {509, 509}, {512, 512}, {514, 514}, {516, 517}, {519, 526}, {528, 535}, {543, 545}, {547, 548}, {553, 561},
    {563, 587}, {590, 651}, {654, 659}, {663, 677}, {680, 786},
};

// Looks through the ranges one after another and stops at the first that holds the id. The answer
// does not depend on the ranges being sorted; their rising order only makes a gap easier to find
// by eye.
bool isDefined(UiTextId id) {
    return std::any_of(std::begin(kDefinedIds), std::end(kDefinedIds),
                       [id](const IdRange& r) { return id >= r.first && id <= r.last; });
}

// Compares the Romanian and the Russian text of an id with the English one, so English is the
// reference for tokens and line breaks. An id without texts passes with nothing to compare;
// whether it should be empty is left to ExactlyTheListedIdsHoldTexts.
TEST(UiTextCatalog, EveryIdKeepsPlaceholdersAndLineBreaksAcrossLanguages) {
    // A text with a new placeholder name needs that name added here. The set catches a token
    // misspelt the same way in all three languages, which the comparison between languages cannot
    // see.
    const std::set<std::u16string> allowed = {u"%1",           u"%2",        u"{amount}", u"{code}",     u"{currency}",
                                              u"{department}", u"{file}",    u"{folder}", u"{item}",     u"{items}",
                                              u"{jobId}",      u"{letter}",  u"{n}",      u"{number}",   u"{paid}",
                                              u"{path}",       u"{percent}", u"{price}",  u"{quantity}", u"{remainder}",
                                              u"{slip}",       u"{time}",    u"{value}",  u"{vat}"};
    for (UiTextId id = 0; id <= kUiTextIdLast; ++id) {
        SCOPED_TRACE("id " + std::to_string(id));
        const std::u16string en = uiText(id, "en");
        const std::u16string ro = uiText(id, "ro");
        const std::u16string ru = uiText(id, "ru");
        // Word order differs between languages, so the tokens are sorted before they are compared.
        // Their number still counts: the English text 410, "{n} item|{n} items|{n} items", gives
        // {n} three times, and its translations must give it three times as well. The vector is
        // taken by value because the sort changes it.
        auto sorted = [](std::vector<std::u16string> v) {
            std::sort(v.begin(), v.end());
            return v;
        };
        EXPECT_EQ(sorted(placeholdersOf(en)), sorted(placeholdersOf(ro))) << utf8(ro);
        EXPECT_EQ(sorted(placeholdersOf(en)), sorted(placeholdersOf(ru))) << utf8(ru);
        // Checking the English tokens is enough, since the two comparisons above already report a
        // translation whose tokens differ from them.
        for (const std::u16string& token : placeholdersOf(en)) {
            EXPECT_TRUE(allowed.count(token)) << utf8(token);
            // A second numbered argument is accepted in one text only, "Register error %1: %2",
            // and only together with the first. Another text that uses %2 fails here until its id
            // is allowed for.
            if (token == u"%2") {
                EXPECT_EQ(id, 117);
                EXPECT_NE(en.find(u"%1"), std::u16string::npos);
            }
        }
        // Counts the line breaks without regard to where they stand. The English text 396 sets
        // five fields on five lines, so it has four breaks, and each translation must have four
        // too.
        const auto breaks = [](const std::u16string& t) { return std::count(t.begin(), t.end(), u'\n'); };
        EXPECT_EQ(breaks(en), breaks(ro)) << utf8(ro);
        EXPECT_EQ(breaks(en), breaks(ru)) << utf8(ru);
        // Carriage returns and tabs are refused in all three languages, which leaves "\n" as the
        // line break that the count above relies on. A "\r\n" would give the right count and still
        // fail here.
        for (const std::u16string* text : {&en, &ro, &ru}) {
            EXPECT_EQ(text->find_first_of(u"\r\t"), std::u16string::npos) << utf8(*text);
        }
        // Romanian writes s and t with the comma below, never the cedilla.
        EXPECT_EQ(ro.find_first_of(u"\u015E\u015F\u0162\u0163"), std::u16string::npos) << utf8(ro);
    }
}

// Works in both directions: a listed id with an empty text fails, and so does an unlisted id that
// has one. Each language is looked at by itself, so a translation that was left out is reported
// with its id and language code.
TEST(UiTextCatalog, ExactlyTheListedIdsHoldTexts) {
    for (UiTextId id = 0; id <= kUiTextIdLast; ++id) {
        SCOPED_TRACE("id " + std::to_string(id));
        for (std::string_view language : kLanguages) {
            EXPECT_EQ(uiText(id, language).empty(), !isDefined(id)) << language;
        }
    }
}

TEST(UiTextCatalog, IdsOutsideTheCatalogGiveEmptyTexts) {
    // The values stand on both sides of the valid range, close to it and far from it. The smallest
    // and the largest value of the type are there because a lookup that adds to or subtracts from
    // the id before checking it could overflow on them.
    const UiTextId outside[] = {-1,
                                -2,
                                -724,
                                -725,
                                kUiTextIdLast + 1,
                                kUiTextIdLast + 2,
                                100000,
                                std::numeric_limits<UiTextId>::min(),
                                std::numeric_limits<UiTextId>::max()};
    for (UiTextId id : outside) {
        // The empty code is included because it selects a real language, Russian, as
        // LanguageCodeIsComparedExactly shows. An id outside the range must give nothing on that
        // path as well.
        for (std::string_view language : {"en", "ro", "ru", ""}) {
            EXPECT_TRUE(uiText(id, language).empty()) << id << " " << language;
        }
    }
    // Ties the constant to a real entry. It shows that the last id is itself valid, while the list
    // above shows that the next one is not. An entry added at the end moves the constant, and this
    // expected text then has to follow it.
    EXPECT_EQ(uiText(kUiTextIdLast, "en"), u"Could not confirm that the register receipt is closed.");
}

// The English and Romanian windows show no Cyrillic word (the register's
// short label included); texts that are one for every language (names,
// codes) are the same in Russian and may hold any letters.
TEST(UiTextCatalog, EnglishAndRomanianTextsHoldNoCyrillic) {
    // The Russian text serves as the measure: it is read once for an id, and the English and
    // Romanian texts are then held against it.
    for (UiTextId id = 0; id <= kUiTextIdLast; ++id) {
        const std::u16string ru = uiText(id, "ru");
        for (const char* language : {"en", "ro"}) {
            const std::u16string text = uiText(id, language);
            // An entry that reads the same in Russian is neutral and is skipped whatever letters
            // it has. A consequence is that a Russian text copied by mistake into the English or
            // Romanian place is not reported here.
            if (text == ru) continue;
            const bool cyrillic =
                std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= 0x0400 && c <= 0x04FF; });
            EXPECT_FALSE(cyrillic) << id << " " << language << ": " << utf8(text);
        }
    }
    // The short label differs in all three languages, so the loop above does examine its English
    // and Romanian forms instead of skipping them. These lines fix the exact letters, which the
    // search for Cyrillic alone would not.
    EXPECT_EQ(uiText(725, "en"), u"ECR");
    EXPECT_EQ(uiText(725, "ro"), u"ECC");
    EXPECT_EQ(uiText(725, "ru"), u"ККМ");
}

// Only the exact codes "ro" and "en" select Romanian and English. Any other code in the table
// gives Russian: an empty one, other letter case, a longer or shorter code, a trailing space, or a
// language the catalog does not have.
TEST(UiTextCatalog, LanguageCodeIsComparedExactly) {
    struct Case {
        std::string_view code;
        std::u16string_view expected;
    };
    // The last row passes its length explicitly. Built from the bare literal, the view would end
    // at the NUL and be plain "ro", which is expected to give Romanian; with length 3 it is a
    // different code and must fall back to Russian.
    const Case cases[] = {
        {"ro", u"Pornește"},
        {"en", u"Start"},
        {"ru", u"Запустить"},
        {"", u"Запустить"},
        {"RO", u"Запустить"},
        {"En", u"Запустить"},
        {"eng", u"Запустить"},
        {"de", u"Запустить"},
        {"r", u"Запустить"},
        {"ro ", u"Запустить"},
        {std::string_view("ro\0", 3), u"Запустить"},
    };
    for (const Case& c : cases) {
        // Id 12 is used because its three texts differ, so the result tells which language was
        // chosen.
        EXPECT_EQ(uiText(12, c.code), c.expected) << "code '" << c.code << "'";
        // The same codes go through the helper that takes the texts directly, so both ways of
        // choosing must agree. Its arguments run Russian, Romanian, English, the reverse of the
        // order in GivenText below. They have the same type, so swapping them compiles and only
        // shows as a wrong language.
        EXPECT_EQ(pickLanguageText(c.code, u"Запустить", u"Pornește", u"Start"), c.expected)
            << "code '" << c.code << "'";
    }
}

TEST(UiTextCatalog, ProductLineIsTheSameInEveryLanguage) {
    const std::u16string line = uiText(0, "en");
    const std::u16string prefix = u"Zelvane ";
    // The fatal check comes first because the rest needs text after the prefix. With nothing there
    // the version would be empty, and all_of is true for an empty range, so a line without a
    // version would pass.
    ASSERT_GT(line.size(), prefix.size());
    EXPECT_EQ(line.substr(0, prefix.size()), prefix);
    const std::u16string version = line.substr(prefix.size());
    // Digits and dots are the only characters accepted, so "1.2" passes while "v1.2" or "1.2 beta"
    // fails. The number itself is not fixed, and a new version needs no change here.
    EXPECT_TRUE(std::all_of(version.begin(), version.end(), [](char16_t c) {
        return (c >= u'0' && c <= u'9') || c == u'.';
    })) << utf8(version);
    // Covers the two other languages and two codes that are not a language of the catalog, so the
    // fallback must give the same line too.
    for (std::string_view language : {"ro", "ru", "", "xx"}) {
        EXPECT_EQ(uiText(0, language), line) << language;
    }
}

TEST(UiTextCatalog, NeutralEntriesIgnoreTheLanguage) {
    // These entries are signs and names such as "—", "OK", "USB" and "%". An id belongs in this
    // list only while its text is one and the same in all languages; once it is translated it has
    // to leave the list.
    for (UiTextId id : {109, 289, 426, 429, 543, 555, 563, 564, 633}) {
        const std::u16string en = uiText(id, "en");
        // Without this check an id that had lost its text would pass, because empty equals empty
        // in each comparison below. A failure ends the whole test, so the ids after it are not
        // looked at in that run.
        ASSERT_FALSE(en.empty()) << id;
        for (std::string_view language : {"ro", "ru", "", "de"}) {
            EXPECT_EQ(uiText(id, language), en) << id << " " << language;
        }
    }
    // The loop above compares the languages with each other and would accept any common text. This
    // one fixes the name itself, also for the empty code.
    for (std::string_view language : {"en", "ro", "ru", ""}) {
        EXPECT_EQ(uiText(289, language), u"Morvalent");
    }
}

TEST(UiTextCatalog, SharedAndRepeatedTextsStayInStep) {
    // The relation has no direction in the check: id and sameAs are simply compared. Changing
    // either text of a pair means changing the other in the same language.
    struct Pair {
        UiTextId id;
        UiTextId sameAs;
    };
    // 176 to 180 are the page titles 123 to 127 under a second id; the others
    // are texts that the windows rely on reading the same.
    const Pair pairs[] = {{176, 123}, {177, 124}, {178, 125}, {179, 126}, {180, 127}, {382, 376},
                          {493, 449}, {494, 450}, {73, 12},   {224, 2},   {225, 3}};
    // Text 73 must equal 12, which GivenTextsMatchWordForWord fixes as "Start", "Pornește" and
    // "Запустить". Rewording that button therefore touches both ids, the table of given texts and
    // the cases of LanguageCodeIsComparedExactly.
    for (const Pair& p : pairs) {
        for (std::string_view language : kLanguages) {
            EXPECT_EQ(uiText(p.id, language), uiText(p.sameAs, language))
                << p.id << " vs " << p.sameAs << " in " << language;
        }
    }
    // Equal texts could still be equally wrong or both empty. Spelling out one pair in three
    // languages shows that the second id leads to the page title it is meant to repeat.
    EXPECT_EQ(uiText(177, "en"), u"Folders");
    EXPECT_EQ(uiText(177, "ro"), u"Foldere");
    EXPECT_EQ(uiText(177, "ru"), u"Папки");
}

// One word for one thing in each language, as the reviewed translation has it.
TEST(UiTextCatalog, TranslatedTermsAreUsedAlike) {
    // A plain search that respects letter case. An empty text contains none of the parts sought
    // below, so an id that lost its text fails instead of slipping through.
    auto has = [](UiTextId id, std::string_view language, std::u16string_view part) {
        return uiText(id, language).find(part) != std::u16string::npos;
    };
    // A job is a "sarcină"; a receipt is cancelled with "аннулировать".
    EXPECT_TRUE(has(290, "ro", u"fișiere de sarcini")) << utf8(uiText(290, "ro"));
    // The first letter is left out of the part sought so that the word matches both at the start
    // of a sentence and inside one, as "Аннулировать" and "аннулировать". The ending is left out
    // as well, which admits the other forms of the verb and its noun.
    for (UiTextId id : {433, 446, 477, 490, 495, 616, 694}) {
        EXPECT_TRUE(has(id, "ru", u"ннулир")) << id << " " << utf8(uiText(id, "ru"));
    }
    // One caption is used under two ids, and only their Romanian texts are tied together here.
    EXPECT_EQ(uiText(433, "ro"), uiText(477, "ro"));
    // The payment method, the log folder and the POS program are named one way.
    for (UiTextId id : {362, 458, 492}) {
        // The part "od" is short on purpose of matching: it fits "modul" and "Modul" as well as
        // "metoda", and "de plată" then narrows the phrase to payment. Text 492, "Alegeți modul de
        // plată.", passes on both parts.
        EXPECT_TRUE(has(id, "ro", u"od") && has(id, "ro", u"de plată")) << id << " " << utf8(uiText(id, "ro"));
        // Without its first letter the stem matches "Способ" and "способ", and being cut before
        // the ending it takes the plural too.
        EXPECT_TRUE(has(id, "ru", u"пособ")) << id << " " << utf8(uiText(id, "ru"));
    }
    for (UiTextId id : {153, 250, 256, 261, 707}) {
        // The first letter is missing so that "Folderul jurnalelor" at the start of text 250 and
        // the same words inside a sentence both match. The singular "Folderul jurnalului" does
        // not, and it is also among the faults that EachTermHasOneNameInEveryText expects.
        EXPECT_TRUE(has(id, "ro", u"olderul jurnalelor")) << id << " " << utf8(uiText(id, "ro"));
        // The three letters are common to "Папка", "папка" and "папку", so neither the case ending
        // nor a capital matters.
        EXPECT_TRUE(has(id, "ru", u"\u0430\u043F\u043A")) << id;                                // …апк…
        EXPECT_TRUE(has(id, "ru", u"\u0436\u0443\u0440\u043D\u0430\u043B\u043E\u0432")) << id;  // журналов
    }
    for (UiTextId id : {266, 267}) {
        // The phrase is sought with its small first letter, so it has to stand inside the sentence
        // in both texts; opening the sentence with it would fail.
        EXPECT_TRUE(has(id, "ro", u"programul POS")) << id;
        EXPECT_TRUE(has(id, "ru", u"POS-программа")) << id;
    }
    // The values of "Shift" agree with it (feminine in both languages).
    for (UiTextId id : {415, 416}) {
        // Looks at the very last character, so a full stop or a space added after the word would
        // fail as well. Both texts must be non-empty, because back() has no meaning on an empty
        // string.
        EXPECT_EQ(uiText(id, "ro").back(), u'ă') << id;
        EXPECT_EQ(uiText(id, "ru").back(), u'а') << id;
    }
    // Checkbox labels read without the article, as 139 and 140 do.
    for (UiTextId id : {139, 140, 204, 207, 209}) {
        const std::u16string ro = uiText(id, "ro");
        // If there is no space, find gives npos and substr returns the whole text, so a label of
        // one word is handled the same way. Only this first word is examined.
        const std::u16string first = ro.substr(0, ro.find(u' '));
        // "Minimizare" ends in "re" and passes, while "Minimizarea", the form with the article,
        // ends in "ea" and fails. The word must have at least two characters for the subtraction
        // to stay in range.
        EXPECT_NE(first.substr(first.size() - 2), u"ea") << id << " " << utf8(ro);
    }
    // Short button captions stay short.
    for (UiTextId id : {522, 524, 718, 719}) {
        // The limit is relative: a caption of 4 characters in English allows up to 8 in Russian.
        // Lengthening the English text loosens it. Sizes are counted in UTF-16 units, which is one
        // for each Cyrillic letter.
        EXPECT_LE(uiText(id, "ru").size(), 2 * uiText(id, "en").size()) << id << " " << utf8(uiText(id, "ru"));
    }
    EXPECT_EQ(uiText(283, "ro"), u"adineauri");
    EXPECT_EQ(uiText(460, "ro"), u"Jurnal de comunicare");
}

// Each thing has one name in each language, in every text of the catalog
// (tests/support/one_term.h holds the names and the variants no text uses):
// the register, its short label only before its number, the logs' folder,
// unfinished jobs, the folders, the result files, a job, the error folder,
// the notification area and the tax-authority link; no text uses the
// program's own words for states and records, and Romanian quotes with „…”.
TEST(UiTextCatalog, EachTermHasOneNameInEveryText) {
    // Runs the term rule over all ids and languages. Empty entries go through it as well, so the
    // rule must find nothing wrong with an empty text.
    for (UiTextId id = 0; id <= kUiTextIdLast; ++id) {
        for (std::string_view language : kLanguages) {
            // The short label's own entry is put before the number by its callers.
            for (const std::string& fault : test::oneTermFaults(uiText(id, language), language, id == 725)) {
                // Each fault found is reported by itself and does not stop the loops, so a single
                // run lists the whole set of texts that need rewording, with id and language.
                ADD_FAILURE() << id << " " << language << " " << fault;
            }
        }
    }
    // The rule itself sees the variants, in any case, and leaves the names.
    struct Probe {
        // The flag says whether the rule should object at all. Which fault it names, and how many,
        // is not compared.
        std::string_view language;
        std::u16string_view text;
        bool fault;
    };
    // Guards the loop above against a rule that finds nothing and so lets all texts pass. Many
    // rows come in near pairs that show where the line runs: "Număr ECC" is a fault, while "ECC
    // DT44556677", with the number after the label, is not. The same label is wrong in English, as
    // "ECC DT1" shows. A new variant in the rule deserves a row here, best together with a close
    // text that must stay accepted.
    const Probe probes[] = {
        {"ro", u"Casa nu a fost găsită.", true},
        {"ro", u"Pe casă este deschis un bon.", true},
        {"ro", u"Aparatul a refuzat operațiunea.", true},
        {"ro", u"Eroare ECC -111024", true},
        {"ro", u"Număr ECC", true},
        {"ro", u"ECC DT44556677", false},
        {"ro", u"Aparatul de casă nu răspunde; pe aparatul de casă e un bon.", false},
        {"ro", u"Sarcini neterminate: 3", true},
        {"ro", u"Folderul jurnalului", true},
        {"ru", u"Кассовый аппарат не ответил.", true},
        {"ru", u"Номер ККМ", true},
        {"ru", u"ККМ 02517985", false},
        {"ru", u"Сведения об устройстве", true},
        {"ru", u"Bluetooth-устройство", false},
        {"ru", u"Открыть журнал", true},
        {"ru", u"Открыть папку журналов", false},
        {"en", u"The fiscal device is busy.", true},
        {"en", u"Defined by the ECR settings.", true},
        {"en", u"ECC DT1", true},
        {"en", u"Unresolved jobs: 2", true},
        {"en", u"Bluetooth device", false},
        {"en", u"The cash register did not answer.", false},
    };
    for (const Probe& p : probes) {
        // The third argument is left at its default here, whereas the loop above passes true for
        // id 725. The probes thus test the rule as it applies to ordinary texts.
        EXPECT_EQ(!test::oneTermFaults(p.text, p.language).empty(), p.fault) << p.language << " " << utf8(p.text);
    }
    // The names themselves, where each is the whole text.
    EXPECT_EQ(uiText(19, "ro"), u"Aparat de cas\u0103");
    // The register has the same name under ids 19 and 648. For Romanian both are spelled out; for
    // Russian the next line compares the two, and the table of given texts fixes 19 as "Касса".
    EXPECT_EQ(uiText(648, "ro"), u"Aparat de cas\u0103");
    EXPECT_EQ(uiText(19, "ru"), uiText(648, "ru"));
    EXPECT_EQ(uiText(124, "ro"), u"Foldere");
    EXPECT_EQ(uiText(54, "ro"), u"Rezultate");
    EXPECT_EQ(uiText(54, "ru"), u"\u0420\u0435\u0437\u0443\u043B\u044C\u0442\u0430\u0442\u044B");
    for (UiTextId id : {139, 140, 205, 226, 234, 275}) {
        // The search respects case, so the phrase must stand inside the label and not open it, as
        // in "Minimizare în zona de notificare".
        EXPECT_NE(uiText(id, "ro").find(u"zona de notificare"), std::u16string::npos) << id;
        // The stem stops before the ending and so accepts both "область" and "области", whichever
        // the sentence calls for.
        EXPECT_NE(uiText(id, "ru").find(u"\u043E\u0431\u043B\u0430\u0441\u0442"), std::u16string::npos)
            << id;  // област…
        EXPECT_NE(uiText(id, "en").find(u"notification area"), std::u16string::npos) << id;
    }
    for (UiTextId id : {578, 579, 580, 599}) {
        // The definite form is required, as in "mutat în folderul de erori". English is not
        // checked for these ids in this loop.
        EXPECT_NE(uiText(id, "ro").find(u"folderul de erori"), std::u16string::npos) << id;
        // Cut before the ending, the stem fits "папку ошибок" and "папка ошибок" alike. It does
        // not check which folder is meant; the Romanian line does that.
        EXPECT_NE(uiText(id, "ru").find(u"\u043F\u0430\u043F\u043A"), std::u16string::npos) << id;  // папк…
    }
}

// Romanian buttons give their command in one form, the imperative the
// catalog's buttons use ("Deschide", "Verifică"), not the polite plural.
TEST(UiTextCatalog, RomanianButtonsUseOneImperative) {
    // A button added to the catalog is not covered until its id is put in this list. Only the
    // first word of the caption is examined, since that is where the verb stands: "Așteaptă" in
    // "Așteaptă sarcina curentă".
    for (UiTextId id : {12, 14, 33, 82, 148, 453, 568, 576, 577, 578, 624}) {
        const std::u16string ro = uiText(id, "ro");
        const std::u16string first = ro.substr(0, ro.find(u' '));
        // "Verifică" passes, while "Verificați" ends in the three letters sought here and fails.
        // The letter is written as U+021B, t with the comma below; the cedilla form would not
        // match, and the first test refuses it in Romanian texts anyway. The size test comes first
        // because subtracting 3 from a shorter length would wrap and make substr throw.
        EXPECT_FALSE(first.size() > 3 && first.substr(first.size() - 3) == u"a\u021Bi") << id << " " << utf8(ro);
        // The same test for the verbs whose polite form has an e, such as "Alegeți".
        EXPECT_FALSE(first.size() > 3 && first.substr(first.size() - 3) == u"e\u021Bi") << id << " " << utf8(ro);
    }
}

// Texts that name a button or a page quote it as the button or page reads.
TEST(UiTextCatalog, QuotedButtonNamesMatchTheButtons) {
    // English quotes with curly double quotes, Romanian with „…”, Russian with guillemets.
    auto quoteMarks = [](std::string_view language) -> std::pair<std::u16string, std::u16string> {
        // Romanian closes with the same mark as English, U+201D, and differs only in the low
        // opening mark. Any code other than "en" and "ro" gets the guillemets, which suits
        // kLanguages because Russian is the one left.
        if (language == "en") return {u"\u201C", u"\u201D"};
        if (language == "ro") return {u"\u201E", u"\u201D"};
        return {u"\u00AB", u"\u00BB"};
    };
    // The first id is the sentence, the second the button it names. Text 581 tells the user to
    // press "Check again", the caption of 577, while 591 and 598 name "Check receipt", the caption
    // of 576.
    const std::pair<UiTextId, UiTextId> quotes[] = {{581, 577}, {591, 576}, {598, 576}};
    for (const auto& [text, button] : quotes) {
        for (std::string_view language : kLanguages) {
            const auto [open, close] = quoteMarks(language);
            // The sought text is built from the caption as it is now, marks included, so renaming
            // a button fails here until the sentences that name it are reworded. Because the
            // closing mark must follow at once, a caption that is only the beginning of the quoted
            // words does not pass.
            const std::u16string quoted = open + uiText(button, language) + close;
            EXPECT_NE(uiText(text, language).find(quoted), std::u16string::npos)
                << text << " should quote " << button << " in " << language << ": " << utf8(uiText(text, language));
        }
    }
    // 273 quotes the "Cash register not found." notice (240) without its point.
    const std::pair<std::u16string, std::u16string> notFoundMarks[] = {
        {u"\u201C", u"\u201D"}, {u"\u201E", u"\u201D"}, {u"\u00AB", u"\u00BB"}};
    // One index serves both arrays, so the marks above must stand in the order English, Romanian,
    // Russian.
    for (std::size_t i = 0; i < 3; ++i) {
        std::u16string notice = uiText(240, kLanguages[i]);
        // The point has to be there before it is removed: on a notice without one, pop_back would
        // take off a letter and the search below would fail with a misleading text. The catalog
        // entry is not changed, as notice is a local copy.
        ASSERT_EQ(notice.back(), u'.');
        notice.pop_back();
        // For English this turns "Cash register not found." into “Cash register not found”, which
        // text 273 holds between "Notify" and "after (sec.)".
        const std::u16string quoted = notFoundMarks[i].first + notice + notFoundMarks[i].second;
        EXPECT_NE(uiText(273, kLanguages[i]).find(quoted), std::u16string::npos) << kLanguages[i];
    }
    // The folder boxes point at Settings → Folders by the captions the window shows.
    for (UiTextId id : {230, 231, 232, 233}) {
        for (std::string_view language : kLanguages) {
            // The path is put together from the two captions with a space on each side of the
            // arrow. Renaming either caption, or writing the arrow without its spaces, makes the
            // four texts fail in that language.
            const std::u16string path = uiText(122, language) + u" \u2192 " + uiText(124, language);
            EXPECT_NE(uiText(id, language).find(path), std::u16string::npos) << id << " " << language;
        }
    }
}

// Texts that the product gives in all three languages, word for word. 341 is
// given as the start of the line, before an example name of each language.
struct GivenText {
    // The texts follow the id in the order English, Romanian, Russian. Three fields of one type
    // stand side by side, so a row with two languages swapped still compiles and fails only when
    // the test compares it. The views point at string literals, which last as long as the program.
    UiTextId id;
    std::u16string_view en;
    std::u16string_view ro;
    std::u16string_view ru;
};
// clang-format off
constexpr GivenText kGivenTexts[] = {
    {10, u"Cash deposit completed", u"Depunerea numerarului a fost efectuată", u"Внесение выполнено"},
    {11, u"Cash withdrawal completed", u"Extragerea numerarului a fost efectuată", u"Изъятие выполнено"},
    {12, u"Start", u"Pornește", u"Запустить"},
    {19, u"Cash register", u"Aparat de casă", u"Касса"},
    {30, u"COM port", u"Port COM", u"COM-порт"},
    {33, u"Open logs", u"Deschide folderul cu jurnale", u"Открыть папку журналов"},
    {49, u"Where the program reads jobs, writes results, and stores logs.", u"De unde programul ia sarcinile, unde scrie rezultatele și unde ține jurnalele.", u"Где брать задания, куда писать результаты и где хранить журналы."},
    {52, u"Logging", u"Jurnale", u"Журналы"},
    {54, u"Results", u"Rezultate", u"Результаты"},
    {56, u"Logs", u"Jurnale", u"Журналы"},
    {82, u"Wait for the current job", u"Așteaptă sarcina curentă", u"Дождаться текущего задания"},
    {85, u"A receipt may still be open on the register (slip {slip}). Exiting cannot make that better — first finish or cancel the receipt on the register.", u"Pe aparatul de casă poate fi încă deschis bonul nr. {slip}. Ieșirea nu îndreaptă situația — mai întâi finalizați sau anulați bonul pe aparatul de casă.", u"На кассе, возможно, остался открытый чек № {slip}. Выход это не исправит — сначала завершите или отмените чек на кассе."},
    {94, u"Queued: the cash drawer will open after the current receipt.", u"Comanda este în coadă: sertarul se va deschide după bonul curent.", u"Команда в очереди: денежный ящик откроется после текущего чека."},
    {100, u"Queued: the X report will print after the current receipt.", u"Comanda este în coadă: raportul X va fi emis după bonul curent.", u"Команда в очереди: X-отчёт будет снят после текущего чека."},
    {104, u"A Z report is not due.", u"Raportul Z nu este necesar acum.", u"Z-отчёт сейчас не требуется."},
    {109, u"—", u"—", u"—"},
    {117, u"Register error %1: %2", u"Eroare a aparatului de casă %1: %2", u"Ошибка кассы %1: %2"},
    {119, u"No connection", u"Fără conexiune", u"Нет связи"},
    {124, u"Folders", u"Foldere", u"Папки"},
    {127, u"Application", u"Program", u"Программа"},
    {139, u"Minimize to the notification area", u"Minimizare în zona de notificare", u"Сворачивать в область уведомлений"},
    {140, u"Close to the notification area", u"Închidere în zona de notificare", u"Закрывать в область уведомлений"},
    {145, u"After failure", u"După eroare", u"После ошибки"},
    {149, u"Baud rate", u"Viteză (baud)", u"Скорость (бод)"},
    {156, u"Cash drawer impulse (ms)", u"Impuls sertar (ms)", u"Импульс денежного ящика (мс)"},
    {168, u"Cash register not identified", u"Aparatul de casă nu a fost identificat", u"Касса не опознана"},
    {171, u"Waiting for files in the input folder {folder}", u"Se așteaptă fișiere în folderul de intrare {folder}", u"Ожидание файлов во входной папке {folder}"},
    {172, u"Processing: {file}", u"Se procesează: {file}", u"Обработка: {file}"},
    {173, u"Input folder: {folder}", u"Folder de intrare: {folder}", u"Входная папка: {folder}"},
    {174, u"{file} · Invalid file, moved to the error folder. The register was not used; processing continues.", u"{file} · Fișier nevalid, mutat în folderul de erori. Aparatul de casă nu a fost folosit; procesarea continuă.", u"{file} · Некорректный файл перемещён в папку ошибок. Касса не использовалась; обработка продолжается."},
    {192, u"Cash register number", u"Numărul aparatului de casă", u"Номер кассы"},
    {193, u"Cash register software identifier", u"Identificatorul software al aparatului de casă", u"Идентификатор ПО кассы"},
    {210, u"Safe recovery only: the same register, a receipt proven open, known amounts, no undetermined outcome. If fully paid, command 56. Payment method is not chosen automatically. Off by default.", u"Doar recuperare sigură: același aparat de casă, bon confirmat deschis, sume cunoscute, fără rezultat nedeterminat. Dacă bonul este plătit integral — comanda 56. Metoda de plată nu se alege automat. Implicit dezactivat.", u"Только безопасное восстановление: та же касса, чек точно открыт, суммы известны, без неопределённого исхода. Если чек полностью оплачен — команда 56. Способ оплаты автоматически не выбирается. По умолчанию выключено."},
    {213, u"Add receipt number and date/time to OUT", u"Adaugă numărul și data bonului în OUT", u"Добавлять номер и дату чека в OUT"},
    {247, u"The input folder is unavailable:\n{path}", u"Folderul de intrare este indisponibil:\n{path}", u"Входная папка недоступна:\n{path}"},
    {248, u"The output folder is unavailable:\n{path}", u"Folderul de ieșire este indisponibil:\n{path}", u"Выходная папка недоступна:\n{path}"},
    {249, u"The error folder is unavailable:\n{path}", u"Folderul de erori este indisponibil:\n{path}", u"Папка ошибок недоступна:\n{path}"},
    {250, u"The log folder is unavailable:\n{path}", u"Folderul jurnalelor este indisponibil:\n{path}", u"Папка журналов недоступна:\n{path}"},
    {251, u"The archive folder is unavailable:\n{path}", u"Folderul de arhivă este indisponibil:\n{path}", u"Папка архива недоступна:\n{path}"},
    {252, u"Processing is stopped: an unfinished job could not be saved in the internal job store. New files are not taken until it is saved:\n{path}", u"Procesarea este oprită: o sarcină nefinalizată nu a putut fi salvată în depozitul intern. Fișierele noi nu sunt preluate până nu este salvată:\n{path}", u"Обработка остановлена: незавершённое задание не удалось сохранить во внутреннем хранилище. Новые файлы не принимаются, пока оно не будет сохранено:\n{path}"},
    {258, u"The input folder path is a file, not a directory:\n{path}", u"Folderul de intrare indică un fișier, nu un folder:\n{path}", u"Входная папка указывает на файл, а не на каталог:\n{path}"},
    {259, u"The output folder path is a file, not a directory:\n{path}", u"Folderul de ieșire indică un fișier, nu un folder:\n{path}", u"Выходная папка указывает на файл, а не на каталог:\n{path}"},
    {260, u"The error folder path is a file, not a directory:\n{path}", u"Folderul de erori indică un fișier, nu un folder:\n{path}", u"Папка ошибок указывает на файл, а не на каталог:\n{path}"},
    {261, u"The log folder path is a file, not a directory:\n{path}", u"Folderul jurnalelor indică un fișier, nu un folder:\n{path}", u"Папка журналов указывает на файл, а не на каталог:\n{path}"},
    {262, u"The archive folder path is a file, not a directory:\n{path}", u"Folderul de arhivă indică un fișier, nu un folder:\n{path}", u"Папка архива указывает на файл, а не на каталог:\n{path}"},
    {272, u"Check open receipt", u"Verifică bonul deschis", u"Проверить открытый чек"},
    {273, u"Notify “Cash register not found” after (sec.)", u"Notifică „Aparatul de casă nu a fost găsit” după (sec.)", u"Уведомлять «Касса не найдена» через (сек.)"},
    {276, u"The cash register is not answering. File {file} is kept. Processing waits to reconnect.", u"Aparatul de casă nu răspunde. Fișierul {file} este păstrat. Procesarea așteaptă restabilirea conexiunii.", u"Касса не отвечает. Файл {file} сохранён. Обработка ждёт восстановления связи."},
    {289, u"Morvalent", u"Morvalent", u"Morvalent"},
    {300, u"Check open receipt", u"Verificare bon deschis", u"Проверка открытого чека"},
    {341, u"Optional line on the receipt, e.g. Cashier: ", u"Linie opțională pe bon, de ex.: Casier: ", u"Необязательная строка на чеке, например: Кассир: "},
    {373, u"The check could not confirm the register state.\nThis is not a refusal.", u"Verificarea nu a putut confirma starea aparatului de casă.\nAceasta nu este un refuz.", u"Проверка не смогла подтвердить состояние кассы.\nЭто не отказ."},
    {383, u"The receipt was not printed.", u"Bonul nu a fost emis.", u"Чек не пробит."},
    {396, u"Item: {item}\nPrice: {price}\nQuantity: {quantity}\nVAT: {vat}\nDepartment: {department}", u"Articol: {item}\nPreț: {price}\nCantitate: {quantity}\nTVA: {vat}\nDepartament: {department}", u"Товар: {item}\nЦена: {price}\nКоличество: {quantity}\nНДС: {vat}\nОтдел: {department}"},
    {404, u"Wait for the Testing Sell result. Settings cannot close until that result is shown.", u"Așteptați rezultatul vânzării de test. Fereastra de setări nu poate fi închisă până când rezultatul nu este afișat.", u"Дождитесь результата тестовой продажи. Пока он не показан, окно настроек закрыть нельзя."},
    {409, u"Receipt open · {items} · {amount} {currency} · {paid}", u"Bon deschis · {items} · {amount} {currency} · {paid}", u"Чек открыт · {items} · {amount} {currency} · {paid}"},
    {410, u"{n} item|{n} items|{n} items", u"{n} poziție|{n} poziții|{n} de poziții", u"Позиций: {n}|Позиций: {n}|Позиций: {n}"},
    {411, u"paid {paid}", u"achitat {paid}", u"оплачено {paid}"},
    {412, u"MDL", u"lei", u"лей"},
    {420, u"Price, MDL", u"Preț, lei", u"Цена, лей"},
    {424, u"Unit", u"UM", u"Ед. изм."},
    {426, u"{letter} — {percent} %", u"{letter} — {percent} %", u"{letter} — {percent} %"},
    {429, u"—", u"—", u"—"},
    {430, u"Sell item", u"Înregistrează poziția", u"Пробить позицию"},
    {447, u"VAT {letter}", u"TVA {letter}", u"НДС {letter}"},
    {453, u"Stop processing", u"Oprește procesarea", u"Остановите обработку"},
    {455, u"Cash in {amount} — success", u"Depunere {amount} — efectuată", u"Внесение {amount} — успешно"},
    {456, u"Cash out {amount} — success", u"Extragere {amount} — efectuată", u"Изъятие {amount} — успешно"},
    {484, u"Receipt number: {value}", u"Număr bon: {value}", u"Номер чека: {value}"},
    {485, u"Amount: {value}", u"Sumă: {value}", u"Сумма: {value}"},
    {486, u"Paid: {value}", u"Achitat: {value}", u"Оплачено: {value}"},
    {487, u"Remaining: {value}", u"Rămas: {value}", u"Осталось: {value}"},
    {489, u"An unfinished ZLV job exists for this register (ID {jobId}). This dialog does not replay it or mark it successful.", u"Există o sarcină ZLV nefinalizată pentru acest aparat de casă (ID {jobId}). Acest dialog nu o reia și nu o marchează ca reușită.", u"Есть незавершённое задание ZLV для этой кассы (ID {jobId}). Этот диалог его не повторяет и не отмечает успешным."},
    {490, u"Cancel the open receipt with command 60? This is a fiscal operation. It will not be retried.", u"Anulați bonul deschis cu comanda 60? Este o operațiune fiscală. Nu se reîncearcă automat.", u"Аннулировать открытый чек командой 60? Это фискальная операция. Повтор не выполняется."},
    {491, u"Close the open receipt? This is a fiscal operation. It will not be retried.", u"Închideți bonul deschis? Este o operațiune fiscală. Nu se reîncearcă automat.", u"Закрыть открытый чек? Это фискальная операция. Повтор не выполняется."},
    {492, u"Remaining to pay {amount}. Choose a payment method.", u"Rămâne de achitat {amount}. Alegeți modul de plată.", u"Осталось оплатить {amount}. Выберите способ оплаты."},
    {498, u"The register accepted the mutation, but the final receipt state could not be confirmed. It will not be retried.", u"Aparatul de casă a acceptat operațiunea, dar starea finală a bonului nu a fost confirmată. Nu se reîncearcă.", u"Касса приняла операцию, но конечное состояние чека не подтверждено. Повтор не выполняется."},
    {499, u"Another register is connected. The operation was not sent.", u"S-a conectat alt aparat de casă. Operațiunea nu a fost trimisă.", u"Подключена другая касса. Операция не отправлена."},
    {500, u"The receipt is already closed. The mutation was not sent.", u"Bonul este deja închis. Operațiunea nu a fost trimisă.", u"Чек уже закрыт. Операция не отправлена."},
    {507, u"Processing stopped: a preserved job is waiting for the operator. The next input file will not be claimed until the job is resolved.", u"Procesarea este oprită: o sarcină păstrată așteaptă operatorul. Următorul fișier de intrare nu va fi preluat până la rezolvare.", u"Обработка остановлена: сохранённое задание ожидает оператора. Следующий входной файл не будет взят, пока оператор не решит, что делать с заданием."},
    {509, u"Could not write to folder %1.", u"Nu s-a putut scrie în folderul %1.", u"Не удалось записать в папку %1."},
    {520, u"Characters remaining: %1", u"Caractere rămase: %1", u"Осталось символов: %1"},
    {530, u"Character limit: %1", u"Limită de caractere: %1", u"Лимит символов: %1"},
    {543, u"OK", u"OK", u"OK"},
    {555, u"Bluetooth", u"Bluetooth", u"Bluetooth"},
    {561, u"Baud rate", u"Viteză", u"Скорость"},
    {563, u"Bluetooth", u"Bluetooth", u"Bluetooth"},
    {564, u"USB", u"USB", u"USB"},
    {566, u"— absent", u"— indisponibil", u"— недоступен"},
    {581, u"Receipt no. {n} is open on the register. Finish or cancel it on the register, then press “Check again”.", u"Pe aparatul de casă este deschis bonul nr. {n}. Finalizați-l sau anulați-l pe aparatul de casă, apoi apăsați „Verifică din nou”.", u"На кассе открыт чек № {n}. Завершите или отмените его на кассе, затем нажмите «Проверить снова»."},
    {582, u"Checked: receipt no. {n} is open on the register.", u"Verificat: pe aparatul de casă este deschis bonul nr. {n}.", u"Проверено: на кассе открыт чек № {n}."},
    {586, u"Unfinished jobs: {n}", u"Sarcini nefinalizate: {n}", u"Незавершённые задания: {n}"},
    {591, u"Press “Check receipt”. Only commands 90 and 76 are sent — the receipt will not be closed or retried.", u"Apăsați „Verifică bonul”. Spre aparatul de casă se trimit doar comenzile 90 și 76 — bonul nu va fi închis și nu va fi reîncercat.", u"Нажмите «Проверить чек». На кассу уйдут только команды 90 и 76 — чек не будет закрыт и не будет повторён."},
    {597, u"MEV server link error: empty data.", u"Eroare de comunicare a aparatului de casă cu serverul MEV: date lipsă.", u"Ошибка связи кассы с сервером MEV: получены пустые данные."},
    {598, u"The register reported a MEV server link error (empty data) while opening the receipt. Receipt state is not yet proven. The job is preserved. Press “Check receipt”.", u"La deschiderea bonului, aparatul de casă a raportat o eroare de comunicare cu serverul MEV (date lipsă). Starea bonului nu este încă confirmată. Sarcina este păstrată. Apăsați „Verifică bonul”.", u"При открытии чека касса сообщила об ошибке связи с сервером MEV (пустые данные). Состояние чека ещё не подтверждено. Задание сохранено. Нажмите «Проверить чек»."},
    {599, u"The register receipt is closed. This job did not complete: no successful OUT was created. The register reported a MEV server link error (empty data). You may move the preserved job to the error folder. There is no automatic retry.", u"Bonul de pe aparatul de casă este închis. Această sarcină nu s-a încheiat: fișierul OUT nu a fost creat. Aparatul de casă a raportat o eroare de comunicare cu serverul MEV (date lipsă). Puteți muta sarcina în folderul de erori. Nu există reîncercare automată.", u"Чек на кассе закрыт. Это задание не завершено: результат OUT не создан. Касса сообщила об ошибке связи с сервером MEV (пустые данные). Можно переместить задание в папку ошибок. Автоматического повтора нет."},
    {600, u"A receipt is open on the register. The job is preserved and stopped. The register reported a MEV server link error (empty data). Do not close or cancel the receipt from this program. Resolve the receipt on the register.", u"Pe aparatul de casă este deschis un bon. Sarcina este păstrată și oprită. Aparatul de casă a raportat o eroare de comunicare cu serverul MEV (date lipsă). Nu închideți și nu anulați bonul din program. Rezolvați bonul pe aparatul de casă.", u"На кассе открыт чек. Задание сохранено и остановлено. Касса сообщила об ошибке связи с сервером MEV (пустые данные). Не закрывайте и не отменяйте чек из программы. Разберите чек на кассе."},
    {601, u"Could not reach %1", u"Nu s-a putut conecta la %1", u"Не удалось подключиться к %1"},
    {602, u"Something answered at %1, but it is not a cash register", u"La %1 a răspuns un dispozitiv, dar nu este un aparat de casă", u"По адресу %1 ответило устройство, но это не касса"},
    {603, u"The register answered and identified itself (%1)", u"Aparatul de casă a răspuns și s-a identificat (%1)", u"Касса ответила и опознана (%1)"},
    {611, u"Register test", u"Testarea aparatului de casă", u"Проверка кассы"},
    {618, u"The register refused the operation", u"Aparatul de casă a refuzat operațiunea", u"Касса отклонила операцию"},
    {619, u"Outcome unknown — do not repeat automatically", u"Rezultat necunoscut — nu repetați automat", u"Результат неизвестен — не повторять автоматически"},
    {621, u"The register closed the receipt immediately after payment.", u"Aparatul de casă a închis bonul imediat după plată.", u"Касса закрыла чек сразу после оплаты."},
    {633, u"%", u"%", u"%"},
    {638, u"Item discount is sent with Sell.", u"Reducerea pe articol se trimite odată cu vânzarea.", u"Скидка на позицию отправляется вместе с продажей."},
    {641, u"Apply a discount or surcharge to the receipt subtotal.", u"Aplică reducerea sau adaosul la totalul bonului.", u"Применить скидку или надбавку на итог чека."},
    {645, u"Z report required", u"este necesar raportul Z", u"требуется Z-отчёт"},
    {646, u"remaining {remainder}", u"rest {remainder}", u"остаток {remainder}"},
    {666, u"No. {number}", u"Nr. {number}", u"№ {number}"},
    {667, u"Select the tax group configured on the register.\nRates A–G for this model are defined by the register's settings.", u"Selectați grupa fiscală configurată pe aparatul de casă.\nCotele A–G pentru acest model sunt definite în setările aparatului de casă.", u"Выберите группу НДС, настроенную на кассе.\nСтавки A–G для этой модели определяются настройками кассы."},
    {668, u"The register is not fiscalized", u"Aparatul de casă nu este fiscalizat", u"Касса не фискализирована"},
    {671, u"In", u"Depune", u"Внести"},
    {672, u"Out", u"Extrage", u"Изъять"},
    {683, u"Item discount {value}%", u"Reducere articol {value}%", u"Скидка позиции {value}%"},
    {684, u"Item surcharge {value}%", u"Adaos articol {value}%", u"Надбавка позиции {value}%"},
    {685, u"Item discount {value}", u"Reducere articol {value}", u"Скидка позиции {value}"},
    {686, u"Item surcharge {value}", u"Adaos articol {value}", u"Надбавка позиции {value}"},
    {687, u"Receipt discount {value}%", u"Reducere pe bon {value}%", u"Скидка на чек {value}%"},
    {688, u"Receipt surcharge {value}%", u"Adaos pe bon {value}%", u"Надбавка на чек {value}%"},
    {689, u"Receipt discount {value}", u"Reducere pe bon {value}", u"Скидка на чек {value}"},
    {690, u"Receipt surcharge {value}", u"Adaos pe bon {value}", u"Надбавка на чек {value}"},
    {699, u"The register refused to close the receipt.\nCheck the receipt state and the payment.", u"Aparatul de casă a refuzat închiderea bonului.\nVerificați starea bonului și plata.", u"Касса отклонила закрытие чека.\nПроверьте состояние чека и оплату."},
    {700, u"The register refused the operation.\nCheck the receipt state.", u"Aparatul de casă a refuzat operațiunea.\nVerificați starea bonului.", u"Касса отклонила операцию.\nПроверьте состояние чека."},
    {701, u"DATECS code: {code}", u"Cod DATECS: {code}", u"Код DATECS: {code}"},
    {712, u"Up to 10 lines. Only the first %1 of each line are printed; the rest is cut off. Empty lines are not printed.", u"Până la 10 linii. Se tipăresc doar primele %1 ale fiecărei linii, restul se taie. Liniile goale nu se tipăresc.", u"До 10 строк. Печатаются только первые %1 каждой строки, остальное обрезается. Пустые строки не печатаются."},
    {714, u"Lines: %1", u"Linii: %1", u"Строк: %1"},
    {722, u"Order after payment: %1", u"Ordinea după plată: %1", u"Порядок после оплаты: %1"},
    {723, u"[QR code, size %1]", u"[Cod QR, mărime %1]", u"[QR-код, размер %1]"},
};
// clang-format on

TEST(UiTextCatalog, GivenTextsMatchWordForWord) {
    // This table holds part of the catalog only. A text that is not in it may be reworded without
    // a change here, subject to the general rules above; one that is in it has to be changed in
    // both places.
    for (const GivenText& g : kGivenTexts) {
        // Names the id in each failure below. The messages themselves stream only the text, which
        // would not tell which row of the table is meant.
        SCOPED_TRACE("id " + std::to_string(g.id));
        const std::u16string en = uiText(g.id, "en");
        const std::u16string ro = uiText(g.id, "ro");
        const std::u16string ru = uiText(g.id, "ru");
        // Here the table holds just the beginning, such as "Optional line on the receipt, e.g.
        // Cashier: " with its closing space, because the name that follows differs between the
        // languages and is not fixed.
        if (g.id == 341) {
            // If the catalog text is shorter than the given beginning, substr returns what there
            // is and the comparison fails; it does not throw, since it starts at 0.
            EXPECT_EQ(en.substr(0, g.en.size()), g.en);
            EXPECT_EQ(ro.substr(0, g.ro.size()), g.ro) << utf8(ro);
            EXPECT_EQ(ru.substr(0, g.ru.size()), g.ru) << utf8(ru);
            // Requires at least one more character after the beginning in each language. Without
            // these checks a line that stops right after "Cashier: " would pass.
            EXPECT_GT(en.size(), g.en.size());
            EXPECT_GT(ro.size(), g.ro.size());
            EXPECT_GT(ru.size(), g.ru.size());
            // Leaves the exact comparison below to the other rows, where this text could not pass
            // because it is longer than the one given.
            continue;
        }
        // Equality is exact, down to the points, the line breaks, the kind of dash and the quote
        // marks. The readable copy is streamed after it so that a failure can be read in the
        // language concerned.
        EXPECT_EQ(en, g.en) << utf8(en);
        EXPECT_EQ(ro, g.ro) << utf8(ro);
        EXPECT_EQ(ru, g.ru) << utf8(ru);
    }
}

// A range is never broken after its dash: the word joiner keeps "0–255" on
// one line.
TEST(UiTextCatalog, TheAddressRangeStaysOnOneLine) {
    for (const char* language : {"en", "ro", "ru"}) {
        // The two adjacent literals form one string: 0, the en dash U+2013, the word joiner
        // U+2060, then 255. The joiner has no width, so a text that lost it looks the same on
        // screen and only a check like this one notices. A plain hyphen in place of the dash fails
        // too.
        EXPECT_NE(uiText(263, language)
                      .find(u"0\u2013\u2060"
                            u"255"),
                  std::u16string::npos)
            << language;
    }
}

}  // namespace
}  // namespace zlv::ui
