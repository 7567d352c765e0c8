#pragma once
// The folder bridge's watch over its job store: the store check before every
// claim (and its start-up pass while no job runs), the clear answer a claim
// pass gives again while nothing changed in the store's areas, the records
// of the kept jobs, the clean-up at the start of a run, the list of
// unfinished jobs, and the store's problems, each reported once.
//
// The store lock is taken for every store call that may write, and always
// before the snapshot's lock; the stale list has a lock of its own, a leaf.
// The inspections and the stale list may be asked from any thread; the
// pass's store scan and the kept records are the worker's.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/bridge/bridge_event.h"
#include "core/bridge/bridge_publisher.h"
#include "core/bridge/bridge_snapshot.h"
#include "core/bridge/folder_looks.h"
#include "core/bridge/kept_jobs_cache.h"
#include "core/bridge/reported_once.h"
#include "core/bridge/store_scan_memory.h"
#include "core/jobstore/job_record.h"
#include "core/jobstore/job_road.h"
#include "core/jobstore/job_store.h"
#include "core/jobstore/job_store_fs.h"
#include "core/jobstore/job_store_recovery.h"
#include "core/util/waitable_clock.h"

namespace zlv::app {

// The bridge's state the store watch reads and changes; the bridge owns it.
struct StoreWatchState {
    std::mutex& storeLock;
    zlv::core::PendingPromotions& pendingPromotions;  // under the store lock
    // Set when the bridge wrote to recovery: the next pass reads every kept
    // record again instead of trusting the file stamps.
    std::atomic<bool>& recoveryWritten;
    // A job or a queued command runs: its file is not unfinished.
    const std::atomic<bool>& busy;
    // The bridge's file system, which its owner may set before the start.
    zlv::core::JobStoreFileSystem* const& fileSystem;
    // Worker-only: the claim pass's looks at its folders, the store's areas
    // among them.
    FolderLooks& looks;
};

class StoreWatch {
public:
    StoreWatch(zlv::core::WaitableClock& clock, const BridgePublisher& events, const BridgeSnapshot& snapshot,
               StoreWatchState state)
        : clock_(clock), events_(events), snapshot_(snapshot), state_(state) {}

    // The store at that root, over the bridge's file system and clock.
    zlv::core::JobStore jobStore(const std::filesystem::path& storeRoot) const;

    // The store check before every claim; while no job runs it also runs the
    // store's start-up pass and reports its problems.
    zlv::core::JobStoreScan inspect() { return inspectWith(nullptr); }
    // The same with the claim pass's listing of the input folder, so the
    // legacy-claim migration need not list it again. listRecovery false:
    // recovery is known unchanged since the last inspection, whose problems
    // were reported; it is not listed again.
    zlv::core::JobStoreScan inspectWith(const std::vector<zlv::core::JobStoreDirEntry>* inputListing,
                                        bool listRecovery = true);
    // At the start of a run, before the worker or a folder check writes:
    // removes the temporary files a killed run left in the folders the
    // program writes and in the store's job folders. Returns how many.
    std::size_t removeLeftoverTemporaryFiles();

    // The claim pass's store check: the full inspection when something in
    // the store's areas changed, the bridge wrote there, the legacy state
    // of the input folder needs its migration, the last answer was not
    // clear, or forced; otherwise that clear answer again.
    const zlv::core::JobStoreScan& passStoreScan(const std::filesystem::path& inputFolder,
                                                 const std::filesystem::path& storeRoot,
                                                 const std::vector<zlv::core::JobStoreDirEntry>* legacyEntries,
                                                 bool forced);
    // The recovery area's records for the open-receipt check, listed again
    // only after a change there.
    const std::vector<zlv::core::JobStoreRecord>& passRecoveryRecords(const std::filesystem::path& storeRoot);
    // The same records for the operator's re-run and the jobs kept for a Z
    // report, after asking whether recovery changed since the last pass.
    const std::vector<zlv::core::JobStoreRecord>& currentRecoveryRecords(const std::filesystem::path& storeRoot);
    // The open-receipt block of the last listing of those records for the
    // register ecc.
    const zlv::core::JobStoreClaimBlock& keptOpenReceipt(const std::string& ecc) {
        return keptJobs_.openReceiptBlock(ecc);
    }

    // The job store blocks the bridge: the event and the pause.
    void reportJobStoreBlocked(const zlv::core::JobStoreScan& scan, const std::string& fileName) const;
    // Publishes StoreEntryLeft once per path for the life of the bridge.
    void reportStoreProblem(const zlv::core::JobStoreProblem& problem);
    // Publishes kind once per path and message for the life of the bridge.
    void reportLeftOnce(BridgeEventKind kind, const std::string& fileName, const std::string& path,
                        const std::string& message);

    // Lists and counts the unfinished jobs and legacy claim files; with
    // publishEvent, says how many when there are any.
    void scanStaleProcessingFiles(bool publishEvent);
    std::int32_t staleCount() const;
    std::vector<std::filesystem::path> staleProcessingPaths() const;

private:
    zlv::core::JobStoreFileSystem& fs() const { return *state_.fileSystem; }

    zlv::core::WaitableClock& clock_;
    const BridgePublisher& events_;
    const BridgeSnapshot& snapshot_;
    StoreWatchState state_;
    // Worker-only: the last clear inspection and the kept jobs' records.
    StoreScanMemory passScan_;
    KeptJobsCache keptJobs_;
    // Store entries and input files already reported as left alone.
    ReportedOnce reportedLeft_;
    mutable std::mutex staleLock_;
    std::int32_t staleCount_ = 0;
    std::vector<std::filesystem::path> staleProcessingPaths_;
};

}  // namespace zlv::app
