#pragma once
// Small pieces every page's layout pass shares: the interaction flags of a
// control, the copy of a text field's state into its layout, the selected
// text of a list, and the viewport and scroll clamp that end each pass.

#include <cstdint>
#include <string>
#include <vector>

#include "core/settings_window/control_layout.h"
#include "core/settings_window/page_layout_basics.h"
#include "core/settings_window/settings_window_state.h"

namespace zlv::settingswin {

class SettingsWindowModel;
class SettingsTextMeasurer;

// hovered, pressed, focused (only with keyboard cues) and, for a drop-down,
// listOpen and its item count.
void applyInteraction(ControlLayout& control, const SettingsWindowState& state);

// The item at an index, or an empty text when the index is outside the list.
std::u16string itemTextAt(const std::vector<std::u16string>& items, std::int32_t index);
// The selected item of a drop-down in dropDownItems.
std::u16string selectedItemText(SettingsWindowState& state, std::int32_t id);

// The drawing copy of a field: its state, enabled, focused (the id holds the
// keyboard focus), the caret phase and, for the folder fields 16 to 19,
// showValueWhenIdle.
void syncFieldLayout(const SettingsWindowState& state, std::int32_t id, ControlLayout& layout);

// The layout of a text field or of the device card in its page, or nullptr
// (an advertising line only while the editor shows that row).
ControlLayout* fieldLayoutFor(SettingsWindowState& state, std::int32_t id);

// The last steps of every layout pass: the scrolled pages' viewport and the
// scroll offsets clamped against it.
void finishPagePopulation(SettingsWindowState& state);

// Where a scrolled settings page (0, 1, 2 or 4) shows that it scrolls: a
// track along the card's right margin beside the viewport and a thumb sized
// and placed by the visible share; both empty when the page fits (the
// Testing page and the advertising editor draw their own).
struct PageScrollIndicator {
    RectF track, thumb;
    bool visible() const { return thumb.bottom > thumb.top; }
};
PageScrollIndicator pageScrollIndicator(const SettingsWindowState& state);

// The page viewport's visible height for the wheel and paging keys of the
// current page.
float visiblePageHeight(const SettingsWindowState& state);

}  // namespace zlv::settingswin
