#pragma once
// The input folder shared with the point-of-sale program: which names are
// job files, the input mask's wildcard, the stability check before a claim,
// and the legacy claim files and waiting-job sidecar, which are read,
// migrated and deleted but never created.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/jobstore/job_record.h"

namespace zlv::core {

inline constexpr std::string_view kWaitingJobFileName = "Zelvane.waiting-job";
inline constexpr std::string_view kClaimFileSuffix = ".zlv.processing";

// The sidecar of a folder as a record (job-store fields at their defaults,
// inputFolder preset to the folder); none when unreadable or when
// originalInputName or claimPath is missing.
std::optional<JobStoreRecord> readWaitingJobFile(const std::filesystem::path& folder,
                                                 JobStoreFileSystem& fs = jobStoreFileSystem());
// Deletes the sidecar; a missing one is success.
bool removeWaitingJobFile(const std::filesystem::path& folder, std::string& error,
                          JobStoreFileSystem& fs = jobStoreFileSystem());

// Without trailing CR, LF and blanks, then without leading blanks.
std::string trimLineEnd(std::string_view line);

// Names never claimed: empty, leading ".", ending ".tmp", ".out" or
// ".zlv.processing", the sidecar's name, and any name holding a control
// character (it could not be stored safely in a record).
bool isIgnoredInputName(std::string_view fileName);
// Why Windows programs cannot take a file of this name (one ending in a dot
// or a space, or a reserved device name such as "CON.inp" or "com1.txt"),
// so that the bridge leaves it and says so; empty for an ordinary name.
std::string unclaimableInputNameReason(std::string_view fileName);
bool isClaimFileName(const std::filesystem::path& path);
// The file name without a trailing ".zlv.processing".
std::string inputNameOfClaimFile(const std::filesystem::path& path);
// A plain file name: not empty, no separator, drive, "." or "..", no
// control character.
bool isPlainFileName(std::string_view name);
// The claim files of a folder, sorted by path.
std::vector<std::filesystem::path> listClaimFiles(const std::filesystem::path& folder,
                                                  JobStoreFileSystem& fs = jobStoreFileSystem());

// "*" any run of bytes, "?" exactly one byte, everything else itself; case
// significant; on UTF-8 bytes.
bool matchesWildcard(std::string_view name, std::string_view mask);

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
// there (pathsEqual), in order. One pass over a key: equal lexically normal
// forms are the same without asking; the file system is asked only for
// paths whose file names are equal apart from ASCII case.
void appendDistinctPaths(std::vector<std::filesystem::path>& list, const std::vector<std::filesystem::path>& more,
                         JobStoreFileSystem& fs = jobStoreFileSystem());

}  // namespace zlv::core
