#include "core/bridge/folder_bridge.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <system_error>
#include <utility>

#include "core/bridge/bridge_paths.h"
#include "core/bridge/folder_loops.h"
#include "core/config/configured_folders.h"
#include "core/files/folder_checks.h"
#include "core/jobstore/file_name_rules.h"
#include "core/util/path.h"

namespace zlv::app {

namespace fs = std::filesystem;
using namespace zlv::core;

namespace {

std::string u8(const fs::path& p) { return pathToUtf8(p); }

}  // namespace

// ---- Construction and owner operations --------------------------------------

FolderBridge::FolderBridge(WaitableClock& clock)
    : clock_(clock),
      events_(clock),
      fs_(&jobStoreFileSystem()),
      watch_(clock, events_, snapshot_,
             StoreWatchState{storeLock_, pendingPromotions_, recoveryWritten_, busy_, fs_, looks_}),
      settling_(clock, events_, snapshot_,
                JobSettlingState{storeLock_, pendingPromotions_, armed_, stopRequested_, recoveryWritten_,
                                 openReceiptNoticePublished_, jobRunsBegun_, receiptStateProof_, unreadState_},
                *this),
      keptRuns_(events_, snapshot_, armed_, stopRequested_, *this) {}

void FolderBridge::setJobStoreFileSystem(JobStoreFileSystem& fs) {
    std::lock_guard<std::mutex> g(lock_);
    fs_ = &fs;
}

void FolderBridge::setFolderWatch(std::unique_ptr<platform::FolderWatch> watch) { looks_.setWatch(std::move(watch)); }

FolderBridge::~FolderBridge() {
    requestStop();
    try {
        joinWorker();
    } catch (...) {
        std::terminate();
    }
}

void FolderBridge::setJobProcessor(IRealJobProcessor* processor) { snapshot_.setProcessor(processor); }

void FolderBridge::setCommandExecutor(IQueuedCommandExecutor* executor) {
    std::lock_guard<std::mutex> g(lock_);
    executor_ = executor;
}

void FolderBridge::setEventListener(BridgeEventListener listener) { events_.setListener(std::move(listener)); }

void FolderBridge::setJobStoreRoot(const fs::path& root) { snapshot_.setJobStoreRoot(root); }

void FolderBridge::startWorker() {
    if (worker_.joinable()) return;
    stopRequested_ = false;
    try {
        worker_ = std::thread([this] { workerBody(); });
    } catch (const std::system_error&) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
}

void FolderBridge::requestStop() {
    stopRequested_ = true;
    { std::lock_guard<std::mutex> g(lock_); }
    wake_.notify_all();
}

void FolderBridge::joinWorker() {
    if (!worker_.joinable()) return;
    if (worker_.get_id() == std::this_thread::get_id()) {
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    }
    worker_.join();
}

void FolderBridge::setArmed(bool armed) {
    // The operator arms after dealing with the store: the next pass looks
    // at every folder afresh, whatever the notifications said.
    if (armed) fullLookRequested_ = true;
    armed_ = armed;
    // A release of jobs kept for a Z report holds for this arming only.
    if (!armed) zReportJobsReleased_ = false;
    if (armed) openReceiptNoticePublished_ = false;
    // While paused the operator may have used the register: the next job
    // reads its open document again.
    if (armed) receiptStateProof_.drop();
    if (armed) {
        publish(makeEvent(BridgeEventKind::Armed, {}, "bridge armed"));
    } else {
        publish(makeEvent(BridgeEventKind::Paused, {}, "bridge paused"));
    }
}

void FolderBridge::updateSettings(const AppSettings& settings, std::int64_t revision) {
    snapshot_.updateSettings(settings, revision);
    openReceiptNoticePublished_ = false;
    fullLookRequested_ = true;
    receiptStateProof_.drop();
}

void FolderBridge::setConnectedEcc(const std::string& ecc) {
    snapshot_.setConnectedEcc(ecc);
    receiptStateProof_.drop();
}

template <typename Submit>
QueuedDeviceCommandSubmitDisposition FolderBridge::submitUnderLock(Submit&& submit) {
    QueuedDeviceCommandSubmitDisposition d;
    {
        std::lock_guard<std::mutex> g(lock_);
        d = submit(queue_);
    }
    wake_.notify_all();
    return d;
}

QueuedDeviceCommandSubmitDisposition FolderBridge::submitQueuedCommand(QueuedDeviceCommandKind kind) {
    return submitUnderLock([&](QueuedDeviceCommandQueue& q) { return q.submitKind(kind); });
}

QueuedDeviceCommandSubmitDisposition FolderBridge::submitOpenReceiptRecovery(QueuedOpenReceiptRecoveryRequest request) {
    return submitUnderLock(
        [&](QueuedDeviceCommandQueue& q) { return q.submitOpenReceiptRecovery(std::move(request)); });
}

QueuedDeviceCommandSubmitDisposition FolderBridge::submitTestingSell(QueuedTestingSellRequest request) {
    return submitUnderLock([&](QueuedDeviceCommandQueue& q) { return q.submitTestingSell(std::move(request)); });
}

QueuedDeviceCommandSubmitDisposition FolderBridge::submitEngineeringOpenReceipt(
    QueuedEngineeringOpenReceiptRequest request) {
    return submitUnderLock(
        [&](QueuedDeviceCommandQueue& q) { return q.submitEngineeringOpenReceipt(std::move(request)); });
}

QueuedDeviceCommandSubmitDisposition FolderBridge::submitTestingDirect(QueuedTestingDirectRequest request) {
    return submitUnderLock([&](QueuedDeviceCommandQueue& q) { return q.submitTestingDirect(std::move(request)); });
}

void FolderBridge::requestRecoveryPass() {
    blockedJobRecheckRequested_ = true;
    recoveryPassRequested_ = true;
    { std::lock_guard<std::mutex> g(lock_); }
    wake_.notify_all();
}

std::int32_t FolderBridge::staleCount() const { return watch_.staleCount(); }

std::vector<fs::path> FolderBridge::staleProcessingPaths() const { return watch_.staleProcessingPaths(); }

std::int64_t FolderBridge::settingsRevision() const { return snapshot_.settingsRevision(); }

// ---- Events -------------------------------------------------------------------

FolderBridge::Snapshot FolderBridge::snapshot() const { return snapshot_.configured(); }

BridgeEvent FolderBridge::makeEvent(BridgeEventKind kind, const std::string& fileName, const std::string& message,
                                    const std::string& path) const {
    return events_.make(kind, fileName, message, path);
}

void FolderBridge::publish(const BridgeEvent& event) { events_.publish(event); }

void FolderBridge::publishPaused(const std::string& fileName, const std::string& message, const std::string& path) {
    events_.publishPaused(fileName, message, path);
}

void FolderBridge::publishQueuedCommandOutcome(const QueuedDeviceCommandOutcome& outcome) {
    events_.publishQueuedCommandOutcome(outcome);
}

// ---- Worker ---------------------------------------------------------------------

void FolderBridge::workerBody() {
    try {
        workerLoop();
    } catch (const std::exception& e) {
        armed_ = false;
        try {
            publishPaused({}, std::string("worker_exception_fail_closed: ") + e.what());
        } catch (...) {
        }
    } catch (...) {
        armed_ = false;
        try {
            publishPaused({}, "worker_exception_fail_closed");
        } catch (...) {
        }
    }
}

void FolderBridge::workerLoop() {
    scanStaleProcessingFiles(true);
    for (;;) {
        if (stopRequested_) return;
        runQueuedDeviceCommand();
        // The operator's re-run of a blocked job.
        if (recoveryPassRequested_.exchange(false) && blockedJobRecheckRequested_.exchange(false)) {
            keptRuns_.recheckBlockedJob();
        }
        const std::int32_t pollIntervalMs = snapshot().settings.pollIntervalMs;
        // Jobs the register refused for a due Z report go first, as the
        // older sales.
        if (armed_ && zReportJobsReleased_.exchange(false)) keptRuns_.runJobsKeptForZReport();
        if (armed_) claimNextInput();

        std::unique_lock<std::mutex> lk(lock_);
        WaitableClock::SteadyTime deadline = clock_.steadyNow();
        if (pollIntervalMs > 0) {
            const auto maxAhead = WaitableClock::SteadyTime::max() - deadline;
            const std::chrono::nanoseconds wanted = std::chrono::milliseconds(pollIntervalMs);
            deadline += wanted < maxAhead ? wanted : maxAhead;
        }
        while (!stopRequested_ && queue_.empty() && !recoveryPassRequested_ && clock_.steadyNow() < deadline) {
            clock_.waitUntil(lk, wake_, deadline);
        }
    }
}

void FolderBridge::runQueuedDeviceCommand() {
    for (;;) {
        if (stopRequested_) return;
        QueuedDeviceCommand command;
        bool processingStopped = false;
        IQueuedCommandExecutor* executor = nullptr;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (!queue_.popNext(command)) return;
            busy_ = true;
            processingStopped = !armed_;
            executor = executor_;
        }
        const Snapshot s = snapshot();
        AppSettings settings = s.settings;
        const fs::path& root = s.jobStoreRoot;
        if (!settings.logFolder.empty()) settings.logFolder = u8(resolveConfiguredPath(settings.logFolder, root));
        const QueuedDeviceCommandOutcome outcome = executeQueuedCommand(executor, command, settings, processingStopped);
        // A service operation may leave a document open (a test sale, an
        // engineering receipt) or close one: the next job reads it again.
        receiptStateProof_.drop();
        {
            std::lock_guard<std::mutex> g(lock_);
            queue_.endCommand();
            if (!queue_.jobRunning()) busy_ = false;
        }
        publishQueuedCommandOutcome(outcome);
    }
}

bool FolderBridge::waitBeforeRetry(std::int64_t milliseconds) {
    if (milliseconds <= 0) return !stopRequested_;
    std::unique_lock<std::mutex> lk(lock_);
    const auto deadline = clock_.steadyNow() + std::chrono::milliseconds(milliseconds);
    while (!stopRequested_ && clock_.steadyNow() < deadline) clock_.waitUntil(lk, wake_, deadline);
    return !stopRequested_;
}

bool FolderBridge::waitForStableFileDelay(std::int64_t milliseconds) { return waitBeforeRetry(milliseconds); }

// ---- Store supervision ---------------------------------------------------------

JobStoreScan FolderBridge::inspectJobStore() { return watch_.inspect(); }

std::size_t FolderBridge::removeLeftoverTemporaryFiles() { return watch_.removeLeftoverTemporaryFiles(); }

void FolderBridge::scanStaleProcessingFiles(bool publishEvent) { watch_.scanStaleProcessingFiles(publishEvent); }

JobStore FolderBridge::jobStore(const fs::path& storeRoot) const { return watch_.jobStore(storeRoot); }

bool FolderBridge::isActiveJobPath(const fs::path& path) const {
    const BridgeSnapshot::ActiveJob job = snapshot_.activeJob();
    const fs::path& active = job.payload;
    const fs::path& folder = job.folder;
    if (!jobInProgress_ && active.empty() && folder.empty()) return false;
    if (!active.empty() && (u8(path) == u8(active) || pathsEqual(path, active, *fs_))) return true;
    if (!folder.empty()) {
        const fs::path rel = path.lexically_normal().lexically_relative(folder.lexically_normal());
        if (!rel.empty() && u8(*rel.begin()) != "..") return true;
        if (pathsEqual(path, folder, *fs_)) return true;
    }
    return false;
}

// ---- Claim pass -------------------------------------------------------------------

void FolderBridge::claimNextInput() {
    // After a stop request nothing more is claimed: a job claimed now would
    // only be left unfinished in the store.
    if (!armed_ || busy_ || stopRequested_) return;
    const Snapshot s = snapshot();
    if (s.processor == nullptr) {
        inputWaiting_ = false;
        candidates_.clearWaiting();
        return;
    }
    const fs::path inputFolder = resolvedInputFolder(s.settings, s.jobStoreRoot);
    ClaimPass pass{s.settings, inputFolder, resolveJobStoreRoot(s.jobStoreRoot, inputFolder),
                   folderCheckBase(s.jobStoreRoot, inputFolder)};
    JobStore store = jobStore(pass.storeRoot);
    if (!store.inputFolderPresent(inputFolder)) {
        inputWaiting_ = false;
        candidates_.clearWaiting();
        // Said once until the folder is back, as the start says it.
        if (!inputFolderMissingReported_.exchange(true)) {
            publish(makeEvent(BridgeEventKind::InputFolderMissing, {},
                              "the input folder is missing; the bridge waits for it", u8(inputFolder)));
        }
        return;
    }
    inputFolderMissingReported_ = false;

    // The one wait of the stability count: after it every file counted in the
    // last pass is at least stableFileDelayMs older, however many there are.
    if (const std::int64_t left = candidates_.takeStabilityWait(clock_.steadyNow(), s.settings.stableFileDelayMs);
        left > 0 && !waitForStableFileDelay(left)) {
        return;
    }

    // The input folder is listed when something changed there and at least
    // every few minutes; not for every pass of an idle bridge, whose folder
    // may hold thousands of other files. Files found in it that still wait
    // (their stability count, or a pass that stopped early) are looked at
    // by name meanwhile.
    const auto lookTime = clock_.steadyNow();
    pass.forced = fullLookRequested_.exchange(false);
    const bool listInput = looks_.due(inputFolder, false, lookTime, *fs_) || pass.forced ||
                           (inputWaiting_ && candidates_.waitingFolder() != inputFolder);
    std::vector<JobStoreDirEntry> entries;
    if (listInput) {
        InputFolderListing listing = store.listInput(inputFolder);  // a failed listing leaves nothing to claim
        inputListed_ = listing.listed;
        entries = std::move(listing.entries);
        // What the legacy-claim check needs of the listing, picked once
        // (usually nothing): the store checks before each claim then cost
        // the same however many files wait.
        legacyEntries_.clear();
        for (const JobStoreDirEntry& entry : entries) {
            if (isLegacyStateName(entry.name)) legacyEntries_.push_back(entry);
        }
    }
    pass.legacyEntries = inputListed_ ? &legacyEntries_ : nullptr;
    if (!storeAllowsClaims(pass)) return;

    const std::vector<fs::path> candidates = listInput ? claimCandidates(pass, entries) : candidates_.waiting();
    candidates_.setWaiting(candidates, inputFolder);
    inputWaiting_ = !candidates.empty();
    // The look is complete once its candidates are known; a pass that ended
    // before (a blocked store, an open receipt) lists the folder again.
    if (listInput && inputListed_) looks_.looked(inputFolder, lookTime);
    for (const fs::path& path : candidates) {
        if (!armed_ || busy_ || stopRequested_) return;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (!queue_.empty()) return;
        }
        if (!claimCandidate(pass, path)) return;
    }
}

bool FolderBridge::storeAllowsClaims(const ClaimPass& pass) {
    const std::string ecc = snapshot_.connectedEcc();
    const JobStoreScan& scan = watch_.passStoreScan(pass.inputFolder, pass.storeRoot, pass.legacyEntries, pass.forced);
    const std::vector<JobStoreRecord>& kept = watch_.passRecoveryRecords(pass.storeRoot);
    // The kept jobs' open receipts are looked for again only in a new
    // listing or for another register: an idle pass does not walk them all.
    const JobStoreClaimBlock& openReceipt = watch_.keptOpenReceipt(ecc);
    const JobStoreClaimBlock block =
        scan.status == core::JobStoreScanStatus::Clear ? openReceipt : openReceiptBlockForDevice(scan, kept, ecc);
    if (block.kind == core::ClaimBlockKind::StoreUnavailable) {
        watch_.reportJobStoreBlocked(scan, block.detail);
        armed_ = false;
        return false;
    }
    if (block.kind == core::ClaimBlockKind::OpenReceipt) {
        if (!openReceiptNoticePublished_.exchange(true)) {
            publish(makeEvent(BridgeEventKind::NeedsOperator, block.detail, block.code));
            publishPaused(block.detail, "open receipt on this ECC blocks new claims");
            armed_ = false;
        }
        return false;
    }
    return true;
}

std::vector<fs::path> FolderBridge::claimCandidates(const ClaimPass& pass,
                                                    const std::vector<JobStoreDirEntry>& entries) {
    std::vector<fs::path> candidates;
    for (const JobStoreDirEntry& entry : entries) {
        if (!entry.kindKnown || entry.kind != JobStoreEntryKind::RegularFile) continue;
        // On the name's own units first: most names of a busy folder are
        // rejected here without a path or a text being made.
        if (!isCandidateInputName(entry.name, pass.settings.inputMask)) continue;
        const fs::path path = pass.inputFolder / entry.name;
        const std::string name = u8(entry.name);
        // The program's own logs, where they lie in the input folder.
        if (isProgramFileInInputFolder(pass.settings, pass.checkBase, name)) continue;
        const std::string unclaimable = unclaimableInputNameReason(name);
        if (!unclaimable.empty()) {
            watch_.reportLeftOnce(BridgeEventKind::InputFileLeft, name, u8(path),
                                  "input file " + name + " is left in the input folder: " + unclaimable);
            continue;
        }
        candidates.push_back(path);
    }
    std::sort(candidates.begin(), candidates.end());
    return candidates;
}

bool FolderBridge::claimCandidate(const ClaimPass& pass, const fs::path& path) {
    const std::string key = u8(path);
    const std::string name = u8(path.filename());
    if (candidates_.detected(key)) {
        publish(makeEvent(BridgeEventKind::FileDetected, name, "file detected"));
    }
    StabilityMemory& memory = candidates_.stability(key);
    // One observation, no wait: the wait comes once at the next pass.
    if (!isRegularStableFile(path, pass.settings.stableFileChecks, 0, memory, *fs_)) {
        if (memory.count > 0) {
            candidates_.counting(clock_.steadyNow());
        } else if (!isRegularFileAt(*fs_, path)) {
            forgetCandidate(path);  // gone (or no longer a file): nothing waits under the name
        }
        return true;
    }
    candidates_.stable(key);
    publish(makeEvent(BridgeEventKind::FileStable, name, "file stable"));

    const FolderHealthReport health = checkBridgeFolders(pass.settings, pass.checkBase);
    if (!health.ok) {
        publishPaused(name, health.code, u8(health.detail));
        armed_ = false;
        return false;
    }
    // Settings changed under the bridge must not send a job round again.
    if (const std::vector<std::string> loops = folderLoopProblems(pass.settings, pass.checkBase); !loops.empty()) {
        publishPaused(name, "settings error: " + loops.front());
        armed_ = false;
        return false;
    }
    const JobStoreScan& scan = watch_.passStoreScan(pass.inputFolder, pass.storeRoot, pass.legacyEntries, false);
    if (scan.status != core::JobStoreScanStatus::Clear) {
        watch_.reportJobStoreBlocked(scan, name);
        armed_ = false;
        return false;
    }

    // The register's receipt state could not be read for the last job: no
    // claim until its retry wait is over.
    if (unreadState_.claimWaits(clock_.steadyNow())) return false;

    JobClaimResult claim;
    {
        std::lock_guard<std::mutex> store(storeLock_);
        // The last look before the claim: a job claimed from here on runs.
        if (stopRequested_) return false;
        claim = jobStore(pass.storeRoot).claim(path, name);
        if (claim.ok) snapshot_.setJobFolder(claim.jobDirectory);
    }
    // A file moved into the store no longer waits in the input folder.
    if (claim.ok || claim.moved) forgetCandidate(path);
    if (claim.ok) {
        candidates_.claimed(key);
        publish(makeEvent(BridgeEventKind::Claimed, name, u8(claim.payloadPath.filename())));
        return runClaimedJob(claim.payloadPath, name);
    }
    reportFailedClaim(pass, claim, key, name);
    return !claim.moved;
}

void FolderBridge::forgetCandidate(const fs::path& path) { inputWaiting_ = candidates_.forget(path); }

bool FolderBridge::runClaimedJob(const fs::path& payload, const std::string& name) {
    busy_ = true;
    {
        std::lock_guard<std::mutex> g(lock_);
        queue_.beginJob();
    }
    jobInProgress_ = true;
    bool goOn = false;
    try {
        goOn = settling_.run(payload, name);
    } catch (...) {
        jobInProgress_ = false;
        throw;  // the job stays claimed in the store; the worker fails closed
    }
    jobInProgress_ = false;
    snapshot_.setJobFolder(fs::path());
    {
        std::lock_guard<std::mutex> g(lock_);
        queue_.endJob();
        if (!queue_.commandRunning()) busy_ = false;
    }
    return goOn;
}

void FolderBridge::reportFailedClaim(const ClaimPass& pass, const JobClaimResult& claim, const std::string& key,
                                     const std::string& name) {
    if (claim.moved) {
        publish(makeEvent(
            BridgeEventKind::JobStoreBlocked, name,
            "input payload is preserved in internal work store, but job metadata could not be written: " + claim.error,
            u8(claim.payloadPath)));
        publishPaused(name, "job_store_unavailable", u8(claim.jobDirectory));
        armed_ = false;
        return;
    }
    if (claim.errorCode == kErrorNotSameDevice) {
        watch_.reportLeftOnce(BridgeEventKind::InputFileLeft, name, key,
                              "input file " + name +
                                  " is left in the input folder: the input folder lies on another "
                                  "volume than the job store " +
                                  u8(pass.storeRoot) + ", and a claim never copies a job");
    }
    if (candidates_.claimFailureReportDue(key, clock_.steadyNow())) {
        publish(makeEvent(BridgeEventKind::JobStoreBlocked, name,
                          "failed to claim input file " + name + ": " + claim.error));
    }
}


// ---- Kept jobs run again ----------------------------------------------------------

bool FolderBridge::runKeptJob(const fs::path& storeRoot, const JobStoreRecord& chosen, bool armOnSuccess) {
    const std::optional<fs::path> payload = jobStore(storeRoot).keptJobFile(chosen);
    if (!payload) return false;
    openReceiptNoticePublished_ = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (queue_.jobRunning() || queue_.commandRunning()) return false;
        queue_.beginJob();
        busy_ = true;
    }
    jobInProgress_ = true;
    bool answer = false;
    try {
        answer = settling_.run(*payload, chosen.originalInputName, armOnSuccess);
    } catch (...) {
        jobInProgress_ = false;
        throw;
    }
    jobInProgress_ = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        queue_.endJob();
        if (!queue_.commandRunning()) busy_ = false;
    }
    return answer;
}

// ---- Jobs kept for a due Z report --------------------------------------------------

void FolderBridge::releaseJobsKeptForZReport() {
    zReportJobsReleased_ = true;
    { std::lock_guard<std::mutex> g(lock_); }
    wake_.notify_all();
}

}  // namespace zlv::app
