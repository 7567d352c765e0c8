#pragma once
// The editing model of one custom-drawn text field: text, caret, selection,
// horizontal scroll, three mode flags and the IME composition. Every edit is
// a function of a state and an input returning the new state and what the
// window must do next; the model knows nothing of windows, fonts or the
// clipboard. Positions are UTF-16 indexes.

#include <cstdint>
#include <string>
#include <string_view>

namespace zlv::settingswin {

struct TextInputState {
    std::u16string text;
    std::uint64_t caret = 0;
    std::uint64_t anchor = 0;  // the selection runs between anchor and caret
    float scrollX = 0;
    bool enabled = true;
    bool readOnly = false;
    bool multiLine = false;
    std::u16string composition;  // shown at the caret, not part of text

    bool operator==(const TextInputState&) const = default;

    std::uint64_t nextCaretIndex(std::uint64_t index) const;
    std::uint64_t previousCaretIndex(std::uint64_t index) const;
    // How code (not the user) sets a field: a single-line field drops the
    // first line break and all after it; caret and anchor go to the end.
    void setText(std::u16string_view value);
    // The user's insertion: replaces the selection with the text up to its
    // first line break (also in multi-line fields). Nothing when disabled or
    // read-only.
    void insertText(std::u16string_view value);
    void selectWordAt(std::uint64_t index);
    // A position from the mouse: limited to the text and never between the
    // halves of a surrogate pair.
    void clampCaret(std::uint64_t index, bool extendSelection);
    void setComposition(std::u16string_view value);
    void clearComposition() { composition.clear(); }

    bool hasSelection() const { return caret != anchor; }
    std::uint64_t selectionStart() const { return caret < anchor ? caret : anchor; }
    std::uint64_t selectionEnd() const { return caret < anchor ? anchor : caret; }
    bool editable() const { return enabled && !readOnly; }

    // The part before the first CR or LF.
    static std::u16string filterText(std::u16string_view value);
};

struct TextInputChar {
    char16_t ch = 0;
    bool control = false;
    bool alt = false;  // AltGr arrives as Ctrl and Alt together
};

struct TextInputCharResult {
    TextInputState state;
    bool handled = false;
    bool textChanged = false;
};

enum class TextInputCommand : std::int32_t {
    MoveLeft = 0,
    MoveRight = 1,
    MoveHome = 2,
    MoveEnd = 3,
    DeleteBackward = 4,
    DeleteForward = 5,
    SelectAll = 6,
    Copy = 7,
    Cut = 8,
    Paste = 9,
};

struct TextInputEditResult {
    TextInputState state;
    bool textChanged = false;
    bool hasClipboardText = false;
    bool pasteRequested = false;  // the caller inserts the clipboard's text
    std::u16string clipboardText;
};

TextInputCharResult applyTextInputChar(const TextInputState& state, TextInputChar input);
TextInputEditResult applyTextInputCommand(const TextInputState& state, TextInputCommand command, bool extendSelection);

// The text as shown: the composition inserted at the caret.
std::u16string insertCompositionText(const TextInputState& state);

// UTF-8 into a field (through setText) and back; invalid input is replaced,
// an empty or unconvertible text gives an empty text.
void utf8ToWideInto(TextInputState& state, std::string_view utf8);
std::string wideToUtf8View(const TextInputState& state);

// The 200-unit cap of an advertising line, applied by the field's owner
// after an edit: never cuts a surrogate pair in half.
std::u16string capTextUnits(std::u16string_view text, std::size_t maxUnits);

}  // namespace zlv::settingswin
