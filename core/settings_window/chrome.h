#pragma once
// The chrome every page shares: the navigation column with the product
// title, the processing status and the Start/Stop button, the content card
// and the bottom band with Cancel and Save. Geometry in DIP.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/settings_window/drop_down.h"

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

// For a client of width x height DIP.
SettingsChromeLayout computeChromeLayout(float width, float height);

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
