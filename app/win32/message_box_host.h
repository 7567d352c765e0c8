#pragma once
// Every question and notice of the graphical application: showMessageBox.
//
// A window that registers itself as an overlay host (the main window and the
// settings window, right after creation) shows boxes as a card drawn over
// its dimmed client area; showMessageBox then runs a nested message loop
// until a button is chosen. Such a window must
//   - give WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEWHEEL,
//     WM_KEYDOWN and WM_SETCURSOR to messageOverlayProc first and stop when
//     it returns true (return TRUE for WM_SETCURSOR, else 0);
//   - paint the overlay last in every paint (shell::paintMessageOverlay with
//     the state it registered);
//   - unregisterOverlayHost on WM_DESTROY.
// Without a usable host the system message box or task dialog is shown.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/shell/message_overlay.h"
#include "ui/message_box_spec.h"

namespace zlv::win32 {

class D2dWindowRenderer;

struct OverlayHostEntry {
    D2dWindowRenderer* renderer = nullptr;
    shell::MessageOverlayState* state = nullptr;
};

void registerOverlayHost(HWND window, D2dWindowRenderer* renderer, shell::MessageOverlayState* state);
std::optional<OverlayHostEntry> findOverlayHost(HWND window);
void unregisterOverlayHost(HWND window);
// Whether the window shows an overlay box now.
bool overlayActive(HWND window);

bool messageOverlayProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The result id of the chosen button (1 OK, 6 Yes, 7 No, 2 dismissed).
// GUI thread only.
std::int32_t showMessageBox(HWND owner, ui::MessageBoxSpec spec);
std::int32_t showOkMessage(HWND owner, std::u16string title, std::u16string text, std::string_view language);
std::int32_t askYesNo(HWND owner, std::u16string title, std::u16string text, std::string_view language);

// Which way the last showMessageBox went (for tests and the log).
enum class MessageBoxPath { None, Overlay, SystemMessageBox, TaskDialog };
MessageBoxPath lastMessageBoxPath();

}  // namespace zlv::win32
