#pragma once
// Which job kept in the store's recovery area runs once more, and the checks
// before it: the operator's re-run of a 72-hour-blocked job, and, while the
// bridge is armed, the jobs the register refused for a due Z report once a
// read-only check shows it no longer requires one. A store that is not clear
// or a folder that fails its check pauses the bridge with the reason, and
// nothing runs. Worker-only.

#include <atomic>
#include <filesystem>
#include <vector>

#include "core/bridge/bridge_publisher.h"
#include "core/bridge/bridge_snapshot.h"
#include "core/jobstore/job_record.h"
#include "core/jobstore/job_store_recovery.h"

namespace zlv::app {

// What choosing a kept job asks of the bridge that runs it.
class KeptJobRunsHost {
public:
    virtual ~KeptJobRunsHost() = default;
    // The store check before a run; its problems are reported.
    virtual zlv::core::JobStoreScan inspectJobStore() = 0;
    // The kept jobs' records, listed again after a change in recovery.
    virtual const std::vector<zlv::core::JobStoreRecord>& currentRecoveryRecords(
        const std::filesystem::path& storeRoot) = 0;
    // Runs the kept job once more in the bridge's job slot; true when the
    // bridge may go on. armOnSuccess: a printed job arms the bridge again.
    virtual bool runKeptJob(const std::filesystem::path& storeRoot, const zlv::core::JobStoreRecord& record,
                            bool armOnSuccess) = 0;
};

class KeptJobRuns {
public:
    KeptJobRuns(const BridgePublisher& events, const BridgeSnapshot& snapshot, std::atomic<bool>& armed,
                const std::atomic<bool>& stopRequested, KeptJobRunsHost& host)
        : events_(events), snapshot_(snapshot), armed_(armed), stopRequested_(stopRequested), host_(host) {}

    // The blocked job the store offers for a check again, if any, runs once
    // more; a printed one arms the bridge. False when none ran or the
    // bridge must not go on.
    bool recheckBlockedJob();
    // The jobs kept for a due Z report on the connected register, in
    // listing order, each after the folder and store checks; false when one
    // did not print (the bridge paused) or the bridge was disarmed or asked
    // to stop meanwhile.
    bool runJobsKeptForZReport();

private:
    const BridgePublisher& events_;
    const BridgeSnapshot& snapshot_;
    std::atomic<bool>& armed_;
    const std::atomic<bool>& stopRequested_;
    KeptJobRunsHost& host_;
};

}  // namespace zlv::app
