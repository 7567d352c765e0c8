/*
 * Opens a path just long enough to copy its file information, and sets errorCode only when the
 * opening or the query fails.
 */
#pragma once
// The file information of what a path names, following links (inside the
// Windows back end only).

#include <windows.h>

#include "platform/win32_long_path.h"

#include <cstdint>
#include <filesystem>

namespace zlv::platform::windows {

inline bool fileInformationOf(const std::filesystem::path& path, BY_HANDLE_FILE_INFORMATION& info,
                              std::uint32_t& errorCode) {
    // Access 0 is enough for metadata and avoids sharing conflicts with programs using the file.
    // The backup flag lets folders open too.
    HANDLE h = ::CreateFileW(win32LongPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errorCode = static_cast<std::uint32_t>(::GetLastError());
        return false;
    }
    const BOOL ok = ::GetFileInformationByHandle(h, &info);
    // Saved before CloseHandle, which may replace the thread's last error.
    const DWORD error = ok ? 0 : ::GetLastError();
    ::CloseHandle(h);
    if (!ok) {
        errorCode = static_cast<std::uint32_t>(error);
        return false;
    }
    return true;
}

}  // namespace zlv::platform::windows
