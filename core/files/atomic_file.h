#pragma once
// Atomic file writes: the whole content goes into a new temporary file beside
// the target ("<name>.zlv-<pid>-<counter>.tmp"), which is flushed to disk,
// closed and then moved over the target in one replacing, write-through move.
// A reader sees either the old content or the new one, never a part.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace zlv::core {

// Windows system error codes this code keys on.
inline constexpr std::uint32_t kErrorPathNotFound = 3;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorNotSameDevice = 17;
inline constexpr std::uint32_t kErrorWriteFault = 29;
inline constexpr std::uint32_t kErrorFileExists = 80;
inline constexpr std::uint32_t kErrorAlreadyExists = 183;

// How many temporary names one write tries (the first and 15 retries).
inline constexpr int kAtomicWriteMaxAttempts = 16;

using AtomicFileHandle = std::uintptr_t;

// The file operations of an atomic write. The program uses the operating
// system's (systemAtomicFileSystem); tests inject their own to make any call
// fail. Every failing operation sets errorCode to a Windows system error code.
class AtomicFileSystem {
public:
    virtual ~AtomicFileSystem() = default;
    // A new file that must not exist yet, for writing, not shared.
    virtual bool createNew(const std::filesystem::path& path, AtomicFileHandle& handle, std::uint32_t& errorCode) = 0;
    // Writes all bytes.
    virtual bool write(AtomicFileHandle handle, const unsigned char* data, std::size_t size,
                       std::uint32_t& errorCode) = 0;
    // Forces the file's data to the disk.
    virtual bool flush(AtomicFileHandle handle, std::uint32_t& errorCode) = 0;
    virtual bool close(AtomicFileHandle handle, std::uint32_t& errorCode) = 0;
    // Moves temporaryPath over targetPath, replacing an existing target.
    virtual bool replace(const std::filesystem::path& temporaryPath, const std::filesystem::path& targetPath,
                         std::uint32_t& errorCode) = 0;
    virtual bool remove(const std::filesystem::path& path, std::uint32_t& errorCode) = 0;
    // replace without waiting for the disk (writeFileUnflushed); by default
    // the same as replace.
    virtual bool replaceUnflushed(const std::filesystem::path& temporaryPath, const std::filesystem::path& targetPath,
                                  std::uint32_t& errorCode) {
        return replace(temporaryPath, targetPath, errorCode);
    }
};

// The process-wide instance over the operating system's calls; created on
// first use, safe against concurrent first use.
AtomicFileSystem& systemAtomicFileSystem();

// Where the system's file operations report what succeeded with a reservation
// (a replaced file whose folder could not be flushed). The application log
// installs itself here; without a receiver a notice goes to standard error as
// a "warning: " line. An empty function restores that default. Safe from any thread.
using FileNoticeReceiver = std::function<void(std::string_view notice)>;
void setFileNoticeReceiver(FileNoticeReceiver receiver);

// Writes content byte for byte so that target holds exactly it. On false,
// error holds one message and the target keeps its old content; on true,
// error is empty. Safe from any thread.
bool writeFileAtomically(const std::filesystem::path& target, std::string_view content, std::string& error);
bool writeFileAtomically(AtomicFileSystem& fs, const std::filesystem::path& target, std::string_view content,
                         std::string& error);

// The same write with no flush and no write-through: a reader sees the old
// content or the new one, never a part, but after a crash (power loss) the
// target may hold its old content, be missing or be empty. Only for files
// whose loss the reader recovers from.
bool writeFileUnflushed(AtomicFileSystem& fs, const std::filesystem::path& target, std::string_view content,
                        std::string& error);

// Reads the existing target (when any), adds CR LF when it does not end with
// a line feed, adds text and writes the whole through writeFileAtomically.
// Not atomic as a whole: one thread appends to any one file at a time.
bool appendFileAtomically(const std::filesystem::path& target, std::string_view text, std::string& error);
bool appendFileAtomically(AtomicFileSystem& fs, const std::filesystem::path& target, std::string_view text,
                          std::string& error);

// The name of the temporary file of one attempt: target's file name +
// ".zlv-" + processId + "-" + counter + ".tmp", in the target's folder.
std::filesystem::path atomicTemporaryPath(const std::filesystem::path& target, std::uint32_t processId,
                                          std::uint64_t counter);
// True for a file name that an interrupted atomic write can leave behind
// (".zlv-" in it and ending in ".tmp").
bool isAtomicTemporaryFileName(std::string_view fileName);
// True exactly for the names of the program's own temporary files, which a
// killed process can leave behind: an atomic write's "<name>.zlv-<pid>-<n>.tmp"
// ("job.meta.zlv-<pid>-<n>.tmp" included), a copying move's
// "<name>.zlv-move-<pid>-<n>.tmp" and a folder check's write probe
// ".zlv_write_probe_<n>_<time>", also as renamed by the check to
// ".zlv_write_probe_<n>_<time>.m" (pid, n and time in decimal digits, <name> not
// empty). Any other name, however close, is not the program's.
bool isProgramTemporaryFileName(std::string_view fileName);

// The system's text for a Windows error code, then " (" + code + ")";
// "unknown error" stands for the text when the system has none.
std::string formatWindowsError(std::uint32_t errorCode);

}  // namespace zlv::core
