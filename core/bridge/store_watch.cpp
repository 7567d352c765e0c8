#include "core/bridge/store_watch.h"

#include <utility>

#include "core/bridge/bridge_paths.h"
#include "core/config/configured_folders.h"
#include "core/util/path.h"

namespace zlv::app {

namespace fs = std::filesystem;
using namespace zlv::core;

namespace {

std::string u8(const fs::path& p) { return pathToUtf8(p); }

}  // namespace

JobStore StoreWatch::jobStore(const fs::path& storeRoot) const { return JobStore(storeRoot, fs(), clock_); }

// ---- Inspections and the start-up clean-up -------------------------------------

JobStoreScan StoreWatch::inspectWith(const std::vector<JobStoreDirEntry>* inputListing, bool listRecovery) {
    const BridgeSnapshot::Configured s = snapshot_.configured();
    const fs::path inputFolder = resolvedInputFolder(s.settings, s.jobStoreRoot);
    const fs::path storeRoot = resolveJobStoreRoot(s.jobStoreRoot, inputFolder);
    std::lock_guard<std::mutex> store(state_.storeLock);
    const fs::path current = snapshot_.jobFolder();
    const JobStoreCheck check = jobStore(storeRoot).checkBeforeClaim(
        storePlaces(s.settings, s.jobStoreRoot), current, state_.pendingPromotions, inputListing, listRecovery);
    if (check.recoveryWritten) state_.recoveryWritten = true;
    if (!current.empty()) return check.scan;
    JobStoreScan scan = check.scan;
    for (const JobStoreProblem& p : scan.problems) reportStoreProblem(p);
    for (const JobStoreProblem& p : scan.settled) {
        reportLeftOnce(BridgeEventKind::StoreEntryLeft, u8(p.path.filename()), u8(p.path), p.message);
    }
    return scan;
}

std::size_t StoreWatch::removeLeftoverTemporaryFiles() {
    const BridgeSnapshot::Configured s = snapshot_.configured();
    const fs::path inputFolder = resolvedInputFolder(s.settings, s.jobStoreRoot);
    const fs::path storeRoot = resolveJobStoreRoot(s.jobStoreRoot, inputFolder);
    const ConfiguredFolders folders =
        resolveConfiguredFolders(s.settings, folderCheckBase(s.jobStoreRoot, inputFolder), 2);
    std::vector<fs::path> written = {folders.inputFolder, folders.outputFolder, folders.errorFolder};
    if (folders.checkLogFolder) written.push_back(folders.logFolder);
    if (folders.archiveNeeded) written.push_back(folders.archiveFolder);
    TemporaryFileCleanup cleanup;
    std::vector<JobStoreProblem> settled;
    std::vector<JobStoreProblem> missing;
    {
        std::lock_guard<std::mutex> store(state_.storeLock);
        cleanup = core::removeLeftoverTemporaryFiles(storeRoot, written, fs());
        // A kept job given up while the last run stopped, after its file
        // reached the error folder.
        missing = core::settleMovedRecoveryJobs(storeRoot, settled, storePlaces(s.settings, s.jobStoreRoot), fs());
        if (!settled.empty() || !missing.empty()) state_.recoveryWritten = true;
    }
    for (const JobStoreProblem& p : settled) {
        reportLeftOnce(BridgeEventKind::StoreEntryLeft, u8(p.path.filename()), u8(p.path), p.message);
    }
    for (const JobStoreProblem& p : missing) reportStoreProblem(p);
    for (const JobStoreProblem& p : cleanup.failed) {
        reportLeftOnce(BridgeEventKind::StoreEntryLeft, u8(p.path.filename()), u8(p.path),
                       "job store leaves " + u8(p.path) + " as it is: " + p.message);
    }
    return cleanup.removed.size();
}

// ---- The claim pass's store check and the kept records ---------------------------

const JobStoreScan& StoreWatch::passStoreScan(const fs::path& inputFolder, const fs::path& storeRoot,
                                              const std::vector<JobStoreDirEntry>* legacyEntries, bool forced) {
    const auto now = clock_.steadyNow();
    const fs::path work = workAreaPath(storeRoot);
    const fs::path recovery = recoveryAreaPath(storeRoot);
    // Asked before the inspection: what changes during it shows next time.
    const bool workChanged = state_.looks.due(work, true, now, fs());
    const bool recoveryChanged = state_.looks.due(recovery, true, now, fs());
    const bool written = state_.recoveryWritten.exchange(false) || forced;
    if (written) keptJobs_.forgetRecords();
    // A job's own steps in work leave the kept jobs' records as they were:
    // they are read again only after a change in recovery itself.
    if (recoveryChanged) keptJobs_.markDue();
    const bool legacyState = legacyEntries == nullptr || !legacyEntries->empty();
    if (passScan_.reusable(inputFolder, storeRoot) && !workChanged && !recoveryChanged && !written && !legacyState) {
        return passScan_.last();
    }
    // Recovery unchanged since a clear inspection of these folders: not
    // listed again for a job's own steps in work.
    const bool listRecovery = recoveryChanged || written || !passScan_.reusable(inputFolder, storeRoot);
    const JobStoreScan& scan = passScan_.keep(inspectWith(legacyEntries, listRecovery), inputFolder, storeRoot);
    if (passScan_.lastWasClear()) {
        state_.looks.looked(work, now);
        state_.looks.looked(recovery, now);
    }
    return scan;
}

const std::vector<JobStoreRecord>& StoreWatch::passRecoveryRecords(const fs::path& storeRoot) {
    return keptJobs_.records(storeRoot, [&](AreaRecordCache& records) {
        // The listing writes the records it had to rebuild from payloads.
        std::lock_guard<std::mutex> store(state_.storeLock);
        return jobStore(storeRoot).listRecovery(records);
    });
}

const std::vector<JobStoreRecord>& StoreWatch::currentRecoveryRecords(const fs::path& storeRoot) {
    // Between passes: a change the watch or the area's stamp shows makes
    // the listing due, and the next pass looks at the store afresh.
    if (state_.looks.due(recoveryAreaPath(storeRoot), true, clock_.steadyNow(), fs())) keptJobs_.markDue();
    if (state_.recoveryWritten) keptJobs_.forgetRecords();
    return passRecoveryRecords(storeRoot);
}

// ---- Reports ------------------------------------------------------------------------

void StoreWatch::reportJobStoreBlocked(const JobStoreScan& scan, const std::string& fileName) const {
    events_.publishStoreBlocked(scan.message, u8(scan.path), fileName);
}

void StoreWatch::reportStoreProblem(const JobStoreProblem& p) {
    // A job whose damaged record was set aside is kept, with a new record.
    const std::string text = p.recordRebuilt
                                 ? "job store keeps " + u8(p.path) +
                                       " with a record rebuilt from its job file (outcome unknown): " + p.message
                                 : "job store leaves " + u8(p.path) + " as it is: " + p.message;
    reportLeftOnce(BridgeEventKind::StoreEntryLeft, u8(p.path.filename()), u8(p.path), text);
}

void StoreWatch::reportLeftOnce(BridgeEventKind kind, const std::string& fileName, const std::string& path,
                                const std::string& message) {
    if (!reportedLeft_.first(path, message)) return;
    events_.publish(events_.make(kind, fileName, message, path));
}

// ---- Unfinished jobs ------------------------------------------------------------------

void StoreWatch::scanStaleProcessingFiles(bool publishEvent) {
    const bool wasBusy = state_.busy;
    fs::path active;
    const BridgeSnapshot::Configured s = snapshot_.configured(active);
    const fs::path inputFolder = resolvedInputFolder(s.settings, s.jobStoreRoot);
    const fs::path storeRoot = resolveJobStoreRoot(s.jobStoreRoot, inputFolder);
    const JobStoreScan scan = inspect();

    // The file of a job in progress is not unfinished.
    std::vector<fs::path> list =
        jobStore(storeRoot).unfinishedJobFiles(scan.records, inputFolder, wasBusy ? active : fs::path());
    const auto count = static_cast<std::int32_t>(list.size());
    {
        std::lock_guard<std::mutex> g(staleLock_);
        staleProcessingPaths_ = std::move(list);
        staleCount_ = count;
    }
    if (publishEvent && count != 0) {
        events_.publish(events_.make(BridgeEventKind::StaleProcessingFiles, {},
                                     "stale processing files: " + std::to_string(count)));
    }
}

std::int32_t StoreWatch::staleCount() const {
    std::lock_guard<std::mutex> g(staleLock_);
    return staleCount_;
}

std::vector<fs::path> StoreWatch::staleProcessingPaths() const {
    std::lock_guard<std::mutex> g(staleLock_);
    return staleProcessingPaths_;
}

}  // namespace zlv::app
