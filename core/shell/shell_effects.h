#pragma once
// What the shell model asks of its window, and nothing more.
//
// The model (state, texts, layout, the answers to commands and events) holds
// no window handle and includes no platform header. Everything it needs the
// platform for goes through ShellEffects: the Win32 layer implements it with
// the main window, its timers and its tray icon, and tests implement it with
// a recorder that answers message boxes from a script and runs workers at
// once on the calling thread.
//
// Threading: the model and these calls belong to the GUI thread. A worker
// given to runWorker runs elsewhere (or synchronously in tests); it must not
// touch the model and hands its result back through the completion it was
// given, which the effects run on the GUI thread.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/bridge/bridge_event.h"
#include "core/config/app_settings.h"
#include "core/util/clock.h"
#include "platform/desktop_integration.h"
#include "ui/message_box_spec.h"
#include "ui/text_measurer.h"

namespace zlv::shell {

// The main window's timers (the ids double as the Win32 timer ids).
enum class ShellTimer : std::int32_t {
    HideAfterStart = 9002,  // hide to the tray after a successful start
    ColdBootRetry = 9003,   // retry a start while the register boots
    Relayout = 9004,        // relayout every 30 s (relative times age)
    AdvisoryPoll = 9005,    // poll the register while visible and not armed
    Heartbeat = 9006,       // heartbeat log line
};

// The text measurer is shared with every window (ui/text_measurer.h).
using TextMeasurer = ui::TextMeasurer;
using EstimatingTextMeasurer = ui::EstimatingTextMeasurer;

class TrayShell;
}  // namespace zlv::shell
namespace zlv::app {
struct BridgeEvent;
}  // namespace zlv::app
namespace zlv::shell {

class ShellEffects {
public:
    virtual ~ShellEffects() = default;

    // Shows a modal box over the main window and returns the chosen button's
    // result id (1 OK, 6 Yes, 7 No, 2 dismissed or not shown because a box
    // is already open).
    virtual std::int32_t showMessageBox(const ui::MessageBoxSpec& spec) = 0;

    // A tray balloon; `informational` distinguishes info from warning.
    virtual void notify(std::u16string_view title, std::u16string_view text, bool informational) = 0;

    // Repaint the main window; recompute its layout first (relayout grows
    // the window when its content needs more height).
    virtual void invalidate() = 0;
    virtual void relayout() = 0;

    virtual void startTimer(ShellTimer timer, std::chrono::milliseconds interval) = 0;
    virtual void stopTimer(ShellTimer timer) = 0;

    virtual bool isWindowVisible() const = 0;
    virtual void showWindow() = 0;
    // Hides the main window now (SW_HIDE); ShellModel::hideToTray decides
    // whether it may.
    virtual void hideToTray() = 0;

    // Runs `work` away from the GUI thread (a detached thread in the program,
    // at once in tests), then `done` on the GUI thread. False when no thread
    // could be started: nothing ran, both functions (and what they hold) are
    // freed, the failure is logged, and the caller clears its in-progress flag.
    virtual bool runWorker(std::function<void()> work, std::function<void()> done) = 0;

    // The clock for dates and relative times, and the text measurer of the
    // main window.
    virtual const core::Clock& clock() const = 0;
    virtual const TextMeasurer& measurer() const = 0;

    // One line in the application log.
    virtual void log(std::string_view line) = 0;

    // ---- Start-up, shutdown, tray and settings persistence -------------
    // Defaults suit a model without a window; the Win32 effects override
    // them all.

    // The main window's state and the moves the lifecycle makes with it.
    virtual bool windowExists() const { return true; }
    virtual bool isWindowMinimised() const { return false; }
    virtual bool isWindowEnabled() const { return true; }
    virtual void minimiseWindow() {}
    // SW_SHOW, SW_RESTORE and SetForegroundWindow.
    virtual void restoreWindow() { showWindow(); }
    // Destroys the main window; its WM_DESTROY runs the shutdown.
    virtual void destroyWindow() {}

    // The notification-area icon's calls; null when there is no shell to
    // add an icon to (the icon is then never added).
    virtual TrayShell* trayShell() { return nullptr; }

    // Reads a Personalize flag of the current user (true when unreadable).
    virtual bool readPersonalizeFlag(std::u16string_view valueName) const {
        return platform::readPersonalizeFlag(valueName);
    }
    // Applies the dark or light frame attributes to the main window and
    // extends the frame into the client area; true when the backdrop was
    // accepted.
    virtual bool applyWindowFrameTheme(bool /*dark*/) { return false; }

    // Hands a bridge event to the GUI thread (from the bridge worker); the
    // model's onBridgeEvent receives it there. Nothing without a window.
    virtual void postBridgeEvent(const app::BridgeEvent& /*event*/) {}

    // One line in the application log from any thread (the bridge worker's
    // file notices); the Win32 effects hand it to the GUI thread.
    virtual void postLogLine(std::string line) { log(line); }

    // Writes the settings file (saveAppSettings in the program).
    virtual bool saveSettingsFile(const std::filesystem::path& path, const core::AppSettings& settings,
                                  std::string& error) {
        return core::saveAppSettings(path, settings, error);
    }
    // The autostart adapter over the current user's Run key.
    virtual std::unique_ptr<platform::IWindowsAutostartAdapter> autostartAdapter() {
        return platform::makeWindowsAutostartAdapter();
    }
    // The running program's full path; empty when it cannot be read.
    virtual std::u16string executablePath() const;
    // The program's folder (the job store root and the base of relative
    // configured paths).
    virtual std::filesystem::path programFolder() const;

    // ---- Processing control ----------------------------------------------
    // A worker that cannot start (runWorker false, or a std::system_error
    // from the thread facility) clears the model's in-progress flag.

    // The open settings window hears of a start under way and of the
    // processing state with its blocker code (nothing when none is open).
    virtual void settingsWindowBusy(bool /*armed*/, bool /*starting*/) {}
    virtual void settingsWindowStatus(bool /*armed*/, std::string_view /*code*/, std::string_view /*detail*/) {}
    // A testing operation's result event (testing sell, testing direct,
    // engineering open receipt), handed over synchronously.
    virtual void settingsWindowTestingResult(const app::BridgeEvent& /*event*/) {}
    // An X or Z report printed (the settings window refreshes its state).
    virtual void settingsWindowReportTaken() {}
    // Runs `task` on the GUI thread after the messages already queued (the
    // main window posts itself a message); at once by default.
    virtual void deferToGui(std::function<void()> task) { task(); }
    // Whether the device lock is free right now: takes it without waiting
    // and runs `work` under it; false (nothing run) when it is held.
    virtual bool tryWithDeviceLock(const std::function<void()>& work);

    // ---- Operator actions ----
    // Shows a folder in the system's file browser, owned by the main window.
    // Callers hand it only a folder they found to exist; a program or a file
    // is never opened through it. Failures are ignored.
    virtual void openFolder(const std::filesystem::path& folder) { (void)folder; }
};

}  // namespace zlv::shell
