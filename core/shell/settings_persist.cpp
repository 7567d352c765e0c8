/*
 * Carries every change of the live settings through one path, ShellModel::persistSettings, and
 * builds the log lines that describe it. The small persist methods fill a request with the current
 * revision and pass it on. The request is merged into a copy of the live settings, the log folder
 * is switched if it moved, and the file is written; after that the live settings, the revision,
 * the bridge and the status are updated. A failed write therefore leaves the old settings in
 * force.
 */
#include "core/shell/settings_persist.h"

#include "core/shell/shell_model.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "ui/text_catalog.h"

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
    // Reached by a value outside the enumerators. It stands after the switch and not in a default
    // case, so a compiler can still warn about a new reason without a name.
    return "SettingsPersist";
}

namespace {
std::string advertisingFlags(const core::AppSettings& settings) {
    // Starts with a space because it is appended directly to a finished line.
    return std::string(" advertisingEnabled=") + (settings.advertisingEnabled ? "true" : "false") +
           " advertisingQrEnabled=" + (settings.advertisingQrEnabled ? "true" : "false");
}
}  // namespace

std::string formatSettingsPersistLine(SettingsPersistReason reason, std::uint64_t revision, std::string_view pathUtf8,
                                      const core::AppSettings& settings, bool full, std::uint64_t sourceRevision) {
    // A window move saved from revision 7 reads "reason=WindowPositionPersist revision=8
    // sourceRevision=7"; a wider gap means other changes came in between.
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
    // The length test keeps a lone quote mark from counting as both the opening and the closing
    // one.
    if (path.size() >= 2 && path.front() == u'"' && path.back() == u'"') return std::u16string(path);
    return u"\"" + std::u16string(path) + u"\"";
}

// ShellModel: every change of the live settings.
namespace {

// Only Unchanged and Rejected end persistSettings early; Replaced and PartlyChanged take the same
// way through the save.
enum class PersistDecision { Unchanged, Replaced, PartlyChanged, Rejected };

// The reasons allowed to use ReplaceAll. A new reason that sends whole settings must be added
// here, or its requests are logged as rejected and not saved.
bool takesWholeSettings(SettingsPersistReason reason) {
    return reason == SettingsPersistReason::SettingsSave || reason == SettingsPersistReason::StartupMigrationPersist ||
           reason == SettingsPersistReason::StartAdmissionPersist;
}

}  // namespace

// Returns false only when the settings file could not be written. True also covers a request that
// changed nothing and one that was rejected, so it does not prove that the requested values are
// now live.
bool ShellModel::persistSettings(SettingsPersistRequest request) {
    const core::AppSettings live = settings;
    const std::uint64_t liveRevision = settingsRevision;
    core::AppSettings next = live;
    PersistDecision decision = PersistDecision::Unchanged;
    // Becomes the live revision only after the file is written; a failed, rejected or unchanged
    // request uses up no number.
    const std::uint64_t newRevision = liveRevision + 1;
    const std::string pathUtf8 = core::pathToUtf8(configPath);

    switch (request.mode) {
        case SettingsPersistMode::ReplaceAll:
            // Start admission is turned down when its copy is old: built from revision 7 with 8
            // live, it would undo the change that made 8. A settings save in the same position is
            // merged below instead.
            if (!takesWholeSettings(request.reason) ||
                (request.reason == SettingsPersistReason::StartAdmissionPersist &&
                 request.sourceRevision < liveRevision)) {
                decision = PersistDecision::Rejected;
                break;
            }
            if (request.reason == SettingsPersistReason::SettingsSave && request.sourceRevision < liveRevision) {
                // Fields other requests change while the dialog's copy is out.
                request.settings.printColumns = live.printColumns;
                request.settings.printColumnsFromDevice = live.printColumnsFromDevice;
                request.settings.mainWindowPosValid = live.mainWindowPosValid;
                request.settings.mainWindowX = live.mainWindowX;
                request.settings.mainWindowY = live.mainWindowY;
            }
            // There is no equality test in this mode, so even identical settings are written again
            // and raise the revision.
            next = std::move(request.settings);
            decision = PersistDecision::Replaced;
            break;
        case SettingsPersistMode::PrintColumns:
            // Equal values leave the decision at Unchanged, so reading the same columns again
            // costs no file write and no new revision.
            if (request.printColumns == live.printColumns &&
                request.printColumnsFromDevice == live.printColumnsFromDevice) {
                break;
            }
            next.printColumns = request.printColumns;
            next.printColumnsFromDevice = request.printColumnsFromDevice;
            decision = PersistDecision::PartlyChanged;
            break;
        case SettingsPersistMode::WindowPosition:
            if (request.windowPosValid == live.mainWindowPosValid && request.windowX == live.mainWindowX &&
                request.windowY == live.mainWindowY) {
                break;
            }
            next.mainWindowPosValid = request.windowPosValid;
            next.mainWindowX = request.windowX;
            next.mainWindowY = request.windowY;
            decision = PersistDecision::PartlyChanged;
            break;
    }

    if (decision == PersistDecision::Rejected) {
        logInfo(formatStaleSettingsLine(request.reason, request.sourceRevision, liveRevision, pathUtf8, live));
        return true;
    }
    if (decision == PersistDecision::Unchanged) return true;

    // The log folder moves only when the new one can be written; a folder
    // that cannot is dropped from this change alone.
    const std::filesystem::path programFolder = effects_.programFolder();
    core::PendingLogFolderTransition pendingLog;
    bool rebindFailed = false;
    const std::filesystem::path liveLogFolder = core::resolveConfiguredPath(live.logFolder, programFolder);
    const std::filesystem::path nextLogFolder = core::resolveConfiguredPath(next.logFolder, programFolder);
    // Compares the resolved folders without regard to case, so a different spelling of the same
    // folder, such as C:\Logs and c:\logs, does not reopen the log.
    if (!core::pathsEqualIgnoringCase(liveLogFolder, nextLogFolder)) {
        // Tried before the save, so that a failure can still put the old folder into the settings
        // about to be written. The other changes in the request go ahead.
        pendingLog = log.rebindFolder(nextLogFolder);
        if (pendingLog.status == core::LogFolderRebindStatus::Failed) {
            next.logFolder = live.logFolder;
            rebindFailed = true;
        }
    }

    std::string error;
    // The file comes first: until it is written the settings, revision and bridge stay as they
    // were, and returning false needs no rollback of them.
    if (!effects_.saveSettingsFile(configPath, next, error)) {
        if (effects_.windowExists()) {
            effects_.showMessageBox(ui::makeOkBox(u"Zelvane", core::utf8ToWide(error), ui::uiText(543, language())));
        }
        // The log may already be bound to the new folder, which the unsaved settings do not name.
        // Without a folder change this gets the default transition.
        pendingLog.abandonFolderTransition();
        return false;
    }
    if (pendingLog.status == core::LogFolderRebindStatus::Rebound) log.announceFolderTransition(pendingLog);

    // next is moved from here, so the code below reads settings. Both members are set before the
    // bridge call because it passes them on as a pair.
    settings = std::move(next);
    settingsRevision = newRevision;
    bridge.updateSettings(settings, static_cast<std::int64_t>(settingsRevision));

    // The status holds its own copies of these values and would go on showing the old ones.
    status.inputFolder = settings.inputFolder;
    status.outputFolder = settings.outputFolder;
    status.device.comPort = settings.comPort;

    if (rebindFailed) notify(u"application-log-rebind-failed", ui::uiText(707, language()), true);

    // The start-up's write-back runs before the log is open; the start-up
    // writes its line once the log is there.
    if (request.reason != SettingsPersistReason::StartupMigrationPersist) {
        logInfo(formatSettingsPersistLine(request.reason, settingsRevision, pathUtf8, settings,
                                          settings.logMode == core::LogMode::Full, request.sourceRevision));
    }

    // Autostart follows each whole replacement, even when runAtWindowsStartup did not change,
    // which also renews the command with the present program path. Its errors are dropped: the
    // settings are already saved, and the result stays true.
    if (request.mode == SettingsPersistMode::ReplaceAll) {
        const std::u16string exe = effects_.executablePath();
        if (!exe.empty()) {
            const auto adapter = effects_.autostartAdapter();
            std::string ignored;
            if (adapter) {
                if (settings.runAtWindowsStartup) {
                    adapter->enable(quoteCommandPath(exe), ignored);
                } else {
                    adapter->disable(ignored);
                }
            }
        }
    }
    return true;
}

bool ShellModel::persistCurrentSettings(SettingsPersistReason reason) {
    SettingsPersistRequest request;
    request.mode = SettingsPersistMode::ReplaceAll;
    request.reason = reason;
    // Settings and revision are read together, so this request is never stale; the reason must
    // still be one that takesWholeSettings accepts.
    request.sourceRevision = settingsRevision;
    request.settings = settings;
    return persistSettings(std::move(request));
}

void ShellModel::persistPrintColumns(const core::PrintColumnsRead& read) {
    if (!read.message.empty()) logInfo(read.message);
    // The message is logged in any case, but only a value freshly read from the device is saved; a
    // cached or assumed one must not be stored with printColumnsFromDevice true.
    if (!read.readFromDevice || read.fromCache) return;
    SettingsPersistRequest request;
    request.mode = SettingsPersistMode::PrintColumns;
    request.reason = SettingsPersistReason::PrintColumnsPersist;
    request.sourceRevision = settingsRevision;
    request.printColumns = read.columns;
    request.printColumnsFromDevice = true;
    persistSettings(std::move(request));
}

bool ShellModel::persistWindowPosition(std::int32_t x, std::int32_t y) {
    SettingsPersistRequest request;
    request.mode = SettingsPersistMode::WindowPosition;
    request.reason = SettingsPersistReason::WindowPositionPersist;
    request.sourceRevision = settingsRevision;
    // Marks the position as usable. A first save at 0,0 therefore still counts as a change while
    // the live flag is false; repeating it writes nothing.
    request.windowPosValid = true;
    request.windowX = x;
    request.windowY = y;
    return persistSettings(std::move(request));
}

}  // namespace zlv::shell
