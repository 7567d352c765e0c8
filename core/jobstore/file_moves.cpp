#include "core/jobstore/file_moves.h"

#include "core/files/output_name.h"
#include "core/jobstore/input_names.h"
#include "core/util/path.h"

namespace zlv::core {

namespace {

// Free only when nothing at all has the name: a folder, a link that points
// nowhere or a pipe takes it as a file does.
bool isFree(JobStoreFileSystem& fs, const std::filesystem::path& candidate) {
    bool present = true;
    return fs.entryPresent(candidate, present) == 0 && !present;
}

// The name with "-<tag>" before its extension, shortened to fit the file
// system's limit.
std::filesystem::path taggedName(const std::filesystem::path& folder, const std::filesystem::path& fileName,
                                 const std::string& tag) {
    const std::string stem = pathToUtf8(fileName.filename().stem());
    const std::string extension = pathToUtf8(fileName.filename().extension());
    return folder / utf8ToPath(fitFileName(stem, (tag.empty() ? std::string() : "-" + tag) + extension));
}

std::filesystem::path overflowName(const std::filesystem::path& folder, const std::filesystem::path& fileName) {
    return taggedName(folder, fileName, "overflow");
}

}  // namespace

std::filesystem::path errorFolderPath(std::string_view configuredErrorFolder,
                                      const std::filesystem::path& inputFolder) {
    if (!configuredErrorFolder.empty()) return utf8ToPath(configuredErrorFolder);
    return inputFolder / "error";
}

std::filesystem::path uniqueDestinationName(const std::filesystem::path& folder, const std::filesystem::path& fileName,
                                            JobStoreFileSystem& fs) {
    // Every name fits the file system's limit, so that a move after a
    // printed receipt never fails on the name's length.
    const std::filesystem::path first = taggedName(folder, fileName, {});
    if (isFree(fs, first)) return first;
    for (int n = 2; n <= 9999; ++n) {
        const std::filesystem::path candidate = taggedName(folder, fileName, std::to_string(n));
        if (isFree(fs, candidate)) return candidate;
    }
    const std::filesystem::path last = overflowName(folder, first.filename());
    if (isFree(fs, last)) return last;
    // Every name is taken; nothing may be replaced.
    return {};
}

FileMoveResult moveToUniqueDestination(const std::filesystem::path& source, const std::filesystem::path& fileName,
                                       const std::filesystem::path& destinationFolder, JobStoreFileSystem& fs) {
    FileMoveResult result;
    result.destinationFolder = destinationFolder;
    result.targetPath = uniqueDestinationName(destinationFolder, fileName, fs);
    if (result.targetPath.empty()) {
        result.targetPath = overflowName(destinationFolder, fileName);
        result.errorCode = kErrorNoFreeDestinationName;
        result.error = "no free file name left in the destination folder: " + pathToUtf8(result.targetPath);
        return result;
    }
    std::uint32_t code = fs.createDirectories(destinationFolder);
    if (code == 0) code = fs.moveFileNoReplace(source, result.targetPath);
    if (code != 0) {
        result.errorCode = code;
        result.error = jobStoreErrorText(code);
        return result;
    }
    result.ok = true;
    return result;
}

ClaimMoveResult moveStaleClaimToError(const std::filesystem::path& claimFile, const std::filesystem::path& fileName,
                                      const std::filesystem::path& errorFolder,
                                      const std::filesystem::path& inputFolder, bool deleteWaitingFile,
                                      JobStoreFileSystem& fs) {
    ClaimMoveResult result;
    static_cast<FileMoveResult&>(result) = moveToUniqueDestination(claimFile, fileName, errorFolder, fs);
    if (!result.ok) return result;
    if (!deleteWaitingFile) {
        result.complete = true;
        return result;
    }
    result.complete = removeWaitingJobFile(inputFolder, result.waitingError, fs);
    return result;
}

}  // namespace zlv::core
