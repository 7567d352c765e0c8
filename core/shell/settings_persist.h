#pragma once
// Requests to change the running application's settings and the texts the
// persistence writes. ShellModel::persistSettings carries them out.

#include <cstdint>
#include <string>
#include <string_view>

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

// The reason's name; "SettingsPersist" for a value without one.
std::string settingsPersistReasonName(SettingsPersistReason reason);

// "settings persist reason=... revision=... sourceRevision=... path=..." and,
// when full, " advertisingEnabled=" and " advertisingQrEnabled=" with
// "true" or "false".
std::string formatSettingsPersistLine(SettingsPersistReason reason, std::uint64_t revision, std::string_view pathUtf8,
                                      const core::AppSettings& settings, bool full, std::uint64_t sourceRevision);

// "settings persist rejected stale snapshot reason=... snapshotRevision=...
// liveRevision=... path=..." and, when the live logMode is Full, the two
// advertising flags of the live settings.
std::string formatStaleSettingsLine(SettingsPersistReason reason, std::uint64_t sourceRevision,
                                    std::uint64_t liveRevision, std::string_view pathUtf8,
                                    const core::AppSettings& live);

// The Run value's command: two double quotes for an empty path, an already
// quoted path unchanged, any other path between double quotes.
std::u16string quoteCommandPath(std::u16string_view path);

}  // namespace zlv::shell
