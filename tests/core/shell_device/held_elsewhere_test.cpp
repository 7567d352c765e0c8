// A tray refused by another bridge's lock on its store or input folder is
// read-only beside the bridge that serves the register: it sends no frame,
// and every action that changes the store or the register is refused in the
// model (the card and the list are shown, with what holds the store). Once
// that bridge has ended, a Start takes the locks.

#include "tests/core/shell_device/shell_on_sim.h"

#include "core/bridge/bridge_locks.h"
#include "core/shell/tray_menu.h"
#include "platform/process.h"
#include "ui/text_catalog.h"
#include "ui/text_format.h"

namespace shell_sim_test {
namespace {

namespace app = zlv::app;
namespace shell = zlv::shell;

TEST_F(ShellOnSim, ATrayRefusedByAnotherBridgeSendsNothingAndChangesNothing) {
    struct Case {
        const char* code;
        fs::path store;
    };
    const std::string ecc = simEcc();
    connectToSim();
    for (const Case& c : {Case{"job_store_in_use", dir.path()}, Case{"input_folder_in_use", dir / "elsewhere"}}) {
        SCOPED_TRACE(c.code);
        app::BridgeLocks other;
        ASSERT_TRUE(other.acquire(c.store, input()).ok);
        model.startProcessing(false);
        ASSERT_EQ(model.blockReasonCode, c.code);
        ASSERT_TRUE(model.heldByOtherBridge());
        // The other bridge's kept job, as the card and the list show it.
        addRecoveryJob("job-1-1", "a.inp", WaitingReason::FailureAfterPossibleOpenReceipt, "48", ecc);
        const std::size_t sent = sentToRegister().size();
        const std::size_t boxes = fx.boxes.size();

        // Nothing is asked of the register it serves.
        model.startIdentityProbe();
        model.armAdvisoryPollTimer();
        model.startAdvisoryPoll();
        model.runAdvisoryPollNow();
        model.startConnectionTest();
        EXPECT_NE(fx.runningTimers[shell::ShellTimer::AdvisoryPoll], 1);
        // Nor changed in it or in the store, whichever way it is asked.
        actions.requestTrayCashDrawer();
        actions.requestTrayReport(false, false);
        actions.requestTrayReport(true, false);
        actions.checkOpenReceipt();
        actions.mevCheckAgain();
        actions.startPreservedReceiptCheck();
        checkedNow(app::PreservedReceiptVerdict::NoOpenReceipt);
        actions.movePreservedJobToError(true);
        actions.movePreservedJobToError(false);
        actions.autoResolveRecoveryJobs(ecc, app::PreservedReceiptVerdict::NoOpenReceipt);
        model.bridge.startWorker();
        stepUntil([] { return false; }, 10);
        model.bridge.requestStop();
        model.bridge.joinWorker();

        EXPECT_EQ(sentToRegister().size(), sent) << "no frame reached the register";
        EXPECT_FALSE(model.identityProbeInProgress || model.advisoryPollInProgress || model.connectionTestInProgress);
        EXPECT_TRUE(record("job-1-1").has_value()) << "the job stays in the store";
        EXPECT_TRUE(filesIn(error()).empty());

        // The card is shown read-only, naming what holds the store.
        const shell::RecoveryCardModel card = actions.recoveryCardModel();
        EXPECT_TRUE(card.visible);
        EXPECT_TRUE(card.heldElsewhere);
        EXPECT_FALSE(card.checkEnabled);
        EXPECT_FALSE(card.moveEnabled);
        const std::string detail = zlv::core::pathToUtf8(c.store == dir.path() ? c.store : input()) + " (process " +
                                   std::to_string(zlv::platform::currentProcessId()) + ")";
        const std::u16string held =
            zlv::ui::formatNamedPlaceholders(zlv::ui::uiText(785, "en"), {{u"path", zlv::core::widenUtf8(detail)}});
        EXPECT_EQ(shell::formatRecoveryCardText(card, "en"), held);
        // The register's menu items cannot be chosen; the actions that were
        // asked by name said why.
        shell::TrayMenuFacts facts;
        facts.heldByOtherBridge = model.heldByOtherBridge();
        for (const shell::TrayMenuItem& item : shell::buildTrayMenu(facts, "en")) {
            const bool registerItem = item.id == shell::kCmdCheckOpenReceipt || item.id == shell::kCmdCashDrawer ||
                                      item.id == shell::kCmdXReport || item.id == shell::kCmdZReport;
            if (registerItem) {
                EXPECT_TRUE(item.grayed) << item.id;
            }
            if (item.id == shell::kCmdToggleProcessing) {
                EXPECT_FALSE(item.grayed) << "Start stays offered";
            }
        }
        ASSERT_GT(fx.boxes.size(), boxes);
        EXPECT_EQ(fx.boxes.back().text, held);
        fs::remove_all(recovery());
    }

    // That bridge has ended: the next Start takes the locks.
    model.startProcessing(false);
    EXPECT_FALSE(model.heldByOtherBridge());
    EXPECT_TRUE(model.bridgeLocks.held());
    EXPECT_FALSE(actions.recoveryCardModel().heldElsewhere);
}

// An older bridge still serving the store it kept for this input folder
// ("input" itself, for the relative text): the Start is refused as when
// another bridge holds this store, before the register is asked.
TEST_F(ShellOnSim, AStartBesideAnOlderBridgeOnTheStoreItKeptIsRefused) {
    app::BridgeLocks older;
    ASSERT_TRUE(older.acquire(input(), dir / "elsewhere").ok);
    const std::size_t sent = sentToRegister().size();
    model.startProcessing(false);
    EXPECT_EQ(model.blockReasonCode, "job_store_in_use");
    EXPECT_EQ(model.blockReasonDetail, zlv::core::pathToUtf8(input()));
    EXPECT_TRUE(model.heldByOtherBridge());
    EXPECT_FALSE(model.bridgeLocks.held());
    EXPECT_EQ(sentToRegister().size(), sent);
    older.release();
    model.startProcessing(false);
    EXPECT_FALSE(model.heldByOtherBridge());
}

}  // namespace
}  // namespace shell_sim_test
