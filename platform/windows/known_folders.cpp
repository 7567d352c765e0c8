#include "platform/known_folders.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace zlv::platform {

namespace {

std::filesystem::path knownFolder(REFKNOWNFOLDERID id) {
    PWSTR raw = nullptr;
    std::filesystem::path result;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw)) && raw != nullptr) {
        result = std::filesystem::path(std::wstring(raw));
    }
    if (raw != nullptr) ::CoTaskMemFree(raw);
    return result;
}

}  // namespace

std::filesystem::path localAppDataFolder() { return knownFolder(FOLDERID_LocalAppData); }

std::filesystem::path programDataFolder() { return knownFolder(FOLDERID_ProgramData); }

std::filesystem::path tempFolder() {
    wchar_t buf[MAX_PATH + 2] = {};
    const DWORD n = ::GetTempPathW(static_cast<DWORD>(MAX_PATH + 1), buf);
    if (n == 0 || n > MAX_PATH + 1) return {};
    return std::filesystem::path(std::wstring(buf, n));
}

}  // namespace zlv::platform
