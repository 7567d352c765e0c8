#pragma once
// The layout record of page 3, Testing (service console, check-result panel). Rebuilt whole on every layout pass from the
// window state; nothing in it survives a pass.

#include "core/settings_window/control_layout.h"

namespace zlv::settingswin {

struct TestingPageLayout {
    float contentHeight = 0;  // for scrolling

    bool operator==(const TestingPageLayout&) const = default;
};

}  // namespace zlv::settingswin
