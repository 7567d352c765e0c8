// The message-box overlay of the settings window: boxes are drawn over the
// dimmed window by the shared message-box host, which runs their nested loop.
#include "app/settings_gui/settings_window_context.h"
#include "app/win32/d2d_renderer.h"
#include "app/win32/message_box_host.h"
#include "core/shell/message_overlay_paint.h"

namespace zlv::settingsgui {

void registerSettingsOverlay(SettingsWindowContext& context, HWND window) {
    if (!context.rendererReady) return;
    if (win32::D2dWindowRenderer* renderer = context.renderer->d2d()) {
        win32::registerOverlayHost(window, renderer, &context.model.state.messageOverlay);
    }
}

void unregisterSettingsOverlay(SettingsWindowContext&, HWND window) { win32::unregisterOverlayHost(window); }

bool overlayTakesMessage(SettingsWindowContext& context, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!context.model.state.messageOverlay.active) return false;
    return win32::messageOverlayProc(window, message, wParam, lParam);
}

void paintSettingsOverlay(SettingsWindowContext& context, ui::Canvas& canvas) {
    settingswin::SettingsWindowState& s = context.model.state;
    if (!s.messageOverlay.active) return;
    shell::paintMessageOverlay(canvas, s.palette, s.messageOverlay, canvas.width(), canvas.height());
}

std::int32_t showSettingsBox(HWND window, const ui::MessageBoxSpec& spec) {
    return win32::showMessageBox(window, spec);
}

}  // namespace zlv::settingsgui
