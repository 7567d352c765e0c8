// Every label, check box, hint and heading of every page fits the box it is
// drawn in and stays inside its card, in the three languages, at 96 and 144
// DPI, with fonts of either shape (a wide one with short lines, as Wine
// substitutes, and a narrow one with tall lines): the layout grows a row
// where a text needs more lines, and the painters wrap what they are given
// room for. Every text reaches a contrast of 4.5:1 against what it is drawn
// on in both themes, and so do the states with a status line (unsaved
// settings, a running check, a start, a start blocker with a path).

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "core/settings_window/advertising_editor_window.h"
#include "core/settings_window/cash_register_page.h"
#include "core/settings_window/control_ids.h"
#include "core/settings_window/page_support.h"
#include "core/settings_window/painter.h"
#include "core/settings_window/placement.h"
#include "core/settings_window/settings_window_model.h"
#include "tests/core/settings_window/checks_in_temp_dir.h"
#include "tests/core/settings_window/fake_settings_host.h"
#include "tests/support/recording_canvas.h"
#include "tests/support/text_fit.h"
#include "tests/support/wrapping_text_measurer.h"
#include "ui/text_catalog.h"

namespace zlv::settingswin {
namespace {

// The connection kind a case names: "BT" the Bluetooth one, else by its
// configuration name.
core::ConnectionKind kindNamed(std::string_view name) {
    if (name == "BT") return core::ConnectionKind::BLE;
    bool known = false;
    return device::datecs::parseConnectionKind(name, known);
}


struct FitCase {
    std::int32_t page;
    const char* language;
    float dpiScale;
    bool wideFont;
    const char* connection = "COM";
    bool advertisingEditor = false;  // page 2 with its lines editor open
    enum class State { Idle, Unsaved, Checking, Starting, Blocked } state = State::Idle;
    bool dark = false;
    // The window on a 1024x768 screen (a 40-px taskbar) at 144 DPI: the work
    // area's size less the frame.
    bool smallScreen = false;
};

constexpr float kSmallScreenClientWidthPx = 1024 - 16;
constexpr float kSmallScreenClientHeightPx = 728 - 53;

const char* stateName(FitCase::State s) {
    switch (s) {
        case FitCase::State::Idle: return "";
        case FitCase::State::Unsaved: return " unsaved";
        case FitCase::State::Checking: return " checking";
        case FitCase::State::Starting: return " starting";
        case FitCase::State::Blocked: return " blocked";
    }
    return "";
}

std::string describe(const FitCase& c) {
    std::ostringstream out;
    out << "page " << c.page << " " << c.language << " x" << c.dpiScale << (c.wideFont ? " wide font" : " narrow font")
        << " " << c.connection << (c.advertisingEditor ? " editor" : "") << stateName(c.state)
        << (c.dark ? " dark" : "") << (c.smallScreen ? " 1024x768" : "");
    return out.str();
}

struct FitWindow {
    testing::ChecksInTempDir checks;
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
        if (c.smallScreen) {
            host.width = kSmallScreenClientWidthPx / c.dpiScale;
            host.height = kSmallScreenClientHeightPx / c.dpiScale;
        }
        source.uiLanguage = c.language;
        source.connectionType = kindNamed(c.connection);
        source.comPort = "COM4";
        source.inputFolder = "C:\\Olvetra\\Exchange\\Input";
        source.outputFolder = "C:\\Olvetra\\Exchange\\Output";
        source.errorFolder = "C:\\Olvetra\\Exchange\\Errors";
        source.logFolder = "C:\\Zelvane\\Logs";
        source.uiTheme = c.dark ? core::UiTheme::Dark : core::UiTheme::Light;
        host.onDestroy = [this] { model.onDestroy(); };
        model.open(nullptr, source, {}, nextSettingsSessionSerial());
        model.onCreate();
        model.showPage(c.page);
        if (c.advertisingEditor) openAdvertisingEditor(model);
        SettingsWindowState& st = model.state;
        switch (c.state) {
            case FitCase::State::Idle: break;
            case FitCase::State::Unsaved: st.unsavedChanges = true; break;
            case FitCase::State::Checking:
                st.checkRunning = true;
                model.refreshConnectionSummary();
                break;
            case FitCase::State::Starting: st.processingStarting = true; break;
            case FitCase::State::Blocked:
                st.appStatusOk = false;
                st.appStatusText = "output_folder_unavailable";
                st.appStatusDetail = "C:\\Olvetra\\Exchange\\Output\\Receipts";
                break;
        }
    }
    ~FitWindow() { setComPortListerForTesting({}); }
};

// Texts that do not fit their boxes, and boxes that leave their card (the
// content card, or the navigation column for the chrome's own texts).
std::vector<std::string> misfits(const test::RecordingCanvas& canvas, const test::WrappingTextMeasurer& fonts,
                                 const SettingsChromeLayout& chrome) {
    std::vector<std::string> out = test::textsThatDoNotFit(canvas, fonts);
    for (std::string& m : test::wordsWiderThanTheirBox(canvas, fonts)) out.push_back(std::move(m));
    for (std::string& m : test::buttonLabelsWithoutPadding(canvas, fonts)) out.push_back(std::move(m));
    for (std::string& m : test::dropDownValuesCut(canvas, fonts)) out.push_back(std::move(m));
    for (std::string& m : test::buttonsLeavingTheirCard(canvas, chrome.content, chrome.sidebar))
        out.push_back(std::move(m));
    for (std::string& m : test::textsLeavingTheirCard(canvas, chrome.content, chrome.sidebar))
        out.push_back(std::move(m));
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
    // The states that show a status line: in the navigation column on every
    // page, on the Cash register page beside (or under) its buttons too.
    using S = FitCase::State;
    for (const S state : {S::Unsaved, S::Checking, S::Starting, S::Blocked}) {
        for (const char* connection : {"COM", "TCP"}) {
            for (const char* language : {"ru", "ro", "en"}) {
                for (const float scale : {1.0f, 1.5f}) {
                    for (const bool wide : {true, false})
                        cases.push_back({0, language, scale, wide, connection, false, state});
                }
            }
        }
    }
    // The window fitted to a 1024x768 screen at 144 DPI.
    for (const std::int32_t page : {0, 1, 2, 3, 4}) {
        for (const char* language : {"ru", "ro", "en"}) {
            for (const bool wide : {true, false}) {
                FitCase small{page, language, 1.5f, wide};
                small.smallScreen = true;
                cases.push_back(small);
            }
        }
    }
    // Both themes of everything above.
    const std::size_t light = cases.size();
    for (std::size_t i = 0; i < light; ++i) {
        FitCase dark = cases[i];
        dark.dark = true;
        cases.push_back(dark);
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
        for (const std::string& m : misfits(canvas, w.fonts, w.model.state.chrome))
            ADD_FAILURE() << describe(c) << ": " << m;
        for (const std::string& m : test::textsBelowContrast(canvas)) ADD_FAILURE() << describe(c) << ": " << m;
    }
}

// On a 1024x768 screen at 144 DPI the window is the work area: Save, Cancel
// and Start stay in the client, and every page's content is reached by
// scrolling it to its end.
TEST(SettingsTextFit, OnASmallScreenTheButtonsStayAndThePagesScroll) {
    for (const std::int32_t page : {0, 1, 2, 3, 4}) {
        for (const char* language : {"ru", "ro", "en"}) {
            FitCase c{page, language, 1.5f, true};
            c.smallScreen = true;
            FitWindow w(c);
            test::RecordingCanvas canvas(w.host.width, w.host.height, c.dpiScale);
            canvas.textMeasurer = &w.fonts;
            paintSettingsWindow(w.model, canvas);
            const SettingsChromeLayout& chrome = w.model.state.chrome;
            for (const RectF& button : {chrome.saveButton, chrome.cancelButton, chrome.startStopButton}) {
                EXPECT_GT(button.width(), 0) << describe(c);
                EXPECT_GE(button.top, 0) << describe(c);
                EXPECT_LE(button.bottom, w.host.height) << describe(c);
                EXPECT_LE(button.right, w.host.width) << describe(c);
            }
            // The pages that scroll show it, and scrolled to their end they
            // still draw inside their card.
            const PageScrollIndicator indicator = pageScrollIndicator(w.model.state);
            if (page != 4 && page != 3) {
                EXPECT_TRUE(indicator.visible()) << describe(c);
            }
            w.model.state.pageScroll[static_cast<std::size_t>(page)] = 1.0e6f;
            w.model.relayoutPages();
            EXPECT_LT(w.model.state.pageScroll[static_cast<std::size_t>(page)], 1.0e6f) << describe(c);
            test::RecordingCanvas end(w.host.width, w.host.height, c.dpiScale);
            end.textMeasurer = &w.fonts;
            paintSettingsWindow(w.model, end);
            for (const std::string& m : misfits(end, w.fonts, w.model.state.chrome))
                ADD_FAILURE() << describe(c) << " scrolled: " << m;
        }
    }
}

// Whatever a drop-down holds, the closed box shows it whole: every item of
// every list of every page, selected in turn, fits the box beside the arrow.
TEST(SettingsTextFit, EveryDropDownShowsEachOfItsItemsWhole) {
    std::vector<FitCase> cases;
    for (const std::int32_t page : {0, 1, 2, 3, 4}) {
        for (const char* language : {"ru", "ro", "en"}) {
            for (const float scale : {1.0f, 1.5f}) {
                for (const bool wide : {true, false}) cases.push_back({page, language, scale, wide});
            }
        }
    }
    for (const char* language : {"ru", "ro", "en"}) cases.push_back({0, language, 1.0f, true, "TCP"});
    for (const FitCase& c : cases) {
        FitWindow w(c);
        std::size_t most = 0;
        for (const auto& [id, list] : w.model.state.dropDownItems) most = std::max(most, list.items.size());
        ASSERT_GT(most, 1u) << describe(c);
        std::size_t shown = 0;
        for (std::size_t k = 0; k < most; ++k) {
            for (auto& [id, list] : w.model.state.dropDownItems) {
                if (k < list.items.size()) list.selected = static_cast<std::int32_t>(k);
            }
            test::RecordingCanvas canvas(w.host.width, w.host.height, c.dpiScale);
            canvas.textMeasurer = &w.fonts;
            paintSettingsWindow(w.model, canvas);
            for (const std::string& m : test::dropDownValuesCut(canvas, w.fonts))
                ADD_FAILURE() << describe(c) << " item " << k << ": " << m;
            for (const test::DrawCall& call : canvas.calls) {
                if (call.kind == test::DrawCall::Kind::Text && call.style.trimming != ui::TextTrimming::None) ++shown;
            }
        }
        if (c.page == 4) {
            EXPECT_GT(shown, 0u) << describe(c);  // the Testing page's lists were drawn
        }
    }
}

// The status line under Start takes the lines it needs: the block moves up
// rather than hide the end of the line, and nothing is drawn with an
// ellipsis in its place.
TEST(SettingsTextFit, SidebarStatusLineIsShownWhole) {
    for (const char* language : {"ru", "ro", "en"}) {
        FitCase c{4, language, 1.0f, false};
        c.state = FitCase::State::Unsaved;
        FitWindow w(c);
        test::RecordingCanvas canvas(w.host.width, w.host.height, 1.0f);
        canvas.textMeasurer = &w.fonts;
        paintSettingsWindow(w.model, canvas);
        const test::DrawCall* line = canvas.findText(ui::uiText(264, language));
        ASSERT_NE(line, nullptr) << language;
        EXPECT_EQ(line->style.trimming, ui::TextTrimming::None) << language;
        const float needed = w.fonts.wrappedTextHeight(line->text, line->format, line->rect.width(), 0, line->style);
        EXPECT_LE(needed, line->rect.height() + 2) << language;
        EXPECT_LE(line->rect.bottom, w.model.state.chrome.bottomBand.top) << language;
        EXPECT_GE(w.model.state.chrome.statusSeparator.top, w.model.state.chrome.navItem[4].bottom) << language;
    }
}

// A running check's status line is never cut into pieces beside the buttons:
// where the row has too little room left, it takes the full width under them.
TEST(SettingsTextFit, CheckStatusLineKeepsItsWordsWhole) {
    for (const char* language : {"ru", "ro", "en"}) {
        for (const char* connection : {"COM", "TCP"}) {
            FitCase c{0, language, 1.5f, true, connection};
            c.state = FitCase::State::Checking;
            FitWindow w(c);
            test::RecordingCanvas canvas(w.host.width, w.host.height, 1.5f);
            canvas.textMeasurer = &w.fonts;
            paintSettingsWindow(w.model, canvas);
            const RectF status = w.model.state.connectionPage.statusRect;
            for (std::u16string_view word : {u"Checking", u"Проверка", u"verifică"}) {
                if (ui::uiText(227, language).find(word) == std::u16string::npos) continue;
                EXPECT_GE(status.width(), w.fonts.formatTextWidth(word, ui::kBodyFormat))
                    << language << " " << connection;
            }
            EXPECT_LE(status.height(), 2 * 32.0f) << language << " " << connection;
        }
    }
}

// A page whose content is taller than its viewport shows a scroll thumb
// beside the viewport, moved down as the page scrolls; a page that fits
// shows none.
TEST(SettingsTextFit, ScrolledPagesShowWhereTheyAre) {
    for (const char* language : {"ru", "ro", "en"}) {
        FitCase c{4, language, 1.5f, true};
        FitWindow w(c);
        test::RecordingCanvas top(w.host.width, w.host.height, 1.5f);
        top.textMeasurer = &w.fonts;
        paintSettingsWindow(w.model, top);
        const SettingsWindowState& s = w.model.state;
        ASSERT_GT(s.pageContentHeight[4], s.pageViewport.bottom - s.pageViewport.top) << language;
        const PageScrollIndicator first = pageScrollIndicator(s);
        ASSERT_TRUE(first.visible()) << language;
        EXPECT_FLOAT_EQ(first.thumb.top, s.pageViewport.top) << language;
        EXPECT_EQ(top.fillAt((first.thumb.left + first.thumb.right) / 2, first.thumb.top + 2), s.palette.textMuted);
        EXPECT_GE(first.track.left, s.pageViewport.right) << language;  // beside the controls, not over them
        EXPECT_LE(first.track.right, s.chrome.content.right) << language;

        w.model.state.pageScroll[4] = 10000;
        test::RecordingCanvas bottom(w.host.width, w.host.height, 1.5f);
        bottom.textMeasurer = &w.fonts;
        paintSettingsWindow(w.model, bottom);
        const PageScrollIndicator last = pageScrollIndicator(w.model.state);
        EXPECT_NEAR(last.thumb.bottom, w.model.state.pageViewport.bottom, 0.01) << language;
    }
    FitWindow fits(FitCase{1, "en", 1.0f, false});
    fits.model.state.pageContentHeight[1] = 10;
    EXPECT_FALSE(pageScrollIndicator(fits.model.state).visible());
}

// The contrast rule itself, on a hand-made canvas: the dark-on-dark link
// colour fails, a text over a see-through layer is judged against the mix.
TEST(SettingsTextFit, ContrastRuleMeasuresWhatLiesUnderTheText) {
    test::RecordingCanvas canvas(200, 100);
    canvas.fillRect({0, 0, 200, 100}, ui::Color::rgb(32, 32, 36));
    canvas.drawText(u"Input folder", ui::kBodyFormat, {10, 10, 190, 30}, ui::Color::rgb(36, 71, 165),
                    ui::kLeadingCentred);
    canvas.drawText(u"Readable", ui::kBodyFormat, {10, 40, 190, 60}, ui::Color::rgb(230, 230, 235),
                    ui::kLeadingCentred);
    canvas.fillRect({0, 70, 200, 100}, ui::Color::rgb(255, 255, 255).withAlpha(0.9f));
    canvas.drawText(u"Light over dark", ui::kBodyFormat, {10, 72, 190, 98}, ui::Color::rgb(230, 230, 235),
                    ui::kLeadingCentred);
    const std::vector<std::string> low = test::textsBelowContrast(canvas);
    ASSERT_EQ(low.size(), 2u);
    EXPECT_NE(low[0].find("Input folder"), std::string::npos) << low[0];
    EXPECT_NE(low[1].find("Light over dark"), std::string::npos) << low[1];
    EXPECT_NEAR(test::contrastRatio(ui::Color::rgb(0, 0, 0), ui::Color::rgb(255, 255, 255)), 21.0f, 0.01f);
}

}  // namespace
}  // namespace zlv::settingswin
