#include "core/settings_controls/text_elision.h"

#include <gtest/gtest.h>

namespace zlv::settingswin {
namespace {

// One DIP per UTF-16 unit keeps the expected results readable.
float unitWidth(std::u16string_view text) { return static_cast<float>(text.size()); }

struct ElideCase {
    std::u16string text;
    float width;
    std::u16string expected;
};

TEST(ElideTextEnd, KeepsTheLongestPrefixThatFits) {
    const std::vector<ElideCase> cases = {
        {u"", 20, u""},
        {u"short", 20, u"short"},
        {u"exactly-10", 10, u"exactly-10"},
        {u"abcdefghijkl", 7.6f, u"abcdefghijkl"},  // width below 8: unchanged
        {u"abcdefghijkl", 10, u"abcdefg..."},
        {u"abcdefghijkl", 10.4f, u"abcdefg..."},  // half a pixel of slack, no more
        {u"abcdefghijkl", 10.5f, u"abcdefgh..."},
        {u"abcdefghijkl", 11, u"abcdefgh..."},
    };
    for (const ElideCase& c : cases) {
        EXPECT_EQ(elideTextEnd(c.text, c.width, unitWidth), c.expected) << c.width;
    }
    // "..." itself does not fit.
    EXPECT_EQ(elideTextEnd(u"abcdefghijkl", 9, [](std::u16string_view t) { return 4.0f * t.size(); }), u"...");
    // Never ends between the two halves of a surrogate pair.
    EXPECT_EQ(elideTextEnd(u"abcdef\U0001F600ghij", 10, unitWidth), u"abcdef...");
}

TEST(ElideFolderPath, KeepsDriveLeadingFoldersAndTheLastTwoNames) {
    const std::u16string deep = u"C:\\Shop\\Data\\Olvetra\\Exchange\\Results\\Today";
    const std::vector<ElideCase> cases = {
        {u"C:\\Shop", 40, u"C:\\Shop"},  // short path, wide field
        {deep, 100, deep},
        {deep, 31, u"C:\\Shop\\Data\\...\\Results\\Today"},
        {deep, 30, u"C:\\Shop\\Data\\...\\Results\\Today"},
        {deep, 24, u"C:\\Sho\\...\\Results\\Today"},  // the head is cut by characters
        {deep, 21, u"C:\\...\\Results\\Today"},       // only the drive fits before the tail
        {deep, 20, u"C:\\...\\Results\\Today"},
        {deep, 19, u"...\\Results\\Today"},
        {deep, 16, u"C:\\Shop\\Data\\..."},                            // tail does not fit: cut at the end
        {deep + u"\\\\", 31, u"C:\\Shop\\Data\\...\\Results\\Today"},  // trailing separators are ignored
        {u"/srv/shop/data/olvetra/out/today", 22, u"/srv/sho\\...\\out/today"},
        {u"NoSeparatorsButAVeryLongName", 12, u"NoSeparat..."},
        {u"\\LeadingOnlySeparatorLongName", 12, u"\\LeadingO..."},
        {u"LongFolderNameHere\\\\", 12, u"LongFolde..."},  // open case: cut at the end
    };
    for (const ElideCase& c : cases) {
        EXPECT_EQ(elideFolderPath(c.text, c.width, unitWidth), c.expected) << c.width;
    }
}

}  // namespace
}  // namespace zlv::settingswin
