#pragma once
// The chrome every page shares: the navigation column with the product
// title, the processing status and the Start/Stop button, the content card
// and the bottom band with Cancel and Save. Geometry in DIP.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/settings_controls/drop_down.h"

namespace zlv::settingswin {

struct SettingsChromeLayout {
    RectF sidebar;
    RectF sidebarTitle;
    RectF titleText;
    RectF content;
    RectF bottomBand;
    std::array<RectF, 5> navItem;
    RectF cancelButton;
    RectF saveButton;
    RectF statusSeparator;
    RectF statusArea;
    RectF statusRow;
    RectF statusDot;
    RectF startStopButton;
    RectF statusText;

    bool operator==(const SettingsChromeLayout&) const = default;
};

// For a client of width x height DIP. statusTextHeight is the wrapped
// height of the status line under the Start/Stop button at the width of
// statusText (164 DIP); the status block makes room for it. The Save and
// Cancel buttons are 96 wide, or wider where their label needs it.
SettingsChromeLayout computeChromeLayout(float width, float height, float statusTextHeight = 0, float saveWidth = 96,
                                         float cancelWidth = 96);
// The width statusText always has.
inline constexpr float kChromeStatusTextWidth = 164;

// A text to be wrapped at `width` with every run between blanks that is
// wider than the line (a folder path) given a line break of its own: after
// its last '\\', '/', '.', '_' or '-' that fits, else after the last unit
// that does. A text renderer that wraps only at blanks then shows it whole.
std::u16string breakRunsWiderThan(std::u16string_view text, float width,
                                  const std::function<float(std::u16string_view)>& measure);

struct StartStopButtonModel {
    bool visible = true;
    bool isStop = false;
    bool enabled = false;
    bool saveFirst = false;  // unsaved settings are saved before starting
    std::u16string label;
    std::u16string statusLine;
};

StartStopButtonModel startStopButtonText(bool processingArmed, bool unsavedChanges, bool appStatusOk,
                                         std::string_view appStatusText, std::string_view language,
                                         bool processingStarting, std::string_view appStatusDetail);

}  // namespace zlv::settingswin

namespace zlv::ui {
class Canvas;
struct ThemePalette;
}  // namespace zlv::ui

namespace zlv::settingswin {

// The interaction state the chrome's painter reads.
struct ChromeInteraction {
    std::int32_t hoveredControl = 0;
    std::int32_t pressedControl = 0;
    std::int32_t focusedControl = 0;
    bool keyboardCues = false;
};

// The five navigation texts (176-180), Cancel (36), Save (35).
struct ChromeTexts {
    std::array<std::u16string, 5> navigation;
    std::u16string cancel;
    std::u16string save;
};
ChromeTexts chromeTexts(std::string_view language);

void paintChrome(ui::Canvas& canvas, const SettingsChromeLayout& layout, const ui::ThemePalette& palette,
                 const ChromeTexts& texts, std::int32_t currentPage, bool saveEnabled,
                 const ChromeInteraction& interaction, const StartStopButtonModel& startStop);

}  // namespace zlv::settingswin
