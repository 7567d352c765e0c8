#include "core/shell/settings_persist.h"

namespace zlv::shell {

std::string settingsPersistReasonName(SettingsPersistReason reason) {
    switch (reason) {
        case SettingsPersistReason::SettingsSave: return "SettingsSave";
        case SettingsPersistReason::SettingsDialogClose: return "SettingsDialogClose";
        case SettingsPersistReason::PrintColumnsPersist: return "PrintColumnsPersist";
        case SettingsPersistReason::StartupMigrationPersist: return "StartupMigrationPersist";
        case SettingsPersistReason::WindowPositionPersist: return "WindowPositionPersist";
        case SettingsPersistReason::StartAdmissionPersist: return "StartAdmissionPersist";
    }
    return "SettingsPersist";
}

namespace {
std::string advertisingFlags(const core::AppSettings& settings) {
    return std::string(" advertisingEnabled=") + (settings.advertisingEnabled ? "true" : "false") +
           " advertisingQrEnabled=" + (settings.advertisingQrEnabled ? "true" : "false");
}
}  // namespace

std::string formatSettingsPersistLine(SettingsPersistReason reason, std::uint64_t revision, std::string_view pathUtf8,
                                      const core::AppSettings& settings, bool full, std::uint64_t sourceRevision) {
    std::string line = "settings persist reason=" + settingsPersistReasonName(reason) +
                       " revision=" + std::to_string(revision) + " sourceRevision=" + std::to_string(sourceRevision) +
                       " path=" + std::string(pathUtf8);
    if (full) line += advertisingFlags(settings);
    return line;
}

std::string formatStaleSettingsLine(SettingsPersistReason reason, std::uint64_t sourceRevision,
                                    std::uint64_t liveRevision, std::string_view pathUtf8,
                                    const core::AppSettings& live) {
    std::string line = "settings persist rejected stale snapshot reason=" + settingsPersistReasonName(reason) +
                       " snapshotRevision=" + std::to_string(sourceRevision) +
                       " liveRevision=" + std::to_string(liveRevision) + " path=" + std::string(pathUtf8);
    if (live.logMode == core::LogMode::Full) line += advertisingFlags(live);
    return line;
}

std::u16string quoteCommandPath(std::u16string_view path) {
    if (path.empty()) return u"\"\"";
    if (path.size() >= 2 && path.front() == u'"' && path.back() == u'"') return std::u16string(path);
    return u"\"" + std::u16string(path) + u"\"";
}

}  // namespace zlv::shell
