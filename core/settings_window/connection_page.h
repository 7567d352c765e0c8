#pragma once
// The layout record of page 0, Cash register (connection type, COM port or network address, checks, device card). Rebuilt whole on every layout pass from the
// window state; nothing in it survives a pass.

#include "core/settings_window/control_layout.h"

namespace zlv::settingswin {

struct ConnectionPageLayout {
    float contentHeight = 0;  // for scrolling

    bool operator==(const ConnectionPageLayout&) const = default;
};

}  // namespace zlv::settingswin
