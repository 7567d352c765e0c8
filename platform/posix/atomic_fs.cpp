/*
 * Writes a file through a raw descriptor and puts it in place of another by rename, with failures
 * reported as Windows error codes. For a replacement that survives a crash the caller needs this
 * order: createNewFileExclusive, writeWholeBuffer, flushFileToDisk, closeFileHandle, then
 * replaceFileWriteThrough, which also flushes the target's folder. replaceFileLazily renames
 * without that last flush. The steps share no state beyond the handle, so the caller must close it
 * after a failed write or flush too.
 */
#include "platform/atomic_fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/errno_map.h"

namespace zlv::platform {

namespace {

using posix::ErrnoContext;
using posix::win32CodeFromErrno;

int toFd(NativeFileHandle handle) { return static_cast<int>(handle); }

// A completed rename is durable only once the folder that holds the new name
// is on disk as well. A folder that cannot be opened (no read permission)
// leaves the rename in place but unflushed: that is a notice, not a failure.
bool syncFolderOf(const std::filesystem::path& file, std::uint32_t& errorCode, std::string* notice) {
    std::filesystem::path folder = file.parent_path();
    // A bare name such as "data.bin" has no parent part, and its folder is then the working
    // folder.
    if (folder.empty()) folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (notice)
            *notice = "folder not flushed after the rename (cannot open it: " + posix::errnoText(errno) +
                      "): " + folder.string();
        return true;
    }
    bool ok = true;
    // EINVAL and ENOTSUP come from file systems that cannot sync a folder, so they count as
    // success.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) {
        errorCode = win32CodeFromErrno(errno);
        ok = false;
    }
    ::close(fd);
    return ok;
}

}  // namespace

// O_EXCL makes creation fail with code 80 when the name exists, even as a dangling link, so an
// existing file is never opened here. ENOENT can then only concern the folder, hence PathToNew and
// code 3. The handle is set only on success.
bool createNewFileExclusive(const std::filesystem::path& path, NativeFileHandle& handle, std::uint32_t& errorCode) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        errorCode = win32CodeFromErrno(errno, ErrnoContext::PathToNew);
        return false;
    }
    handle = static_cast<NativeFileHandle>(fd);
    return true;
}

// write may take fewer bytes than asked, so the loop goes on from done. After a failure, part of
// the data may already be in the file.
bool writeWholeBuffer(NativeFileHandle handle, const unsigned char* data, std::size_t size, std::uint32_t& errorCode) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(toFd(handle), data + done, size - done);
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

bool flushFileToDisk(NativeFileHandle handle, std::uint32_t& errorCode) {
    if (::fsync(toFd(handle)) != 0) {
        errorCode = win32CodeFromErrno(errno);
        return false;
    }
    return true;
}

bool closeFileHandle(NativeFileHandle handle, std::uint32_t& errorCode) {
    // On Linux the descriptor is released even when close reports EINTR.
    if (::close(toFd(handle)) != 0 && errno != EINTR) {
        errorCode = win32CodeFromErrno(errno);
        return false;
    }
    return true;
}

// False does not prove that the old file is still there: the rename may have succeeded and the
// folder flush failed.
bool replaceFileWriteThrough(const std::filesystem::path& from, const std::filesystem::path& to,
                             std::uint32_t& errorCode, std::string* notice) {
    // rename swaps the target in one step, so a reader sees either the old file or the new one.
    // Both paths must be on one file system; otherwise EXDEV gives code 17.
    if (::rename(from.c_str(), to.c_str()) != 0) {
        errorCode = win32CodeFromErrno(errno);
        return false;
    }
    return syncFolderOf(to, errorCode, notice);
}

bool replaceFileLazily(const std::filesystem::path& from, const std::filesystem::path& to, std::uint32_t& errorCode) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        errorCode = win32CodeFromErrno(errno);
        return false;
    }
    return true;
}

bool deleteFileAt(const std::filesystem::path& path, std::uint32_t& errorCode) {
    if (::unlink(path.c_str()) != 0) {
        errorCode = win32CodeFromErrno(errno);
        return false;
    }
    return true;
}

// Goes back from the Windows code to an errno for its text, so 29 gives the text of EIO. A code
// with no counterpart gives an empty string.
std::string systemErrorText(std::uint32_t errorCode) {
    const int err = posix::errnoFromWin32Code(errorCode);
    if (err == 0) return {};
    return posix::errnoText(err);
}

}  // namespace zlv::platform
