#pragma once
// The folder bridge: the engine that turns job files in the input folder
// into register work. One worker thread does everything that touches the
// register or the job store on the bridge's behalf: it runs the queued
// device commands, the operator's re-run of a blocked job and, while armed,
// claims input files, each run and settled by JobSettling (KeptJobRuns
// chooses the kept jobs that run again; StoreWatch checks the job store
// before each claim). The owner drives it only through
// the operations below and hears from it only through BridgeEvent records.
//
// Fail closed: whenever new fiscal work must not start, the bridge clears
// its armed flag itself and publishes a Paused event naming the reason; only
// the operator arms it again (or a successful re-run of a blocked job).
//
// Locks: the store lock serialises all job store work of the bridge and is
// always taken before the bridge lock and the snapshot's lock (the owner's
// settings and the running job's paths), which are never held together.
// Neither of those two is held while the listener, the job processor, a
// queued command or the register is called; the store lock is not held
// while the processor, a queued command or the register is called, but is
// while a store inspection reports the entries it left (StoreEntryLeft),
// so a listener must not wait on the bridge.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/bridge/bridge_event.h"
#include "core/bridge/bridge_paths.h"
#include "core/bridge/bridge_publisher.h"
#include "core/bridge/bridge_snapshot.h"
#include "core/bridge/candidate_memory.h"
#include "core/bridge/folder_looks.h"
#include "core/bridge/job_outcome.h"
#include "core/bridge/job_settling.h"
#include "core/bridge/kept_job_runs.h"
#include "core/bridge/queued_command.h"
#include "core/bridge/receipt_state_proof.h"
#include "core/bridge/store_watch.h"
#include "core/bridge/unread_state_retry.h"
#include "core/config/app_settings.h"
#include "core/jobstore/file_moves.h"
#include "core/jobstore/input_names.h"
#include "core/jobstore/job_record.h"
#include "core/jobstore/job_road.h"
#include "core/jobstore/job_store.h"
#include "core/jobstore/job_store_recovery.h"
#include "core/pipeline/real_job.h"
#include "core/util/waitable_clock.h"

namespace zlv::app {

class FolderBridge : private JobSettlingHost, private KeptJobRunsHost {
public:
    explicit FolderBridge(zlv::core::WaitableClock& clock = zlv::core::systemWaitableClock());
    // Requests stop, wakes and joins the worker; a job in progress finishes first.
    ~FolderBridge() override;
    FolderBridge(const FolderBridge&) = delete;
    FolderBridge& operator=(const FolderBridge&) = delete;

    // Configuration by the owner, before startWorker. The bridge keeps plain
    // pointers: the owner keeps the processor and executor alive.
    void setJobProcessor(zlv::core::IRealJobProcessor* processor);
    void setCommandExecutor(IQueuedCommandExecutor* executor);
    void setEventListener(BridgeEventListener listener);
    void setJobStoreRoot(const std::filesystem::path& root);
    // The file operations of the job store (tests inject failures here).
    void setJobStoreFileSystem(zlv::core::JobStoreFileSystem& fs);
    // The change notifications of the input folder and the store's areas
    // (by default the system's; tests lose or withhold notifications here).
    void setFolderWatch(std::unique_ptr<zlv::platform::FolderWatch> watch);

    // Starts the worker once; does nothing while a thread exists (running, or
    // ended and not yet joined). Throws std::system_error when no thread can
    // be created.
    void startWorker();
    void requestStop();
    // Throws std::system_error (resource deadlock) on the worker thread itself.
    void joinWorker();

    // Publishes Armed "bridge armed" or Paused "bridge paused" on the caller's
    // thread, even when nothing changes; takes effect at the next pass.
    void setArmed(bool armed);
    void updateSettings(const zlv::core::AppSettings& settings, std::int64_t revision);
    void setConnectedEcc(const std::string& ecc);

    QueuedDeviceCommandSubmitDisposition submitQueuedCommand(QueuedDeviceCommandKind kind);
    QueuedDeviceCommandSubmitDisposition submitOpenReceiptRecovery(QueuedOpenReceiptRecoveryRequest request);
    QueuedDeviceCommandSubmitDisposition submitTestingSell(QueuedTestingSellRequest request);
    QueuedDeviceCommandSubmitDisposition submitEngineeringOpenReceipt(QueuedEngineeringOpenReceiptRequest request);
    QueuedDeviceCommandSubmitDisposition submitTestingDirect(QueuedTestingDirectRequest request);

    // The operator asks to check a 72-hour-blocked job again.
    void requestRecoveryPass();
    // A read-only check after arming found that the connected register no
    // longer requires a Z report and holds no open receipt: its jobs kept
    // only because it refused their opening for a due Z report run once
    // more at the next pass, while armed (before new input). Disarming
    // withdraws the release.
    void releaseJobsKeptForZReport();

    // Hands an event to the listener, outside every bridge lock.
    void publish(const BridgeEvent& event);
    void publishQueuedCommandOutcome(const QueuedDeviceCommandOutcome& outcome);

    // The store check before every claim; while no job runs it also runs the
    // store's start-up pass. Callable from any thread.
    zlv::core::JobStoreScan inspectJobStore() override;
    // Lists and counts the unfinished jobs and legacy claim files.
    void scanStaleProcessingFiles(bool publishEvent);
    // At the start of a run, before the worker or a folder check writes:
    // removes the temporary files a killed run left in the folders the
    // program writes and in the store's job folders. Returns how many.
    std::size_t removeLeftoverTemporaryFiles();

    bool armed() const { return armed_.load(); }
    bool busy() const { return busy_.load(); }
    bool jobInProgress() const { return jobInProgress_.load(); }
    // How many job runs have begun (each before its first command to the
    // register). With jobInProgress it dates a read-only check: a check made
    // while the count stayed the same and no job ran came after every
    // command the jobs sent.
    std::uint64_t jobRunsBegun() const { return jobRunsBegun_.load(); }
    bool stopRequested() const { return stopRequested_.load(); }
    // True when the last claim pass saw a file waiting in the input folder
    // that matches the mask (still being checked for stability, or not yet
    // reached); cleared by a pass that finds none.
    bool inputWaiting() const { return inputWaiting_.load(); }
    std::int32_t staleCount() const;
    std::vector<std::filesystem::path> staleProcessingPaths() const;
    // True while a job runs and `path` is its file or lies in its job folder
    // (the operator's moves never touch it).
    bool isActiveJobPath(const std::filesystem::path& path) const;
    std::int64_t settingsRevision() const;

    zlv::core::WaitableClock& clock() const { return clock_; }

private:
    using Snapshot = BridgeSnapshot::Configured;
    Snapshot snapshot() const;
    // Hands the queue to submit under the bridge lock, then wakes the worker.
    template <typename Submit>
    QueuedDeviceCommandSubmitDisposition submitUnderLock(Submit&& submit);
    BridgeEvent makeEvent(BridgeEventKind kind, const std::string& fileName = {}, const std::string& message = {},
                          const std::string& path = {}) const;
    void publishPaused(const std::string& fileName, const std::string& message, const std::string& path = {});

    void workerBody();
    void workerLoop();
    void runQueuedDeviceCommand();
    // Runs a job kept in recovery once more from its payload; true when the
    // bridge may go on. armOnSuccess: a printed job arms the bridge again.
    bool runKeptJob(const std::filesystem::path& storeRoot, const zlv::core::JobStoreRecord& record,
                    bool armOnSuccess) override;
    // What one claim pass works with.
    struct ClaimPass {
        const zlv::core::AppSettings& settings;
        std::filesystem::path inputFolder;
        std::filesystem::path storeRoot;
        std::filesystem::path checkBase;  // of the folder checks
        // The legacy-state entries of the pass's input listing; none when
        // the listing failed.
        const std::vector<zlv::core::JobStoreDirEntry>* legacyEntries = nullptr;
        bool forced = false;  // arming or new settings: every folder is looked at afresh
    };
    void claimNextInput();
    // The store check at the start of a pass and the open-receipt block;
    // false (and reported) when no claim may follow.
    bool storeAllowsClaims(const ClaimPass& pass);
    // The listing's job files, in name order; names the bridge never takes
    // are reported once.
    std::vector<std::filesystem::path> claimCandidates(const ClaimPass& pass,
                                                       const std::vector<zlv::core::JobStoreDirEntry>& entries);
    // One candidate: stability, the checks before a claim, the claim and
    // the job. False when the pass must end.
    bool claimCandidate(const ClaimPass& pass, const std::filesystem::path& path);
    bool runClaimedJob(const std::filesystem::path& payload, const std::string& name);
    // The candidate was claimed or is gone from the input folder.
    void forgetCandidate(const std::filesystem::path& path);
    void reportFailedClaim(const ClaimPass& pass, const zlv::core::JobClaimResult& claim, const std::string& key,
                           const std::string& name);
    // The same records for the operator's re-run and the jobs kept for a Z
    // report, after asking whether recovery changed since the last pass.
    const std::vector<zlv::core::JobStoreRecord>& currentRecoveryRecords(
        const std::filesystem::path& storeRoot) override {
        return watch_.currentRecoveryRecords(storeRoot);
    }
    // The store at that root, over the bridge's file system and clock.
    zlv::core::JobStore jobStore(const std::filesystem::path& storeRoot) const override;
    // Waits on the clock until deadline or stop; false when stop was asked.
    bool waitBeforeRetry(std::int64_t milliseconds) override;
    const std::vector<zlv::core::JobStoreRecord>& keptRecords(const std::filesystem::path& storeRoot) override {
        return watch_.passRecoveryRecords(storeRoot);
    }
    bool waitForStableFileDelay(std::int64_t milliseconds);

    zlv::core::WaitableClock& clock_;
    BridgePublisher events_;
    zlv::core::JobStoreFileSystem* fs_;

    // The owner's settings, store root, processor and connected ECC, and
    // the running job's paths.
    BridgeSnapshot snapshot_;
    mutable std::mutex lock_;  // the bridge lock
    IQueuedCommandExecutor* executor_ = nullptr;
    QueuedDeviceCommandQueue queue_;
    std::condition_variable wake_;
    std::thread worker_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> armed_{false};
    std::atomic<bool> busy_{false};
    std::atomic<bool> jobInProgress_{false};
    std::atomic<std::uint64_t> jobRunsBegun_{0};

    std::mutex storeLock_;
    zlv::core::PendingPromotions pendingPromotions_;  // under the store lock

    std::atomic<bool> openReceiptNoticePublished_{false};
    // The register proved, in this run and since the last command that could
    // have left a document open, that none is open: the next job's first
    // fiscal command needs no command 76 before it.
    zlv::core::ReceiptStateProof receiptStateProof_;
    // Worker-only: the waits after a receipt state left unread.
    UnreadStateRetry unreadState_;
    std::atomic<bool> recoveryPassRequested_{false};
    std::atomic<bool> blockedJobRecheckRequested_{false};
    std::atomic<bool> zReportJobsReleased_{false};

    // Worker-only memory of the claim pass of the input folder's files.
    CandidateMemory candidates_;
    // Set when the bridge itself wrote to recovery (a job kept, a kept job
    // run again, a promotion): the next pass reads every record again
    // instead of trusting the file stamps. A job's steps in work do not.
    std::atomic<bool> recoveryWritten_{true};
    std::atomic<bool> inputWaiting_{false};
    std::atomic<bool> inputFolderMissingReported_{false};

    // Set by arming and new settings: the next claim pass lists the input
    // folder and inspects the store whatever the notifications say.
    std::atomic<bool> fullLookRequested_{true};
    // Worker-only: what the claim pass saw at its last look at each folder,
    // so that an idle pass costs the same whatever the folders hold.
    FolderLooks looks_;
    std::vector<zlv::core::JobStoreDirEntry> legacyEntries_;  // of the last input listing
    bool inputListed_ = false;                                // that listing succeeded
    // The store check, the kept jobs' records, the start-up clean-up, the
    // unfinished jobs and the store's problems, over the members above.
    StoreWatch watch_;
    // One job's run and settling, over the members above.
    JobSettling settling_;
    // Which kept job runs again, after which checks.
    KeptJobRuns keptRuns_;
};

}  // namespace zlv::app
