#include "core/shell/shell_model.h"
#include "core/shell/shell_startup.h"

#include <system_error>

#include "core/bridge/store_adoption.h"
#include "core/files/atomic_file.h"
#include "core/jobstore/job_record.h"
#include "core/jobstore/job_store_recovery.h"
#include "core/shell/settings_persist.h"
#include "core/util/path.h"
#include "core/util/product_version.h"
#include "core/util/text.h"

namespace zlv::shell {

std::string formatStartupEnvironmentLine(const StartupEnvironment& e) {
    std::string line = "settings environment version=" + e.version;
    line += " buildType=" + e.buildType;
    line += " buildStamp=\"" + e.buildStamp + "\"";
    line += " exe=\"" + e.exePath + "\"";
    line += " config=\"" + e.configPath + "\"";
    line += " revision=" + std::to_string(e.settingsRevision);
    line += " pid=" + std::to_string(e.processId);
    if (e.connectionType == core::ConnectionKind::TCP) {
        line += " connection=TCP " + e.tcpHost + ":" + std::to_string(e.tcpPort);
    } else {
        line += " connection=" + device::datecs::datecsConnectionTypeName(e.connectionType) + " " + e.comPort;
    }
    return line;
}

namespace {

void logStartupEnvironment(ShellModel& model, const StartupHost& host) {
    StartupEnvironment e;
    e.version = std::string(core::productVersionText());
    e.buildType = std::string(core::kProductBuildType);
    e.buildStamp = std::string(kProductBuildStamp);
    e.exePath = core::wideToUtf8(model.effects().executablePath());
    e.configPath = core::pathToUtf8(model.configPath);
    e.settingsRevision = model.settingsRevision;
    e.connectionType = model.settings.connectionType;
    e.comPort = model.settings.comPort;
    e.tcpHost = model.settings.tcpHost;
    e.tcpPort = model.settings.tcpPort;
    e.processId = host.processId();
    model.logInfo(formatStartupEnvironmentLine(e));
}

// Reads the settings and writes them back once (new keys, the header), but
// never over a file that exists and could not be read: the operator's
// settings are in it, and defaults would replace them. False when the
// write-back was skipped.
bool loadStartupSettings(ShellModel& model) {
    // The reader's messages are not shown in this mode.
    std::vector<std::string> readMessages;
    core::SettingsFileStatus fileStatus = core::SettingsFileStatus::Missing;
    model.settings = core::loadAppSettings(model.configPath, readMessages, &fileStatus);
    const bool writeBack = fileStatus != core::SettingsFileStatus::Unreadable;
    if (writeBack) model.persistCurrentSettings(SettingsPersistReason::StartupMigrationPersist);
    return writeBack;
}

// The autostart entry follows the setting.
void applyAutostartSetting(ShellModel& model) {
    ShellEffects& effects = model.effects();
    const std::u16string exe = effects.executablePath();
    if (exe.empty()) return;
    const auto adapter = effects.autostartAdapter();
    std::string ignored;
    if (adapter) {
        if (model.settings.runAtWindowsStartup) {
            adapter->enable(quoteCommandPath(exe), ignored);
        } else {
            adapter->disable(ignored);
        }
    }
}

// Processing starts stopped, with the configured folders on show.
void showStoppedStatus(ShellModel& model) {
    model.status.statusCode = ProcessingStatus::Stopped;
    model.status.armed = false;
    model.status.inputFolder = model.settings.inputFolder;
    model.status.outputFolder = model.settings.outputFolder;
    model.refreshDeviceSummary();
}

// Opens the application log and says what this run starts from: the
// settings file, today's jobs so far and the environment.
void openStartupLog(ShellModel& model, StartupHost& host, const std::filesystem::path& programFolder, bool writeBack) {
    ShellEffects& effects = model.effects();
    const std::filesystem::path logFolder = core::resolveConfiguredPath(model.settings.logFolder, programFolder);
    model.log = host.openAppLog(logFolder);
    // Notices of the file system (from any thread) go to the application log.
    core::setFileNoticeReceiver([&effects](std::string_view notice) { effects.postLogLine(std::string(notice)); });

    const std::string configUtf8 = core::pathToUtf8(model.configPath);
    model.logInfo("application started");
    model.logInfo("config path: " + configUtf8);
    if (!writeBack) {
        model.logInfo("settings write-back skipped: the settings file exists but could not be read: " + configUtf8);
    }
    if (model.settingsRevision > 0) {
        model.logInfo(formatSettingsPersistLine(SettingsPersistReason::StartupMigrationPersist, model.settingsRevision,
                                                configUtf8, model.settings,
                                                model.settings.logMode == core::LogMode::Full, 0));
    }

    model.loadTodaysJobSummary(core::pathToUtf8(model.log.logFilePath()), logFolder);
    // What the counters start from, for whoever wonders why they show it.
    model.logInfo("startup: today's jobs finished=" + std::to_string(model.status.jobsFinished) +
                  " succeeded=" + std::to_string(model.status.jobsSucceeded) + " cancelled=" +
                  std::to_string(model.status.jobsCancelled) + " failed=" + std::to_string(model.status.jobsFailed));
    logStartupEnvironment(model, host);
}

// The bridge's processor, executor, listener, settings and store root.
void configureBridge(ShellModel& model, const std::filesystem::path& programFolder) {
    ShellEffects& effects = model.effects();
    model.bridge.setJobProcessor(&model.jobProcessor);
    model.bridge.setCommandExecutor(&model.commandExecutor);
    // Events come from the worker thread: copied and posted to the window.
    model.bridge.setEventListener([&effects](const app::BridgeEvent& event) { effects.postBridgeEvent(event); });
    model.bridge.updateSettings(model.settings, static_cast<std::int64_t>(model.settingsRevision));
    model.bridge.setJobStoreRoot(programFolder);
}

// With the bridge's locks held: what a killed run left half-made is
// removed and the store's start-up pass runs; a store that is not clear
// blocks processing.
void recoverJobStore(ShellModel& model, const std::filesystem::path& programFolder, const std::filesystem::path& root) {
    // Before anything of this run writes: what a killed run left half-made.
    if (const std::size_t removed = model.bridge.removeLeftoverTemporaryFiles(); removed != 0) {
        model.logInfo("startup: removed " + std::to_string(removed) + " temporary file(s) an earlier run left");
    }
    const core::JobStoreStartupRecovery outcome =
        core::recoverJobStoreAtStartup(app::storePlaces(model.settings, programFolder), root);
    if (outcome.migratedCount > 0 || outcome.promotedCount > 0) {
        model.logInfo("startup: migrated legacy/work jobs to recovery migrated=" +
                      std::to_string(outcome.migratedCount) + " promoted=" + std::to_string(outcome.promotedCount));
    }
    if (outcome.scan.status != core::JobStoreScanStatus::Clear) {
        model.blockReasonCode = "job_store_unavailable";
        model.blockReasonDetail = core::pathToUtf8(outcome.scan.path.empty() ? root : outcome.scan.path);
        model.logInfo("startup: internal job store unavailable: " + outcome.scan.message);
    }
}

// Takes the bridge's locks on the store and the input folder, adopts a
// former headless bridge's store and recovers the store. Another bridge
// serving this store or input folder keeps both: this run neither cleans
// nor recovers them and does not arm.
void takeJobStore(ShellModel& model, const std::filesystem::path& programFolder) {
    const std::filesystem::path input = core::resolveConfiguredPath(model.settings.inputFolder, programFolder);
    const std::filesystem::path root = core::resolveJobStoreRoot(programFolder, input);
    if (const app::BridgeLockCheck held = model.bridgeLocks.acquire(root, input); !held.ok) {
        model.bridgeLockRefused = true;
        model.blockReasonCode = held.code;
        model.blockReasonDetail = app::bridgeLockDetail(held);
        model.logInfo("startup: processing cannot start: " + held.message);
        return;
    }
    // A store the headless bridge of an earlier version kept beside (or
    // inside) the input folder: its jobs are shown and settled here.
    const app::StoreAdoption adoption =
        app::adoptFormerJobStore(app::formerHeadlessStoreRoot(model.settings.inputFolder, programFolder), root);
    if (const std::string adopted = app::storeAdoptionLine(adoption, root); !adopted.empty()) {
        model.logInfo("startup: " + adopted);
    }
    if (adoption.oldStoreInUse) {
        // An older bridge serves this input folder from there: as when
        // another bridge holds the store, nothing here is cleaned.
        model.bridgeLocks.release();
        model.bridgeLockRefused = true;
        model.blockReasonCode = "job_store_in_use";
        model.blockReasonDetail = core::pathToUtf8(adoption.oldRoot);
        model.logInfo("startup: processing cannot start: the job store " + model.blockReasonDetail +
                      " is in use by another bridge");
        return;
    }
    recoverJobStore(model, programFolder, root);
}

// The bridge's worker and its first look at the input folder's claim files.
void startBridgeWorker(ShellModel& model) {
    try {
        // Its first pass looks at the input folder's claim files: a bridge
        // refused by another's lock starts it once a Start takes the locks.
        if (!model.heldByOtherBridge()) model.bridge.startWorker();
    } catch (const std::system_error& e) {
        // Without its worker the bridge never claims a job: processing
        // cannot start, which the status shows.
        model.logInfo(std::string("startup: the folder bridge worker could not be started: ") + e.what());
        model.blockReasonCode = "job_store_unavailable";
        model.blockReasonDetail = "bridge worker";
    }
    // The input folder's claim files belong to the bridge that holds it.
    if (!model.heldByOtherBridge()) model.bridge.scanStaleProcessingFiles(false);
}

// The window shows, or only the tray icon when the settings say so (the
// window after all when the tray cannot take it).
void showInitialWindow(ShellModel& model, StartupHost& host) {
    if (model.settings.startMinimizedToTray) {
        model.logUiLifecycle("requested initial visibility hidden", false);
        if (!model.hideToTray()) {
            host.showMainWindow();
            model.warnTrayUnavailableOnce();
        }
    } else {
        model.logUiLifecycle("requested initial visibility shown", false);
        host.showMainWindow();
        model.warnTrayUnavailableOnce();
    }
}

// Once the model has the store's jobs: the waiting job is offered, then
// processing starts at launch or the identity probe runs.
void startOnceJobsAreRead(ShellModel& model, StartupHost& host) {
    if (model.unresolvedRecoveryCount > 0) {
        model.logInfo("startup: unresolved recovery jobs=" + std::to_string(model.unresolvedRecoveryCount) +
                      " (non-blocking; FolderBridge stays Stopped until Start)");
    }
    // A job that waits for the 72-hour check again is shown at every
    // start of the program, before processing may start.
    const bool startGoesOn =
        !model.recoveryHooks.offerWaitingJobBeforeStart || model.recoveryHooks.offerWaitingJobBeforeStart();
    // The window answered meanwhile: a start the operator made already
    // is not made again.
    if (model.settings.startProcessingOnLaunch && startGoesOn) {
        if (!model.status.armed && !model.admissionInProgress) host.startProcessing(true);
    } else if (!model.admissionInProgress && !model.connectionTestInProgress && !model.identityProbeInProgress &&
               !model.status.armed) {
        host.startIdentityProbe();
    }
}

}  // namespace

bool runShellStartup(ShellModel& model, StartupHost& host) {
    ShellEffects& effects = model.effects();
    const std::filesystem::path programFolder = effects.programFolder();

    model.taskbarCreatedMessage = host.registerTaskbarCreatedMessage();
    model.configPath = host.chooseIniLocation();
    const bool writeBack = loadStartupSettings(model);
    applyAutostartSetting(model);
    showStoppedStatus(model);
    openStartupLog(model, host, programFolder, writeBack);
    configureBridge(model, programFolder);
    takeJobStore(model, programFolder);

    if (!host.createMainWindow()) {
        model.logInfo("startup: the main window could not be created");
        return false;
    }

    effects.startTimer(ShellTimer::Relayout, std::chrono::milliseconds(30000));
    effects.startTimer(ShellTimer::Heartbeat, std::chrono::milliseconds(60000));
    model.applyTheme();
    model.installTrayIcon();
    startBridgeWorker(model);
    showInitialWindow(model, host);

    // The store is read off the GUI thread: the window and the tray icon
    // answer while a long recovery backlog is read. What depends on the
    // store's jobs follows once the model has them.
    host.refreshUnfinishedJobsInBackground([&model, &host] { startOnceJobsAreRead(model, host); });
    return true;
}

}  // namespace zlv::shell
