#include "core/jobstore/job_store_recovery.h"

#include <set>

#include "core/files/atomic_file.h"

#include "core/jobstore/file_moves.h"
#include "core/jobstore/input_names.h"
#include "core/jobstore/job_store.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "core/util/time_text.h"

namespace zlv::core {

namespace {

void addMessage(std::string& message, const std::string& text) {
    if (!message.empty()) message += "; ";
    message += text;
}

void recordScanFailure(JobStoreScan& scan, const std::filesystem::path& path, const std::string& message) {
    if (scan.message.empty()) {
        scan.path = path;
        scan.message = message;
    }
    scan.status = JobStoreScanStatus::Blocked;
    scan.reason = "job_store_unavailable";
}

// An area that does not exist is fine; one that cannot be read or is not a
// folder blocks the store.
bool checkJobStoreArea(JobStoreScan& scan, const std::filesystem::path& area, JobStoreFileSystem& fs, bool& exists) {
    exists = false;
    JobStoreEntryKind kind{};
    const std::uint32_t code = fs.entryKind(area, kind);
    if (isNotFoundError(code)) return true;
    if (code != 0) {
        recordScanFailure(scan, area, "job store area cannot be inspected: " + jobStoreErrorText(code));
        return false;
    }
    if (kind != JobStoreEntryKind::Directory) {
        recordScanFailure(scan, area, "job store area exists but is not a directory: " + pathToUtf8(area));
        return false;
    }
    exists = true;
    return true;
}

bool isExcludedFolder(const std::filesystem::path& folder, const std::filesystem::path& excluded,
                      JobStoreFileSystem& fs) {
    if (excluded.empty()) return false;
    if (pathToUtf8(folder) == pathToUtf8(excluded)) return true;
    bool same = false;
    return fs.sameObject(folder, excluded, same) == 0 && same;
}

std::string hashOfRegularFile(const std::filesystem::path& path, JobStoreFileSystem& fs) {
    if (!isRegularFileAt(fs, path)) return {};
    std::string hex;
    std::string error;
    return sha256OfFile(path, hex, error, fs) ? hex : std::string();
}

// A legacy claim file and the sidecar's own claim path: accepted only from
// the folder being migrated, so that a sidecar cannot name a file elsewhere.
bool isClaimFileOfFolder(const std::filesystem::path& claim, const std::filesystem::path& inputFolder,
                         JobStoreFileSystem& fs) {
    if (claim.empty() || !isClaimFileName(claim)) return false;
    if (!isPlainFileName(pathToUtf8(claim.filename()))) return false;
    return pathsEqual(claim.parent_path(), inputFolder, fs);
}

// The job's own folder in the store when the file lies directly in
// work/<id> or recovery/<id> of this store; empty otherwise.
std::filesystem::path storeJobFolderOf(const std::filesystem::path& file, const std::filesystem::path& storeRoot,
                                       const std::string& jobId) {
    if (!isSafeJobId(jobId)) return {};
    const std::filesystem::path folder = file.parent_path();
    if (pathToUtf8(folder.filename()) != jobId) return {};
    const std::string area = normalizePathForComparison(folder.parent_path());
    if (area == normalizePathForComparison(workAreaPath(storeRoot)) ||
        area == normalizePathForComparison(recoveryAreaPath(storeRoot))) {
        return folder;
    }
    return {};
}

// Moves the input folder's sidecar into a recovery folder of its own as a
// damaged record and reports it: the folder reads as a kept job without its
// file (its outcome unknown) until the operator removes it.
void setAsideDamagedSidecar(const std::filesystem::path& inputFolder, const std::filesystem::path& storeRoot,
                            const std::filesystem::path& named, LegacyClaimMigration& result, JobStoreFileSystem& fs,
                            const Clock& clock) {
    const std::string name(kDamagedJobMetaFileName);
    const std::filesystem::path folder = recoveryAreaPath(storeRoot) / makeJobId(clock);
    const std::filesystem::path kept = folder / name;
    std::uint32_t code = fs.createDirectories(folder);
    if (code == 0) code = fs.moveFile(inputFolder / std::string(kWaitingJobFileName), kept);
    if (code != 0 && !isRegularFileAt(fs, kept)) {
        result.message = "waiting-job file names no job file of the input folder and cannot be set aside: " +
                         jobStoreErrorText(code);
        return;
    }
    result.waitingFileCleared = true;
    result.problems.push_back({folder, "damaged job record kept as " + name +
                                           ": the input folder's waiting-job file names " + pathToUtf8(named) +
                                           ", no claim file of the input folder"});
}

bool listingShowsLegacyState(const std::vector<JobStoreDirEntry>& entries) {
    for (const auto& entry : entries) {
        if (isLegacyStateName(entry.name)) return true;
    }
    return false;
}

}  // namespace

bool isLegacyStateName(const std::filesystem::path& name) {
    // On the name's own units: the claim pass asks this of every name it lists.
    return isClaimFileName(name) || isWaitingJobFileNameAnyCase(name);
}

namespace {

// confinedTo: the configured input folder a job file outside the store may
// lie in (as a legacy claim file); none for the bridge's own job.
JobCleanupResult cleanupJob(const JobStoreRecord& record, const std::filesystem::path& destinationFolder,
                            const std::filesystem::path& storeRoot, const std::filesystem::path* confinedTo,
                            JobStoreFileSystem& fs) {
    JobCleanupResult result;
    const std::string& source = record.payloadPath.empty() ? record.claimPath : record.payloadPath;
    if (source.empty() || record.originalInputName.empty()) {
        result.message = "preserved job claim is incomplete";
        return result;
    }
    const std::filesystem::path from = utf8ToPath(source);
    const std::filesystem::path name = utf8ToPath(record.originalInputName);
    const std::filesystem::path jobFolder = storeJobFolderOf(from, storeRoot, record.jobId);
    if (jobFolder.empty() && confinedTo != nullptr &&
        (confinedTo->empty() || !isClaimFileOfFolder(from, *confinedTo, fs))) {
        // Decided from this store's configured input folder, never from the
        // record: a file anywhere else is not moved on its word.
        result.message = "job file lies neither in its job folder nor in the input folder: " + source;
        return result;
    }
    if (jobFolder.empty()) {
        const FileMoveResult move = moveToUniqueDestination(from, name, destinationFolder, fs);
        result.destinationPath = move.targetPath;
        if (!move.ok) {
            result.message = move.error.empty() ? "claim move failed" : move.error;
            return result;
        }
    } else {
        result.destinationPath = uniqueDestinationName(destinationFolder, name, fs);
        if (result.destinationPath.empty()) {
            const FileMoveResult none = moveToUniqueDestination(from, name, destinationFolder, fs);
            result.destinationPath = none.targetPath;
            result.message = none.error.empty() ? "claim move failed" : none.error;
            return result;
        }
        // The record first says where the file goes: a run stopped after the
        // move finds the job there instead of a record without its file.
        JobStoreRecord before = record;
        before.evidenceRef = pathToUtf8(result.destinationPath);
        if (before.lifecycleState == JobLifecycleState::AbandonedToError)
            before.lifecycleState = JobLifecycleState::Unverified;
        std::string error;
        if (!writeJobStoreRecord(jobFolder, before, error, fs)) {
            result.message = "job record could not be written before the move: " + error;
            return result;
        }
        std::uint32_t code = fs.createDirectories(destinationFolder);
        if (code == 0) code = fs.moveFileNoReplace(from, result.destinationPath);
        if (code != 0) {
            result.message = jobStoreErrorText(code);
            return result;
        }
    }
    result.moved = true;

    bool failed = false;
    if (!record.inputFolder.empty()) {
        std::string error;
        if (removeWaitingJobFile(utf8ToPath(record.inputFolder), error, fs)) {
            result.waitingCleared = true;
        } else {
            addMessage(result.message, "waiting-job cleanup failed: " + error);
        }
    } else {
        result.waitingCleared = true;
    }
    if (isSafeJobId(record.jobId)) {
        std::string error;
        if (!removeJobStorePath(workAreaPath(storeRoot) / record.jobId, error, fs)) {
            addMessage(result.message, "work cleanup failed: " + error);
            failed = true;
        }
        if (!removeJobStorePath(recoveryAreaPath(storeRoot) / record.jobId, error, fs)) {
            addMessage(result.message, "recovery cleanup failed: " + error);
            failed = true;
        }
    }
    result.complete = result.moved && result.waitingCleared && !failed;
    return result;
}

}  // namespace

JobCleanupResult cleanupFinishedJob(const JobStoreRecord& record, const std::filesystem::path& destinationFolder,
                                    const std::filesystem::path& storeRoot, const std::filesystem::path& inputFolder,
                                    JobStoreFileSystem& fs) {
    return cleanupJob(record, destinationFolder, storeRoot, &inputFolder, fs);
}

JobCleanupResult cleanupFinishedJob(const JobStoreRecord& record, const std::filesystem::path& destinationFolder,
                                    const std::filesystem::path& storeRoot, JobStoreFileSystem& fs) {
    const std::filesystem::path none;
    return cleanupJob(record, destinationFolder, storeRoot, &none, fs);
}

JobCleanupResult cleanupBridgeJob(const JobStoreRecord& record, const std::filesystem::path& destinationFolder,
                                  const std::filesystem::path& storeRoot, JobStoreFileSystem& fs) {
    return cleanupJob(record, destinationFolder, storeRoot, nullptr, fs);
}

bool isCopyOfHeldJob(const JobStoreRecord& held, const JobStoreRecord& record, JobStoreFileSystem& fs) {
    // Job files carry no receipt number: two sales of the same item at the
    // same price are byte for byte the same file. Equal content alone never
    // makes a claim a copy; its name and, where the held job recorded it,
    // the claim file's place must be the held job's too.
    if (record.inputSha256.empty() || held.inputSha256 != record.inputSha256) return false;
    if (held.originalInputName.empty() || held.originalInputName != record.originalInputName) return false;
    if (held.sourceInputPath.empty()) return true;
    return !record.sourceInputPath.empty() &&
           pathsEqual(utf8ToPath(held.sourceInputPath), utf8ToPath(record.sourceInputPath), fs);
}

std::string legacyJobStoreId(std::string_view legacyId) {
    if (legacyId.empty() || isStoreJobId(legacyId)) return std::string(legacyId);
    std::uint32_t hash = 2166136261u;
    for (const char c : legacyId) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return "job-0-" + std::to_string(hash);
}

bool recoveryHoldsJob(const std::filesystem::path& storeRoot, const JobStoreRecord& record, JobStoreFileSystem& fs) {
    if (!record.jobId.empty() && findRecoveryJob(storeRoot, record.jobId, fs)) return true;
    if (record.inputSha256.empty()) return false;
    for (const auto& held : listRecoveryJobs(storeRoot, fs)) {
        if (isCopyOfHeldJob(held, record, fs)) return true;
    }
    return false;
}

std::int32_t migrateLegacyClaim(const std::filesystem::path& claimFile, JobStoreRecord record,
                                const std::filesystem::path& storeRoot, const std::filesystem::path& inputFolder,
                                std::string& error, JobStoreFileSystem& fs, const Clock& clock) {
    error.clear();
    // Only a claim file that is certainly not there counts as missing; one
    // that cannot be looked at now is migrated on a later pass.
    JobStoreEntryKind claimKind{};
    const std::uint32_t claimCode = claimFile.empty() ? kErrorPathNotFound : fs.entryKind(claimFile, claimKind);
    if (claimCode != 0 && !isNotFoundError(claimCode)) {
        error = "claim file cannot be inspected: " + jobStoreErrorText(claimCode);
        return kLegacyMigrationFailed;
    }
    const bool claimExists = claimCode == 0 && claimKind == JobStoreEntryKind::RegularFile;
    const std::string hash = claimExists ? hashOfRegularFile(claimFile, fs) : std::string();
    // Only ids of the store's own form name folders in its areas.
    record.jobId = legacyJobStoreId(record.jobId);
    if (record.jobId.empty()) record.jobId = makeJobId(clock);

    record.inputSha256 = hash;
    if (record.originalInputName.empty() || !isPlainFileName(record.originalInputName)) {
        record.originalInputName = inputNameOfClaimFile(claimFile);
    }
    record.inputFolder = pathToUtf8(inputFolder);
    record.sourceInputPath = pathToUtf8(claimFile);
    if (record.createdUtc.empty()) record.createdUtc = utcTimestampMsText(clock);
    if (record.claimedUtc.empty()) record.claimedUtc = record.createdUtc;
    if (record.lifecycleState == JobLifecycleState::ActiveWork) record.lifecycleState = JobLifecycleState::Unverified;

    const std::filesystem::path recovery = recoveryAreaPath(storeRoot) / record.jobId;
    if (recoveryHoldsJob(storeRoot, record, fs)) {
        const auto held = findRecoveryJob(storeRoot, record.jobId, fs);
        const bool sameId = held.has_value();
        if (sameId && claimExists && !isCopyOfHeldJob(*held, record, fs)) {
            // Another job under the same id: this claim is a job of its own
            // and must not be deleted as a copy.
            record.jobId = makeJobId(clock);
        } else if (sameId && !isRegularFileAt(fs, jobMetaPath(recovery))) {
            // An earlier migration moved the claim file but stopped before
            // its record: finish it with the record's classification.
            const std::filesystem::path payload = recovery / utf8ToPath(record.originalInputName);
            if (isRegularFileAt(fs, payload)) {
                record.payloadPath = pathToUtf8(payload);
                record.claimPath = record.payloadPath;
                if (record.inputSha256.empty()) record.inputSha256 = held->inputSha256;
            }
            return writeJobStoreRecord(recovery, record, error, fs) ? kLegacyMigrated : kLegacyMigrationFailed;
        } else {
            if (claimExists) fs.removeFile(claimFile);
            return kLegacyAlreadyInRecovery;
        }
    }

    const std::filesystem::path target = recoveryAreaPath(storeRoot) / record.jobId;
    std::uint32_t code = fs.createDirectories(target);
    if (code != 0) {
        error = jobStoreErrorText(code);
        return kLegacyMigrationFailed;
    }
    if (claimExists) {
        const std::filesystem::path payload = target / utf8ToPath(record.originalInputName);
        code = fs.moveFile(claimFile, payload);
        if (code != 0 && !isRegularFileAt(fs, payload)) {
            error = jobStoreErrorText(code);
            return kLegacyMigrationFailed;
        }
        // A move reported as failed whose target exists took place.
        record.payloadPath = pathToUtf8(payload);
        record.claimPath = record.payloadPath;
    }
    return writeJobStoreRecord(target, record, error, fs) ? kLegacyMigrated : kLegacyMigrationFailed;
}

LegacyClaimMigration migrateLegacyClaims(const std::filesystem::path& inputFolder,
                                         const std::filesystem::path& storeRoot, JobStoreFileSystem& fs,
                                         const Clock& clock, const std::vector<JobStoreDirEntry>* inputListing) {
    LegacyClaimMigration result;
    noteStoreInputFolder(storeRoot, inputFolder);
    fs.createDirectories(recoveryAreaPath(storeRoot));
    fs.createDirectories(workAreaPath(storeRoot));
    if (inputListing != nullptr && !listingShowsLegacyState(*inputListing)) return result;

    auto waiting = readWaitingJobFile(inputFolder, fs);
    if (!waiting) {
        // A sidecar that is there but cannot be read now must not let its
        // claim file go to recovery without the reason it records.
        const std::filesystem::path sidecar = inputFolder / std::string(kWaitingJobFileName);
        std::string ignored;
        JobStoreEntryKind kind{};
        const std::uint32_t kindCode = fs.entryKind(sidecar, kind);
        const std::uint32_t readCode =
            kindCode == 0 && kind == JobStoreEntryKind::RegularFile ? fs.readFile(sidecar, ignored) : 0;
        if ((kindCode != 0 && !isNotFoundError(kindCode)) || readCode != 0) {
            result.message =
                "waiting-job file cannot be read: " + jobStoreErrorText(kindCode != 0 ? kindCode : readCode);
            return result;
        }
    }
    const auto claims = listClaimFiles(inputFolder, fs);
    std::set<std::filesystem::path> leftForLater;
    bool setAside = false;
    if (waiting) {
        JobStoreRecord record = *waiting;
        record.inputFolder = pathToUtf8(inputFolder);
        std::filesystem::path claim = utf8ToPath(record.claimPath);
        if (!isClaimFileOfFolder(claim, inputFolder, fs) || !isRegularFileAt(fs, claim)) {
            const std::filesystem::path named = claim;
            claim.clear();
            for (const auto& candidate : claims) {
                if (inputNameOfClaimFile(candidate) == record.originalInputName) {
                    claim = candidate;
                    break;
                }
            }
            // A sidecar naming a file outside the input folder, or a job
            // file waiting there, is not a record of a job this program
            // claimed: it is set aside as damaged, never kept as a job.
            if (claim.empty() && !named.empty() && !isClaimFileOfFolder(named, inputFolder, fs)) {
                setAsideDamagedSidecar(inputFolder, storeRoot, named, result, fs, clock);
                setAside = true;
            }
            // No claim file to move: the record alone goes to recovery, with
            // a claim path inside the input folder.
            if (claim.empty() && !setAside) {
                std::string name = record.originalInputName;
                if (!isPlainFileName(name)) name = inputNameOfClaimFile(named);
                if (!isPlainFileName(name)) name = "waiting-job";
                claim = isClaimFileOfFolder(named, inputFolder, fs)
                            ? named
                            : inputFolder / utf8ToPath(name + std::string(kClaimFileSuffix));
            }
        }
        record.claimPath = pathToUtf8(claim);
        std::string error;
        const std::int32_t outcome = setAside
                                         ? kLegacyMigrationFailed
                                         : migrateLegacyClaim(claim, record, storeRoot, inputFolder, error, fs, clock);
        if (setAside) {
            // Reported, and out of the input folder unless that failed.
        } else if (outcome == kLegacyMigrationFailed) {
            result.message = error;
            leftForLater.insert(claim);
        } else {
            if (outcome == kLegacyMigrated) ++result.migratedCount;
            if (outcome == kLegacyAlreadyInRecovery) ++result.alreadyPresentCount;
            std::string removeError;
            if (removeWaitingJobFile(inputFolder, removeError, fs)) {
                result.waitingFileCleared = true;
            } else if (result.message.empty()) {
                result.message = removeError;
            }
        }
    }

    for (const auto& claim : listClaimFiles(inputFolder, fs)) {
        // The sidecar's own claim that failed waits for the next pass with
        // the sidecar, so its reason is not lost to a stale-claim record.
        if (leftForLater.count(claim) != 0) continue;
        JobStoreRecord record;
        record.originalInputName = inputNameOfClaimFile(claim);
        record.claimPath = pathToUtf8(claim);
        record.reasonCode = "legacy_stale_claim";
        record.reason = waitingReasonFromText(record.reasonCode);
        record.lifecycleState = JobLifecycleState::Unverified;
        std::string error;
        const std::int32_t outcome = migrateLegacyClaim(claim, record, storeRoot, inputFolder, error, fs, clock);
        if (outcome == kLegacyMigrated) ++result.migratedCount;
        if (outcome == kLegacyAlreadyInRecovery) ++result.alreadyPresentCount;
        if (outcome != kLegacyMigrationFailed) {
            ++result.claimFilesHandled;
        } else if (result.message.empty()) {
            result.message = error;
        }
    }
    return result;
}

JobStoreScan inspectWorkArea(const std::filesystem::path& storeRoot, const std::filesystem::path& excludedJobFolder,
                             JobStoreFileSystem& fs, bool listRecovery) {
    JobStoreScan scan;
    scan.status = JobStoreScanStatus::Clear;
    scan.reason = "ok";
    const std::filesystem::path work = workAreaPath(storeRoot);
    const std::filesystem::path recovery = recoveryAreaPath(storeRoot);
    bool workExists = false;
    bool recoveryExists = false;
    const bool workOk = checkJobStoreArea(scan, work, fs, workExists);
    const bool recoveryOk = checkJobStoreArea(scan, recovery, fs, recoveryExists);
    if (!workOk || !recoveryOk) return scan;

    if (workExists) {
        std::vector<JobStoreDirEntry> entries;
        const std::uint32_t code = fs.listFolder(work, entries);
        if (code != 0) {
            recordScanFailure(scan, work, "work area cannot be enumerated: " + jobStoreErrorText(code));
            return scan;
        }
        for (const auto& entry : entries) {
            const std::filesystem::path path = work / entry.name;
            if (!entry.kindKnown) {
                recordScanFailure(scan, path, "work entry cannot be inspected: " + jobStoreErrorText(entry.kindError));
                continue;
            }
            const std::string foreign = foreignAreaEntryReason(entry);
            if (!foreign.empty()) {
                scan.problems.push_back({path, foreign});
                continue;
            }
            if (isExcludedFolder(path, excludedJobFolder, fs)) continue;
            std::string note;
            if (auto record = readJobStoreRecord(path, note, fs)) {
                if (!note.empty()) scan.problems.push_back({path, note, true});
                recordScanFailure(scan, path,
                                  "job " + record->jobId + " (" + record->originalInputName +
                                      ") is still in work and has not reached recovery");
                scan.records.push_back(std::move(*record));
                continue;
            }
            std::vector<JobStoreDirEntry> inside;
            const std::uint32_t insideCode = fs.listFolder(path, inside);
            if (insideCode != 0) {
                recordScanFailure(scan, path,
                                  "work job directory cannot be enumerated: " + jobStoreErrorText(insideCode));
            } else if (!inside.empty()) {
                scan.problems.push_back(
                    {path, note.empty() ? "holds no job record and not exactly one job file" : note});
            }
        }
    }
    if (recoveryExists && listRecovery) {
        std::vector<JobStoreDirEntry> entries;
        const std::uint32_t code = fs.listFolder(recovery, entries);
        if (code != 0) {
            recordScanFailure(scan, recovery, "recovery area cannot be enumerated: " + jobStoreErrorText(code));
        }
        for (const auto& entry : entries) {
            const std::string foreign = foreignAreaEntryReason(entry);
            if (!foreign.empty()) scan.problems.push_back({recovery / entry.name, foreign});
        }
    }
    return scan;
}

namespace {

// A claim stopped between creating its job folder and moving the input file
// into it leaves an empty folder behind (the file is still in the input
// folder); without this, every such stop would leave one in work for good.
void removeEmptyWorkFolders(const std::filesystem::path& work, JobStoreFileSystem& fs) {
    if (!isFolderAt(fs, work)) return;
    std::vector<JobStoreDirEntry> entries;
    if (fs.listFolder(work, entries) != 0) return;
    for (const auto& entry : entries) {
        // Only the store's own job folders: an empty folder of any other
        // name may be someone's and stays.
        if (!foreignAreaEntryReason(entry).empty()) continue;
        std::vector<JobStoreDirEntry> inside;
        if (fs.listFolder(work / entry.name, inside) == 0 && inside.empty()) fs.removeAll(work / entry.name);
    }
}

}  // namespace

namespace {

bool payloadInFolder(const JobStoreRecord& record, JobStoreFileSystem& fs) {
    return !record.payloadPath.empty() && isRegularFileAt(fs, utf8ToPath(record.payloadPath));
}

// Whether the file is a regular file with the given content hash (and, when
// given, size): read only, never moved or deleted.
bool fileHasContent(const std::filesystem::path& file, const std::string& sha256, JobStoreFileSystem& fs,
                    const std::uint64_t* size = nullptr) {
    if (sha256.empty() || !isRegularFileAt(fs, file)) return false;
    if (size != nullptr) {
        JobStoreFileStamp stamp;
        if (fs.fileStamp(file, stamp) != 0 || stamp.size != *size) return false;
    }
    std::string hex;
    std::string error;
    return sha256OfFile(file, hex, error, fs) && hex == sha256;
}

// The configured folder the recorded place lies directly in; empty for a
// place anywhere else (a record names no file outside them).
std::filesystem::path configuredFolderOf(const std::filesystem::path& place, const JobStorePlaces& places,
                                         JobStoreFileSystem& fs) {
    if (place.empty() || !place.has_filename() || !isPlainFileName(pathToUtf8(place.filename()))) return {};
    const std::filesystem::path folder = place.parent_path();
    for (const std::filesystem::path* configured : {&places.archiveFolder, &places.errorFolder, &places.inputFolder}) {
        if (!configured->empty() && pathsEqual(folder, *configured, fs)) return *configured;
    }
    return {};
}

bool removeJobFolders(const std::filesystem::path& storeRoot, const std::string& jobId, std::string& error,
                      JobStoreFileSystem& fs) {
    return removeJobStorePath(workAreaPath(storeRoot) / utf8ToPath(jobId), error, fs) &&
           removeJobStorePath(recoveryAreaPath(storeRoot) / utf8ToPath(jobId), error, fs);
}

MovedJobSettlement keptFor(std::string message) {
    MovedJobSettlement s;
    s.outcome = MovedJobSettlement::Kept;
    s.message = std::move(message);
    return s;
}

// The job's folders go once its file is in one place outside the store.
MovedJobSettlement settledAt(const std::filesystem::path& storeRoot, const JobStoreRecord& record,
                             const std::filesystem::path& file, const std::string& job, const std::string& how,
                             JobStoreFileSystem& fs) {
    MovedJobSettlement s;
    std::string error;
    if (!removeJobFolders(storeRoot, record.jobId, error, fs)) {
        return keptFor(job + " had left the job store, but its folder cannot be removed: " + error);
    }
    s.outcome = MovedJobSettlement::Settled;
    s.filePath = file;
    s.message = job + how + "; its folder in the job store is removed";
    return s;
}

// A printed job whose record asks for its file to be archived: the move the
// run did not make, to the recorded name while it is free, else to the
// archive folder's next free name (recorded first, as the run does).
MovedJobSettlement finishArchiveMove(const std::filesystem::path& storeRoot, const JobStoreRecord& record,
                                     const std::filesystem::path& archiveFolder, const std::string& job,
                                     JobStoreFileSystem& fs) {
    const std::filesystem::path payload = utf8ToPath(record.payloadPath);
    std::filesystem::path target = utf8ToPath(record.evidenceRef);
    bool present = true;
    if (fs.entryPresent(target, present) != 0 || present) {
        target = uniqueDestinationName(archiveFolder, utf8ToPath(record.originalInputName), fs);
        if (target.empty()) return keptFor(job + " was printed, but the archive folder has no free name left for it");
        JobStoreRecord moved = record;
        moved.evidenceRef = pathToUtf8(target);
        std::string error;
        if (!writeJobStoreRecord(payload.parent_path(), moved, error, fs)) {
            return keptFor(job + " was printed, but its record cannot be written before its archive move: " + error);
        }
    }
    std::uint32_t code = fs.createDirectories(archiveFolder);
    if (code == 0) code = fs.moveFileNoReplace(payload, target);
    if (code != 0) {
        return keptFor(job + " was printed, but its file cannot be moved to " + pathToUtf8(target) + ": " +
                       jobStoreErrorText(code));
    }
    return settledAt(storeRoot, record, target, job,
                     " was printed (the register confirmed its receipt) before the run stopped; its file is "
                     "archived now as " +
                         pathToUtf8(target),
                     fs);
}

}  // namespace

MovedJobSettlement settleMovedJob(const std::filesystem::path& storeRoot, const JobStoreRecord& record,
                                  const JobStorePlaces& places, JobStoreFileSystem& fs) {
    MovedJobSettlement s;
    if (!isSafeJobId(record.jobId)) return s;
    const bool confirmed = record.currentStage == kStageFiscalConfirmed;
    const bool inFolder = payloadInFolder(record, fs);
    const bool deleteAsked = confirmed && record.evidenceRef.empty() && !record.payloadPath.empty();
    const std::string job = "job " + record.jobId + " (" + record.originalInputName + ")";
    if (record.evidenceRef.empty() && !deleteAsked) {
        // A record that names its file in the job folder, without it there
        // and without a place it went to: the job stays, known to be missing.
        if (inFolder || record.payloadPath.empty()) return s;
        s.outcome = MovedJobSettlement::Missing;
        s.message = job + ": its file is not in its job folder (" + record.payloadPath +
                    ") and its record names no place it went to; the job stays in the job store for the operator";
        return s;
    }
    const std::filesystem::path target = utf8ToPath(record.evidenceRef);
    // A move written down but not begun: the job is where it was.
    if (!deleteAsked && !confirmed && inFolder && !isRegularFileAt(fs, target)) return s;
    // Only what can be checked: the job's content as recorded at its claim.
    if (record.inputSha256.empty()) {
        if (!inFolder && !deleteAsked && !isRegularFileAt(fs, target)) {
            s.outcome = MovedJobSettlement::Missing;
            s.message = job + ": its file is neither in its job folder nor at " + record.evidenceRef +
                        "; the job stays in the job store for the operator";
            return s;
        }
        return keptFor(job +
                       ": its record holds no content hash of its file, so where its file is cannot be "
                       "checked; the job stays in the job store for the operator");
    }
    if (deleteAsked) {
        if (!inFolder) {
            return settledAt(storeRoot, record, {}, job, " was printed and its file deleted before the run stopped",
                             fs);
        }
        // The input action asked for the file's delete after the receipt.
        const std::filesystem::path payload = utf8ToPath(record.payloadPath);
        if (!fileHasContent(payload, record.inputSha256, fs)) {
            return keptFor(job +
                           " was printed, but the file in its job folder differs from the job's recorded "
                           "content; it stays in the job store for the operator");
        }
        const std::uint32_t code = fs.removeFile(payload);
        if (code != 0) {
            return keptFor(job + " was printed, but its file cannot be deleted: " + jobStoreErrorText(code));
        }
        return settledAt(storeRoot, record, {}, job,
                         " was printed (the register confirmed its receipt) before the run stopped; its file is "
                         "deleted now, as the input action asks",
                         fs);
    }
    const std::filesystem::path folder = configuredFolderOf(target, places, fs);
    if (folder.empty()) {
        return keptFor(job + ": its record names " + record.evidenceRef +
                       ", no place in the configured archive, error or input folder; the job stays in the job store "
                       "for the operator");
    }
    if (inFolder) {
        const std::filesystem::path payload = utf8ToPath(record.payloadPath);
        JobStoreFileStamp stamp;
        const bool stamped = fs.fileStamp(payload, stamp) == 0;
        if (stamped && fileHasContent(target, record.inputSha256, fs, &stamp.size) &&
            fileHasContent(payload, record.inputSha256, fs)) {
            // A move across volumes stopped between the copy's rename into
            // place and the delete of the store's copy: the whole file is at
            // the recorded place, the store's copy goes.
            const std::uint32_t code = fs.removeFile(payload);
            if (code != 0) {
                return keptFor(job + ": its file is at " + record.evidenceRef +
                               ", but the copy left in the job store cannot be removed: " + jobStoreErrorText(code));
            }
            return settledAt(storeRoot, record, target, job,
                             " had left the job store before the run stopped (a copy was left in the store and is "
                             "removed): its file is " +
                                 record.evidenceRef,
                             fs);
        }
        // A printed job whose archive move did not happen.
        if (confirmed && pathsEqual(folder, places.archiveFolder, fs)) {
            return finishArchiveMove(storeRoot, record, places.archiveFolder, job, fs);
        }
        return s;
    }
    if (fileHasContent(target, record.inputSha256, fs)) {
        return settledAt(storeRoot, record, target, job,
                         " had left the job store before the run stopped: its file is " + record.evidenceRef, fs);
    }
    s.outcome = MovedJobSettlement::Missing;
    s.message = job + ": its file is neither in its job folder nor at " + record.evidenceRef +
                (isRegularFileAt(fs, target) ? " (the file there differs from the job's recorded content)" : "") +
                "; the job stays in the job store for the operator";
    return s;
}

namespace {

// A job kept because its file is missing: its record says so, whatever it
// said of the job's progress, and the job is no longer taken for a
// resolved one.
void markFileMissing(JobStoreRecord& record) {
    record.currentStage = std::string(kStageJobFileMissing);
    if (record.lifecycleState == JobLifecycleState::AbandonedToError ||
        record.lifecycleState == JobLifecycleState::ActiveWork ||
        record.lifecycleState == JobLifecycleState::Resolved) {
        record.lifecycleState = JobLifecycleState::Unverified;
    }
}

}  // namespace

std::vector<JobStoreProblem> settleMovedRecoveryJobs(const std::filesystem::path& storeRoot,
                                                     std::vector<JobStoreProblem>& settled,
                                                     const JobStorePlaces& places, JobStoreFileSystem& fs) {
    std::vector<JobStoreProblem> problems;
    const std::filesystem::path recovery = recoveryAreaPath(storeRoot);
    // The listing reports what it cannot take for a job: damaged records
    // set aside, each with its folder.
    for (JobStoreRecord record : listAreaJobs(recovery, problems, fs)) {
        const MovedJobSettlement s = settleMovedJob(storeRoot, record, places, fs);
        const std::filesystem::path folder = recovery / utf8ToPath(record.jobId);
        if (s.outcome == MovedJobSettlement::Settled) {
            settled.push_back({s.filePath.empty() ? folder : s.filePath, s.message});
        } else if (s.outcome == MovedJobSettlement::Kept) {
            problems.push_back({folder, s.message});
            if (record.lifecycleState == JobLifecycleState::Resolved) {
                // Not settled: the job is on the operator's list again.
                record.lifecycleState = JobLifecycleState::Unverified;
                std::string error;
                if (!writeJobStoreRecord(folder, record, error, fs)) {
                    problems.back().message += "; its record cannot be written: " + error;
                }
            }
        } else if (s.outcome == MovedJobSettlement::Missing) {
            problems.push_back({folder, s.message});
            if (record.currentStage != kStageJobFileMissing) {
                markFileMissing(record);
                std::string error;
                if (!writeJobStoreRecord(folder, record, error, fs)) {
                    problems.back().message += "; its record cannot be written: " + error;
                }
            }
        }
    }
    return problems;
}

bool keptJobFileIsGone(const JobStoreRecord& record, JobStoreFileSystem& fs) {
    for (const std::string* place : {&record.payloadPath, &record.claimPath}) {
        if (place->empty()) continue;
        JobStoreEntryKind kind{};
        const std::uint32_t code = fs.entryKind(utf8ToPath(*place), kind);
        if (code == 0 || !isNotFoundError(code)) return false;
    }
    return true;
}

namespace {

// Only the record and its set-aside or unfinished copies: no job file under
// any name, no folder.
bool holdsOnlyRecordFiles(const std::filesystem::path& folder, JobStoreFileSystem& fs) {
    std::vector<JobStoreDirEntry> entries;
    if (fs.listFolder(folder, entries) != 0) return false;
    for (const JobStoreDirEntry& e : entries) {
        if (e.link || !e.kindKnown || e.kind != JobStoreEntryKind::RegularFile) return false;
        if (!isJobMetaFileName(pathToUtf8(e.name))) return false;
    }
    return true;
}

}  // namespace

bool removeKeptJobWithoutFile(const std::filesystem::path& storeRoot, std::string_view jobId, std::string& error,
                              JobStoreFileSystem& fs) {
    error.clear();
    if (!isStoreJobId(jobId)) {
        error = "not a job folder of this program: " + std::string(jobId);
        return false;
    }
    const std::filesystem::path area = recoveryAreaPath(storeRoot);
    std::vector<JobStoreDirEntry> entries;
    const std::uint32_t code = fs.listFolder(area, entries);
    if (code != 0) {
        error = "recovery area cannot be enumerated: " + jobStoreErrorText(code);
        return false;
    }
    const JobStoreDirEntry* entry = nullptr;
    for (const auto& e : entries) {
        if (pathToUtf8(e.name) == jobId) entry = &e;
    }
    if (entry == nullptr) {
        error = pathToUtf8(area / utf8ToPath(std::string(jobId))) + " is not in the job store";
        return false;
    }
    const std::filesystem::path folder = area / entry->name;
    const std::string foreign = foreignAreaEntryReason(*entry);
    if (!foreign.empty()) {
        error = pathToUtf8(folder) + " " + foreign;
        return false;
    }
    // Only what the reader takes for a job without its file: the set-aside
    // record and record files, nothing else in the folder.
    const std::optional<JobStoreRecord> record = readJobStoreRecord(folder, fs);
    const bool setAside = record && record->payloadPath.empty() && record->claimPath.empty();
    if (!record || (!setAside &&
                    !(record->jobId == jobId && keptJobFileIsGone(*record, fs) && holdsOnlyRecordFiles(folder, fs)))) {
        error = pathToUtf8(folder) + " is not a kept job without a job file; it is left as it is";
        return false;
    }
    return removeJobStorePath(folder, error, fs);
}

JobStoreStartupRecovery recoverJobStoreAtStartup(const JobStorePlaces& places, const std::filesystem::path& storeRoot,
                                                 JobStoreFileSystem& fs, const Clock& clock,
                                                 const std::vector<JobStoreDirEntry>* inputListing, bool listRecovery) {
    const std::filesystem::path& inputFolder = places.inputFolder;
    JobStoreStartupRecovery result;
    const LegacyClaimMigration migration = migrateLegacyClaims(inputFolder, storeRoot, fs, clock, inputListing);
    result.migratedCount = migration.migratedCount;
    result.alreadyPresentCount = migration.alreadyPresentCount;
    result.legacyClaimCount = migration.claimFilesHandled;
    result.waitingFileCleared = migration.waitingFileCleared;
    result.migrationMessage = migration.message;
    result.firstError = migration.message;
    std::vector<JobStoreProblem> problems = migration.problems;

    removeEmptyWorkFolders(workAreaPath(storeRoot), fs);
    std::vector<JobStoreProblem> settled;
    for (auto record : listAreaJobs(workAreaPath(storeRoot), problems, fs)) {
        // A run stopped between the job file's move out of the store and the
        // removal of its folder: the record says where the file went.
        const MovedJobSettlement moved = settleMovedJob(storeRoot, record, places, fs);
        if (moved.outcome == MovedJobSettlement::Settled) {
            settled.push_back(
                {moved.filePath.empty() ? workAreaPath(storeRoot) / utf8ToPath(record.jobId) : moved.filePath,
                 moved.message});
            continue;
        }
        bool kept = false;
        if (moved.outcome == MovedJobSettlement::Missing || moved.outcome == MovedJobSettlement::Kept) {
            problems.push_back({recoveryAreaPath(storeRoot) / utf8ToPath(record.jobId), moved.message});
            if (moved.outcome == MovedJobSettlement::Missing) markFileMissing(record);
            kept = true;
        }
        if (record.currentStage == kStageFiscalConfirmed && !kept) {
            record.lifecycleState = JobLifecycleState::Resolved;
        } else {
            record.lifecycleState = JobLifecycleState::Unverified;
            if (record.currentStage.empty() || record.currentStage == kStageClaimed) {
                record.currentStage = std::string(kStageInterrupted);
            }
            // The run ended before the job's outcome was recorded.
            if (record.reasonCode.empty() || record.reasonCode == kStageClaimed) {
                record.reasonCode = std::string(kReasonInterrupted);
                record.reason = waitingReasonFromText(record.reasonCode);
            }
        }
        const JobPromotionResult promotion = promoteJobToRecovery(storeRoot, record, fs);
        if (promotion.complete) {
            ++result.promotedCount;
        } else if (result.firstError.empty()) {
            result.firstError = promotion.message;
        }
        // A damaged record set aside in work: the job now lies in recovery.
        if (promotion.inRecovery) {
            const std::filesystem::path from = workAreaPath(storeRoot) / utf8ToPath(record.jobId);
            for (auto& problem : problems) {
                if (problem.path == from) problem.path = promotion.recoveryDirectory;
            }
        }
    }

    // Jobs promoted or settled just now: recovery changed.
    result.scan =
        inspectWorkArea(storeRoot, {}, fs,
                        listRecovery || result.promotedCount > 0 || !settled.empty() || !result.firstError.empty() ||
                            migration.claimFilesHandled > 0 || migration.migratedCount > 0);
    result.scan.settled = std::move(settled);
    // The listing saw the damaged records it set aside; the inspection
    // after it sees the rest again.
    for (auto& problem : problems) {
        bool known = false;
        for (const auto& p : result.scan.problems) known = known || p.path == problem.path;
        if (!known) result.scan.problems.push_back(std::move(problem));
    }
    if (!result.migrationMessage.empty()) {
        if (result.scan.status == JobStoreScanStatus::Clear) {
            result.scan.path = inputFolder;
            result.scan.message = "legacy INP job state could not be migrated: " + result.migrationMessage;
        }
        result.scan.status = JobStoreScanStatus::Blocked;
        result.scan.reason = "job_store_unavailable";
    }
    if (result.firstError.empty() && result.scan.status == JobStoreScanStatus::Blocked)
        result.firstError = result.scan.message;
    return result;
}

namespace {

void removeTemporariesIn(const std::filesystem::path& folder, TemporaryFileCleanup& result, JobStoreFileSystem& fs) {
    std::vector<JobStoreDirEntry> entries;
    if (fs.listFolder(folder, entries) != 0) return;
    for (const auto& entry : entries) {
        if (!entry.kindKnown || entry.link || entry.kind != JobStoreEntryKind::RegularFile) continue;
        if (!isProgramTemporaryFileName(pathToUtf8(entry.name))) continue;
        const std::filesystem::path path = folder / entry.name;
        const std::uint32_t code = fs.removeFile(path);
        if (code == 0) {
            result.removed.push_back(path);
        } else if (!isNotFoundError(code)) {
            result.failed.push_back({path, "temporary file cannot be removed: " + jobStoreErrorText(code)});
        }
    }
}

}  // namespace

TemporaryFileCleanup removeLeftoverTemporaryFiles(const std::filesystem::path& storeRoot,
                                                  const std::vector<std::filesystem::path>& folders,
                                                  JobStoreFileSystem& fs) {
    TemporaryFileCleanup result;
    std::vector<std::filesystem::path> done;
    auto visit = [&](const std::filesystem::path& folder) {
        if (folder.empty()) return;
        const std::string key = pathToUtf8(folder.lexically_normal());
        for (const auto& d : done) {
            if (pathToUtf8(d) == key) return;
        }
        done.push_back(utf8ToPath(key));
        if (!isFolderAt(fs, folder)) return;
        removeTemporariesIn(folder, result, fs);
    };
    for (const auto& folder : folders) visit(folder);
    for (const auto& area : {workAreaPath(storeRoot), recoveryAreaPath(storeRoot)}) {
        std::vector<JobStoreDirEntry> entries;
        if (!isFolderAt(fs, area) || fs.listFolder(area, entries) != 0) continue;
        for (const auto& entry : entries) {
            // Only the store's own job folders.
            if (!foreignAreaEntryReason(entry).empty()) continue;
            removeTemporariesIn(area / entry.name, result, fs);
        }
    }
    return result;
}

JobStoreClaimBlock findOpenReceiptBlock(const std::vector<JobStoreRecord>& recovery, std::string_view registerEcc) {
    JobStoreClaimBlock block;
    if (!registerEcc.empty()) {
        for (const auto& record : recovery) {
            if (record.expectedEcc == registerEcc && record.lifecycleState == JobLifecycleState::ReceiptOpen) {
                block.kind = ClaimBlockKind::OpenReceipt;
                block.clear = false;
                block.openReceipt = true;
                block.code = "open_receipt";
                block.detail = record.originalInputName;
                return block;
            }
        }
    }
    return block;
}

JobStoreClaimBlock openReceiptBlockForDevice(const JobStoreScan& scan, const std::vector<JobStoreRecord>& recovery,
                                             std::string_view registerEcc) {
    if (scan.status != JobStoreScanStatus::Clear) {
        JobStoreClaimBlock block;
        block.kind = ClaimBlockKind::StoreUnavailable;
        block.clear = false;
        block.code = "job_store_unavailable";
        block.detail = scan.records.empty() ? std::string() : scan.records.front().originalInputName;
        return block;
    }
    return findOpenReceiptBlock(recovery, registerEcc);
}

}  // namespace zlv::core
