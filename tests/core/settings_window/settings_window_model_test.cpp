#include "core/settings_window/settings_window_model.h"

#include <gtest/gtest.h>

#include "tests/core/settings_window/fake_settings_host.h"

namespace zlv::settingswin {
namespace {

using testing::FakeSettingsHost;

struct OpenWindow {
    FakeSettingsHost host;
    EstimatingSettingsTextMeasurer measurer;
    SettingsWindowModel model{host, measurer};
    core::AppSettings source = core::defaultAppSettings();

    explicit OpenWindow(SettingsWindowOptions options = {}) {
        source.uiLanguage = "en";
        host.onDestroy = [this] { model.onDestroy(); };
        model.open(nullptr, source, options, 1);
        model.onCreate();
    }
};

TEST(SettingsWindowModel, OpensOnTheRequestedPageOrPageZero) {
    for (const auto& [requested, shown] : std::vector<std::pair<int, int>>{{3, 3}, {4, 4}, {7, 0}, {-1, 0}}) {
        SettingsWindowOptions options;
        options.initialPage = requested;
        OpenWindow w(options);
        EXPECT_EQ(w.model.state.currentPage, shown) << requested;
        EXPECT_EQ(w.model.state.requestedPage, requested);
    }
}

}  // namespace
}  // namespace zlv::settingswin
