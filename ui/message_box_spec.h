#pragma once
// What a message box shows: title, text and buttons in order. The window
// that shows it returns the chosen button's result id.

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
    spec.buttons = {{std::move(yesLabel), kMessageBoxYes, true, false}, {std::move(noLabel), kMessageBoxNo, false, true}};
    return spec;
}

}  // namespace zlv::ui
