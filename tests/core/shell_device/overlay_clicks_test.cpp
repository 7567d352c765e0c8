// Clicks on the recovery card and the unfinished-jobs list, at the
// rectangles the main window's paint publishes.

#include "tests/core/shell_device/shell_on_sim.h"

#include "core/shell/operator_overlays.h"
#include "tests/core/jobstore/store_test_support.h"
#include "tests/support/recording_canvas.h"

namespace shell_sim_test {
namespace {

using zlv::shell::MainWindowPaintOutput;

// Paints the window from the model and clicks at what that paint published. A test stores the
// result of paint() in lastPaint, and click() routes against it. A click does not refresh
// lastPaint, so a test must paint again before it uses rectangles of the changed state.
struct Overlays : ShellOnSim {
    MainWindowPaintOutput paint() {
        zlv::shell::MainWindowPaintInput in = zlv::shell::paintInputFromModel(model);
        zlv::shell::addOperatorOverlays(model, actions, in);
        zlv::test::RecordingCanvas canvas(420, 600);
        MainWindowPaintOutput out;
        zlv::shell::paintMainWindow(canvas, in, nullptr, out);
        zlv::shell::keepRecoveryCardScroll(model, out);
        return out;
    }
    void click(const zlv::ui::RectF& r) {
        const MainWindowPaintOutput p = lastPaint;
        // Every click made through this helper must be taken by an overlay. A test that expects
        // the click to fall through calls routeOverlayClick itself.
        EXPECT_TRUE(zlv::shell::routeOverlayClick(actions, model, p, r.centre().x, r.centre().y));
    }
    MainWindowPaintOutput lastPaint;
};

TEST_F(Overlays, CardButtonsAndClicksOutside) {
    model.status.device.deviceEcc = "E1";
    addRecoveryJob("job-11-1", "a.inp", WaitingReason::AmbiguousPostMutation, "56", "E1");
    actions.showUnfinishedJobs();
    lastPaint = paint();
    ASSERT_TRUE(lastPaint.recoveryCardRect.counts());

    // Move is refused before a closed verdict; a click inside the card elsewhere does nothing.
    click(lastPaint.recoveryMoveRect);
    EXPECT_TRUE(fx.boxes.empty());
    EXPECT_TRUE(zlv::shell::routeOverlayClick(actions, model, lastPaint, lastPaint.recoveryCardRect.left + 2,
                                              lastPaint.recoveryCardRect.top + 2));
    EXPECT_TRUE(model.recoveryCardShown);

    // Check receipt runs the read-only check (the register does not know E1).
    env.preservedReceiptCheck = [](const zlv::app::PreservedReceiptCheckRequest&) {
        zlv::app::PreservedReceiptCheckResult r;
        r.verdict = zlv::app::PreservedReceiptVerdict::NoOpenReceipt;
        r.commandsSent = {90, 76};
        return r;
    };
    click(lastPaint.recoveryCheckRect);
    EXPECT_EQ(model.preservedCheckVerdict, zlv::app::PreservedReceiptVerdict::NoOpenReceipt);

    // A click outside the card hides it.
    EXPECT_TRUE(zlv::shell::routeOverlayClick(actions, model, lastPaint, 1, 1));
    EXPECT_FALSE(model.recoveryCardShown);
    // With the card hidden the same point belongs to no overlay, so the router returns false.
    EXPECT_FALSE(zlv::shell::routeOverlayClick(actions, model, lastPaint, 1, 1));
}

TEST_F(Overlays, APaintReadsTheStoreOnceHoweverManyJobsWait) {
    model.status.device.deviceEcc = "E1";
    constexpr int kJobs = 60;
    for (int i = 0; i < kJobs; ++i) {
        addRecoveryJob("job-" + std::to_string(100 + i) + "-1", "w" + std::to_string(i) + ".inp",
                       WaitingReason::AmbiguousPostMutation, "49", "E1");
    }
    actions.showUnfinishedJobs();
    ASSERT_EQ(model.unfinishedJobs.size(), static_cast<std::size_t>(kJobs));
    ASSERT_TRUE(model.recoveryAttention);
    // The counting file system is in place only around the paint, so the reads made while the 60
    // jobs were added and listed do not count. It is a local object, which is why env.fs is set
    // back to null right after.
    zlv::test::FaultFs counting;
    env.fs = &counting;
    lastPaint = paint();
    env.fs = nullptr;
    int reads = 0;
    for (const std::string& call : counting.log) reads += call == "readFile" ? 1 : 0;
    // The limit is two reads for each job, 120 in all. Reading the whole store again for each
    // entry would cost at least 60 times 60, or 3600.
    EXPECT_LE(reads, 2 * kJobs) << "every entry read the whole store again";
}

TEST_F(Overlays, ListEntriesCloseAndOpenFolder) {
    zlv::test::writeFileBytes(input() / "sale.inp.zlv.processing", "x");
    actions.refreshUnfinishedJobs();
    model.unfinishedJobsListShown = true;
    lastPaint = paint();
    ASSERT_EQ(lastPaint.unfinishedJobItemRects.size(), 1u);

    click(lastPaint.unfinishedJobsOpenFolderRect);
    ASSERT_EQ(fx.openedFolders.size(), 1u);
    EXPECT_EQ(fx.openedFolders[0], input().lexically_normal());

    // Answer 7 declines the question, so the claim file must still be in the input folder
    // afterwards.
    fx.answers = {7};
    click(lastPaint.unfinishedJobItemRects[0]);
    ASSERT_EQ(fx.boxes.size(), 1u);  // the move is asked first
    EXPECT_TRUE(fs::exists(input() / "sale.inp.zlv.processing"));

    click(lastPaint.unfinishedJobsCloseRect);
    EXPECT_FALSE(model.unfinishedJobsListShown);
}

TEST_F(Overlays, WheelScrollsTheCardWithinItsRange) {
    model.recoveryCardShown = true;
    model.recoveryCardMaxScroll = 50;
    // A turn of -120 moves the card 32 down. The next turn of -240 is held at the maximum of 50,
    // and a further one changes nothing, so it returns false. Turning 360 the other way stops at 0
    // and does not go negative.
    EXPECT_TRUE(zlv::shell::scrollRecoveryCard(model, -120));
    EXPECT_EQ(model.recoveryCardScroll, 32);
    EXPECT_TRUE(zlv::shell::scrollRecoveryCard(model, -240));
    EXPECT_EQ(model.recoveryCardScroll, 50);
    EXPECT_FALSE(zlv::shell::scrollRecoveryCard(model, -120));
    EXPECT_TRUE(zlv::shell::scrollRecoveryCard(model, 360));
    EXPECT_EQ(model.recoveryCardScroll, 0);
}

}  // namespace
}  // namespace shell_sim_test
