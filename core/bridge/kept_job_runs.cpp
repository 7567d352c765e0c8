/*
 * Picks jobs already kept in recovery and has the host run them again. Each call works from one
 * configuration snapshot, and a failed check publishes its event, clears the armed flag and
 * returns false before the host is given that job. The recheck hands over at most one job, while
 * the Z report path works down its list and stops at the first job whose run returns false.
 */
#include "core/bridge/kept_job_runs.h"

#include <optional>

#include "core/bridge/bridge_paths.h"
#include "core/jobstore/job_road.h"
#include "core/util/path.h"

namespace zlv::app {

namespace fs = std::filesystem;
using namespace zlv::core;

bool KeptJobRuns::recheckBlockedJob() {
    if (stopRequested_) return false;  // the job stays kept as it is
    const BridgeSnapshot::Configured s = snapshot_.configured();
    const fs::path inputFolder = resolvedInputFolder(s.settings, s.jobStoreRoot);
    const fs::path storeRoot = resolveJobStoreRoot(s.jobStoreRoot, inputFolder);
    const JobStoreScan scan = host_.inspectJobStore();
    if (scan.status != core::JobStoreScanStatus::Clear) {
        events_.publishStoreBlocked(scan.message, pathToUtf8(scan.path), {});
        armed_ = false;
        return false;
    }
    const std::optional<JobStoreRecord> chosen =
        JobStore::blockedJobToRecheckAmong(host_.currentRecoveryRecords(storeRoot));
    // Having nothing to recheck is not a problem to report: no event goes out and armed_ keeps its
    // value.
    if (!chosen) return false;
    const FolderHealthReport health = checkBridgeFolders(s.settings, folderCheckBase(s.jobStoreRoot, inputFolder));
    if (!health.ok) {
        events_.publishPaused(chosen->originalInputName, health.code, pathToUtf8(health.detail));
        armed_ = false;
        return false;
    }
    return host_.runKeptJob(storeRoot, *chosen, true);
}

bool KeptJobRuns::runJobsKeptForZReport() {
    const BridgeSnapshot::Configured s = snapshot_.configured();
    const fs::path inputFolder = resolvedInputFolder(s.settings, s.jobStoreRoot);
    const fs::path storeRoot = resolveJobStoreRoot(s.jobStoreRoot, inputFolder);
    const std::string ecc = snapshot_.connectedEcc();
    // With no register connected there is no ecc to match jobs against, so this counts as nothing
    // to do and the caller may go on.
    if (ecc.empty()) return true;
    for (const JobStoreRecord& r : JobStore::jobsKeptForZReportAmong(host_.currentRecoveryRecords(storeRoot), ecc)) {
        // Both flags are read again before each job, since they can change during a run. With
        // three jobs listed, a stop asked during the first leaves the other two kept.
        if (!armed_ || stopRequested_) return false;
        // The folder and store checks repeat inside the loop because the previous job's run may
        // have changed what they found.
        const FolderHealthReport health = checkBridgeFolders(s.settings, folderCheckBase(s.jobStoreRoot, inputFolder));
        if (!health.ok) {
            events_.publishPaused(r.originalInputName, health.code, pathToUtf8(health.detail));
            armed_ = false;
            return false;
        }
        const JobStoreScan scan = host_.inspectJobStore();
        if (scan.status != core::JobStoreScanStatus::Clear) {
            events_.publishStoreBlocked(scan.message, pathToUtf8(scan.path), r.originalInputName);
            armed_ = false;
            return false;
        }
        // Printed: on to the next; refused again or kept: the bridge paused.
        if (!host_.runKeptJob(storeRoot, r, false)) return false;
    }
    return true;
}

}  // namespace zlv::app
