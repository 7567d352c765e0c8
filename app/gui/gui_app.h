#pragma once
// The tray application: the one ShellModel (GuiState), its Win32 effects,
// the main window, and the tables through which the other parts of the
// application add menu commands and timers.
//
// Extending the main window from another file:
//   - a message (WM_APP+3 .. WM_APP+9 worker results, ...):
//         app.window->setMessageHandler(WM_APP + 4, handler)
//     (MainWindow: the handler runs first; return a value to end the
//     message, std::nullopt to let the built-in handling follow);
//   - a tray menu command (WM_COMMAND id, e.g. 4002 Start/Stop, 4012, 4014):
//         app.commands[shell::kCmdToggleProcessing] = [&] { ... };
//   - a timer (9003 cold-boot retry, 9005 advisory poll):
//         app.timers[shell::ShellTimer::ColdBootRetry] = [&] { ... };
// WM_COMMAND and WM_TIMER stay with the lifecycle's dispatcher, which asks
// these tables first. A part registers all of its handlers in one
// installer function given to addGuiPart before start-up; start-up calls it
// once the main window exists.

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/gui/gui_messages.h"
#include "app/gui/main_window.h"
#include "app/gui/win32_effects.h"
#include "core/shell/shell_model.h"

namespace zlv::gui {

struct GuiApp {
    GuiApp();
    Win32ShellEffects effects;
    shell::ShellModel model;
    std::unique_ptr<MainWindow> window;
    std::map<std::int32_t, std::function<void()>> commands;
    std::map<shell::ShellTimer, std::function<void()>> timers;
    // Processing control at launch (startProcessingOnLaunch) and the
    // background identity probe; set by the processing part.
    std::function<void(bool automatic)> startProcessing;
    std::function<void()> startIdentityProbe;
    bool trayMenuOpen = false;  // one tracked menu at a time
    std::u16string title;       // text 0 in "ru": the main window's title
};

// The other parts of the application install their handlers here (one
// function per part, called once the main window exists).
using GuiPartInstaller = void (*)(GuiApp& app);
void addGuiPart(GuiPartInstaller installer);

// The lifecycle's handlers on the main window: close, end of session,
// theme, the lifecycle's timers and commands, the tray callback and menu,
// bridge events and worker completions, "TaskbarCreated", activation,
// destruction.
void installLifecycleHandlers(GuiApp& app);

// The About box (tray menu 4013).
void showAboutBox(GuiApp& app);

}  // namespace zlv::gui
