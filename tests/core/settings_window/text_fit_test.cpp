// Every label, check box, hint and heading of every page fits the box it is
// drawn in and stays inside its card, in the three languages, at 96 and 144
// DPI, with fonts of either shape (a wide one with short lines, as Wine
// substitutes, and a narrow one with tall lines): the layout grows a row
// where a text needs more lines, and the painters wrap what they are given
// room for.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/settings_window/advertising_editor_window.h"
#include "core/settings_window/cash_register_page.h"
#include "core/settings_window/control_ids.h"
#include "core/settings_window/painter.h"
#include "core/settings_window/placement.h"
#include "core/settings_window/settings_window_model.h"
#include "tests/core/settings_window/fake_settings_host.h"
#include "tests/support/recording_canvas.h"
#include "tests/support/text_fit.h"
#include "tests/support/wrapping_text_measurer.h"

namespace zlv::settingswin {
namespace {

struct FitCase {
    std::int32_t page;
    const char* language;
    float dpiScale;
    bool wideFont;
    const char* connection = "COM";
    bool advertisingEditor = false;  // page 2 with its lines editor open
};

std::string describe(const FitCase& c) {
    std::ostringstream out;
    out << "page " << c.page << " " << c.language << " x" << c.dpiScale << (c.wideFont ? " wide font" : " narrow font")
        << " " << c.connection << (c.advertisingEditor ? " editor" : "");
    return out.str();
}

struct FitWindow {
    testing::FakeSettingsHost host;
    test::WrappingTextMeasurer fonts;
    CanvasSettingsTextMeasurer measurer{fonts};
    SettingsWindowModel model{host, measurer};
    core::AppSettings source = core::defaultAppSettings();

    explicit FitWindow(const FitCase& c)
        : fonts(c.wideFont ? test::WrappingTextMeasurer::dejaVuLike() : test::WrappingTextMeasurer::segoeLike()) {
        setComPortListerForTesting([] { return std::vector<ComPortEntry>{}; });
        // The client as the window makes it at this DPI, measured back in DIP.
        host.scale = c.dpiScale;
        host.width = static_cast<float>(scaledClientWidth(c.dpiScale)) / c.dpiScale;
        host.height = static_cast<float>(scaledClientHeight(c.dpiScale)) / c.dpiScale;
        source.uiLanguage = c.language;
        source.connectionType = c.connection;
        source.comPort = "COM4";
        source.inputFolder = "C:\\Olvetra\\Exchange\\Input";
        source.outputFolder = "C:\\Olvetra\\Exchange\\Output";
        source.errorFolder = "C:\\Olvetra\\Exchange\\Errors";
        source.logFolder = "C:\\Zelvane\\Logs";
        host.onDestroy = [this] { model.onDestroy(); };
        model.open(nullptr, source, {}, nextSettingsSessionSerial());
        model.onCreate();
        model.showPage(c.page);
        if (c.advertisingEditor) openAdvertisingEditor(model);
    }
    ~FitWindow() { setComPortListerForTesting({}); }
};

// Texts that do not fit their boxes, and boxes that leave their card (the
// content card, or the navigation column for the chrome's own texts).
std::vector<std::string> misfits(const test::RecordingCanvas& canvas, const test::WrappingTextMeasurer& fonts,
                                 const SettingsChromeLayout& chrome) {
    std::vector<std::string> out = test::textsThatDoNotFit(canvas, fonts);
    for (std::string& m : test::textsLeavingTheirCard(canvas, chrome.content, chrome.sidebar)) out.push_back(std::move(m));
    return out;
}

std::vector<FitCase> allCases() {
    std::vector<FitCase> cases;
    for (const std::int32_t page : {0, 1, 2, 3, 4}) {
        for (const char* language : {"ru", "ro", "en"}) {
            for (const float scale : {1.0f, 1.5f}) {
                for (const bool wide : {true, false}) cases.push_back({page, language, scale, wide});
            }
        }
    }
    // The Cash register page's network and Bluetooth rows.
    for (const char* connection : {"TCP", "BT"}) {
        for (const char* language : {"ru", "ro", "en"}) cases.push_back({0, language, 1.0f, true, connection});
    }
    for (const char* language : {"ru", "ro", "en"}) {
        for (const bool wide : {true, false}) cases.push_back({2, language, 1.0f, wide, "COM", true});
    }
    return cases;
}

TEST(SettingsTextFit, EveryPageTextFitsItsBoxAndCard) {
    for (const FitCase& c : allCases()) {
        FitWindow w(c);
        test::RecordingCanvas canvas(w.host.width, w.host.height, c.dpiScale);
        canvas.textMeasurer = &w.fonts;
        paintSettingsWindow(w.model, canvas);
        ASSERT_GT(canvas.calls.size(), 10u) << describe(c);
        ASSERT_EQ(w.model.state.advertisingEditorOpen, c.advertisingEditor) << describe(c);
        for (const std::string& m : misfits(canvas, w.fonts, w.model.state.chrome)) ADD_FAILURE() << describe(c) << ": " << m;
    }
}

}  // namespace
}  // namespace zlv::settingswin
