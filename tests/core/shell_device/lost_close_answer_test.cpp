// The whole road of a job whose close answer was lost: the bridge keeps it,
// the main window shows it on the recovery card, the read-only check proves
// the receipt closed and the operator moves it to Error. Nothing is printed
// twice.

#include "tests/core/shell_device/shell_on_sim.h"

#include "ui/text_catalog.h"

namespace shell_sim_test {
namespace {

TEST_F(ShellOnSim, ALostCloseAnswerIsKeptShownCheckedAndMovedOnlyByTheOperator) {
    connectToSim();
    sim.control("fault cmd=56 action=lost");
    zlv::test::writeFileBytes(input() / "sale.txt", "S;Tea~unit~buc;A;2.00;1\r\nT;0;2.00\r\n");
    model.bridge.startWorker();
    model.bridge.setArmed(true);
    model.status.armed = true;
    ASSERT_TRUE(stepUntil(
        [&] {
            for (const auto& e : eventsSoFar()) {
                if (e.kind == zlv::app::BridgeEventKind::NeedsOperator) return true;
            }
            return false;
        },
        400))
        << [&] {
               std::string t = "armed=" + std::to_string(model.bridge.armed()) +
                               " busy=" + std::to_string(model.bridge.busy()) + "\n";
               for (auto& f : filesIn(input())) t += "in " + f + "\n";
               for (auto& f : filesIn(dir.path())) t += "root " + f + "\n";
               for (const auto& e : eventsSoFar())
                   t += zlv::app::bridgeEventKindName(e.kind) + " " + e.fileName + " " + e.message + "\n";
               return t;
           }();
    // The GUI thread hears every event.
    for (const auto& e : eventsSoFar()) model.handleBridgeEvent(e);
    EXPECT_FALSE(model.bridge.armed());
    EXPECT_EQ(sim.reg().journal().count("receipt-close"), 1u);

    // The job waits in the recovery area and the card shows it.
    ASSERT_TRUE(model.waitingJob);
    EXPECT_TRUE(zlv::core::mutationMayHaveHappened(model.waitingJob->reason));
    EXPECT_EQ(model.unresolvedRecoveryCount, 1);
    EXPECT_TRUE(model.recoveryCardShown);
    const zlv::shell::RecoveryCardModel card = actions.recoveryCardModel();
    EXPECT_TRUE(card.visible);
    EXPECT_EQ(card.inputName, "sale.txt");
    EXPECT_FALSE(card.moveEnabled);
    ASSERT_EQ(model.unfinishedJobs.size(), 1u);
    EXPECT_TRUE(actions.entryNeedsRecoveryCard(model.unfinishedJobs[0]));

    // Exit asks first: the receipt state was never looked at.
    fx.boxes.clear();
    fx.answers = {2};
    EXPECT_FALSE(actions.confirmExitAllowed());
    EXPECT_EQ(fx.boxes.at(0).title, zlv::ui::uiText(575, "en"));

    // The check reads 90 and 76 only and proves the receipt closed.
    const std::size_t before = sentToRegister().size();
    actions.startPreservedReceiptCheck();
    const std::vector<int> all = sentToRegister();
    EXPECT_EQ(std::vector<int>(all.begin() + static_cast<long>(before), all.end()), (std::vector<int>{90, 76}));
    EXPECT_EQ(model.preservedCheckVerdict, zlv::app::PreservedReceiptVerdict::NoOpenReceipt);
    // A closed receipt may be this very sale: the job is not given up by itself.
    ASSERT_EQ(filesIn(recovery()).size(), 1u);
    EXPECT_TRUE(actions.recoveryCardModel().moveEnabled);

    fx.answers = {6};
    actions.movePreservedJobToError(true);
    EXPECT_EQ(filesIn(error()), (std::vector<std::string>{"sale.txt"}));
    EXPECT_TRUE(filesIn(recovery()).empty());
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(sim.reg().journal().count("receipt-close"), 1u);
    EXPECT_EQ(sim.reg().journal().count("receipt-open"), 1u);
}

}  // namespace
}  // namespace shell_sim_test
