#pragma once
// The form of a path that the Win32 file functions accept past 260
// characters: "\\?\C:\..." or "\\?\UNC\server\share\...". With that prefix
// Windows no longer normalises the path, so the builder does it itself:
// separators become "\", "." segments go, ".." takes the segment before it,
// and repeated separators are one. Plain text, no system call: the Windows
// back end passes every path through it, and the native tests check it.

#include <cstddef>
#include <string>
#include <vector>

namespace zlv::platform {

// Paths up to this many UTF-16 units are passed as they are (CreateDirectory
// stops at 248, the other calls at 260).
inline constexpr std::size_t kWin32PlainPathLimit = 247;

// The extended-length form of an absolute drive or UNC path longer than
// kWin32PlainPathLimit; every other path (short, relative, already "\\?\" or
// a device such as "\\.\COM5") unchanged.
inline std::wstring win32LongPath(const std::wstring& path) {
    if (path.size() <= kWin32PlainPathLimit) return path;
    auto sep = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    if (path.size() >= 4 && sep(path[0]) && sep(path[1]) && (path[2] == L'?' || path[2] == L'.') && sep(path[3])) {
        return path;
    }
    std::wstring prefix;
    std::size_t pos = 0;
    std::size_t keep = 0;  // leading segments that ".." never removes (server and share)
    const bool drive = path.size() >= 3 && path[1] == L':' && sep(path[2]) &&
                       ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
    if (drive) {
        prefix = std::wstring(L"\\\\?\\") + path.substr(0, 2);
        pos = 3;
    } else if (sep(path[0]) && sep(path[1])) {
        prefix = L"\\\\?\\UNC";
        pos = 2;
        keep = 2;
    } else {
        return path;  // relative or rooted without a drive: the caller's form stands
    }
    std::vector<std::wstring> parts;
    while (pos <= path.size()) {
        std::size_t end = pos;
        while (end < path.size() && !sep(path[end])) ++end;
        const std::wstring part = path.substr(pos, end - pos);
        if (part.empty() || part == L".") {
            // nothing
        } else if (part == L"..") {
            if (parts.size() > keep) parts.pop_back();
        } else {
            parts.push_back(part);
        }
        pos = end + 1;
    }
    std::wstring out = prefix;
    for (const std::wstring& part : parts) out += L"\\" + part;
    if (parts.empty()) out += L"\\";
    return out;
}

}  // namespace zlv::platform
