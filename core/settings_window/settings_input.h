#pragma once
// Keyboard, character, IME, mouse and wheel input of the settings window, as
// the window procedure hands it over: each function changes the model and
// says whether the message was handled (the procedure then answers it itself
// and gives it to no default handling and no dialog navigation).
//
// Positions are client DIP (pixels divided by the window's DPI scale).

#include <cstdint>
#include <optional>
#include <string>

#include "core/settings_controls/drop_down.h"
#include "core/settings_controls/ipv4_field.h"
#include "core/settings_window/page_layout_basics.h"
#include "core/settings_window/settings_window_model.h"

namespace zlv::settingswin {

struct KeyModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// --- predicates of control ids ---
// The text input controls (the character, IME and caret-blink messages).
bool isKeyboardFieldControl(std::int32_t id);
// The text input controls and the device card 74 (clicks, menu, keys).
bool acceptsKeyboardInput(std::int32_t id);
// The answer to the dialog-code query: 137 for a text input control, 9 for
// 74, 0 for any other id (the default answer then).
std::int32_t dialogCodeForControl(std::int32_t id);
// 22, 23, 24 and 26 to 31.
bool isRegisterTestButton(std::int32_t id);
// The Cash register page shows the address as four octets (network choice,
// no host name kept from the settings).
bool connectionPageShowsOctets(const SettingsWindowState& state);

// --- keys ---
// Key-down: the focused field's editing keys first, then Tab, the edit
// menu key, lists, Enter, Escape, Space, paging keys.
bool onSettingsKeyDown(SettingsWindowModel& model, std::int32_t virtualKey, KeyModifiers mods);
// The editing keys of the focused field; true when consumed.
bool onTextInputKeyDown(SettingsWindowModel& model, std::int32_t virtualKey, KeyModifiers mods);
// Tab (false) and Shift+Tab (true).
void moveFocus(SettingsWindowModel& model, bool backwards);
std::vector<std::int32_t> buildFocusOrder(const SettingsWindowState& state);

// --- characters and the IME ---
bool onSettingsChar(SettingsWindowModel& model, char16_t unit, KeyModifiers mods);
bool onImeStartComposition(SettingsWindowModel& model);
// `result` is the IME's result string when the message carries one, else
// `composition` its composition string. True when handled: the window then
// answers the message itself, so the IME sends no characters for it.
bool onImeComposition(SettingsWindowModel& model, const std::optional<std::u16string>& result,
                      const std::optional<std::u16string>& composition);
void onImeEndComposition(SettingsWindowModel& model);

// --- mouse ---
void onMouseMove(SettingsWindowModel& model, float x, float y);
void onMouseLeave(SettingsWindowModel& model);
void onLeftButtonDown(SettingsWindowModel& model, float x, float y, KeyModifiers mods);
void onLeftButtonUp(SettingsWindowModel& model, float x, float y);
void onLeftDoubleClick(SettingsWindowModel& model, float x, float y);
void onRightButtonDown(SettingsWindowModel& model, float x, float y);
// One wheel message scrolls 32 DIP whatever its delta.
void onMouseWheel(SettingsWindowModel& model, float x, float y, std::int32_t delta);
void onCaptureChanged(SettingsWindowModel& model);
// The context-menu message: the focused field's edit menu at the mouse
// pointer (fromKeyboard false) or under the field's text (true).
bool onContextMenu(SettingsWindowModel& model, bool fromKeyboard);

enum class SettingsCursor : std::int32_t { Arrow = 0, IBeam = 1 };
SettingsCursor cursorAt(SettingsWindowModel& model, float x, float y);

// --- text fields ---
// Carries out an editing command's result: clipboard, paste, store,
// follow-ups, repaint.
void commitTextEdit(SettingsWindowModel& model, std::int32_t id, TextInputEditResult result);
void onTextInputMouseDown(SettingsWindowModel& model, std::int32_t id, float x, float y, bool doubleClick, bool extend);
void onTextInputMouseMove(SettingsWindowModel& model, float x, float y);
// Keeps a single-line field's caret 2 DIP inside its text area.
void scrollCaretIntoView(SettingsWindowModel& model, std::int32_t id);
void positionImeWindow(SettingsWindowModel& model, std::int32_t id);
// The text index under a point of a field's text area.
std::uint64_t textIndexAtPoint(const SettingsTextMeasurer& measurer, const TextInputState& state, const RectF& textArea,
                               float x, float y);
// The edit menu: Cut 9101, Copy 9102, Paste 9103, Select all 9104.
void showTextInputMenu(SettingsWindowModel& model, std::optional<ui::PointF> atDip);

// After a typed character or an IME result changed a field's text.
void afterTyping(SettingsWindowModel& model, std::int32_t id);
// An address edit: the new octets, the focus on the active octet when it
// moved, the settings marked and validated again.
void applyIpv4Field(SettingsWindowModel& model, const Ipv4EditResult& result);

// --- drop-down lists ---
// The box layout of a drop-down on its page, or nullptr.
ControlLayout* dropDownLayoutFor(SettingsWindowState& state, std::int32_t id);
// The area an open list stays inside at the bottom.
RectF dropDownAnchorRect(SettingsWindowState& state, std::int32_t id);
// The open list's geometry, or nothing when no list with items is open.
std::optional<DropDownListGeometry> openListGeometry(SettingsWindowState& state);
// Enter, Escape, Space, Up and Down on the open or focused list.
void dropDownKeyAction(SettingsWindowModel& model, std::int32_t id, DropDownCommand command);
// What a committed selection changes (the language, the theme, the
// connection, the QR size and order, unsaved state).
void commitDropDownSelection(SettingsWindowModel& model, std::int32_t id);

}  // namespace zlv::settingswin
