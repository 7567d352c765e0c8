#pragma once
// The layout record of page 2, Receipt appearance. Rebuilt whole on every layout pass from the
// window state; nothing in it survives a pass.

#include "core/settings_window/control_layout.h"

namespace zlv::settingswin {

struct ReceiptPageLayout {
    float contentHeight = 0;  // for scrolling

    bool operator==(const ReceiptPageLayout&) const = default;
};

}  // namespace zlv::settingswin
