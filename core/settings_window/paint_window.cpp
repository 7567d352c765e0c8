/*
 * Paints one frame of the window: the model lays out its pages first, then the chrome, the current
 * page and the scroll indicator are drawn over one another in that order.
 */
#include "core/settings_window/page_support.h"
#include "core/settings_window/settings_window_model.h"

namespace zlv::settingswin {

void paintSettingsWindow(SettingsWindowModel& model, ui::Canvas& canvas) {
    model.populatePages();
    const SettingsWindowState& s = model.state;
    const ChromeInteraction interaction{s.hoveredControl, s.pressedControl, s.focusedControl, s.keyboardCues};
    paintChrome(canvas, s.chrome, s.palette, chromeTexts(s.language()), s.currentPage, model.saveEnabled(), interaction,
                model.startStopModel());
    // A page number without a controller leaves the page body unpainted.
    if (const SettingsPageController* page = model.page(s.currentPage)) page->paint(model, canvas);
    const PageScrollIndicator scroll = pageScrollIndicator(s);
    if (scroll.visible()) {
        canvas.fillRoundedRect(scroll.track, 2, 2, s.palette.subtleFill);
        canvas.fillRoundedRect(scroll.thumb, 2, 2, s.palette.textMuted);
    }
}

}  // namespace zlv::settingswin
