#include "core/jobstore/job_store.h"

#include "core/jobstore/input_names.h"
#include "core/util/path.h"
#include "core/util/time_text.h"

namespace zlv::core {

namespace {

void readRecoveryState(JobStoreRecord& record) {
    if (record.lifecycleState == JobLifecycleState::ActiveWork) record.lifecycleState = JobLifecycleState::Unverified;
}

// payloadPath re-pointed into folder under its own file name, claimPath with it.
void movePayloadPathInto(JobStoreRecord& record, const std::filesystem::path& folder) {
    if (record.payloadPath.empty()) return;
    record.payloadPath = pathToUtf8(folder / utf8ToPath(record.payloadPath).filename());
    record.claimPath = record.payloadPath;
}

// Every payload file of work has a twin in recovery with the same digest.
bool recoveryCopyMatches(const std::filesystem::path& work, const std::filesystem::path& recovery,
                         JobStoreFileSystem& fs) {
    std::vector<JobStoreDirEntry> entries;
    if (fs.listFolder(work, entries) != 0) return false;
    for (const auto& entry : entries) {
        if (!entry.kindKnown) return false;
        if (entry.kind != JobStoreEntryKind::RegularFile || isJobMetaFileName(pathToUtf8(entry.name))) continue;
        const std::filesystem::path twin = recovery / entry.name;
        if (!isRegularFileAt(fs, twin)) return false;
        std::string a;
        std::string b;
        std::string error;
        if (!sha256OfFile(work / entry.name, a, error, fs) || !sha256OfFile(twin, b, error, fs) || a != b) {
            return false;
        }
    }
    return true;
}

bool equalUnlessOneEmpty(const std::string& a, const std::string& b) { return a.empty() || b.empty() || a == b; }

bool sameClassification(const JobStoreRecord& given, const JobStoreRecord& kept) {
    return given.reasonCode == kept.reasonCode && given.mutationSafety == kept.mutationSafety &&
           given.datecsCommandCode == kept.datecsCommandCode && given.deviceResultCode == kept.deviceResultCode &&
           given.expectedEcc == kept.expectedEcc &&
           (given.inputSha256.empty() || given.inputSha256 == kept.inputSha256);
}

// Recovery already holds a folder for the job: keep the work copy unless the
// recovery copy is proven to be the same job.
JobPromotionResult reconcileWithRecovery(const std::filesystem::path& work, const std::filesystem::path& recovery,
                                         const JobStoreRecord& given, JobStoreFileSystem& fs) {
    JobPromotionResult result;
    const std::string notThisJob =
        "recovery job directory already exists and does not hold this job: " + pathToUtf8(recovery);
    auto existing = readJobStoreRecord(recovery, fs);
    if (!existing || !recoveryCopyMatches(work, recovery, fs)) {
        result.message = notThisJob;
        return result;
    }
    JobStoreRecord kept = *existing;
    readRecoveryState(kept);
    if (kept.jobId != given.jobId || !equalUnlessOneEmpty(kept.inputSha256, given.inputSha256) ||
        !equalUnlessOneEmpty(kept.expectedEcc, given.expectedEcc)) {
        result.message = "recovery job directory describes a different job: " + pathToUtf8(recovery);
        return result;
    }
    if (!sameClassification(given, kept) && !isUnstartedClaim(given)) {
        if (!isUnstartedClaim(kept)) {
            result.message = "work and recovery hold conflicting classifications for job " + given.jobId;
            return result;
        }
        JobStoreRecord winner = given;
        movePayloadPathInto(winner, recovery);
        winner.lifecycleState = JobLifecycleState::Unverified;
        std::string error;
        if (!writeJobStoreRecord(recovery, winner, error, fs)) {
            result.message = "failed to write the work classification into recovery: " + error;
            result.record = given;
            return result;
        }
        kept = winner;
    }
    result.inRecovery = true;
    result.recoveryDirectory = recovery;
    result.record = kept;
    std::string error;
    if (removeJobStorePath(work, error, fs)) {
        result.complete = true;
    } else {
        result.message = "failed to remove promoted work copy: " + error;
    }
    return result;
}

// The job's folder is in recovery now: write its record there.
JobPromotionResult finishInRecovery(const std::filesystem::path& recovery, const JobStoreRecord& record,
                                    JobStoreFileSystem& fs) {
    JobPromotionResult result;
    result.inRecovery = true;
    result.recoveryDirectory = recovery;
    std::string error;
    if (writeJobStoreRecord(recovery, record, error, fs)) {
        result.complete = true;
    } else {
        result.message = error;
    }
    result.record = record;
    return result;
}

// The work folder is gone but the record still names a payload (a job known
// only by its record): place the payload and the record in recovery.
JobPromotionResult promoteLooseRecord(const std::filesystem::path& recovery, JobStoreRecord record,
                                      JobStoreFileSystem& fs) {
    JobPromotionResult result;
    if (record.payloadPath.empty()) {
        result.message = "work job directory is missing";
        return result;
    }
    std::uint32_t code = fs.createDirectories(recovery);
    if (code != 0) {
        result.message = "failed to create recovery job directory: " + jobStoreErrorText(code);
        return result;
    }
    const std::filesystem::path payload = utf8ToPath(record.payloadPath);
    if (isRegularFileAt(fs, payload)) {
        const std::filesystem::path name =
            record.originalInputName.empty() ? payload.filename() : utf8ToPath(record.originalInputName);
        const std::filesystem::path target = recovery / name;
        code = fs.moveFile(payload, target);
        if (code != 0) {
            result.message = jobStoreErrorText(code);
            return result;
        }
        record.payloadPath = pathToUtf8(target);
        record.claimPath = record.payloadPath;
    }
    return finishInRecovery(recovery, record, fs);
}

}  // namespace

JobClaimResult claimInputFile(const std::filesystem::path& inputFile, const std::filesystem::path& storeRoot,
                              std::string_view inputName, JobStoreFileSystem& fs, const Clock& clock) {
    JobClaimResult result;
    JobStoreRecord& record = result.record;
    record.originalInputName = inputName.empty() ? pathToUtf8(inputFile.filename()) : std::string(inputName);
    JobStoreEntryKind inputKind{};
    if (const std::uint32_t probe = fs.entryKind(inputFile, inputKind); isNotFoundError(probe)) {
        // Seen a moment ago: something else took it first.
        result.lost = true;
        result.error = std::string(kInputFileTakenElsewhere);
        return result;
    } else if (probe != 0 || inputKind != JobStoreEntryKind::RegularFile) {
        result.error = "input file is not a regular file";
        return result;
    }
    // The name becomes a path in the store and a line of "job.meta": it must
    // be a plain name and the record must be storable before anything moves.
    record.sourceInputPath = pathToUtf8(inputFile);
    if (!isPlainFileName(record.originalInputName) || !jobMetaUnstorableKey(record).empty()) {
        result.error = "input file name cannot be kept in the job store: " + record.originalInputName;
        record.sourceInputPath.clear();
        return result;
    }
    record.sourceInputPath.clear();

    const std::string jobId = makeJobId(clock);
    const std::filesystem::path jobFolder = workAreaPath(storeRoot) / jobId;
    std::uint32_t code = fs.createDirectories(jobFolder);
    if (code != 0) {
        result.error = jobStoreErrorText(code);
        result.errorCode = code;
        return result;
    }
    const std::filesystem::path target = jobFolder / utf8ToPath(record.originalInputName);
    code = fs.moveFile(inputFile, target);
    if (code != 0 && !isRegularFileAt(fs, target)) {
        // Only an empty job folder goes: the input must still be where it was.
        JobStoreEntryKind left{};
        const std::uint32_t stillThere = fs.entryKind(inputFile, left);
        if (stillThere == 0 && left == JobStoreEntryKind::RegularFile) fs.removeAll(jobFolder);
        if (isNotFoundError(stillThere) && isNotFoundError(code)) {
            // Gone between the look and the move: the job folder is empty.
            fs.removeAll(jobFolder);
            result.lost = true;
            result.error = std::string(kInputFileTakenElsewhere);
            return result;
        }
        result.error = jobStoreErrorText(code);
        result.errorCode = code;
        return result;
    }
    // A move reported as failed whose target exists took place (only making
    // it durable failed): the job is in the store now and stays there.
    result.moved = true;
    result.jobId = jobId;

    std::string hex;
    std::string hashError;
    if (sha256OfFile(target, hex, hashError, fs)) record.inputSha256 = hex;
    record.jobId = jobId;
    record.payloadPath = pathToUtf8(target);
    record.claimPath = record.payloadPath;
    record.sourceInputPath = pathToUtf8(inputFile);
    record.createdUtc = utcTimestampMsText(clock);
    record.claimedUtc = record.createdUtc;
    record.lifecycleState = JobLifecycleState::ActiveWork;
    record.currentStage = std::string(kStageClaimed);
    record.reasonCode = std::string(kStageClaimed);
    record.reason = waitingReasonFromText(record.reasonCode);

    result.jobDirectory = jobFolder;
    result.payloadPath = target;
    std::string error;
    // Not flushed: the job is safe once the move above is on disk (it flushed
    // the work, job and input folders). Should a crash take this record, the
    // reader rebuilds it from the payload and the start-up pass sends the job
    // to recovery as interrupted: nothing lost, nothing run twice.
    if (writeJobStoreRecordUnflushed(jobFolder, record, error, fs)) {
        result.recordWritten = true;
        result.ok = true;
    } else {
        result.error = error;
    }
    return result;
}

std::string foreignAreaEntryReason(const JobStoreDirEntry& entry) {
    if (!entry.kindKnown) return "cannot be inspected: " + jobStoreErrorText(entry.kindError);
    if (entry.link) return "is a link; the job store writes nothing through it";
    if (entry.kind != JobStoreEntryKind::Directory) return "is not a job folder of this program";
    if (!isStoreJobId(pathToUtf8(entry.name))) return "is not a job folder of this program";
    return {};
}

std::vector<JobStoreRecord> listAreaJobs(const std::filesystem::path& area, JobStoreFileSystem& fs) {
    std::vector<JobStoreProblem> ignored;
    return listAreaJobs(area, ignored, fs);
}

std::vector<JobStoreRecord> listAreaJobs(const std::filesystem::path& area, std::vector<JobStoreProblem>& problems,
                                         JobStoreFileSystem& fs) {
    std::vector<JobStoreRecord> records;
    if (!isFolderAt(fs, area)) return records;
    std::vector<JobStoreDirEntry> entries;
    if (fs.listFolder(area, entries) != 0) return records;
    for (const auto& entry : entries) {
        const std::filesystem::path folder = area / entry.name;
        const std::string foreign = foreignAreaEntryReason(entry);
        if (!foreign.empty()) {
            problems.push_back({folder, foreign});
            continue;
        }
        std::string note;
        if (auto record = readJobStoreRecord(folder, note, fs)) {
            if (record->payloadPath.empty() && record->claimPath.empty()) {
                // A set-aside record without a job file: kept for the
                // operator, and reported at every look.
                problems.push_back(
                    {folder,
                     (note.empty() ? "damaged job record kept as " + std::string(kDamagedJobMetaFileName) : note) +
                         "; no job file"});
            } else if (!note.empty()) {
                problems.push_back({folder, note, true});
            }
            records.push_back(std::move(*record));
            continue;
        }
        std::vector<JobStoreDirEntry> inside;
        if (fs.listFolder(folder, inside) == 0 && inside.empty()) continue;
        bool damagedKept = false;
        for (const auto& e : inside) {
            damagedKept = damagedKept || pathToUtf8(e.name).rfind(kDamagedJobMetaFileName, 0) == 0;
        }
        if (note.empty()) {
            note = damagedKept ? "damaged job record kept as " + std::string(kDamagedJobMetaFileName) + "; no job file"
                               : "holds no job record and not exactly one job file";
        }
        problems.push_back({folder, note});
    }
    return records;
}

bool AreaRecordCache::writeRebuilt(const std::filesystem::path& folder, const std::string& id, Entry& entry,
                                   JobStoreFileSystem& fs) {
    if (unwritable_.count(id) != 0) return false;
    std::string error;
    // Not through writeJobStoreRecord, which would make the folder again
    // had someone removed the job meanwhile. Unflushed: should a crash take
    // it, the record is rebuilt once more.
    const bool written = jobMetaUnstorableKey(*entry.record).empty() &&
                         fs.writeFileUnflushed(jobMetaPath(folder), formatJobMeta(*entry.record), error) &&
                         fs.fileStamp(jobMetaPath(folder), entry.stamp) == 0 && entry.stamp.size != 0;
    if (!written) unwritable_.insert(id);
    return written;
}

std::vector<JobStoreRecord> AreaRecordCache::list(const std::filesystem::path& area, JobStoreFileSystem& fs) {
    if (area != area_) {
        entries_.clear();
        area_ = area;
    }
    std::vector<JobStoreRecord> records;
    std::vector<JobStoreDirEntry> entries;
    if (!isFolderAt(fs, area) || fs.listFolder(area, entries) != 0) {
        entries_.clear();
        return records;
    }
    std::map<std::string, Entry> seen;
    for (const auto& entry : entries) {
        // Only the store's own job folders: a link, or a folder of another
        // name, is left as it is (its record is never set aside or
        // written), as the listing says.
        if (!foreignAreaEntryReason(entry).empty()) continue;
        const std::string id = pathToUtf8(entry.name);
        const std::filesystem::path folder = area / entry.name;
        JobStoreFileStamp stamp;
        // Taken before the read: a write between the two shows at the next call.
        bool stamped = fs.fileStamp(jobMetaPath(folder), stamp) == 0 && stamp.size != 0;
        const auto old = entries_.find(id);
        Entry current;
        if (stamped && old != entries_.end() && old->second.stamp == stamp) {
            current = std::move(old->second);
        } else {
            current.stamp = stamp;
            current.record = readJobStoreRecord(folder, fs);
            if (!stamped && current.record && writesRebuilt_) stamped = writeRebuilt(folder, id, current, fs);
        }
        if (current.record) records.push_back(*current.record);
        if (stamped) seen.emplace(id, std::move(current));
    }
    entries_ = std::move(seen);
    return records;
}

std::vector<JobStoreRecord> listRecoveryJobs(const std::filesystem::path& storeRoot, JobStoreFileSystem& fs) {
    auto records = listAreaJobs(recoveryAreaPath(storeRoot), fs);
    for (auto& record : records) readRecoveryState(record);
    return records;
}

std::optional<JobStoreRecord> findRecoveryJob(const std::filesystem::path& storeRoot, std::string_view jobId,
                                              JobStoreFileSystem& fs) {
    if (!isSafeJobId(jobId)) return std::nullopt;
    auto record = readJobStoreRecord(recoveryAreaPath(storeRoot) / std::string(jobId), fs);
    if (record) readRecoveryState(*record);
    return record;
}

JobPromotionResult promoteJobToRecovery(const std::filesystem::path& storeRoot, JobStoreRecord record,
                                        JobStoreFileSystem& fs) {
    JobPromotionResult result;
    if (!isSafeJobId(record.jobId)) {
        result.message = "job id is not a safe directory name";
        return result;
    }
    readRecoveryState(record);
    const std::filesystem::path work = workAreaPath(storeRoot) / record.jobId;
    const std::filesystem::path recovery = recoveryAreaPath(storeRoot) / record.jobId;
    // Only a work folder known to be missing makes the job a loose record:
    // one that could not be looked at is still there, and its payload must
    // not be moved out from under its record.
    JobStoreEntryKind workKind{};
    const std::uint32_t workCode = fs.entryKind(work, workKind);
    if (workCode != 0 && !isNotFoundError(workCode)) {
        result.message = "cannot inspect work job directory: " + jobStoreErrorText(workCode);
        result.record = record;
        return result;
    }
    if (workCode != 0 || workKind != JobStoreEntryKind::Directory) {
        return promoteLooseRecord(recovery, std::move(record), fs);
    }

    std::string stageError;
    const bool staged = writeJobStoreRecord(work, record, stageError, fs);
    const std::uint32_t areaCode = fs.createDirectories(recoveryAreaPath(storeRoot));
    if (areaCode != 0) {
        result.message = "failed to create recovery area: " + jobStoreErrorText(areaCode);
        result.record = record;
        return result;
    }
    JobStoreEntryKind kind{};
    if (fs.entryKind(recovery, kind) == 0) return reconcileWithRecovery(work, recovery, record, fs);

    const std::uint32_t moveCode = fs.moveFile(work, recovery);
    if (moveCode != 0) {
        result.message = "failed to move work job to recovery: " + jobStoreErrorText(moveCode);
        if (!staged) result.message += "; staging the job record in work also failed: " + stageError;
        result.record = record;
        return result;
    }
    movePayloadPathInto(record, recovery);
    return finishInRecovery(recovery, record, fs);
}

bool removeJobStorePath(const std::filesystem::path& path, std::string& error, JobStoreFileSystem& fs) {
    const std::uint32_t code = fs.removeAll(path);
    if (code == 0) return true;
    error = jobStoreErrorText(code);
    return false;
}

}  // namespace zlv::core
