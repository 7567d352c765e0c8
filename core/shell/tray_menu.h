#pragma once
// The tray icon's menu as a list of items, and what the tray callback and
// the menu commands mean. The Win32 layer builds the popup menu from the
// list, tracks it and sends the chosen id back as WM_COMMAND.

#include <cstdint>
#include <string>
#include <vector>

#include "core/shell/main_window_status.h"

namespace zlv::shell {

// Menu command ids (WM_COMMAND from the tray menu).
inline constexpr std::int32_t kCmdToggleProcessing = 4002;
inline constexpr std::int32_t kCmdSettings = 4006;
inline constexpr std::int32_t kCmdExit = 4007;
inline constexpr std::int32_t kCmdCheckOpenReceipt = 4012;
inline constexpr std::int32_t kCmdAbout = 4013;
inline constexpr std::int32_t kCmdCashDrawer = 4014;
inline constexpr std::int32_t kCmdXReport = 4015;
inline constexpr std::int32_t kCmdZReport = 4016;

enum class TrayMenuItemKind : std::int32_t { Item, Separator, Header, SubmenuBegin, SubmenuEnd };

struct TrayMenuItem {
    TrayMenuItemKind kind = TrayMenuItemKind::Item;
    std::int32_t id = 0;
    std::u16string text;
    bool grayed = false;
    // Drawn by the window in the grey text colour but still selectable
    // (Settings while processing is armed).
    bool ownerDrawnGrey = false;
};

struct TrayMenuFacts {
    bool armed = false;
    bool admissionInProgress = false;
    bool connectionTestInProgress = false;
    // Another bridge serves the register and the store: nothing of the
    // register's submenu can be chosen.
    bool heldByOtherBridge = false;
    DeviceSummary device;
};

// The disabled header line: manufacturer (or "DATECS"), model, " · "
// endpoint or COM port, " · " and the register's number ("ECC " in Romanian,
// "ECR " in English, "ККМ " in Russian: text 725) or text 168 when it is not
// identified.
std::u16string trayMenuDeviceText(const DeviceSummary& device, std::string_view language);

std::vector<TrayMenuItem> buildTrayMenu(const TrayMenuFacts& facts, std::string_view language);

// What a tray callback event asks for.
enum class TrayCallbackAction : std::int32_t { None, Restore, Menu };
// event = the low word of lParam, iconId = the high word (version 4). One
// right click sends WM_RBUTTONDOWN, WM_RBUTTONUP and WM_CONTEXTMENU: under
// version 4 only WM_CONTEXTMENU (and NIN_KEYSELECT) opens the menu, so that
// it opens once; without version 4 WM_RBUTTONUP is the only one sent.
TrayCallbackAction trayCallbackAction(std::uint32_t event, std::uint32_t iconId, bool version4);

}  // namespace zlv::shell
