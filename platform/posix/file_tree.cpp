#include "platform/file_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#include "platform/posix/errno_map.h"

namespace zlv::platform {

namespace {

using posix::ErrnoContext;
using posix::win32CodeFromErrno;

std::uint32_t fail(int err, ErrnoContext context = ErrnoContext::File) { return win32CodeFromErrno(err, context); }

std::filesystem::path folderOf(const std::filesystem::path& p) {
    std::filesystem::path folder = p.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// A rename or unlink is durable once the folder that held the name is on
// disk. File systems that cannot sync a folder say so with EINVAL.
bool syncFolder(const std::filesystem::path& folder, std::uint32_t& errorCode) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        errorCode = fail(errno);
        return false;
    }
    bool ok = true;
    if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) {
        errorCode = fail(errno);
        ok = false;
    }
    ::close(fd);
    return ok;
}

bool syncFoldersOfMove(const std::filesystem::path& from, const std::filesystem::path& to, std::uint32_t& errorCode) {
    if (!syncFolder(folderOf(to), errorCode)) return false;
    if (folderOf(from) != folderOf(to)) return syncFolder(folderOf(from), errorCode);
    return true;
}

// rename that refuses an existing target. renameat2 where the file system
// has it, else a hard link (which also refuses) followed by the unlink.
// Sets errno on failure.
bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    if (::unlink(from.c_str()) != 0) {
        const int err = errno;
        ::unlink(to.c_str());
        errno = err;
        return false;
    }
    return true;
}

std::atomic<std::uint64_t> g_copyCounter{0};

bool copyWhole(int in, int out) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (w == 0) {
                errno = EIO;
                return false;
            }
            done += w;
        }
    }
}

// The file copied to a new file beside the target, flushed, then given the
// target's name without replacing anything; the source goes last.
bool copyThenRemove(const std::filesystem::path& from, const std::filesystem::path& to, std::uint32_t& errorCode) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        errorCode = fail(errno);
        return false;
    }
    const std::filesystem::path temporary =
        moveTemporaryPath(to, static_cast<std::uint32_t>(::getpid()), g_copyCounter.fetch_add(1) + 1);
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        errorCode = fail(errno, ErrnoContext::PathToNew);
        ::close(in);
        return false;
    }
    // The copy keeps the job file's mode and last write time, as a move does.
    struct stat source {};
    bool ok = copyWhole(in, out) && ::fstat(in, &source) == 0 && ::fchmod(out, source.st_mode & 07777) == 0;
    if (ok) {
        const struct timespec times[2] = {source.st_atim, source.st_mtim};
        ok = ::futimens(out, times) == 0;
    }
    ok = ok && ::fsync(out) == 0;
    int err = ok ? 0 : errno;
    ::close(in);
    if (::close(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && !renameNoReplace(temporary, to)) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        errorCode = fail(err);
        return false;
    }
    if (!syncFolder(folderOf(to), errorCode)) {
        ::unlink(to.c_str());
        return false;
    }
    if (::unlink(from.c_str()) != 0) {
        errorCode = fail(errno);
        ::unlink(to.c_str());
        return false;
    }
    std::uint32_t ignored = 0;
    syncFolder(folderOf(from), ignored);
    return true;
}

std::uint32_t codeOf(const std::error_code& ec) {
    return ec.category() == std::generic_category() || ec.category() == std::system_category() ? fail(ec.value()) : 29u;
}

}  // namespace

bool moveWithinVolume(const std::filesystem::path& from, const std::filesystem::path& to, std::uint32_t& errorCode) {
    struct stat source {};
    if (::stat(from.c_str(), &source) != 0) {
        errorCode = fail(errno);
        return false;
    }
    if (S_ISDIR(source.st_mode)) {
        // POSIX would let a folder replace an empty folder; Windows never
        // does, and neither does the store.
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
                errorCode = fail(errno);
                return false;
            }
            struct stat target {};
            if (::lstat(to.c_str(), &target) == 0) {
                errorCode = fail(EEXIST);
                return false;
            }
            if (::rename(from.c_str(), to.c_str()) != 0) {
                errorCode = fail(errno);
                return false;
            }
        }
    } else if (::rename(from.c_str(), to.c_str()) != 0) {
        errorCode = fail(errno);
        return false;
    }
    return syncFoldersOfMove(from, to, errorCode);
}

bool moveFileNoReplace(const std::filesystem::path& from, const std::filesystem::path& to, std::uint32_t& errorCode) {
    if (renameNoReplace(from, to)) return syncFoldersOfMove(from, to, errorCode);
    if (errno != EXDEV) {
        errorCode = fail(errno);
        return false;
    }
    return copyThenRemove(from, to, errorCode);
}

bool createFolderTree(const std::filesystem::path& path, std::uint32_t& errorCode) {
    // Missing folders from the outermost in; each new name is flushed in its
    // parent, so a file moved into the new folder cannot outlive it.
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path p = path; !p.empty(); p = p.parent_path()) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                errorCode = p == path ? fail(EEXIST) : fail(ENOTDIR);
                return false;
            }
            break;
        }
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0777) != 0 && errno != EEXIST) {
            errorCode = fail(errno, ErrnoContext::PathToNew);
            return false;
        }
        struct stat st {};
        if (::stat(it->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            errorCode = fail(ENOTDIR);
            return false;
        }
        if (!syncFolder(folderOf(*it), errorCode)) return false;
    }
    return true;
}

bool removeTree(const std::filesystem::path& path, std::uint32_t& errorCode) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (!ec || ec.value() == ENOENT) return true;
    errorCode = codeOf(ec);
    return false;
}

bool removeFileIfPresent(const std::filesystem::path& path, std::uint32_t& errorCode) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    errorCode = fail(errno);
    return false;
}

bool clearReadOnlyAttribute(const std::filesystem::path&) { return false; }

bool listFolderEntries(const std::filesystem::path& folder, std::vector<FolderEntry>& entries,
                       std::uint32_t& errorCode) {
    entries.clear();
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        errorCode = fail(errno);
        return false;
    }
    for (;;) {
        errno = 0;
        const dirent* d = ::readdir(dir);
        if (d == nullptr) {
            const int err = errno;
            ::closedir(dir);
            if (err != 0) {
                errorCode = fail(err);
                return false;
            }
            return true;
        }
        const std::string name = d->d_name;
        if (name == "." || name == "..") continue;
        FolderEntry entry;
        entry.name = name;
        // The entry's own kind where the file system gives it: no stat per
        // entry of a folder with thousands of files. Links (which the kind
        // follows) and file systems that leave it unknown are asked.
        if (d->d_type == DT_REG) {
            entry.kindKnown = true;
            entry.kind = PathEntryKind::RegularFile;
        } else if (d->d_type == DT_DIR) {
            entry.kindKnown = true;
            entry.kind = PathEntryKind::Directory;
        } else if (d->d_type != DT_LNK && d->d_type != DT_UNKNOWN) {
            entry.kindKnown = true;
            entry.kind = PathEntryKind::Other;
        } else {
            std::uint32_t code = 0;
            entry.kindKnown = queryPathEntryKind(folder / name, entry.kind, code);
            entry.kindError = entry.kindKnown ? 0 : code;
        }
        if (d->d_type == DT_LNK) {
            entry.link = true;
        } else if (d->d_type == DT_UNKNOWN) {
            struct stat st {};
            entry.link = ::lstat((folder / name).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
        }
        entries.push_back(std::move(entry));
    }
}

bool readFileStamp(const std::filesystem::path& path, FileStamp& stamp, std::uint32_t& errorCode) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        errorCode = fail(errno);
        return false;
    }
    stamp.size = static_cast<std::uint64_t>(st.st_size);
    stamp.lastWriteTime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.fileId = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

bool probeExclusiveOpen(const std::filesystem::path& path, std::uint32_t& errorCode) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        errorCode = fail(errno);
        return false;
    }
    // A write lease is granted only while no other descriptor has the file
    // open: the nearest POSIX has to an open with no sharing. Where no lease
    // can be had (another owner's file, a file system without leases) the
    // check cannot see a writer and only proves that the file opens.
    bool busy = false;
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    } else {
        busy = errno == EAGAIN || errno == EBUSY;
    }
    ::close(fd);
    if (busy) {
        errorCode = 32;  // ERROR_SHARING_VIOLATION, as Windows reports it
        return false;
    }
    return true;
}

bool sameFileObject(const std::filesystem::path& a, const std::filesystem::path& b, bool& same,
                    std::uint32_t& errorCode) {
    struct stat sa {};
    struct stat sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) {
        errorCode = fail(errno);
        return false;
    }
    same = sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return true;
}

}  // namespace zlv::platform
