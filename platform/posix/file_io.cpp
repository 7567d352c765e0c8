/*
 * Reads, writes and inspects files, with failures reported as Windows error codes. The readers
 * that take a path share openForReading and readInto and close their descriptor on success and
 * failure alike. openFileForAppending and openFileForUpdate instead leave the open descriptor to
 * the caller, who must close it. readWholeOpenFile and writeOverStart work on such a handle and
 * leave it open.
 */
#include "platform/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/errno_map.h"

namespace zlv::platform {

namespace {

using posix::win32CodeFromErrno;

constexpr std::uint32_t kAccessDenied = 5;

// Opens a regular file for reading; a folder is refused as Windows does.
int openForReading(const std::filesystem::path& path, std::uint32_t& errorCode) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        errorCode = errno == ENOTDIR ? 3u : win32CodeFromErrno(errno);
        return -1;
    }
    struct stat st {};
    // Opening a folder read-only succeeds on POSIX and only the read would fail, so the type is
    // checked here.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        errorCode = kAccessDenied;
        return -1;
    }
    return fd;
}

// Reads into out until the end or until limit bytes (0: no limit) are in.
bool readInto(int fd, std::string& out, std::size_t limit, std::uint32_t& errorCode) {
    char buffer[64 * 1024];
    for (;;) {
        std::size_t want = sizeof buffer;
        if (limit != 0) {
            // The limit counts what out already holds, so callers pass it in empty.
            if (out.size() >= limit) return true;
            // With a limit of 100000 the first request is for 65536 bytes and, if that is filled,
            // the next for 34464.
            want = std::min(want, limit - out.size());
        }
        const ssize_t n = ::read(fd, buffer, want);
        // The end of the file is a success, so an out shorter than the limit means that the file
        // ended.
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            errorCode = win32CodeFromErrno(errno);
            return false;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

// opened tells a file that could not be opened from one that failed while being read; in the
// second case out may hold the part read so far.
bool readFileBytes(const std::filesystem::path& path, std::string& out, bool& opened, std::uint32_t& errorCode) {
    out.clear();
    const int fd = openForReading(path, errorCode);
    opened = fd >= 0;
    if (!opened) return false;
    const bool ok = readInto(fd, out, 0, errorCode);
    ::close(fd);
    return ok;
}

bool readFileStart(const std::filesystem::path& path, std::size_t maxBytes, std::string& out, bool& more,
                   std::uint32_t& errorCode) {
    out.clear();
    more = false;
    const int fd = openForReading(path, errorCode);
    if (fd < 0) return false;
    // Zero must not reach readInto, where it means no limit.
    bool ok = maxBytes == 0 || readInto(fd, out, maxBytes, errorCode);
    if (ok) {
        // One byte past the limit is probed, since a full out alone does not show whether the file
        // goes on. The byte itself is dropped.
        char next = 0;
        ssize_t n;
        do {
            n = ::read(fd, &next, 1);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            errorCode = win32CodeFromErrno(errno);
            ok = false;
        }
        more = n > 0;
    }
    ::close(fd);
    return ok;
}

// Hands over pieces of pieceBytes, the last one possibly shorter; 10 bytes in pieces of 4 give 4,
// 4 and 2. A pieceBytes of 0 gives the whole file as one piece. If a read fails, earlier pieces
// have already been taken and the incomplete one is dropped.
bool readFileInPieces(const std::filesystem::path& path, std::size_t pieceBytes,
                      const std::function<void(std::string_view)>& take, std::uint32_t& errorCode) {
    const int fd = openForReading(path, errorCode);
    if (fd < 0) return false;
    std::string piece;
    bool ok = true;
    for (;;) {
        piece.clear();
        if (!readInto(fd, piece, pieceBytes, errorCode)) {
            ok = false;
            break;
        }
        if (piece.empty()) break;
        // The view points into piece, which the next pass overwrites, so take must copy what it
        // wants to keep.
        take(piece);
    }
    ::close(fd);
    return ok;
}

bool writeFileBytes(const std::filesystem::path& path, std::string_view data, FileWriteMode mode,
                    std::uint32_t& errorCode, bool* opened) {
    if (opened) *opened = false;
    // The replace modes empty an existing file at open, before anything is written, so a later
    // failure leaves it empty or partly written. Any other mode adds at the end.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC |
                      (mode == FileWriteMode::Replace || mode == FileWriteMode::ReplaceText ? O_TRUNC : O_APPEND);
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        errorCode = errno == EISDIR ? kAccessDenied : win32CodeFromErrno(errno, posix::ErrnoContext::PathToNew);
        return false;
    }
    if (opened) *opened = true;
    bool ok = true;
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            errorCode = win32CodeFromErrno(errno);
            ok = false;
            break;
        }
        if (n == 0) {
            errorCode = 29;  // ERROR_WRITE_FAULT
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close. An earlier error keeps its code.
    if (::close(fd) != 0 && ok) {
        errorCode = win32CodeFromErrno(errno);
        ok = false;
    }
    return ok;
}

bool readLastWriteTime(const std::filesystem::path& path, std::chrono::system_clock::time_point& time,
                       std::uint32_t& errorCode) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        errorCode = errno == ENOTDIR ? 3u : win32CodeFromErrno(errno);
        return false;
    }
    // Adds seconds and nanoseconds before converting, which keeps the fraction as far as the
    // system clock's own unit allows.
    const auto since = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    time =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(since));
    return true;
}

// O_APPEND puts each write at the current end, even if the file has grown through another
// descriptor meanwhile. A missing file is created, but a missing folder gives code 3.
bool openFileForAppending(const std::filesystem::path& path, NativeFileHandle& handle, std::uint32_t& errorCode) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        errorCode = errno == EISDIR ? kAccessDenied : win32CodeFromErrno(errno, posix::ErrnoContext::PathToNew);
        return false;
    }
    handle = static_cast<NativeFileHandle>(fd);
    return true;
}

// Opens for both reading and writing but creates nothing: a missing file fails with code 2.
bool openFileForUpdate(const std::filesystem::path& path, NativeFileHandle& handle, std::uint32_t& errorCode) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        errorCode = errno == EISDIR ? kAccessDenied : (errno == ENOTDIR ? 3u : win32CodeFromErrno(errno));
        return false;
    }
    handle = static_cast<NativeFileHandle>(fd);
    return true;
}

bool readWholeOpenFile(NativeFileHandle handle, std::string& out, std::uint32_t& errorCode) {
    out.clear();
    const int fd = static_cast<int>(handle);
    // Earlier reads or writes may have moved the position, so it is set back first; afterwards it
    // stands at the end.
    if (::lseek(fd, 0, SEEK_SET) < 0) {
        errorCode = win32CodeFromErrno(errno);
        return false;
    }
    return readInto(fd, out, 0, errorCode);
}

// Overwrites from offset 0 without shortening the file: 3 bytes over a 10-byte file leave the last
// 7 as they were. pwrite does not move the handle's position. On Linux a handle opened with
// O_APPEND would append here, so it should come from openFileForUpdate.
bool writeOverStart(NativeFileHandle handle, std::string_view data, std::uint32_t& errorCode) {
    const int fd = static_cast<int>(handle);
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            errorCode = win32CodeFromErrno(errno);
            return false;
        }
        if (n == 0) {
            errorCode = 29;  // ERROR_WRITE_FAULT
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool queryEntryPresent(const std::filesystem::path& path, bool& present, std::uint32_t& errorCode) {
    struct stat st {};
    // lstat does not follow links, so a link whose target is gone still counts as present.
    if (::lstat(path.c_str(), &st) == 0) {
        present = true;
        return true;
    }
    // ENOTDIR means that a parent in the path is not a folder, so nothing can exist below it. Both
    // cases are an answer, not a failure.
    if (errno == ENOENT || errno == ENOTDIR) {
        present = false;
        return true;
    }
    errorCode = win32CodeFromErrno(errno);
    return false;
}

// Opens the listing only to learn whether it can be opened, and closes it without reading an
// entry.
bool openFolderListing(const std::filesystem::path& folder, std::uint32_t& errorCode) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        errorCode = errno == ENOTDIR ? 267u : win32CodeFromErrno(errno);  // ERROR_DIRECTORY
        return false;
    }
    ::closedir(dir);
    return true;
}

}  // namespace zlv::platform
