// The message-box overlay of the settings window. Until the shared
// message-box host draws boxes inside the window, boxes are system boxes
// and nothing here takes messages or paints.
#include "app/settings_gui/settings_window_context.h"

namespace zlv::settingsgui {

void registerSettingsOverlay(SettingsWindowContext&, HWND) {}
void unregisterSettingsOverlay(SettingsWindowContext&, HWND) {}
bool overlayTakesMessage(SettingsWindowContext&, const MSG&) { return false; }
void paintSettingsOverlay(SettingsWindowContext&, ui::Canvas&) {}

}  // namespace zlv::settingsgui
