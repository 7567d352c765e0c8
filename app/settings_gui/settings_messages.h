#pragma once
// The messages of the settings window (WM_APP+40 .. WM_APP+49, and the
// window's own worker completion) and the rule for their heap payloads:
// once posted, a payload belongs to the window procedure, which frees it on
// every path; a sender whose post fails frees it at once. On close, every
// such message still queued is removed and its payload freed.

#include <windows.h>

#include <string>

namespace zlv::settingsgui {

inline constexpr UINT kMsgComPortList = WM_APP + 40;        // posted, payload freed by the window
inline constexpr UINT kMsgConnectionCheck = WM_APP + 41;    // posted, payload freed by the window
inline constexpr UINT kMsgAppStatus = WM_APP + 42;          // posted: wParam ok, lParam AppStatusMessage*
inline constexpr UINT kMsgTestingSellResult = WM_APP + 43;  // sent: lParam the sender's result
inline constexpr UINT kMsgBusy = WM_APP + 44;               // posted: wParam armed, lParam starting
inline constexpr UINT kMsgFolderCheck = WM_APP + 45;        // sent: wParam ok, lParam AppStatusMessage*
inline constexpr UINT kMsgEngineeringResult = WM_APP + 46;  // sent: lParam the sender's result
inline constexpr UINT kMsgTestingDirectResult = WM_APP + 47;
inline constexpr UINT kMsgAutomaticCheck = WM_APP + 48;  // posted by the runner on page 3
inline constexpr UINT kMsgAutomaticCheckFromShell = WM_APP + 49;
inline constexpr UINT kMsgWorkerDone = WM_APP + 50;  // posted: lParam std::function<void()>*

// The payload of WM_APP+42 and WM_APP+45: status text, then detail (UTF-8).
struct AppStatusMessage {
    std::string status;
    std::string detail;
};

// How a message's heap payload (its lParam) is freed. The table holds
// WM_APP+42, +45 and the worker completion; the COM port list (+40) and the
// connection check (+41) register theirs where their payload types live.
using PayloadFreer = void (*)(LPARAM payload);
void registerSettingsPayloadMessage(UINT message, PayloadFreer freer);
// Frees the payload of a message of the table; false for other messages.
bool freeSettingsPayload(UINT message, LPARAM payload);
// Removes from this thread's queue (all windows) every pending message of
// the table, freeing each payload, and every WM_APP+44.
void drainSettingsMessages();

}  // namespace zlv::settingsgui
