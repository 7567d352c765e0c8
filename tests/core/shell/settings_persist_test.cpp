/*
 * Sends settings changes through a ShellModel on fake effects and checks what is written, logged
 * and kept. Each request carries a reason and, for a whole replacement, the revision its copy was
 * taken from, which is compared with the model's live revision. A stored change updates the
 * model's settings and raises the revision by one; a rejected, unchanged or failed one leaves both
 * as they were. The fakes record files, log lines, boxes, notices and autostart calls, so each
 * test can also prove that something did not happen.
 */
#include "core/shell/settings_persist.h"

#include <gtest/gtest.h>

#include "core/shell/shell_model.h"
#include "core/util/path.h"
#include "tests/core/shell/fake_effects.h"
#include "tests/support/test_support.h"
#include "ui/text_catalog.h"

namespace zlv::shell {
namespace {

struct PersistFixture : ::testing::Test {
    test::FakeEffects fx;
    ShellModel model{fx, "en"};

    // Revision 5 is the live one: a request from 4 is stale, one from 5 is current. The width 32
    // and the position 40, 50 stand for values stored while a dialog held an older copy.
    PersistFixture() {
        model.configPath = "C:/Zelvane/Zelvane.ini";
        model.settingsRevision = 5;
        model.settings.printColumns = 32;
        model.settings.printColumnsFromDevice = true;
        model.settings.mainWindowPosValid = true;
        model.settings.mainWindowX = 40;
        model.settings.mainWindowY = 50;
    }
    // Starts from the live settings, so a test edits only the fields it wants to differ, and any
    // other difference after the save comes from the persist code.
    SettingsPersistRequest replaceAll(SettingsPersistReason reason, std::uint64_t from) {
        SettingsPersistRequest r;
        r.reason = reason;
        r.sourceRevision = from;
        r.settings = model.settings;
        return r;
    }
};

// A save from the dialog is accepted even from revision 4 against live 5, because the user's edits
// must not be lost. The register's width and the window position are taken from the model, the
// input folder from the request, and the revision goes from 5 to 6.
TEST_F(PersistFixture, StaleSaveKeepsWhatOthersChangedAndRaisesTheRevision) {
    SettingsPersistRequest r = replaceAll(SettingsPersistReason::SettingsSave, 4);
    r.settings.printColumns = 42;  // the dialog's copy predates the register's width
    r.settings.printColumnsFromDevice = false;
    r.settings.mainWindowPosValid = false;
    r.settings.inputFolder = "D:/in";
    ASSERT_TRUE(model.persistSettings(std::move(r)));

    ASSERT_EQ(fx.writtenSettings.size(), 1u);
    const core::AppSettings& saved = fx.writtenSettings.back();
    EXPECT_EQ(saved.printColumns, 32);
    EXPECT_TRUE(saved.printColumnsFromDevice);
    EXPECT_TRUE(saved.mainWindowPosValid);
    EXPECT_EQ(saved.mainWindowX, 40);
    EXPECT_EQ(saved.inputFolder, "D:/in");
    // The model must hold exactly what was written, merged fields included, and the bridge must
    // show the same new revision; otherwise the next request would be judged against settings that
    // are not on disk.
    EXPECT_EQ(model.settings, saved);
    EXPECT_EQ(model.settingsRevision, 6u);
    EXPECT_EQ(model.bridge.settingsRevision(), 6);
    EXPECT_EQ(model.status.inputFolder, "D:/in");
    EXPECT_EQ(fx.linesStartingWith(
                    "settings persist reason=SettingsSave revision=6 sourceRevision=4 path=C:/Zelvane/Zelvane.ini")
                  .size(),
              1u);
    // A whole replacement brings the Run value in line.
    EXPECT_EQ(fx.autostartCalls, std::vector<std::string>{"enable"});
    // The path contains a space, so the Run value holds it in quotes.
    EXPECT_EQ(fx.runValue, u"\"C:\\Program Files\\Zelvane\\Zelvane.exe\"");
}

// A rejection still returns true, since it is not a write error; only the log line tells it apart.
// StartAdmissionPersist is turned away here because 4 is older than 5, while SettingsDialogClose
// is turned away even at the live revision.
TEST_F(PersistFixture, RejectedRequestsChangeNothing) {
    struct Case {
        SettingsPersistReason reason;
        std::uint64_t from;
        const char* line;
    } cases[] = {
        {SettingsPersistReason::StartAdmissionPersist, 4,
         "settings persist rejected stale snapshot reason=StartAdmissionPersist snapshotRevision=4 liveRevision=5 "
         "path=C:/Zelvane/Zelvane.ini"},
        {SettingsPersistReason::SettingsDialogClose, 5,
         "settings persist rejected stale snapshot reason=SettingsDialogClose snapshotRevision=5 liveRevision=5 "
         "path=C:/Zelvane/Zelvane.ini"},
    };
    for (const Case& c : cases) {
        fx.logLines.clear();
        SettingsPersistRequest r = replaceAll(c.reason, c.from);
        r.settings.inputFolder = "elsewhere";
        EXPECT_TRUE(model.persistSettings(std::move(r)));
        EXPECT_EQ(fx.logLines, std::vector<std::string>{c.line});
    }
    EXPECT_TRUE(fx.writtenSettings.empty());
    EXPECT_EQ(model.settingsRevision, 5u);
    EXPECT_NE(model.settings.inputFolder, "elsewhere");
    EXPECT_TRUE(fx.autostartCalls.empty());

    // In Full mode the line carries the live advertising flags.
    model.settings.logMode = core::LogMode::Full;
    // Only this flag is set, so the expected line shows one true and one false value, read from
    // the live settings.
    model.settings.advertisingEnabled = true;
    fx.logLines.clear();
    model.persistSettings(replaceAll(SettingsPersistReason::StartAdmissionPersist, 1));
    ASSERT_EQ(fx.logLines.size(), 1u);
    EXPECT_NE(fx.logLines[0].find(" advertisingEnabled=true advertisingQrEnabled=false"), std::string::npos);
}

// A partial request equal to the live values succeeds without a write or a new revision. Here the
// width change gives revision 6 and the window move 7, and repeating the move adds nothing, so two
// writes remain.
TEST_F(PersistFixture, PartialChangesWriteOnlyWhenSomethingChanged) {
    SettingsPersistRequest same;
    same.mode = SettingsPersistMode::PrintColumns;
    same.reason = SettingsPersistReason::PrintColumnsPersist;
    same.printColumns = 32;
    same.printColumnsFromDevice = true;
    EXPECT_TRUE(model.persistSettings(same));
    EXPECT_TRUE(fx.writtenSettings.empty());
    EXPECT_EQ(model.settingsRevision, 5u);

    SettingsPersistRequest wider = same;
    wider.printColumns = 48;
    EXPECT_TRUE(model.persistSettings(wider));
    EXPECT_EQ(model.settings.printColumns, 48);
    EXPECT_EQ(model.settingsRevision, 6u);

    // A moved window: stored, but the Run value is not touched.
    EXPECT_TRUE(model.persistWindowPosition(100, 200));
    EXPECT_EQ(model.settings.mainWindowX, 100);
    EXPECT_EQ(model.settingsRevision, 7u);
    EXPECT_TRUE(model.persistWindowPosition(100, 200));
    EXPECT_EQ(model.settingsRevision, 7u);
    EXPECT_EQ(fx.writtenSettings.size(), 2u);
    EXPECT_TRUE(fx.autostartCalls.empty());

    // A width from the cache or the fallback is never stored.
    core::PrintColumnsRead cached;
    cached.columns = 24;
    cached.readFromDevice = true;
    cached.fromCache = true;
    // The cache flag decides: this width is not stored even though the read also says it came from
    // the device.
    model.persistPrintColumns(cached);
    core::PrintColumnsRead fallback;
    fallback.columns = 24;
    fallback.message = "print width fallback";
    // The fallback's message still reaches the log, although its width is dropped.
    model.persistPrintColumns(fallback);
    EXPECT_EQ(model.settings.printColumns, 48);
    EXPECT_EQ(fx.linesStartingWith("print width fallback").size(), 1u);
}

// Unlike a rejection, a failed write returns false and shows the error in a box. The model keeps
// its old settings and revision, and no persist line is logged, because that line stands for a
// change that reached the file.
TEST_F(PersistFixture, AFailedWriteChangesNothingAndSaysWhy) {
    fx.failWrite = true;
    SettingsPersistRequest r = replaceAll(SettingsPersistReason::SettingsSave, 5);
    r.settings.inputFolder = "D:/in";
    EXPECT_FALSE(model.persistSettings(std::move(r)));
    EXPECT_EQ(model.settingsRevision, 5u);
    EXPECT_NE(model.settings.inputFolder, "D:/in");
    ASSERT_EQ(fx.boxes.size(), 1u);
    EXPECT_EQ(fx.boxes[0].title, u"Zelvane");
    EXPECT_EQ(fx.boxes[0].text, u"failed to open config for writing: x");
    EXPECT_TRUE(fx.linesStartingWith("settings persist").empty());
}

// One unusable field does not sink the whole save: the log folder goes back to the one in use,
// while the output folder from the same request is stored and the revision still rises to 6.
TEST_F(PersistFixture, UnwritableLogFolderIsDroppedAloneWithNotice707) {
    zlv::test::TempDir dir;
    // The log is really opened in a temporary folder first, so there is a working folder to keep
    // when the new one fails.
    model.log = core::openAppLog(dir.path() / "logs");
    model.settings.logFolder = core::pathToUtf8(dir.path() / "logs");
    test::FakeTrayShell tray;
    fx.tray = &tray;
    model.trayIcon.added = true;

    // A regular file where the folder should be: it cannot be a log folder.
    const auto blocked = dir.path() / "not-a-folder";
    zlv::test::writeFileBytes(blocked, "x");
    SettingsPersistRequest r = replaceAll(SettingsPersistReason::SettingsSave, 5);
    r.settings.logFolder = core::pathToUtf8(blocked / "logs");
    r.settings.outputFolder = "D:/out";
    ASSERT_TRUE(model.persistSettings(std::move(r)));

    ASSERT_EQ(fx.writtenSettings.size(), 1u);
    EXPECT_EQ(fx.writtenSettings[0].logFolder, core::pathToUtf8(dir.path() / "logs"));
    EXPECT_EQ(fx.writtenSettings[0].outputFolder, "D:/out");
    EXPECT_EQ(model.log.folder(), dir.path() / "logs");
    ASSERT_EQ(fx.notices.size(), 1u);
    EXPECT_EQ(fx.notices[0], u"Zelvane|" + ui::uiText(707, "en"));
    EXPECT_EQ(fx.linesStartingWith("settings persist reason=SettingsSave revision=6").size(), 1u);
}

TEST(SettingsPersistTexts, ReasonNamesAndQuoting) {
    EXPECT_EQ(settingsPersistReasonName(SettingsPersistReason::WindowPositionPersist), "WindowPositionPersist");
    // A value outside the enumeration gets a general name, so a log line still has a reason.
    EXPECT_EQ(settingsPersistReasonName(static_cast<SettingsPersistReason>(42)), "SettingsPersist");
    EXPECT_EQ(quoteCommandPath(u""), u"\"\"");
    EXPECT_EQ(quoteCommandPath(u"\"C:\\a b\\Z.exe\""), u"\"C:\\a b\\Z.exe\"");
    EXPECT_EQ(quoteCommandPath(u"C:\\a b\\Z.exe"), u"\"C:\\a b\\Z.exe\"");
    // A path counts as already quoted only with both an opening and a closing quote. A single
    // quote character cannot be both, so it is wrapped like other text and three result.
    EXPECT_EQ(quoteCommandPath(u"\""), u"\"\"\"");
}

}  // namespace
}  // namespace zlv::shell
