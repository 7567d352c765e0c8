#pragma once
// What the settings window model asks of its window, and nothing more.
//
// The model (SettingsWindowModel) holds no window handle and includes no
// platform header. The Win32 layer (app/settings_gui) implements this with
// the settings window, its timers, the clipboard, the common dialogs and the
// message-box overlay; tests implement it with a recorder that answers boxes
// and dialogs from a script and runs workers at once.
//
// Threading: every call comes from the GUI thread. A worker given to
// runWorker runs elsewhere (synchronously in tests) and must not touch the
// model; its `done` runs on the GUI thread, and only while the window still
// exists (a late result is dropped, and the owner of its payload frees it).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/clock.h"
#include "ui/geometry.h"
#include "ui/message_box_spec.h"

namespace zlv::settingswin {

enum class SettingsTimer : std::int32_t {
    CaretBlink = 1,
    AutoClose = 2,  // one shot, 2500 ms after processing became armed
};

inline constexpr std::chrono::milliseconds kAutoCloseDelay{2500};

// The frame's window-manager attributes the system accepted.
struct FrameThemeResult {
    bool darkModeApplied = false;
    bool roundCornersApplied = false;
    bool backdropApplied = false;
};

class SettingsWindowHost {
public:
    virtual ~SettingsWindowHost() = default;

    // Repaint the whole client area (no erase).
    virtual void invalidate() = 0;
    // The client area in DIP and the window's DPI scale (pixels per DIP).
    virtual float clientWidthDip() const = 0;
    virtual float clientHeightDip() const = 0;
    virtual float dpiScale() const = 0;

    virtual void startTimer(SettingsTimer timer, std::chrono::milliseconds interval) = 0;
    virtual void stopTimer(SettingsTimer timer) = 0;
    // The caret blink period; nothing when the system does not blink.
    virtual std::optional<std::chrono::milliseconds> caretBlinkTime() const = 0;

    // Keyboard focus of the window itself, and mouse capture for drags.
    virtual bool windowHasFocus() const = 0;
    virtual void focusWindow() = 0;
    virtual void captureMouse() = 0;
    virtual void releaseMouse() = 0;

    // A modal box inside the window (the overlay) or, without one, a system
    // box; returns the chosen button's result id.
    virtual std::int32_t showMessageBox(const ui::MessageBoxSpec& spec) = 0;

    virtual void setClipboardText(std::u16string_view text) = 0;
    virtual std::optional<std::u16string> clipboardText() = 0;

    // A folder chosen in the shell's folder browser (UTF-8), or nothing.
    virtual std::optional<std::string> browseForFolder(std::u16string_view title, std::string_view initialFolder) = 0;
    // A file name chosen in the save dialog titled `title`, or nothing when cancelled.
    virtual std::optional<std::filesystem::path> chooseSaveFile(std::u16string_view title,
                                                                std::u16string_view defaultName) = 0;
    // Prints a text in a monospace font after the print dialog; false when
    // cancelled or failed.
    virtual bool printText(std::u16string_view title, std::u16string_view text) = 0;

    // Places the IME composition window at a client point in DIP.
    virtual void placeImeWindow(float xDip, float yDip) = 0;

    // --- text field edit menu ---
    // A popup menu at a client point (DIP), or at the mouse pointer when none
    // is given; returns the chosen item's command, 0 when dismissed.
    struct PopupMenuItem {
        std::int32_t command = 0;  // 0: a separator
        std::u16string label;
        bool enabled = true;
    };
    virtual std::int32_t showPopupMenu(const std::vector<PopupMenuItem>& items, std::optional<ui::PointF> atDip) {
        (void)items;
        (void)atDip;
        return 0;
    }

    virtual void setWindowTitle(std::u16string_view title) = 0;
    // Dark title bar, round corners, backdrop and caption colours.
    virtual FrameThemeResult applyFrameTheme(bool dark) = 0;
    // HKCU ...\Themes\Personalize AppsUseLightTheme; nothing when unreadable.
    virtual std::optional<std::uint32_t> appsUseLightTheme() const = 0;

    // Destroys the window (its destruction then reaches the model through
    // SettingsWindowModel::onDestroy).
    virtual void destroyWindow() = 0;

    // False when the worker could not be started (neither runs then).
    virtual bool runWorker(std::function<void()> work, std::function<void()> done) = 0;

    virtual const core::Clock& clock() const = 0;
};

// Measures text for layout in DIP, as the window's body (weight 400) and
// semibold (600) formats of 13 DIP draw it.
class SettingsTextMeasurer {
public:
    virtual ~SettingsTextMeasurer() = default;
    virtual float textWidth(std::u16string_view text) const = 0;
    virtual float semiboldTextWidth(std::u16string_view text) const = 0;
    // Wrapped to a width: 0 for an empty text or a width below 1.
    virtual float wrappedTextHeight(std::u16string_view text, float width) const = 0;
};

// The estimates used when DirectWrite cannot measure, and in tests: 6.5 DIP
// per UTF-16 unit (7.5 semibold); wrapped lines of width / 6.5 units (at
// least 8) and 14 DIP each.
class EstimatingSettingsTextMeasurer : public SettingsTextMeasurer {
public:
    float textWidth(std::u16string_view text) const override;
    float semiboldTextWidth(std::u16string_view text) const override;
    float wrappedTextHeight(std::u16string_view text, float width) const override;
};

}  // namespace zlv::settingswin
