#pragma once
// What the tray application asks of the desktop beyond its own windows:
// starting with the user's session (the current user's Run key) and the
// light or dark theme the user chose.

#include <memory>
#include <string>
#include <string_view>

namespace zlv::platform {

// The autostart entry of the program: the value "Zelvane" under the current
// user's "Software\Microsoft\Windows\CurrentVersion\Run" key. The adapter has
// no state; callers make one when they need it.
class IWindowsAutostartAdapter {
public:
    virtual ~IWindowsAutostartAdapter() = default;
    // True only when the value exists, is a string and is not empty.
    virtual bool isEnabled() = 0;
    // Writes the value; error (cleared first) says why on false.
    virtual bool enable(std::u16string_view commandLine, std::string& error) = 0;
    // Removes the value; a missing key or value is success.
    virtual bool disable(std::string& error) = 0;
};

// The registry adapter on Windows; elsewhere an adapter that has no entry,
// refuses to create one ("autostart is not available on this system") and
// has nothing to remove.
std::unique_ptr<IWindowsAutostartAdapter> makeWindowsAutostartAdapter();

inline constexpr std::u16string_view kAutostartValueName = u"Zelvane";

// A 32-bit value ("AppsUseLightTheme" or "SystemUsesLightTheme") under the
// current user's "Software\Microsoft\Windows\CurrentVersion\Themes\Personalize"
// key: true when it cannot be read (light is the default), else value != 0.
// Always true where there is no such key.
bool readPersonalizeFlag(std::u16string_view valueName);

}  // namespace zlv::platform
