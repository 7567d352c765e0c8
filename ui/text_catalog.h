#pragma once
// The user-interface texts of the graphical application, by numeric id, in
// Russian, Romanian and English.
//
// The catalog is constant data compiled into the program: no file, resource
// or setting adds to it or replaces any of its texts. It keeps no state and
// takes no lock, so any thread may call it at any time.

#include <cstdint>
#include <string>
#include <string_view>

namespace zlv::ui {

// A text id. The catalog defines 0 to kUiTextIdLast; every other value,
// negative ones included, lies outside it.
using UiTextId = std::int32_t;

inline constexpr UiTextId kUiTextIdLast = 786;
inline constexpr std::size_t kUiTextCount = static_cast<std::size_t>(kUiTextIdLast) + 1;

// The text of `id` in the language `language` (the uiLanguage setting, compared
// exactly as passed: "ro" Romanian, "en" English, anything else Russian).
// An id outside the catalog, or one that no window asks for, gives an empty text.
std::u16string uiText(UiTextId id, std::string_view language);

// A copy of the text of `language`: `romanian` for exactly "ro", `english` for
// exactly "en", `russian` for every other code (empty, "ru", "RO", "eng", ...).
std::u16string pickLanguageText(std::string_view language, std::u16string_view russian, std::u16string_view romanian,
                                std::u16string_view english);

}  // namespace zlv::ui
