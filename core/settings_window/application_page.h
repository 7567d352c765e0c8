#pragma once
// Page 4, Application: language and theme, tray and start-up behaviour, the
// delay of the "register not found" notice, error notifications and four
// switches that widen what logs and result files contain. The layout record
// is rebuilt whole on every layout pass; nothing in it survives a pass.

#include <array>
#include <string>

#include "core/settings_window/control_layout.h"
#include "core/settings_controls/text_input.h"

namespace zlv::settingswin {

class SettingsTextMeasurer;

struct ApplicationPageLayout {
    // Rows 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97 in this order.
    std::array<ControlLayout, 13> controls;
    RectF notifyNoteRect;
    RectF notifyLabelRect;
    RectF startupNoteRect;
    std::array<RectF, 4> switchNoteRects;  // under 94..97
    RectF titleRect, subtitleRect;
    float labelLeft = 0;
    float labelWidth = 0;
    float controlLeft = 0;
    float contentHeight = 0;
    std::u16string titleText, subtitleText, languageLabel, themeLabel, notifyLabel, startupNote;

    bool operator==(const ApplicationPageLayout&) const = default;

    // The control of an id of the page, or nullptr.
    const ControlLayout* find(std::int32_t id) const;
    ControlLayout* find(std::int32_t id);
};

struct ApplicationSwitchRow {
    bool checked = false;
    std::u16string caption;
    std::u16string note;  // only for 94..97
};

struct ApplicationPageInputs {
    std::u16string title, subtitle;
    std::u16string languageLabel, languageValue;
    std::u16string themeLabel, themeValue;
    std::array<ApplicationSwitchRow, 5> trayStartup;  // 87..91
    std::u16string notifyLabel;
    TextInputState notifyField;  // 92
    std::u16string notifyNote;
    ApplicationSwitchRow errorNotifications;  // 93
    std::u16string startupNote;
    float scroll = 0;
    std::array<ApplicationSwitchRow, 4> logSwitches;  // 94..97, with their notes
};

ApplicationPageLayout layoutApplicationPage(const RectF& content, const ApplicationPageInputs& in,
                                            const SettingsTextMeasurer& measurer);

// The open list's boxes first, then the thirteen rows in order, without
// regard to enabled; 0 for none.
std::int32_t hitTestApplicationPage(const ApplicationPageLayout& layout, std::int32_t openDropDown, float x, float y);

}  // namespace zlv::settingswin
