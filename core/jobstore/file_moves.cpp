#include "core/jobstore/file_moves.h"

#include "core/jobstore/input_names.h"
#include "core/util/path.h"

namespace zlv::core {

namespace {

bool isFree(JobStoreFileSystem& fs, const std::filesystem::path& candidate) {
    JobStoreEntryKind kind{};
    return fs.entryKind(candidate, kind) != 0;
}

std::filesystem::path overflowName(const std::filesystem::path& folder, const std::filesystem::path& fileName) {
    std::filesystem::path name = fileName.filename().stem();
    name += "-overflow";
    name += fileName.filename().extension();
    return folder / name;
}

}  // namespace

std::filesystem::path errorFolderPath(std::string_view configuredErrorFolder,
                                      const std::filesystem::path& inputFolder) {
    if (!configuredErrorFolder.empty()) return utf8ToPath(configuredErrorFolder);
    return inputFolder / "error";
}

std::filesystem::path uniqueDestinationName(const std::filesystem::path& folder, const std::filesystem::path& fileName,
                                            JobStoreFileSystem& fs) {
    const std::filesystem::path first = folder / fileName;
    if (isFree(fs, first)) return first;
    const std::filesystem::path stem = first.filename().stem();
    const std::filesystem::path extension = first.filename().extension();
    for (int n = 2; n <= 9999; ++n) {
        std::filesystem::path name = stem;
        name += "-";
        name += std::to_string(n);
        name += extension;
        const std::filesystem::path candidate = folder / name;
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
