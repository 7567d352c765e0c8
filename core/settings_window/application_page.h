#pragma once
// The layout record of page 4, Application. Rebuilt whole on every layout pass from the
// window state; nothing in it survives a pass.

#include "core/settings_window/control_layout.h"

namespace zlv::settingswin {

struct ApplicationPageLayout {
    float contentHeight = 0;  // for scrolling

    bool operator==(const ApplicationPageLayout&) const = default;
};

}  // namespace zlv::settingswin
