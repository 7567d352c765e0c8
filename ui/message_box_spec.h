#pragma once
// What a message box shows: title, text and buttons in order. The window
// that shows it returns the chosen button's result id.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zlv::ui {

struct MessageBoxButton {
    std::u16string label;
    std::int32_t resultId = 0;
    bool isDefault = false;
    bool isCancel = false;
};

struct MessageBoxSpec {
    std::u16string title;
    std::u16string text;
    std::vector<MessageBoxButton> buttons;
    // The product's header band above the title.
    bool brandHeader = false;
    // Tighter margins and a smaller minimum width.
    bool compact = false;

    // The first button marked default; 0 when none is marked; -1 without buttons.
    std::int32_t defaultButtonIndex() const {
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            if (buttons[i].isDefault) return static_cast<std::int32_t>(i);
        }
        return buttons.empty() ? -1 : 0;
    }
    // What Enter chooses: the default button's id, else the first button's; 1 without buttons.
    std::int32_t defaultButtonId() const {
        const std::int32_t index = defaultButtonIndex();
        return index < 0 ? 1 : buttons[static_cast<std::size_t>(index)].resultId;
    }
    // What Escape chooses: the only button, else the first cancel button, else 2.
    std::int32_t cancelButtonId() const {
        if (buttons.size() == 1) return buttons.front().resultId;
        for (const MessageBoxButton& b : buttons) {
            if (b.isCancel) return b.resultId;
        }
        return 2;
    }
    // What closing the box without a button returns: No when the box has one, else 2.
    std::int32_t dismissResult() const {
        for (const MessageBoxButton& b : buttons) {
            if (b.resultId == 7) return 7;
        }
        return 2;
    }
};

inline constexpr std::int32_t kMessageBoxOk = 1;
inline constexpr std::int32_t kMessageBoxCancel = 2;
inline constexpr std::int32_t kMessageBoxYes = 6;
inline constexpr std::int32_t kMessageBoxNo = 7;

// One OK button (1), default and cancel.
inline MessageBoxSpec makeOkBox(std::u16string title, std::u16string text, std::u16string okLabel) {
    MessageBoxSpec spec;
    spec.title = std::move(title);
    spec.text = std::move(text);
    spec.buttons = {{std::move(okLabel), kMessageBoxOk, true, true}};
    return spec;
}

// Yes (6, default) and No (7, cancel).
inline MessageBoxSpec makeYesNoBox(std::u16string title, std::u16string text, std::u16string yesLabel,
                                   std::u16string noLabel) {
    MessageBoxSpec spec;
    spec.title = std::move(title);
    spec.text = std::move(text);
    spec.buttons = {{std::move(yesLabel), kMessageBoxYes, true, false},
                    {std::move(noLabel), kMessageBoxNo, false, true}};
    return spec;
}

}  // namespace zlv::ui
