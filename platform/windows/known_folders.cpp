/*
 * Looks up base folders through the shell, the environment and the temp-path call, and reports a
 * failed lookup as an empty path.
 */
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
    // Freed even when the call failed; the result already holds its own copy of the text.
    if (raw != nullptr) ::CoTaskMemFree(raw);
    return result;
}

}  // namespace

std::filesystem::path localAppDataFolder() {
    // The variable, not the known-folder call: an administrator who points
    // LOCALAPPDATA elsewhere moves the settings file with it.
    std::wstring value(256, L'\0');
    for (;;) {
        const DWORD n = ::GetEnvironmentVariableW(L"LOCALAPPDATA", value.data(), static_cast<DWORD>(value.size()));
        if (n == 0) return {};
        // A value that fits returns its length without the terminator, a short buffer the size
        // needed with it: 300 characters give 301 first, then 300 < 301 ends the loop.
        if (n < value.size()) {
            value.resize(n);
            return std::filesystem::path(value);
        }
        value.resize(n);
    }
}

std::filesystem::path programDataFolder() { return knownFolder(FOLDERID_ProgramData); }

std::filesystem::path tempFolder() {
    wchar_t buf[MAX_PATH + 2] = {};
    const DWORD n = ::GetTempPathW(static_cast<DWORD>(MAX_PATH + 1), buf);
    if (n == 0 || n > MAX_PATH + 1) return {};
    return std::filesystem::path(std::wstring(buf, n));
}

}  // namespace zlv::platform
