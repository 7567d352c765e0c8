/*
 * Takes a job file from its claim through to the archive, the error folder, the recovery area or
 * back to the input folder, keeping "job.meta" in step with it. open gives a StoredJob with the
 * payload path, the job folder and the last record, and the later steps work from that handle. The
 * rule behind their order is that the record is written before the action it describes, so that a
 * run stopped in between can be settled from disk. A payload outside the store's two areas has an
 * empty job folder, and its record writes are skipped. Promotions to recovery that failed wait in
 * a PendingPromotions until checkBeforeClaim tries them again.
 */
#include "core/jobstore/job_road.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/jobstore/file_moves.h"
#include "core/jobstore/input_names.h"
#include "core/util/path.h"
#include "core/util/time_text.h"

namespace zlv::core {

namespace {

std::string u8(const std::filesystem::path& p) { return pathToUtf8(p); }

// True only when the file system says that nothing is there; a failing
// query counts as present.
bool knownAbsent(JobStoreFileSystem& fs, const std::filesystem::path& p) {
    JobStoreEntryKind kind;
    const std::uint32_t code = fs.entryKind(p, kind);
    // A denied or failing query gives a code that is not a not-found one, so the answer is false
    // and callers go on treating the job as present.
    return code != 0 && isNotFoundError(code);
}

// False for an id that is not a safe folder name, before any path is built from it; such a job
// counts as possibly still there.
bool workFolderKnownAbsent(JobStoreFileSystem& fs, const std::filesystem::path& storeRoot, const std::string& jobId) {
    return isSafeJobId(jobId) && knownAbsent(fs, workAreaPath(storeRoot) / utf8ToPath(jobId));
}

}  // namespace

// Promotes each remembered record again. A record is dropped once it is in recovery, or once its
// work folder is surely gone and nothing is left to promote; any other stays for the next call.
// True means that there was something to try, even if every attempt failed, and checkBeforeClaim
// takes it as a sign that recovery may have changed.
bool PendingPromotions::retry(const std::filesystem::path& storeRoot, JobStoreFileSystem& fs) {
    if (records_.empty()) return false;
    for (auto it = records_.begin(); it != records_.end();) {
        const JobPromotionResult r = promoteJobToRecovery(storeRoot, it->second, fs);
        if (r.inRecovery || workFolderKnownAbsent(fs, storeRoot, it->first)) {
            it = records_.erase(it);
        } else {
            ++it;
        }
    }
    return true;
}

// The folder two levels above the file must be this store's work or recovery area. For example
// root/work/job-1-2/a.txt gives root/work/job-1-2, while root/work/a.txt has root as its area and
// gives an empty path. The other methods read an empty path as a job outside the store.
std::filesystem::path JobStore::jobFolderOf(const std::filesystem::path& payload) const {
    const std::filesystem::path folder = payload.parent_path();
    const std::filesystem::path area = folder.parent_path();
    if (folder.empty() || area.empty()) return {};
    const std::string areaText = normalizePathForComparison(area);
    if (areaText == normalizePathForComparison(workAreaPath(root_)) ||
        areaText == normalizePathForComparison(recoveryAreaPath(root_))) {
        return folder;
    }
    return {};
}

JobClaimResult JobStore::claim(const std::filesystem::path& inputFile, std::string_view inputName) {
    return claimInputFile(inputFile, root_, inputName, fs_, clock_);
}

bool JobStore::inputFolderPresent(const std::filesystem::path& inputFolder) {
    return !inputFolder.empty() && isFolderAt(fs_, inputFolder);
}

InputFolderListing JobStore::listInput(const std::filesystem::path& inputFolder) {
    InputFolderListing listing;
    listing.listed = fs_.listFolder(inputFolder, listing.entries) == 0;
    // A listing that failed half-way must not pass for a whole one; listed tells a failure from an
    // empty folder.
    if (!listing.listed) listing.entries.clear();
    return listing;
}

// Collects paths from three sources: the work records the caller already read, the recovery
// records that are neither resolved nor given up, and the claim files lying in the input folder.
// Duplicates are not removed, so a file that is both recorded and listed as a claim appears twice.
std::vector<std::filesystem::path> JobStore::unfinishedJobFiles(const std::vector<JobStoreRecord>& workRecords,
                                                                const std::filesystem::path& inputFolder,
                                                                const std::filesystem::path& except) {
    std::vector<std::filesystem::path> list;
    // One path for a record, the most exact one known: the payload, else the claim path, else the
    // job's folder, so that a job without its file still counts.
    auto addRecord = [&](const JobStoreRecord& r, const std::filesystem::path& area) {
        if (!r.payloadPath.empty()) {
            list.push_back(utf8ToPath(r.payloadPath));
        } else if (!r.claimPath.empty()) {
            list.push_back(utf8ToPath(r.claimPath));
        } else if (isSafeJobId(r.jobId)) {
            list.push_back(area / utf8ToPath(r.jobId));
        }
    };
    for (const JobStoreRecord& r : workRecords) addRecord(r, workAreaPath(root_));
    for (JobStoreRecord r : listAreaJobs(recoveryAreaPath(root_), fs_)) {
        if (r.lifecycleState == JobLifecycleState::ActiveWork) r.lifecycleState = JobLifecycleState::Unverified;
        if (r.lifecycleState == JobLifecycleState::AbandonedToError ||
            r.lifecycleState == JobLifecycleState::Resolved) {
            continue;
        }
        addRecord(r, recoveryAreaPath(root_));
    }
    for (const std::filesystem::path& claim : listClaimFiles(inputFolder, fs_)) list.push_back(claim);
    if (!except.empty()) {
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const std::filesystem::path& p) {
                                      // Equal spellings settle it at once; pathsEqual, which is
                                      // given the file system, is asked only when the texts
                                      // differ.
                                      return u8(p) == u8(except) || pathsEqual(p, except, fs_);
                                  }),
                   list.end());
    }
    return list;
}

// Gives the first match in the order of the list, so one job at most comes out of a call. It works
// on copies and changes nothing on disk.
std::optional<JobStoreRecord> JobStore::blockedJobToRecheckAmong(const std::vector<JobStoreRecord>& recovery) {
    for (JobStoreRecord r : recovery) {
        if (r.lifecycleState == JobLifecycleState::ActiveWork) r.lifecycleState = JobLifecycleState::Unverified;
        // Never run a job twice: a resolved or given-up record, or one whose
        // receipt was already confirmed, stays where it is.
        if (r.lifecycleState == JobLifecycleState::Resolved ||
            r.lifecycleState == JobLifecycleState::AbandonedToError || r.currentStage == kStageFiscalConfirmed) {
            continue;
        }
        // Reason and reason code are separate fields of the record, and either one is enough.
        if (r.reason == WaitingReason::MevBlocked72h || r.reasonCode == "mev_blocked_72h") return r;
    }
    return std::nullopt;
}

// Both conditions must hold: the record matches this register, and its opening command was refused
// for the Z report, so nothing that could print was sent. The order of the list is kept.
std::vector<JobStoreRecord> JobStore::jobsKeptForZReportAmong(const std::vector<JobStoreRecord>& recovery,
                                                              std::string_view ecc) {
    std::vector<JobStoreRecord> kept;
    for (const JobStoreRecord& r : recovery) {
        if (matchesDevice(r, ecc) && refusedForDueZReport(r)) kept.push_back(r);
    }
    return kept;
}

std::vector<JobStoreRecord> JobStore::listRecovery(AreaRecordCache& cache) {
    cache.setWritesRebuiltRecords(true);
    std::vector<JobStoreRecord> records = cache.list(recoveryAreaPath(root_), fs_);
    for (JobStoreRecord& r : records) {
        // No run is working on a job in recovery, so an active state left in its record is shown
        // as unverified. Only the returned copies change here.
        if (r.lifecycleState == JobLifecycleState::ActiveWork) r.lifecycleState = JobLifecycleState::Unverified;
    }
    return records;
}

// Applies the verdict of one receipt check to the recovery jobs that match the register, with one
// entry for each. A job whose receipt closed incomplete goes to the error folder, a changed state
// is written to its record, and an unchanged one is left alone. A failure is noted in the job's
// own entry and does not stop the others.
std::vector<ReceiptCheckEntry> JobStore::applyReceiptCheck(std::string_view ecc, PreservedReceiptVerdict verdict,
                                                           const std::filesystem::path& errorFolder,
                                                           const std::filesystem::path& inputFolder) {
    std::vector<ReceiptCheckEntry> entries;
    // Without a register number or a finished check, or with another register connected, the
    // verdict says nothing about these jobs, so no record is touched.
    if (ecc.empty() || verdict == PreservedReceiptVerdict::NotChecked ||
        verdict == PreservedReceiptVerdict::DeviceMismatch) {
        return entries;
    }
    for (const JobStoreRecord& record : listRecoveryJobs(root_, fs_)) {
        if (!matchesDevice(record, ecc)) continue;
        ReceiptCheckEntry entry;
        entry.jobId = record.jobId;
        entry.inputName = record.originalInputName;
        entry.classification = classifyForDevice(record, ecc, verdict);
        JobStoreRecord copy = record;
        copy.lifecycleState = entry.classification.state;
        if (entry.classification.closedReceiptIncomplete) {
            entry.step = ReceiptCheckEntry::MovedToError;
            entry.written = true;
            // Replaces the state the classification gave. Given up is a state that
            // unfinishedJobFiles and blockedJobToRecheckAmong both pass over.
            copy.lifecycleState = JobLifecycleState::AbandonedToError;
            const JobCleanupResult moved = cleanupFinishedJob(copy, errorFolder, root_, inputFolder, fs_);
            // All three must hold: a file that was moved but left something behind is reported as
            // not succeeded, with the reason in detail.
            entry.succeeded = moved.moved && moved.waitingCleared && moved.complete;
            entry.detail = moved.message;
        } else if (copy.lifecycleState == record.lifecycleState) {
            // The same answer a second time causes no write.
            entry.succeeded = true;
        } else {
            entry.written = true;
            std::string error;
            // The id is tested first, so an unsafe one never becomes part of a path. The writer is
            // then not called and leaves no error text, which is why one is supplied below.
            entry.succeeded = isSafeJobId(record.jobId) &&
                              writeJobStoreRecord(recoveryAreaPath(root_) / utf8ToPath(record.jobId), copy, error, fs_);
            if (!entry.succeeded && error.empty()) error = "unsafe job id";
            entry.detail = error;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The payload path wins over the claim path when both are recorded. A folder or a missing file
// under that name gives none.
std::optional<std::filesystem::path> JobStore::keptJobFile(const JobStoreRecord& record) {
    std::filesystem::path payload = utf8ToPath(!record.payloadPath.empty() ? record.payloadPath : record.claimPath);
    if (!isRegularFileAt(fs_, payload)) return std::nullopt;
    return payload;
}

// Makes the output folders and picks the result file's path. With unique names on, stem "a", no
// date and time and the extension ".txt", the names tried are a.txt, a_001.txt and so on up to
// a_999.txt. The name is only looked up, not reserved.
std::filesystem::path JobStore::prepareOutputs(const JobOutputs& outputs) {
    const std::filesystem::path& folder = outputs.name.outputFolder;
    // A folder that cannot be made shows when the result is written.
    if (!folder.empty()) fs_.createDirectories(folder);
    if (!outputs.errorFolder.empty()) fs_.createDirectories(outputs.errorFolder);
    const OutputNameParts name = makeOutputNameParts(outputs.name);
    const std::string& stem = name.stem;
    const std::string ext = normalizeExtension(outputs.name.outputExtension);
    const std::string extension = name.dateTime + ext;
    // Worked out before anything is sent, and always a name the file system
    // keeps: a long job name's stem is shortened, never the date and time,
    // the number or the extension.
    const std::filesystem::path plain = folder / utf8ToPath(fitFileName(stem, extension));
    // A name is taken by anything that has it, a link that points nowhere
    // included: the result file is never written through a link.
    auto taken = [this](const std::filesystem::path& path) {
        bool present = false;
        // A query that fails counts as free here, whereas alreadyConfirmedFor counts it as taken.
        return fs_.entryPresent(path, present) == 0 && present;
    };
    if (!outputs.uniqueNames || !taken(plain)) return plain;
    for (int n = 1; n <= 999; ++n) {
        // The longest suffix, "_999", needs 4 characters and the terminator, so 8 bytes are enough
        // for the whole range of n.
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, "_%03d", n);
        const std::filesystem::path candidate = folder / utf8ToPath(fitFileName(stem, name.dateTime + suffix + ext));
        if (!taken(candidate)) return candidate;
    }
    return plain;
}

// A job in the store takes its id from its folder's name; a file outside it gets a new one from
// the clock. The record stays empty when there is no folder or nothing readable in it, and the
// later steps then start from a default record.
StoredJob JobStore::open(const std::filesystem::path& payload, std::string_view inputName) {
    StoredJob job;
    job.inputName = std::string(inputName);
    job.payload = payload;
    job.folder = jobFolderOf(payload);
    job.jobId = !job.folder.empty() ? u8(job.folder.filename()) : makeJobId(clock_);
    if (!job.folder.empty()) job.record = readJobStoreRecord(job.folder, fs_);
    return job;
}

// Has to succeed before the first fiscal command goes out, because from then on only this record
// tells that the register may have printed. The handle gets the new record only after the write,
// so on failure job.record is unchanged.
bool JobStore::markAboutToSend(StoredJob& job, std::string_view deviceNumber, std::string& error) {
    if (job.folder.empty()) return true;  // no record outside the store
    JobStoreRecord record = job.record.value_or(JobStoreRecord{});
    record.jobId = job.jobId;
    if (record.originalInputName.empty()) record.originalInputName = job.inputName;
    record.payloadPath = u8(job.payload);
    // The first claim path and input name are kept once recorded; the payload path is renewed on
    // each call.
    if (record.claimPath.empty()) record.claimPath = record.payloadPath;
    record.lifecycleState = JobLifecycleState::ActiveWork;
    record.mutationSafety = MutationSafety::MutationMayHaveStarted;
    record.currentStage = std::string(kStageFiscalCommandAboutToBeSent);
    if (!deviceNumber.empty()) record.expectedEcc = std::string(deviceNumber);
    if (!writeJobStoreRecordUnflushed(job.folder, record, error, fs_)) {
        if (error.empty()) error = "job record write failed";
        return false;
    }
    job.record = std::move(record);
    return true;
}

// Writes why the job waits over its existing record and promotes it to recovery. If that fails,
// the record is remembered for a retry and blockedPath names the job's work folder. Fields not set
// here, such as the source path, carry over from the earlier record.
JobKeepResult JobStore::keepForOperator(StoredJob& job, const JobKeeping& keeping, PendingPromotions& pending) {
    JobKeepResult result;
    // A job that waits leaves no final result file behind.
    if (!keeping.resultFileToRemove.empty()) fs_.removeFile(keeping.resultFileToRemove);

    JobStoreRecord record = job.record.value_or(JobStoreRecord{});
    record.reasonCode = keeping.reasonCode;
    record.reason = waitingReasonFromText(keeping.reasonCode);
    record.originalInputName = job.inputName;
    record.claimPath = u8(job.payload);
    record.payloadPath = u8(job.payload);
    record.inputFolder = keeping.inputFolder;
    record.jobId = !job.jobId.empty() ? job.jobId : keeping.resultJobId;
    record.slipNumber = keeping.slipNumber;
    record.zReportNumber = keeping.zReportNumber;
    record.intendedPaymentCode = keeping.intendedPaymentCode;
    record.intendedPaymentCombined = keeping.intendedPaymentCombined;
    // Both codes are optional: without a new answer, the one from the earlier record stays.
    if (keeping.deviceResultCode) record.deviceResultCode = std::to_string(*keeping.deviceResultCode);
    if (keeping.commandCode) record.datecsCommandCode = std::to_string(*keeping.commandCode);
    record.expectedEcc = keeping.expectedEcc;
    record.mutationSafety = keeping.mutationSafety;
    record.currentStage = keeping.reasonCode;
    record.lifecycleState = JobLifecycleState::Unverified;
    if (record.createdUtc.empty()) record.createdUtc = utcTimestampMsText(clock_);
    record.claimedUtc = record.createdUtc;
    // Hashed only when no earlier step did it. A file that cannot be read leaves the hash empty
    // and does not stop the job from being kept.
    if (record.inputSha256.empty()) {
        std::string hex;
        std::string error;
        if (sha256OfFile(job.payload, hex, error, fs_)) record.inputSha256 = hex;
    }

    const JobPromotionResult promoted = promoteJobToRecovery(root_, record, fs_);
    if (promoted.inRecovery) {
        // An earlier attempt for the same job may still be remembered; retried later, it would
        // promote an outdated record.
        pending.forget(record.jobId);
        result.kept = true;
    } else {
        result.error = promoted.message;
        result.blockedPath = workAreaPath(root_) / utf8ToPath(record.jobId);
        // Not remembered when the work folder is surely gone, since a retry would have nothing to
        // move. If that cannot be found out, the record is remembered.
        if (!workFolderKnownAbsent(fs_, root_, record.jobId)) pending.remember(record);
    }
    job.record = promoted.inRecovery ? promoted.record : record;

    // Removed whether or not the promotion worked, and a failure here is reported apart from kept.
    if (!removeWaitingJobFile(utf8ToPath(keeping.inputFolder), result.sidecarError, fs_)) {
        result.sidecarCleared = false;
    }
    return result;
}

namespace {

// The record of a printed job: resolved, with where its file goes (none
// when it is deleted).
void confirmRecord(JobStoreRecord& record, const JobFinalisation& f, const std::filesystem::path& archivedTo) {
    record.currentStage = std::string(kStageFiscalConfirmed);
    record.lifecycleState = JobLifecycleState::Resolved;
    // The empty text is written too, so that no destination from an earlier step, such as a
    // put-back, stays in the record of a deleted file.
    record.evidenceRef = f.archive ? u8(archivedTo) : std::string();
    if (!f.deviceNumber.empty()) record.expectedEcc = f.deviceNumber;
}

// The record already says what finalising would write: the disposition
// asked for, to a name of the archive folder that is still free.
bool alreadyConfirmedFor(const JobStoreRecord& record, const JobFinalisation& f, JobStoreFileSystem& fs) {
    // Lets finalise reuse the record confirmBeforeAnswer flushed, and so skip a second write. Any
    // difference in stage, state, register number, disposition, folder or free name gives false,
    // and finalise then confirms anew.
    if (record.currentStage != kStageFiscalConfirmed || record.lifecycleState != JobLifecycleState::Resolved) {
        return false;
    }
    if (!f.deviceNumber.empty() && record.expectedEcc != f.deviceNumber) return false;
    if (!f.archive) return record.evidenceRef.empty();
    const std::filesystem::path target = utf8ToPath(record.evidenceRef);
    // With the archive folder "arch", a recorded "arch/a.txt" fits, while "old/a.txt" does not and
    // a new name is chosen.
    if (record.evidenceRef.empty() || u8(target.parent_path()) != u8(f.archiveFolder)) return false;
    // Starts as taken, and a failed query also ends in false, so a recorded name is reused only
    // when it is known to be free.
    bool present = true;
    return fs.entryPresent(target, present) == 0 && !present;
}

}  // namespace

// Run before the result file is written: it fixes where the job's file will go and stores that
// with the printed state. The record is read from disk again instead of taken from the handle, and
// a missing one stops the step.
bool JobStore::confirmBeforeAnswer(StoredJob& job, const JobFinalisation& f, std::string& error) {
    error.clear();
    if (job.folder.empty()) return true;  // no record outside the store
    std::optional<JobStoreRecord> record = readJobStoreRecord(job.folder, fs_);
    if (!record) {
        error = "internal job record is missing before the result file";
        return false;
    }
    std::filesystem::path archivedTo;
    // No free name gives an empty path. The reference is then empty as well, alreadyConfirmedFor
    // rejects it, and finalise looks for a name again.
    if (f.archive) archivedTo = uniqueDestinationName(f.archiveFolder, utf8ToPath(job.inputName), fs_);
    confirmRecord(*record, f, archivedTo);
    // Flushed: the result file that follows must never outlive it.
    if (!writeJobStoreRecord(job.folder, *record, error, fs_)) {
        if (error.empty()) error = "job record write failed";
        return false;
    }
    job.record = std::move(record);
    return true;
}

// Finishes a printed job in a fixed order: confirmed record, waiting-job file, archive move or
// deletion, job folder, then folders under the run's own id. The first failure ends it with the
// step in failedAt, and the later steps are not tried. The file therefore stays put until the
// record says where it goes.
JobFinaliseResult JobStore::finalise(const StoredJob& job, const JobFinalisation& f) {
    JobFinaliseResult result;
    auto fail = [&](JobFinaliseStep step, const std::filesystem::path& path, std::string error) {
        result.failedAt = step;
        result.path = path;
        result.error = std::move(error);
        return result;
    };
    std::optional<JobStoreRecord> record;
    if (!job.folder.empty()) record = readJobStoreRecord(job.folder, fs_);
    const bool confirmedAlready = record && alreadyConfirmedFor(*record, f, fs_);
    if (f.archive) {
        // The name the record written before the answer gave, while it is
        // free; else whatever takes the plain name (a file, a folder, a
        // link, a pipe), the next free name of the series.
        result.archivedTo = confirmedAlready ? utf8ToPath(record->evidenceRef)
                                             : uniqueDestinationName(f.archiveFolder, utf8ToPath(job.inputName), fs_);
    }
    if (!job.folder.empty() && !confirmedAlready) {
        std::string error;
        if (!record) {
            error = "internal job record is missing before successful finalization";
        } else {
            // Where the file goes (none when it is deleted): a run stopped
            // after the move finds the job settled there.
            confirmRecord(*record, f, result.archivedTo);
            // Not flushed: a job with a result file had its confirmed record
            // flushed before it (confirmBeforeAnswer); a crash that takes
            // this one leaves that record, or for a job without a result
            // file its earlier one, so the job goes to recovery for the
            // operator; it is never run again automatically.
            if (writeJobStoreRecordUnflushed(job.folder, *record, error, fs_)) error.clear();
            else if (error.empty())
                error = "job record write failed";
        }
        if (!error.empty()) return fail(JobFinaliseStep::RecordWrite, job.folder, error);
    }
    {
        std::string error;
        // Done ahead of the move, so that a failure here leaves the payload in its job folder.
        if (!removeWaitingJobFile(f.inputFolder, error, fs_)) {
            return fail(JobFinaliseStep::WaitingSidecar, f.inputFolder / kWaitingJobFileName, error);
        }
    }
    // Used for the steps that act on the job's file: unlike fail, it also keeps the folder, the
    // target and the numeric code.
    auto dispositionFailed = [&](JobFinaliseStep step, const std::filesystem::path& folder,
                                 const std::filesystem::path& target, std::uint32_t code) {
        result.failedAt = step;
        result.folder = folder;
        result.target = target;
        result.errorCode = code;
        result.error = jobStoreErrorText(code);
        return result;
    };
    if (f.archive) {
        const std::uint32_t created = fs_.createDirectories(f.archiveFolder);
        if (created != 0) {
            return dispositionFailed(JobFinaliseStep::ArchiveFolder, f.archiveFolder,
                                     f.archiveFolder / utf8ToPath(job.inputName), created);
        }
        // The series of names had no free one left, so nothing is moved.
        if (result.archivedTo.empty()) {
            return dispositionFailed(JobFinaliseStep::ArchiveMove, f.archiveFolder,
                                     f.archiveFolder / utf8ToPath(job.inputName), kErrorNoFreeDestinationName);
        }
        // The name was free when looked up, but something may have taken it since; the move then
        // fails instead of replacing it.
        const std::uint32_t code = fs_.moveFileNoReplace(job.payload, result.archivedTo);
        if (code != 0) return dispositionFailed(JobFinaliseStep::ArchiveMove, f.archiveFolder, result.archivedTo, code);
    } else {
        const std::uint32_t code = fs_.removeFile(job.payload);
        if (code != 0) return dispositionFailed(JobFinaliseStep::Delete, f.inputFolder, job.payload, code);
    }
    std::string error;
    // Comes only after the payload has left, because the folder goes together with what is in it.
    if (!job.folder.empty() && !removeJobStorePath(job.folder, error, fs_)) {
        return fail(JobFinaliseStep::WorkCleanup, job.folder, error);
    }
    // The run's id can differ from the job folder's name. It is checked before it becomes part of
    // a path that is removed.
    if (!f.resultJobId.empty() && isSafeJobId(f.resultJobId)) {
        const std::filesystem::path id = utf8ToPath(f.resultJobId);
        if (!f.archive) {
            const std::filesystem::path work = workAreaPath(root_) / id;
            if (!removeJobStorePath(work, error, fs_)) {
                return fail(JobFinaliseStep::WorkCleanup, work, error);
            }
        }
        const std::filesystem::path recovery = recoveryAreaPath(root_) / id;
        if (!removeJobStorePath(recovery, error, fs_)) {
            return fail(JobFinaliseStep::RecoveryCleanup, recovery, error);
        }
    }
    return result;
}

// Builds the failure record and leaves the move itself to cleanupBridgeJob. Two ids are in play:
// the job folder's own and the run's resultJobId, whose folders are removed only once the file has
// moved.
JobCleanupResult JobStore::moveToError(const StoredJob& job, const std::filesystem::path& errorFolder,
                                       const std::string& inputFolder, const std::string& resultJobId,
                                       std::string_view reasonCode, MutationSafety mutationSafety) {
    JobStoreRecord record = job.record.value_or(JobStoreRecord{});
    record.originalInputName = job.inputName;
    record.claimPath = u8(job.payload);
    // A file outside the store has no payload in a job folder, so only its claim path is recorded.
    record.payloadPath = job.folder.empty() ? std::string() : u8(job.payload);
    record.jobId = !job.folder.empty() ? job.jobId : resultJobId;
    record.inputFolder = inputFolder;
    // What the record says should the run stop before the job's folder is
    // gone: why the job failed and whether anything may have printed.
    if (!reasonCode.empty()) {
        record.reasonCode = std::string(reasonCode);
        record.reason = waitingReasonFromText(record.reasonCode);
        record.currentStage = record.reasonCode;
    }
    // Set even when no reason code is given, in which case the earlier reason and stage stay.
    record.mutationSafety = mutationSafety;
    record.lifecycleState = JobLifecycleState::Unverified;
    JobCleanupResult cleanup = cleanupBridgeJob(record, errorFolder, root_, fs_);
    // Asked only after a failed move, to tell a missing error folder from other causes.
    if (!cleanup.moved) cleanup.destinationFolderMissing = !isFolderAt(fs_, errorFolder);
    if (cleanup.moved && !resultJobId.empty() && resultJobId != record.jobId && isSafeJobId(resultJobId)) {
        // The run's own id, when it differs from the job's folder.
        std::string error;
        if (!removeJobStorePath(workAreaPath(root_) / utf8ToPath(resultJobId), error, fs_) ||
            !removeJobStorePath(recoveryAreaPath(root_) / utf8ToPath(resultJobId), error, fs_)) {
            // The move stands and moved stays true; only completeness is withdrawn, and the text
            // is added after any earlier message.
            cleanup.complete = false;
            if (!cleanup.message.empty()) cleanup.message += "; ";
            cleanup.message += "work cleanup failed: " + error;
        }
    }
    return cleanup;
}

// Returns an unsent job's file to the input folder under its original name: look at the target,
// write the record, move the file, remove the job folder. A failure in one of the first three
// leaves the file where it is and gives the reason.
JobPutBackResult JobStore::putBack(const StoredJob& job, const std::filesystem::path& inputFolder) {
    JobPutBackResult result;
    result.target = inputFolder / utf8ToPath(job.inputName);
    JobStoreEntryKind kind{};
    const std::uint32_t queried = fs_.entryKind(result.target, kind);
    // Only a clear not-found lets the put-back go on; a query that fails otherwise could hide a
    // file under that name.
    if (queried != 0 && !isNotFoundError(queried)) {
        result.reason = "cannot inspect original input path: " + jobStoreErrorText(queried);
        return result;
    }
    if (queried == 0) {
        result.reason = "original input path already exists; claimed payload kept in internal work store";
        return result;
    }
    if (!job.folder.empty()) {
        // The record first says where the file goes: a run stopped after the
        // move finds it back in the input folder, not a record without it.
        JobStoreRecord record = job.record.value_or(JobStoreRecord{});
        record.jobId = job.jobId;
        if (record.originalInputName.empty()) record.originalInputName = job.inputName;
        record.payloadPath = u8(job.payload);
        if (record.claimPath.empty()) record.claimPath = record.payloadPath;
        record.evidenceRef = u8(result.target);
        // What is known: nothing was sent. Should the put-back fail or the
        // run stop, the job is kept as one that printed nothing.
        record.reasonCode = std::string(kReasonPutBackNotSent);
        record.reason = waitingReasonFromText(record.reasonCode);
        record.currentStage = record.reasonCode;
        record.mutationSafety = MutationSafety::NoMutationOccurred;
        record.lifecycleState = JobLifecycleState::Unverified;
        std::string error;
        // This is the flushing write, because the file leaves the job folder next and the record
        // must already name its destination.
        if (!writeJobStoreRecord(job.folder, record, error, fs_)) {
            result.reason = "job record could not be written before the put-back: " + error;
            return result;
        }
    }
    // Never over a file that arrived meanwhile under the same name.
    const std::uint32_t code = fs_.moveFileNoReplace(job.payload, result.target);
    if (code != 0) {
        result.reason = "cannot restore claimed input to original path: " + jobStoreErrorText(code);
        return result;
    }
    result.restored = true;
    // The file is back by now, so restored stays true even if the folder cannot be removed; that
    // failure has its own fields.
    if (!job.folder.empty() && !removeJobStorePath(job.folder, result.cleanupError, fs_)) result.cleanedUp = false;
    return result;
}

// Prepares the store for the next claim. With a current job folder it only inspects the work area
// and returns, so the pass that promotes jobs left in work does not run while a job is in hand.
JobStoreCheck JobStore::checkBeforeClaim(const JobStorePlaces& places, const std::filesystem::path& currentJobFolder,
                                         PendingPromotions& pending, const std::vector<JobStoreDirEntry>* inputListing,
                                         bool listRecovery) {
    JobStoreCheck check;
    if (!currentJobFolder.empty()) {
        check.scan = inspectWorkArea(root_, currentJobFolder, fs_);
        return check;
    }
    // Tried before the start-up pass, since a retry makes that pass list recovery even when the
    // caller did not ask for it. The flag is only ever raised afterwards, never cleared.
    check.recoveryWritten = pending.retry(root_, fs_);
    JobStoreStartupRecovery startup =
        recoverJobStoreAtStartup(places, root_, fs_, clock_, inputListing, listRecovery || check.recoveryWritten);
    // Jobs left in work promoted, legacy claims migrated, or a step of
    // either that failed half-way: recovery may hold what it did not.
    if (startup.promotedCount > 0 || startup.migratedCount > 0 || startup.alreadyPresentCount > 0 ||
        startup.legacyClaimCount > 0 || !startup.firstError.empty()) {
        check.recoveryWritten = true;
    }
    check.scan = std::move(startup.scan);
    return check;
}

}  // namespace zlv::core
