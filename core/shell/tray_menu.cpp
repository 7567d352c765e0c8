/*
 * Turns the state of processing and of the register into the tray menu's item list, and tray
 * callback events into actions. The menu is a flat list in display order, in which begin and end
 * markers enclose the register's submenu. Nothing here touches a window: the caller supplies the
 * facts, and graying is decided from them when the list is built.
 */
#include "core/shell/tray_menu.h"

#include "core/shell/main_window_texts.h"
#include "core/shell/shell_text.h"
#include "ui/text_catalog.h"

namespace zlv::shell {

namespace {
// Also true for an empty text, as no character other than '0' is found.
bool onlyZeros(const std::string& text) { return text.find_first_not_of('0') == std::string::npos; }
}  // namespace

std::u16string trayMenuDeviceText(const DeviceSummary& device, std::string_view language) {
    std::string text = device.manufacturer.empty() ? std::string("DATECS") : device.manufacturer;
    if (!device.deviceModel.empty()) text += " " + device.deviceModel;
    // The connection type picks which detail is shown: a TCP device without an endpoint text gets
    // none, even if a COM port is set.
    if (device.isTcp && !device.endpointText.empty()) {
        text += " \u00b7 " + device.endpointText;
    } else if (!device.isTcp && !device.comPort.empty()) {
        text += " \u00b7 " + device.comPort;
    }
    text += " \u00b7 ";
    std::u16string wide = wideText(text);
    // A number made of zeros alone, such as "0000", is treated like a missing one and gives the
    // "not identified" text.
    if (device.identified && !device.deviceEcc.empty() && !onlyZeros(device.deviceEcc)) {
        wide += ui::uiText(kTextDeviceShortLabel, language) + u"\u00A0";  // never parted from the number
        wide += wideText(device.deviceEcc);
    } else {
        wide += ui::uiText(168, language);
    }
    return wide;
}

std::vector<TrayMenuItem> buildTrayMenu(const TrayMenuFacts& facts, std::string_view language) {
    using K = TrayMenuItemKind;
    const auto item = [&](std::int32_t id, ui::UiTextId text) {
        TrayMenuItem i;
        i.id = id;
        i.text = ui::uiText(text, language);
        return i;
    };
    const TrayMenuItem separator{K::Separator, 0, {}, false, false};
    std::vector<TrayMenuItem> menu;
    menu.push_back({K::Header, 0, trayMenuDeviceText(facts.device, language), true, false});
    menu.push_back(separator);
    TrayMenuItem toggle = item(kCmdToggleProcessing, facts.armed ? 75 : 73);
    // The switch is grayed while a start is being admitted or a connection test runs, whichever
    // text it shows.
    toggle.grayed = facts.admissionInProgress || facts.connectionTestInProgress;
    menu.push_back(toggle);
    menu.push_back(separator);
    menu.push_back({K::SubmenuBegin, 0, ui::uiText(19, language), false, false});
    // Every command of the register's submenu must be built through this helper, which grays it
    // while another bridge holds the register; a plain item() would stay selectable.
    const auto registerItem = [&](std::int32_t id, ui::UiTextId text) {
        TrayMenuItem i = item(id, text);
        i.grayed = facts.heldByOtherBridge;
        return i;
    };
    menu.push_back(registerItem(kCmdCheckOpenReceipt, 221));
    menu.push_back(registerItem(kCmdCashDrawer, 89));
    menu.push_back(separator);
    menu.push_back(registerItem(kCmdXReport, 95));
    menu.push_back(registerItem(kCmdZReport, 96));
    menu.push_back({K::SubmenuEnd, 0, {}, false, false});
    menu.push_back(separator);
    TrayMenuItem settings = item(kCmdSettings, 77);
    settings.ownerDrawnGrey = facts.armed;
    menu.push_back(settings);
    menu.push_back(item(kCmdAbout, 222));
    menu.push_back(separator);
    menu.push_back(item(kCmdExit, 79));
    return menu;
}

TrayCallbackAction trayCallbackAction(std::uint32_t event, std::uint32_t iconId, bool version4) {
    // Id 0 passes as well as the icon's own id 1; only higher ids are turned away.
    if (iconId > 1) return TrayCallbackAction::None;
    switch (event) {
        // One click can bring both WM_LBUTTONUP and NIN_SELECT, so Restore may be asked for twice
        // and must bear repeating.
        case 0x0202:  // WM_LBUTTONUP
        case 0x0203:  // WM_LBUTTONDBLCLK
        case 0x0400:  // NIN_SELECT
            return TrayCallbackAction::Restore;
        case 0x007B:  // WM_CONTEXTMENU
        case 0x0401:  // NIN_KEYSELECT
            return TrayCallbackAction::Menu;
        case 0x0205:  // WM_RBUTTONUP
            return version4 ? TrayCallbackAction::None : TrayCallbackAction::Menu;
        default:  // WM_RBUTTONDOWN among them
            return TrayCallbackAction::None;
    }
}

}  // namespace zlv::shell
