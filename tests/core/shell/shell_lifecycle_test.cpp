/*
 * Runs the shell model against fake effects and a fake tray to check how the tray icon, the main
 * window and the end of the session depend on each other. The rule behind many of the cases is
 * that the window may be hidden only while an icon is there to bring it back; otherwise it is
 * minimised or shown again. A test sets the fakes to fail or lose the icon, calls the handler a
 * window message or timer would reach, then reads the recorded calls, notices, boxes and log
 * lines. Tip text, icon choice, menu contents and callback decoding are plain functions and are
 * checked without a model.
 */
#include <gtest/gtest.h>

#include "core/shell/shell_model.h"
#include "core/shell/tray_icon.h"
#include "tests/core/shell/fake_effects.h"
#include "ui/text_catalog.h"

namespace zlv::shell {
namespace {

// The effects and the tray are declared before the model and so outlive it, which matters because
// the model takes its icon out of the tray when it is destroyed. The constructor body runs after
// the model is built, so the tray must be in place before the first call that uses it, not before
// construction.
struct TrayFixture : ::testing::Test {
    test::FakeEffects fx;
    test::FakeTrayShell tray;
    ShellModel model{fx, "en"};
    TrayFixture() { fx.tray = &tray; }
    // Matches by prefix and is satisfied by one line or more, so it does not show that a line was
    // written only once.
    bool logged(std::string_view prefix) const { return !fx.linesStartingWith(prefix).empty(); }
};

TEST(TrayTexts, TipAndIconFollowStateAndTaskbar) {
    EXPECT_EQ(trayTipText(true, "en"), u"Zelvane \u2014 " + ui::uiText(224, "en"));
    EXPECT_EQ(trayTipText(false, "ro"), u"Zelvane \u2014 " + ui::uiText(225, "ro"));
    struct {
        bool armed, light;
        std::int32_t group;
    } cases[] = {{true, true, 201}, {true, false, 202}, {false, true, 203}, {false, false, 204}};
    // Both flags pick the group: armed chooses between 201/202 and 203/204, and a light taskbar
    // takes the first of the pair.
    for (const auto& c : cases) EXPECT_EQ(trayIconGroup(c.armed, c.light), c.group);
    const std::u16string longText(200, u'x');
    // Windows holds the tip in 128 UTF-16 units with the terminating null, so 127 of the 200
    // characters remain.
    EXPECT_EQ(cutText(longText, kTrayTipMaxChars).size(), 127u);
    // Never half a surrogate pair.
    std::u16string pairs = std::u16string(126, u'a') + u"\U0001F600";
    // The text is 126 units plus a pair, 128 in all. A plain cut at 127 would keep the first half
    // of the pair, so the cut steps back to 126.
    EXPECT_EQ(cutText(pairs, 127), std::u16string(126, u'a'));
}

TEST_F(TrayFixture, InstallThenStateChangesModifyTheIcon) {
    // The Windows value and the model's flag are set alike, so the dark taskbar icon is expected
    // from either.
    fx.personalize[u"SystemUsesLightTheme"] = false;
    model.lightTaskbar = false;
    model.installTrayIcon();
    EXPECT_TRUE(model.trayIcon.added);
    EXPECT_TRUE(model.trayIcon.versionApplied);
    // The order is fixed by the Windows shell: the version can be set only for an icon that has
    // already been added.
    EXPECT_EQ(tray.calls, (std::vector<std::string>{"add", "version"}));
    EXPECT_EQ(tray.shownIcon, kIconStoppedDark);
    EXPECT_EQ(tray.shownTip, u"Zelvane \u2014 " + ui::uiText(225, "en"));

    model.status.armed = true;
    // The icon is already in the tray, so the new state goes out as a modify and not as a second
    // add.
    EXPECT_TRUE(model.updateTrayStatus().ok);
    EXPECT_EQ(tray.calls.back(), "modify");
    EXPECT_EQ(tray.shownIcon, kIconRunningDark);

    // A missing group falls back to the application icon.
    tray.missingGroups = {kIconRunningDark};
    model.updateTrayStatus();
    // A missing state icon costs only the picture: the entry itself stays in the tray.
    EXPECT_EQ(tray.shownIcon, kIconApplication);

    // Modify fails (the shell lost it): add again in the same call.
    tray.present = false;
    EXPECT_TRUE(model.updateTrayStatus().ok);
    EXPECT_EQ(tray.calls.back(), "version");
    // The repair runs the whole install again, add and then version, which takes the count of adds
    // from 1 to 2 while the caller still gets ok.
    EXPECT_EQ(model.trayIcon.addCount, 2);
}

TEST_F(TrayFixture, InstallOutcomesAreLogged) {
    // A failed version call leaves a usable icon, so the tray still counts as available; only the
    // failed add sets trayUnavailable. The shell field carries the result of the step that failed,
    // in decimal, or 0.
    struct {
        bool failAdd, failVersion;
        const char* line;
        bool unavailable;
    } cases[] = {
        {false, false, "ui lifecycle: tray add ok tray=1 version=1 shell=0 visible=1", false},
        {false, true, "ui lifecycle: tray add ok version failed tray=1 version=0 shell=2147500037 visible=1", false},
        {true, false, "ui lifecycle: tray add failed tray=0 version=0 shell=2147500037 visible=1", true},
    };
    for (const auto& c : cases) {
        // Each case needs its own tray and model, because an icon or a log line left by the
        // previous case would change the outcome.
        test::FakeEffects fx2;
        test::FakeTrayShell tray2;
        tray2.failAdd = c.failAdd;
        tray2.failVersion = c.failVersion;
        fx2.tray = &tray2;
        ShellModel m(fx2, "en");
        m.settings.logMode = core::LogMode::Full;
        m.installTrayIcon();
        EXPECT_EQ(fx2.linesStartingWith("ui lifecycle: tray add").back(), c.line);
        EXPECT_EQ(m.trayUnavailable, c.unavailable);
    }
}

TEST_F(TrayFixture, NotifyDropsBackToBackRepeatsAndFilteredWarnings) {
    model.installTrayIcon();
    model.notify(u"A", u"one", false);
    model.notify(u"A", u"one", false);
    model.notify(u"B", u"two", false);
    model.notify(u"A", u"one", false);
    model.notify(u"", u"untagged", true);
    model.notify(u"", u"untagged", true);
    // Six calls give five notices. Only the second "A" is dropped, because it directly follows its
    // twin; the third comes after "B" and is shown again. The two notices with an empty first
    // argument are both shown although they are identical.
    EXPECT_EQ(fx.notices.size(), 5u);

    model.settings.showErrorNotifications = false;
    model.notify(u"C", u"warning", false);
    model.notify(u"D", u"info", true);
    // With error notifications off, the notice passed with false is dropped and the one passed
    // with true gets through, so the count goes from 5 to 6.
    EXPECT_EQ(fx.notices.size(), 6u);
    EXPECT_EQ(fx.notices.back(), u"Zelvane|info");

    // Without the icon nothing is shown.
    model.trayIcon.remove(&tray);
    // The last argument is true, so the warning filter cannot be what stops this notice; the
    // removed icon is.
    model.notify(u"E", u"lost", true);
    EXPECT_EQ(fx.notices.size(), 6u);
}

TEST_F(TrayFixture, WithoutTrayTheWindowIsNeverHidden) {
    // Must be set before the install, as the first add is the one that has to fail.
    tray.failAdd = true;
    model.installTrayIcon();
    EXPECT_TRUE(model.trayUnavailable);

    // Hiding is refused and logged; the window stays.
    EXPECT_FALSE(model.hideToTray());
    EXPECT_TRUE(fx.visible);
    EXPECT_TRUE(logged("ui lifecycle: hide refused: tray unavailable"));

    // Text 226 once, only while the window is shown.
    model.warnTrayUnavailableOnce();
    // The flag is raised again before the second call, so the single box comes from the model
    // remembering that it has warned and not from a cleared flag.
    model.trayUnavailable = true;
    model.warnTrayUnavailableOnce();
    ASSERT_EQ(fx.boxes.size(), 1u);
    EXPECT_EQ(fx.boxes[0].text, ui::uiText(226, "en"));

    // WM_CLOSE minimises.
    model.onCloseRequest();
    // Without an icon a close neither hides nor destroys: the window goes to the taskbar, where
    // the user can still reach it, and the program keeps running.
    EXPECT_TRUE(fx.minimised);
    EXPECT_TRUE(fx.visible);
    EXPECT_EQ(fx.destroyCalls, 0);

    // A window hidden some other way comes back when the icon cannot be shown.
    fx.visible = false;
    fx.minimised = false;
    // The add still fails here, so the update cannot give the hidden window an icon and shows the
    // window itself instead.
    model.updateTrayStatus();
    EXPECT_TRUE(fx.visible);
    EXPECT_TRUE(logged("ui lifecycle: tray restore failed -> main window restored"));
}

TEST_F(TrayFixture, CloseHidesOnceWithTheHintAndRefusesUnderAModalBox) {
    model.installTrayIcon();
    model.onCloseRequest();
    EXPECT_FALSE(fx.visible);
    ASSERT_EQ(fx.notices.size(), 1u);
    // The fake joins title and text with a bar; text 275 is the hint that goes with the first
    // hide.
    EXPECT_EQ(fx.notices[0], u"Zelvane|" + ui::uiText(275, "en"));
    fx.visible = true;
    model.onCloseRequest();
    EXPECT_FALSE(fx.visible);
    // The second close hides the window again but adds no notice, so the count stays at 1.
    EXPECT_EQ(fx.notices.size(), 1u);

    fx.visible = true;
    // An active overlay blocks hiding even though the icon is installed; the close falls back to
    // minimising, as it does without a tray.
    model.overlay.active = true;
    model.onCloseRequest();
    EXPECT_TRUE(fx.visible);
    EXPECT_TRUE(fx.minimised);
    EXPECT_TRUE(logged("ui lifecycle: hide refused: modal UI"));
    EXPECT_TRUE(logged("ordinary close hide-to-tray skipped: tray icon not installed"));
    // Refusing because of a modal box says nothing about the tray, so the flag stays false and a
    // later close may hide again.
    EXPECT_FALSE(model.trayUnavailable);
}

TEST_F(TrayFixture, TaskbarCreatedAddsTheIconAgain) {
    model.installTrayIcon();
    // Hidden before the message, so the check below can tell that a successful add leaves the
    // window as the user left it.
    fx.visible = false;
    tray.present = false;  // the shell restarted
    model.onTaskbarCreated();
    EXPECT_TRUE(model.trayIcon.added);
    EXPECT_TRUE(tray.present);
    EXPECT_EQ(model.trayIcon.addCount, 2);
    EXPECT_FALSE(fx.visible);

    // The add fails: a hidden window comes back with the warning.
    tray.present = false;
    tray.failAdd = true;
    model.onTaskbarCreated();
    // With no icon and no visible window the user would have no way back in, so the failed add
    // shows the window and raises one box.
    EXPECT_TRUE(fx.visible);
    EXPECT_TRUE(logged("ui lifecycle: tray restore failed after TaskbarCreated"));
    EXPECT_EQ(fx.boxes.size(), 1u);
}

TEST_F(TrayFixture, ASecondTaskbarCreatedKeepsTheIconThatIsStillThere) {
    model.installTrayIcon();
    // Hidden so that a wrong fallback to showing the main window would be noticed at the end.
    fx.visible = false;
    // The icon is still in the notification area: the add fails, the icon
    // is found by a modify and kept.
    model.onTaskbarCreated();
    EXPECT_TRUE(model.trayIcon.added);
    EXPECT_TRUE(tray.present);
    // The refused add is not counted: the icon was adopted, so the count stays at 1.
    EXPECT_EQ(model.trayIcon.addCount, 1);
    // Held but not answering a modify: deleted and added once more.
    tray.failModify = true;
    model.onTaskbarCreated();
    EXPECT_TRUE(model.trayIcon.added);
    EXPECT_TRUE(tray.present);
    // Deleting the unresponsive icon makes room for a real add, which brings the count to 2.
    // Without the delete the add would be refused as before.
    EXPECT_EQ(model.trayIcon.addCount, 2);
    EXPECT_FALSE(fx.visible);
    EXPECT_TRUE(fx.boxes.empty());
    EXPECT_FALSE(logged("ui lifecycle: tray restore failed after TaskbarCreated"));
    // The program still knows its icon: it goes at the end, leaving none behind.
    model.trayIcon.remove(&tray);
    EXPECT_FALSE(tray.present);
}

TEST_F(TrayFixture, ThemeFollowsSettingThenWindows) {
    // Windows is dark for both applications and taskbar, so a light result can come only from the
    // program's own setting.
    fx.personalize[u"AppsUseLightTheme"] = false;
    fx.personalize[u"SystemUsesLightTheme"] = false;
    struct {
        core::UiTheme theme;
        bool light;
    } cases[] = {{core::UiTheme::Light, true},
                 {core::UiTheme::Dark, false},
                 {core::UiTheme::System, false},
                 {static_cast<core::UiTheme>(7), false}};
    // System and the unknown value 7 both end dark here, in line with Windows; an out-of-range
    // setting does not turn the window light.
    for (const auto& c : cases) {
        model.settings.uiTheme = c.theme;
        model.applyTheme();
        EXPECT_EQ(model.lightTheme, c.light);
        // The frame is told whether it is dark, the opposite of lightTheme.
        EXPECT_EQ(fx.frameThemes.back(), !c.light);
        // The taskbar flag follows Windows alone: it stays false even when the program's own theme
        // is light.
        EXPECT_FALSE(model.lightTaskbar);
    }
    EXPECT_TRUE(model.backdropApplied);
}

TEST_F(TrayFixture, EndSessionDestroysTheWindowAndKeepsTheMarkerOfARunningJob) {
    model.onQueryEndSession();
    EXPECT_TRUE(model.shutdownPending);
    EXPECT_TRUE(logged("exit from system shutdown"));
    // False means the session goes on after all, for instance because another program refused. The
    // pending flag has to go, or the next ordinary close would destroy the window instead of
    // hiding it.
    model.onEndSession(false);
    EXPECT_FALSE(model.shutdownPending);
    EXPECT_EQ(fx.destroyCalls, 0);

    model.status.jobInProgress = true;
    model.onQueryEndSession();
    model.onCloseRequest();  // WM_CLOSE during the shutdown destroys
    EXPECT_EQ(fx.destroyCalls, 1);
    model.onEndSession(true);
    // The fake only counts, so the close and the end of the session each add one call.
    EXPECT_EQ(fx.destroyCalls, 2);
    // The running job is remembered past the end of the session, because the final shutdown
    // decides by it whether the run marker stays.
    EXPECT_TRUE(model.jobInProgressAtShutdown);
}

TEST_F(TrayFixture, DeviceSummaryNeverTakesAuto) {
    model.settings.connectionType = zlv::core::ConnectionKind::TCP;
    model.settings.tcpHost = "10.0.0.5";
    model.settings.tcpPort = 3999;
    model.settings.deviceModel = "Auto";
    model.refreshDeviceSummary();
    EXPECT_TRUE(model.status.device.isTcp);
    EXPECT_EQ(model.status.device.endpointText, "10.0.0.5:3999");
    EXPECT_EQ(model.status.device.deviceModel, "");
    model.settings.deviceModel = "auto";
    model.refreshDeviceSummary();
    EXPECT_EQ(model.status.device.deviceModel, "auto");
    model.settings.deviceModel = "FP-700";
    model.refreshDeviceSummary();
    EXPECT_EQ(model.status.device.deviceModel, "auto");  // a known model stays
    // The connection part is taken from the settings again at each refresh, unlike the model name,
    // which is kept once known.
    model.settings.connectionType = core::ConnectionKind::COM;
    model.refreshDeviceSummary();
    EXPECT_FALSE(model.status.device.isTcp);
}

}  // namespace
}  // namespace zlv::shell

#include "core/shell/tray_menu.h"

namespace zlv::shell {
namespace {

TEST(TrayMenu, ItemsFollowTheStateAndTheDeviceLine) {
    TrayMenuFacts facts;
    facts.device.manufacturer = "DATECS";
    facts.device.deviceModel = "FP-700";
    facts.device.comPort = "COM7";
    std::vector<TrayMenuItem> menu = buildTrayMenu(facts, "en");
    // Stops the test here if the menu is shorter, since entries up to index 15 are read below.
    ASSERT_EQ(menu.size(), 16u);
    EXPECT_EQ(menu[0].kind, TrayMenuItemKind::Header);
    // Three parts joined by middle dots: maker and model, the connection, and text 168 as long as
    // the device is not identified.
    EXPECT_EQ(menu[0].text, u"DATECS FP-700 \u00b7 COM7 \u00b7 " + ui::uiText(168, "en"));
    EXPECT_EQ(menu[2].id, kCmdToggleProcessing);
    EXPECT_EQ(menu[2].text, ui::uiText(73, "en"));
    EXPECT_FALSE(menu[2].grayed);
    EXPECT_EQ(menu[4].text, ui::uiText(19, "en"));
    EXPECT_EQ(menu[12].id, kCmdSettings);
    EXPECT_FALSE(menu[12].ownerDrawnGrey);
    EXPECT_EQ(menu[15].id, kCmdExit);

    facts.armed = true;
    facts.admissionInProgress = true;
    facts.device.identified = true;
    facts.device.deviceEcc = "DT123456";
    // The COM port is still filled in; this flag alone switches the header to the endpoint text.
    facts.device.isTcp = true;
    facts.device.endpointText = "10.0.0.5:3999";
    menu = buildTrayMenu(facts, "ru");
    // The label before the number depends on the language, and a no-break space keeps label and
    // number together on one line.
    EXPECT_EQ(menu[0].text, u"DATECS FP-700 \u00b7 10.0.0.5:3999 \u00b7 \u041a\u041a\u041c\u00A0DT123456");
    EXPECT_EQ(buildTrayMenu(facts, "en")[0].text, u"DATECS FP-700 \u00b7 10.0.0.5:3999 \u00b7 ECR\u00A0DT123456");
    EXPECT_EQ(menu[2].text, ui::uiText(75, "ru"));
    // While a job is being admitted the toggle is greyed in the ordinary way, but the settings
    // entry is only drawn grey, through a separate flag.
    EXPECT_TRUE(menu[2].grayed);
    EXPECT_TRUE(menu[12].ownerDrawnGrey);
    // A number of zeros counts as none: the header goes back to text 168 although the device is
    // still marked identified.
    facts.device.deviceEcc = "0000";
    EXPECT_EQ(buildTrayMenu(facts, "ro")[0].text,
              u"DATECS FP-700 \u00b7 10.0.0.5:3999 \u00b7 " + ui::uiText(168, "ro"));
}

TEST(TrayMenu, OneRightClickOpensOneMenu) {
    // With version 4 a right click arrives both as the button message 0x0205 and as the context
    // menu message 0x007B. Only the second opens the menu there, or one click would open two.
    // Without version 4 the button message has to do it. A callback for another icon id, as in the
    // row with icon 2, is ignored.
    struct {
        std::uint32_t event, icon;
        bool v4;
        TrayCallbackAction action;
    } cases[] = {
        {0x0202, 1, true, TrayCallbackAction::Restore},  {0x0400, 1, true, TrayCallbackAction::Restore},
        {0x0203, 0, false, TrayCallbackAction::Restore}, {0x0204, 1, true, TrayCallbackAction::None},
        {0x0205, 1, true, TrayCallbackAction::None},     {0x007B, 1, true, TrayCallbackAction::Menu},
        {0x0401, 1, true, TrayCallbackAction::Menu},     {0x0205, 0, false, TrayCallbackAction::Menu},
        {0x007B, 2, true, TrayCallbackAction::None},     {0x0200, 1, true, TrayCallbackAction::None},
    };
    for (const auto& c : cases) EXPECT_EQ(trayCallbackAction(c.event, c.icon, c.v4), c.action) << c.event;
}

}  // namespace
}  // namespace zlv::shell

namespace zlv::shell {
namespace {

// Both conditions are needed: a start that was stopped again before the timer fired leaves the
// window on screen.
TEST(TrayTimers, HideAfterStartOnlyWhileArmedAndPending) {
    struct {
        bool pending, armed, hidden;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (const auto& c : cases) {
        test::FakeEffects fx;
        test::FakeTrayShell tray;
        fx.tray = &tray;
        ShellModel model(fx, "en");
        // The icon comes first, because without one the hide would be refused and the first case
        // would fail for another reason.
        model.installTrayIcon();
        model.hideAfterStartPending = c.pending;
        model.status.armed = c.armed;
        model.onHideAfterStartTimer();
        EXPECT_EQ(!fx.visible, c.hidden);
        // The request is used up by one tick whether or not the window was hidden, so a later tick
        // cannot hide it unexpectedly.
        EXPECT_FALSE(model.hideAfterStartPending);
        EXPECT_EQ(fx.runningTimers[ShellTimer::HideAfterStart], 0);
    }
}

TEST(TrayTimers, HeartbeatAndTheIconGoingWithTheModel) {
    test::FakeEffects fx;
    test::FakeTrayShell tray;
    fx.tray = &tray;
    {
        // The inner scope ends the model while the tray and the effects still exist, so the check
        // after it sees what the destructor did.
        ShellModel model(fx, "en");
        model.installTrayIcon();
        model.status.armed = true;
        // Marks the last job as present, so its file name can stand in the heartbeat line as
        // lastJobId.
        model.status.lastJob.valid = true;
        model.status.lastJob.fileName = "r1.txt";
        model.staleClaimCount = 2;
        model.onHeartbeatTimer();
        EXPECT_EQ(fx.logLines.back(), "heartbeat armed=1 processing=0 lastJobId=r1.txt staleClaims=2");
        EXPECT_TRUE(tray.present);
    }
    // Nothing here removes the icon by hand: destroying the model is enough.
    EXPECT_FALSE(tray.present);
}

}  // namespace
}  // namespace zlv::shell
