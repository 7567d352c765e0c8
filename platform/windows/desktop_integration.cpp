/*
 * Keeps the program's autostart entry and reads theme flags, both as values under the current
 * user's registry hive. The adapter opens the Run key anew in each call and holds no state, so
 * every answer reflects the registry at that moment. Failures to write or delete come back as
 * false with a text in error, while the theme read falls back to true.
 */
#include "platform/desktop_integration.h"

#include <windows.h>

namespace zlv::platform {

namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Both character types are 16-bit UTF-16 on Windows, so units are copied one to one. The copy also
// supplies the terminator that a view lacks and the registry calls need.
std::wstring wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

class RegistryWindowsAutostartAdapter final : public IWindowsAutostartAdapter {
public:
    // Reports whether a non-empty string value exists under the name; the command line in it is
    // not compared with anything.
    bool isEnabled() override {
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        wchar_t buffer[1024] = {};  // 2048 bytes
        DWORD type = 0;
        DWORD size = sizeof buffer;
        const std::wstring name = wide(kAutostartValueName);
        const LONG rc = ::RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
        ::RegCloseKey(key);
        return rc == ERROR_SUCCESS && type == REG_SZ && size >= sizeof(wchar_t) && buffer[0] != L'\0';
    }

    // Creates the key if it is missing and replaces an existing value, so calling it again updates
    // the command line.
    bool enable(std::u16string_view commandLine, std::string& error) override {
        error.clear();
        if (commandLine.empty()) {
            error = "executable path is empty";
            return false;
        }
        HKEY key = nullptr;
        if (::RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                              &key, nullptr) != ERROR_SUCCESS) {
            error = "failed to open HKCU Run key";
            return false;
        }
        const std::wstring value = wide(commandLine);
        const std::wstring name = wide(kAutostartValueName);
        // The size is in bytes and includes the terminator: a command line of 20 characters is
        // stored as 42 bytes.
        const LONG rc = ::RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        ::RegCloseKey(key);
        if (rc != ERROR_SUCCESS) {
            error = "failed to write Zelvane Run value";
            return false;
        }
        return true;
    }

    bool disable(std::string& error) override {
        error.clear();
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return true;
        const std::wstring name = wide(kAutostartValueName);
        const LONG rc = ::RegDeleteValueW(key, name.c_str());
        ::RegCloseKey(key);
        // A value that is already gone counts as success, so disabling twice is harmless.
        if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) return true;
        error = "failed to remove Zelvane Run value";
        return false;
    }
};

}  // namespace

std::unique_ptr<IWindowsAutostartAdapter> makeWindowsAutostartAdapter() {
    return std::make_unique<RegistryWindowsAutostartAdapter>();
}

// True is the answer whenever the setting cannot be read: key or value missing, another type or
// another size. Only a stored DWORD of 0 gives false.
bool readPersonalizeFlag(std::u16string_view valueName) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kPersonalizeKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return true;
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof value;
    const std::wstring name = wide(valueName);
    const LONG rc = ::RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    ::RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return true;
    return value != 0;
}

}  // namespace zlv::platform
