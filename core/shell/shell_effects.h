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
#include <functional>
#include <string>
#include <string_view>

#include "core/util/clock.h"
#include "ui/message_box_spec.h"
#include "ui/text_measurer.h"

namespace zlv::shell {

// The main window's timers (the ids double as the Win32 timer ids).
enum class ShellTimer : std::int32_t {
    HideAfterStart = 9002,   // hide to the tray after a successful start
    ColdBootRetry = 9003,    // retry a start while the register boots
    Relayout = 9004,         // relayout every 30 s (relative times age)
    AdvisoryPoll = 9005,     // poll the register while visible and not armed
    Heartbeat = 9006,        // heartbeat log line
};

// Notifications the settings window receives while it is open.
enum class SettingsNotice : std::int32_t {
    ProcessingStateChanged,
    QueuedCommandOutcome,
    SettingsChanged,
};

// The text measurer is shared with every window (ui/text_measurer.h).
using TextMeasurer = ui::TextMeasurer;
using EstimatingTextMeasurer = ui::EstimatingTextMeasurer;

class ShellEffects {
public:
    virtual ~ShellEffects() = default;

    // Shows a modal box over the main window and returns the chosen button's
    // result id (1 OK, 6 Yes, 7 No, 2 dismissed or not shown because a box
    // is already open).
    virtual std::int32_t showMessageBox(const ui::MessageBoxSpec& spec) = 0;

    // A tray balloon; `informational` distinguishes info from warning.
    virtual void notify(std::u16string_view title, std::u16string_view text, bool informational) = 0;

    // Repaint the main window; recompute its layout first.
    virtual void invalidate() = 0;
    virtual void relayout() = 0;
    // The tray icon and its tip follow the processing state.
    virtual void updateTray() = 0;

    virtual void startTimer(ShellTimer timer, std::chrono::milliseconds interval) = 0;
    virtual void stopTimer(ShellTimer timer) = 0;

    virtual bool isWindowVisible() const = 0;
    virtual void showWindow() = 0;
    virtual void hideToTray() = 0;

    // Forwards a notice to an open settings window (nothing when none is open).
    virtual void notifySettingsWindow(SettingsNotice notice) = 0;

    // Runs `work` away from the GUI thread (a detached thread in the program,
    // at once in tests), then `done` on the GUI thread.
    virtual void runWorker(std::function<void()> work, std::function<void()> done) = 0;

    // The clock for dates and relative times, and the text measurer of the
    // main window.
    virtual const core::Clock& clock() const = 0;
    virtual const TextMeasurer& measurer() const = 0;

    // One line in the application log.
    virtual void log(std::string_view line) = 0;
};

}  // namespace zlv::shell
