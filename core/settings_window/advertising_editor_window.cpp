/*
 * Connects the editor to the settings window's state: opening and closing, commands, scrolling and
 * the refresh of the laid-out model. Button edits change the edited settings first and are then
 * copied into the text fields, while typed text goes from the field to the settings. The scrolling
 * functions ask for a layout before reading rectangles or limits, and again once an offset has
 * changed. The offsets live in the window state, and populateAdvertisingEditor writes the limited
 * values back there.
 */
#include "core/settings_window/advertising_editor_window.h"

#include <algorithm>

#include "core/settings_window/advertising_editor.h"
#include "core/settings_window/advertising_lines.h"
#include "core/settings_window/control_ids.h"
#include "core/settings_controls/focus_keys.h"

namespace zlv::settingswin {

namespace {

// Goes through setText, so the caret and anchor of every line field jump to the end. It covers all
// possible lines, not just those shown, so each must have an entry in the settings.
void syncLineFields(SettingsWindowState& s) {
    for (std::int32_t i = 0; i < kAdvertisingMaxLines; ++i) {
        TextInputState& f = s.textFields[kAdvertisingFirstFieldId + i];
        utf8ToWideInto(f, s.editedSettings.advertisingTextLines[static_cast<std::size_t>(i)].text);
    }
}

// Normalizing comes first; otherwise the fields would keep text that the settings no longer hold.
void normalizeWithFields(SettingsWindowState& s) {
    normalizeAdvertisingLines(s.editedSettings);
    syncLineFields(s);
}

void caretToEnd(SettingsWindowState& s, std::int32_t fieldId) {
    TextInputState& f = s.textFields[fieldId];
    f.caret = f.anchor = f.text.size();
    s.caretVisible = true;
}

// An edit that changed nothing leaves the dirty mark, focus and fields alone. Otherwise the fields
// are synced before the caret is placed, since its position is the new text's length, and focus is
// set before scrolling, which looks for the focused control.
void applyEdit(SettingsWindowModel& model, const AdvertisingEdit& edit) {
    SettingsWindowState& s = model.state;
    if (!edit.changed) return;
    normalizeWithFields(s);
    if (edit.focusControl) {
        s.focusedControl = *edit.focusControl;
        if (edit.caretToEnd) caretToEnd(s, *edit.focusControl);
    }
    model.markDirty();
    scrollEditorToFocus(model);
    model.host().invalidate();
}

}  // namespace

void openAdvertisingEditor(SettingsWindowModel& model) {
    SettingsWindowState& s = model.state;
    normalizeWithFields(s);
    // Set before the layout requested further down, because populateAdvertisingEditor returns at
    // once while the editor is closed.
    s.advertisingEditorOpen = true;
    s.advertisingEditorScroll = 0;
    s.advertisingPreviewScroll = 0;
    s.openDropDown = 0;
    s.hoveredControl = s.pressedControl = 0;
    s.focusedControl = kAdvertisingFirstFieldId;
    caretToEnd(s, kAdvertisingFirstFieldId);
    model.host().focusWindow();
    scrollEditorToFocus(model);
    model.host().invalidate();
}

// Edits are already in the edited settings, so closing loses none. Focus goes back to the button
// that opens the editor, or to nothing; focus, hover and press on controls outside the editor are
// left as they are.
void closeAdvertisingEditor(SettingsWindowModel& model, bool restoreFocus) {
    SettingsWindowState& s = model.state;
    if (!s.advertisingEditorOpen) return;
    s.advertisingEditorOpen = false;
    // hitTestAdvertisingEditorControl does not look at the open flag, so the old rows must not
    // stay behind.
    s.advertisingEditor = AdvertisingEditorModel{};
    s.selectingWithMouse = false;
    if (isAdvertisingEditorControl(s.focusedControl)) s.focusedControl = restoreFocus ? ctl::kEditAdvertisingLines : 0;
    if (isAdvertisingEditorControl(s.hoveredControl)) s.hoveredControl = 0;
    if (isAdvertisingEditorControl(s.pressedControl)) s.pressedControl = 0;
    model.host().invalidate();
}

// Stores typed text without syncing the fields back, which would throw the caret to the end after
// each keystroke. Ids outside the line fields are ignored.
void onAdvertisingLineEdited(SettingsWindowModel& model, std::int32_t controlId) {
    const std::int32_t i = controlId - kAdvertisingFirstFieldId;
    if (i < 0 || i >= kAdvertisingMaxLines) return;
    SettingsWindowState& s = model.state;
    TextInputState& f = s.textFields[controlId];
    // Shortening the text can leave the caret or anchor beyond its end: with a caret at 205 and
    // text cut to 200, the caret becomes 200.
    if (limitAdvertisingLineText(f.text)) {
        f.caret = std::min<std::uint64_t>(f.caret, f.text.size());
        f.anchor = std::min<std::uint64_t>(f.anchor, f.text.size());
    }
    storeAdvertisingLineText(s.editedSettings, i, f.text);
}

// Only moves focus and caret; scrolling the line into view and repainting are left to the caller.
void focusAdvertisingLine(SettingsWindowModel& model, std::int32_t line) {
    if (line < 0 || line >= kAdvertisingMaxLines) return;
    model.state.focusedControl = kAdvertisingFirstFieldId + line;
    caretToEnd(model.state, model.state.focusedControl);
}

// Row rectangles already include the current scroll, so the overshoot is simply added: a row
// ending at 450 in a list ending at 400 scrolls 50 further. A control outside the list, such as
// Back, causes no scrolling.
void scrollEditorToFocus(SettingsWindowModel& model) {
    model.relayoutPages();
    SettingsWindowState& s = model.state;
    const AdvertisingEditorModel& e = s.advertisingEditor;
    const std::int32_t id = s.focusedControl;
    // Points into the model's rows, which a new layout replaces, so it must not be used after the
    // second relayout below.
    const RectF* target = nullptr;
    for (const AdvertisingEditorRow& row : e.rows) {
        if (row.textField.id == id) target = &row.rowRect;
        for (const ControlLayout& b : row.buttons) {
            if (b.id == id) target = &row.rowRect;
        }
    }
    if (e.addButton.id == id) target = &e.addButton.rect;
    if (!target) return;
    float scroll = s.advertisingEditorScroll;
    if (target->top < e.listRect.top) scroll -= e.listRect.top - target->top;
    if (target->bottom > e.listRect.bottom) scroll += target->bottom - e.listRect.bottom;
    scroll = std::clamp(scroll, 0.0f, e.listScrollMax);
    if (scroll != s.advertisingEditorScroll) {
        s.advertisingEditorScroll = scroll;
        model.relayoutPages();
    }
}

// Follows the order on screen and leaves out disabled controls. Rows scrolled out of view are
// included; scrollEditorToFocus can bring them in.
std::vector<std::int32_t> focusOrderForAdvertisingEditor(const AdvertisingEditorModel& e) {
    std::vector<std::int32_t> order;
    if (e.backButton.enabled) order.push_back(e.backButton.id);
    for (const AdvertisingEditorRow& row : e.rows) {
        if (row.textField.enabled) order.push_back(row.textField.id);
        for (const ControlLayout& b : row.buttons) {
            if (b.enabled) order.push_back(b.id);
        }
    }
    if (e.addButton.enabled) order.push_back(e.addButton.id);
    return order;
}

// Over the preview the wheel moves the preview; anywhere else, even over the title, it moves the
// list.
void onEditorWheel(SettingsWindowModel& model, float x, float y, float delta) {
    SettingsWindowState& s = model.state;
    if (!s.advertisingEditorOpen) return;
    model.relayoutPages();
    const AdvertisingEditorModel& e = s.advertisingEditor;
    if (e.previewRect.counts() && e.previewRect.contains(x, y)) {
        s.advertisingPreviewScroll = std::clamp(s.advertisingPreviewScroll + delta, 0.0f, e.previewScrollMax);
    } else {
        s.advertisingEditorScroll = std::clamp(s.advertisingEditorScroll + delta, 0.0f, e.listScrollMax);
    }
    model.relayoutPages();
    model.host().invalidate();
}

// A page is the visible list height. With 300 visible, an offset of 100 and a limit of 250, page
// down asks for 400 and gets 250. Other keys leave the offset as it is.
void scrollEditorListByKey(SettingsWindowModel& model, std::int32_t virtualKey) {
    SettingsWindowState& s = model.state;
    if (!s.advertisingEditorOpen) return;
    model.relayoutPages();
    const AdvertisingEditorModel& e = s.advertisingEditor;
    const float visible = std::max(e.listRect.bottom - e.listRect.top, 0.0f);
    float offset = s.advertisingEditorScroll;
    if (virtualKey == vk::kPrior) offset -= visible;
    if (virtualKey == vk::kNext) offset += visible;
    if (virtualKey == vk::kHome) offset = 0;
    if (virtualKey == vk::kEnd) offset = e.listScrollMax;
    s.advertisingEditorScroll = std::clamp(offset, 0.0f, e.listScrollMax);
    model.relayoutPages();
    model.host().invalidate();
}

// Rebuilds the whole model from the settings, so hover, press, focus and field text have to be put
// in again after each layout.
void populateAdvertisingEditor(SettingsWindowModel& model, const RectF& content, bool qrPrints) {
    SettingsWindowState& s = model.state;
    if (!s.advertisingEditorOpen) return;
    const AdvertisingEditorContent c = buildAdvertisingEditorContent(
        s.editedSettings, model.busy(), s.language(), s.advertisingEditorScroll, s.advertisingPreviewScroll, qrPrints);
    s.advertisingEditor = layoutAdvertisingEditor(content, c, model.measurer());
    AdvertisingEditorModel& e = s.advertisingEditor;
    // The layout may have lowered an offset, for example after a line was removed; without this
    // the state would keep scrolling from a position that no longer exists.
    s.advertisingEditorScroll = e.listScroll;
    s.advertisingPreviewScroll = e.previewScroll;
    auto mark = [&s](ControlLayout& ctl) {
        ctl.hovered = s.hoveredControl == ctl.id;
        ctl.pressed = s.pressedControl == ctl.id;
        ctl.focused = s.keyboardCues && s.focusedControl == ctl.id;
    };
    mark(e.backButton);
    mark(e.addButton);
    for (AdvertisingEditorRow& row : e.rows) {
        for (ControlLayout& b : row.buttons) mark(b);
        ControlLayout& f = row.textField;
        if (s.textFields.has(f.id)) {
            f.editState = s.textFields.at(f.id);
            f.enabled = f.editState.enabled;
        }
        // Unlike the buttons, a field shows focus even without keyboard cues, because its caret
        // depends on it.
        f.focused = s.focusedControl == f.id;
        f.caretVisible = f.focused && s.caretVisible;
    }
}

std::int32_t hitTestAdvertisingEditorControl(const SettingsWindowModel& model, float x, float y) {
    return hitTestAdvertisingEditor(model.state.advertisingEditor, x, y);
}

// Returns true when the id was handled. The opening command is tested before the open flag because
// it arrives while the editor is still closed.
bool onAdvertisingEditorCommand(SettingsWindowModel& model, std::int32_t id) {
    SettingsWindowState& s = model.state;
    if (id == ctl::kEditAdvertisingLines) {
        openAdvertisingEditor(model);
        return true;
    }
    if (!s.advertisingEditorOpen) return false;
    if (id == kAdvertisingBackId) {
        closeAdvertisingEditor(model, true);
        return true;
    }
    if (id == kAdvertisingAddId) {
        applyEdit(model, addAdvertisingLine(s.editedSettings, model.busy()));
        return true;
    }
    // By the id scheme 118 + 10 × row + kind, 217 is the last button of the tenth row: 118 + 90 +
    // 9.
    if (id >= kAdvertisingFirstButtonId && id <= 217) {
        applyEdit(model, applyAdvertisingLineButton(s.editedSettings, id, model.busy()));
        return true;
    }
    if (id >= kAdvertisingFirstFieldId && id < kAdvertisingFirstButtonId) {
        model.host().focusWindow();
        model.host().invalidate();
        return true;
    }
    return false;
}

// Paints the model as last laid out and requests no layout, so state changes must be followed by a
// relayout before they show.
void paintAdvertisingEditorOverlay(const SettingsWindowModel& model, ui::Canvas& canvas) {
    const SettingsWindowState& s = model.state;
    if (!s.advertisingEditorOpen) return;
    paintAdvertisingEditor(canvas, s.advertisingEditor, s.palette,
                           EditorInteraction{s.hoveredControl, s.focusedControl, s.keyboardCues});
}

}  // namespace zlv::settingswin
