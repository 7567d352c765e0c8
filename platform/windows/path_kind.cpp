/*
 * Tells whether a path names a folder, a regular file or something else, and answers a few related
 * questions about the current folder and path lengths. The kind comes from the path's own
 * attributes, and only a reparse point costs a second query through fileInformationOf. Both routes
 * end in kindFromAttributes.
 */
#include "platform/path_kind.h"

#include <system_error>

#include <windows.h>

#include "platform/win32_long_path.h"

#include "platform/windows/file_information.h"

namespace zlv::platform {

namespace {

PathEntryKind kindFromAttributes(DWORD attributes) {
    // The folder bit is tested first, so attributes with both bits give Directory.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathEntryKind::Directory;
    if ((attributes & (FILE_ATTRIBUTE_DEVICE)) != 0) return PathEntryKind::Other;
    return PathEntryKind::RegularFile;
}

}  // namespace

bool queryPathEntryKind(const std::filesystem::path& path, PathEntryKind& kind, std::uint32_t& errorCode) {
    const DWORD attributes = ::GetFileAttributesW(win32LongPath(path).c_str());
    // On failure errorCode is set and kind keeps the value the caller gave it.
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        errorCode = static_cast<std::uint32_t>(::GetLastError());
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        kind = kindFromAttributes(attributes);
        return true;
    }
    // A link: ask about what it points at.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!windows::fileInformationOf(path, info, errorCode)) return false;
    kind = kindFromAttributes(info.dwFileAttributes);
    return true;
}

std::filesystem::path currentWorkingFolder() {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::current_path(ec);
    return ec ? std::filesystem::path() : folder;
}

std::size_t pathUnitLimit() { return 32767 - 1; }

std::size_t systemPathUnits(const std::filesystem::path& absolutePath) {
    return win32LongPath(absolutePath.native()).size();
}

}  // namespace zlv::platform
