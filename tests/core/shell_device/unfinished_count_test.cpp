// The main window's unfinished-jobs indicator follows the job store: the
// count goes when the kept job it counted has printed, without a click; and
// a click reads the store on a worker, so the window answers while it does.

#include "tests/core/shell_device/shell_on_sim.h"

#include <atomic>

#include "ui/text_catalog.h"

namespace shell_sim_test {
namespace {

using zlv::app::BridgeEventKind;

// The platform's store operations, counting the folder listings.
class CountingStoreFs : public zlv::core::PlatformJobStoreFileSystem {
public:
    std::uint32_t listFolder(const fs::path& folder, std::vector<zlv::core::JobStoreDirEntry>& entries) override {
        ++listings;
        return PlatformJobStoreFileSystem::listFolder(folder, entries);
    }
    std::atomic<int> listings{0};
};

TEST_F(ShellOnSim, TheCountGoesOnceTheKeptSeventyTwoHourJobHasPrinted) {
    connectToSim();
    addRecoveryJob("job-1-13", "m.inp", WaitingReason::MevBlocked72h, "48", simEcc());
    actions.refreshUnfinishedJobs();
    ASSERT_EQ(model.unresolvedRecoveryCount, 1);

    // "Check again" finds the receipt closed and grants the one re-run.
    model.bridge.startWorker();
    actions.mevCheckAgain();
    ASSERT_TRUE(stepUntil(
        [&] {
            for (const auto& e : eventsSoFar()) {
                if (e.kind == BridgeEventKind::SourceDeleted) return true;
            }
            return false;
        },
        400));
    ASSERT_TRUE(stepUntil([&] { return !model.bridge.jobInProgress(); }));
    EXPECT_EQ(sim.reg().journal().count("receipt-close"), 1u);
    EXPECT_TRUE(filesIn(recovery()).empty());

    // The window hears the bridge's events, and nothing else happens.
    for (const auto& e : eventsSoFar()) model.handleBridgeEvent(e);
    EXPECT_EQ(model.unresolvedRecoveryCount, 0);
    EXPECT_EQ(model.staleClaimCount, 0);
    EXPECT_FALSE(model.recoveryAttention);
    EXPECT_FALSE(model.waitingJob.has_value());
}

TEST_F(ShellOnSim, TheIndicatorReadsTheStoreOnAWorker) {
    CountingStoreFs counting;
    env.fs = &counting;
    model.bridge.setJobStoreFileSystem(counting);
    connectToSim();
    addRecoveryJob("job-1-11", "a.inp", WaitingReason::AmbiguousPostMutation, "56", simEcc());
    for (int i = 0; i < 100; ++i) {
        zlv::test::writeFileBytes(input() / ("w" + std::to_string(1000 + i) + ".txt"), "S;Tea~unit~buc;A;2.00;1\r\n");
    }

    fx.deferWorkers = true;
    const int before = counting.listings;
    actions.onUnfinishedJobsIndicator();
    // The click returned at once: nothing was read yet, nothing shown.
    EXPECT_EQ(counting.listings, before);
    EXPECT_EQ(fx.deferred.size(), 1u);
    EXPECT_FALSE(model.recoveryCardShown);
    EXPECT_EQ(model.unresolvedRecoveryCount, 0);

    // A second click meanwhile waits for the same scan.
    actions.onUnfinishedJobsIndicator();
    EXPECT_EQ(fx.deferred.size(), 1u);

    // The worker's scan arrives: the card of the kept job opens.
    fx.runDeferredWorkers();
    EXPECT_GT(counting.listings, before);
    EXPECT_EQ(model.unresolvedRecoveryCount, 1);
    EXPECT_TRUE(model.recoveryCardShown);
    EXPECT_EQ(actions.recoveryCardModel().inputName, "a.inp");
    fx.runDeferredWorkers();  // the second click's scan
    EXPECT_TRUE(model.recoveryCardShown);
    EXPECT_TRUE(fx.deferred.empty());
}

}  // namespace
}  // namespace shell_sim_test
