#pragma once
// The main window's private messages (see gui_app.h for how other files
// add handlers to the main window).

#include <windows.h>


namespace zlv::gui {

// Posted to the main window. WM_APP+2 .. WM_APP+9 are those of the shell
// (tray callback, bridge event, the results of the register checks);
// the settings window keeps WM_APP+40 .. WM_APP+49 for its own.
inline constexpr UINT kMsgTrayCallback = WM_APP + 2;
inline constexpr UINT kMsgBridgeEvent = WM_APP + 3;  // lParam: heap app::BridgeEvent
inline constexpr UINT kMsgLogLine = WM_APP + 10;     // lParam: heap std::string
inline constexpr UINT kMsgWorkerDone = WM_APP + 11;  // lParam: heap std::function<void()>

}  // namespace zlv::gui
