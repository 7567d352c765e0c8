#include "platform/process_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/posix/errno_map.h"

namespace zlv::platform {

namespace {

class FileLock final : public ProcessLock {
public:
    explicit FileLock(int fd) : fd_(fd) {}
    ~FileLock() override { ::close(fd_); }

private:
    int fd_;
};

std::uint32_t readHolder(int fd) {
    char buffer[64] = {};
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (n <= 0) return 0;
    const std::string text(buffer, static_cast<std::size_t>(n));
    const std::size_t at = text.find("pid=");
    if (at == std::string::npos) return 0;
    return static_cast<std::uint32_t>(std::strtoul(text.c_str() + at + 4, nullptr, 10));
}

ProcessLockResult lockPath(const std::filesystem::path& file, bool shared) {
    ProcessLockResult result;
    int fd;
    do {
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
    const std::string text = "pid=" + std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
    }
    result.ok = true;
    result.lock = std::make_unique<FileLock>(fd);
    return result;
}

// FNV-1a over the path's bytes, as sixteen hex digits.
std::string nameKey(const std::string& text) {
    std::uint64_t h = 14695981039346656037ull;
    for (const unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    static const char* const kHex = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, h >>= 4) out[static_cast<std::size_t>(i)] = kHex[h & 15u];
    return out;
}

}  // namespace

ProcessLockResult lockFileExclusively(const std::filesystem::path& file) { return lockPath(file, false); }

ProcessLockResult lockFolderName(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(folder, ec);
    if (ec) full = folder;
    full = full.lexically_normal();
    if (full.has_relative_path() && full.filename().empty()) full = full.parent_path();
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec || base.empty()) base = "/tmp";
    return lockPath(base / ("zelvane-folder-" + nameKey(full.string()) + ".lock"), true);
}

}  // namespace zlv::platform
