#include "core/bridge/folder_bridge.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <system_error>
#include <utility>

#include "core/bridge/folder_loops.h"
#include "core/config/configured_folders.h"
#include "core/files/atomic_file.h"
#include "core/files/folder_checks.h"
#include "core/files/output_name.h"
#include "core/files/output_target.h"
#include "core/jobs/result_files.h"
#include "core/jobstore/file_name_rules.h"
#include "core/logs/job_lifecycle_log.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "core/util/time_text.h"
#include "ui/text_catalog.h"
#include "ui/text_format.h"

namespace zlv::app {

namespace fs = std::filesystem;
using namespace zlv::core;

namespace {

std::string u8(const fs::path& p) { return pathToUtf8(p); }

// The folder the configured input folder text names, against the store root.
fs::path resolvedInputFolder(const AppSettings& settings, const fs::path& jobStoreRoot) {
    return resolveConfiguredPath(settings.inputFolder, jobStoreRoot);
}

// jobStoreRoot; else the input folder's parent when that is absolute; else empty.
fs::path folderCheckBase(const fs::path& jobStoreRoot, const fs::path& inputFolder) {
    if (!jobStoreRoot.empty()) return jobStoreRoot;
    if (inputFolder.is_absolute() && inputFolder.has_parent_path()) return inputFolder.parent_path();
    return {};
}

FolderHealthReport checkFolders(const AppSettings& settings, const fs::path& base) {
    return checkConfiguredFolders(resolveConfiguredFolders(settings, base, 2));
}

std::string systemErrorText(std::uint32_t code) { return jobStoreErrorText(code); }

// What a kept job's record may call "no mutation occurred": nothing that may
// change the register was sent, or the register refused the first such
// command and nothing else went out.
bool refusedBeforeAnyMutation(const RealJobResult& result) {
    return !result.mutationCommandSent || result.firstMutationRefused;
}

// The failing command of a result, as events carry it.
void copyFailingCommand(BridgeEvent& e, const RealJobResult& result) {
    e.failedLegacyCommand = result.failedLegacyCommand;
    e.failedCommandCode = result.failedCommandCode;
    e.hasFailedCommandCode = result.hasFailedCommandCode;
    e.failedDeviceResultCode = result.failedDeviceResultCode;
    e.failedDeviceResultCodeKnown = result.failedDeviceResultCodeKnown;
}

}  // namespace

// ---- Construction and owner operations --------------------------------------

FolderBridge::FolderBridge(WaitableClock& clock)
    : clock_(clock), events_(clock), fs_(&jobStoreFileSystem()), settings_(defaultAppSettings()) {}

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

void FolderBridge::setJobProcessor(IRealJobProcessor* processor) {
    std::lock_guard<std::mutex> g(lock_);
    processor_ = processor;
}

void FolderBridge::setCommandExecutor(IQueuedCommandExecutor* executor) {
    std::lock_guard<std::mutex> g(lock_);
    executor_ = executor;
}

void FolderBridge::setEventListener(BridgeEventListener listener) { events_.setListener(std::move(listener)); }

void FolderBridge::setJobStoreRoot(const fs::path& root) {
    std::lock_guard<std::mutex> g(lock_);
    jobStoreRoot_ = root;
}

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
    std::lock_guard<std::mutex> g(lock_);
    settings_ = settings;
    settingsRevision_ = revision;
    openReceiptNoticePublished_ = false;
    fullLookRequested_ = true;
    receiptStateProof_.drop();
}

void FolderBridge::setConnectedEcc(const std::string& ecc) {
    std::lock_guard<std::mutex> g(lock_);
    connectedEcc_ = ecc;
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

std::int32_t FolderBridge::staleCount() const {
    std::lock_guard<std::mutex> g(lock_);
    return staleCount_;
}

std::vector<fs::path> FolderBridge::staleProcessingPaths() const {
    std::lock_guard<std::mutex> g(lock_);
    return staleProcessingPaths_;
}

std::int64_t FolderBridge::settingsRevision() const {
    std::lock_guard<std::mutex> g(lock_);
    return settingsRevision_;
}

// ---- Events -------------------------------------------------------------------

FolderBridge::Snapshot FolderBridge::snapshot() const {
    std::lock_guard<std::mutex> g(lock_);
    return Snapshot{settings_, processor_, jobStoreRoot_};
}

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
        if (recoveryPassRequested_.exchange(false)) recoverInterruptedJobs();
        const std::int32_t pollIntervalMs = snapshot().settings.pollIntervalMs;
        // Jobs the register refused for a due Z report go first, as the
        // older sales.
        if (armed_ && zReportJobsReleased_.exchange(false)) runJobsKeptForZReport();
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
        AppSettings settings;
        fs::path root;
        bool processingStopped = false;
        IQueuedCommandExecutor* executor = nullptr;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (!queue_.popNext(command)) return;
            busy_ = true;
            settings = settings_;
            root = jobStoreRoot_;
            processingStopped = !armed_;
            executor = executor_;
        }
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

JobStoreScan FolderBridge::inspectJobStore() { return inspectJobStoreWith(nullptr); }

JobStoreScan FolderBridge::inspectJobStoreWith(const std::vector<JobStoreDirEntry>* inputListing, bool listRecovery) {
    const Snapshot s = snapshot();
    const fs::path inputFolder = resolvedInputFolder(s.settings, s.jobStoreRoot);
    const fs::path storeRoot = resolveJobStoreRoot(s.jobStoreRoot, inputFolder);
    std::lock_guard<std::mutex> store(storeLock_);
    fs::path current;
    {
        std::lock_guard<std::mutex> g(lock_);
        current = currentJobDirectory_;
    }
    const JobStoreCheck check = jobStore(storeRoot).checkBeforeClaim(storePlaces(s.settings, s.jobStoreRoot), current,
                                                                     pendingPromotions_, inputListing, listRecovery);
    if (check.recoveryWritten) recoveryWritten_ = true;
    if (!current.empty()) return check.scan;
    JobStoreScan scan = check.scan;
    for (const JobStoreProblem& p : scan.problems) reportStoreProblem(p);
    for (const JobStoreProblem& p : scan.settled) {
        reportLeftOnce(BridgeEventKind::StoreEntryLeft, u8(p.path.filename()), u8(p.path), p.message);
    }
    return scan;
}

std::size_t FolderBridge::removeLeftoverTemporaryFiles() {
    const Snapshot s = snapshot();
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
        std::lock_guard<std::mutex> store(storeLock_);
        cleanup = core::removeLeftoverTemporaryFiles(storeRoot, written, *fs_);
        // A kept job given up while the last run stopped, after its file
        // reached the error folder.
        missing = core::settleMovedRecoveryJobs(storeRoot, settled, storePlaces(s.settings, s.jobStoreRoot), *fs_);
        if (!settled.empty() || !missing.empty()) recoveryWritten_ = true;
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

const JobStoreScan& FolderBridge::passStoreScan(const fs::path& inputFolder, const fs::path& storeRoot,
                                                const std::vector<JobStoreDirEntry>* legacyEntries, bool forced) {
    const auto now = clock_.steadyNow();
    const fs::path work = workAreaPath(storeRoot);
    const fs::path recovery = recoveryAreaPath(storeRoot);
    // Asked before the inspection: what changes during it shows next time.
    const bool workChanged = looks_.due(work, true, now, *fs_);
    const bool recoveryChanged = looks_.due(recovery, true, now, *fs_);
    const bool written = recoveryWritten_.exchange(false) || forced;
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
    const JobStoreScan& scan = passScan_.keep(inspectJobStoreWith(legacyEntries, listRecovery), inputFolder, storeRoot);
    if (passScan_.lastWasClear()) {
        looks_.looked(work, now);
        looks_.looked(recovery, now);
    }
    return scan;
}

const std::vector<JobStoreRecord>& FolderBridge::passRecoveryRecords(const fs::path& storeRoot) {
    return keptJobs_.records(storeRoot, [&](AreaRecordCache& records) {
        // The listing writes the records it had to rebuild from payloads.
        std::lock_guard<std::mutex> store(storeLock_);
        return jobStore(storeRoot).listRecovery(records);
    });
}

const std::vector<JobStoreRecord>& FolderBridge::currentRecoveryRecords(const fs::path& storeRoot) {
    // Between passes: a change the watch or the area's stamp shows makes
    // the listing due, and the next pass looks at the store afresh.
    if (looks_.due(recoveryAreaPath(storeRoot), true, clock_.steadyNow(), *fs_)) keptJobs_.markDue();
    if (recoveryWritten_) keptJobs_.forgetRecords();
    return passRecoveryRecords(storeRoot);
}

void FolderBridge::reportStoreProblem(const JobStoreProblem& p) {
    // A job whose damaged record was set aside is kept, with a new record.
    const std::string text = p.recordRebuilt
                                 ? "job store keeps " + u8(p.path) +
                                       " with a record rebuilt from its job file (outcome unknown): " + p.message
                                 : "job store leaves " + u8(p.path) + " as it is: " + p.message;
    reportLeftOnce(BridgeEventKind::StoreEntryLeft, u8(p.path.filename()), u8(p.path), text);
}

void FolderBridge::reportLeftOnce(BridgeEventKind kind, const std::string& fileName, const std::string& path,
                                  const std::string& message) {
    if (!reportedLeft_.first(path, message)) return;
    publish(makeEvent(kind, fileName, message, path));
}

void FolderBridge::reportJobStoreBlocked(const JobStoreScan& scan, const std::string& fileName) {
    reportJobStoreBlocked(scan.message, scan.path, fileName);
}

void FolderBridge::reportJobStoreBlocked(const std::string& message, const fs::path& path,
                                         const std::string& fileName) {
    publish(
        makeEvent(BridgeEventKind::JobStoreBlocked, fileName, "internal job store blocks FolderBridge: " + message));
    publishPaused(fileName, "job_store_unavailable", u8(path));
}

JobStore FolderBridge::jobStore(const fs::path& storeRoot) const { return JobStore(storeRoot, *fs_, clock_); }

void FolderBridge::scanStaleProcessingFiles(bool publishEvent) {
    const bool wasBusy = busy_;
    Snapshot s;
    fs::path active;
    {
        std::lock_guard<std::mutex> g(lock_);
        s = Snapshot{settings_, processor_, jobStoreRoot_};
        active = activePayloadPath_;
    }
    const fs::path inputFolder = resolvedInputFolder(s.settings, s.jobStoreRoot);
    const fs::path storeRoot = resolveJobStoreRoot(s.jobStoreRoot, inputFolder);
    const JobStoreScan scan = inspectJobStore();

    // The file of a job in progress is not unfinished.
    std::vector<fs::path> list =
        jobStore(storeRoot).unfinishedJobFiles(scan.records, inputFolder, wasBusy ? active : fs::path());
    const auto count = static_cast<std::int32_t>(list.size());
    {
        std::lock_guard<std::mutex> g(lock_);
        staleProcessingPaths_ = std::move(list);
        staleCount_ = count;
    }
    if (publishEvent && count != 0) {
        publish(
            makeEvent(BridgeEventKind::StaleProcessingFiles, {}, "stale processing files: " + std::to_string(count)));
    }
}

bool FolderBridge::isActiveJobPath(const fs::path& path) const {
    fs::path active;
    fs::path folder;
    {
        std::lock_guard<std::mutex> g(lock_);
        active = activePayloadPath_;
        folder = currentJobDirectory_;
    }
    if (!jobInProgress_ && active.empty() && folder.empty()) return false;
    if (!active.empty() && (u8(path) == u8(active) || pathsEqual(path, active, *fs_))) return true;
    if (!folder.empty()) {
        const fs::path rel = path.lexically_normal().lexically_relative(folder.lexically_normal());
        if (!rel.empty() && u8(*rel.begin()) != "..") return true;
        if (pathsEqual(path, folder, *fs_)) return true;
    }
    return false;
}

void FolderBridge::setCurrentJobDirectory(const fs::path& folder) {
    std::lock_guard<std::mutex> g(lock_);
    currentJobDirectory_ = folder;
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
    std::string ecc;
    {
        std::lock_guard<std::mutex> g(lock_);
        ecc = connectedEcc_;
    }
    const JobStoreScan& scan = passStoreScan(pass.inputFolder, pass.storeRoot, pass.legacyEntries, pass.forced);
    const std::vector<JobStoreRecord>& kept = passRecoveryRecords(pass.storeRoot);
    // The kept jobs' open receipts are looked for again only in a new
    // listing or for another register: an idle pass does not walk them all.
    const JobStoreClaimBlock& openReceipt = keptJobs_.openReceiptBlock(ecc);
    const JobStoreClaimBlock block =
        scan.status == core::JobStoreScanStatus::Clear ? openReceipt : openReceiptBlockForDevice(scan, kept, ecc);
    if (block.kind == core::ClaimBlockKind::StoreUnavailable) {
        reportJobStoreBlocked(scan, block.detail);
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
            reportLeftOnce(BridgeEventKind::InputFileLeft, name, u8(path),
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

    const FolderHealthReport health = checkFolders(pass.settings, pass.checkBase);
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
    const JobStoreScan& scan = passStoreScan(pass.inputFolder, pass.storeRoot, pass.legacyEntries, false);
    if (scan.status != core::JobStoreScanStatus::Clear) {
        reportJobStoreBlocked(scan, name);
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
        if (claim.ok) setCurrentJobDirectory(claim.jobDirectory);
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
        goOn = processClaimedJob(payload, name);
    } catch (...) {
        jobInProgress_ = false;
        throw;  // the job stays claimed in the store; the worker fails closed
    }
    jobInProgress_ = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        currentJobDirectory_.clear();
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
        reportLeftOnce(BridgeEventKind::InputFileLeft, name, key,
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

// ---- One job ---------------------------------------------------------------------------

namespace {

// The settings of one job, its folders resolved against the store root.
AppSettings jobSettings(AppSettings settings, const fs::path& jobStoreRoot) {
    settings.inputFolder = u8(resolveConfiguredPath(settings.inputFolder, jobStoreRoot));
    settings.outputFolder = u8(resolveConfiguredPath(settings.outputFolder, jobStoreRoot));
    settings.errorFolder = u8(resolveConfiguredPath(settings.errorFolder, jobStoreRoot));
    if (!settings.logFolder.empty()) settings.logFolder = u8(resolveConfiguredPath(settings.logFolder, jobStoreRoot));
    return settings;
}

// What finalising a printed job does with its file.
JobFinalisation jobFinalisation(const AppSettings& settings, const std::string& deviceNumber,
                                const std::string& resultJobId) {
    JobFinalisation finalisation;
    finalisation.deviceNumber = deviceNumber;
    finalisation.inputFolder = utf8ToPath(settings.inputFolder);
    finalisation.archive = settings.successInputAction == SuccessInputAction::Archive;
    finalisation.archiveFolder = resolveConfiguredPath(settings.archiveFolder, finalisation.inputFolder);
    finalisation.resultJobId = resultJobId;
    return finalisation;
}

// Where the result file goes: the stem, perhaps a time stamp, the extension;
// with unique names the first free "_NNN" variant when the plain one exists.
JobOutputs jobOutputs(const AppSettings& settings, const std::string& inputName, const Clock& clock) {
    JobOutputs outputs;
    outputs.name.inputFileName = inputName;
    outputs.name.outputFolder = utf8ToPath(settings.outputFolder);
    outputs.name.outputExtension = settings.outputExtension;
    outputs.name.appendDateTimeToOutput = settings.appendDateTimeToOutput;
    outputs.name.outputDateTimeFormat = settings.outputDateTimeFormat;
    outputs.name.clock = &clock;
    const std::string& mode = settings.outFileMode;
    outputs.uniqueNames = !(mode == "replace" || mode == "append" || mode == "none");
    outputs.errorFolder = errorFolderPath(settings.errorFolder, utf8ToPath(settings.inputFolder));
    return outputs;
}

// Why the result file could not be written at outputPath, found before the
// job runs: a name or path too long for the file system, or (when the mode
// writes there whatever lies there) something that is not a regular file.
std::string resultPathProblem(const AppSettings& settings, const fs::path& outputPath) {
    if (std::string reason = pathLengthReason(outputPath); !reason.empty()) return reason;
    if (settings.outFileMode == "none") return {};
    return nonFileEntryReason(outputPath);
}

}  // namespace

JobStorePlaces storePlaces(const AppSettings& settings, const fs::path& jobStoreRoot) {
    const fs::path input = resolveConfiguredPath(settings.inputFolder, jobStoreRoot);
    return JobStorePlaces(input, errorFolderPath(u8(resolveConfiguredPath(settings.errorFolder, jobStoreRoot)), input),
                          resolveConfiguredPath(settings.archiveFolder, input));
}

std::string formatClaimMoveLogLine(const AppSettings& settings, const fs::path& folder, const fs::path& claimPath,
                                   const fs::path& targetPath, const std::string& errorText) {
    const std::u16string text = folder.empty() ? zlv::ui::uiText(574, settings.uiLanguage)
                                               : zlv::ui::replaceFirstPercent1(
                                                     zlv::ui::uiText(509, settings.uiLanguage), utf8ToWide(u8(folder)));
    return wideToUtf8(text) + " claimPath=" + u8(claimPath) + " targetPath=" + u8(targetPath) + " error=" + errorText;
}

bool FolderBridge::processClaimedJob(const fs::path& claimPath, const std::string& inputName) {
    {
        std::lock_guard<std::mutex> g(lock_);
        activePayloadPath_ = claimPath;
    }
    struct ClearActive {
        FolderBridge* bridge;
        ~ClearActive() {
            std::lock_guard<std::mutex> g(bridge->lock_);
            bridge->activePayloadPath_.clear();
        }
    } clearActive{this};

    Snapshot s = snapshot();
    const AppSettings settings = jobSettings(s.settings, s.jobStoreRoot);

    JobStore store = jobStore(resolveJobStoreRoot(s.jobStoreRoot, utf8ToPath(settings.inputFolder)));
    StoredJob job = store.open(claimPath, inputName);
    // A kept job run again writes its record in recovery and leaves from
    // there; a job claimed from the input folder writes there only when it
    // is kept (keepForOperator says so itself).
    const bool inWork = !job.folder.empty() && normalizePathForComparison(job.folder.parent_path()) ==
                                                   normalizePathForComparison(workAreaPath(store.root()));
    if (!inWork) recoveryWritten_ = true;
    if (s.processor == nullptr) {
        moveSourceToError(store, job, RealJobFinalStatus::ExecutionFailed, "job processor not configured", settings,
                          RealJobResult{});
        return true;
    }
    const fs::path outputPath = store.prepareOutputs(jobOutputs(settings, inputName, clock_));
    const std::string outputName = u8(outputPath.filename());
    if (!isPlainFileName(outputName) ||
        !pathsEqualIgnoringCase(outputPath.parent_path(), utf8ToPath(settings.outputFolder))) {
        // Nothing was sent: a result that would land outside the output
        // folder is never written after a printed receipt.
        moveSourceToError(store, job, RealJobFinalStatus::ExecutionFailed,
                          "result file name is not a single file name in the output folder: " + u8(outputPath),
                          settings, RealJobResult{});
        return true;
    }
    if (const std::string reason = resultPathProblem(settings, outputPath); !reason.empty()) {
        // Waiting cannot cure it: refused with nothing sent, and the next job
        // runs.
        moveSourceToError(store, job, RealJobFinalStatus::ExecutionFailed,
                          "the result file cannot be written (nothing was sent): " + reason + ": " + u8(outputPath),
                          settings, RealJobResult{});
        return true;
    }

    ++jobRunsBegun_;
    {
        BridgeEvent started = makeEvent(BridgeEventKind::JobStarted, inputName);
        started.path = outputName;
        publish(started);
    }

    RealJobRequest request = jobRequest(job, settings, outputPath);
    if (!job.folder.empty()) {
        // One record write before anything may print: from here on the
        // record says the job may have printed.
        request.beforeFiscalCommands = [&](const std::string& deviceNumber, std::string& error) {
            std::lock_guard<std::mutex> lock(storeLock_);
            return store.markAboutToSend(job, deviceNumber, error);
        };
        // The close the register proved is on disk before the answer.
        request.beforeSuccessAnswer = [&](const std::string& deviceNumber, std::string& error) {
            std::lock_guard<std::mutex> lock(storeLock_);
            return store.confirmBeforeAnswer(job, jobFinalisation(settings, deviceNumber, {}), error);
        };
    }

    PreMutationRetries retries;
    auto retry = [&](const RealJobResult& result) { return retryBeforeMutation(retries, inputName, result); };

    for (;;) {
        // A claimed job runs once even when a stop was asked meanwhile (it
        // would else be left in the store, unfinished); only its retries
        // end, and nothing was sent: the job goes back to the input folder.
        if (stopRequested_ && retries.attempts > 0) return putBackUnsent(store, job, settings);
        receiptStateProof_.prepare(request);
        const RealJobResult result = s.processor->process(request);
        noteDocumentState(result);
        if (result.stoppedForOpenDocument) return stopForOpenDocument(store, job, settings, result, outputPath);
        if (result.stoppedBeforeFiscalCommands) {
            // Nothing fiscal was sent: the job stays claimed in the store and
            // the bridge waits until the store can take records again.
            const std::string text =
                "job record could not be written before the first fiscal command; "
                "nothing was sent and the job stays in the job store: " +
                result.message;
            publish(makeEvent(BridgeEventKind::JobStoreBlocked, inputName, text, u8(job.folder)));
            publishPaused(inputName, "job_store_unavailable", u8(job.folder));
            armed_ = false;
            return false;
        }
        if (result.finalStatus == RealJobFinalStatus::Refused) {
            refuseJob(store, job, settings, result);
            return false;
        }
        if (canRetryBeforeMutation(result)) {
            if (retry(result)) continue;
            return putBackUnsent(store, job, settings);
        }
        const JobOutcome outcome = classifyJobOutcome(result);
        if (outcome.action == JobOutcomeAction::RetryBeforeMutation) {
            if (retry(result)) continue;
            return putBackUnsent(store, job, settings);
        }
        if (outcome.action == JobOutcomeAction::Finalize && retries.announced) {
            publish(makeEvent(BridgeEventKind::ConnectionRecovered, inputName,
                              "device connection recovered before mutation"));
        }
        return settleJob(store, job, settings, result, outcome, outputPath);
    }
}

bool FolderBridge::retryBeforeMutation(PreMutationRetries& retries, const std::string& inputName,
                                       const RealJobResult& result) {
    if (result.resultFileBlocked) {
        // Not the connection: the earlier result file; said once.
        if (!retries.resultFileAnnounced) {
            retries.resultFileAnnounced = true;
            publish(makeEvent(BridgeEventKind::ResultFileBlocked, inputName, result.message, result.outputPath));
        }
        const std::int32_t waitSeconds = preMutationRetryWaitSeconds(retries.attempts);
        if (!waitBeforeRetry(static_cast<std::int64_t>(waitSeconds) * 1000)) return false;
        ++retries.attempts;
        return true;
    }
    if (!retries.announced) {
        retries.announced = true;
        publish(makeEvent(
            BridgeEventKind::PreMutationConnectionFailed, inputName,
            result.message.empty() ? std::string("device communication failed before mutation") : result.message));
    }
    const std::int32_t waitSeconds = preMutationRetryWaitSeconds(retries.attempts);
    BridgeEvent e =
        makeEvent(BridgeEventKind::PreMutationRetry, inputName, preMutationRetryLine(result, retries.attempts));
    e.attempt = static_cast<std::int32_t>(retries.attempts + 1);
    publish(e);
    if (!waitBeforeRetry(static_cast<std::int64_t>(waitSeconds) * 1000)) return false;
    ++retries.attempts;
    return true;
}

void FolderBridge::noteDocumentState(const RealJobResult& result) {
    receiptStateProof_.note(result);
    if (result.documentStateRead && result.documentState != RegisterDocumentState::Unread) {
        unreadState_.readSucceeded();
    }
}

bool FolderBridge::putBackUnsent(JobStore& store, const StoredJob& job, const AppSettings& settings) {
    const JobPutBackResult back = store.putBack(job, utf8ToPath(settings.inputFolder));
    if (back.restored && back.cleanedUp) return false;
    return putBackFailed(job, back);
}

bool FolderBridge::stopForOpenDocument(JobStore& store, StoredJob& job, const AppSettings& settings,
                                       const RealJobResult& result, const fs::path& outputPath) {
    const std::string inputName = job.inputName;
    if (result.serviceCommandRefused) {
        // Refused with its result file: the job is done with.
        BridgeEvent e = makeEvent(BridgeEventKind::JobFinished, inputName, result.message, u8(outputPath.filename()));
        e.jobId = job.jobId;
        e.finalStatus = result.finalStatus;
        e.deviceNumber = result.outDeviceNumber;
        e.deviceModel = result.model;
        publish(e);
        publish(makeEvent(BridgeEventKind::JobFailed, inputName, result.message));
        moveSourceToError(store, job, result.finalStatus, result.message, settings, result);
    } else {
        const JobPutBackResult back = store.putBack(job, utf8ToPath(settings.inputFolder));
        if (!back.restored || !back.cleanedUp) return putBackFailed(job, back);
    }
    if (result.documentState == RegisterDocumentState::Unread) {
        // Read again at a later pass, after the waits of a connection
        // retry; said once until a read succeeds.
        if (unreadState_.unread(inputName, clock_.steadyNow())) {
            // An answer that proved no state came over a working link.
            publish(makeEvent(
                result.documentStateAnswered ? BridgeEventKind::ReceiptStateUnread
                                             : BridgeEventKind::PreMutationConnectionFailed,
                inputName,
                result.message + "; " + inputName +
                    (result.serviceCommandRefused ? std::string(" is refused")
                                                  : std::string(" waits in the input folder until a read shows no open "
                                                                "document"))));
        }
        return false;
    }
    // An open document: new jobs wait in the input folder like behind a
    // kept job's open receipt, until the operator arms again and a read
    // shows it closed.
    armed_ = false;
    std::string holder;
    {
        const fs::path storeRoot = resolveJobStoreRoot(snapshot().jobStoreRoot, utf8ToPath(settings.inputFolder));
        for (const JobStoreRecord& r : passRecoveryRecords(storeRoot)) {
            if (classifyForDevice(r, result.outDeviceNumber, PreservedReceiptVerdict::ReceiptOpen).openReceiptHere) {
                holder = r.originalInputName;
                break;
            }
        }
    }
    if (!holder.empty()) {
        openReceiptNoticePublished_ = true;
        publish(makeEvent(BridgeEventKind::NeedsOperator, holder, "open_receipt"));
        publishPaused(holder, "open receipt on this ECC blocks new claims");
        return false;
    }
    publishPaused(inputName,
                  "Register " + result.outDeviceNumber + " has an open " +
                      (result.documentState == RegisterDocumentState::NonFiscalOpen ? "non-fiscal" : "fiscal") +
                      " receipt that no kept job accounts for; new jobs wait in the input folder "
                      "until it is closed");
    return false;
}

bool FolderBridge::putBackFailed(const StoredJob& job, const JobPutBackResult& back) {
    armed_ = false;
    if (back.restored) {
        publishPaused(
            job.inputName,
            "input restored before the first fiscal command, but internal job cleanup failed: " + back.cleanupError,
            u8(job.folder));
        return false;
    }
    const std::string text =
        "nothing was sent, but the job could not be put back into the input folder; claimed payload preserved: " +
        back.reason;
    publish(makeEvent(BridgeEventKind::CleanupIncomplete, job.inputName, text, u8(back.target)));
    publishPaused(job.inputName, text, u8(job.payload));
    return false;
}

RealJobRequest FolderBridge::jobRequest(const StoredJob& job, const AppSettings& settings,
                                        const fs::path& outputPath) const {
    RealJobRequest request;
    request.jobId = job.jobId;
    request.origin = kRealJobOriginFolderBridge;
    request.claimPath = u8(job.payload);
    request.inputPath = u8(job.payload);
    request.originalInputName = job.inputName;
    request.outputPath = u8(outputPath);
    request.configFile = "gui-folder-bridge";
    request.settings = static_cast<const AppConfig&>(settings);
    request.logMode = settings.logMode;
    request.includeInpContentInLogs = settings.includeInpContentInLogs;
    request.confirmRealFiscalReceipt = true;
    request.understandsFiscalReceipt = true;
    request.executeRealAction = true;
    request.confirmed = true;
    return request;
}

namespace {

// Whether the register may have been changed, as a kept job's record says it.
MutationSafety mutationSafetyOf(const JobOutcome& outcome, const RealJobResult& result) {
    switch (outcome.category) {
        case JobOutcomeCategory::InvalidInput:
        case JobOutcomeCategory::ConnectionBeforeMutation:
        case JobOutcomeCategory::DeviceErrorBeforeMutation:
        case JobOutcomeCategory::RegisterBlock:
        case JobOutcomeCategory::RejectedBeforeMutation:
            // Nothing was printed only when the register refused the job's
            // first fiscal command, or nothing fiscal was sent at all.
            return refusedBeforeAnyMutation(result) ? MutationSafety::NoMutationOccurred
                                                    : MutationSafety::MutationMayHaveStarted;
        case JobOutcomeCategory::FailedAfterPossibleOpen:
            // The register refused the job's first fiscal command with a
            // code (a Z report, or 48 on a wrong password) and nothing else
            // went out: nothing changed.
            return refusalProvesNothingChanged(result) ? MutationSafety::NoMutationOccurred
                                                       : MutationSafety::MutationMayHaveStarted;
        case JobOutcomeCategory::RefusedWithoutErrorCode: return MutationSafety::MutationMayHaveStarted;
        case JobOutcomeCategory::AmbiguousAfterMutation:
        case JobOutcomeCategory::DeviceStillWorking: return MutationSafety::AmbiguousAfterLaterMutation;
        // A failure the outcome does not explain (after a fiscal command it
        // keeps the job): nothing shows what the register did.
        case JobOutcomeCategory::OtherFailure:
        case JobOutcomeCategory::Success: return MutationSafety::Unknown;
    }
    return MutationSafety::Unknown;
}

}  // namespace

bool FolderBridge::settleJob(JobStore& store, StoredJob& job, const AppSettings& settings, const RealJobResult& result,
                             const JobOutcome& outcome, const fs::path& outputPath) {
    const std::string& inputName = job.inputName;
    auto finished = [&](bool withFailure) {
        BridgeEvent e = makeEvent(BridgeEventKind::JobFinished, inputName, result.message, u8(outputPath.filename()));
        e.jobId = job.jobId;
        e.finalStatus = result.finalStatus;
        e.cashOperation = result.cashOperation;
        e.deviceNumber = result.outDeviceNumber;
        e.deviceModel = result.model;
        e.warnings = result.advertisingWarnings;
        if (withFailure) copyFailingCommand(e, result);
        publish(e);
    };
    switch (outcome.action) {
        case JobOutcomeAction::RetryBeforeMutation: return false;
        case JobOutcomeAction::Finalize: {
            finished(false);
            const bool ok = finalizeSuccess(store, job, outputPath, settings, result);
            if (ok && recoveryJobRunning_) {
                armed_ = true;
                publish(makeEvent(BridgeEventKind::Armed, inputName));
            }
            return ok ? armed_.load() : false;
        }
        case JobOutcomeAction::WaitForRegisterBlock:
        case JobOutcomeAction::WaitForOperator:
            keepForOperator(store, job, settings, result, outcome, outputPath);
            return false;
        case JobOutcomeAction::ErrorFolder:
        case JobOutcomeAction::InvalidInput:
            finished(true);
            if (outcome.action == JobOutcomeAction::InvalidInput ||
                result.finalStatus == RealJobFinalStatus::ValidationFailed) {
                publish(makeEvent(BridgeEventKind::JobFailed, inputName, result.message));
            }
            moveSourceToError(store, job, result.finalStatus, result.message, settings, result, &outcome);
            return armed_;
    }
    return false;
}


void FolderBridge::keepForOperator(JobStore& store, StoredJob& job, const AppSettings& settings,
                                   const RealJobResult& result, const JobOutcome& outcome, const fs::path& outputPath) {
    const std::string& inputName = job.inputName;
    JobKeeping keeping;
    keeping.reasonCode = outcome.code;
    keeping.mutationSafety = mutationSafetyOf(outcome, result);
    keeping.inputFolder = settings.inputFolder;
    keeping.resultJobId = result.jobId;
    keeping.slipNumber = result.slipNumber;
    keeping.zReportNumber = result.zReportNumber;
    keeping.intendedPaymentCode = result.firstPaymentCode;
    keeping.intendedPaymentCombined = result.multiplePayments;
    if (result.failedDeviceResultCodeKnown) keeping.deviceResultCode = result.failedDeviceResultCode;
    if (result.hasFailedCommandCode) keeping.commandCode = static_cast<std::int32_t>(result.failedCommandCode);
    keeping.expectedEcc = result.outDeviceNumber;
    // A job that waits leaves no final result file behind.
    if (result.outputWritten && isNotAppendMode(resolveOutFileMode(settings))) keeping.resultFileToRemove = outputPath;
    JobKeepResult kept;
    {
        std::lock_guard<std::mutex> lock(storeLock_);
        recoveryWritten_ = true;
        kept = store.keepForOperator(job, keeping, pendingPromotions_);
    }
    if (!kept.sidecarCleared) {
        publish(makeEvent(BridgeEventKind::CleanupIncomplete, inputName,
                          "preserved-job sidecar cleanup failed; bridge remains stopped: " + kept.sidecarError));
    }
    BridgeEvent needs = makeEvent(BridgeEventKind::NeedsOperator, inputName, outcome.code);
    needs.jobId = job.jobId;
    needs.finalStatus = result.finalStatus;
    needs.deviceNumber = result.outDeviceNumber;
    needs.deviceModel = result.model;
    copyFailingCommand(needs, result);
    publish(needs);
    armed_ = false;
    publishPaused(inputName, "waiting for operator action: " + outcome.code);
    if (!kept.kept) reportJobStoreBlocked(kept.error, kept.blockedPath, inputName);
}

void FolderBridge::refuseJob(JobStore& store, const StoredJob& job, const AppSettings& settings,
                             const RealJobResult& result) {
    const std::string& inputName = job.inputName;
    const JobPutBackResult back = store.putBack(job, utf8ToPath(settings.inputFolder));
    armed_ = false;
    if (back.restored) {
        if (!back.cleanedUp) {
            publishPaused(
                inputName,
                "input restored after pre-mutation refusal, but internal job cleanup failed: " + back.cleanupError,
                u8(job.folder));
            return;
        }
        publishPaused(inputName, result.message);
        return;
    }
    const std::string text = "pre-mutation refusal: input restore failed; claimed payload preserved: " + back.reason;
    publish(makeEvent(BridgeEventKind::CleanupIncomplete, inputName, text, u8(back.target)));
    publishPaused(inputName, text, u8(job.payload));
}

// ---- Finalisation ------------------------------------------------------------------

void FolderBridge::reportDispositionFailure(const std::string& inputName, const AppSettings& settings,
                                            const fs::path& claimPath, const fs::path& folder, const fs::path& target,
                                            std::uint32_t errorCode) {
    const std::string text = formatClaimMoveLogLine(settings, folder, claimPath, target, systemErrorText(errorCode));
    publish(makeEvent(BridgeEventKind::CleanupIncomplete, inputName, text));
    publishPaused(inputName, text);
    armed_ = false;
}

void FolderBridge::reportFinalizationFailure(const std::string& inputName, const fs::path& path,
                                             const std::string& text) {
    const std::string message = "successful job finalization incomplete; bridge paused: " + text;
    publish(makeEvent(BridgeEventKind::CleanupIncomplete, inputName, message, u8(path)));
    publishPaused(inputName, message, u8(path));
    armed_ = false;
}

bool FolderBridge::finalizeSuccess(JobStore& store, const StoredJob& job, const fs::path& outputPath,
                                   const AppSettings& settings, const RealJobResult& result) {
    const std::string& inputName = job.inputName;
    openReceiptNoticePublished_ = false;
    publish(makeEvent(BridgeEventKind::FinalizingSuccess, inputName, {}, u8(outputPath.filename())));

    const JobFinalisation finalisation = jobFinalisation(settings, result.outDeviceNumber, result.jobId);
    const JobFinaliseResult done = store.finalise(job, finalisation);
    switch (done.failedAt) {
        case JobFinaliseStep::Done: break;
        case JobFinaliseStep::RecordWrite:
            reportFinalizationFailure(
                inputName, done.path,
                "failed to persist " + std::string(kStageFiscalConfirmed) + " stage: " + done.error);
            return false;
        case JobFinaliseStep::WaitingSidecar:
            reportFinalizationFailure(inputName, done.path, "failed to clear legacy waiting-job state: " + done.error);
            return false;
        case JobFinaliseStep::ArchiveFolder:
        case JobFinaliseStep::Delete:
            reportDispositionFailure(inputName, settings, job.payload, done.folder, done.target, done.errorCode);
            return false;
        case JobFinaliseStep::ArchiveMove:
            // The folder is there: what failed is the file's move.
            reportDispositionFailure(inputName, settings, job.payload, fs::path(), done.target, done.errorCode);
            return false;
        case JobFinaliseStep::WorkCleanup:
            reportFinalizationFailure(inputName, done.path, "internal work cleanup failed: " + done.error);
            return false;
        case JobFinaliseStep::RecoveryCleanup:
            reportFinalizationFailure(inputName, done.path, "internal recovery cleanup failed: " + done.error);
            return false;
    }
    if (settings.logMode == LogMode::Full) {
        const bool written = appendFileDispositionRecord(
            settings, result.jobId, finalisation.archive ? FileDisposition::Archived : FileDisposition::Deleted,
            finalisation.archive ? u8(done.archivedTo) : std::string(), inputName, clock_);
        if (!written) {
            reportFinalizationFailure(inputName, utf8ToPath(settings.logFolder),
                                      "Full lifecycle file-disposition record could not be appended");
            return false;
        }
    }
    publish(
        makeEvent(finalisation.archive ? BridgeEventKind::SourceArchived : BridgeEventKind::SourceDeleted, inputName));
    return true;
}

void FolderBridge::moveSourceToError(JobStore& store, const StoredJob& job, RealJobFinalStatus finalStatus,
                                     const std::string& message, const AppSettings& settings,
                                     const RealJobResult& result, const JobOutcome* outcome) {
    const std::string& inputName = job.inputName;
    const fs::path errorFolder = errorFolderPath(settings.errorFolder, utf8ToPath(settings.inputFolder));
    const JobCleanupResult cleanup = outcome == nullptr
                                         ? store.moveToError(job, errorFolder, settings.inputFolder, result.jobId)
                                         : store.moveToError(job, errorFolder, settings.inputFolder, result.jobId,
                                                             outcome->code, mutationSafetyOf(*outcome, result));
    if (!cleanup.moved) {
        // The move's own reason; the folder is named only when it is not there.
        const fs::path folder = cleanup.destinationFolderMissing ? errorFolder : fs::path();
        const std::string text =
            formatClaimMoveLogLine(settings, folder, job.payload, cleanup.destinationPath,
                                   cleanup.message.empty() ? "claim move failed" : cleanup.message);
        publish(makeEvent(BridgeEventKind::CleanupIncomplete, inputName, text));
        publishPaused(inputName, text);
        armed_ = false;
        return;
    }
    if (!cleanup.complete) {
        std::string text = "source moved to Error but internal cleanup is incomplete; bridge paused";
        if (!cleanup.message.empty()) text += ": " + cleanup.message;
        publish(makeEvent(BridgeEventKind::CleanupIncomplete, inputName, text, u8(cleanup.destinationPath)));
        publishPaused(inputName, text);
        armed_ = false;
        return;
    }
    if (settings.logMode == LogMode::Full &&
        !appendFileDispositionRecord(settings, result.jobId, FileDisposition::MovedToError, u8(cleanup.destinationPath),
                                     inputName, clock_)) {
        const std::string text =
            "source moved to Error but Full lifecycle disposition record could not be appended; bridge paused";
        publish(makeEvent(BridgeEventKind::CleanupIncomplete, inputName, text, u8(cleanup.destinationPath)));
        publishPaused(inputName, text);
        armed_ = false;
        return;
    }
    BridgeEvent moved = makeEvent(BridgeEventKind::MovedToError, inputName, message);
    moved.finalStatus = finalStatus;
    publish(moved);
}

// ---- Operator's re-run of a blocked job -------------------------------------------

bool FolderBridge::recoverInterruptedJobs() {
    if (!blockedJobRecheckRequested_.exchange(false)) return false;
    if (stopRequested_) return false;  // the job stays kept as it is
    const Snapshot s = snapshot();
    const fs::path inputFolder = resolvedInputFolder(s.settings, s.jobStoreRoot);
    const fs::path storeRoot = resolveJobStoreRoot(s.jobStoreRoot, inputFolder);
    const JobStoreScan scan = inspectJobStore();
    if (scan.status != core::JobStoreScanStatus::Clear) {
        reportJobStoreBlocked(scan, {});
        armed_ = false;
        return false;
    }
    const std::optional<JobStoreRecord> chosen = JobStore::blockedJobToRecheckAmong(currentRecoveryRecords(storeRoot));
    if (!chosen) return false;
    const FolderHealthReport health = checkFolders(s.settings, folderCheckBase(s.jobStoreRoot, inputFolder));
    if (!health.ok) {
        publishPaused(chosen->originalInputName, health.code, u8(health.detail));
        armed_ = false;
        return false;
    }
    return runKeptJob(storeRoot, *chosen, true);
}

bool FolderBridge::runKeptJob(const fs::path& storeRoot, const JobStoreRecord& chosen, bool armOnSuccess) {
    const std::optional<fs::path> payload = jobStore(storeRoot).keptJobFile(chosen);
    if (!payload) return false;
    recoveryJobRunning_ = armOnSuccess;
    openReceiptNoticePublished_ = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (queue_.jobRunning() || queue_.commandRunning()) {
            recoveryJobRunning_ = false;
            return false;
        }
        queue_.beginJob();
        busy_ = true;
    }
    jobInProgress_ = true;
    bool answer = false;
    try {
        answer = processClaimedJob(*payload, chosen.originalInputName);
    } catch (...) {
        jobInProgress_ = false;
        recoveryJobRunning_ = false;
        throw;
    }
    jobInProgress_ = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        queue_.endJob();
        if (!queue_.commandRunning()) busy_ = false;
    }
    recoveryJobRunning_ = false;
    return answer;
}

// ---- Jobs kept for a due Z report --------------------------------------------------

void FolderBridge::releaseJobsKeptForZReport() {
    zReportJobsReleased_ = true;
    { std::lock_guard<std::mutex> g(lock_); }
    wake_.notify_all();
}

bool FolderBridge::runJobsKeptForZReport() {
    const Snapshot s = snapshot();
    const fs::path inputFolder = resolvedInputFolder(s.settings, s.jobStoreRoot);
    const fs::path storeRoot = resolveJobStoreRoot(s.jobStoreRoot, inputFolder);
    std::string ecc;
    {
        std::lock_guard<std::mutex> g(lock_);
        ecc = connectedEcc_;
    }
    if (ecc.empty()) return true;
    for (const JobStoreRecord& r : JobStore::jobsKeptForZReportAmong(currentRecoveryRecords(storeRoot), ecc)) {
        if (!armed_ || stopRequested_) return false;
        const FolderHealthReport health = checkFolders(s.settings, folderCheckBase(s.jobStoreRoot, inputFolder));
        if (!health.ok) {
            publishPaused(r.originalInputName, health.code, u8(health.detail));
            armed_ = false;
            return false;
        }
        const JobStoreScan scan = inspectJobStore();
        if (scan.status != core::JobStoreScanStatus::Clear) {
            reportJobStoreBlocked(scan, r.originalInputName);
            armed_ = false;
            return false;
        }
        // Printed: on to the next; refused again or kept: the bridge paused.
        if (!runKeptJob(storeRoot, r, false)) return false;
    }
    return true;
}

}  // namespace zlv::app
