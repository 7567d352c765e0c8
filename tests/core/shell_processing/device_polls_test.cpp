// The main window's background register reads through the shell model on
// the simulated register: the advisory poll's rules (only while shown,
// unarmed and idle, at most every 15 s) and what it concludes, the
// identity probe with the deferred start, and the connection test.

#include "tests/core/shell_processing/processing_harness.h"

#include <mutex>
#include <thread>

#include "device/datecs/device_io.h"
#include "ui/text_catalog.h"

namespace zlv::shell::processing_test {
namespace {

using checks_test::expectOnlyReads;

// Each poll in these tests sends 74 once, so this count is the number of polls that reached the
// register. The cast turns the signed result of std::count into the unsigned type compared with 1u
// and 2u.
std::size_t statusReads(const std::vector<int>& commands) {
    return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), 74));
}

// The results are read straight after the call, so the harness must have run the worker and its
// completion before startAdvisoryPoll returns.
TEST_F(ShellOnRegister, AdvisoryPollRunsOnlyWhileShownUnarmedAndIdleAtMostEvery15s) {
    model.startAdvisoryPoll();
    EXPECT_EQ(commands(), (std::vector<int>{74, 62, 255}));
    EXPECT_TRUE(model.advisoryPollHasRun);
    EXPECT_FALSE(model.advisoryPollInProgress);
    EXPECT_TRUE(fx.timerRunning(ShellTimer::AdvisoryPoll));
    EXPECT_TRUE(fx.logged("device advisory poll: z_required=0 cmd74=ok current_z=Unknown cmd74_z=0"));

    // The limit is inclusive: 10 s after the first poll nothing is sent, and 5 s more makes
    // exactly 15 s, which is enough.
    fx.fixedClock.advance(std::chrono::seconds(10));
    model.startAdvisoryPoll();
    EXPECT_EQ(statusReads(commands()), 1u) << "10 s after the last poll";
    fx.fixedClock.advance(std::chrono::seconds(5));
    model.startAdvisoryPoll();
    EXPECT_EQ(statusReads(commands()), 2u) << "15 s after the last poll";

    // One condition that must hold the poll back. Calling set with true brings the condition about
    // and with false removes it, so "hidden" has to invert its argument.
    struct Blocker {
        const char* name;
        std::function<void(bool)> set;
    };
    const Blocker blockers[] = {
        {"hidden", [&](bool on) { fx.visible = !on; }},
        {"minimised", [&](bool on) { fx.minimised = on; }},
        {"armed", [&](bool on) { model.status.armed = on; }},
        {"admission", [&](bool on) { model.admissionInProgress = on; }},
        {"connection test", [&](bool on) { model.connectionTestInProgress = on; }},
        {"identity probe", [&](bool on) { model.identityProbeInProgress = on; }},
    };
    for (const Blocker& b : blockers) {
        SCOPED_TRACE(b.name);
        // 20 s is past the 15 s limit, so the interval cannot be what stops the poll and the
        // blocker alone is tested. The count stays at 2 through the whole loop.
        fx.fixedClock.advance(std::chrono::seconds(20));
        b.set(true);
        model.startAdvisoryPoll();
        EXPECT_EQ(statusReads(commands()), 2u);
        // Removed before the next case, so that two blockers never act together.
        b.set(false);
    }
    // The timer follows the same rule.
    model.status.armed = true;
    model.armAdvisoryPollTimer();
    EXPECT_FALSE(fx.timerRunning(ShellTimer::AdvisoryPoll));
    // Disarmed first, so that being minimised is the sole reason left for the timer not to run.
    model.status.armed = false;
    fx.minimised = true;
    model.armAdvisoryPollTimer();
    EXPECT_FALSE(fx.timerRunning(ShellTimer::AdvisoryPoll));
    expectOnlyReads(sim.reg());
}

TEST_F(ShellOnRegister, AdvisoryPollFindsTheZReportAndTheStatusWarnings) {
    // The simulated clock starts at 2025-01-15 10:20:30. A shift opened on the 14th at 09:00
    // reaches its 24 hours on the 15th at 09:00, about 80 minutes earlier, and that deadline is
    // the advisory text expected below.
    sim.control("set shift-opened-at 2025-01-14T09:00:00");
    sim.control("set cover-open 1");
    model.startAdvisoryPoll();
    // The comparison covers order as well: the Z reason comes before the paper or cover reason.
    EXPECT_EQ(model.advisoryReasons, (std::vector<std::string>{"z_report_required", "paper_or_cover"}));
    EXPECT_TRUE(model.status.device.zReportRequired);
    EXPECT_EQ(model.status.statusCode, ProcessingStatus::ZReportRequired);
    EXPECT_EQ(model.advisoryText, "15-01-25 09:00:00");
    EXPECT_TRUE(fx.logged("device advisory poll: z_required=1 cmd74=ok current_z=Required cmd74_z=1"));

    // After a Z report taken from the tray the poll neither adds the Z reason
    // nor changes the requirement.
    model.postZOfferPhase = PostZOfferPhase::AwaitingClearConfirmation;
    // Put back by hand because the first poll set both. Otherwise the checks below could not tell
    // an untouched value from one the second poll had set again.
    model.status.device.zReportRequired = false;
    model.status.statusCode = ProcessingStatus::Stopped;
    fx.fixedClock.advance(std::chrono::seconds(15));
    model.startAdvisoryPoll();
    EXPECT_EQ(model.advisoryReasons, (std::vector<std::string>{"paper_or_cover"}));
    EXPECT_FALSE(model.status.device.zReportRequired);
    EXPECT_EQ(model.status.statusCode, ProcessingStatus::Stopped);

    // A silent register.
    model.postZOfferPhase = PostZOfferPhase::Idle;
    sim.control("fault cmd=74 action=noanswer");
    // The shift and the cover are cleared too, so the missing answer is the one reason left to
    // report.
    sim.control("set shift-opened-at none");
    sim.control("set cover-open 0");
    fx.fixedClock.advance(std::chrono::seconds(15));
    model.startAdvisoryPoll();
    EXPECT_EQ(model.advisoryReasons, (std::vector<std::string>{"device_no_answer"}));
}

// The device mutex is recursive, so the test thread could lock it again if it held it itself. A
// second thread has to hold it for the poll to find it busy.
TEST_F(ShellOnRegister, PollOnTheGuiThreadOnlyTriesTheDeviceLock) {
    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;
    std::thread holder([&] {
        std::lock_guard<std::recursive_mutex> lock(device::datecs::deviceIoMutex());
        std::unique_lock<std::mutex> g(m);
        held = true;
        cv.notify_all();
        // The wait gives up m but keeps the device lock, which stays held until release is set.
        cv.wait(g, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> g(m);
        // Without this wait the poll could run before the holder has the lock, and would then read
        // the register.
        cv.wait(g, [&] { return held; });
    }
    // The holder is released after this call returns, so a poll that waited for the lock would
    // hang the test here. It has to give up, log the skip and leave the timer running for a later
    // try.
    model.runAdvisoryPollNow();
    EXPECT_TRUE(fx.logged("device advisory status check skipped: DATECS I/O busy"));
    EXPECT_TRUE(fx.timerRunning(ShellTimer::AdvisoryPoll));
    EXPECT_TRUE(commands().empty());
    {
        std::lock_guard<std::mutex> g(m);
        release = true;
    }
    cv.notify_all();
    // The join guarantees that the device lock is free again before the second poll.
    holder.join();
    model.runAdvisoryPollNow();
    EXPECT_EQ(commands(), (std::vector<int>{74, 62, 255}));
}

TEST_F(ShellOnRegister, IdentityProbeFillsTheSummaryAndStartsProcessingWhenIdentified) {
    model.settings.startProcessingOnLaunch = true;
    model.startIdentityProbe();
    EXPECT_FALSE(model.identityProbeInProgress);
    EXPECT_TRUE(fx.logged("startup identity probe: identity read"));
    EXPECT_EQ(model.status.device.deviceModel, "DP-25X");
    EXPECT_EQ(model.status.device.probedDeviceEcc, "02517985");
    // The deferred refresh started processing (automatic), then nothing polls while armed.
    EXPECT_TRUE(model.status.armed);
    EXPECT_FALSE(model.startAfterProbe);
    EXPECT_FALSE(fx.timerRunning(ShellTimer::AdvisoryPoll));

    // Not identified: no start.
    model.pauseProcessing();
    model.status.armed = false;
    // With the identity read unanswered, the launch setting is still on but must not lead to a
    // start.
    sim.control("fault cmd=90 action=noanswer");
    model.startIdentityProbe();
    EXPECT_FALSE(model.status.armed);
    EXPECT_TRUE(fx.logged("startup identity probe: device not identified"));
}

// The first run succeeds and fills the device summary; the second fails, which shows what a
// failure overwrites and what it leaves alone.
TEST_F(ShellOnRegister, ConnectionTestShowsItsSummaryAndRefreshesTheAdvisories) {
    model.startConnectionTest();
    EXPECT_FALSE(model.connectionTestInProgress);
    ASSERT_EQ(fx.boxes.size(), 1u);
    EXPECT_EQ(fx.boxes[0].title, ui::uiText(228, "en"));
    EXPECT_NE(fx.boxes[0].text.find(u"COM7 \u00b7 115200"), std::u16string::npos);
    EXPECT_NE(fx.boxes[0].text.find(u"DP-25X \u00b7 02517985"), std::u16string::npos);
    EXPECT_EQ(model.status.device.connectionText, "Connected");
    EXPECT_EQ(model.status.device.deviceEcc, "02517985");
    EXPECT_TRUE(fx.logged("connection test: Connected"));
    // 90, print width, clock; then the poll at once: 74, 62, 255.
    EXPECT_EQ(commands(), (std::vector<int>{90, 255, 62, 74, 62, 255}));
    expectOnlyReads(sim.reg());

    // A silent register: the failure dialog, the model and numbers kept.
    sim.control("fault cmd=90 action=noanswer");
    model.startConnectionTest();
    // ASSERT rather than EXPECT, since boxes[1] below must exist.
    ASSERT_EQ(fx.boxes.size(), 2u);
    EXPECT_EQ(fx.boxes[1].title, ui::uiText(39, "en"));
    // The model name read by the first test survives the failure, while the connection text must
    // no longer say Connected.
    EXPECT_EQ(model.status.device.deviceModel, "DP-25X");
    EXPECT_NE(model.status.device.connectionText, "Connected");
    EXPECT_TRUE(fx.logged("connection test: failed"));
}

}  // namespace
}  // namespace zlv::shell::processing_test
