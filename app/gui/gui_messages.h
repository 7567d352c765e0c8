#pragma once
// The main window's private messages and how other files of the tray
// application add their own handlers to the main window procedure.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>

namespace zlv::gui {

// Posted to the main window. WM_APP+2 .. WM_APP+9 are those of the shell
// (tray callback, bridge event, the results of the register checks);
// the settings window keeps WM_APP+40 .. WM_APP+49 for its own.
inline constexpr UINT kMsgTrayCallback = WM_APP + 2;
inline constexpr UINT kMsgBridgeEvent = WM_APP + 3;     // lParam: heap app::BridgeEvent
inline constexpr UINT kMsgLogLine = WM_APP + 10;        // lParam: heap std::string
inline constexpr UINT kMsgWorkerDone = WM_APP + 11;     // lParam: heap std::function<void()>

// Other parts of the application handle messages and menu commands of the
// main window by registering here before the message loop starts:
//
//     app.handlers.messages[WM_APP + 4] = [&](HWND, WPARAM w, LPARAM l) -> LRESULT { ...; return 0; };
//     app.handlers.commands[shell::kCmdToggleProcessing] = [&] { model.toggleProcessing(); };
//
// A message handler owns what its lParam points to (free it in every path).
// A registered handler is asked before the lifecycle's own handling of that
// message or command id.
using MessageHandler = std::function<LRESULT(HWND, WPARAM, LPARAM)>;
using CommandHandler = std::function<void()>;

struct MainWindowHandlers {
    std::map<UINT, MessageHandler> messages;
    std::map<std::int32_t, CommandHandler> commands;
};

}  // namespace zlv::gui
