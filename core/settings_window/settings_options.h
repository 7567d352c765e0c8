#pragma once
// What the opener hands the settings window: the page to show, what is known
// of the connected register, the application's processing status and the
// callbacks through which the window reaches the application. Any callback
// may be empty; every use tests it first.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/bridge/queued_command.h"
#include "core/config/app_config.h"
#include "core/config/app_settings.h"
#include "core/settings_window/control_ids.h"
#include "core/shell/connection_test.h"

namespace zlv::settingswin {

using shell::DeviceEndpoint;

// The owner window of a box the application shows for the settings window,
// as an opaque handle (the Win32 layer's HWND).
using OwnerWindow = void*;

struct SettingsWindowOptions {
    bool processingArmed = false;
    SettingsInitialPage initialPage = 0;
    std::function<void(OwnerWindow owner, bool z)> requestReport;
    std::function<app::QueuedDeviceCommandSubmitDisposition(const app::QueuedTestingSellRequest&)> submitTestingSell;
    std::function<app::QueuedDeviceCommandSubmitDisposition(const app::QueuedTestingDirectRequest&)> submitTestingDirect;
    std::function<bool(const core::AppSettings&)> applySettings;
    std::function<void()> startOrPauseProcessing;
    std::function<void()> pauseProcessing;
    bool appStatusOk = true;
    std::string appStatusText = "ok";
    std::string appStatusDetail;
    bool connectedEndpointKnown = false;
    DeviceEndpoint connectedEndpoint;
    core::AppConfig connectedEndpointConfig;
    std::function<void(std::string_view line)> logLine;
};

}  // namespace zlv::settingswin
