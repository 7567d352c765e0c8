#pragma once
// The road of one job through the store, one operation per step: claim the
// input file, mark it about to send, keep it for the operator, finalise it
// (archive or delete), send it to the error folder, put a refused one back,
// and the store check before each claim with the start-up pass; besides,
// the looks the caller needs around them (the input listing, a job's result
// path, the kept jobs to run again, the unfinished jobs' files). Each step
// owns its folder layout, record fields and file calls, all through the
// store's file system, so a test that fails or stops any call of it reaches
// the whole road. The caller decides which step a job takes; it holds the
// job as a StoredJob and never reads or writes its record itself.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/output_name.h"
#include "core/jobstore/job_record.h"
#include "core/jobstore/job_store.h"
#include "core/jobstore/job_store_recovery.h"
#include "core/util/clock.h"

namespace zlv::core {

// One job on its road: where its file lies and its record as the store last
// read or wrote it.
struct StoredJob {
    std::string jobId;
    std::string inputName;          // the file's name in the input folder
    std::filesystem::path folder;   // work/<id> or recovery/<id>; empty when the file lies outside the store
    std::filesystem::path payload;  // the job file
    std::optional<JobStoreRecord> record;
};

// The promotions to recovery that failed: tried again before each claim
// until the job is in recovery or its work folder is known to be gone. One
// owner, under its store lock.
class PendingPromotions {
public:
    bool empty() const { return records_.empty(); }
    // Tries each again; true when there was any to try (recovery was written to).
    bool retry(const std::filesystem::path& storeRoot, JobStoreFileSystem& fs);
    void remember(const JobStoreRecord& record) { records_[record.jobId] = record; }
    void forget(const std::string& jobId) { records_.erase(jobId); }

private:
    std::map<std::string, JobStoreRecord> records_;
};

// What a job that waits for the operator is kept with: why, whether the
// register may have been changed, and the facts of its run.
struct JobKeeping {
    std::string reasonCode;
    MutationSafety mutationSafety = MutationSafety::Unknown;
    std::string inputFolder;  // as configured (UTF-8), written into the record
    std::string resultJobId;  // the run's job id, when the job has none of its own
    std::string slipNumber;
    std::string zReportNumber;
    std::string intendedPaymentCode;
    bool intendedPaymentCombined = false;
    std::optional<std::int32_t> deviceResultCode;
    std::optional<std::int32_t> commandCode;
    std::string expectedEcc;
    // A result file the run wrote that must not stay behind; empty: none.
    std::filesystem::path resultFileToRemove;
};

struct JobKeepResult {
    bool kept = false;                  // record written and the job in recovery
    std::filesystem::path blockedPath;  // the work folder, when not kept
    std::string error;                  // why not kept
    bool sidecarCleared = true;         // the input folder's waiting-job sidecar is gone
    std::string sidecarError;
};

// What finalising a printed job does with its file.
struct JobFinalisation {
    std::string deviceNumber;  // the register's ECC, recorded when known
    std::filesystem::path inputFolder;
    bool archive = false;  // else the file is deleted
    std::filesystem::path archiveFolder;
    std::string resultJobId;  // the run's job id: that id's folders go too
};

enum class JobFinaliseStep : std::int32_t {
    Done = 0,
    RecordWrite = 1,      // the "fiscal_confirmed" record
    WaitingSidecar = 2,   // the input folder's legacy sidecar
    ArchiveFolder = 3,    // creating the archive folder
    ArchiveMove = 4,      // moving the file into it
    Delete = 5,           // deleting the file
    WorkCleanup = 6,      // removing the job's folder in work
    RecoveryCleanup = 7,  // removing its folder in recovery
};

struct JobFinaliseResult {
    JobFinaliseStep failedAt = JobFinaliseStep::Done;
    bool ok() const { return failedAt == JobFinaliseStep::Done; }
    std::filesystem::path path;        // what the failing step worked on
    std::filesystem::path folder;      // the archive or input folder of a failed disposition
    std::filesystem::path target;      // the file's target of a failed disposition
    std::string error;                 // the failing step's text
    std::uint32_t errorCode = 0;       // the system's code of a failed disposition
    std::filesystem::path archivedTo;  // where the file went when archived
};

// The put-back of a job the register refused before anything was sent.
struct JobPutBackResult {
    bool restored = false;  // the file is back in the input folder
    std::filesystem::path target;
    std::string reason;     // why it was not restored
    bool cleanedUp = true;  // the job's folder went with it
    std::string cleanupError;
};

// Where a job's result goes.
struct JobOutputs {
    OutputNameRequest name;   // the result file's stem (makeOutputFileName); its folder is the output folder
    bool uniqueNames = true;  // a taken name gets the first free "_NNN" variant
    std::filesystem::path errorFolder;
};

// One look at the input folder.
struct InputFolderListing {
    bool listed = false;  // the folder could be listed
    std::vector<JobStoreDirEntry> entries;
};

// The store check before a claim.
struct JobStoreCheck {
    JobStoreScan scan;
    bool recoveryWritten = false;  // the check may have written in recovery (promotions, migrations)
};

// What a read-only receipt check of the connected register did to one kept
// job (JobStore::applyReceiptCheck).
struct ReceiptCheckEntry {
    enum Step { StateWritten, MovedToError };
    std::string jobId;
    std::string inputName;
    Step step = StateWritten;
    RecoveryClassification classification;
    bool written = false;    // the record (or the job's move) was asked for: its state changed
    bool succeeded = false;  // the state is on disk, or the job went to the error folder
    std::string detail;      // why not
};

// The store as one caller sees it: its root, file system and clock. Cheap to
// make for each step; it holds no job.
class JobStore {
public:
    explicit JobStore(std::filesystem::path root, JobStoreFileSystem& fs = jobStoreFileSystem(),
                      const Clock& clock = systemClock())
        : root_(std::move(root)), fs_(fs), clock_(clock) {}

    const std::filesystem::path& root() const { return root_; }

    // The folder of a job file of the form area/<id>/<file> inside work or
    // recovery; empty for any other path.
    std::filesystem::path jobFolderOf(const std::filesystem::path& payload) const;

    // Moves the input file into work/<new id> and writes its record
    // (claimInputFile).
    JobClaimResult claim(const std::filesystem::path& inputFile, std::string_view inputName);

    // Whether the input folder is there (a folder, links followed).
    bool inputFolderPresent(const std::filesystem::path& inputFolder);
    // The input folder's entries; a failed listing leaves none.
    InputFolderListing listInput(const std::filesystem::path& inputFolder);

    // A job file found in the store (or, for a job run from elsewhere, its
    // path): its folder, id (a new one outside the store) and record.
    StoredJob open(const std::filesystem::path& payload, std::string_view inputName);

    // The files of the unfinished jobs: those of the given work records
    // (the store check's), of every recovery job not resolved or given up,
    // and the input folder's legacy claim files; never `except`.
    std::vector<std::filesystem::path> unfinishedJobFiles(const std::vector<JobStoreRecord>& workRecords,
                                                          const std::filesystem::path& inputFolder,
                                                          const std::filesystem::path& except);

    // Among recovery records the caller has listed: the first job that the
    // register's 72-hour block stopped and that may run again, never one
    // resolved, given up or whose receipt was confirmed.
    static std::optional<JobStoreRecord> blockedJobToRecheckAmong(const std::vector<JobStoreRecord>& recovery);

    // Among recovery records the caller has listed: the jobs of this
    // register kept only because it refused their opening for a due Z
    // report, in listing order.
    static std::vector<JobStoreRecord> jobsKeptForZReportAmong(const std::vector<JobStoreRecord>& recovery,
                                                               std::string_view ecc);

    // The recovery area's records for a caller that looks at them every
    // pass (AreaRecordCache): a record rebuilt from its payload is written,
    // and active_work reads as unverified. Only under the store's lock.
    std::vector<JobStoreRecord> listRecovery(AreaRecordCache& cache);

    // After a read-only receipt check of the register `ecc`: each kept job
    // of that register takes the state the verdict gives it
    // (classifyForDevice), written only when it changes; one whose receipt
    // is proven closed and that may have opened it is given up to the error
    // folder (cleanupFinishedJob, confined to inputFolder, the configured
    // input folder). Nothing for an empty ECC or the verdict NotChecked or
    // DeviceMismatch.
    std::vector<ReceiptCheckEntry> applyReceiptCheck(std::string_view ecc, PreservedReceiptVerdict verdict,
                                                     const std::filesystem::path& errorFolder,
                                                     const std::filesystem::path& inputFolder);

    // The file of a kept job to run again; none when it is no longer a
    // regular file.
    std::optional<std::filesystem::path> keptJobFile(const JobStoreRecord& record);

    // Before a job runs: the output and error folders exist (as far as they
    // can be made) and the result file's path, with unique names a free one.
    std::filesystem::path prepareOutputs(const JobOutputs& outputs);

    // The one record write before the first command that may change the
    // register (stage fiscal_command_about_to_be_sent, mutation may have
    // started). Not flushed: a killed process leaves this record, a power
    // cut the claim record, and the start-up pass sends either job to
    // recovery, never to be run again.
    bool markAboutToSend(StoredJob& job, std::string_view deviceNumber, std::string& error);

    // The job waits for the operator: the result file it must not leave is
    // deleted, its record written with the reason and mutation safety, the
    // job moved to recovery (remembered in pending when that fails) and the
    // input folder's sidecar deleted.
    JobKeepResult keepForOperator(StoredJob& job, const JobKeeping& keeping, PendingPromotions& pending);

    // The register proved the job's receipt closed (or cancelled): before
    // its answer is written, the record says "fiscal_confirmed" (resolved)
    // and where the file goes, flushed, so that no record says less than
    // the result file. A run stopped from here on has the start-up pass
    // finish the job's disposition (settleMovedJob).
    bool confirmBeforeAnswer(StoredJob& job, const JobFinalisation& finalisation, std::string& error);

    // The job printed: its record says "fiscal_confirmed" (resolved), the
    // sidecar goes, the file is archived under a free name or deleted, and
    // the job's folders are removed. Stops at the first step that fails.
    JobFinaliseResult finalise(const StoredJob& job, const JobFinalisation& finalisation);

    // The job failed before it could print: its file moves to the error
    // folder under a free name and its folders go (cleanupFinishedJob). The
    // record written before the move keeps the failure's reason and what
    // the register may have done, should the run stop before the folders go.
    JobCleanupResult moveToError(const StoredJob& job, const std::filesystem::path& errorFolder,
                                 const std::string& inputFolder, const std::string& resultJobId,
                                 std::string_view reasonCode = {},
                                 MutationSafety mutationSafety = MutationSafety::Unknown);

    // The register refused the job before anything was sent: the file goes
    // back to the input folder under its name, never over a file that
    // arrived meanwhile, and its folder is removed.
    JobPutBackResult putBack(const StoredJob& job, const std::filesystem::path& inputFolder);

    // Before each claim: with a job in progress only the work area is
    // inspected (its folder aside); else the pending promotions are tried
    // again and the start-up pass runs (recoverJobStoreAtStartup).
    // listRecovery: as for inspectWorkArea.
    JobStoreCheck checkBeforeClaim(const JobStorePlaces& places, const std::filesystem::path& currentJobFolder,
                                   PendingPromotions& pending,
                                   const std::vector<JobStoreDirEntry>* inputListing = nullptr,
                                   bool listRecovery = true);

private:
    std::filesystem::path root_;
    JobStoreFileSystem& fs_;
    const Clock& clock_;
};

}  // namespace zlv::core
