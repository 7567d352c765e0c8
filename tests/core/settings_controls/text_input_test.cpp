/*
 * Checks the text field model on its own: text, caret and anchor, with offsets counted in UTF-16
 * units and the selection being the range between anchor and caret in either order. Typed
 * characters go through applyTextInputChar and editing keys through applyTextInputCommand; both
 * return the new state inside a result that also says what happened. Calls such as setText,
 * insertText and setComposition change the state in place.
 */
#include "core/settings_controls/text_input.h"

#include <gtest/gtest.h>

namespace zlv::settingswin {
namespace {

const std::u16string kPair = u"\U0001F600";  // one character, two units

// Sets the members directly, so the line break cut of setText does not apply and the caret stays
// where the test puts it. The caret comes before the anchor: field(u"hello", 4, 1) selects "ell"
// with the caret at its right end.
TextInputState field(std::u16string text, std::uint64_t caret, std::uint64_t anchor, bool multiLine = false) {
    TextInputState s;
    s.multiLine = multiLine;
    s.text = std::move(text);
    s.caret = caret;
    s.anchor = anchor;
    return s;
}

TEST(TextInput, SetTextCutsAtTheFirstLineBreakOnlyInSingleLineFields) {
    TextInputState single;
    // The cut falls at the \r, index 1, and both caret and anchor go to the end of what is left.
    single.setText(u"a\r\nb");
    EXPECT_EQ(single.text, u"a");
    EXPECT_EQ(single.caret, 1u);
    EXPECT_EQ(single.anchor, 1u);

    TextInputState multi;
    multi.multiLine = true;
    multi.setText(u"a\r\nb");
    EXPECT_EQ(multi.text, u"a\r\nb");
    EXPECT_EQ(multi.caret, 4u);
}

TEST(TextInput, InsertTextNeverBringsALineBreakEvenInMultiLineFields) {
    struct Case {
        const char* name;
        TextInputState state;
        std::u16string inserted;
        std::u16string text;
        std::uint64_t caret;
    };
    // The inserted text is cut at its first break before it goes in, so "a\nb" adds only "a". With
    // a leading break nothing is left to insert, but the selection 1..4 is still removed and
    // "hello" becomes "ho". The last two rows select the same range from opposite ends, so the
    // direction must not matter.
    const Case cases[] = {
        {"letter LF letter", field(u"xy", 1, 1), u"a\nb", u"xay", 2},
        {"multi-line too", field(u"xy", 1, 1, true), u"a\nb", u"xay", 2},
        {"leading break still deletes the selection", field(u"hello", 1, 4), u"\r\nzz", u"ho", 1},
        {"replaces the selection", field(u"hello", 4, 1), u"EY", u"hEYo", 3},
    };
    for (const Case& c : cases) {
        TextInputState s = c.state;
        s.insertText(c.inserted);
        EXPECT_EQ(s.text, c.text) << c.name;
        EXPECT_EQ(s.caret, c.caret) << c.name;
        // Anchor and caret must meet after an insert, or the next character typed would replace
        // part of the text.
        EXPECT_EQ(s.anchor, c.caret) << c.name;
    }
}

TEST(TextInput, TypingIsRefusedUnderCtrlAltAltGrDisabledReadOnlyAndControlCharacters) {
    struct Case {
        const char* name;
        TextInputChar input;
        bool enabled, readOnly;
        bool handled;
    };
    // Ctrl or Alt alone is enough to refuse a character, and so is the pair that AltGr reports. Of
    // the control codes, 8, 9, 10, 13 and 27 are refused, while 1 goes in as text, so the rule is
    // a list of codes and not everything below 32.
    const Case cases[] = {
        {"plain letter", {u'q', false, false}, true, false, true},
        {"ctrl", {u'q', true, false}, true, false, false},
        {"alt", {u'q', false, true}, true, false, false},
        {"altgr is ctrl and alt", {u'@', true, true}, true, false, false},
        {"disabled", {u'q', false, false}, false, false, false},
        {"read-only", {u'q', false, false}, true, true, false},
        {"backspace", {8, false, false}, true, false, false},
        {"tab", {9, false, false}, true, false, false},
        {"cr", {13, false, false}, true, false, false},
        {"lf", {10, false, false}, true, false, false},
        {"escape", {27, false, false}, true, false, false},
        {"other control unit passes", {1, false, false}, true, false, true},
    };
    for (const Case& c : cases) {
        TextInputState s = field(u"ab", 2, 2);
        s.enabled = c.enabled;
        s.readOnly = c.readOnly;
        const TextInputCharResult r = applyTextInputChar(s, c.input);
        EXPECT_EQ(r.handled, c.handled) << c.name;
        EXPECT_EQ(r.textChanged, c.handled) << c.name;
        EXPECT_EQ(r.state.text.size(), c.handled ? 3u : 2u) << c.name;
    }
}

TEST(TextInput, ACharacterDuringACompositionIsConsumedWithoutChange) {
    TextInputState s = field(u"ab", 1, 1);
    // The composition is kept apart from the text. insertCompositionText joins the two at the
    // caret, so "ka" at 1 in "ab" gives "akab" while the text itself stays "ab".
    s.setComposition(u"ka");
    const TextInputCharResult r = applyTextInputChar(s, {u'x', false, false});
    EXPECT_TRUE(r.handled);
    EXPECT_FALSE(r.textChanged);
    EXPECT_EQ(r.state.text, u"ab");
    EXPECT_EQ(insertCompositionText(r.state), u"akab");
}

TEST(TextInput, SurrogatePairsMoveAndDeleteAsOneCharacter) {
    const std::u16string text = u"a" + kPair + u"b";  // a, pair (1..2), b at 3
    struct Case {
        const char* name;
        std::uint64_t caret;
        TextInputCommand command;
        std::u16string text;
        std::uint64_t caretAfter;
    };
    // Offset 2 lies inside the pair and is skipped by every step: Left from 3 lands on 1, and
    // Right from 1 lands on 3. Deleting on either side removes both units. At 0 and at 4 there is
    // nothing left to delete, so the text and caret stay.
    const Case cases[] = {
        {"left from behind the pair", 3, TextInputCommand::MoveLeft, text, 1},
        {"right over the pair", 1, TextInputCommand::MoveRight, text, 3},
        {"backspace after the pair", 3, TextInputCommand::DeleteBackward, u"ab", 1},
        {"delete before the pair", 1, TextInputCommand::DeleteForward, u"ab", 1},
        {"backspace at 0", 0, TextInputCommand::DeleteBackward, text, 0},
        {"delete at the end", 4, TextInputCommand::DeleteForward, text, 4},
    };
    for (const Case& c : cases) {
        const TextInputEditResult r = applyTextInputCommand(field(text, c.caret, c.caret), c.command, false);
        EXPECT_EQ(r.state.text, c.text) << c.name;
        EXPECT_EQ(r.state.caret, c.caretAfter) << c.name;
        EXPECT_EQ(r.state.anchor, c.caretAfter) << c.name;
        // The flag is expected exactly when the text differs, so moves and deletes at the ends
        // must report no change.
        EXPECT_EQ(r.textChanged, c.text != text) << c.name;
    }
    TextInputState s = field(text, 0, 0);
    s.clampCaret(2, false);  // inside the pair: moved back to its start
    EXPECT_EQ(s.caret, 1u);
}

TEST(TextInput, TheCapNeverSplitsASurrogatePair) {
    // 199 units plus a pair make 201. Cutting at 200 would keep half of the pair, so the result
    // stops at 199, one below the cap.
    std::u16string text(199, u'x');
    EXPECT_EQ(capTextUnits(text + kPair, 200), text);  // the pair would straddle unit 200
    // Here the pair ends exactly at unit 200 and is kept; only the y goes.
    EXPECT_EQ(capTextUnits(std::u16string(198, u'x') + kPair + u"y", 200), std::u16string(198, u'x') + kPair);
    EXPECT_EQ(capTextUnits(u"short", 200), u"short");
}

TEST(TextInput, MovementCollapsesOrExtendsTheSelection) {
    // Selection 2..5 (anchor 2, caret 5).
    const TextInputState s = field(u"abcdefg", 5, 2);
    // Without extending, a move goes to the edge of the selection and not one step from the caret:
    // Left gives 2 and not 4, Right gives 5 and not 6.
    EXPECT_EQ(applyTextInputCommand(s, TextInputCommand::MoveLeft, false).state.caret, 2u);
    EXPECT_EQ(applyTextInputCommand(s, TextInputCommand::MoveLeft, false).state.anchor, 2u);
    EXPECT_EQ(applyTextInputCommand(s, TextInputCommand::MoveRight, false).state.caret, 5u);
    // When extending, only the caret moves. Home carries it past the anchor, which turns the
    // selection 2..5 into 0..2.
    const TextInputState extended = applyTextInputCommand(s, TextInputCommand::MoveLeft, true).state;
    EXPECT_EQ(extended.caret, 4u);
    EXPECT_EQ(extended.anchor, 2u);
    const TextInputState home = applyTextInputCommand(s, TextInputCommand::MoveHome, true).state;
    EXPECT_EQ(home.caret, 0u);
    EXPECT_EQ(home.anchor, 2u);
    const TextInputState all = applyTextInputCommand(s, TextInputCommand::SelectAll, false).state;
    EXPECT_EQ(all.anchor, 0u);
    EXPECT_EQ(all.caret, 7u);
}

TEST(TextInput, ClipboardCommandsRespectReadOnly) {
    TextInputState s = field(u"hello", 4, 1);
    TextInputEditResult cut = applyTextInputCommand(s, TextInputCommand::Cut, false);
    EXPECT_TRUE(cut.hasClipboardText);
    EXPECT_EQ(cut.clipboardText, u"ell");
    EXPECT_EQ(cut.state.text, u"ho");
    // The command has no clipboard text of its own, so Paste only sets a request and leaves the
    // inserting to the caller.
    EXPECT_TRUE(applyTextInputCommand(s, TextInputCommand::Paste, false).pasteRequested);

    s.readOnly = true;
    // On a read-only field Cut acts as Copy: the clipboard text is still given, but the field
    // keeps its text.
    cut = applyTextInputCommand(s, TextInputCommand::Cut, false);
    EXPECT_EQ(cut.clipboardText, u"ell");
    EXPECT_EQ(cut.state.text, u"hello");
    EXPECT_FALSE(cut.textChanged);
    EXPECT_FALSE(applyTextInputCommand(s, TextInputCommand::Paste, false).pasteRequested);
    EXPECT_FALSE(applyTextInputCommand(s, TextInputCommand::DeleteBackward, false).textChanged);

    // With caret and anchor equal there is nothing to copy, and the flag tells this apart from
    // copied text.
    const TextInputEditResult empty = applyTextInputCommand(field(u"abc", 1, 1), TextInputCommand::Copy, false);
    EXPECT_FALSE(empty.hasClipboardText);
}

TEST(TextInput, DoubleClickSelectsAWordOrARunOfOtherCharacters) {
    const std::u16string text = u"snake_case word";
    // The underscore counts as part of the word, so start, middle and last unit all select 0..10,
    // where 10 is the offset after the last letter.
    for (std::uint64_t i : {0u, 5u, 9u}) {
        TextInputState s = field(text, 0, 0);
        s.selectWordAt(i);
        EXPECT_EQ(s.anchor, 0u) << i;
        EXPECT_EQ(s.caret, 10u) << i;
    }
    TextInputState blank = field(text, 0, 0);
    blank.selectWordAt(10);
    EXPECT_EQ(blank.anchor, 10u);
    EXPECT_EQ(blank.caret, 11u);
    TextInputState end = field(text, 0, 0);
    // An index equal to the length is past the last unit, so the word before it is taken: "word",
    // 11..15.
    end.selectWordAt(text.size());
    EXPECT_EQ(end.anchor, 11u);
    EXPECT_EQ(end.caret, text.size());
    TextInputState cyrillic = field(u"привет мир", 0, 0);
    // Letters outside ASCII form words too; the first word here is six units long.
    cyrillic.selectWordAt(2);
    EXPECT_EQ(cyrillic.caret, 6u);
}

TEST(TextInput, Utf8RoundTrip) {
    TextInputState s;
    utf8ToWideInto(s, "Căsuța \xF0\x9F\x98\x80");
    EXPECT_EQ(s.text, u"Căsuța " + kPair);
    EXPECT_EQ(wideToUtf8View(s), "Căsuța \xF0\x9F\x98\x80");
    // The byte FF cannot occur in UTF-8, so it turns into the replacement character U+FFFD. The
    // earlier text is replaced and not added to.
    utf8ToWideInto(s, "bad \xFF");
    EXPECT_EQ(s.text, u"bad \uFFFD");
}

}  // namespace
}  // namespace zlv::settingswin
