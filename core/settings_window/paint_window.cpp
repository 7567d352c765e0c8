#include "core/settings_window/settings_window_model.h"

namespace zlv::settingswin {

void paintSettingsWindow(SettingsWindowModel& model, ui::Canvas& canvas) {
    model.populatePages();
    const SettingsWindowState& s = model.state;
    const ChromeInteraction interaction{s.hoveredControl, s.pressedControl, s.focusedControl, s.keyboardCues};
    paintChrome(canvas, s.chrome, s.palette, chromeTexts(s.language()), s.currentPage, model.saveEnabled(),
                interaction, model.startStopModel());
    if (const SettingsPageController* page = model.page(s.currentPage)) page->paint(model, canvas);
}

}  // namespace zlv::settingswin
