#include "core/settings_window/chrome.h"

#include <algorithm>

#include "core/shell/main_window_texts.h"
#include "ui/text_catalog.h"

namespace zlv::settingswin {

SettingsChromeLayout computeChromeLayout(float w, float h) {
    SettingsChromeLayout c;
    c.sidebar = {0, 0, 184, h - 56};
    c.sidebarTitle = {0, 0, 184, 44};
    c.titleText = {10, 0, 174, 44};
    c.content = {196, 12, w - 12, h - 60};
    c.bottomBand = {0, h - 56, w, h};
    for (std::size_t k = 0; k < c.navItem.size(); ++k) {
        const float top = 54.0f + 40.0f * static_cast<float>(k);
        c.navItem[k] = {10, top, 174, top + 34};
    }
    c.cancelButton = {w - 216, h - 42, w - 120, h - 14};
    c.saveButton = {w - 112, h - 42, w - 16, h - 14};

    const float b = h - 64;
    const float e = std::max(260.0f, h - 145);
    const float f = e + 13;
    const float g = (f + 28 <= b) ? f + 28 : std::max(b, f);
    const float m = f + (g - f - 10) / 2;
    const float l = (b < g + 2) ? g + 2 : std::min(b, g + 34);
    c.statusSeparator = {10, e, 174, e + 1};
    c.statusArea = {10, e, 174, std::max(l, g)};
    c.statusRow = {10, f, 174, g};
    c.statusDot = {10, m, 20, m + 10};
    c.startStopButton = {28, f, 174, g};
    c.statusText = {10, g + 2, 174, l};
    return c;
}

StartStopButtonModel startStopButtonText(bool processingArmed, bool unsavedChanges, bool appStatusOk,
                                         std::string_view appStatusText, std::string_view language,
                                         bool processingStarting, std::string_view appStatusDetail) {
    StartStopButtonModel model;
    if (processingArmed) {
        model.isStop = true;
        model.enabled = true;
        model.label = ui::uiText(14, language);
        return model;
    }
    model.label = ui::uiText(12, language);
    if (processingStarting) {
        model.statusLine = ui::uiText(227, language);
    } else if (unsavedChanges) {
        model.enabled = true;
        model.saveFirst = true;
        model.statusLine = ui::uiText(264, language);
    } else if (appStatusOk) {
        model.enabled = true;
    } else {
        model.statusLine = shell::startBlockerText(appStatusText, language, appStatusDetail);
    }
    return model;
}

}  // namespace zlv::settingswin
