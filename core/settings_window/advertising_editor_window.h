#pragma once
// The advertising lines editor as the window runs it: opening and closing
// it over the Receipt appearance page, its population, hit test, commands
// and painting, and the line fields' edits.

#include <cstdint>
#include <vector>

#include "core/settings_window/settings_window_model.h"
#include "ui/canvas.h"

namespace zlv::settingswin {

void openAdvertisingEditor(SettingsWindowModel& model);
void closeAdvertisingEditor(SettingsWindowModel& model, bool restoreFocus);
// After every change of a line field's text (108..117).
void onAdvertisingLineEdited(SettingsWindowModel& model, std::int32_t controlId);
void focusAdvertisingLine(SettingsWindowModel& model, std::int32_t line);
// Scrolls the editor's list so that the focused editor control is visible.
void scrollEditorToFocus(SettingsWindowModel& model);
// The keyboard order of the open editor: Back (106) when enabled, then each
// row's line field and its enabled buttons, then "Add line" (107) when enabled.
std::vector<std::int32_t> focusOrderForAdvertisingEditor(const AdvertisingEditorModel& editor);
// The wheel over the open editor (delta in DIP, positive moves the content
// up): the preview scrolls when the point lies in it, else the line list;
// each within 0..its largest offset.
void onEditorWheel(SettingsWindowModel& model, float x, float y, float delta);
// Page Up and Page Down scroll the line list by its visible height, Home to
// its top, End to its largest offset (vk::kPrior, kNext, kHome, kEnd).
void scrollEditorListByKey(SettingsWindowModel& model, std::int32_t virtualKey);

// Page 2's hooks while the editor is open.
void populateAdvertisingEditor(SettingsWindowModel& model, const RectF& content, bool qrPrints);
std::int32_t hitTestAdvertisingEditorControl(const SettingsWindowModel& model, float x, float y);
// 80 opens the editor; 106, 107 and 118..217 act in it. False for other ids.
bool onAdvertisingEditorCommand(SettingsWindowModel& model, std::int32_t id);
void paintAdvertisingEditorOverlay(const SettingsWindowModel& model, ui::Canvas& canvas);

}  // namespace zlv::settingswin
