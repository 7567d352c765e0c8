/*
 * Checks the advertising-line rules on a plain AppConfig, without a window. The config keeps ten
 * line slots and a separate count that says how many are shown, so a slot past the count can hold
 * text nobody sees. Edits change the config in place and return whether anything changed and which
 * control takes the focus. Configs are normalized first, because the tests index slots beyond the
 * count.
 */
#include "core/settings_window/advertising_lines.h"

#include <gtest/gtest.h>

namespace zlv::settingswin {
namespace {

// Builds a config whose line i holds texts[i]. The default slots are cleared first, and
// normalizing afterwards pads the list to ten, so slot 4 exists even when one text was given.
core::AppConfig withLines(std::vector<std::string> texts) {
    core::AppConfig c;
    c.advertisingTextLines.clear();
    for (auto& t : texts) c.advertisingTextLines.push_back(core::AdvertisingLine{t});
    c.advertisingLineCount = static_cast<std::int32_t>(texts.size());
    normalizeAdvertisingLines(c);
    return c;
}

// Returns the visible texts only; hidden slots have to be compared separately. The count must not
// exceed the number of slots, which normalizing ensures.
std::vector<std::string> shown(const core::AppConfig& c) {
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < c.advertisingLineCount; ++i) out.push_back(c.advertisingTextLines[i].text);
    return out;
}

TEST(AdvertisingEditor, AddsLinesUpToTen) {
    core::AppConfig c = withLines({"a"});
    // n is both the count before the press and the index of the slot it reveals. For n = 1, slot 1
    // is emptied, the count becomes 2 and the second field gets the focus.
    for (std::int32_t n = 1; n < 10; ++n) {
        c.advertisingTextLines[static_cast<std::size_t>(n)].text = "hidden";  // revealed lines start empty
        const AdvertisingEdit e = addAdvertisingLine(c, false);
        EXPECT_TRUE(e.changed);
        EXPECT_EQ(e.focusControl, kAdvertisingFirstFieldId + n);
        EXPECT_EQ(c.advertisingLineCount, n + 1);
        EXPECT_EQ(c.advertisingTextLines[static_cast<std::size_t>(n)].text, "");
    }
    EXPECT_FALSE(addAdvertisingLine(c, false).changed);
    EXPECT_EQ(c.advertisingLineCount, 10);
    const AdvertisingEditorContent content = buildAdvertisingEditorContent(c, false, "en", 0, 0);
    // The content carries the bare count; the notice about the maximum is present in the laid-out
    // editor's text.
    EXPECT_EQ(content.lineCountText, u"Lines: 10 / 10");
    EXPECT_TRUE(content.editable);
    // The second argument means busy: the add is refused although there is room for nine more
    // lines.
    core::AppConfig busy = withLines({"a"});
    EXPECT_FALSE(addAdvertisingLine(busy, true).changed);
    EXPECT_EQ(busy.advertisingLineCount, 1);
    EXPECT_FALSE(buildAdvertisingEditorContent(busy, true, "en", 0, 0).editable);
}

// Normalizing brings the count into 1 to 10 and fills missing slots: 0 becomes 1, 12 becomes 10,
// and three slots grow to ten, the new ones with alignment 1.
TEST(AdvertisingEditor, CountIsLimitedOnOpen) {
    core::AppConfig c;
    c.advertisingLineCount = 0;
    c.advertisingTextLines.resize(3);
    normalizeAdvertisingLines(c);
    EXPECT_EQ(c.advertisingLineCount, 1);
    EXPECT_EQ(c.advertisingTextLines.size(), 10u);
    EXPECT_EQ(c.advertisingTextLines[9].alignment, 1);
    c.advertisingLineCount = 12;
    normalizeAdvertisingLines(c);
    EXPECT_EQ(c.advertisingLineCount, 10);
}

// The index must lie in 0 to count - 1 and the kind in 0 to 9. Kind 7 also needs a line above,
// kind 8 a line below and kind 9 at least two lines. So {3, 2, 8} fails because index 2 is the
// last of three, while {3, 2, 9} passes.
TEST(AdvertisingEditor, ButtonValidity) {
    struct Case {
        std::int32_t count, index, kind;
        bool valid;
    };
    const std::vector<Case> cases = {
        {1, 0, 0, true},   {1, 0, 6, true},   {1, 1, 0, false},  {1, 0, 7, false}, {1, 0, 8, false},
        {1, 0, 9, false},  {3, 1, 7, true},   {3, 0, 8, true},   {3, 2, 8, false}, {3, 2, 9, true},
        {10, 9, 8, false}, {3, 0, 10, false}, {3, -1, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(advertisingListIndexValid(c.count, c.index, c.kind), c.valid)
            << c.count << " " << c.index << " " << c.kind;
    }
}

// The steps share one config and each starts from the result of the one before, so their order
// matters: abc, bac, abc, ab, b.
TEST(AdvertisingEditor, LineButtons) {
    core::AppConfig c = withLines({"a", "b", "c"});
    // Move line 0 down: the focus stays on "Move line down", now of line 1.
    AdvertisingEdit e = applyAdvertisingLineButton(c, advertisingButtonId(0, 8), false);
    EXPECT_EQ(shown(c), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(e.focusControl, advertisingButtonId(1, 8));
    // Move line 1 up to 0: it cannot move further, the text field takes the focus.
    e = applyAdvertisingLineButton(c, advertisingButtonId(1, 7), false);
    EXPECT_EQ(shown(c), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(e.focusControl, kAdvertisingFirstFieldId);
    // Delete the last of three: the new last line is focused.
    e = applyAdvertisingLineButton(c, advertisingButtonId(2, 9), false);
    EXPECT_EQ(shown(c), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(e.focusControl, kAdvertisingFirstFieldId + 1);
    // The freed slot goes back to a default line, so neither its text nor its formatting survives
    // the delete.
    EXPECT_EQ(c.advertisingTextLines[2], core::AdvertisingLine{});
    // Delete line 0: the former line 1 moves up and is focused.
    e = applyAdvertisingLineButton(c, advertisingButtonId(0, 9), false);
    EXPECT_EQ(shown(c), (std::vector<std::string>{"b"}));
    EXPECT_EQ(e.focusControl, kAdvertisingFirstFieldId);
    EXPECT_FALSE(applyAdvertisingLineButton(c, advertisingButtonId(0, 9), false).changed);  // the only line
    // Toggles and alignment; pressing the alignment a line already has changes nothing.
    EXPECT_TRUE(applyAdvertisingLineButton(c, advertisingButtonId(0, 0), false).changed);
    EXPECT_TRUE(c.advertisingTextLines[0].bold);
    EXPECT_TRUE(applyAdvertisingLineButton(c, advertisingButtonId(0, 2), false).changed);
    EXPECT_TRUE(c.advertisingTextLines[0].high);
    // Kind 5 stands for alignment 1, which the line already has; kind 6 then sets alignment 2.
    EXPECT_FALSE(applyAdvertisingLineButton(c, advertisingButtonId(0, 5), false).changed);
    EXPECT_TRUE(applyAdvertisingLineButton(c, advertisingButtonId(0, 6), false).changed);
    EXPECT_EQ(c.advertisingTextLines[0].alignment, 2);
    EXPECT_FALSE(applyAdvertisingLineButton(c, advertisingButtonId(0, 4), true).changed);  // busy
}

TEST(AdvertisingEditor, TextLimitAndCounter) {
    std::u16string t(250, u'x');
    EXPECT_TRUE(limitAdvertisingLineText(t));
    EXPECT_EQ(t.size(), 200u);
    std::u16string pair(199, u'x');
    pair += u"\U0001F600";  // units 199 and 200 are a surrogate pair
    pair += u"tail";
    // A cut at 200 would keep index 199, the first half of the pair, and leave invalid UTF-16. The
    // limit therefore steps back to 199.
    EXPECT_TRUE(limitAdvertisingLineText(pair));
    EXPECT_EQ(pair.size(), 199u);
    std::u16string shortText = u"abc";
    EXPECT_FALSE(limitAdvertisingLineText(shortText));

    // The first argument is the limit and the second the used length: 45 of 42 is over, and 0 is
    // flagged as empty.
    EXPECT_EQ(counterText(42, 17).text, u"17/42");
    EXPECT_TRUE(counterText(42, 45).over);
    EXPECT_TRUE(counterText(42, 0).empty);
    // The cleaned text is counted, 3 characters instead of the raw 9, and the unsupported width 10
    // falls back to 42.
    EXPECT_EQ(lineCounter(core::AdvertisingLine{"  a;  b  "}, 10).text, u"3/42");  // "a b", width out of range
    core::AppConfig c = withLines({"a"});
    // Slot 4 is hidden while the count is 1, yet the text is stored there. Five Cyrillic letters
    // become ten UTF-8 bytes.
    storeAdvertisingLineText(c, 4, u"\u0422\u0435\u043a\u0441\u0442");
    EXPECT_EQ(c.advertisingTextLines[4].text, "\xd0\xa2\xd0\xb5\xd0\xba\xd1\x81\xd1\x82");
}

}  // namespace
}  // namespace zlv::settingswin
