#pragma once
// The two mappings between the edited settings and the page controls:
// loading the controls once when the window is created, and collecting them
// back before anything uses the settings as a whole (save, revalidation,
// checks, tests). Settings the controls do not show are left as they are.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/app_config.h"
#include "core/settings_window/settings_window_state.h"

namespace zlv::settingswin {

// The standard decimal conversion: optional leading white space and sign,
// at least one digit, stops at the first non-digit; nothing when there is no
// digit or the value does not fit in 32 bits.
std::optional<std::int32_t> wholeNumberFromText(std::string_view text);
// Trimmed, digits only, 1..65535 (the value is refused as soon as it passes
// 65535, so no length overflows).
std::optional<std::int32_t> parseTcpPortText(std::string_view text);

// TCP gives Network, BLE Bluetooth, every other kind SerialCable.
SettingsTransportChoice transportChoiceOf(core::ConnectionKind kind);
// COM, TCP or BLE.
core::ConnectionKind connectionTypeForChoice(SettingsTransportChoice choice);
// True when `compare` is false; else whether connectionType, comPort,
// baudRate, tcpHost and tcpPort are equal (texts byte for byte).
bool sameConnectionSettings(bool compare, const core::AppConfig& a, const core::AppConfig& b);

// The baud-rate list: 9600..115200 and the configured rate when above 0 and
// not among them; the configured rate selected, else item 0.
void fillBaudRateList(SettingsWindowState& state, std::int32_t configuredBaudRate);
// The connection-type list ("Serial cable", "Network") selected from the
// page's choice.
void fillConnectionTypeList(SettingsWindowState& state);
// The IPv4 field from the edited settings' tcpHost, written into fields
// 67-71, and field 72 from tcpPort.
void loadIpv4Field(SettingsWindowState& state);
void syncIpv4Field(SettingsWindowState& state);

// Fills every control from editedSettings (the mapping half of the load at
// creation); ends with controlsLoaded true and unsavedChanges false.
void loadControlsFromSettings(SettingsWindowState& state);
// Copies every control into editedSettings; false (nothing changed) before
// the controls were loaded.
bool collectSettings(SettingsWindowState& state);

}  // namespace zlv::settingswin
