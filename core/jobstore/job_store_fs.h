#pragma once
// The file-system calls of the job store and of the input-folder helpers.
// Every call the store makes goes through one JobStoreFileSystem, so a test
// can wrap it to fail the Nth call or to stop ("crash") at any call. The
// program uses jobStoreFileSystem(), the process-wide instance over the
// operating system.
//
// Error codes are Windows system error codes, 0 for success; 2 or 3 mean
// that nothing exists at the path.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/atomic_file.h"
#include "platform/file_tree.h"
#include "platform/path_kind.h"
#include "platform/process_lock.h"

namespace zlv::core {

using JobStoreEntryKind = platform::PathEntryKind;
using JobStoreDirEntry = platform::FolderEntry;
using JobStoreFileStamp = platform::FileStamp;

class JobStoreFileSystem {
public:
    virtual ~JobStoreFileSystem() = default;

    // Renames a file or a whole folder within one volume; an existing target
    // file is replaced. Across volumes it fails (17) rather than copy, so a
    // job never lies in two places.
    virtual std::uint32_t moveFile(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // The atomic writer (temporary file beside the target, then replace).
    virtual bool writeFileAtomically(const std::filesystem::path& path, std::string_view content,
                                     std::string& error) = 0;
    // The atomic writer without waiting for the disk (writeFileUnflushed);
    // by default the flushed one.
    virtual bool writeFileUnflushed(const std::filesystem::path& path, std::string_view content, std::string& error) {
        return writeFileAtomically(path, content, error);
    }
    // Removes a file or a folder with everything below it; nothing there is
    // success.
    virtual std::uint32_t removeAll(const std::filesystem::path& path) = 0;

    // Moves one file to a name that must be free (archive and error
    // folders); never replaces; copies then removes across volumes.
    virtual std::uint32_t moveFileNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Deletes one file; nothing there is success.
    virtual std::uint32_t removeFile(const std::filesystem::path& path) = 0;
    virtual std::uint32_t createDirectories(const std::filesystem::path& path) = 0;
    // What is at the path, following links.
    virtual std::uint32_t entryKind(const std::filesystem::path& path, JobStoreEntryKind& kind) = 0;
    // Whether anything has the name, links not followed (one that points
    // nowhere counts); by default through entryKind.
    virtual std::uint32_t entryPresent(const std::filesystem::path& path, bool& present) {
        JobStoreEntryKind kind{};
        const std::uint32_t code = entryKind(path, kind);
        present = code == 0;
        return code == 2 || code == 3 ? 0 : code;
    }
    virtual std::uint32_t listFolder(const std::filesystem::path& folder, std::vector<JobStoreDirEntry>& entries) = 0;
    // All bytes of a file.
    virtual std::uint32_t readFile(const std::filesystem::path& path, std::string& content) = 0;
    virtual std::uint32_t fileStamp(const std::filesystem::path& path, JobStoreFileStamp& stamp) = 0;
    // Opens for reading with no sharing and closes again.
    virtual std::uint32_t probeExclusiveOpen(const std::filesystem::path& path) = 0;
    virtual std::uint32_t sameObject(const std::filesystem::path& a, const std::filesystem::path& b, bool& same) = 0;
    // Opens or creates the file and holds it locked for this process alone
    // until the result's lock is released (or the process ends).
    virtual platform::ProcessLockResult lockFileExclusively(const std::filesystem::path& file) {
        return platform::lockFileExclusively(file);
    }
};

// The operating system's calls; atomic writes go through the given
// AtomicFileSystem (tests pass one that fails or stops inside a write).
class PlatformJobStoreFileSystem : public JobStoreFileSystem {
public:
    PlatformJobStoreFileSystem();
    explicit PlatformJobStoreFileSystem(AtomicFileSystem& atomic);

    std::uint32_t moveFile(const std::filesystem::path& from, const std::filesystem::path& to) override;
    bool writeFileAtomically(const std::filesystem::path& path, std::string_view content, std::string& error) override;
    bool writeFileUnflushed(const std::filesystem::path& path, std::string_view content, std::string& error) override;
    std::uint32_t removeAll(const std::filesystem::path& path) override;
    std::uint32_t moveFileNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) override;
    std::uint32_t removeFile(const std::filesystem::path& path) override;
    std::uint32_t createDirectories(const std::filesystem::path& path) override;
    std::uint32_t entryKind(const std::filesystem::path& path, JobStoreEntryKind& kind) override;
    std::uint32_t entryPresent(const std::filesystem::path& path, bool& present) override;
    std::uint32_t listFolder(const std::filesystem::path& folder, std::vector<JobStoreDirEntry>& entries) override;
    std::uint32_t readFile(const std::filesystem::path& path, std::string& content) override;
    std::uint32_t fileStamp(const std::filesystem::path& path, JobStoreFileStamp& stamp) override;
    std::uint32_t probeExclusiveOpen(const std::filesystem::path& path) override;
    std::uint32_t sameObject(const std::filesystem::path& a, const std::filesystem::path& b, bool& same) override;

private:
    AtomicFileSystem* atomic_;
};

// The process-wide instance, created on first use; it has no state.
JobStoreFileSystem& jobStoreFileSystem();

// The system's message for an error code (formatWindowsError).
std::string jobStoreErrorText(std::uint32_t errorCode);

// True for 2 and 3, the codes of "nothing is there".
bool isNotFoundError(std::uint32_t errorCode);

// Convenience queries over a file system (false also when the kind cannot
// be read).
bool isRegularFileAt(JobStoreFileSystem& fs, const std::filesystem::path& path);
bool isFolderAt(JobStoreFileSystem& fs, const std::filesystem::path& path);

}  // namespace zlv::core
