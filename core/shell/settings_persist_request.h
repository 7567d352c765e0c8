#pragma once
// A request to change the running application's settings: what it replaces
// and why. ShellModel::persistSettings carries it out.

#include <cstdint>

#include "core/config/app_settings.h"

namespace zlv::shell {

enum class SettingsPersistMode : std::int32_t {
    ReplaceAll = 0,      // the request's whole settings replace the live ones
    PrintColumns = 1,    // only printColumns and printColumnsFromDevice
    WindowPosition = 2,  // only mainWindowPosValid, mainWindowX and mainWindowY
};

enum class SettingsPersistReason : std::int32_t {
    SettingsSave = 0,
    SettingsDialogClose = 1,
    PrintColumnsPersist = 2,
    StartupMigrationPersist = 3,
    WindowPositionPersist = 4,
    StartAdmissionPersist = 5,
};

struct SettingsPersistRequest {
    SettingsPersistMode mode = SettingsPersistMode::ReplaceAll;
    SettingsPersistReason reason = SettingsPersistReason::SettingsSave;
    std::uint64_t sourceRevision = 0;  // the settingsRevision the request was built from
    core::AppSettings settings = core::defaultAppSettings();
    std::int32_t printColumns = 0;
    bool printColumnsFromDevice = false;
    bool windowPosValid = false;
    std::int32_t windowX = 0;
    std::int32_t windowY = 0;
};

}  // namespace zlv::shell
