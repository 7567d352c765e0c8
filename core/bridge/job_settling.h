#pragma once
// One job's run and its settling, for the folder bridge: the job opened in
// the store, refused before anything is sent when its result file cannot
// be written, handed to the job processor (again while the register cannot
// be reached before anything fiscal went out), then, from its outcome,
// finalised, moved to the error folder, kept for the operator or put back
// into the input folder. Each step is said in events; whenever new fiscal
// work must not start the armed flag is cleared and a Paused event names
// the reason.
//
// Worker-only. The store lock is taken for every store write that may race
// an inspection from another thread, and always before the snapshot's lock;
// neither is held while the processor, the host or the listener is called.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/bridge/bridge_publisher.h"
#include "core/bridge/bridge_snapshot.h"
#include "core/bridge/job_outcome.h"
#include "core/bridge/receipt_state_proof.h"
#include "core/bridge/unread_state_retry.h"
#include "core/config/app_settings.h"
#include "core/jobstore/job_road.h"
#include "core/jobstore/job_store.h"
#include "core/jobstore/job_store_recovery.h"
#include "core/pipeline/real_job.h"
#include "core/util/waitable_clock.h"

namespace zlv::app {

// UI text 509 ("Could not write to folder %1.") in the settings' language with
// the folder, then " claimPath=", " targetPath=" and " error=" with the
// error's text. Without a folder (the folder was fine, the file's own move
// failed) the line starts with UI text 574 ("Could not move the file.").
std::string formatClaimMoveLogLine(const zlv::core::AppSettings& settings, const std::filesystem::path& folder,
                                   const std::filesystem::path& claimPath, const std::filesystem::path& targetPath,
                                   const std::string& errorText);

// What a job's run asks of the bridge that runs it.
class JobSettlingHost {
public:
    virtual ~JobSettlingHost() = default;
    // The store at that root, over the bridge's file system and clock.
    virtual zlv::core::JobStore jobStore(const std::filesystem::path& storeRoot) const = 0;
    // Waits on the bridge's clock until the time is over or a stop is
    // asked; false when stop was asked.
    virtual bool waitBeforeRetry(std::int64_t milliseconds) = 0;
    // The records of the jobs kept in recovery (listed under the store
    // lock), to name the one that holds an open receipt.
    virtual const std::vector<zlv::core::JobStoreRecord>& keptRecords(const std::filesystem::path& storeRoot) = 0;
};

// The bridge's state a job's run reads and changes; the bridge owns it.
struct JobSettlingState {
    std::mutex& storeLock;
    zlv::core::PendingPromotions& pendingPromotions;  // under the store lock
    std::atomic<bool>& armed;
    const std::atomic<bool>& stopRequested;
    // Set when the run wrote to recovery: the next pass reads every kept
    // record again.
    std::atomic<bool>& recoveryWritten;
    // The open-receipt notice was given; cleared by a printed job.
    std::atomic<bool>& openReceiptNoticePublished;
    std::atomic<std::uint64_t>& jobRunsBegun;
    zlv::core::ReceiptStateProof& receiptStateProof;
    UnreadStateRetry& unreadState;
};

class JobSettling {
public:
    JobSettling(zlv::core::WaitableClock& clock, const BridgePublisher& events, BridgeSnapshot& snapshot,
                JobSettlingState state, JobSettlingHost& host);

    // Runs the job whose file the store holds at claimPath (claimed from the
    // input folder, or a kept job run again) and settles it; true when the
    // claim pass may go on. armOnSuccess: a printed job arms the bridge
    // again (the operator's re-run of a blocked job). The snapshot names
    // the job's file while it runs.
    bool run(const std::filesystem::path& claimPath, const std::string& inputName, bool armOnSuccess = false);

private:
    // The retries of a job whose register could not be reached before
    // anything was sent.
    struct PreMutationRetries {
        bool announced = false;
        bool resultFileAnnounced = false;
        std::uint32_t attempts = 0;
    };
    bool processClaimedJob(const std::filesystem::path& claimPath, const std::string& inputName, bool armOnSuccess);
    // Announces the retry and waits for it; false when stop was asked.
    bool retryBeforeMutation(PreMutationRetries& retries, const std::string& inputName,
                             const zlv::core::RealJobResult& result);
    // What a run proved of the register's open document, for the next job.
    void noteDocumentState(const zlv::core::RealJobResult& result);
    // A job that ended before its first fiscal command goes back to the
    // input folder; false (the claim pass ends).
    bool putBackUnsent(zlv::core::JobStore& store, const zlv::core::StoredJob& job,
                       const zlv::core::AppSettings& settings);
    bool putBackFailed(const zlv::core::StoredJob& job, const zlv::core::JobPutBackResult& back);
    // The run stopped before its first fiscal command because the register
    // showed an open document or its state could not be read.
    bool stopForOpenDocument(zlv::core::JobStore& store, zlv::core::StoredJob& job,
                             const zlv::core::AppSettings& settings, const zlv::core::RealJobResult& result,
                             const std::filesystem::path& outputPath);
    zlv::core::RealJobRequest jobRequest(const zlv::core::StoredJob& job, const zlv::core::AppSettings& settings,
                                         const std::filesystem::path& outputPath) const;
    // One step for a job that has run, from its outcome; true when the
    // claim pass may go on.
    bool settleJob(zlv::core::JobStore& store, zlv::core::StoredJob& job, const zlv::core::AppSettings& settings,
                   const zlv::core::RealJobResult& result, const JobOutcome& outcome,
                   const std::filesystem::path& outputPath, bool armOnSuccess);
    bool finalizeSuccess(zlv::core::JobStore& store, const zlv::core::StoredJob& job,
                         const std::filesystem::path& outputPath, const zlv::core::AppSettings& settings,
                         const zlv::core::RealJobResult& result);
    void moveSourceToError(zlv::core::JobStore& store, const zlv::core::StoredJob& job,
                           zlv::core::RealJobFinalStatus finalStatus, const std::string& message,
                           const zlv::core::AppSettings& settings, const zlv::core::RealJobResult& result,
                           const JobOutcome* outcome = nullptr);
    void reportDispositionFailure(const std::string& inputName, const zlv::core::AppSettings& settings,
                                  const std::filesystem::path& claimPath, const std::filesystem::path& folder,
                                  const std::filesystem::path& target, std::uint32_t errorCode);
    void reportFinalizationFailure(const std::string& inputName, const std::filesystem::path& path,
                                   const std::string& text);
    void refuseJob(zlv::core::JobStore& store, const zlv::core::StoredJob& job, const zlv::core::AppSettings& settings,
                   const zlv::core::RealJobResult& result);
    void keepForOperator(zlv::core::JobStore& store, zlv::core::StoredJob& job, const zlv::core::AppSettings& settings,
                         const zlv::core::RealJobResult& result, const JobOutcome& outcome,
                         const std::filesystem::path& outputPath);

    BridgeEvent makeEvent(BridgeEventKind kind, const std::string& fileName = {}, const std::string& message = {},
                          const std::string& path = {}) const {
        return events_.make(kind, fileName, message, path);
    }
    void publish(const BridgeEvent& event) const { events_.publish(event); }
    void publishPaused(const std::string& fileName, const std::string& message, const std::string& path = {}) const {
        events_.publishPaused(fileName, message, path);
    }

    zlv::core::WaitableClock& clock_;
    const BridgePublisher& events_;
    BridgeSnapshot& snapshot_;
    JobSettlingHost& host_;
    std::mutex& storeLock_;
    zlv::core::PendingPromotions& pendingPromotions_;
    std::atomic<bool>& armed_;
    const std::atomic<bool>& stopRequested_;
    std::atomic<bool>& recoveryWritten_;
    std::atomic<bool>& openReceiptNoticePublished_;
    std::atomic<std::uint64_t>& jobRunsBegun_;
    zlv::core::ReceiptStateProof& receiptStateProof_;
    UnreadStateRetry& unreadState_;
};

}  // namespace zlv::app
