#pragma once
// The input folder shared with the point-of-sale program: the stability
// check before a claim, and the legacy claim files and waiting-job sidecar,
// which are read, migrated and deleted but never created. Which names are
// job files, and the input mask's wildcard, are in file_name_rules.h.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/jobstore/file_name_rules.h"
#include "core/jobstore/job_record.h"

namespace zlv::core {

// The sidecar of a folder as a record (job-store fields at their defaults,
// inputFolder preset to the folder); none when unreadable or when
// originalInputName or claimPath is missing.
std::optional<JobStoreRecord> readWaitingJobFile(const std::filesystem::path& folder,
                                                 JobStoreFileSystem& fs = jobStoreFileSystem());
// Deletes the sidecar; a missing one is success.
bool removeWaitingJobFile(const std::filesystem::path& folder, std::string& error,
                          JobStoreFileSystem& fs = jobStoreFileSystem());

// The claim files of a folder, sorted by path.
std::vector<std::filesystem::path> listClaimFiles(const std::filesystem::path& folder,
                                                  JobStoreFileSystem& fs = jobStoreFileSystem());

// What the caller remembers about one candidate file between checks.
struct StabilityMemory {
    std::int32_t count = 0;
    JobStoreFileStamp stamp;
};

// Waits between checks; the program sleeps, tests record the request.
using StabilitySleep = std::function<void(std::int32_t milliseconds)>;

// One stability check: true once requiredChecks consecutive checks saw the
// same size and write time and could open the file exclusively. After a
// check that is not yet enough it waits delayMs (when at least 1) through
// sleep (empty: the standard library's sleep).
bool isRegularStableFile(const std::filesystem::path& path, std::int32_t requiredChecks, std::int32_t delayMs,
                         StabilityMemory& memory, JobStoreFileSystem& fs = jobStoreFileSystem(),
                         const StabilitySleep& sleep = {});

// The paths that exist as a regular file or a folder, in order.
std::vector<std::filesystem::path> keepExistingFolders(const std::vector<std::filesystem::path>& paths,
                                                       JobStoreFileSystem& fs = jobStoreFileSystem());
// Same existing object, or else equal lexically normal UTF-8 forms.
bool pathsEqual(const std::filesystem::path& a, const std::filesystem::path& b,
                JobStoreFileSystem& fs = jobStoreFileSystem());
// Appends to list each path of more that names none of the paths already
// there (pathsEqual), in order, in time linear in the paths: equal lexically
// normal forms are the same without asking; the file system is asked only
// for paths whose file names are equal apart from ASCII case, each path's
// stamp once, and sameObject only where two stamps agree.
void appendDistinctPaths(std::vector<std::filesystem::path>& list, const std::vector<std::filesystem::path>& more,
                         JobStoreFileSystem& fs = jobStoreFileSystem());

}  // namespace zlv::core
