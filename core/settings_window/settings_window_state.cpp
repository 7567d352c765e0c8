/*
 * Gives the settings window's state its starting values: a copy of the connection settings, a
 * default endpoint and one empty text field per known id.
 */
#include "core/settings_window/settings_window_state.h"

#include <algorithm>

namespace zlv::settingswin {

InitialConnection initialConnectionOf(const core::AppConfig& config) {
    return {config.comPort, config.baudRate, config.connectionType, config.tcpHost, config.tcpPort};
}

DeviceEndpoint defaultDeviceEndpoint() {
    DeviceEndpoint endpoint;
    endpoint.manufacturer = "DATECS";
    endpoint.baudRate = 115200;
    return endpoint;
}

SettingsTextFields::SettingsTextFields() {
    for (std::int32_t id : textFieldIds()) fields_[id] = TextInputState{};
}

TextInputState& SettingsTextFields::operator[](std::int32_t id) { return fields_[id]; }

const TextInputState& SettingsTextFields::at(std::int32_t id) const {
    // One shared empty state, so a const lookup of an unknown id returns a lasting reference and
    // adds no entry.
    static const TextInputState empty;
    const auto it = fields_.find(id);
    return it == fields_.end() ? empty : it->second;
}

SettingsWindowState::SettingsWindowState() { dropDown(ctl::kQrSizeList).selected = 2; }

}  // namespace zlv::settingswin
