// The bridge's side of the job store: claims that fail, an open receipt of
// the connected register, a promotion to recovery that fails and is
// completed later, and result file names that never overwrite an answer.

#include <gtest/gtest.h>

#include "core/jobstore/job_record.h"
#include "tests/core/bridge/bridge_harness.h"

namespace zlv::bridge_test {
namespace {

using K = BridgeEventKind;
using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(FolderBridgeStore, FailedClaimIsReportedAtMostOncePerMinute) {
    BridgeHarness h;
    std::atomic<bool> failing{true};
    // The hook matches paths lying directly in the input folder, so it stops the claim's move and
    // nothing that happens inside the store.
    h.store.failMove = [&](const fs::path& p) { return failing && p.parent_path() == h.input(); };
    h.drop("a.txt");
    h.start();
    ASSERT_TRUE(h.stepUntilEvent(K::JobStoreBlocked)) << h.events.dump();
    EXPECT_EQ(h.events.last(K::JobStoreBlocked).message.rfind("failed to claim input file a.txt: ", 0), 0u);
    for (int i = 0; i < 100; ++i) h.step();  // 50 s of passes, each trying again
    // About a hundred passes have retried the claim, but the report is limited by time and not by
    // attempt, so it stays at one until a minute has gone by.
    EXPECT_EQ(h.events.count(K::JobStoreBlocked), 1u);
    EXPECT_GT(h.events.count(K::FileDetected), 10u) << "counted from the start after each failure";
    ASSERT_TRUE(h.stepUntil([&] { return h.events.count(K::JobStoreBlocked) == 2; }, 30)) << "after 60 s";
    EXPECT_TRUE(h.bridge.armed()) << "a claim that moved nothing does not pause";
    // The worker is brought to rest before the fault is lifted, so the change does not fall in the
    // middle of a pass.
    h.settle();
    failing = false;
    ASSERT_TRUE(h.stepUntilEvent(K::SourceDeleted)) << h.events.dump();
}

// An input folder on another volume than the store: a claim never copies,
// so the file stays where it is, and the bridge says why, once.
TEST(FolderBridgeStore, InputFolderOnAnotherVolumeIsReportedOnce) {
    BridgeHarness h;
    h.store.code = 17;  // ERROR_NOT_SAME_DEVICE
    h.store.failMove = [&](const fs::path& p) { return p.parent_path() == h.input(); };
    h.drop("a.txt");
    h.start();
    ASSERT_TRUE(h.stepUntilEvent(K::InputFileLeft)) << h.events.dump();
    // At 500 ms a step this is 75 s, enough for the minute limit on claim failures to expire once.
    for (int i = 0; i < 150; ++i) h.step();  // past the minute after which the claim failure is said again
    // The two reports follow different rules: the claim failure comes back after a minute, while
    // the notice that the file was left behind is given once for the file.
    EXPECT_EQ(h.events.count(K::InputFileLeft), 1u);
    EXPECT_GE(h.events.count(K::JobStoreBlocked), 2u);
    const BridgeEvent left = h.events.last(K::InputFileLeft);
    EXPECT_EQ(left.fileName, "a.txt");
    EXPECT_NE(left.message.find("lies on another volume than the job store"), std::string::npos) << left.message;
    EXPECT_TRUE(fs::exists(h.input() / "a.txt"));
    EXPECT_EQ(h.processor.calls(), 0);
}

TEST(FolderBridgeStore, OpenReceiptOfTheConnectedRegisterBlocksClaimsOncePerArming) {
    BridgeHarness h;
    // The kept job is built by hand before the worker starts: a folder named after its id, its
    // input file and a record that says the receipt is still open.
    const fs::path folder = h.recovery() / "job-1-1";
    fs::create_directories(folder);
    test::writeFileBytes(folder / "old.txt", "S,1;x;1;1;\r\n");
    core::JobStoreRecord kept;
    kept.jobId = "job-1-1";
    kept.reasonCode = "ambiguous_post_mutation";
    kept.originalInputName = "old.txt";
    kept.payloadPath = core::pathToUtf8(folder / "old.txt");
    kept.expectedEcc = "02517985";
    kept.lifecycleState = core::JobLifecycleState::ReceiptOpen;
    std::string error;
    ASSERT_TRUE(core::writeJobStoreRecord(folder, kept, error)) << error;
    // This equals the record's expectedEcc, and that match is what blocks claims. It is set before
    // the start so that a.txt cannot be claimed ahead of it.
    h.bridge.setConnectedEcc("02517985");
    h.drop("a.txt");
    h.start();
    ASSERT_TRUE(h.stepUntilEvent(K::Paused));
    for (int i = 0; i < 3; ++i) h.step();
    // The pause stops the claim passes, so the steps above do not repeat the request to the
    // operator.
    EXPECT_EQ(h.events.count(K::NeedsOperator), 1u);
    EXPECT_EQ(h.events.last(K::NeedsOperator).message, "open_receipt");
    EXPECT_EQ(h.events.last(K::NeedsOperator).fileName, "old.txt");
    EXPECT_EQ(h.events.last(K::Paused).message, "open receipt on this ECC blocks new claims");
    EXPECT_EQ(h.processor.calls(), 0);
    // Arming does not lift the block; it makes the bridge look again, find the same open receipt
    // and ask a second time, still without running a.txt.
    h.bridge.setArmed(true);
    ASSERT_TRUE(h.stepUntil([&] { return h.events.count(K::NeedsOperator) == 2; }, 5));
    EXPECT_EQ(h.processor.calls(), 0);

    h.bridge.setConnectedEcc("99999999");  // another register: its receipt is not ours
    h.bridge.setArmed(true);
    ASSERT_TRUE(h.stepUntilEvent(K::SourceDeleted)) << h.events.dump();
}

TEST(FolderBridgeStore, FailedPromotionIsCompletedByTheNextInspection) {
    BridgeHarness h;
    std::atomic<bool> failing{true};
    // The parent of the moved path must be the work folder itself, so the fault hits the job
    // folder on its way to recovery. The claim's move out of the input folder still works.
    h.store.failMove = [&](const fs::path& p) { return failing && p.parent_path() == h.work(); };
    h.processor.setScript([](const RealJobRequest&, int) {
        RealJobResult r = ScriptedProcessor::status(RealJobFinalStatus::Unknown, "answer to 56 lost");
        // An unknown ending after a mutation command was sent may have printed something, so the
        // job is kept as ambiguous_post_mutation and is not retried.
        r.executionStarted = r.mutationCommandSent = true;
        return r;
    });
    h.drop("a.txt");
    h.start();
    ASSERT_TRUE(h.stepUntilEvent(K::JobStoreBlocked)) << h.events.dump();
    h.settle();
    // The job's outcome is told first, with its own pause; the failed move to recovery follows as
    // a separate block and a second pause, whose message is the last one.
    EXPECT_EQ(h.events.jobKinds(), (std::vector<K>{K::FileDetected, K::FileStable, K::Claimed, K::JobStarted,
                                                   K::NeedsOperator, K::Paused, K::JobStoreBlocked, K::Paused}))
        << h.events.dump();
    EXPECT_EQ(h.events.last(K::Paused).message, "job_store_unavailable");
    ASSERT_EQ(h.jobFolders(h.work()).size(), 1u);
    const auto staged = core::readJobStoreRecord(h.jobFolders(h.work())[0]);
    ASSERT_TRUE(staged);
    EXPECT_EQ(staged->reasonCode, "ambiguous_post_mutation") << "the classification is kept in work";

    failing = false;
    // With the move possible again, the inspection finishes the promotion using the reason already
    // written in work. The processor is not called again.
    EXPECT_EQ(h.bridge.inspectJobStore().status, core::JobStoreScanStatus::Clear);
    EXPECT_TRUE(h.jobFolders(h.work()).empty());
    ASSERT_EQ(h.jobFolders(h.recovery()).size(), 1u);
    const auto record = core::readJobStoreRecord(h.jobFolders(h.recovery())[0]);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->reasonCode, "ambiguous_post_mutation");
    EXPECT_EQ(h.processor.calls(), 1);
}

// Just before the first command that may print, the record says so; a
// process killed from there on leaves a job that is never taken for one that
// did not reach the register. When that record cannot be written, nothing
// fiscal is sent and the job stays in the store.
TEST(FolderBridgeStore, TheRecordSaysAFiscalCommandIsAboutToBeSent) {
    for (const bool writeFails : {false, true}) {
        SCOPED_TRACE(writeFails ? "record write fails" : "record written");
        BridgeHarness h;
        // The fault is off at first, because the claim has to write its own record into the same
        // folder before the processor is reached.
        std::atomic<bool> failing{false};
        h.store.failWrite = [&](const fs::path& p) { return failing && p.parent_path().parent_path() == h.work(); };
        std::optional<core::JobStoreRecord> seen;
        bool sent = false;
        h.processor.setScript([&](const RealJobRequest& req, int) {
            failing = writeFails;
            std::string error;
            // This stands in for the processor's duty: call the hook with the ECC just read,
            // before the first fiscal command, and give up if it answers false. The result then
            // says that nothing fiscal was begun.
            if (!req.beforeFiscalCommands || !req.beforeFiscalCommands("02517985", error)) {
                RealJobResult r = ScriptedProcessor::status(RealJobFinalStatus::ExecutionFailed, "stopped: " + error);
                r.identityReadOk = true;
                r.stoppedBeforeFiscalCommands = true;
                return r;
            }
            failing = false;
            // The record is read while the job is still running, as it would be found if the
            // process were killed at this point.
            seen = core::readJobStoreRecord(h.jobFolders(h.work()).at(0));
            sent = true;
            RealJobResult r = ScriptedProcessor::status(RealJobFinalStatus::Unknown, "answer to 48 lost");
            r.executionStarted = r.mutationCommandSent = true;
            return r;
        });
        h.drop("a.txt");
        h.start();
        ASSERT_TRUE(h.stepUntilEvent(K::Paused)) << h.events.dump();
        h.settle();
        EXPECT_EQ(h.processor.calls(), 1) << "never retried";
        if (!writeFails) {
            ASSERT_TRUE(seen.has_value());
            EXPECT_EQ(seen->currentStage, core::kStageFiscalCommandAboutToBeSent);
            EXPECT_EQ(seen->mutationSafety, core::MutationSafety::MutationMayHaveStarted);
            EXPECT_EQ(seen->expectedEcc, "02517985");
            // Once the stage is on disk the job no longer counts as an unstarted claim, even if
            // nothing more is written about it.
            EXPECT_FALSE(core::isUnstartedClaim(*seen));
            continue;
        }
        EXPECT_FALSE(sent);
        EXPECT_EQ(h.events.last(K::Paused).message, "job_store_unavailable");
        const std::string blocked = h.events.last(K::JobStoreBlocked).message;
        EXPECT_NE(blocked.find("nothing was sent"), std::string::npos) << blocked;
        EXPECT_FALSE(h.bridge.armed());
        EXPECT_FALSE(fs::exists(h.out() / "a.out"));
        // The job is in the store, as claimed, and reaches recovery unharmed.
        EXPECT_EQ(h.bridge.inspectJobStore().status, core::JobStoreScanStatus::Clear);
        ASSERT_EQ(h.jobFolders(h.recovery()).size(), 1u);
        const auto kept = core::readJobStoreRecord(h.jobFolders(h.recovery())[0]);
        ASSERT_TRUE(kept.has_value());
        EXPECT_TRUE(core::isUnstartedClaim(*kept));
        EXPECT_EQ(test::readFileBytes(core::utf8ToPath(kept->payloadPath)),
                  "S,1,______,_,__;Bread;1.00;1;1;1;0;0;\r\n");
    }
}

TEST(FolderBridgeStore, ResultFileNamesNeverOverwriteAnEarlierAnswer) {
    struct Row {
        const char* outFileMode;
        const char* expected;
    };
    // With a.out and a_001.out taken, the default mode goes on to a_002.out. In replace mode the
    // plain name is used although it exists.
    for (const Row row : {Row{"", "a_002.out"}, Row{"replace", "a.out"}}) {
        SCOPED_TRACE(row.outFileMode);
        BridgeHarness h;
        h.settings.outFileMode = row.outFileMode;
        fs::create_directories(h.out());
        test::writeFileBytes(h.out() / "a.out", "earlier");
        test::writeFileBytes(h.out() / "a_001.out", "earlier");
        h.drop("a.txt");
        h.start();
        ASSERT_TRUE(h.stepUntilEvent(K::JobStarted));
        // The result name is settled by the time the job starts, and the event carries the bare
        // name without the output folder.
        EXPECT_EQ(h.events.last(K::JobStarted).path, row.expected);
    }
}

}  // namespace
}  // namespace zlv::bridge_test
