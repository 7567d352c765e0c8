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
    h.store.failMove = [&](const fs::path& p) { return failing && p.parent_path() == h.input(); };
    h.drop("a.txt");
    h.start();
    ASSERT_TRUE(h.stepUntilEvent(K::JobStoreBlocked)) << h.events.dump();
    EXPECT_EQ(h.events.last(K::JobStoreBlocked).message.rfind("failed to claim input file a.txt: ", 0), 0u);
    for (int i = 0; i < 100; ++i) h.step();  // 50 s of passes, each trying again
    EXPECT_EQ(h.events.count(K::JobStoreBlocked), 1u);
    EXPECT_GT(h.events.count(K::FileDetected), 10u) << "counted from the start after each failure";
    ASSERT_TRUE(h.stepUntil([&] { return h.events.count(K::JobStoreBlocked) == 2; }, 30)) << "after 60 s";
    EXPECT_TRUE(h.bridge.armed()) << "a claim that moved nothing does not pause";
    h.settle();
    failing = false;
    ASSERT_TRUE(h.stepUntilEvent(K::SourceDeleted)) << h.events.dump();
}

TEST(FolderBridgeStore, OpenReceiptOfTheConnectedRegisterBlocksClaimsOncePerArming) {
    BridgeHarness h;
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
    h.bridge.setConnectedEcc("02517985");
    h.drop("a.txt");
    h.start();
    ASSERT_TRUE(h.stepUntilEvent(K::Paused));
    for (int i = 0; i < 3; ++i) h.step();
    EXPECT_EQ(h.events.count(K::NeedsOperator), 1u);
    EXPECT_EQ(h.events.last(K::NeedsOperator).message, "open_receipt");
    EXPECT_EQ(h.events.last(K::NeedsOperator).fileName, "old.txt");
    EXPECT_EQ(h.events.last(K::Paused).message, "open receipt on this ECC blocks new claims");
    EXPECT_EQ(h.processor.calls(), 0);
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
    h.store.failMove = [&](const fs::path& p) { return failing && p.parent_path() == h.work(); };
    h.processor.setScript([](const RealJobRequest&, int) {
        RealJobResult r = ScriptedProcessor::status(RealJobFinalStatus::Unknown, "answer to 56 lost");
        r.executionStarted = r.mutationCommandSent = true;
        return r;
    });
    h.drop("a.txt");
    h.start();
    ASSERT_TRUE(h.stepUntilEvent(K::JobStoreBlocked)) << h.events.dump();
    h.settle();
    EXPECT_EQ(h.events.jobKinds(), (std::vector<K>{K::FileDetected, K::FileStable, K::Claimed, K::JobStarted,
                                                   K::NeedsOperator, K::Paused, K::JobStoreBlocked, K::Paused}))
        << h.events.dump();
    EXPECT_EQ(h.events.last(K::Paused).message, "job_store_unavailable");
    ASSERT_EQ(h.jobFolders(h.work()).size(), 1u);
    const auto staged = core::readJobStoreRecord(h.jobFolders(h.work())[0]);
    ASSERT_TRUE(staged);
    EXPECT_EQ(staged->reasonCode, "ambiguous_post_mutation") << "the classification is kept in work";

    failing = false;
    EXPECT_EQ(h.bridge.inspectJobStore().status, 0);
    EXPECT_TRUE(h.jobFolders(h.work()).empty());
    ASSERT_EQ(h.jobFolders(h.recovery()).size(), 1u);
    const auto record = core::readJobStoreRecord(h.jobFolders(h.recovery())[0]);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->reasonCode, "ambiguous_post_mutation");
    EXPECT_EQ(h.processor.calls(), 1);
}

TEST(FolderBridgeStore, ResultFileNamesNeverOverwriteAnEarlierAnswer) {
    struct Row {
        const char* outFileMode;
        const char* expected;
    };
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
        EXPECT_EQ(h.events.last(K::JobStarted).path, row.expected);
    }
}

}  // namespace
}  // namespace zlv::bridge_test
