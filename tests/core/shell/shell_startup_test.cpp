/*
 * Runs the program's start-up against a fake host and recording effects, with real settings and
 * log files in a temporary folder. Host and effects write into one shared list of steps, so a test
 * can check the order across both. A case typically writes the settings file, sets up host and
 * effects, calls runShellStartup and then reads the steps, the model, the log lines and the files
 * left on disk. Several cases start a second model on the same folder, where state carried between
 * runs, such as the run marker and rotated logs, comes into play.
 */
#include "core/shell/shell_model.h"
#include "core/shell/shell_startup.h"

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "core/util/path.h"
#include "core/util/product_version.h"
#include "tests/core/shell/fake_effects.h"
#include "tests/support/test_support.h"

namespace zlv::shell {
namespace {

class FakeStartupHost : public StartupHost {
public:
    // The list belongs to the caller and is held by reference, so it has to outlive the host.
    FakeStartupHost(std::vector<std::string>& steps, std::filesystem::path ini) : steps_(steps), ini_(std::move(ini)) {}
    bool windowCreated = true;
    std::uint32_t registerTaskbarCreatedMessage() override {
        steps_.push_back("taskbarCreated");
        // Inside the range 0xC000 to 0xFFFF that Windows uses for registered window messages.
        return 0xC123;
    }
    std::filesystem::path chooseIniLocation() override {
        steps_.push_back("iniLocation");
        return ini_;
    }
    core::AppLog openAppLog(const std::filesystem::path& folder) override {
        steps_.push_back("openLog");
        // Opens a real log in the given folder, so run marker, rotation and job records can be
        // checked on disk.
        return core::openAppLog(folder);
    }
    std::uint32_t processId() const override { return 4242; }
    // The store scan's result, held back as a worker still reading would.
    bool deferScan = false;
    std::function<void()> pendingScan;
    void refreshUnfinishedJobsInBackground(std::function<void()> arrived) override {
        steps_.push_back("refreshUnfinished");
        if (deferScan) {
            // Keeps the callback for the test to run later, which is how a test places itself
            // between the window being shown and the scan's arrival.
            pendingScan = std::move(arrived);
        } else if (arrived) {
            // Runs inside the call, so whatever the start-up does on arrival is already in the
            // list when this method returns.
            arrived();
        }
    }
    bool createMainWindow() override {
        steps_.push_back("createWindow");
        return windowCreated;
    }
    void showMainWindow() override { steps_.push_back("show"); }
    void startProcessing(bool automatic) override { steps_.push_back(automatic ? "start(auto)" : "start"); }
    void startIdentityProbe() override { steps_.push_back("identityProbe"); }

private:
    std::vector<std::string>& steps_;
    std::filesystem::path ini_;
};

// Effects that note the start-up's own steps among the host's.
class StepEffects : public test::FakeEffects {
public:
    std::vector<std::string> steps;
    bool saveSettingsFile(const std::filesystem::path& p, const core::AppSettings& s, std::string& e) override {
        steps.push_back("saveSettings");
        // Saves for real after noting the step, because tests read the rewritten file back.
        return core::saveAppSettings(p, s, e);
    }
    std::unique_ptr<platform::IWindowsAutostartAdapter> autostartAdapter() override {
        steps.push_back("autostart");
        // Passes on to the base fake, so the autostart value still changes and can be checked next
        // to the step.
        return test::FakeEffects::autostartAdapter();
    }
    bool applyWindowFrameTheme(bool dark) override {
        steps.push_back("theme");
        return test::FakeEffects::applyWindowFrameTheme(dark);
    }
    void startTimer(ShellTimer t, std::chrono::milliseconds ms) override {
        // The timer's enum value becomes part of the step name, as in "timer9004"; renumbering the
        // enum changes the expected lists.
        steps.push_back("timer" + std::to_string(static_cast<int>(t)));
        test::FakeEffects::startTimer(t, ms);
    }
};

// The model is held by pointer so that a test can replace it with a new one on the same effects.
// It is declared after the effects and the tray, and so is destroyed before them.
struct StartupFixture : ::testing::Test {
    zlv::test::TempDir dir;
    StepEffects fx;
    test::FakeTrayShell tray;
    std::unique_ptr<ShellModel> model;
    std::filesystem::path ini;

    StartupFixture() {
        fx.tray = &tray;
        fx.folder = dir.path();
        ini = dir.path() / "Zelvane.ini";
        model = std::make_unique<ShellModel>(fx, "en");
    }
    // The [Application] section comes last, so the lines a test passes in fall under it. Input and
    // log folder lie inside the temporary folder.
    void writeIni(const std::string& application) {
        zlv::test::writeFileBytes(ini, "[Bridge]\r\ninputFolder=" + core::pathToUtf8(dir.path() / "in") +
                                           "\r\nlogFolder=" + core::pathToUtf8(dir.path() / "logs") +
                                           "\r\n[DATECS]\r\nconnectionType=TCP\r\ntcpHost=127.0.0.1\r\ntcpPort=3999\r\n"
                                           "[Application]\r\n" +
                                           application);
    }
    // Returns a copy of the steps as they stand when the start-up returns; later ones appear only
    // in fx.steps. The check is an EXPECT because an ASSERT cannot be used in a function that
    // returns a value.
    std::vector<std::string> run(FakeStartupHost& host) {
        EXPECT_TRUE(runShellStartup(*model, host));
        return fx.steps;
    }
};

TEST_F(StartupFixture, StepsRunInOrderAndTheLogTellsTheStory) {
    writeIni("startProcessingOnLaunch=false\r\nrunAtWindowsStartup=true\r\n");
    FakeStartupHost host(fx.steps, ini);
    const std::vector<std::string> steps = run(host);
    // The order carries dependencies: the settings come before the log, because the log folder is
    // named in them, and the theme is applied before the window is shown. The host's scan answers
    // at once here, so the identity probe follows directly.
    EXPECT_EQ(steps, (std::vector<std::string>{"taskbarCreated", "iniLocation", "saveSettings", "autostart",
                                               "autostart", "openLog", "createWindow", "timer9004", "timer9006",
                                               "theme", "show", "refreshUnfinished", "identityProbe"}));
    EXPECT_EQ(model->taskbarCreatedMessage, 0xC123u);
    // Writing the settings back is what raises the revision from 0 to 1, and the bridge has to
    // hold the same number.
    EXPECT_EQ(model->settingsRevision, 1u);
    EXPECT_EQ(model->bridge.settingsRevision(), 1);
    // The path is quoted because it contains spaces, which would otherwise split the command
    // Windows runs at logon.
    EXPECT_EQ(fx.runValue, u"\"C:\\Program Files\\Zelvane\\Zelvane.exe\"");
    EXPECT_TRUE(model->trayIcon.added);
    EXPECT_FALSE(model->bridge.armed());

    // The file was rewritten with its header.
    const std::string text = zlv::test::readFileBytes(ini);
    EXPECT_EQ(text.rfind("# Zelvane ", 0), 0u);

    // "application started" opens the log's story, the persist line follows.
    const auto& lines = fx.logLines;
    // Gives the index of the first line with the prefix, or -1. The result must be checked before
    // it is used as an index.
    const auto at = [&](std::string_view prefix) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
        }
        return -1;
    };
    const int started = at("application started");
    ASSERT_GE(started, 0);
    EXPECT_EQ(lines[started + 1], "config path: " + core::pathToUtf8(ini));
    // The file is saved before the log is open, as the steps above show, yet its line has to come
    // after the start line: the note on the save waits until the log can take it.
    EXPECT_GT(at("settings persist reason=StartupMigrationPersist revision=1 sourceRevision=0"), started);
    const int env = at("settings environment ");
    ASSERT_GT(env, started);
    // Version and path are put together from the running values, so the check survives a new
    // version number and another temporary folder; pid 4242 comes from the host.
    EXPECT_EQ(lines[env], "settings environment version=" + std::string(core::productVersionText()) +
                              " buildType=Release buildStamp=\"2026-09-30 20:41\" exe=\"C:\\Program Files\\Zelvane\\"
                              "Zelvane.exe\" config=\"" +
                              core::pathToUtf8(ini) + "\" revision=1 pid=4242 connection=TCP 127.0.0.1:3999");
    model->shutdown();
}

// The window and the tray icon are live before the store's backlog is
// read; the start-up's note on it, and the register's first question, come
// once the result is in.
TEST_F(StartupFixture, TheWindowIsLiveBeforeTheStoreScanArrives) {
    writeIni("startProcessingOnLaunch=false\r\n");
    FakeStartupHost host(fx.steps, ini);
    host.deferScan = true;
    const std::vector<std::string> steps = run(host);
    // The window is already shown although the scan has not answered: the start-up returned
    // without waiting for it.
    EXPECT_NE(std::find(steps.begin(), steps.end(), "show"), steps.end());
    EXPECT_TRUE(model->trayIcon.added);
    // Stops the test if no callback was handed over, since calling an empty std::function throws.
    ASSERT_TRUE(host.pendingScan);
    EXPECT_TRUE(fx.linesStartingWith("startup: unresolved recovery jobs").empty());
    EXPECT_EQ(steps.back(), "refreshUnfinished");  // the register is asked once the jobs are known

    // Set before the callback runs, because the note written on arrival reads this count.
    model->unresolvedRecoveryCount = 3;  // what the scan found
    host.pendingScan();
    EXPECT_EQ(fx.linesStartingWith("startup: unresolved recovery jobs"),
              std::vector<std::string>{"startup: unresolved recovery jobs=3 (non-blocking; FolderBridge stays Stopped "
                                       "until Start)"});
    EXPECT_EQ(fx.steps.back(), "identityProbe");
    EXPECT_FALSE(model->bridge.armed());
    model->shutdown();
}

TEST_F(StartupFixture, ProcessingAtLaunchAndHiddenStart) {
    writeIni("startProcessingOnLaunch=true\r\nstartMinimizedToTray=true\r\nrunAtWindowsStartup=false\r\n");
    // A value left from an earlier setting: switching autostart off has to clear it, not just
    // refrain from writing a new one.
    fx.runValue = u"old";
    FakeStartupHost host(fx.steps, ini);
    const std::vector<std::string> steps = run(host);
    // Starting to process takes the place of the identity probe as the last step.
    EXPECT_EQ(steps.back(), "start(auto)");
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "show"), 0);
    EXPECT_FALSE(fx.visible);
    EXPECT_TRUE(fx.runValue.empty());  // disabled
    model->shutdown();

    // Hidden start without a tray: the window is shown, with the warning.
    StepEffects fx2;
    test::FakeTrayShell tray2;
    // The same settings ask for a hidden start, but without an icon the window could not be
    // brought back. It is therefore shown once, with one warning box.
    tray2.failAdd = true;
    fx2.tray = &tray2;
    fx2.folder = dir.path();
    ShellModel m2(fx2, "en");
    FakeStartupHost host2(fx2.steps, ini);
    ASSERT_TRUE(runShellStartup(m2, host2));
    EXPECT_EQ(std::count(fx2.steps.begin(), fx2.steps.end(), "show"), 1);
    EXPECT_EQ(fx2.boxes.size(), 1u);
    m2.shutdown();
}

// A job waiting for the operator (the 72-hour check again) is offered at
// every start of the program, once the window shows and before processing
// may start; an answer other than "Later" keeps the automatic start back.
TEST_F(StartupFixture, AWaitingJobIsOfferedBeforeProcessingStarts) {
    writeIni("startProcessingOnLaunch=true\r\nrunAtWindowsStartup=false\r\n");
    for (const bool goesOn : {true, false}) {
        // The effects are shared by both rounds, so steps from the first have to go before the
        // second is measured.
        fx.steps.clear();
        model = std::make_unique<ShellModel>(fx, "en");
        // The hook has to be in place before the start-up runs. It notes its own step, which makes
        // its position among the others visible.
        model->recoveryHooks.offerWaitingJobBeforeStart = [this, goesOn] {
            fx.steps.push_back("waitingJobNotice");
            return goesOn;
        };
        FakeStartupHost host(fx.steps, ini);
        const std::vector<std::string> steps = run(host);
        // The checks below count back from the end, so at least four steps are needed to stay
        // inside the list.
        ASSERT_GE(steps.size(), 4u);
        EXPECT_EQ(steps[steps.size() - 4], "show") << goesOn;
        EXPECT_EQ(steps[steps.size() - 3], "refreshUnfinished") << goesOn;
        EXPECT_EQ(steps[steps.size() - 2], "waitingJobNotice") << goesOn;
        // The hook's answer only chooses the last step: true lets the automatic start go on, false
        // leaves processing stopped and asks the device for its identity instead.
        EXPECT_EQ(steps.back(), goesOn ? "start(auto)" : "identityProbe") << goesOn;
        model->shutdown();
    }
}

TEST_F(StartupFixture, AnUnreadableSettingsFileIsNeverOverwritten) {
    // A folder in the file's place: it exists but cannot be read as a file.
    std::filesystem::create_directories(ini);
    FakeStartupHost host(fx.steps, ini);
    const std::vector<std::string> steps = run(host);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "saveSettings"), 0);
    // Nothing was written, so the revision stays at 0 instead of becoming 1 as in an ordinary
    // start.
    EXPECT_EQ(model->settingsRevision, 0u);
    EXPECT_TRUE(std::filesystem::is_directory(ini));
    // The skipped write is noted once, and the absence of a persist line confirms that no save is
    // claimed.
    EXPECT_EQ(fx.linesStartingWith("settings write-back skipped").size(), 1u);
    EXPECT_TRUE(fx.linesStartingWith("settings persist").empty());
    model->shutdown();
}

TEST_F(StartupFixture, ShutdownRemovesTheRunMarkerUnlessAJobRan) {
    writeIni("startProcessingOnLaunch=false\r\n");
    FakeStartupHost host(fx.steps, ini);
    run(host);
    const auto marker = model->log.runMarkerPath();
    // The marker exists for as long as the program runs. Checking that first gives its absence
    // after the shutdown a meaning.
    ASSERT_TRUE(std::filesystem::exists(marker));
    model->shutdown();
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_FALSE(tray.present);
    // The shutdown also stops the heartbeat, so no tick can reach a model that is being taken
    // down.
    EXPECT_EQ(fx.runningTimers[ShellTimer::Heartbeat], 0);
    EXPECT_EQ(fx.linesStartingWith("ui lifecycle: WM_DESTROY / message-loop exit").size(), 1u);

    // Windows ended the session while a job ran: the marker stays.
    StepEffects fx2;
    fx2.folder = dir.path();
    ShellModel m2(fx2, "en");
    FakeStartupHost host2(fx2.steps, ini);
    ASSERT_TRUE(runShellStartup(m2, host2));
    m2.status.jobInProgress = true;
    m2.onQueryEndSession();
    // Cleared before the session really ends: the marker must stay because of what was noted when
    // Windows asked, not because of the state at the end.
    m2.status.jobInProgress = false;
    m2.onEndSession(true);
    m2.shutdown();
    EXPECT_TRUE(std::filesystem::exists(m2.log.runMarkerPath()));
}

// A restart on the same day: the counters come back from both places a
// job's record may be, the application log (Normal log mode) and the day's
// full job log (Full log mode), in the configured log folder.
TEST_F(StartupFixture, TodaysCountersComeBackFromBothJobLogs) {
    writeIni("startProcessingOnLaunch=false\r\n");
    // Noon on the day of both records. The date has to match the name of the full job log as well
    // as the times inside the files.
    fx.fixedClock.set(core::utcInstant(2026, 9, 30, 12, 0));
    const auto logs = dir.path() / "logs";
    std::filesystem::create_directories(logs);
    zlv::test::writeFileBytes(logs / "zelvane_app.log",
                              "---\r\nlogKind=NormalJobSummary\r\norigin=folder-bridge\r\nfinalStatus=Success\r\n"
                              "timestampUtcMs=2026-09-30T08:00:00.000Z\r\n");
    // The two logs name their time differently, timestampUtcMs in the summary and finishedAtUtcMs
    // here, and the counters need both read.
    zlv::test::writeFileBytes(logs / "job_full_20260930.log",
                              "---\r\nlogKind=FullJobLifecycle\r\nfinishedAtUtcMs=2026-09-30T09:00:00.000Z\r\n"
                              "origin=folder-bridge\r\nfinalStatus=IdentityFailed\r\n");
    FakeStartupHost host(fx.steps, ini);
    run(host);
    // One record from each file: Success counts as succeeded and IdentityFailed as failed,
    // together two finished jobs.
    EXPECT_EQ(model->status.jobsFinished, 2);
    EXPECT_EQ(model->status.jobsSucceeded, 1);
    EXPECT_EQ(model->status.jobsFailed, 1);
    model->shutdown();
}

// A log past its rotation size is rotated by the start's first line, before
// the counters are read: today's records are counted in the rotated copies
// as in the current file, again after a second restart.
TEST_F(StartupFixture, TodaysCountersSurviveTheLogRotationAtStart) {
    writeIni("startProcessingOnLaunch=false\r\n");
    fx.fixedClock.set(core::utcInstant(2026, 9, 30, 12, 0));
    const auto logs = dir.path() / "logs";
    std::filesystem::create_directories(logs);
    // Builds one summary record with the given status at 08:00 UTC on the given date, so a test
    // controls which day it belongs to.
    const auto record = [](const char* status, const char* date) {
        return std::string("---\r\nlogKind=NormalJobSummary\r\norigin=folder-bridge\r\nfinalStatus=") + status +
               "\r\ntimestampUtcMs=" + date + "T08:00:00.000Z\r\n";
    };
    // An ordinary log line is mixed in between the records, because the reader has to find them
    // among other text.
    const std::string line = "2026-09-30 10:00:00.000 1 1 INFO job finished\n";
    // The current file: today's records and lines up to past 5 MiB.
    std::string current;
    std::int32_t todayInCurrent = 0;
    // Stops once the size has reached the limit, so the file is due for rotation when the start-up
    // writes to it.
    while (current.size() < core::kAppLogMaxBytes) {
        // Records 0, 10, 20 and so on are Refused, the rest Success.
        current += line + record(todayInCurrent % 10 == 0 ? "Refused" : "Success", "2026-09-30");
        ++todayInCurrent;
    }
    zlv::test::writeFileBytes(logs / "zelvane_app.log", current);
    // An older copy from the morning and one from yesterday.
    zlv::test::writeFileBytes(logs / "zelvane_app.log.1",
                              record("Success", "2026-09-29") + line + record("Cancelled", "2026-09-30"));
    zlv::test::writeFileBytes(logs / "zelvane_app.log.2", record("Success", "2026-09-29"));
    // Rounds up, because the first record is already a Refused one: 20 records hold 2 of them, 21
    // hold 3.
    const std::int32_t failedInCurrent = (todayInCurrent + 9) / 10;
    const MainWindowStatus expected = [&] {
        MainWindowStatus s;
        // The extra one is the Cancelled record in the older copy.
        s.jobsFinished = todayInCurrent + 1;
        s.jobsSucceeded = todayInCurrent - failedInCurrent;
        s.jobsCancelled = 1;
        s.jobsFailed = failedInCurrent;
        return s;
    }();
    // The second start works on the files the first one left behind. Equal totals both times show
    // that a record is neither lost nor counted twice once it has moved to a rotated copy.
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        StepEffects fxN;
        fxN.folder = dir.path();
        fxN.fixedClock.set(core::utcInstant(2026, 9, 30, 12, 0));
        ShellModel m(fxN, "en");
        FakeStartupHost host(fxN.steps, ini);
        ASSERT_TRUE(runShellStartup(m, host));
        // Proves that the rotation took place; otherwise the counts could be right without testing
        // it.
        EXPECT_LT(std::filesystem::file_size(logs / "zelvane_app.log"), core::kAppLogMaxBytes);
        EXPECT_EQ(m.status.jobsFinished, expected.jobsFinished);
        EXPECT_EQ(m.status.jobsSucceeded, expected.jobsSucceeded);
        EXPECT_EQ(m.status.jobsCancelled, expected.jobsCancelled);
        EXPECT_EQ(m.status.jobsFailed, expected.jobsFailed);
        // The note has to appear exactly once with the same totals as the model.
        EXPECT_EQ(fxN.linesStartingWith("startup: today's jobs finished=" + std::to_string(expected.jobsFinished) +
                                        " succeeded=" + std::to_string(expected.jobsSucceeded) +
                                        " cancelled=1 failed=" + std::to_string(expected.jobsFailed))
                      .size(),
                  1u);
        m.shutdown();
    }
}

// Host and TCP port are filled in as well, to show that a COM connection names only its own port.
// Fields left unset still appear, as empty quotes or 0, so the line keeps its shape.
TEST(StartupEnvironmentLine, SerialConnectionNamesKindAndPort) {
    StartupEnvironment e;
    e.version = "0.4.8.2";
    e.buildType = "Release";
    e.buildStamp = "s";
    e.connectionType = core::ConnectionKind::COM;
    e.comPort = "COM3";
    e.tcpHost = "h";
    e.tcpPort = 1;
    EXPECT_EQ(formatStartupEnvironmentLine(e),
              "settings environment version=0.4.8.2 buildType=Release buildStamp=\"s\" exe=\"\" config=\"\" "
              "revision=0 pid=0 connection=COM COM3");
}

}  // namespace
}  // namespace zlv::shell
