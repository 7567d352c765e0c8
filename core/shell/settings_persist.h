#pragma once
// The texts the persistence of the running application's settings writes.
// ShellModel::persistSettings carries out the requests
// (settings_persist_request.h).

#include <cstdint>
#include <string>
#include <string_view>

#include "core/config/app_settings.h"
#include "core/shell/settings_persist_request.h"

namespace zlv::shell {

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
