/*
 * Lets one process at a time hold a file or a folder and tells the others which process has it. A
 * file is locked by an open handle that shares reading only, with the holder's id written into the
 * file. A folder is first reduced to an identity key, whose hash names a system-wide mutex, while
 * a small shared mapping carries the id. Both return a HandleLock, and the lock lasts until that
 * object closes its handles.
 */
#include "platform/process_lock.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "platform/windows/file_information.h"
#include "platform/win32_long_path.h"

namespace zlv::platform {

namespace {

// Owns both handles and has no unlock call: destroying it is the release. The first handle must be
// valid, the second may be null.
class HandleLock final : public ProcessLock {
public:
    explicit HandleLock(HANDLE h, HANDLE holder = nullptr) : h_(h), holder_(holder) {}
    ~HandleLock() override {
        if (holder_ != nullptr) ::CloseHandle(holder_);
        ::CloseHandle(h_);
    }

private:
    HANDLE h_;
    HANDLE holder_;
};

// Reads the digits after the first "pid=", so pid=1234 and a line end give 1234. Text without the
// mark gives 0, which processAlive takes as no holder. The string copy adds the terminator that
// strtoul needs.
std::uint32_t holderFromText(const char* text, std::size_t size) {
    const std::string s(text, size);
    const std::size_t at = s.find("pid=");
    if (at == std::string::npos) return 0;
    return static_cast<std::uint32_t>(std::strtoul(s.c_str() + at + 4, nullptr, 10));
}

bool processAlive(std::uint32_t pid) {
    if (pid == 0) return false;
    if (pid == ::GetCurrentProcessId()) return true;
    HANDLE p = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
    // Access denied still proves that a process with this id exists.
    if (p == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
    // A process handle is signalled once the process has ended, so a zero wait that times out
    // means it still runs.
    const bool running = ::WaitForSingleObject(p, 0) == WAIT_TIMEOUT;
    ::CloseHandle(p);
    return running;
}

// The holder writes its id just after it took the lock: until then there is
// none, or one of a holder that has ended. Read again briefly; 0 when no
// living holder is named by then.
template <typename Read>
std::uint32_t livingHolder(Read read) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        const std::uint32_t pid = read();
        if (processAlive(pid)) return pid;
        ::Sleep(5);
    }
    return 0;
}

std::string pidText() { return "pid=" + std::to_string(::GetCurrentProcessId()) + "\n"; }

// FNV-1a over the UTF-16 units, as sixteen hex digits.
std::wstring nameKey(const std::wstring& text) {
    std::uint64_t h = 14695981039346656037ull;
    for (const wchar_t c : text) {
        h ^= static_cast<std::uint16_t>(c);
        h *= 1099511628211ull;
    }
    static const wchar_t* const kHex = L"0123456789abcdef";
    std::wstring out(16, L'0');
    for (int i = 15; i >= 0; --i, h >>= 4) out[static_cast<std::size_t>(i)] = kHex[h & 15u];
    return out;
}

}  // namespace

ProcessLockResult lockFileExclusively(const std::filesystem::path& file) {
    ProcessLockResult result;
    const std::wstring path = win32LongPath(file.wstring());
    // Others may read the holder's id, never open it for writing.
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_SHARING_VIOLATION) {
            result.errorCode = static_cast<std::uint32_t>(error);
            return result;
        }
        result.heldElsewhere = true;
        result.holderProcessId = livingHolder([&path]() -> std::uint32_t {
            // Write sharing is needed here because the holder has the file open for writing;
            // without it this open would fail too.
            HANDLE r = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (r == INVALID_HANDLE_VALUE) return 0;
            char buffer[64] = {};
            DWORD got = 0;
            const std::uint32_t pid =
                ::ReadFile(r, buffer, sizeof buffer - 1, &got, nullptr) ? holderFromText(buffer, got) : 0;
            ::CloseHandle(r);
            return pid;
        });
        return result;
    }
    const std::string text = pidText();
    DWORD written = 0;
    // The file is cut to zero length first, since a short id written over a longer one would leave
    // the tail of the old text behind. A failed write costs only the id: the open handle is
    // already the lock.
    if (::SetEndOfFile(h)) ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    result.ok = true;
    result.lock = std::make_unique<HandleLock>(h);
    return result;
}

namespace {

std::wstring hex32(DWORD v) {
    static const wchar_t* const kHex = L"0123456789abcdef";
    std::wstring out(8, L'0');
    for (int i = 7; i >= 0; --i, v >>= 4) out[static_cast<std::size_t>(i)] = kHex[v & 15u];
    return out;
}

std::wstring fullPathOf(const std::wstring& path) {
    std::wstring full = path;
    if (const DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr); n != 0) {
        std::vector<wchar_t> buffer(n + 1);
        const DWORD got = ::GetFullPathNameW(path.c_str(), n + 1, buffer.data(), nullptr);
        if (got != 0 && got <= n) full.assign(buffer.data(), got);
    }
    return full;
}

std::string utf8Of(const std::wstring& text) {
    std::string out;
    utf16ToUtf8(reinterpret_cast<const char16_t*>(text.data()), text.size(), out);
    return out;
}

// Built from the volume serial and the file index instead of the name, so different spellings of
// one folder give the same key.
bool openedFolderKey(const std::filesystem::path& folder, std::wstring& key, std::uint32_t& error) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!windows::fileInformationOf(folder, info, error)) return false;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        error = ERROR_DIRECTORY;
        return false;
    }
    key = L"vol=" + hex32(info.dwVolumeSerialNumber) + L";id=" + hex32(info.nFileIndexHigh) + hex32(info.nFileIndexLow);
    return true;
}

}  // namespace

// A result can be ok without exists being set: then the key is derived from a parent, and
// errorCode keeps the reason the folder itself could not be opened.
FolderIdentity folderIdentity(const std::filesystem::path& folder) {
    FolderIdentity identity;
    std::wstring full = fullPathOf(folder.wstring());
    std::wstring key;
    std::uint32_t error = 0;
    if (openedFolderKey(full, key, error)) {
        identity.ok = true;
        identity.exists = true;
        identity.key = utf8Of(key);
        return identity;
    }
    identity.errorCode = error;
    // Not there (yet): the nearest parent that can be opened, and the names
    // below it (the file system ignores their case).
    if (full.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        full = L"\\\\" + full.substr(8);
    } else if (full.rfind(L"\\\\?\\", 0) == 0) {
        full = full.substr(4);
    }
    std::filesystem::path at = std::filesystem::path(full).lexically_normal();
    // A trailing separator leaves an empty last name, which would add a stray backslash to the
    // key.
    if (at.has_relative_path() && at.filename().empty()) at = at.parent_path();
    std::wstring below;
    // With only C:\Data there, C:\Data\new\sub goes up two steps and gives the key of C:\Data
    // followed by ;below=\NEW\SUB.
    while (at.has_relative_path()) {
        below = L"\\" + at.filename().wstring() + below;
        at = at.parent_path();
        if (openedFolderKey(at, key, error)) {
            if (!below.empty()) ::CharUpperBuffW(below.data(), static_cast<DWORD>(below.size()));
            identity.ok = true;
            identity.key = utf8Of(key + L";below=" + below);
            return identity;
        }
    }
    return identity;
}

ProcessLockResult lockFolder(const std::filesystem::path& folder) {
    ProcessLockResult result;
    const FolderIdentity identity = folderIdentity(folder);
    if (!identity.ok) {
        result.errorCode = identity.errorCode != 0 ? identity.errorCode : ERROR_PATH_NOT_FOUND;
        return result;
    }
    // The key's bytes, one unit each.
    const std::wstring key = nameKey(std::wstring(identity.key.begin(), identity.key.end()));
    // The hash also keeps backslashes out, which an object name may not hold after its prefix.
    const std::wstring mutexName = L"Global\\Zelvane.Folder." + key;
    // Which process holds it, for the message (within the session).
    const std::wstring holderName = L"Local\\Zelvane.Folder." + key + L".Holder";

    HANDLE m = ::CreateMutexW(nullptr, TRUE, mutexName.c_str());
    const DWORD error = ::GetLastError();
    // That the mutex exists is the lock, not who owns it, so a second call in the same process is
    // refused as well and the release needs no particular thread.
    if (m == nullptr || error == ERROR_ALREADY_EXISTS) {
        // Kept open, this handle would keep the name alive after the holder ends, and the folder
        // would stay locked.
        if (m != nullptr) ::CloseHandle(m);
        // Access denied means that the mutex exists but cannot be opened from here, so the folder
        // counts as held.
        if (m == nullptr && error != ERROR_ACCESS_DENIED) {
            result.errorCode = static_cast<std::uint32_t>(error);
            return result;
        }
        result.heldElsewhere = true;
        if (HANDLE map = ::OpenFileMappingW(FILE_MAP_READ, FALSE, holderName.c_str()); map != nullptr) {
            if (const void* view = ::MapViewOfFile(map, FILE_MAP_READ, 0, 0, 32); view != nullptr) {
                result.holderProcessId = holderFromText(static_cast<const char*>(view), 31);
                ::UnmapViewOfFile(view);
            }
            ::CloseHandle(map);
        }
        return result;
    }
    HANDLE map = ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 32, holderName.c_str());
    if (map != nullptr) {
        if (void* view = ::MapViewOfFile(map, FILE_MAP_WRITE, 0, 0, 32); view != nullptr) {
            const std::string text = pidText();
            // At most 31 of the 32 bytes are written; the longest id text, with ten digits, takes
            // 15.
            std::memcpy(view, text.data(), text.size() < 31 ? text.size() : 31);
            ::UnmapViewOfFile(view);
        }
    }
    result.ok = true;
    // map may be null: the lock stands without it, and others then see the holder as 0.
    result.lock = std::make_unique<HandleLock>(m, map);
    return result;
}

}  // namespace zlv::platform
