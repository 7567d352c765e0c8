#pragma once
// What the operator does about jobs that were not finished safely and about
// the register between jobs: the exit guard, the automatic resolution of
// preserved jobs once the register's receipt state is proven, the
// unfinished-jobs list and its moves to the error folder, the read-only
// receipt check of a preserved job and the check-again of a 72-hour block,
// the open-receipt check from the tray, the stop notice, the tray's device
// commands and the hand-off to the settings window.
//
// Fail closed: a job whose receipt may have started is moved or resolved
// only after a read-only check proved its receipt state or the operator
// answered a question; nothing here ever re-runs a job or sends a command
// that changes fiscal state. The fiscal actions the operator chooses (Z
// report, closing or annulling an open receipt) are queued to the bridge's
// worker, which never runs them beside a job.
//
// Threading: GUI thread only, like the model. The device is reached from
// here only by try-locking deviceIoMutex (a busy register is reported, never
// waited for); the preserved receipt check runs through ShellEffects'
// worker.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bridge/bridge_event.h"
#include "core/bridge/folder_bridge.h"
#include "core/config/app_settings.h"
#include "core/jobstore/job_record.h"
#include "core/jobstore/job_store_fs.h"
#include "core/service/open_receipt_recovery.h"
#include "core/service/preserved_receipt_check.h"
#include "core/shell/operator_dialog.h"
#include "core/shell/processing_control_state.h"
#include "core/shell/recovery_card.h"
#include "core/shell/settings_handoff.h"
#include "core/shell/stop_notice.h"
#include "core/shell/unfinished_jobs_state.h"
#include "device/datecs/command_exchange.h"
#include "ui/message_box_spec.h"
#include "ui/text_catalog.h"

namespace zlv::shell {

class ShellModel;

// What the operations reach beyond the model (which owns the settings, the
// bridge, the log, the lifecycle and processing control): the settings
// window and a few seams for tests.
struct OperatorEnvironment {
    // Processing control and the bridge event handler; empty: the model's
    // own (ShellModel::startProcessing, pauseProcessing, handleBridgeEvent).
    std::function<void(bool automatic)> startProcessing;
    std::function<void()> pauseProcessing;
    std::function<void(const app::BridgeEvent& event)> handleBridgeEvent;

    // A box owned by another window of the application (the settings
    // window); empty: the main window shows it.
    std::function<std::int32_t(OwnerWindow owner, const ui::MessageBoxSpec& spec)> showMessageBoxOver;

    // The settings window (null: none in this build).
    SettingsWindowLink* settingsWindow = nullptr;

    // The job store's file operations (null: the real ones); tests inject
    // failures here.
    core::JobStoreFileSystem* fs = nullptr;
    // Tests replace the preserved receipt check's register reads.
    std::function<app::PreservedReceiptCheckResult(const app::PreservedReceiptCheckRequest&)> preservedReceiptCheck;
};

// ---- Exit guard and automatic resolution ---------------------------------------

enum class ExitDecisionKind : std::int32_t {
    Allowed = 0,
    ConfirmStop = 1,
    JobInProgress = 2,
    PossibleOpenReceipt = 3,
    UnfinishedJob = 4,
};

inline constexpr std::int32_t kExitWaitForJob = 101;
inline constexpr std::int32_t kExitKeepingJob = 102;

ui::MessageBoxSpec makeJobInProgressExitBox(std::string_view language);
ui::MessageBoxSpec makeUnfinishedJobExitBox(std::string_view language);

// What the automatic resolution did with a recovery job.
enum class RecoveryEntryKind : std::int32_t {
    MovedToErrorFolder = 0,
    LifecycleStateWritten = 1,
};

struct RecoveryEntry {
    std::string jobId;
    RecoveryEntryKind kind = RecoveryEntryKind::MovedToErrorFolder;
    bool succeeded = false;
    bool failed = false;
    std::string detail;
};

// For the unresolved recovery jobs of the register `ecc`, what a proven
// receipt state means: each record's new lifecycle state is written, or,
// when the receipt is proven closed and the job still blocks new input, the
// job goes to the error folder (a legacy claim file only from inputFolder).
// Nothing for an empty ECC or the verdict NotChecked or DeviceMismatch.
std::vector<RecoveryEntry> buildRecoveryEntries(const std::filesystem::path& jobStoreRoot,
                                                const std::filesystem::path& errorFolder, std::string_view ecc,
                                                PreservedReceiptVerdict verdict,
                                                core::JobStoreFileSystem& fs = core::jobStoreFileSystem(),
                                                const std::filesystem::path& inputFolder = {});

// Neither given up to the error folder nor resolved.
bool isUnresolvedRecord(const core::JobStoreRecord& record);

// The preserved job the card and the moves are about, read from the store:
// the connected register's job a fiscal command may have changed first.
std::optional<core::JobStoreRecord> waitingJobOf(const std::filesystem::path& jobStoreRoot,
                                                 const std::filesystem::path& inputFolder, const std::string& ecc,
                                                 core::JobStoreFileSystem& fs,
                                                 const std::vector<std::string>& passedOver = {});
// The same among recovery records already read (active work read as
// unverified); the input folder's waiting-job file when none is unresolved.
// The jobs passed over (by receiptCheckJobKey: an action on them failed)
// come after every other job with a card.
std::optional<core::JobStoreRecord> waitingJobAmong(const std::vector<core::JobStoreRecord>& records,
                                                    const std::filesystem::path& inputFolder, const std::string& ecc,
                                                    core::JobStoreFileSystem& fs,
                                                    const std::vector<std::string>& passedOver = {});

// What the unfinished-jobs view reads from the job store and the input
// folder; made on any thread, applied to the model on the GUI thread.
struct UnfinishedJobsScan {
    std::vector<core::JobStoreRecord> records;
    std::optional<core::JobStoreRecord> waiting;
    std::vector<std::filesystem::path> claims;
    // The unresolved jobs (by receiptCheckJobKey) whose file is gone.
    std::vector<std::string> jobsWithoutFile;
};

// The first command among those sent that may change the register's fiscal
// state (the catalog's changesFiscalState), which a read-only check must
// never send; none when there is none.
std::optional<std::int32_t> firstFiscalMutation(const std::vector<std::int32_t>& commandsSent);

// ---- Open-receipt check ------------------------------------------------------------

inline constexpr std::int32_t kOpenReceiptAnnul = 1002;
inline constexpr std::int32_t kOpenReceiptClose = 1004;
inline constexpr std::int32_t kOpenReceiptDoNothing = 1005;
inline constexpr std::int32_t kOpenReceiptCash = 1006;
inline constexpr std::int32_t kOpenReceiptCard = 1007;

struct OpenReceiptPaymentChoice {
    app::OpenReceiptPaymentKind paymentKind = app::OpenReceiptPaymentKind::None;
    bool chosen = false;
};

// The result dialog of a plain command 76 exchange.
OperatorDialogModel showOpenReceiptCheckResult(const device::datecs::DatecsCommandExchangeResult& result,
                                               std::string_view language);

// ---- The operations ----------------------------------------------------------------

class OperatorActions {
public:
    // Installs itself as the model's recovery hooks (processing control and
    // the bridge event handler call them) until destroyed.
    OperatorActions(ShellModel& model, OperatorEnvironment& env);
    ~OperatorActions();
    OperatorActions(const OperatorActions&) = delete;
    OperatorActions& operator=(const OperatorActions&) = delete;

    // Paths and identities.
    std::filesystem::path jobStoreRoot() const;
    std::filesystem::path inputFolder() const;
    std::filesystem::path errorFolder() const;
    std::string connectedEcc() const;
    // The preserved job the card and the moves are about, with its store
    // record (after a failed action on a job, the next one).
    std::optional<core::JobStoreRecord> waitingJob() const;
    // The unresolved recovery job that waits for the 72-hour check again (the
    // connected register's first), if any.
    std::optional<core::JobStoreRecord> mevWaitingJob() const;

    // Exit guard: may show boxes; true lets the application end. When the
    // operator chose to wait for the running job, the bridge event handler
    // asks it again once the job has ended.
    bool confirmExitAllowed();
    bool logExitBlocked();
    ExitDecisionKind exitDecision(std::string* slip = nullptr) const;

    // Automatic resolution after a proven receipt state.
    void autoResolveRecoveryJobs(std::string_view ecc, PreservedReceiptVerdict verdict);

    // Unfinished jobs list and recovery card.
    void refreshUnfinishedJobs();
    // The same scan on a worker thread, so the window stays live while the
    // store is read; the model takes the result on the GUI thread, then
    // `arrived` runs. A refresh asked for while one is running runs once
    // more after it; without a worker thread the scan runs here.
    void refreshUnfinishedJobsInBackground(std::function<void()> arrived = {});
    // The same, with the bridge's scan of stale processing files first
    // (on the worker too) when rescanStaleFirst.
    void refreshUnfinishedJobsInBackground(std::function<void()> arrived, bool rescanStaleFirst);
    void applyUnfinishedJobsScan(UnfinishedJobsScan scan);
    void showUnfinishedJobs();
    void hideRecoveryCard();
    void dismissUnfinishedJobsList();
    bool entryNeedsRecoveryCard(const UnfinishedJobEntry& entry) const;
    // The same for every entry of the list, without reading the store (the
    // main window asks at every paint and relayout).
    std::vector<bool> entriesNeedingRecoveryCard() const;
    void movePreservedJobToError(bool fromCard);
    void removeKeptJobWithoutFile(const core::JobStoreRecord& job);
    void moveStaleClaimEntryToError(std::size_t index);
    // The unfinished-jobs indicator and the list's entries.
    void onUnfinishedJobsIndicator();
    // What the indicator leads to, from the unfinished-jobs state as read.
    void openWhatTheIndicatorCounts();
    void onUnfinishedJobEntry(std::size_t index);
    RecoveryCardModel recoveryCardModel() const;

    // Preserved receipt check and the 72-hour check-again.
    void startPreservedReceiptCheck();
    void onPreservedReceiptCheckResult(const app::PreservedReceiptCheckResult& result);
    // The result of the check made for the job `jobKey` (receiptCheckJobKey)
    // that began at `moment`.
    void onPreservedReceiptCheckResult(const app::PreservedReceiptCheckResult& result, const std::string& jobKey,
                                       ReceiptCheckMoment moment);
    void mevCheckAgain();

    // Open-receipt check from the tray.
    void checkOpenReceipt();
    bool confirmOpenReceiptAction(ui::UiTextId questionTextId);
    OpenReceiptPaymentChoice chooseOpenReceiptPayment(std::string_view amountText);
    void requestOpenReceiptRecovery(app::QueuedOpenReceiptRecoveryRequest request);

    // Stop notice and tray device commands.
    void showStopNotice(const app::BridgeEvent& event);
    // The stop notice of the job that waits for the 72-hour check again,
    // shown again from its record (the indicator, Start, the program's
    // start); acts on the answer, which it returns (0: no such job).
    std::int32_t showMevNoticeAgain();
    // Before a Start: while such a job waits its notice comes first; true
    // when the start goes on ("Later", or the notice could not be shown).
    bool offerWaitingJobBeforeStart();
    // `owner` null: the main window owns the boxes.
    void requestTrayReport(bool isZ, bool askFirst, OwnerWindow owner = nullptr);
    void requestTrayCashDrawer();
    void openLogsFolder();
    // The list's open-folder button: the input folder, when it is a folder.
    void openInputFolder();
    // The folder "Open logs" opens (empty when there is none).
    std::filesystem::path logsFolderToOpen() const;

    // Settings window hand-off.
    void openSettings(SettingsInitialPage page);
    SettingsWindowOptions makeSettingsWindowOptions(SettingsInitialPage page);
    app::QueuedDeviceCommandSubmitDisposition submitTestingSellRequest(const app::QueuedTestingSellRequest& request);
    app::QueuedDeviceCommandSubmitDisposition submitEngineeringOpenReceiptRequest(
        const app::QueuedEngineeringOpenReceiptRequest& request);
    app::QueuedDeviceCommandSubmitDisposition submitTestingDirectRequest(
        const app::QueuedTestingDirectRequest& request);
    bool applySettingsFromWindow(const core::AppSettings& saved);
    void startOrPauseFromSettings();
    void pauseFromSettings();
    void logFromSettings(std::string_view line);
    void recheckFolders();

private:
    const core::AppSettings& settings() const;
    std::filesystem::path programFolder() const;
    const std::string& language() const;
    core::JobStoreFileSystem& fs() const;
    void refreshView();
    void startProcessing(bool automatic);
    void pauseProcessing();
    void raiseBridgeEvent(const app::BridgeEvent& event);
    void rescanStale();
    std::int32_t showBox(const ui::MessageBoxSpec& spec, OwnerWindow owner = nullptr);
    std::int32_t showOk(std::u16string title, std::u16string text, OwnerWindow owner = nullptr);
    // Another bridge holds the store (ShellModel::heldByOtherBridge): the
    // action is not taken; with a title the operator is told why.
    bool refusedForOtherBridge(const std::u16string& title, OwnerWindow owner = nullptr);
    bool askYesNo(std::u16string title, std::u16string text, OwnerWindow owner = nullptr);
    void zRecheck(const std::u16string& title);
    std::int32_t runMevNotice(const StopNoticeModel& model);
    void showRecoveryCardNow();
    // After an action on the job failed: the card shows the next kept job,
    // and this one again once the others were shown.
    void passOver(const core::WaitingJobState& job);
    struct FolderRecheck {
        bool ok = true;
        std::string code = "ok";
        std::string detail;
    };
    FolderRecheck runFolderRecheck();
    bool bridgeArmed() const;
    bool bridgeJobInProgress() const;

    ShellModel& m_;
    OperatorEnvironment& env_;
    // The recovery records of the unfinished-jobs view, read again only where
    // they changed (the view is refreshed after every store event).
    core::AreaRecordCache recoveryRecords_;
    // The background scans' own, handed to one worker at a time (a scan
    // runs only when none is running).
    std::shared_ptr<core::AreaRecordCache> workerRecords_ = std::make_shared<core::AreaRecordCache>();
    // A background scan is running; the ones asked for meanwhile wait for it.
    bool backgroundScanRunning_ = false;
    std::vector<std::function<void()>> scanWaiters_;
    bool rescanAfterRunningScan_ = false;
    // Counts the scans applied: a background result older than a refresh
    // made since its start is not applied.
    std::uint64_t scanGeneration_ = 0;
    // Kept jobs (by receiptCheckJobKey) an action failed on while the card
    // is shown, last one last.
    std::vector<std::string> passedOver_;
};

}  // namespace zlv::shell
