// The main window's unfinished-jobs indicator follows the job store: the
// count goes when the kept job it counted has printed, without a click; and
// a click reads the store on a worker, so the window answers while it does.

#include "tests/core/shell_device/shell_on_sim.h"

#include <atomic>

#include "core/shell/main_window_paint.h"
#include "core/shell/operator_overlays.h"
#include "tests/support/recording_canvas.h"
#include "ui/text_catalog.h"

namespace shell_sim_test {
namespace {

using zlv::app::BridgeEventKind;

// The platform's store operations, counting the folder listings and the
// files read.
class CountingStoreFs : public zlv::core::PlatformJobStoreFileSystem {
public:
    std::uint32_t listFolder(const fs::path& folder, std::vector<zlv::core::JobStoreDirEntry>& entries) override {
        ++listings;
        return PlatformJobStoreFileSystem::listFolder(folder, entries);
    }
    std::uint32_t readFile(const fs::path& path, std::string& content) override {
        ++reads;
        return PlatformJobStoreFileSystem::readFile(path, content);
    }
    std::uint32_t fileStamp(const fs::path& path, zlv::core::JobStoreFileStamp& stamp) override {
        ++others;
        return PlatformJobStoreFileSystem::fileStamp(path, stamp);
    }
    std::uint32_t entryKind(const fs::path& path, zlv::core::JobStoreEntryKind& kind) override {
        ++others;
        return PlatformJobStoreFileSystem::entryKind(path, kind);
    }
    std::uint32_t sameObject(const fs::path& a, const fs::path& b, bool& same) override {
        ++others;
        return PlatformJobStoreFileSystem::sameObject(a, b, same);
    }
    int calls() const { return listings + reads + others; }
    std::atomic<int> listings{0};
    std::atomic<int> reads{0};
    std::atomic<int> others{0};  // stamps, kinds and identity questions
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

// Stops the bridge's worker when the test's own file system is about to go,
// so that no pass of the worker uses it afterwards.
struct BridgeStoppedFirst {
    zlv::app::FolderBridge& bridge;
    ~BridgeStoppedFirst() {
        bridge.requestStop();
        bridge.joinWorker();
    }
};

TEST_F(ShellOnSim, TheIndicatorReadsTheStoreOnAWorker) {
    CountingStoreFs counting;
    const BridgeStoppedFirst stoppedFirst{model.bridge};  // before `counting` goes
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

// The tray left idle with processing stopped: its timers (relayout,
// heartbeat, a paint when shown) answer from what the last scan found and
// read nothing, however many jobs are kept. A change the bridge reports is
// followed, reading only the record that changed.
TEST_F(ShellOnSim, AnIdleTrayReadsTheStoreOnlyAfterAChange) {
    CountingStoreFs counting;
    const BridgeStoppedFirst stoppedFirst{model.bridge};  // before `counting` goes
    env.fs = &counting;
    model.bridge.setJobStoreFileSystem(counting);
    connectToSim();
    constexpr int kJobs = 40;
    for (int i = 0; i < kJobs; ++i) {
        addRecoveryJob("job-" + std::to_string(200 + i) + "-1", "w" + std::to_string(i) + ".inp",
                       WaitingReason::AmbiguousPostMutation, "49", simEcc());
    }
    bool arrived = false;
    actions.refreshUnfinishedJobsInBackground([&] { arrived = true; });
    ASSERT_TRUE(arrived);
    ASSERT_EQ(model.unresolvedRecoveryCount, kJobs);
    ASSERT_TRUE(model.recoveryAttention);
    ASSERT_TRUE(model.waitingJob.has_value());
    fx.visible = false;

    const int listingsBefore = counting.listings;
    const int readsBefore = counting.reads;
    for (int tick = 0; tick < 5; ++tick) {
        model.onHeartbeatTimer();
        model.startAdvisoryPoll();  // hidden: no poll
        // What the window's relayout and paint ask of the model.
        zlv::shell::MainWindowPaintInput in = zlv::shell::paintInputFromModel(model);
        zlv::shell::addOperatorOverlays(model, actions, in);
        model.relayout(420);
        zlv::test::RecordingCanvas canvas(420, 600);
        zlv::shell::MainWindowPaintOutput out;
        zlv::shell::paintMainWindow(canvas, in, nullptr, out);
    }
    EXPECT_EQ(counting.listings - listingsBefore, 0);
    EXPECT_EQ(counting.reads - readsBefore, 0);
    EXPECT_EQ(model.unresolvedRecoveryCount, kJobs);

    // The bridge moves a kept job away: the count follows, and the scan
    // reads no record it read before.
    fs::remove_all(recovery() / "job-200-1");
    zlv::app::BridgeEvent moved;
    moved.kind = BridgeEventKind::MovedToError;
    moved.fileName = "w0.inp";
    const int readsBeforeMove = counting.reads;
    model.handleBridgeEvent(moved);
    EXPECT_EQ(model.unresolvedRecoveryCount, kJobs - 1);
    EXPECT_EQ(counting.reads - readsBeforeMove, 0);

    // A record rewritten by the bridge is read again, alone.
    addRecoveryJob("job-201-1", "w1.inp", WaitingReason::ZReportRequired, "48", simEcc(), {},
                   JobLifecycleState::Resolved);
    zlv::app::BridgeEvent cleanup;
    cleanup.kind = BridgeEventKind::CleanupIncomplete;
    const int readsBeforeRewrite = counting.reads;
    model.handleBridgeEvent(cleanup);
    EXPECT_EQ(model.unresolvedRecoveryCount, kJobs - 2);
    EXPECT_EQ(counting.reads - readsBeforeRewrite, 1);
}

// A point-of-sale program that always writes the same file name leaves
// kept jobs that share it: the tray's scan of them (the bridge's list of
// unfinished files, made distinct, and the kept jobs' records) costs the
// same per job with 1,000 of them as with 3,000.
TEST_F(ShellOnSim, AScanOfKeptJobsOfOneNameIsLinear) {
    CountingStoreFs counting;
    const BridgeStoppedFirst stoppedFirst{model.bridge};  // before `counting` goes
    env.fs = &counting;
    model.bridge.setJobStoreFileSystem(counting);
    int made = 0;
    auto keep = [&](int upTo) {
        for (; made < upTo; ++made) {
            const std::string id = "job-" + std::to_string(1700000000000LL + made) + "-1";
            const fs::path folder = recovery() / id;
            fs::create_directories(folder);
            zlv::test::writeFileBytes(folder / "k0.txt", "S;Tea~unit~buc;A;2.00;1\r\nT;0;2.00\r\n");
            JobStoreRecord r;
            r.jobId = id;
            r.originalInputName = "k0.txt";
            r.payloadPath = zlv::core::pathToUtf8(folder / "k0.txt");
            r.claimPath = r.payloadPath;
            r.reasonCode = "ambiguous_post_mutation";
            r.reason = WaitingReason::AmbiguousPostMutation;
            r.lifecycleState = JobLifecycleState::Unverified;
            r.currentStage = "interrupted";
            zlv::test::writeFileBytes(folder / "job.meta", zlv::core::formatJobMeta(r));
        }
    };
    std::vector<double> perJob;
    for (const int jobs : {1000, 3000}) {
        keep(jobs);
        const int before = counting.calls();
        bool arrived = false;
        model.bridge.scanStaleProcessingFiles(false);
        actions.refreshUnfinishedJobsInBackground([&] { arrived = true; });
        ASSERT_TRUE(arrived);
        EXPECT_EQ(model.unresolvedRecoveryCount, jobs);
        EXPECT_EQ(model.staleClaimCount, jobs) << "each kept job listed once";
        perJob.push_back(static_cast<double>(counting.calls() - before) / jobs);
    }
    // Pairwise comparisons cost 500 calls per job with 1,000, 1,500 with 3,000.
    EXPECT_LT(perJob[0], 10.0);
    EXPECT_LT(perJob[1], perJob[0] + 1.0) << perJob[0] << " and " << perJob[1] << " file calls per job";
}

}  // namespace
}  // namespace shell_sim_test
