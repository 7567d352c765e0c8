/*
 * Holds the steps that the settings pages share in their layout pass, plus the scroll geometry
 * derived from it. Interaction flags and text field states are copied from the window state into
 * the layouts that the painters read later. finishPagePopulation then stores the viewport and
 * clamps the scroll offsets, and it needs the page's rectangles and content heights to be in place
 * already. pageScrollIndicator and visiblePageHeight read that stored viewport, so they give
 * current values only after it.
 */
#include "core/settings_window/page_support.h"

#include <algorithm>

#include "core/settings_controls/drop_down.h"
#include "core/settings_window/settings_window_host.h"

namespace zlv::settingswin {

void applyInteraction(ControlLayout& control, const SettingsWindowState& state) {
    // Id 0 marks a layout that is not a control. Without this return it would count as hovered or
    // pressed whenever the state's matching id is 0.
    if (control.id == 0) return;
    control.hovered = control.id == state.hoveredControl;
    control.pressed = control.id == state.pressedControl;
    control.focused = state.keyboardCues && control.id == state.focusedControl;
    if (isDropDownListControl(control.id)) {
        control.listOpen = control.id == state.openDropDown;
        const auto it = state.dropDownItems.find(control.id);
        control.itemCount = it == state.dropDownItems.end() ? 0 : static_cast<std::int32_t>(it->second.items.size());
    }
}

std::u16string itemTextAt(const std::vector<std::u16string>& items, std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return {};
    return items[static_cast<std::size_t>(index)];
}

std::u16string selectedItemText(SettingsWindowState& state, std::int32_t id) {
    const DropDownData& list = state.dropDown(id);
    return itemTextAt(list.items, list.selected);
}

void syncFieldLayout(const SettingsWindowState& state, std::int32_t id, ControlLayout& layout) {
    // An id without a text field leaves the layout exactly as it was.
    if (!state.textFields.has(id)) return;
    const TextInputState& field = state.textFields.at(id);
    layout.isTextField = true;
    layout.enabled = field.enabled;
    // Unlike applyInteraction, this shows the focus without keyboardCues, because a field being
    // edited needs its caret after a mouse click too. When both run on one layout, the later call
    // decides the flag.
    layout.focused = id == state.focusedControl;
    layout.caretVisible = layout.focused && state.caretVisible;
    layout.showValueWhenIdle = id >= 16 && id <= 19;
    layout.editState = field;
}

ControlLayout* fieldLayoutFor(SettingsWindowState& state, std::int32_t id) {
    FoldersPageLayout& f = state.foldersPage;
    switch (id) {
        case 16: return &f.inputFolderField;
        case 17: return &f.outputFolderField;
        case 18: return &f.errorFolderField;
        case 19: return &f.logFolderField;
        case 20: return &f.inputMaskField;
        case 21: return &f.outputExtensionField;
        case 76: return &state.receiptPage.defaultUnitField;
        case 77: return &state.receiptPage.drawerImpulseField;
        case 82: return &state.receiptPage.qrDataField;
        case 92: return state.applicationPage.find(92);
        default: break;
    }
    // --- fields of the Cash register and Testing pages and of the advertising
    // lines editor: their pages' files add them here ---
    return nullptr;
}

void finishPagePopulation(SettingsWindowState& state) {
    const RectF& content = state.chrome.content;
    RectF viewport{content.left + 8, content.top + 74, content.right - 8, content.bottom - 8};
    if (state.currentPage == static_cast<std::int32_t>(SettingsPage::Testing)) viewport.top = content.top;
    if (state.currentPage == static_cast<std::int32_t>(SettingsPage::Application)) {
        // The subtitle moves the viewport down only when it has a height; otherwise the default
        // top, 74 below the content's top, remains.
        const RectF& subtitle = state.applicationPage.subtitleRect;
        if (subtitle.bottom > subtitle.top) viewport.top = subtitle.bottom + 8;
    }
    if (state.currentPage == static_cast<std::int32_t>(SettingsPage::ReceiptAppearance)) {
        const RectF& panel = state.receiptPage.previewRect;
        if (panel.bottom > panel.top) viewport.bottom = panel.top - 8;
    }
    state.pageViewport = viewport;
    const float visible = viewport.bottom - viewport.top;
    for (std::size_t p = 0; p < state.pageScroll.size(); ++p) {
        // A page shorter than the viewport gets a limit of 0 and so returns to its top. With
        // content 900 and 500 visible the limit is 400, and an offset of 450 left from a smaller
        // window becomes 400.
        const float limit = std::max(0.0f, state.pageContentHeight[p] - visible);
        float& scroll = state.pageScroll[p];
        scroll = scroll < 0 ? 0 : std::min(scroll, limit);
    }
}

PageScrollIndicator pageScrollIndicator(const SettingsWindowState& state) {
    PageScrollIndicator out;
    const std::int32_t page = state.currentPage;
    // The range test comes first because the page number is used as an array index below.
    if (page < 0 || page >= kSettingsPageCount || page == static_cast<std::int32_t>(SettingsPage::Testing)) return out;
    if (page == static_cast<std::int32_t>(SettingsPage::ReceiptAppearance) && state.advertisingEditorOpen) return out;
    const RectF& v = state.pageViewport;
    const float visible = v.bottom - v.top;
    const float content = state.pageContentHeight[static_cast<std::size_t>(page)];
    // The half unit of tolerance keeps rounding from producing a scrollbar. Past this line content
    // exceeds visible, so the divisions by content and by limit cannot meet zero.
    if (visible <= 0 || content <= visible + 0.5f) return out;
    const float right = state.chrome.content.right - 2;
    out.track = {right - 4, v.top, right, v.bottom};
    // With 400 visible of 1000 the thumb is 160 high; the limit is 600, and an offset of 300 puts
    // the thumb 120 below the track's top. Moving it over visible - thumb makes it end exactly at
    // the track's bottom, even when the minimum of 24 applies.
    const float thumb = std::max(24.0f, visible * visible / content);
    const float limit = content - visible;
    const float scroll = std::clamp(state.pageScroll[static_cast<std::size_t>(page)], 0.0f, limit);
    const float top = v.top + (visible - thumb) * (scroll / limit);
    out.thumb = {right - 4, top, right, top + thumb};
    return out;
}

float visiblePageHeight(const SettingsWindowState& state) {
    const RectF& content = state.chrome.content;
    if (state.currentPage == static_cast<std::int32_t>(SettingsPage::Testing)) return content.bottom - content.top;
    if (state.currentPage == static_cast<std::int32_t>(SettingsPage::ReceiptAppearance)) {
        return state.pageViewport.bottom - state.pageViewport.top;
    }
    // The remaining pages count from the content's top, so their header is included in the height.
    return state.pageViewport.bottom - content.top;
}

}  // namespace zlv::settingswin
