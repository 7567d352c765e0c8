#pragma once
// Bringing a job into the store (claim), listing an area, and moving a job
// from work to recovery (promotion, repeatable after any interruption).

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/jobstore/job_record.h"
#include "core/util/clock.h"

namespace zlv::core {

struct JobClaimResult {
    bool ok = false;             // payload moved and "job.meta" written
    bool moved = false;          // the input file is in the job folder
    bool recordWritten = false;  // set together with ok
    std::string jobId;
    std::filesystem::path jobDirectory;
    std::filesystem::path payloadPath;
    JobStoreRecord record;
    std::string error;
    std::uint32_t errorCode = 0;  // the system's code when a move or folder call failed
    // The input file was gone when it was to be claimed: another process
    // (another program, or a bridge on the same folder) took it first.
    bool lost = false;
};

inline constexpr std::string_view kInputFileTakenElsewhere =
    "the input file was taken away by another process before it could be claimed";

struct JobPromotionResult {
    bool complete = false;    // in recovery, record written, no work copy left
    bool inRecovery = false;  // folder and payload are in recovery
    std::filesystem::path recoveryDirectory;
    JobStoreRecord record;
    std::string message;
};

// Moves a stable input file into work/<new job id>/<input name> and writes
// its record (active_work, stage and reason "claimed"). An empty input name
// means the file's own name. moved && !ok: the payload is in the store
// without a record; the caller must treat the job as preserved there.
JobClaimResult claimInputFile(const std::filesystem::path& inputFile, const std::filesystem::path& storeRoot,
                              std::string_view inputName, JobStoreFileSystem& fs = jobStoreFileSystem(),
                              const Clock& clock = systemClock());

// The records of an area's job folders, in listing order. Only folders of
// the store's own job-id form (isStoreJobId) that are no link and hold a
// usable record, exactly one payload file, or only a set-aside record (a
// job without its file) are jobs; everything else is left alone (an empty
// job folder silently).
std::vector<JobStoreRecord> listAreaJobs(const std::filesystem::path& area,
                                         JobStoreFileSystem& fs = jobStoreFileSystem());
// The same, adding to problems every entry that is not a job and every
// damaged record that was set aside (a job without its file at every look).
std::vector<JobStoreRecord> listAreaJobs(const std::filesystem::path& area, std::vector<JobStoreProblem>& problems,
                                         JobStoreFileSystem& fs = jobStoreFileSystem());
// Why an area entry is not one of the store's job folders, judged from the
// listing alone; empty when it may be one.
std::string foreignAreaEntryReason(const JobStoreDirEntry& entry);
// The recovery area's records, active_work read as unverified.
// The records of one area for a caller that looks at it every pass: a job's
// record is read again only when its "job.meta" changed (size, write time or
// the file itself) since the last call; an empty or missing one is read
// every time. Not thread-safe: one owner.
class AreaRecordCache {
public:
    std::vector<JobStoreRecord> list(const std::filesystem::path& area, JobStoreFileSystem& fs = jobStoreFileSystem());
    // Forget everything: the next list reads every record.
    void clear() { entries_.clear(); }
    // A record rebuilt from its payload (no "job.meta", or an empty one) is
    // written into its folder, as any other record, so that it is read
    // like one from then on instead of rebuilt (and its payload hashed)
    // again. Only for an owner that holds the store's lock while it lists;
    // the write never creates a folder that went away meanwhile.
    void setWritesRebuiltRecords(bool writes) { writesRebuilt_ = writes; }

private:
    struct Entry {
        JobStoreFileStamp stamp;
        std::optional<JobStoreRecord> record;
    };
    bool writeRebuilt(const std::filesystem::path& folder, const std::string& id, Entry& entry, JobStoreFileSystem& fs);

    std::filesystem::path area_;
    std::map<std::string, Entry> entries_;
    bool writesRebuilt_ = false;
    // Folders whose rebuilt record could not be written: not tried again.
    std::set<std::string> unwritable_;
};

std::vector<JobStoreRecord> listRecoveryJobs(const std::filesystem::path& storeRoot,
                                             JobStoreFileSystem& fs = jobStoreFileSystem());
std::optional<JobStoreRecord> findRecoveryJob(const std::filesystem::path& storeRoot, std::string_view jobId,
                                              JobStoreFileSystem& fs = jobStoreFileSystem());

// Moves work/<id> to recovery/<id>; when recovery already holds the id it
// proves file by file that it is the same job before the work copy goes.
// Never deletes a job.
JobPromotionResult promoteJobToRecovery(const std::filesystem::path& storeRoot, JobStoreRecord record,
                                        JobStoreFileSystem& fs = jobStoreFileSystem());

// removeAll; error gets the system's message on failure.
bool removeJobStorePath(const std::filesystem::path& path, std::string& error,
                        JobStoreFileSystem& fs = jobStoreFileSystem());

}  // namespace zlv::core
