#pragma once
// The tray application's state without a window: what the main window
// shows and the operator's dialogs decide. The Win32 layer owns one
// ShellModel, forwards window messages and bridge events to it and carries
// out what it asks through ShellEffects.
//
// Later parts of the application add their state and operations here; all
// of them run on the GUI thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/bridge/bridge_locks.h"
#include "core/bridge/folder_bridge.h"
#include "core/checks/print_width.h"
#include "core/config/app_settings.h"
#include "core/jobstore/job_record.h"
#include "core/logs/app_log.h"
#include "core/pipeline/job_processors.h"
#include "core/service/service_command_executor.h"
#include "core/shell/check_result_dialogs.h"
#include "core/shell/device_polls.h"
#include "core/shell/main_window_layout.h"
#include "core/shell/main_window_snapshot.h"
#include "core/shell/main_window_status.h"
#include "core/shell/message_overlay.h"
#include "core/shell/shell_effects.h"
#include "core/shell/processing_control_state.h"
#include "core/shell/recovery_card.h"
#include "core/shell/settings_persist_request.h"
#include "core/shell/start_admission.h"
#include "core/shell/todays_jobs.h"
#include "core/shell/tray_icon.h"
#include "core/shell/unfinished_jobs_state.h"

namespace zlv::shell {

class ShellModel {
public:
    // The bridge waits on the given clock (tests step it).
    ShellModel(ShellEffects& effects, std::string language,
               core::WaitableClock& bridgeClock = core::systemWaitableClock());
    // Removes the tray icon when it is still there; the bridge stops and
    // joins its worker.
    ~ShellModel();

    ShellEffects& effects() { return effects_; }
    const ShellEffects& effects() const { return effects_; }
    // The uiLanguage setting: every text is looked up in it when needed.
    const std::string& language() const { return settings.uiLanguage; }
    void setLanguage(std::string language) { settings.uiLanguage = std::move(language); }

    MainWindowStatus status;
    std::string blockReasonCode;
    std::string blockReasonDetail;
    std::vector<std::string> advisoryReasons;
    AdvisoryCardKind advisoryCardKind = AdvisoryCardKind::None;
    PostZOfferPhase postZOfferPhase = PostZOfferPhase::Idle;
    std::int32_t staleClaimCount = 0;
    bool recoveryAttention = false;
    std::int32_t unresolvedRecoveryCount = 0;
    std::optional<core::WaitingJobState> waitingJob;
    // The last receipt check's verdict belongs to one job and one moment:
    // the job it was made for (empty: a start admission's, for every job of
    // preservedCheckEcc) and the bridge's job runs when it began. It counts
    // only through verdictFor.
    PreservedReceiptVerdict preservedCheckVerdict = PreservedReceiptVerdict::NotChecked;
    std::string preservedCheckJobKey;
    std::string preservedCheckEcc;
    ReceiptCheckMoment preservedCheckMoment;
    bool preservedCheckRunning = false;
    // When the running (or last) start admission began.
    ReceiptCheckMoment admissionMoment;

    ReceiptCheckMoment receiptCheckMomentNow() const;
    // The verdict of the last check for this job: NotChecked unless it was
    // made for the job (or by an admission, for its register) after the
    // job's last command to the register.
    PreservedReceiptVerdict verdictFor(const core::WaitingJobState& job) const;
    PreservedReceiptVerdict verdictFor(const std::optional<core::WaitingJobState>& job) const;
    void storeReceiptVerdict(PreservedReceiptVerdict verdict, std::string jobKey, std::string ecc,
                             ReceiptCheckMoment moment);
    // Today's jobs by id, as the counters show them: each job once, by its
    // last outcome, as a start counts them from the job log (a kept job
    // counts as an error until it runs again and prints).
    JobTally todaysJobs;
    // Counts a job's outcome in todaysJobs and moves the status counters by
    // what changed.
    void countJobOutcome(std::string_view jobId, core::RealJobFinalStatus finalStatus);
    // Kept jobs (by job id) whose register printed a later receipt in this
    // run: no receipt of theirs is still open there.
    std::vector<std::string> jobsWithLaterReceipt;
    bool laterReceiptSeen(const std::optional<core::WaitingJobState>& job) const;
    // Kept jobs (by receiptCheckJobKey) whose file the last scan of the
    // unfinished jobs found gone.
    std::vector<std::string> keptJobsWithoutFile;
    bool keptJobFileMissing(const std::optional<core::WaitingJobState>& job) const;
    // The recovery card's model for the job, with what the shell knows of
    // the connected register.
    RecoveryCardModel recoveryCardModelFor(const std::optional<core::WaitingJobState>& job) const;
    MessageOverlayState overlay;
    ClockDriftNoticeOnce clockNotice;
    MainWindowLayout layout;

    // ---- Unfinished jobs, recovery card and exit (operator_actions.h) ----
    std::vector<UnfinishedJobEntry> unfinishedJobs;  // staleClaimCount is its length
    bool unfinishedJobsListShown = false;
    std::u16string unfinishedJobsNotice;
    bool recoveryCardShown = false;
    float recoveryCardScroll = 0;
    float recoveryCardMaxScroll = 0;
    // ---- end of unfinished jobs ----

    // Start-up: today's four counters from the application log and from
    // today's full job log in the log folder (where Full log mode puts them).
    void loadTodaysJobSummary(std::string_view appLogPathUtf8, const std::filesystem::path& jobLogFolder = {});

    // Recomputes the layout for a client width in DIPs and returns the
    // height the window needs.
    float relayout(float clientWidthDip);

    // ==== Lifecycle: settings, log, bridge, tray, theme ====================
    // (start-up and shutdown, settings persistence, the tray icon, hiding and
    // closing to the tray). All on the GUI thread.

    core::AppSettings settings = core::defaultAppSettings();
    std::uint64_t settingsRevision = 0;  // as last handed to the bridge
    std::filesystem::path configPath;    // Zelvane.ini
    core::AppLog log;                    // the application log (the Win32 effects write into it)

    TrayIcon trayIcon;
    std::uint32_t taskbarCreatedMessage = 0;
    bool admissionInProgress = false;
    bool connectionTestInProgress = false;
    bool identityProbeInProgress = false;
    bool advisoryPollInProgress = false;
    bool hideAfterStartPending = false;  // timer 9002 may hide the window
    bool trayUnavailableWarned = false;
    bool trayUnavailable = false;
    bool closeToTrayHintShown = false;
    std::u16string lastNotificationTag;
    bool lightTheme = true;
    bool lightTaskbar = true;
    bool backdropApplied = false;
    bool exitAfterJob = false;
    bool shutdownPending = false;
    bool jobInProgressAtShutdown = false;

    // The job processor and queued-command executor outlive the bridge
    // (declared before it).
    core::DefaultRealJobProcessor jobProcessor;
    app::ServiceCommandExecutor commandExecutor;
    // One bridge per job store and input folder: taken at start-up and
    // before every arming, held until the program ends (outlives the bridge).
    app::BridgeLocks bridgeLocks;
    // The start-up or the last Start found the store or the input folder held
    // by another bridge (or could not lock them): see heldByOtherBridge.
    bool bridgeLockRefused = false;
    // Another bridge serves this store and, through it, the register: this
    // program sends nothing to the register and changes nothing in the store
    // (its jobs are shown, read-only) until a Start takes the locks.
    bool heldByOtherBridge() const { return bridgeLockRefused && !bridgeLocks.held(); }
    app::FolderBridge bridge;

    // The one way to change the live settings: the file first, then the
    // settings, the revision and the bridge's snapshot together. False only
    // when the settings file could not be written.
    bool persistSettings(SettingsPersistRequest request);
    // A ReplaceAll request of the live settings from settingsRevision.
    bool persistCurrentSettings(SettingsPersistReason reason);
    // Logs the read's message; persists a width read from the register.
    void persistPrintColumns(const core::PrintColumnsRead& read);
    // A moved main window's normal position (WindowPositionPersist).
    bool persistWindowPosition(std::int32_t x, std::int32_t y);

    // A balloon on the tray icon; a non-empty tag is not repeated back to
    // back; warnings only with showErrorNotifications.
    void notify(std::u16string_view tag, std::u16string_view text, bool informational);
    // New tip and icon from the processing state; restores a hidden window
    // that lost its icon.
    TrayUpdateResult updateTrayStatus();
    // relayout, repaint, tray: after every change of the processing state.
    void refreshWindowAndTray();
    void refreshDeviceSummary();
    void installTrayIcon();
    bool refreshTrayIcon();
    bool hideToTray();
    void closeToTray();
    void restoreMainWindow();
    void logUiLifecycle(std::string_view message, bool important);
    void warnTrayUnavailableOnce();
    void applyTheme();

    // Window messages of the lifecycle (the Win32 procedure forwards them).
    void onTaskbarCreated();         // "TaskbarCreated": add the icon again
    void onCloseRequest();           // WM_CLOSE and SC_CLOSE
    void onQueryEndSession();        // WM_QUERYENDSESSION
    void onEndSession(bool ending);  // WM_ENDSESSION: true destroys the window
    void onActivationRequest();      // a second instance asked for the window
    void onHeartbeatTimer();         // timer 9006
    void onHideAfterStartTimer();    // timer 9002
    // The tray menu's Exit after the exit guard allowed it.
    void exitApplication();
    // Log and status side of the window's destruction: timers, tray icon,
    // bridge stop and join, the run marker rule. Runs once.
    void shutdown();
    // Exit was asked for (or the window is gone): nothing more is started.
    bool exitStarted() const { return exitStarted_ || shutdownDone_; }

    void logInfo(std::string_view line) { effects_.log(line); }

    // Runs after restoreMainWindow showed the window (the advisory poll
    // hooks in here).
    std::function<void()> onWindowRestored;
    // Receives each bridge event on the GUI thread (the bridge event
    // handling hooks in here).
    std::function<void(const app::BridgeEvent&)> onBridgeEvent;

    // ==== Processing control: start admission, arming, pause, bridge events,
    // identity probe, advisory poll, connection test ======================
    // All on the GUI thread; the register is asked only on workers
    // (ShellEffects::runWorker), and the GUI thread only try-locks the
    // device lock.

    bool admissionAutomatic = false;
    std::string advisoryText;
    std::string lastNotifiedBlockReason;  // code of the last "start-admission:" balloon
    bool coldBootRetryPending = false;    // timer 9003 is set
    bool coldBootWindowActive = false;
    std::chrono::steady_clock::time_point coldBootFirstAttempt{};
    std::int32_t coldBootRetryIndex = 0;
    bool advisoryPollHasRun = false;
    std::chrono::steady_clock::time_point lastAdvisoryPollTime{};
    bool probeRefreshPending = false;
    bool clockDriftNoticeFlag = false;
    device::datecs::DatecsClockDriftCheck clockDriftCheck;
    bool startAfterProbe = false;
    std::int32_t preMutationFailures = 0;
    std::string lastSuccessTime;
    // What the unfinished-jobs part of the shell does for processing control.
    ProcessingRecoveryHooks recoveryHooks;

    // Start (tray, window, settings window, launch, cold-boot retry):
    // settings and folders on the GUI thread, then the admission worker.
    void startProcessing(bool automatic);
    void cancelPendingHide();
    void handleStartAdmissionResult(StartAdmissionResult result, bool automatic);
    // The last check before arming, for the register key of this admission.
    ArmGateResult armAfterAdmission(const std::string& ecc);
    void handleAdmissionFailure(const StartAdmissionDecision& refusal, bool automatic);
    void scheduleColdBootRetry();
    void onColdBootRetryTimer();  // timer 9003
    void pauseProcessing();
    void toggleProcessing();  // tray command and the start/stop button
    void logPostZOfferPhase(core::ZRequirementState zState);
    void clearZReportRequirement();
    // probedDeviceEcc, else deviceEcc, else empty.
    std::string connectedEcc() const;
    // The configured folders checked with write probing (missing ones
    // created when the settings say so).
    core::FolderHealthReport checkFoldersNow() const;
    std::filesystem::path jobStoreRoot() const;

    // Every event of the folder bridge, on the GUI thread.
    void handleBridgeEvent(const app::BridgeEvent& event);

    void startIdentityProbe();
    void handleIdentityProbeResult(const IdentityProbeResult& result);
    void refreshAfterProbe();
    void armAdvisoryPollTimer();
    void startAdvisoryPoll();  // timer 9005 and a restored window
    void handleAdvisoryPollResult(const AdvisoryPollResult& result);
    void runAdvisoryPollNow();
    void startConnectionTest();
    void handleConnectionTestResult(const ConnectionTestResult& result);

private:
    bool startDeviceWorker(std::function<void()> work, std::function<void()> done, std::string_view what);
    void showOkBox(std::u16string title, std::u16string text);
    // The unfinished-jobs state read again off the GUI thread (at once when
    // nothing reads it there), then `arrived`.
    void refreshUnfinishedJobsThen(std::function<void()> arrived);
    void handleQueuedCommandOutcome(const app::BridgeEvent& event);
    // The steps of handleBridgeEvent, in their order.
    void takeStatusFromEvent(const app::BridgeEvent& event, const std::string& name);
    void followAdvisoryReasons(const app::BridgeEvent& event, bool successfulJob);
    void tellOperatorOfEvent(const app::BridgeEvent& event, bool wasArmed, const std::string& name);
    void followStoreAfterEvent(const app::BridgeEvent& event);
    void hideAfterSuccessfulStart(bool automatic);

public:

private:
    ShellEffects& effects_;
    bool shutdownDone_ = false;
    bool exitStarted_ = false;
};

}  // namespace zlv::shell
