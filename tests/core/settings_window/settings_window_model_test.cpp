/*
 * Runs a SettingsWindowModel against a fake host and an estimating text measurer, so window
 * behaviour is checked without a real window. The tests open a fixture, which calls open() and
 * then onCreate(), feed the model events such as onBusyChanged(), onTimer() or onControlCommand(),
 * and read the outcome from model.state and from what the host recorded. The host's destroy
 * callback leads back into model.onDestroy(), which closes the loop between the two. Fixture state
 * that matters at opening, such as the theme or the blink interval, has to be set before open().
 */
#include "core/settings_window/settings_window_model.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ui/text_catalog.h"

#include "tests/core/settings_window/fake_settings_host.h"

namespace zlv::settingswin {
namespace {

using testing::FakeSettingsHost;

// Opens in its constructor, so whatever a test wants to vary goes in through the options. The
// model is built from host and measurer, which therefore have to be declared above it.
struct OpenWindow {
    FakeSettingsHost host;
    EstimatingSettingsTextMeasurer measurer;
    SettingsWindowModel model{host, measurer};
    core::AppSettings source = core::defaultAppSettings();

    explicit OpenWindow(SettingsWindowOptions options = {}) {
        source.uiLanguage = "en";
        // The lambda holds this, so the fixture has to stay at the address where it was built; a
        // copy's host would still call the first object's model.
        host.onDestroy = [this] { model.onDestroy(); };
        model.open(nullptr, source, options, 1);
        model.onCreate();
    }
};

TEST(SettingsWindowModel, OpensOnTheRequestedPageOrPageZero) {
    // Pairs of requested value and page shown: 3 and 4 are kept, while 7 and -1 fall back to page
    // 0.
    for (const auto& [requested, shown] : std::vector<std::pair<int, int>>{{3, 3}, {4, 4}, {7, 0}, {-1, 0}}) {
        SettingsWindowOptions options;
        options.initialPage = static_cast<shell::SettingsInitialPage>(requested);
        OpenWindow w(options);
        EXPECT_EQ(w.model.state.currentPage, shown) << requested;
        // The raw request survives the fallback: 7 shows page 0, yet requestedPage stays 7.
        EXPECT_EQ(w.model.state.requestedPage, requested);
    }
}

}  // namespace
}  // namespace zlv::settingswin

namespace zlv::settingswin {
namespace {

using testing::FakeSettingsHost;

// Unlike OpenWindow, this fixture leaves opening to the test, which can first change the host or
// source.
struct Window {
    FakeSettingsHost host;
    EstimatingSettingsTextMeasurer measurer;
    SettingsWindowModel model{host, measurer};
    core::AppSettings source = core::defaultAppSettings();
    std::vector<core::AppSettings> applied;
    std::int32_t startCalls = 0, pauseCalls = 0;

    Window() {
        source.uiLanguage = "en";
        // A non-empty input folder keeps the ordinary save test valid; the refused save later
        // checks that this value is still there.
        source.inputFolder = "in";
        host.onDestroy = [this] { model.onDestroy(); };
    }
    void open(std::int32_t uiTheme = 1) {
        source.uiTheme = static_cast<core::UiTheme>(uiTheme);
        SettingsWindowOptions options;
        options.appStatusOk = true;
        options.appStatusText = "ok";
        // Stores a copy of the settings handed over, so a test can count the saves and inspect
        // them. The result true stands for an accepted save.
        options.onSaveSettings = [this](const core::AppSettings& s) {
            applied.push_back(s);
            return true;
        };
        options.onStartOrPause = [this] { ++startCalls; };
        options.onPause = [this] { ++pauseCalls; };
        model.open(nullptr, source, options, 7);
        model.onCreate();
    }
    SettingsWindowState& s() { return model.state; }
};

TEST(SettingsWindowModel, ArmingStartsTheAutoCloseTimerOnceAndPausingStopsIt) {
    Window w;
    w.open();
    w.model.onBusyChanged(true, false);
    w.model.onBusyChanged(true, false);
    // Counts the log of starts, because the timers map would hold a single entry even if the
    // second notification had restarted the timer.
    EXPECT_EQ(std::count(w.host.timerStarts.begin(), w.host.timerStarts.end(), SettingsTimer::AutoClose), 1);
    EXPECT_EQ(w.host.timers[SettingsTimer::AutoClose], std::chrono::milliseconds(2500));
    EXPECT_FALSE(w.s().textFields[ctl::kInputFolderField].enabled);
    // While processing is armed the folder field is disabled, but the device card stays enabled
    // and is read-only instead.
    EXPECT_TRUE(w.s().textFields[ctl::kDeviceCard].enabled);
    EXPECT_TRUE(w.s().textFields[ctl::kDeviceCard].readOnly);
    w.model.onTimer(SettingsTimer::AutoClose);
    EXPECT_TRUE(w.host.destroyed);
    EXPECT_TRUE(w.s().closing);

    Window paused;
    paused.open();
    paused.model.onBusyChanged(true, false);
    paused.model.onBusyChanged(false, false);
    EXPECT_FALSE(paused.host.timerRunning(SettingsTimer::AutoClose));
    EXPECT_TRUE(paused.s().textFields[ctl::kInputFolderField].enabled);
}

TEST(SettingsWindowModel, AppStatusMessages) {
    Window w;
    w.open();
    w.model.onAppStatus(false, "output_folder_unavailable", "D:\\out");
    EXPECT_FALSE(w.s().processingArmed);
    EXPECT_EQ(w.s().appStatusDetail, "D:\\out");
    EXPECT_FALSE(w.host.timerRunning(SettingsTimer::AutoClose));
    // An ok status arms processing and drops the detail, even though one is passed along with it.
    w.model.onAppStatus(true, "ok", "ignored");
    EXPECT_TRUE(w.s().processingArmed);
    EXPECT_EQ(w.s().appStatusDetail, "");
    EXPECT_TRUE(w.host.timerRunning(SettingsTimer::AutoClose));
    EXPECT_FALSE(w.model.saveEnabled());
    // A pause before the timer fires: the window stays.
    w.model.onBusyChanged(false, false);
    // The tick is delivered by hand although processing was paused, so the handler itself has to
    // notice that the window must not close.
    w.model.onTimer(SettingsTimer::AutoClose);
    EXPECT_FALSE(w.host.destroyed);
    w.model.onFolderCheck(false, "input_folder_missing", "C:\\in");
    // The state keeps the status code as received, not a catalog text.
    EXPECT_EQ(w.s().appStatusText, "input_folder_missing");
}

TEST(SettingsWindowModel, CloseIsRefusedWhileATestResultIsAwaited) {
    Window w;
    w.open();
    // A non-empty key marks a result as awaited and makes requestClose() refuse; clearing it below
    // lets Cancel through.
    w.s().pendingSaleKey = "sale-1";
    EXPECT_FALSE(w.model.requestClose());
    EXPECT_FALSE(w.host.destroyed);
    ASSERT_EQ(w.host.boxes.size(), 1u);
    EXPECT_EQ(w.host.boxes[0].text, ui::uiText(404, "en"));
    w.s().pendingSaleKey.clear();
    w.model.onControlCommand(ctl::kCancel);
    EXPECT_TRUE(w.host.destroyed);
    EXPECT_FALSE(w.s().saved);
}

TEST(SettingsWindowModel, ThemeFollowsTheSettingOrWindows) {
    struct Case {
        std::int32_t uiTheme;
        std::optional<std::uint32_t> appsLight;
        bool light;
    };
    // Setting 1 is light and 2 is dark whatever the system says. The others, 0 and the unknown 7,
    // follow appsLight: 0 gives dark, 5 gives light, and a missing value gives light.
    const Case cases[] = {{1, 0u, true},  {2, 1u, false}, {0, std::nullopt, true},
                          {0, 0u, false}, {7, 0u, false}, {7, 5u, true}};
    for (const Case& c : cases) {
        Window w;
        w.host.appsLight = c.appsLight;
        w.open(c.uiTheme);
        EXPECT_EQ(w.s().lightTheme, c.light) << c.uiTheme;
        EXPECT_EQ(w.s().palette.textPrimary, ui::selectThemePalette(c.light).textPrimary);
        // The host records a dark flag, hence the negation.
        EXPECT_EQ(w.host.frameThemes.back(), !c.light);
        EXPECT_FLOAT_EQ(w.s().palette.windowBackground.a, 1.0f);
    }
    Window backdrop;
    // With an accepted backdrop the window background becomes fully transparent: alpha 0 in place
    // of 1.
    backdrop.host.backdropAccepted = true;
    backdrop.open();
    EXPECT_TRUE(backdrop.s().backdropApplied);
    EXPECT_FLOAT_EQ(backdrop.s().palette.windowBackground.a, 0.0f);
}

TEST(SettingsWindowModel, CaretBlinksOnlyInAFocusedField) {
    Window w;
    w.open();
    EXPECT_TRUE(w.host.timerRunning(SettingsTimer::CaretBlink));
    w.s().focusedControl = ctl::kInputFolderField;
    w.model.onTimer(SettingsTimer::CaretBlink);
    EXPECT_FALSE(w.s().caretVisible);
    w.host.hasFocus = false;
    w.model.onTimer(SettingsTimer::CaretBlink);
    EXPECT_TRUE(w.s().caretVisible);

    Window noBlink;
    // Without a blink interval no timer is started and the caret stays visible.
    noBlink.host.blink.reset();
    noBlink.open();
    EXPECT_FALSE(noBlink.host.timerRunning(SettingsTimer::CaretBlink));
    EXPECT_TRUE(noBlink.s().caretVisible);
}

TEST(SettingsWindowModel, NavigationClosesAnOpenListAndIgnoresTheCurrentPage) {
    Window w;
    w.open();
    w.s().openDropDown = ctl::kConnectionTypeList;
    w.model.onControlCommand(ctl::kNavFirst + 1);
    EXPECT_EQ(w.s().currentPage, 1);
    EXPECT_EQ(w.s().openDropDown, 0);
    // Choosing the page already shown must not ask for a repaint, so the count stays as it was.
    const std::int32_t painted = w.host.invalidations;
    w.model.onControlCommand(ctl::kNavFirst + 1);
    EXPECT_EQ(w.host.invalidations, painted);
    // Hit tests of the chrome at 700 x 560.
    EXPECT_EQ(w.model.hitTest(60, 190), 4);
    EXPECT_EQ(w.model.hitTest(630, 530), ctl::kSave);
    EXPECT_EQ(w.model.hitTest(520, 530), ctl::kCancel);
    EXPECT_EQ(w.model.hitTest(100, 440), ctl::kStartStop);
    EXPECT_EQ(w.model.hitTest(190, 300), 0);
}

TEST(SettingsWindowModel, SaveGoesThroughTheCallbackAndStartSavesFirst) {
    Window w;
    w.open();
    EXPECT_FALSE(w.model.saveEnabled());
    // The text is put straight into the field, so the test has to report the edit itself through
    // markDirty().
    w.s().textFields[ctl::kInputFolderField].setText(u"incoming");
    w.model.markDirty();
    ASSERT_TRUE(w.model.saveEnabled());
    // Start with unsaved settings saves them, then asks the application.
    w.model.onControlCommand(ctl::kStartStop);
    ASSERT_EQ(w.applied.size(), 1u);
    EXPECT_EQ(w.applied[0].inputFolder, "incoming");
    // A save writes back into the object passed to open(), not just into the copy given to the
    // callback.
    EXPECT_EQ(w.source.inputFolder, "incoming");
    EXPECT_TRUE(w.s().saved);
    EXPECT_EQ(w.startCalls, 1);
    EXPECT_TRUE(w.s().processingStarting);
    EXPECT_FALSE(w.s().textFields[ctl::kInputFolderField].enabled);
    // Disabled while starting; then armed, Stop pauses.
    w.model.onControlCommand(ctl::kStartStop);
    EXPECT_EQ(w.startCalls, 1);
    // Once armed, the same control id leads to onPause instead of onStartOrPause.
    w.model.onBusyChanged(true, false);
    w.model.onControlCommand(ctl::kStartStop);
    EXPECT_EQ(w.pauseCalls, 1);
    EXPECT_FALSE(w.s().processingArmed);
    EXPECT_FALSE(w.host.timerRunning(SettingsTimer::AutoClose));
}

TEST(SettingsWindowModel, InvalidSettingsAreNotSaved) {
    Window w;
    w.open();
    w.s().textFields[ctl::kInputFolderField].setText(u"");
    w.model.markDirty();
    EXPECT_FALSE(w.model.save());
    EXPECT_TRUE(w.applied.empty());
    EXPECT_FALSE(w.s().saved);
    EXPECT_EQ(w.source.inputFolder, "in");
    ASSERT_EQ(w.host.boxes.size(), 1u);
}

TEST(SettingsWindowModel, DestroyMovesTheGenerationsOn) {
    Window w;
    w.open();
    w.s().checkRunning = true;
    w.s().checkConfig = core::AppConfig{};
    // Copies of both counters, since s() refers to the live state that closing changes; each has
    // to rise by exactly one.
    const auto com = w.s().comListGeneration, check = w.s().checkGeneration;
    w.model.requestClose();
    EXPECT_EQ(w.s().comListGeneration, com + 1);
    EXPECT_EQ(w.s().checkGeneration, check + 1);
    EXPECT_FALSE(w.s().checkRunning);
    EXPECT_FALSE(w.s().checkConfig.has_value());
    EXPECT_TRUE(w.host.timers.empty());
}

}  // namespace
}  // namespace zlv::settingswin
