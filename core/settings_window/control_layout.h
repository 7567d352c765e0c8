#pragma once
// One custom control of a settings page, in page coordinates (DIP): the
// common element of every page's layout record. Layouts are rebuilt whole
// on every pass; the window finds controls by id for hit tests, focus and
// painting.

#include <cstdint>
#include <string>

#include "core/settings_controls/drop_down.h"
#include "core/settings_controls/text_input.h"
#include "ui/color.h"

namespace zlv::settingswin {

enum class ControlKind : std::int32_t {
    Button = 0,
    PrimaryRowButton = 1,  // the Testing page's primary action of a row
    TextField = 2,
    DropDown = 3,
    CheckBox = 4,
};

struct ControlLayout {
    std::int32_t id = 0;
    ControlKind kind = ControlKind::Button;
    RectF rect;
    RectF textRect;
    std::u16string label;
    std::u16string valueText;
    std::u16string hintText;
    bool enabled = true;
    bool checked = false;
    bool focused = false;
    bool hovered = false;
    bool pressed = false;
    bool listOpen = false;
    bool primary = false;
    std::int32_t itemCount = 0;
    TextInputState editState;
    bool isTextField = false;
    bool caretVisible = false;
    bool showValueWhenIdle = false;
    bool hasTextColour = false;
    ui::Color textColour{0, 0, 0, 0};

    bool operator==(const ControlLayout&) const = default;
};

}  // namespace zlv::settingswin
