#include "platform/process_lock.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32_long_path.h"

namespace zlv::platform {

namespace {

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

std::uint32_t holderFromText(const char* text, std::size_t size) {
    const std::string s(text, size);
    const std::size_t at = s.find("pid=");
    if (at == std::string::npos) return 0;
    return static_cast<std::uint32_t>(std::strtoul(s.c_str() + at + 4, nullptr, 10));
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
        HANDLE r = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (r != INVALID_HANDLE_VALUE) {
            char buffer[64] = {};
            DWORD got = 0;
            if (::ReadFile(r, buffer, sizeof buffer - 1, &got, nullptr)) {
                result.holderProcessId = holderFromText(buffer, got);
            }
            ::CloseHandle(r);
        }
        return result;
    }
    const std::string text = pidText();
    DWORD written = 0;
    if (::SetEndOfFile(h)) ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    result.ok = true;
    result.lock = std::make_unique<HandleLock>(h);
    return result;
}

ProcessLockResult lockFolderName(const std::filesystem::path& folder) {
    ProcessLockResult result;
    std::wstring full = folder.wstring();
    if (const DWORD n = ::GetFullPathNameW(full.c_str(), 0, nullptr, nullptr); n != 0) {
        std::vector<wchar_t> buffer(n + 1);
        const DWORD got = ::GetFullPathNameW(full.c_str(), n + 1, buffer.data(), nullptr);
        if (got != 0 && got <= n) full.assign(buffer.data(), got);
    }
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
    // The file system ignores case: so does the name.
    if (!full.empty()) ::CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
    const std::wstring key = nameKey(full);
    const std::wstring mutexName = L"Global\\Zelvane.Folder." + key;
    // Which process holds it, for the message (within the session).
    const std::wstring holderName = L"Local\\Zelvane.Folder." + key + L".Holder";

    HANDLE m = ::CreateMutexW(nullptr, TRUE, mutexName.c_str());
    const DWORD error = ::GetLastError();
    if (m == nullptr || error == ERROR_ALREADY_EXISTS) {
        if (m != nullptr) ::CloseHandle(m);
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
            std::memcpy(view, text.data(), text.size() < 31 ? text.size() : 31);
            ::UnmapViewOfFile(view);
        }
    }
    result.ok = true;
    result.lock = std::make_unique<HandleLock>(m, map);
    return result;
}

}  // namespace zlv::platform
