/*
 * Lets one process at a time hold a file or a folder, by means of flock on an open descriptor.
 * lockFolder() gets an identity text from folderIdentity(), hashes it with nameKey() into a file
 * name in the temporary folder and locks that file through lockPath(), which lockFileExclusively()
 * calls directly. The lock lasts while the returned FileLock keeps its descriptor open, so a file
 * left behind by an ended process blocks nobody. The pid in the file merely names the holder.
 */
#include "platform/process_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

#include "platform/posix/errno_map.h"

namespace zlv::platform {

namespace {

class FileLock final : public ProcessLock {
public:
    explicit FileLock(int fd) : fd_(fd) {}
    // Closing releases the lock. The file stays: if it were unlinked, a waiting process could hold
    // the old file while another locks a new one of the same name.
    ~FileLock() override { ::close(fd_); }

private:
    int fd_;
};

std::uint32_t pidIn(int fd) {
    char buffer[64] = {};
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (n <= 0) return 0;
    const std::string text(buffer, static_cast<std::size_t>(n));
    const std::size_t at = text.find("pid=");
    if (at == std::string::npos) return 0;
    // For "pid=412\n" the number starts four characters after the match and strtoul stops at the
    // newline, giving 412.
    return static_cast<std::uint32_t>(std::strtoul(text.c_str() + at + 4, nullptr, 10));
}

bool processAlive(std::uint32_t pid) {
    // kill() takes 0 and negative ids as process groups, so neither may reach it. Signal 0 only
    // tests for existence, and EPERM means the process exists under another user.
    if (pid == 0 || pid > static_cast<std::uint32_t>(INT32_MAX)) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// The holder writes its id just after it took the lock: until then the file
// is empty or still names a holder that has ended. Read again briefly; 0
// when no living holder is named by then.
std::uint32_t readHolder(int fd) {
    // At most 20 tries 5 ms apart, about 100 ms in all.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const std::uint32_t pid = pidIn(fd);
        if (processAlive(pid)) return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

ProcessLockResult lockPath(const std::filesystem::path& file, bool shared) {
    ProcessLockResult result;
    int fd;
    do {
        // Opened without O_TRUNC, because the file may still name a living holder whose id
        // readHolder() needs.
        fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        result.errorCode = posix::win32CodeFromErrno(errno);
        return result;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        result.errorCode = 5;
        return result;
    }
    // Every user's bridge must be able to open a lock in the shared folder.
    if (shared && st.st_uid == ::geteuid()) ::fchmod(fd, 0666);
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        if (err == EWOULDBLOCK) {
            result.heldElsewhere = true;
            result.holderProcessId = readHolder(fd);
        } else {
            result.errorCode = posix::win32CodeFromErrno(err);
        }
        ::close(fd);
        return result;
    }
    // Written only once the lock is held. A failed write costs others the holder's id, not this
    // process its lock.
    const std::string text = "pid=" + std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
    }
    result.ok = true;
    result.lock = std::make_unique<FileLock>(fd);
    return result;
}

// FNV-1a over the key's bytes, as sixteen hex digits.
std::string nameKey(const std::string& text) {
    // The key can hold slashes and be long; the hash gives a file name of fixed length.
    std::uint64_t h = 14695981039346656037ull;
    for (const unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    static const char* const kHex = "0123456789abcdef";
    std::string out(16, '0');
    // Filled from the right, four bits at a time: 0x2f gives fourteen zeros and then "2f".
    for (int i = 15; i >= 0; --i, h >>= 4) out[static_cast<std::size_t>(i)] = kHex[h & 15u];
    return out;
}

// Names a folder by device and inode, so different paths or links to one folder give the same key.
// key is written only on success.
bool openedFolderKey(const std::filesystem::path& folder, std::string& key, int& error) {
    int fd;
    do {
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = errno;
        return false;
    }
    struct stat st {};
    const int rc = ::fstat(fd, &st);
    // Saved now, since statx and close may overwrite errno.
    error = rc == 0 ? 0 : errno;
    std::string birth;
#ifdef STATX_BTIME
    // A folder removed while its bridge runs frees its inode number for the
    // next folder made on that file system: the birth time, where the file
    // system keeps one, tells the two apart.
    struct statx sx {};
    if (rc == 0 && ::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME) != 0) {
        birth = ";born=" + std::to_string(static_cast<long long>(sx.stx_btime.tv_sec)) + "." +
                std::to_string(static_cast<unsigned long>(sx.stx_btime.tv_nsec));
    }
#endif
    ::close(fd);
    if (rc != 0) return false;
    key = "dev=" + std::to_string(static_cast<unsigned long long>(st.st_dev)) +
          ";ino=" + std::to_string(static_cast<unsigned long long>(st.st_ino)) + birth;
    return true;
}

}  // namespace

ProcessLockResult lockFileExclusively(const std::filesystem::path& file) { return lockPath(file, false); }

FolderIdentity folderIdentity(const std::filesystem::path& folder) {
    FolderIdentity identity;
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(folder, ec);
    if (ec) full = folder;
    full = full.lexically_normal();
    // "/a/b/" still ends in a slash after normalizing and has an empty filename; its parent is
    // "/a/b". The root folder is left alone.
    if (full.has_relative_path() && full.filename().empty()) full = full.parent_path();
    int error = 0;
    if (openedFolderKey(full, identity.key, error)) {
        identity.ok = true;
        identity.exists = true;
        return identity;
    }
    identity.errorCode = posix::win32CodeFromErrno(error);
    // Not there (yet): the nearest parent that can be opened, and the names
    // below it.
    std::string below;
    // If only "/srv" exists, "/srv/jobs/new" ends as the key of "/srv" plus ";below=/jobs/new". ok
    // is then true while exists keeps its default and errorCode still tells why the folder did not
    // open.
    for (std::filesystem::path at = full; at.has_relative_path();) {
        below = "/" + at.filename().string() + below;
        at = at.parent_path();
        std::string key;
        if (openedFolderKey(at, key, error)) {
            identity.ok = true;
            identity.key = key + ";below=" + below;
            return identity;
        }
    }
    return identity;
}

ProcessLockResult lockFolder(const std::filesystem::path& folder) {
    const FolderIdentity identity = folderIdentity(folder);
    if (!identity.ok) {
        ProcessLockResult result;
        result.errorCode = identity.errorCode != 0 ? identity.errorCode : 5;
        return result;
    }
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec || base.empty()) base = "/tmp";
    return lockPath(base / ("zelvane-folder-" + nameKey(identity.key) + ".lock"), true);
}

}  // namespace zlv::platform
