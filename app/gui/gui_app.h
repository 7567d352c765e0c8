#pragma once
// The tray application: the one ShellModel (GuiState), its Win32 effects,
// the main window and its message handling.

#include <windows.h>

#include <memory>

#include "app/gui/gui_messages.h"
#include "app/gui/win32_effects.h"
#include "core/shell/shell_model.h"

namespace zlv::gui {

struct GuiApp {
    GuiApp();
    Win32ShellEffects effects;
    shell::ShellModel model;
    MainWindowHandlers handlers;
    HWND tooltip = nullptr;
    bool trayMenuOpen = false;  // one tracked menu at a time
    std::wstring title;         // text 0 in "ru": the main window's title
};

// The main window's procedure: lifecycle messages first, then the
// registered handlers of the other parts, then the default procedure.
LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The lifecycle's share of the main window's messages; true when handled
// (result set). The main window procedure calls it for every message.
bool handleLifecycleMessage(GuiApp& app, HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

// The About box (tray menu 4013).
void showAboutBox(GuiApp& app);

// Zelvane.exe without arguments. Returns the exit code.
int runGuiApplication();

}  // namespace zlv::gui
