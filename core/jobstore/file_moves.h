#pragma once
// Moving a job file into the archive or error folder under a name that does
// not overwrite an earlier file: name, name-2 ... name-9999, name-overflow.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/jobstore/job_store_fs.h"

namespace zlv::core {

struct FileMoveResult {
    bool ok = false;
    std::uint32_t errorCode = 0;  // Windows system error code, 0 on success
    std::filesystem::path destinationFolder;
    std::filesystem::path targetPath;
    std::string error;
};

struct ClaimMoveResult : FileMoveResult {
    bool complete = false;  // moved and, when asked, the sidecar is gone
    std::string waitingError;
};

// Error code of a move whose every candidate name is taken.
inline constexpr std::uint32_t kErrorNoFreeDestinationName = 183;  // ERROR_ALREADY_EXISTS

// The configured error folder, else inputFolder/"error".
std::filesystem::path errorFolderPath(std::string_view configuredErrorFolder, const std::filesystem::path& inputFolder);

// The first free name of the series; when even "-overflow" is taken the
// answer is empty (nothing may be replaced).
std::filesystem::path uniqueDestinationName(const std::filesystem::path& folder, const std::filesystem::path& fileName,
                                            JobStoreFileSystem& fs = jobStoreFileSystem());

// Creates the folder and moves the file to its unique name; never replaces
// an existing file.
FileMoveResult moveToUniqueDestination(const std::filesystem::path& source, const std::filesystem::path& fileName,
                                       const std::filesystem::path& destinationFolder,
                                       JobStoreFileSystem& fs = jobStoreFileSystem());

// The operator's move of a claim file to the error folder, optionally with
// the input folder's sidecar.
ClaimMoveResult moveStaleClaimToError(const std::filesystem::path& claimFile, const std::filesystem::path& fileName,
                                      const std::filesystem::path& errorFolder,
                                      const std::filesystem::path& inputFolder, bool deleteWaitingFile,
                                      JobStoreFileSystem& fs = jobStoreFileSystem());

}  // namespace zlv::core
