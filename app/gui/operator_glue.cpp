/*
 * Connects the operator's actions to the main window by placing itself in front of hooks that may
 * already be set. A click goes to the overlays first, then to two main-window actions handled
 * here, and last to the handler that was installed before. Painting runs the other way round: the
 * earlier decorator first, the overlays after it. Tray commands reach the same OperatorActions
 * object through runCommand, so clicks and menu share one state. The hooks keep raw pointers to
 * the glue object, so it has to stay alive while the window can call them.
 */
#include "app/gui/operator_glue.h"

#include <shellapi.h>

#include <memory>

#include "app/win32/message_box_host.h"
#include "core/shell/main_window_clicks.h"
#include "core/shell/operator_overlays.h"
#include "core/shell/tray_menu.h"
#include "platform/path_kind.h"

namespace zlv::gui {

void openFolderInExplorer(HWND owner, const std::filesystem::path& folder) {
    // Checked again here, just before the shell: only a directory is opened.
    if (!platform::isFolderPath(folder)) return;
    const std::wstring path = folder.wstring();
    ::ShellExecuteW(owner, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void Win32ShellEffects::openFolder(const std::filesystem::path& folder) { openFolderInExplorer(window(), folder); }

void installOperatorPart(GuiApp& app) {
    // Without a main window nothing is wired, not even the settings link, so the window has to be
    // created before this runs.
    if (!app.window) return;
    // One per process: the main window and the model outlive it.
    static std::unique_ptr<OperatorGlue> glue;
    glue = std::make_unique<OperatorGlue>(app.model, *app.window);
    OperatorGlue* g = glue.get();
    // The shell's notices for an open settings window (processing state,
    // testing outcomes, reports taken) go through the same link.
    app.effects.settingsNotices.setLink(&g->settingsLink());
    // These ids match the cases in runCommand; a new command needs an entry in both places. The id
    // is captured by value because each handler must keep its own.
    for (std::int32_t id : {shell::kCmdSettings, shell::kCmdExit, shell::kCmdCheckOpenReceipt, shell::kCmdCashDrawer,
                            shell::kCmdXReport, shell::kCmdZReport}) {
        app.commands[id] = [g, id] { g->runCommand(id); };
    }
}

OperatorGlue::OperatorGlue(shell::ShellModel& model, MainWindow& window)
    : model_(model), window_(window), settingsLink_(window), actions_(model, env_) {
    // actions_ was given env_ before these two fields were set. They are filled before the hooks
    // below are installed, so no click can come ahead of them.
    env_.settingsWindow = &settingsLink_;
    env_.showMessageBoxOver = [](shell::OwnerWindow owner, const ui::MessageBoxSpec& spec) {
        return win32::showMessageBox(static_cast<HWND>(owner), spec);
    };

    auto previousDecorator = window_.paintDecorator;
    window_.paintDecorator = [this, previousDecorator](shell::MainWindowPaintInput& input) {
        if (previousDecorator) previousDecorator(input);
        shell::addOperatorOverlays(model_, actions_, input);
    };
    // The old handler is saved before it is replaced; the other order would make onClick call
    // itself.
    nextClick_ = window_.clickHandler;
    window_.clickHandler = [this](float x, float y) { onClick(x, y); };
    window_.setMessageHandler(WM_MOUSEWHEEL, [this](HWND, UINT, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        shell::keepRecoveryCardScroll(model_, window_.lastPaint());
        // The delta is signed, normally 120 for each wheel notch. Only a wheel turn that scrolled
        // the card is answered with 0.
        if (!shell::scrollRecoveryCard(model_, GET_WHEEL_DELTA_WPARAM(wParam))) return std::nullopt;
        return 0;
    });
}

void OperatorGlue::onClick(float x, float y) {
    shell::keepRecoveryCardScroll(model_, window_.lastPaint());
    if (shell::routeOverlayClick(actions_, model_, window_.lastPaint(), x, y)) return;
    const shell::MainWindowClickContext context{model_.layout, window_.lastPaint(), model_.bridge.busy()};
    const shell::MainWindowClickAction action = shell::mainWindowClickAction(context, x, y);
    if (action == shell::MainWindowClickAction::UnfinishedJobsIndicator) {
        actions_.onUnfinishedJobsIndicator();
        return;
    }
    if (action == shell::MainWindowClickAction::OpenLogFolder) {
        // The same check and message as the stop notices' "Open logs".
        actions_.openLogsFolder();
        return;
    }
    // The earlier handler gets the raw coordinates, not the action found above, and works out the
    // target itself.
    if (nextClick_) nextClick_(x, y);
}

bool OperatorGlue::runCommand(std::int32_t id) {
    switch (id) {
        case shell::kCmdSettings: actions_.openSettings(shell::SettingsInitialPage::CashRegister); return true;
        case shell::kCmdExit:
            // A refused exit still returns true: the result says that the id was known, not that
            // the action was carried out.
            if (actions_.confirmExitAllowed()) model_.exitApplication();
            return true;
        case shell::kCmdCheckOpenReceipt: actions_.checkOpenReceipt(); return true;
        case shell::kCmdCashDrawer: actions_.requestTrayCashDrawer(); return true;
        case shell::kCmdXReport: actions_.requestTrayReport(false, true); return true;
        case shell::kCmdZReport: actions_.requestTrayReport(true, true); return true;
        default: return false;
    }
}

}  // namespace zlv::gui
