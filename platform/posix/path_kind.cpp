/*
 * Tells what kind of entry a path leads to, following links through stat, and supplies the working
 * folder and path lengths. queryPathEntryKind() writes kind only on success and errorCode only on
 * failure.
 */
#include "platform/path_kind.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <system_error>

#include "platform/posix/errno_map.h"

namespace zlv::platform {

bool queryPathEntryKind(const std::filesystem::path& path, PathEntryKind& kind, std::uint32_t& errorCode) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // A missing entry is "file not found"; a missing or non-folder
        // component on the way is "path not found".
        const int err = errno;
        errorCode = err == ENOTDIR ? 3u : posix::win32CodeFromErrno(err);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        kind = PathEntryKind::Directory;
    } else if (S_ISREG(st.st_mode)) {
        kind = PathEntryKind::RegularFile;
    } else {
        kind = PathEntryKind::Other;
    }
    return true;
}

std::filesystem::path currentWorkingFolder() {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::current_path(ec);
    return ec ? std::filesystem::path() : folder;
}

// PATH_MAX includes the closing NUL: with Linux's 4096, the limit is 4095. Units are bytes, as
// systemPathUnits() counts them.
std::size_t pathUnitLimit() { return PATH_MAX - 1; }

std::size_t systemPathUnits(const std::filesystem::path& absolutePath) { return absolutePath.native().size(); }

}  // namespace zlv::platform
