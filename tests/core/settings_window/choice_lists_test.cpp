/*
 * Checks how the settings window fills its drop-down lists and builds the sample result file name.
 * The list functions write items and a selected index into the window state, with texts in the
 * chosen UI language, while the file name comes from settings and a clock passed in.
 */
#include "core/settings_window/choice_lists.h"

#include <gtest/gtest.h>

#include <chrono>

namespace zlv::settingswin {
namespace {

TEST(ChoiceLists, UnitModeKeysAreExact) {
    SettingsWindowState s;
    s.editedSettings.uiLanguage = "en";
    // Keys match by exact case, so "default" falls back to 0 like the empty key. The same state is
    // used throughout, so the fallback must also bring the index back from 2.
    for (const auto& [key, index] : std::vector<std::pair<std::string, int>>{
             {"Olvetra", 0}, {"Default", 1}, {"Zelvane", 2}, {"default", 0}, {"", 0}}) {
        selectUnitMode(s, key);
        EXPECT_EQ(s.dropDown(ctl::kUnitModeList).selected, index) << key;
    }
    EXPECT_EQ(s.dropDown(ctl::kUnitModeList).items.size(), 3u);
    EXPECT_EQ(s.dropDown(ctl::kUnitModeList).items[1], ui::uiText(297, "en"));
}

TEST(ChoiceLists, LanguageAndThemeListsFollowTheLanguageAndClampTheirIndex) {
    SettingsWindowState s;
    s.editedSettings.uiLanguage = "ro";
    // An index outside the list goes to 0 and not to the last entry, while the valid theme index 2
    // is kept.
    s.languageIndex = 5;
    s.themeIndex = 2;
    fillLanguageThemeLists(s);
    EXPECT_EQ(s.languageIndex, 0);
    EXPECT_EQ(s.themeIndex, 2);
    EXPECT_EQ(s.dropDown(ctl::kLanguageList).items[2], ui::uiText(134, "ro"));
    EXPECT_EQ(s.dropDown(ctl::kThemeList).items[0], ui::uiText(136, "ro"));
    EXPECT_EQ(uiLanguageCodeForIndex(1), "ro");
    EXPECT_EQ(uiLanguageCodeForIndex(2), "en");
    EXPECT_EQ(uiLanguageCodeForIndex(7), "ru");
    EXPECT_EQ(uiThemeCodeForIndex(2), 2);
    EXPECT_EQ(uiThemeCodeForIndex(-1), 0);
}

TEST(ChoiceLists, ResultFileNameExampleFollowsTheControlsAndTheClock) {
    using namespace std::chrono;
    // A fixed clock makes the name predictable down to the milliseconds: 14:30:05.123 on 15 March
    // 2026 becomes 20260315_143005_123.
    core::FixedClock clock(sys_days{year{2026} / 3 / 15} + hours{14} + minutes{30} + seconds{5} + milliseconds{123});
    core::AppSettings settings = core::defaultAppSettings();
    EXPECT_EQ(resultFileNameExample(settings, &clock), "check001.out");
    settings.appendDateTimeToOutput = true;
    EXPECT_EQ(resultFileNameExample(settings, &clock), "check001_20260315_143005_123.out");
    settings.outputDateTimeFormat = "yyyy";
    EXPECT_EQ(resultFileNameExample(settings, &clock), "check001_2026.out");
    // Without an extension the dot goes too.
    settings.outputExtension = "";
    settings.appendDateTimeToOutput = false;
    EXPECT_EQ(resultFileNameExample(settings, &clock), "check001");

    SettingsWindowState s;
    s.editedSettings = core::defaultAppSettings();
    // The extension is read from the text field here, not from the edited settings.
    s.textFields[ctl::kOutputExtensionField].setText(u"txt");
    EXPECT_EQ(resultFileExampleFromControls(s, &clock), u"check001.txt");
    // In this version the switch in the window state decides whether the time is added, while the
    // format still comes from the edited settings.
    s.folderSwitch = true;
    s.editedSettings.outputDateTimeFormat = "HHmm";
    EXPECT_EQ(resultFileExampleFromControls(s, &clock), u"check001_1430.txt");
}

}  // namespace
}  // namespace zlv::settingswin
