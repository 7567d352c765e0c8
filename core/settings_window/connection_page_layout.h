#pragma once
// Page 0, Cash register: the layout of the connection controls (connection
// type; COM port, refresh and baud rate, or the IPv4 address and TCP port,
// or the two planned Bluetooth lists), the check and diagnostics buttons,
// the status line and the device card, and what fits port labels.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/settings_window/connection_page.h"
#include "core/settings_window/placement.h"
#include "core/settings_window/settings_window_state.h"
#include "core/settings_window/settings_window_host.h"

namespace zlv::settingswin {

// The values the layout is built from.
struct ConnectionPageInputs {
    RectF area;
    SettingsTransportChoice choice = SettingsTransportChoice::SerialCable;
    std::string language;
    float scroll = 0;
    bool checksAllowed = true;
    std::u16string statusText;
    std::u16string cardText;
    std::string hostText;  // UTF-8, as the IPv4 field composes it
    std::u16string portText;
    std::array<std::u16string, 5> selectedTexts;  // of drop-downs 57..61
};

ConnectionPageLayout layoutConnectionPage(const ConnectionPageInputs& in, const SettingsTextMeasurer& measure);

ControlLayout makeTextFieldLayout(std::int32_t id, float left, float top, float right, std::u16string text);
float measureConnectionTypeNames(std::string_view language, const SettingsTextMeasurer& measure);
std::u16string elideToWidth(std::u16string_view text, float width, const SettingsTextMeasurer& measure);
std::u16string fitComPortLabel(std::u16string_view text, float width, const SettingsTextMeasurer& measure);
float deviceCardWidth(const SettingsTextMeasurer& measure);
float deviceCardHeight(float width, std::u16string_view cardText, const SettingsTextMeasurer& measure);

// The octet field (68..71) under a point of field 67's rectangle while the
// four octets are shown; the nearest octet horizontally, ties to the lower.
std::int32_t octetFieldAtPoint(const ConnectionPageLayout& page, float x, float y);

// The status line of the page (first match wins).
std::u16string connectionStatusText(bool checkRunning, SettingsTransportChoice choice, bool processingArmed,
                                    bool processingStarting, bool hostIsRawText, std::string_view language);
bool connectionChecksAllowed(SettingsTransportChoice choice, bool processingArmed, bool processingStarting,
                             bool checkRunning);

}  // namespace zlv::settingswin
