#pragma once
// What the opener hands the settings window (core/shell/settings_handoff.h):
// the page to show, what is known of the connected register, the
// application's processing status and the callbacks through which the window
// reaches the application. Any callback may be empty; every use tests it.

#include "core/shell/connection_test.h"
#include "core/shell/settings_handoff.h"

namespace zlv::settingswin {

using shell::DeviceEndpoint;
using shell::OwnerWindow;
using shell::SettingsWindowOptions;

}  // namespace zlv::settingswin
