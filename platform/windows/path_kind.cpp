#include "platform/path_kind.h"

#include <windows.h>

namespace zlv::platform {

namespace {

PathEntryKind kindFromAttributes(DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathEntryKind::Directory;
    if ((attributes & (FILE_ATTRIBUTE_DEVICE)) != 0) return PathEntryKind::Other;
    return PathEntryKind::RegularFile;
}

}  // namespace

bool queryPathEntryKind(const std::filesystem::path& path, PathEntryKind& kind, std::uint32_t& errorCode) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        errorCode = static_cast<std::uint32_t>(::GetLastError());
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        kind = kindFromAttributes(attributes);
        return true;
    }
    // A link: ask about what it points at.
    HANDLE h = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errorCode = static_cast<std::uint32_t>(::GetLastError());
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL ok = ::GetFileInformationByHandle(h, &info);
    const DWORD error = ok ? 0 : ::GetLastError();
    ::CloseHandle(h);
    if (!ok) {
        errorCode = static_cast<std::uint32_t>(error);
        return false;
    }
    kind = kindFromAttributes(info.dwFileAttributes);
    return true;
}

}  // namespace zlv::platform
