#pragma once
// Whole-task file operations of the job store and the input folder: moves of
// files and folders, folder trees, listings, file stamps and the exclusive
// open that proves nobody is still writing a file. Every failure gives a
// Windows system error code (the POSIX back end maps errno to the nearest
// code); 2 or 3 mean that nothing is at the path.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/path_kind.h"

namespace zlv::platform {

// Renames a file or a whole folder within one volume, replacing an existing
// target file, and returns once the move is on disk (POSIX: both folders are
// flushed); a read-only file loses the attribute first (Windows). A move
// to another volume fails with 17 (ERROR_NOT_SAME_DEVICE): a copy could
// leave the source behind after a crash, and a job in two places could be
// printed twice.
bool moveWithinVolume(const std::filesystem::path& from, const std::filesystem::path& to, std::uint32_t& errorCode);

// The temporary name of a move across volumes: "<target>.zlv-move-<pid>-<n>.tmp"
// beside the target, the target's part shortened (never split inside a
// character) so that the name keeps to the file systems' 255 bytes (POSIX)
// or 255 UTF-16 units (Windows). Plain text, no system call.
inline std::filesystem::path moveTemporaryPath(const std::filesystem::path& target, std::uint32_t processId,
                                               std::uint64_t counter) {
    using Text = std::filesystem::path::string_type;
    constexpr std::size_t kNameLimit = 255;
    const std::string tag = ".zlv-move-" + std::to_string(processId) + "-" + std::to_string(counter) + ".tmp";
    const Text suffix(tag.begin(), tag.end());
    Text name = target.filename().native();
    if (name.size() + suffix.size() > kNameLimit) {
        std::size_t keep = kNameLimit - suffix.size();
        if constexpr (sizeof(Text::value_type) == 1) {
            while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
        } else {
            auto low = [&](std::size_t at) {
                const auto unit = static_cast<std::uint32_t>(name[at]);
                return unit >= 0xDC00u && unit <= 0xDFFFu;
            };
            while (keep > 0 && low(keep)) --keep;
        }
        name.resize(keep);
    }
    return target.parent_path() / (name + suffix);
}

// Moves one file to a name where nothing exists yet; never replaces (fails
// with 80 or 183 when the target exists). The file keeps its last write
// time and its read-only attribute (Windows) or mode (POSIX) either way.
// Across volumes the file is copied to its moveTemporaryPath beside the
// target, flushed, given the target name without replacing, and only then
// is the source removed: a process killed on the way leaves nothing or the
// whole file under the target name (and perhaps that temporary file).
// Should the source not go, the copy is removed again and the move fails.
bool moveFileNoReplace(const std::filesystem::path& from, const std::filesystem::path& to, std::uint32_t& errorCode);

// Creates the folder and its missing parents; an existing folder is fine.
bool createFolderTree(const std::filesystem::path& path, std::uint32_t& errorCode);

// Removes a file, or a folder with everything below it (links are removed,
// not followed). Nothing at the path counts as success.
bool removeTree(const std::filesystem::path& path, std::uint32_t& errorCode);

// Deletes one file (not a folder). Nothing at the path counts as success.
bool removeFileIfPresent(const std::filesystem::path& path, std::uint32_t& errorCode);

// Takes the read-only attribute off a file (Windows), so that it can be
// replaced or deleted; true only when the file had it and lost it. POSIX:
// always false (a file's own mode does not stop its removal).
bool clearReadOnlyAttribute(const std::filesystem::path& path);

struct FolderEntry {
    std::filesystem::path name;                 // file name only
    bool kindKnown = false;                     // false: the entry's type could not be read
    PathEntryKind kind = PathEntryKind::Other;  // following links
    std::uint32_t kindError = 0;                // when !kindKnown
    bool link = false;                          // a symbolic link, junction or other reparse point itself
};

// The entries of a folder except "." and "..", in the order the system
// lists them.
bool listFolderEntries(const std::filesystem::path& folder, std::vector<FolderEntry>& entries,
                       std::uint32_t& errorCode);

// Size and last write time of a file, following links; the time is an
// opaque count that changes whenever the file is written. fileId names the
// object itself (inode, file index), so a file replaced by another under the
// same name within one tick of the write time still reads as changed.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t lastWriteTime = 0;
    std::uint64_t fileId = 0;
    bool operator==(const FileStamp&) const = default;
};
bool readFileStamp(const std::filesystem::path& path, FileStamp& stamp, std::uint32_t& errorCode);

// Opens the file for reading with no sharing and closes it again: fails
// (32) while another program holds it open. POSIX has no such open: a write
// lease stands in for it, which sees any other open descriptor of a file
// this user owns on a file system with leases; elsewhere the check only
// proves that the file can be opened.
bool probeExclusiveOpen(const std::filesystem::path& path, std::uint32_t& errorCode);

// Whether two paths name the same existing file-system object.
bool sameFileObject(const std::filesystem::path& a, const std::filesystem::path& b, bool& same,
                    std::uint32_t& errorCode);

}  // namespace zlv::platform
