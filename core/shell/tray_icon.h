#pragma once
// The notification-area icon as a record with its rules: which icon group
// and tip it shows, and how an update falls back from modify to add. The
// shell calls themselves (Shell_NotifyIconW) sit behind TrayShell, which the
// Win32 layer implements for the main window and tests fake.

#include <cstdint>
#include <string>
#include <string_view>

namespace zlv::shell {

// Icon groups of the resources.
inline constexpr std::int32_t kIconApplication = 101;
inline constexpr std::int32_t kIconRunningLight = 201;
inline constexpr std::int32_t kIconRunningDark = 202;
inline constexpr std::int32_t kIconStoppedLight = 203;
inline constexpr std::int32_t kIconStoppedDark = 204;

inline constexpr std::uint32_t kTrayCallbackMessage = 0x8002;  // WM_APP+2
inline constexpr std::uint32_t kTrayIconId = 1;
inline constexpr std::size_t kTrayTipMaxChars = 127;
inline constexpr std::size_t kBalloonTitleMaxChars = 63;
inline constexpr std::size_t kBalloonTextMaxChars = 255;

// The group for the processing state on a light or dark taskbar.
std::int32_t trayIconGroup(bool armed, bool lightTaskbar);
// "Zelvane — " and text 224 "Running" or 225 "Stopped", cut to 127 characters.
std::u16string trayTipText(bool armed, std::string_view language);
// Cuts a text to at most n UTF-16 units, never between the halves of a
// surrogate pair.
std::u16string cutText(std::u16string_view text, std::size_t n);

struct TrayIcon;

// The shell's side of the icon. Every call reports success; lastError is the
// Windows error of the last failed call.
class TrayShell {
public:
    virtual ~TrayShell() = default;
    // Loads a shared icon of the group: the group when it loads, else the
    // application icon 101, else 0 (no icon).
    virtual std::int32_t loadIcon(std::int32_t group) = 0;
    virtual bool add(const TrayIcon& icon) = 0;     // NIM_ADD
    virtual bool modify(const TrayIcon& icon) = 0;  // NIM_MODIFY
    virtual bool setVersion4(const TrayIcon& icon) = 0;
    virtual bool remove(const TrayIcon& icon) = 0;  // NIM_DELETE
    virtual std::uint32_t lastError() const = 0;
};

struct TrayUpdateResult {
    bool ok = false;
    bool versionApplied = false;
    std::uint32_t error = 0;
};

struct TrayIcon {
    bool hasOwner = false;  // the main window receives the callbacks; nothing is sent before
    std::uint32_t callbackMessage = kTrayCallbackMessage;
    std::uint32_t iconId = kTrayIconId;
    bool added = false;
    bool versionApplied = false;
    std::int32_t stoppedIcon = 1;
    bool lightTaskbar = true;
    std::u16string tip = u"Zelvane";
    std::int32_t icon = 0;  // the loaded group; 0 none
    std::int32_t addCount = 0;
    std::uint32_t lastError = 0;

    // Modify when added (falling back to add), else add and ask for version 4.
    TrayUpdateResult update(TrayShell* shell, bool forceAdd);
    // Deletes the icon when it is added; the icon is let go in every case.
    void remove(TrayShell* shell);
};

}  // namespace zlv::shell
