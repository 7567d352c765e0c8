// The chrome's hit test: Start/Stop (66) owns its whole status row, the dot
// beside the button included, and the status line under it.

#include <gtest/gtest.h>

#include "core/settings_window/control_ids.h"
#include "core/settings_window/settings_window_model.h"
#include "tests/core/settings_window/fake_settings_host.h"

namespace zlv::settingswin {
namespace {

TEST(ChromeHitTest, StartStopOwnsItsStatusRowAndLine) {
    testing::FakeSettingsHost host;
    EstimatingSettingsTextMeasurer measurer;
    SettingsWindowModel model{host, measurer};
    core::AppSettings source = core::defaultAppSettings();
    source.uiLanguage = "en";
    host.onDestroy = [&] { model.onDestroy(); };
    model.open(nullptr, source, {}, nextSettingsSessionSerial());
    model.onCreate();
    model.populatePages();
    const SettingsChromeLayout& c = model.state.chrome;
    ASSERT_TRUE(c.statusRow.counts());
    ASSERT_TRUE(c.statusText.counts());
    struct Point {
        float x, y;
        std::int32_t id;
    };
    const Point points[] = {
        {c.statusDot.left + 5, (c.statusDot.top + c.statusDot.bottom) / 2, ctl::kStartStop},  // the dot
        {c.statusRow.left, c.statusRow.top, ctl::kStartStop},                                 // the row's corner
        {c.startStopButton.left + 40, c.startStopButton.top + 10, ctl::kStartStop},           // the button
        {c.statusText.left + 4, c.statusText.bottom, ctl::kStartStop},                        // the status line
        {c.statusText.right, c.statusText.top, ctl::kStartStop},
        {c.statusRow.left + 20, c.statusRow.top - 6, 0},      // between the separator and the row
        {c.statusRow.left + 20, c.statusText.bottom + 3, 0},  // below the status line
        {c.navItem[4].left + 5, c.navItem[4].top + 5, ctl::kNavFirst + 4},
        {c.cancelButton.left + 5, c.cancelButton.top + 5, ctl::kCancel},
        {c.saveButton.right - 5, c.saveButton.bottom - 5, ctl::kSave},
    };
    for (const Point& p : points) EXPECT_EQ(model.hitTest(p.x, p.y), p.id) << p.x << ", " << p.y;
}

}  // namespace
}  // namespace zlv::settingswin
