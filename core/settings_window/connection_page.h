#pragma once
// The layout record of page 0, Cash register (connection type, COM port or
// network address, checks, device card). Rebuilt whole on every layout pass
// from the window state; nothing in it survives a pass.

#include <array>
#include <string>

#include "core/settings_window/control_layout.h"

namespace zlv::settingswin {

struct ConnectionPageLayout {
    ControlLayout connectionTypeBox;  // 57
    ControlLayout comPortBox;         // 58
    ControlLayout refreshComButton;   // 62
    ControlLayout baudRateBox;        // 59
    ControlLayout checkButton;        // 64
    ControlLayout diagnosticsButton;  // 65
    RectF colonRect;
    ControlLayout bluetoothDeviceBox;          // 60
    ControlLayout refreshBluetoothButton;      // 63
    ControlLayout bluetoothBaudBox;            // 61
    ControlLayout hostField;                   // 67
    std::array<ControlLayout, 4> octetFields;  // 68..71
    std::array<RectF, 3> dotRects;
    bool octetMode = false;
    ControlLayout portField;   // 72
    ControlLayout deviceCard;  // 74
    RectF statusRect;
    float labelX = 0;
    float labelWidth = 0;
    float contentHeight = 0;  // for scrolling
    bool isSerial = false;
    bool isNetwork = false;
    bool isBluetooth = false;
    std::u16string titleText;
    std::u16string subtitleText;
    std::u16string connectionTypeLabel;
    std::u16string comPortLabel;
    std::u16string baudRateLabel;
    std::u16string hostLabel;
    std::u16string bluetoothDeviceLabel;
    std::u16string bluetoothBaudLabel;
    std::u16string refreshText;
    std::u16string checkText;
    std::u16string diagnosticsText;
    std::u16string statusText;

    bool operator==(const ConnectionPageLayout&) const = default;
};

}  // namespace zlv::settingswin
