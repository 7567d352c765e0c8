/*
 * Implements a text field's editing on UTF-16 text with a caret and a selection anchor, both
 * counted in code units. applyTextInputChar and applyTextInputCommand work on a copy of the state
 * and return it with flags, while the TextInputState methods change the object in place. Caret
 * steps go through nextCaretIndex and previousCaretIndex so that a surrogate pair moves and is
 * erased as one character. Composition text is held apart from the text and joined to it just for
 * display.
 */
#include "core/settings_controls/text_input.h"

#include <algorithm>

#include "core/util/text.h"

namespace zlv::settingswin {
namespace {

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Letters and digits of any script and the underscore form words; blanks,
// punctuation and symbols do not. The same answer on every platform.
bool isWordUnit(char16_t c) {
    if (c == u'_') return true;
    if (c < 0x80) return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    // In this range only the ordinal signs and the micro sign count as letters.
    if (c <= 0xBF) return c == 0xAA || c == 0xB5 || c == 0xBA;  // Latin-1 punctuation and signs
    if (c == 0xD7 || c == 0xF7) return false;                   // multiplication and division signs
    if (c >= 0x2000 && c <= 0x2BFF) return false;               // general punctuation, symbols, arrows
    if (c >= 0x3000 && c <= 0x303F) return false;               // CJK punctuation
    if (c >= 0xFE30 && c <= 0xFE6F) return false;
    // Fullwidth digits start at 0xFF10 and so still count as word units.
    if (c >= 0xFF00 && c <= 0xFF0F) return false;
    return true;  // surrogate halves count as letters: a pair is one character
}

// Needs from <= to and from within the text, as std::u16string::erase throws for a start past the
// end. Caret and anchor meet at the gap, so no selection remains.
void eraseRange(TextInputState& s, std::uint64_t from, std::uint64_t to) {
    s.text.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    s.caret = from;
    s.anchor = from;
}

}  // namespace

std::uint64_t TextInputState::nextCaretIndex(std::uint64_t index) const {
    const std::uint64_t length = text.size();
    if (index >= length) return length;
    // A high half without its low half counts as one unit, so broken text can still be stepped
    // through.
    if (isHigh(text[index]) && index + 1 < length && isLow(text[index + 1])) return index + 2;
    return index + 1;
}

std::uint64_t TextInputState::previousCaretIndex(std::uint64_t index) const {
    if (index <= 1) return 0;
    if (index > text.size()) index = text.size();
    // In "a" followed by a pair, index 3 goes to 1, not into the middle at 2.
    if (index >= 2 && isHigh(text[index - 2]) && isLow(text[index - 1])) return index - 2;
    return index - 1;
}

std::u16string TextInputState::filterText(std::u16string_view value) {
    // Without a line break the result is npos, and substr then takes the whole text.
    const std::size_t cut = value.find_first_of(u"\r\n");
    return std::u16string(value.substr(0, cut));
}

void TextInputState::setText(std::u16string_view value) {
    // There is no editable() test here, unlike in insertText, so the program can fill a field the
    // user may not edit.
    text = multiLine ? std::u16string(value) : filterText(value);
    caret = text.size();
    anchor = caret;
    composition.clear();
    scrollX = 0;
}

void TextInputState::insertText(std::u16string_view value) {
    if (!editable()) return;
    // Positions may be stale after the text was replaced, and insert and erase throw when they
    // start past the end.
    caret = std::min<std::uint64_t>(caret, text.size());
    anchor = std::min<std::uint64_t>(anchor, text.size());
    // The selection has to go first: eraseRange leaves the caret at the gap, which is where the
    // new text belongs.
    if (hasSelection()) eraseRange(*this, selectionStart(), selectionEnd());
    const std::u16string inserted = filterText(value);
    text.insert(static_cast<std::size_t>(caret), inserted);
    caret += inserted.size();
    anchor = caret;
    composition.clear();
}

void TextInputState::clampCaret(std::uint64_t index, bool extendSelection) {
    index = std::min<std::uint64_t>(index, text.size());
    // An index between the halves of a pair moves back to its start.
    if (index > 0 && index < text.size() && isLow(text[index]) && isHigh(text[index - 1])) --index;
    caret = index;
    // Leaving the anchor where it was stretches the selection to the new caret.
    if (!extendSelection) anchor = index;
}

void TextInputState::setComposition(std::u16string_view value) { composition = filterText(value); }

void TextInputState::selectWordAt(std::uint64_t index) {
    caret = std::min<std::uint64_t>(caret, text.size());
    anchor = std::min<std::uint64_t>(anchor, text.size());
    if (text.empty()) {
        caret = anchor = 0;
        return;
    }
    std::uint64_t pos = std::min<std::uint64_t>(index, text.size());
    // Behind the last character there is nothing to classify, so the last character is used.
    if (pos == text.size()) pos = previousCaretIndex(pos);
    if (pos > 0 && isLow(text[pos]) && isHigh(text[pos - 1])) --pos;
    // The character hit decides what is collected: in "foo bar" index 4 selects "bar" (4 to 7),
    // while index 3 selects the blank alone (3 to 4).
    const bool word = isWordUnit(text[pos]);
    std::uint64_t start = pos;
    while (start > 0) {
        const std::uint64_t before = previousCaretIndex(start);
        if (isWordUnit(text[before]) != word) break;
        start = before;
    }
    std::uint64_t end = nextCaretIndex(pos);
    while (end < text.size() && isWordUnit(text[end]) == word) end = nextCaretIndex(end);
    // The caret goes to the end, so extending with Shift+Right afterwards lengthens the selection.
    anchor = start;
    caret = end;
}

TextInputCharResult applyTextInputChar(const TextInputState& state, TextInputChar input) {
    TextInputCharResult result{state, false, false};
    // Unhandled input leaves the character to the caller.
    if (!state.editable() || input.control || input.alt) return result;
    switch (input.ch) {
        // Backspace, Tab, line feed, Enter and Escape arrive as characters too; they are declined
        // here so that they are not inserted as text.
        case 8:
        case 9:
        case 10:
        case 13:
        case 27: return result;
        default: break;
    }
    result.handled = true;
    // During a composition the character is claimed but not inserted, leaving text and composition
    // as they are.
    if (!state.composition.empty()) return result;
    const char16_t unit[1] = {input.ch};
    // One unit is inserted per call. The halves of a pair arrive one after the other and end up
    // side by side, because insertText puts the caret right after the first.
    result.state.insertText(std::u16string_view(unit, 1));
    // Comparing texts means that typing "a" over a selected "a" is handled without counting as a
    // change.
    result.textChanged = result.state.text != state.text;
    return result;
}

TextInputEditResult applyTextInputCommand(const TextInputState& state, TextInputCommand command, bool extendSelection) {
    TextInputEditResult r;
    r.state = state;
    TextInputState& s = r.state;
    // Done before the switch because its branches use both positions for substr and erase, which
    // throw when started past the end.
    s.caret = std::min<std::uint64_t>(s.caret, s.text.size());
    s.anchor = std::min<std::uint64_t>(s.anchor, s.text.size());
    const auto selected = [&s] {
        return s.text.substr(static_cast<std::size_t>(s.selectionStart()),
                             static_cast<std::size_t>(s.selectionEnd() - s.selectionStart()));
    };
    switch (command) {
        case TextInputCommand::MoveLeft:
            if (extendSelection) {
                s.caret = s.previousCaretIndex(s.caret);
            } else if (s.hasSelection()) {
                // Without Shift, an arrow first collapses the selection to its edge and does not
                // step further: with 2 to 5 selected, Left goes to 2 and Right to 5.
                s.caret = s.anchor = s.selectionStart();
            } else {
                s.caret = s.anchor = s.previousCaretIndex(s.caret);
            }
            break;
        case TextInputCommand::MoveRight:
            if (extendSelection) {
                s.caret = s.nextCaretIndex(s.caret);
            } else if (s.hasSelection()) {
                s.caret = s.anchor = s.selectionEnd();
            } else {
                s.caret = s.anchor = s.nextCaretIndex(s.caret);
            }
            break;
        case TextInputCommand::MoveHome:
            s.caret = 0;
            if (!extendSelection) s.anchor = 0;
            break;
        case TextInputCommand::MoveEnd:
            s.caret = s.text.size();
            if (!extendSelection) s.anchor = s.caret;
            break;
        case TextInputCommand::DeleteBackward:
            if (!s.editable()) break;
            // A selection is erased as it is; the neighbouring character goes only when nothing is
            // selected.
            if (s.hasSelection()) {
                eraseRange(s, s.selectionStart(), s.selectionEnd());
            } else if (s.caret > 0) {
                eraseRange(s, s.previousCaretIndex(s.caret), s.caret);
            }
            break;
        case TextInputCommand::DeleteForward:
            if (!s.editable()) break;
            if (s.hasSelection()) {
                eraseRange(s, s.selectionStart(), s.selectionEnd());
            } else if (s.caret < s.text.size()) {
                eraseRange(s, s.caret, s.nextCaretIndex(s.caret));
            }
            break;
        case TextInputCommand::SelectAll:
            s.anchor = 0;
            s.caret = s.text.size();
            break;
        case TextInputCommand::Copy:
        case TextInputCommand::Cut:
            // The text must be taken before Cut erases it. Copy works in a field that is not
            // editable, and Cut there acts like Copy.
            r.clipboardText = selected();
            r.hasClipboardText = s.hasSelection();
            if (command == TextInputCommand::Cut && s.editable() && s.hasSelection()) {
                eraseRange(s, s.selectionStart(), s.selectionEnd());
            }
            break;
        // The clipboard is not read here: the flag asks the caller to fetch the text and insert
        // it.
        case TextInputCommand::Paste: r.pasteRequested = s.editable(); break;
    }
    r.textChanged = s.text != state.text;
    return r;
}

std::u16string insertCompositionText(const TextInputState& state) {
    if (state.composition.empty()) return state.text;
    std::u16string shown = state.text;
    // Works on a copy, so the composition becomes part of the field's text only through a later
    // insertText. The caret is limited because insert throws past the end.
    shown.insert(static_cast<std::size_t>(std::min<std::uint64_t>(state.caret, shown.size())), state.composition);
    return shown;
}

// Going through setText also puts the caret at the end, drops the composition and resets the
// scroll position.
void utf8ToWideInto(TextInputState& state, std::string_view utf8) { state.setText(core::decodeUtf8(utf8)); }

// An unfinished composition is not part of the result.
std::string wideToUtf8View(const TextInputState& state) { return core::encodeUtf8(state.text); }

std::u16string capTextUnits(std::u16string_view text, std::size_t maxUnits) {
    if (text.size() <= maxUnits) return std::u16string(text);
    std::size_t cut = maxUnits;
    // With a limit of 3 and a pair in units 2 and 3, the cut moves back to 2, so the result can be
    // one unit shorter than allowed. text[cut] exists because the text is longer than maxUnits.
    if (cut > 0 && isHigh(text[cut - 1]) && isLow(text[cut])) --cut;
    return std::u16string(text.substr(0, cut));
}

}  // namespace zlv::settingswin
