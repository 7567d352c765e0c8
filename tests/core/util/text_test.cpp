#include "core/util/text.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace zlv::core {
namespace {

// Cyrillic and Romanian sample texts, spelled out as bytes so the test does
// not depend on the source file's encoding.
const std::string kRussianUtf8 = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // Привет
const std::u16string kRussianUtf16 = u"\u041F\u0440\u0438\u0432\u0435\u0442";
const std::string kRussianCp1251 = "\xCF\xF0\xE8\xE2\xE5\xF2";
// "ȘȚĂÎÂșțăîâ" (comma-below forms) and "ŞŢşţ" (cedilla forms).
const std::u16string kRomanianUtf16 =
    u"\u0218\u021A\u0102\u00CE\u00C2\u0219\u021B\u0103\u00EE\u00E2\u015E\u0162\u015F\u0163";

TEST(Trim, RemovesAsciiWhitespaceOnlyAtBothEnds) {
    EXPECT_EQ(trimAsciiWhitespace(" \t\r\n\v\fa b\t \r\n"), "a b");
    EXPECT_EQ(trimAsciiWhitespace(" \t "), "");
    EXPECT_EQ(trimAsciiWhitespace(""), "");
    // A no-break space (C2 A0) is not ASCII whitespace.
    EXPECT_EQ(trimAsciiWhitespace("\xC2\xA0x "), "\xC2\xA0x");
}

TEST(Utf, CyrillicAndRomanianRoundTrip) {
    EXPECT_EQ(utf8ToWide(kRussianUtf8), kRussianUtf16);
    EXPECT_EQ(wideToUtf8(kRussianUtf16), kRussianUtf8);
    const std::string romanian = wideToUtf8(kRomanianUtf16);
    EXPECT_EQ(romanian.substr(0, 4), "\xC8\x98\xC8\x9A");
    EXPECT_EQ(utf8ToWide(romanian), kRomanianUtf16);
    // A character outside the basic plane travels as a surrogate pair.
    EXPECT_EQ(utf8ToWide("\xF0\x9F\x98\x80"), std::u16string(u"\U0001F600"));
    EXPECT_EQ(wideToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(Utf, InvalidInputBecomesReplacementCharacter) {
    EXPECT_EQ(utf8ToWide("a\xFF"
                         "b"),
              std::u16string(u"a\uFFFDb"));
    EXPECT_EQ(decodeUtf8("a\x80"
                         "b"),
              std::u16string(u"a\uFFFDb"));
    // An unpaired surrogate becomes U+FFFD on the way back.
    const char16_t lone[] = {u'x', 0xD800, u'y'};
    EXPECT_EQ(wideToUtf8(std::u16string(lone, 3)), "x\xEF\xBF\xBDy");
    EXPECT_EQ(encodeUtf8(lone, 3), "x\xEF\xBF\xBDy");
}

TEST(Utf, CountedAndTerminatedConversionsDifferOnlyAtNul) {
    const std::string withNul("ab\0cd", 5);
    const std::u16string wideWithNul(u"ab\0cd", 5);
    EXPECT_EQ(utf8ToWide(withNul), wideWithNul);
    EXPECT_EQ(decodeUtf8(withNul), wideWithNul);
    EXPECT_EQ(widenUtf8(withNul), u"ab");
    EXPECT_EQ(wideToUtf8(wideWithNul), "ab");
    EXPECT_EQ(narrowToUtf8(wideWithNul), "ab");
    EXPECT_EQ(encodeUtf8(wideWithNul), withNul);
    EXPECT_EQ(decodeUtf8(nullptr, 0), u"");
    EXPECT_EQ(encodeUtf8(u""), "");
    EXPECT_EQ(utf8ToWide(""), u"");
}

// The converters take ASCII in runs and write into buffers sized for the
// longest result: texts that start, end or break such a run at every
// position must convert exactly, with nothing left over.
TEST(Utf, MixedTextsConvertExactlyAtEveryRunLength) {
    struct Piece {
        std::u16string wide;
        std::string utf8;
    };
    const Piece pieces[] = {
        {u"\u0416", "\xD0\x96"},              // Ж
        {u"\u20AC", "\xE2\x82\xAC"},          // the euro sign
        {u"\U0001F600", "\xF0\x9F\x98\x80"},  // a surrogate pair
        {u"\u007F", "\x7F"},                  // the last ASCII unit
    };
    for (const Piece& piece : pieces) {
        for (std::size_t before = 0; before <= 9; ++before) {
            for (std::size_t after = 0; after <= 9; ++after) {
                const std::u16string wide =
                    std::u16string(before, u'a') + piece.wide + std::u16string(after, u'b') + piece.wide;
                const std::string utf8 = std::string(before, 'a') + piece.utf8 + std::string(after, 'b') + piece.utf8;
                ASSERT_EQ(encodeUtf8(wide), utf8) << before << " " << after;
                ASSERT_EQ(decodeUtf8(utf8), wide) << before << " " << after;
            }
        }
    }
    // A lone surrogate inside or at the end of a run still becomes U+FFFD.
    for (std::size_t at = 0; at <= 8; ++at) {
        std::u16string wide(8, u'x');
        wide.insert(at, 1, static_cast<char16_t>(0xDC00));
        std::string utf8(8, 'x');
        utf8.insert(at, "\xEF\xBF\xBD");
        ASSERT_EQ(encodeUtf8(wide), utf8) << at;
    }
}

TEST(Cp1251, CyrillicAndAsciiConvertExactlyBothWays) {
    bool ok = false;
    EXPECT_EQ(cp1251ToUtf16(kRussianCp1251 + " 12,50;", ok), kRussianUtf16 + u" 12,50;");
    EXPECT_TRUE(ok);
    EXPECT_EQ(utf16ToCp1251(kRussianUtf16 + u" 12,50;"), kRussianCp1251 + " 12,50;");
    // Ё, ё, №, the euro sign and the Ukrainian letters of the upper half.
    const std::string upper = "\xA8\xB8\xB9\x88\xAA\xBA\xAF\xBF\xB2\xB3";
    const std::u16string upperWide = u"\u0401\u0451\u2116\u20AC\u0404\u0454\u0407\u0457\u0406\u0456";
    EXPECT_EQ(cp1251ToUtf16(upper, ok), upperWide);
    EXPECT_EQ(utf16ToCp1251(upperWide), upper);
    EXPECT_EQ(cp1251ToUtf16("", ok), u"");
    EXPECT_TRUE(ok);
    EXPECT_EQ(utf16ToCp1251(u""), "");
}

TEST(Cp1251, LongMixedTextConvertsToTheSameLength) {
    // Each character gives one byte, one outside the code page a "?".
    std::u16string wide;
    std::string bytes;
    for (int i = 0; i < 300; ++i) {
        wide += kRussianUtf16 + u" 1.25;" + u"\u4E2D";
        bytes += kRussianCp1251 + " 1.25;" + "?";
    }
    EXPECT_EQ(utf16ToCp1251(wide), bytes);
    bool ok = false;
    EXPECT_EQ(cp1251ToUtf16(kRussianCp1251 + std::string(5000, 'z'), ok), kRussianUtf16 + std::u16string(5000, u'z'));
    EXPECT_TRUE(ok);
}

TEST(Cp1251, EveryByteRoundTrips) {
    // The unassigned 0x98 travels as the C1 control U+0098.
    for (int b = 0x01; b <= 0xFF; ++b) {
        const std::string one(1, static_cast<char>(b));
        bool ok = false;
        const std::u16string wide = cp1251ToUtf16(one, ok);
        ASSERT_TRUE(ok) << b;
        ASSERT_EQ(wide.size(), 1u) << b;
        EXPECT_EQ(utf16ToCp1251(wide), one) << b;
    }
}

TEST(Cp1251, CharactersOutsideTheCodePageBecomeOneByteEach) {
    // Whatever the converter picks for a character it cannot hold, it is one
    // byte per character and the neighbours are untouched.
    EXPECT_EQ(utf16ToCp1251(u"a\u4E2Db\u3042c"), "a?b?c");
    // A character outside the Basic Multilingual Plane is one character
    // (two UTF-16 units), so one "?"; so is an unpaired surrogate. Both
    // builds give the same bytes.
    EXPECT_EQ(utf16ToCp1251(u"Cola \U0001F600x\U0001F34E\U0001F34E"), "Cola ?x??");
    EXPECT_EQ(utf16ToCp1251(u"\U0001F600"), "?");
    const std::u16string lone = {u'a', char16_t(0xD83D), u'b', char16_t(0xDE00), u'c', char16_t(0xD83D)};
    EXPECT_EQ(utf16ToCp1251(lone), "a?b?c?");
    EXPECT_EQ(utf16ToCp1251(kRussianUtf16 + u"\U0001F600" + kRussianUtf16), kRussianCp1251 + "?" + kRussianCp1251);
}

#if defined(_WIN32)
TEST(Cp1251, BestFitLettersOnWindows) {
    // The Windows converter maps Latin letters with diacritics that the code
    // page lacks to their base letters (the comma-below forms are folded by
    // the frame builder before they get here).
    EXPECT_EQ(utf16ToCp1251(u"\u0102\u00CE\u00C2\u0103\u00EE\u00E2\u015E\u0162\u015F\u0163"), "AIAaiaSTst");
}
#endif

TEST(Cp1251, ConversionsFromManyThreadsAgree) {
    // Each thread converts both ways, mixing characters of the code page
    // with ones the converter has to be asked about.
    const std::u16string wide = kRussianUtf16 + u" a\u4E2Db " + kRussianUtf16;
    const std::string expected = kRussianCp1251 + " a?b " + kRussianCp1251;
    std::vector<int> failures(8, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < failures.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                bool ok = false;
                if (utf16ToCp1251(wide) != expected) ++failures[t];
                if (cp1251ToUtf16(kRussianCp1251, ok) != kRussianUtf16 || !ok) ++failures[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int f : failures) EXPECT_EQ(f, 0);
}

TEST(AsciiCase, OnlyAsciiLettersChange) {
    EXPECT_EQ(asciiLower("AbC-\xD0\x9F"), "abc-\xD0\x9F");
    EXPECT_EQ(asciiUpper("aBc-\xD0\xBF"), "ABC-\xD0\xBF");
}

}  // namespace
}  // namespace zlv::core
