// The folder bridge's road of a job, on a stepped clock with a scripted job
// processor: the event order of each way a job can end, what is left in the
// input, error, output folders and the job store, and the bridge's armed flag.

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/jobstore/job_record.h"
#include "tests/core/bridge/bridge_harness.h"

namespace zlv::bridge_test {
namespace {

using K = BridgeEventKind;
using core::JobLifecycleState;
using core::readJobStoreRecord;

// A failure that came after a command able to change the device had gone out, so the outcome on
// the device is in doubt. The values set here come back in the stored record: command code 53 as
// the text "53" in datecsCommandCode, and outDeviceNumber as expectedEcc.
RealJobResult mutatedFailure() {
    RealJobResult r = ScriptedProcessor::status(RealJobFinalStatus::ExecutionFailed, "answer to 53 lost");
    r.validationOk = r.identityReadOk = r.executionStarted = r.mutationCommandSent = true;
    r.hasFailedCommandCode = true;
    r.failedCommandCode = 53;
    r.outDeviceNumber = "12345678";
    return r;
}

// With no script set, the processor's own answer drives the plain success road. The event list is
// compared whole, so an extra, missing or reordered event fails the test as well.
TEST(FolderBridgeRoad, SuccessDeletesTheInputAndCleansTheStore) {
    BridgeHarness h;
    h.drop("a.txt");
    h.start();
    ASSERT_TRUE(h.stepUntilEvent(K::SourceDeleted)) << h.events.dump();
    h.settle();
    EXPECT_EQ(h.events.jobKinds(), (std::vector<K>{K::FileDetected, K::FileStable, K::Claimed, K::JobStarted,
                                                   K::JobFinished, K::FinalizingSuccess, K::SourceDeleted}))
        << h.events.dump();
    const auto requests = h.processor.requests();
    // Fatal on purpose: requests[0] below would be out of range on an empty list.
    ASSERT_EQ(requests.size(), 1u);
    const RealJobRequest& r = requests[0];
    EXPECT_EQ(r.origin, "folder-bridge");
    EXPECT_EQ(r.configFile, "gui-folder-bridge");
    EXPECT_TRUE(r.confirmRealFiscalReceipt && r.understandsFiscalReceipt && r.executeRealAction && r.confirmed);
    EXPECT_EQ(r.originalInputName, "a.txt");
    // The result takes the input's name with the extension changed: a.txt gives a.out.
    EXPECT_EQ(core::utf8ToPath(r.outputPath), h.out() / "a.out");
    // The claimed file lies directly in a folder named after the job id, which ties a payload in
    // the store to its job.
    EXPECT_EQ(core::utf8ToPath(r.claimPath).parent_path().filename().string(), r.jobId);
    EXPECT_TRUE(h.filesIn(h.input()).empty());
    EXPECT_TRUE(h.jobFolders(h.work()).empty());
    EXPECT_TRUE(h.jobFolders(h.recovery()).empty());
    EXPECT_TRUE(fs::exists(h.out() / "a.out"));
    EXPECT_TRUE(h.bridge.armed());
    EXPECT_EQ(h.events.last(K::Claimed).message, "a.txt");
    EXPECT_EQ(h.events.last(K::JobStarted).path, "a.out");
}

// An older a.txt already lies in the archive before the bridge starts. The new input must leave
// its bytes alone and take the next free name, a-2.txt.
TEST(FolderBridgeRoad, ArchiveKeepsEveryInputUnderAFreeName) {
    BridgeHarness h;
    h.settings.successInputAction = core::SuccessInputAction::Archive;
    fs::create_directories(h.dir / "archive");
    test::writeFileBytes(h.dir / "archive" / "a.txt", "older");
    h.drop("a.txt");
    h.start();
    ASSERT_TRUE(h.stepUntilEvent(K::SourceArchived)) << h.events.dump();
    EXPECT_EQ(test::readFileBytes(h.dir / "archive" / "a.txt"), "older");
    EXPECT_TRUE(fs::exists(h.dir / "archive" / "a-2.txt"));
}

// The script answers by file name: a.txt fails validation, b.txt succeeds. A job refused by
// validation neither disarms the bridge nor leaves a folder in the work store.
TEST(FolderBridgeRoad, InvalidJobGoesToTheErrorFolderAndProcessingGoesOn) {
    BridgeHarness h;
    h.processor.setScript([](const RealJobRequest& req, int) {
        if (req.originalInputName == "a.txt")
            return ScriptedProcessor::status(RealJobFinalStatus::ValidationFailed, "bad line 2");
        return ScriptedProcessor::success(req);
    });
    h.drop("a.txt");
    h.drop("b.txt");
    h.start();
    // Only b.txt can bring this event, since a.txt ends in the error folder. Once it is there,
    // both jobs have run.
    ASSERT_TRUE(h.stepUntil([&] { return h.events.count(K::SourceDeleted) == 1; })) << h.events.dump();
    h.settle();
    const auto kinds = h.events.jobKinds();
    // Seven events for a.txt and the first two for b.txt make nine. Their order shows that b.txt
    // is taken up only after a.txt has reached the error folder.
    const std::vector<K> first(kinds.begin(), kinds.begin() + 9);
    EXPECT_EQ(first, (std::vector<K>{K::FileDetected, K::FileStable, K::Claimed, K::JobStarted, K::JobFinished,
                                     K::JobFailed, K::MovedToError, K::FileDetected, K::FileStable}))
        << h.events.dump();
    EXPECT_EQ(h.events.last(K::JobFailed).message, "bad line 2");
    EXPECT_EQ(h.events.last(K::MovedToError).finalStatus, RealJobFinalStatus::ValidationFailed);
    EXPECT_TRUE(fs::exists(h.error() / "a.txt"));
    EXPECT_TRUE(h.bridge.armed());
    EXPECT_TRUE(h.jobFolders(h.work()).empty());
}

TEST(FolderBridgeRoad, DoubtfulJobWaitsForTheOperatorAndNothingMoreIsClaimed) {
    BridgeHarness h;
    h.processor.setScript([](const RealJobRequest& req, int) {
        // The job leaves a partial result at the output path, so the later check that a.out is
        // absent proves it was cleared away, not merely that it was never written.
        test::writeFileBytes(core::utf8ToPath(req.outputPath), "partial");
        RealJobResult r = mutatedFailure();
        r.outputWritten = true;
        return r;
    });
    h.drop("a.txt");
    h.drop("b.txt");
    h.start();
    ASSERT_TRUE(h.stepUntilEvent(K::NeedsOperator)) << h.events.dump();
    // Six more passes in which b.txt could be claimed. The exact event list, the single processor
    // call and b.txt still in the input folder show that it was not.
    for (int i = 0; i < 6; ++i) h.step();
    EXPECT_EQ(h.events.jobKinds(),
              (std::vector<K>{K::FileDetected, K::FileStable, K::Claimed, K::JobStarted, K::NeedsOperator, K::Paused}))
        << h.events.dump();
    EXPECT_EQ(h.events.last(K::NeedsOperator).message, "failure_after_possible_open_receipt");
    // The pause message is a fixed prefix followed by the same reason code that the NeedsOperator
    // event carries and the record stores.
    EXPECT_EQ(h.events.last(K::Paused).message, "waiting for operator action: failure_after_possible_open_receipt");
    EXPECT_FALSE(h.bridge.armed());
    EXPECT_EQ(h.processor.calls(), 1);
    EXPECT_FALSE(fs::exists(h.out() / "a.out")) << "no result file for a job that waits";
    EXPECT_TRUE(fs::exists(h.input() / "b.txt"));
    const auto kept = h.jobFolders(h.recovery());
    ASSERT_EQ(kept.size(), 1u);
    const auto record = readJobStoreRecord(kept[0]);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->reasonCode, "failure_after_possible_open_receipt");
    EXPECT_EQ(record->mutationSafety, core::MutationSafety::MutationMayHaveStarted);
    EXPECT_EQ(record->datecsCommandCode, "53");
    EXPECT_EQ(record->expectedEcc, "12345678");
    EXPECT_EQ(record->originalInputName, "a.txt");
    EXPECT_EQ(record->lifecycleState, JobLifecycleState::Unverified);
    EXPECT_FALSE(record->inputSha256.empty());
    // The payload is kept beside its record, under its original name.
    EXPECT_TRUE(fs::exists(kept[0] / "a.txt"));
}

TEST(FolderBridgeRoad, RefusedJobGoesBackToTheInputFolder) {
    BridgeHarness h;
    h.processor.setScript([](const RealJobRequest&, int) {
        return ScriptedProcessor::status(RealJobFinalStatus::Refused, "not confirmed");
    });
    h.drop("a.txt");
    h.start();
    ASSERT_TRUE(h.stepUntilEvent(K::Paused)) << h.events.dump();
    h.settle();
    // A refusal gives neither JobFinished nor JobFailed. As the list ends at Paused, it also shows
    // that the restored a.txt is not detected a second time.
    EXPECT_EQ(h.events.jobKinds(),
              (std::vector<K>{K::FileDetected, K::FileStable, K::Claimed, K::JobStarted, K::Paused}));
    EXPECT_EQ(h.events.last(K::Paused).message, "not confirmed");
    EXPECT_TRUE(fs::exists(h.input() / "a.txt"));
    EXPECT_TRUE(h.jobFolders(h.work()).empty());
    EXPECT_FALSE(h.bridge.armed());
}

TEST(FolderBridgeRoad, RefusedJobWhoseNameCameBackStaysInTheStore) {
    BridgeHarness h;
    h.processor.setScript([&h](const RealJobRequest&, int) {
        // Runs while the first a.txt is claimed, so its old path is taken again by the time the
        // bridge tries to put it back.
        h.drop("a.txt", "a newer job of the same name");
        return ScriptedProcessor::status(RealJobFinalStatus::Refused, "not confirmed");
    });
    h.drop("a.txt");
    h.start();
    ASSERT_TRUE(h.stepUntilEvent(K::CleanupIncomplete)) << h.events.dump();
    h.settle();
    // The text joins three parts: what failed, why the restore could not be done, and where the
    // payload now lies.
    EXPECT_EQ(h.events.last(K::CleanupIncomplete).message,
              "pre-mutation refusal: input restore failed; claimed payload preserved: original input path already "
              "exists; claimed payload kept in internal work store");
    // The restore must not overwrite the newer file; the older payload stays in the work store
    // instead.
    EXPECT_EQ(test::readFileBytes(h.input() / "a.txt"), "a newer job of the same name");
    const auto work = h.jobFolders(h.work());
    ASSERT_EQ(work.size(), 1u);
    EXPECT_TRUE(fs::exists(work[0] / "a.txt"));
    EXPECT_FALSE(h.bridge.armed());
}

TEST(FolderBridgeRoad, WorkerExceptionPausesForGood) {
    BridgeHarness h;
    // The return type has to be spelled out: a body that only throws would be deduced as void.
    h.processor.setScript([](const RealJobRequest&, int) -> RealJobResult { throw std::runtime_error("boom"); });
    h.drop("a.txt");
    h.start();
    ASSERT_TRUE(h.events.waitFor(K::Paused)) << h.events.dump();
    EXPECT_EQ(h.events.last(K::Paused).message, "worker_exception_fail_closed: boom");
    EXPECT_FALSE(h.bridge.armed());
    h.bridge.startWorker();  // the ended worker is not restarted before it is joined
    // Arming again must not revive the ended worker either; the call count stays at 1.
    h.bridge.setArmed(true);
    EXPECT_FALSE(h.clock.awaitWaiters(1, std::chrono::milliseconds(200)));
    EXPECT_EQ(h.processor.calls(), 1);
    // Joined first, so the store is read with no worker thread left.
    h.bridge.joinWorker();
    const auto work = h.jobFolders(h.work());
    ASSERT_EQ(work.size(), 1u) << "the job stays claimed";
}

// A stop request ends the worker after the job in progress: nothing more is
// claimed, so the next job waits in the input folder, untouched. A stop that
// comes between a claim and the job's start lets that job run to its end
// rather than leave it half-way in the store.
TEST(FolderBridgeRoad, AfterAStopRequestNothingMoreIsClaimed) {
    struct Case {
        const char* name;
        K stopAt;       // the event of job b at which the stop comes
        int processed;  // jobs that ran
    };
    for (const Case c : {Case{"stop while b runs", K::JobStarted, 2}, Case{"stop at b's claim", K::Claimed, 2}}) {
        SCOPED_TRACE(c.name);
        BridgeHarness h;
        h.bridge.setEventListener([&h, c](const BridgeEvent& e) {
            // The checks below read h.events, so this listener has to record each event itself
            // before it asks for the stop.
            h.events.add(e);
            // The name matters: a.txt raises the same kinds of event first, and without this test
            // the stop would come one job early.
            if (e.kind == c.stopAt && e.fileName == "b.txt") h.bridge.requestStop();
        });
        // All three files are there before the start, so c.txt is already waiting when the stop
        // comes.
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) h.drop(name);
        h.start();
        h.bridge.joinWorker();
        EXPECT_EQ(h.processor.calls(), c.processed) << h.events.dump();
        // One deletion each for a.txt and b.txt: the job in progress at the stop still goes
        // through its full success road, cleanup included.
        EXPECT_EQ(h.events.count(K::SourceDeleted), 2u) << h.events.dump();
        EXPECT_EQ(h.filesIn(h.input()), (std::vector<fs::path>{h.input() / "c.txt"}));
        EXPECT_TRUE(h.jobFolders(h.work()).empty()) << "no job is left claimed";
        EXPECT_TRUE(h.jobFolders(h.recovery()).empty());
        EXPECT_EQ(h.filesIn(h.out()).size(), 2u);
        for (const BridgeEvent& e : h.events.all()) {
            // Only a claim or a start is ruled out for c.txt; its being detected is not checked.
            if (e.kind == K::Claimed || e.kind == K::JobStarted) {
                EXPECT_NE(e.fileName, "c.txt");
            }
        }
    }
}

}  // namespace
}  // namespace zlv::bridge_test
