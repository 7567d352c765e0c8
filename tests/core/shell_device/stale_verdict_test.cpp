// A receipt check tells about one job at one moment. The start admission
// finds no receipt open; then a job stops after a sale whose answer was
// lost, leaving its receipt open on the simulated register. The card must
// not show the admission's "closed" for that job, nor offer the move, until
// a check made after the job's last command.

#include "tests/core/shell_device/shell_on_sim.h"

#include "core/shell/main_window_paint.h"
#include "ui/text_catalog.h"
#include "ui/text_format.h"

namespace shell_sim_test {
namespace {

using zlv::app::PreservedReceiptVerdict;
namespace ui = zlv::ui;

TEST_F(ShellOnSim, AnEarlierCheckIsNotTheVerdictOfAJobThatFailedLater) {
    connectToSim();
    model.configPath = dir / "Zelvane.ini";
    model.bridge.startWorker();
    model.startProcessing(false);
    ASSERT_TRUE(model.status.armed);
    // The admission's own finding: no receipt open, for this register.
    EXPECT_EQ(model.preservedCheckVerdict, PreservedReceiptVerdict::NoOpenReceipt);

    // The answer to the second sale is lost: the job stops with its receipt
    // (3.00, unpaid) open on the register.
    sim.control("fault cmd=49 nth=2 action=lost");
    zlv::test::writeFileBytes(input() / "sale.txt",
                              "S;Tea~unit~buc;A;2.00;1\r\nS;Milk~unit~buc;A;1.00;1\r\nT;0;3.00\r\n");
    ASSERT_TRUE(stepUntil(
        [&] {
            for (const auto& e : eventsSoFar()) {
                if (e.kind == zlv::app::BridgeEventKind::NeedsOperator) return true;
            }
            return false;
        },
        400));
    for (const auto& e : eventsSoFar()) model.handleBridgeEvent(e);
    ASSERT_TRUE(model.waitingJob);
    ASSERT_EQ(model.waitingJob->originalInputName, "sale.txt");
    ASSERT_TRUE(model.recoveryCardShown);
    EXPECT_EQ(sim.reg().journal().count("receipt-close"), 0u);

    // The card: no verdict, "Check receipt", and no move.
    const zlv::shell::RecoveryCardModel card = actions.recoveryCardModel();
    EXPECT_EQ(card.verdict, PreservedReceiptVerdict::NotChecked);
    EXPECT_FALSE(card.moveEnabled);
    EXPECT_EQ(zlv::shell::formatRecoveryCardText(card, "en").find(ui::uiText(590, "en")), std::u16string::npos);
    EXPECT_EQ(zlv::shell::paintInputFromModel(model).preservedCheckVerdict, PreservedReceiptVerdict::NotChecked);
    fx.boxes.clear();
    fx.answers = {ui::kMessageBoxYes};
    actions.movePreservedJobToError(true);
    EXPECT_TRUE(fx.boxes.empty()) << "the card offers no move";
    EXPECT_EQ(filesIn(recovery()).size(), 1u);
    EXPECT_TRUE(filesIn(error()).empty());
    // Exit asks about the unchecked job.
    model.status.armed = false;
    EXPECT_EQ(actions.exitDecision(), zlv::shell::ExitDecisionKind::UnfinishedJob);

    // A check made now finds the receipt open: shown, still no move.
    actions.startPreservedReceiptCheck();
    const zlv::shell::RecoveryCardModel checked = actions.recoveryCardModel();
    EXPECT_EQ(checked.verdict, PreservedReceiptVerdict::ReceiptOpen);
    EXPECT_FALSE(checked.moveEnabled);
    EXPECT_EQ(zlv::shell::paintInputFromModel(model).preservedCheckVerdict, PreservedReceiptVerdict::ReceiptOpen);
    EXPECT_EQ(filesIn(recovery()).size(), 1u);
    EXPECT_TRUE(filesIn(error()).empty());
}

// A verdict made for one job is not another's, and any job run after the
// check ends it.
TEST_F(ShellOnSim, AVerdictBelongsToItsJobAndEndsWithTheNextJobRun) {
    connectToSim();
    const std::string ecc = simEcc();
    addRecoveryJob("job-1-1", "a.inp", WaitingReason::AmbiguousPostMutation, "56", ecc);
    actions.refreshUnfinishedJobs();
    actions.startPreservedReceiptCheck();
    ASSERT_EQ(actions.recoveryCardModel().verdict, PreservedReceiptVerdict::NoOpenReceipt);
    EXPECT_TRUE(actions.recoveryCardModel().moveEnabled);

    // Another job with the same register number is not the one checked.
    zlv::core::WaitingJobState other = *model.waitingJob;
    other.jobId = "job-2-2";
    EXPECT_EQ(model.verdictFor(other), PreservedReceiptVerdict::NotChecked);

    // A job runs (and prints) after the check: the check is history.
    model.bridge.startWorker();
    model.bridge.setArmed(true);
    zlv::test::writeFileBytes(input() / "next.txt", "S;Tea~unit~buc;A;2.00;1\r\nT;0;2.00\r\n");
    ASSERT_TRUE(stepUntil([&] { return filesIn(input()).empty() && !model.bridge.jobInProgress(); }, 400));
    EXPECT_EQ(sim.reg().journal().count("receipt-close"), 1u);
    EXPECT_EQ(actions.recoveryCardModel().verdict, PreservedReceiptVerdict::NotChecked);
    EXPECT_FALSE(actions.recoveryCardModel().moveEnabled);
}

}  // namespace
}  // namespace shell_sim_test
