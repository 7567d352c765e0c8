#pragma once
// The operator's actions of the tray application wired to the main window:
// the recovery card and the unfinished-jobs list (their share of the paint,
// their clicks and the wheel), the tray menu's device commands, Exit behind
// the exit guard, and Settings through the settings window link.
//
// installOperatorPart (given to addGuiPart) builds it once the main window
// exists: it chains itself into the window's paint decorator and click
// handler, registers WM_MOUSEWHEEL and the tray commands it owns, and lives
// until the process ends.
//
// GUI thread only.

#include <windows.h>

#include <cstdint>
#include <filesystem>

#include "app/gui/gui_app.h"
#include "app/gui/main_window.h"
#include "app/gui/settings_window_link.h"
#include "core/shell/operator_actions.h"

namespace zlv::shell {
class ShellModel;
}  // namespace zlv::shell

namespace zlv::gui {

// Shows an existing folder in Explorer, owned by `owner`; anything that is
// not a folder is refused before the shell sees it.
void openFolderInExplorer(HWND owner, const std::filesystem::path& folder);

void installOperatorPart(GuiApp& app);

class OperatorGlue {
public:
    OperatorGlue(shell::ShellModel& model, MainWindow& window);
    OperatorGlue(const OperatorGlue&) = delete;
    OperatorGlue& operator=(const OperatorGlue&) = delete;

    shell::OperatorActions& actions() { return actions_; }
    shell::SettingsWindowLink& settingsLink() { return settingsLink_; }

    // The tray menu commands of this part: Settings (4006), Exit (4007),
    // Check open receipt (4012), Cash drawer (4014), X report (4015) and
    // Z report (4016). True when the id was one of them.
    bool runCommand(std::int32_t id);

private:
    void onClick(float x, float y);

    shell::ShellModel& model_;
    MainWindow& window_;
    Win32SettingsWindowLink settingsLink_;
    shell::OperatorEnvironment env_;
    shell::OperatorActions actions_;
    std::function<void(float, float)> nextClick_;
};

}  // namespace zlv::gui
