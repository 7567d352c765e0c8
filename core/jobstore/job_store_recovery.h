#pragma once
// The store as a whole: clean-up after a job's file reached its final
// folder, migration of the legacy claim files and sidecar of the input
// folder, the start-up pass, the inspection that decides whether new claims
// are allowed, and the open-receipt block.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/jobstore/job_record.h"
#include "core/util/clock.h"

namespace zlv::core {

struct JobCleanupResult {
    bool moved = false;           // the file reached the destination folder
    bool waitingCleared = false;  // the input folder's sidecar is gone, or none to look at
    bool complete = false;        // moved, waitingCleared and both store folders removed
    std::filesystem::path destinationPath;
    std::string message;  // failures joined by "; "
    // Not moved, and the destination folder is not there (JobStore::moveToError).
    bool destinationFolderMissing = false;
};

struct LegacyClaimMigration {
    std::int32_t migratedCount = 0;
    std::int32_t alreadyPresentCount = 0;
    std::int32_t claimFilesHandled = 0;
    bool waitingFileCleared = false;
    std::string message;  // the first failure
    // A sidecar that names no claim file of the input folder, set aside as a
    // damaged record in a recovery folder of its own (never a kept job).
    std::vector<JobStoreProblem> problems;
};

enum class JobStoreScanStatus : std::int32_t { Clear = 0, Blocked = 1 };

struct JobStoreScan {
    JobStoreScanStatus status = JobStoreScanStatus::Blocked;
    std::string reason = "job_store_unavailable";
    std::filesystem::path path;
    std::string message;
    std::vector<JobStoreRecord> records;  // jobs still in work
    // Entries of the areas left alone (not the store's, or damaged records
    // set aside); they do not block the store.
    std::vector<JobStoreProblem> problems;
    // Jobs whose file had already reached the archive or error folder, or
    // that were printed and their file deleted, when the run stopped: their
    // folders were removed. path: where the file is (empty when deleted).
    std::vector<JobStoreProblem> settled;
};

struct JobStoreStartupRecovery {
    std::int32_t migratedCount = 0;
    std::int32_t alreadyPresentCount = 0;
    std::int32_t legacyClaimCount = 0;
    bool waitingFileCleared = false;
    std::string migrationMessage;
    std::int32_t promotedCount = 0;
    std::string firstError;
    JobStoreScan scan;
};

// What stops the next claim: nothing, an open receipt of this register, or
// a job store that cannot be used.
enum class ClaimBlockKind : std::int32_t { None = 0, OpenReceipt = 1, StoreUnavailable = 2 };

struct JobStoreClaimBlock {
    ClaimBlockKind kind = ClaimBlockKind::None;
    bool clear = true;
    bool openReceipt = false;
    bool callerFlag = false;  // left to the callers; the store never sets it
    std::string code;         // "", "open_receipt" or "job_store_unavailable"
    std::string detail;       // originalInputName of the job concerned
};

// Moves the job's file into the destination folder under a unique name,
// deletes the input folder's sidecar when the record names one, and removes
// work/<id> and recovery/<id>. A file that lies in its job folder in the
// store moves only after the record there says where it goes (evidenceRef).
// A record given as abandoned_to_error is written as unverified before the
// move, so that a job whose move did not happen stays on the operator's list.
// A file outside the job's folder in the store is moved only when it is a
// claim file lying directly in inputFolder, the store's configured input
// folder (the same folder for the file system: exact natively); the form
// without it moves none.
JobCleanupResult cleanupFinishedJob(const JobStoreRecord& record, const std::filesystem::path& destinationFolder,
                                    const std::filesystem::path& storeRoot, const std::filesystem::path& inputFolder,
                                    JobStoreFileSystem& fs = jobStoreFileSystem());
JobCleanupResult cleanupFinishedJob(const JobStoreRecord& record, const std::filesystem::path& destinationFolder,
                                    const std::filesystem::path& storeRoot,
                                    JobStoreFileSystem& fs = jobStoreFileSystem());
// The same for the job the bridge itself runs (JobStore::moveToError),
// wherever its file lies.
JobCleanupResult cleanupBridgeJob(const JobStoreRecord& record, const std::filesystem::path& destinationFolder,
                                  const std::filesystem::path& storeRoot,
                                  JobStoreFileSystem& fs = jobStoreFileSystem());

// A claim file's name or the sidecar's (whatever the entry's kind: the
// migration looks at it closely).
bool isLegacyStateName(const std::filesystem::path& name);

// Legacy claim files and the sidecar of the input folder into recovery.
// inputListing, when given, is a listing of the input folder the caller has
// just taken (or just its entries with isLegacyStateName): the folder is
// looked at again only when it shows a claim file or the sidecar.
LegacyClaimMigration migrateLegacyClaims(const std::filesystem::path& inputFolder,
                                         const std::filesystem::path& storeRoot,
                                         JobStoreFileSystem& fs = jobStoreFileSystem(),
                                         const Clock& clock = systemClock(),
                                         const std::vector<JobStoreDirEntry>* inputListing = nullptr);

inline constexpr std::int32_t kLegacyMigrationFailed = 0;
inline constexpr std::int32_t kLegacyMigrated = 1;
inline constexpr std::int32_t kLegacyAlreadyInRecovery = 2;

// One claim file with its record into recovery/<id>: 0 failed (error set),
// 1 migrated, 2 already in recovery (the claim file is deleted).
std::int32_t migrateLegacyClaim(const std::filesystem::path& claimFile, JobStoreRecord record,
                                const std::filesystem::path& storeRoot, const std::filesystem::path& inputFolder,
                                std::string& error, JobStoreFileSystem& fs = jobStoreFileSystem(),
                                const Clock& clock = systemClock());

// Whether `record` (a claim file's record: its inputSha256, originalInputName
// and the claim file as sourceInputPath) is a copy of the held job: the same
// content, the same original name and, when the held job recorded where its
// claim file was, the same claim file.
bool isCopyOfHeldJob(const JobStoreRecord& held, const JobStoreRecord& record,
                     JobStoreFileSystem& fs = jobStoreFileSystem());

// The store's folder name for a job id a legacy sidecar gave: the id itself
// when it has the store's form, else "job-0-" and a 32-bit digest of it in
// decimal (the same on every migration pass, so an interrupted one finds its
// folder again); empty for an empty id.
std::string legacyJobStoreId(std::string_view legacyId);

// By job id, else a recovery record the claim is a copy of
// (isCopyOfHeldJob); equal content alone is not enough.
bool recoveryHoldsJob(const std::filesystem::path& storeRoot, const JobStoreRecord& record,
                      JobStoreFileSystem& fs = jobStoreFileSystem());

// Clear only when no job (other than the excluded folder) lies in work and
// both areas can be read. Entries of either area that are not the store's
// own job folders are left alone and listed in problems. listRecovery
// false: a caller that knows recovery unchanged since its last inspection
// (whose problems it has) has it looked at but not listed again.
JobStoreScan inspectWorkArea(const std::filesystem::path& storeRoot, const std::filesystem::path& excludedJobFolder,
                             JobStoreFileSystem& fs = jobStoreFileSystem(), bool listRecovery = true);

// The configured folders a job's file may leave the store for: the only
// places the settle pass looks for it or moves it to. An input folder alone
// stands for itself, its default error folder and no archive folder.
struct JobStorePlaces {
    std::filesystem::path inputFolder;
    std::filesystem::path errorFolder;
    std::filesystem::path archiveFolder;  // empty: none configured
    JobStorePlaces() = default;
    JobStorePlaces(const std::filesystem::path& input)  // NOLINT: an input folder alone
        : inputFolder(input), errorFolder(input.empty() ? input : input / "error") {}
    JobStorePlaces(std::filesystem::path input, std::filesystem::path error, std::filesystem::path archive)
        : inputFolder(std::move(input)), errorFolder(std::move(error)), archiveFolder(std::move(archive)) {}
};

// What the store made of a job whose record says its file left, or was
// about to leave, its job folder.
struct MovedJobSettlement {
    enum Outcome { NotMoved, Settled, Missing, Kept };
    // NotMoved: the file is in its folder and nothing of it is to finish, or
    // the record says nothing of a move. Settled: the job's file is in one
    // place outside the store (or the job was printed and its file deleted)
    // and its folders are removed; a printed job's archive move or delete
    // that the record asked for is finished first, and a copy left in the
    // store beside a whole copy at the recorded place is removed. Missing:
    // the file is neither in its folder nor at the recorded place. Kept: the
    // record cannot be checked (no recorded content hash, a place outside
    // the configured folders, a file that differs) or the step to finish
    // failed: the job stays, reported.
    Outcome outcome = NotMoved;
    std::filesystem::path filePath;  // Settled: where the file is; empty when deleted
    std::string message;
};
MovedJobSettlement settleMovedJob(const std::filesystem::path& storeRoot, const JobStoreRecord& record,
                                  const JobStorePlaces& places, JobStoreFileSystem& fs = jobStoreFileSystem());
// The same for every job of the recovery area (for the start of a run): the
// settled jobs are added to settled; returned are the missing ones, their
// records saying job_file_missing, the kept ones, and every entry of the
// area the listing could not take for a job (a damaged record set aside
// among them).
std::vector<JobStoreProblem> settleMovedRecoveryJobs(const std::filesystem::path& storeRoot,
                                                     std::vector<JobStoreProblem>& settled,
                                                     const JobStorePlaces& places,
                                                     JobStoreFileSystem& fs = jobStoreFileSystem());

// A kept job whose file is gone: its record names no job file (it was set
// aside as damaged), or no place the record names for one holds anything.
// A place that cannot be looked at now is not taken for empty.
bool keptJobFileIsGone(const JobStoreRecord& record, JobStoreFileSystem& fs = jobStoreFileSystem());

// The operator's resolution of a kept job that has no job file (its record
// was set aside as damaged and nothing else is in its folder, or its record
// is intact, its folder holds only record files and its file is gone):
// removes recovery/<jobId> and nothing else. Refused for a job that has a job
// file (it goes to the error folder instead) and for any folder the store did
// not make. True when this call removed the folder; error says why not.
bool removeKeptJobWithoutFile(const std::filesystem::path& storeRoot, std::string_view jobId, std::string& error,
                              JobStoreFileSystem& fs = jobStoreFileSystem());

// Migrates the legacy state from the places' input folder, settles every
// work job whose file left the store (settleMovedJob), promotes the others
// to recovery and inspects the store. Never stops half-way. inputListing:
// as for migrateLegacyClaims.
JobStoreStartupRecovery recoverJobStoreAtStartup(const JobStorePlaces& places, const std::filesystem::path& storeRoot,
                                                 JobStoreFileSystem& fs = jobStoreFileSystem(),
                                                 const Clock& clock = systemClock(),
                                                 const std::vector<JobStoreDirEntry>* inputListing = nullptr,
                                                 bool listRecovery = true);

// What the start-up clean-up of leftover temporary files did.
struct TemporaryFileCleanup {
    std::vector<std::filesystem::path> removed;
    std::vector<JobStoreProblem> failed;  // matching files that could not be removed
};

// Removes the program's own temporary files (isProgramTemporaryFileName)
// that a killed run left: in each of the folders given (the folders the
// program writes: input, output, error, archive, log) and in every job folder
// of the store's work and recovery areas. Only regular files directly in
// those folders, never through a link, never any other name. For the start of
// a run, before anything writes there.
TemporaryFileCleanup removeLeftoverTemporaryFiles(const std::filesystem::path& storeRoot,
                                                  const std::vector<std::filesystem::path>& folders,
                                                  JobStoreFileSystem& fs = jobStoreFileSystem());

JobStoreClaimBlock openReceiptBlockForDevice(const JobStoreScan& scan, const std::vector<JobStoreRecord>& recovery,
                                             std::string_view registerEcc);
JobStoreClaimBlock findOpenReceiptBlock(const std::vector<JobStoreRecord>& recovery, std::string_view registerEcc);

}  // namespace zlv::core
