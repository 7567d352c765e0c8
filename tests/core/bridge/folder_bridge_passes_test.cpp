// What the worker's passes do besides one job: stability of input files,
// the names that are never claimed, the pre-mutation retry timeline, queued
// commands between jobs, finalisation failures and the operator's re-run of
// a job blocked by the register's 72-hour tax-link block.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "core/jobstore/job_record.h"
#include "tests/core/bridge/bridge_harness.h"

namespace zlv::bridge_test {
namespace {

using K = BridgeEventKind;
using app::QueuedDeviceCommandKind;
using app::QueuedDeviceCommandSubmitDisposition;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Three checks must agree before the claim. At 200 ms apart they could be done by 400 ms, yet
// nothing is claimed after four steps of 200 ms, so it is the longer poll interval that spaces the
// checks here, not the stability delay.
TEST(FolderBridgePasses, FileIsClaimedOnlyAfterEnoughUnchangedChecks) {
    BridgeHarness h;
    h.settings.stableFileChecks = 3;
    h.settings.stableFileDelayMs = 200;
    h.drop("a.txt");
    h.start();
    // One check per pass; the next pass comes pollIntervalMs later and at
    // least stableFileDelayMs after the check before.
    for (int i = 0; i < 4; ++i) h.step(milliseconds(200));
    EXPECT_EQ(h.processor.calls(), 0);
    EXPECT_FALSE(h.events.has(K::FileStable));
    ASSERT_TRUE(h.stepUntilEvent(K::SourceDeleted, 20)) << h.events.dump();
    // The file is looked at several times before it counts as stable, but it is announced once: a
    // repeated check of the same waiting file raises no second notice.
    EXPECT_EQ(h.events.count(K::FileDetected), 1u);
}

TEST(FolderBridgePasses, ABacklogIsCheckedTogetherWithOneWaitPerPass) {
    // Passes every 100 ms, checks at least 200 ms apart: a file seen at 0 is
    // checked again at 200 and 400, however many files wait with it.
    for (const int files : {1, 40}) {
        SCOPED_TRACE(files);
        BridgeHarness h;
        h.settings.stableFileChecks = 3;
        h.settings.stableFileDelayMs = 200;
        h.settings.pollIntervalMs = 100;
        // Starting at 1000 keeps the numbers four digits wide, so name order and numeric order
        // agree for the 40 files.
        for (int i = 0; i < files; ++i) h.drop("f" + std::to_string(1000 + i) + ".txt");
        // The time is taken before the worker starts, so it is the zero point of the first check
        // and the call times below can be compared exactly.
        const auto start = h.clock.steadyNow();
        h.start();
        // The clock moves 50 ms at a time, half the poll interval, so a call time is not blurred
        // by a step that jumps over a pass.
        ASSERT_TRUE(h.stepUntil([&] { return h.processor.calls() == files; }, 20, milliseconds(50))) << h.events.dump();
        const auto times = h.processor.callTimes();
        // Checks at 0, 200 and 400 ms make three. The first and the last call carry the same time
        // because the clock stands still while the backlog is worked off; a separate 200 ms wait
        // for each of 40 files would push the last one seconds later.
        EXPECT_EQ(times.front() - start, milliseconds(400));
        EXPECT_EQ(times.back() - start, milliseconds(400)) << "the whole backlog in the third pass";
        EXPECT_EQ(h.events.count(K::FileDetected), static_cast<std::size_t>(files));
    }
}

TEST(FolderBridgePasses, GrowingFileWaitsUntilItStopsChanging) {
    BridgeHarness h;
    h.settings.stableFileChecks = 2;
    h.drop("a.txt", "S");
    h.start();
    std::string text = "S";
    for (int i = 0; i < 6; ++i) {
        // Settling first lets the worker finish its pass and go back to waiting, so the write
        // falls between two passes. The clock moves after the write, which means the next pass
        // finds the longer text: 2 bytes in the first round, 7 in the last.
        h.settle();
        text += "x";
        test::writeFileBytes(h.input() / "a.txt", text);
        h.clock.advance(milliseconds(500));
    }
    // This pass sees the 7 bytes for the first time. Two unchanged checks are needed, so the file
    // is still not claimed although the writing is over; the steps that follow supply the second
    // check.
    h.settle();
    EXPECT_EQ(h.processor.calls(), 0) << h.events.dump();
    ASSERT_TRUE(h.stepUntilEvent(K::SourceDeleted, 10)) << h.events.dump();
}

TEST(FolderBridgePasses, FileHeldOpenByItsWriterIsNotClaimed) {
    BridgeHarness h;
    // The flag is atomic because the worker reads it through the store hook while the test thread
    // changes it.
    std::atomic<bool> held{true};
    h.store.failExclusiveOpen = [&held](const fs::path& p) { return held && p.filename() == "a.txt"; };
    h.drop("a.txt");
    h.start();
    for (int i = 0; i < 5; ++i) h.step();
    EXPECT_EQ(h.processor.calls(), 0);
    h.settle();
    held = false;  // the worker waits on the clock now
    ASSERT_TRUE(h.stepUntilEvent(K::SourceDeleted, 10)) << h.events.dump();
}

TEST(FolderBridgePasses, OnlyMatchingJobFilesAreClaimedInNameOrder) {
    for (const char* mask : {"*.txt", "*"}) {
        SCOPED_TRACE(mask);
        BridgeHarness h;
        h.settings.inputMask = mask;
        // These names are refused even under the mask "*". The hidden file also fits "*.txt", so
        // the refusal does not come from the mask alone.
        for (const char* name : {".hidden.txt", "x.tmp", "y.out", "Zelvane.waiting-job", "z.txt.zlv.processing"}) {
            h.drop(name);
        }
        // The files are dropped out of order, so the a, b, c order of the requests must come from
        // sorting and not from the order of arrival.
        h.drop("b.txt");
        h.drop("a.txt");
        h.drop("c.TXT");
        // A directory whose name fits both masks must not be taken for a job file.
        fs::create_directories(h.input() / "folder.txt");
        h.start();
        // The mask is matched with regard to case: c.TXT is claimed under "*" but not under
        // "*.txt", hence three files against two.
        const std::size_t expected = std::string(mask) == "*" ? 3 : 2;
        ASSERT_TRUE(h.stepUntil([&] { return h.events.count(K::SourceDeleted) == expected; }, 20)) << h.events.dump();
        // Further passes after the expected number of jobs give a wrongly accepted name the chance
        // to show up in the list.
        for (int i = 0; i < 3; ++i) h.step();
        std::vector<std::string> names;
        for (const auto& r : h.processor.requests()) names.push_back(r.originalInputName);
        if (expected == 3) {
            EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt", "c.TXT"}));
        } else {
            EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt"}));
        }
    }
}

TEST(FolderBridgePasses, LostRegisterIsRetriedAfter5_15_30_60_60Seconds) {
    BridgeHarness h;
    h.processor.setScript([](const RealJobRequest& req, int call) {
        // Calls 0 to 4 fail and call 5 succeeds, which makes six calls with five gaps between
        // them, one for each expected wait.
        if (call < 5) return ScriptedProcessor::status(RealJobFinalStatus::IdentityFailed, "no answer to 90");
        return ScriptedProcessor::success(req);
    });
    h.drop("a.txt");
    h.start();
    // One-second steps let the gaps come out in whole seconds. The waits add up to 170 s, well
    // inside the 400 steps allowed.
    ASSERT_TRUE(h.stepUntil([&] { return h.events.has(K::SourceDeleted); }, 400, milliseconds(1000)))
        << h.events.dump();
    const auto times = h.processor.callTimes();
    ASSERT_EQ(times.size(), 6u);
    const std::vector<long> expected = {5, 15, 30, 60, 60};
    for (std::size_t i = 1; i < times.size(); ++i) {
        EXPECT_EQ(std::chrono::duration_cast<seconds>(times[i] - times[i - 1]).count(), expected[i - 1]) << i;
    }
    // The loss of the connection is told once for the whole series, while each wait has its own
    // retry event, numbered from 1 to 5.
    EXPECT_EQ(h.events.count(K::PreMutationConnectionFailed), 1u);
    EXPECT_EQ(h.events.last(K::PreMutationConnectionFailed).message, "no answer to 90");
    std::vector<std::int32_t> attempts;
    for (const auto& e : h.events.all()) {
        if (e.kind == K::PreMutationRetry) attempts.push_back(e.attempt);
    }
    EXPECT_EQ(attempts, (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
    const auto kinds = h.events.jobKinds();
    // The recovery is reported when a later attempt gets through, directly before the job's own
    // finish, so a listener can clear its connection warning first.
    const auto recovered = std::find(kinds.begin(), kinds.end(), K::ConnectionRecovered);
    ASSERT_NE(recovered, kinds.end());
    EXPECT_EQ(*(recovered + 1), K::JobFinished);
}

TEST(FolderBridgePasses, StopEndsARetryWaitWithoutTheClockMoving) {
    BridgeHarness h;
    h.processor.setScript(
        [](const RealJobRequest&, int) { return ScriptedProcessor::status(RealJobFinalStatus::IdentityFailed); });
    h.drop("a.txt");
    h.start();
    // Into the fourth wait, which is 60 s long.
    ASSERT_TRUE(h.stepUntil([&] { return h.events.count(K::PreMutationRetry) == 4; }, 100, milliseconds(1000)));
    h.settle();
    // Ten of the 60 seconds pass, leaving 50, so the wait cannot run out by itself before the
    // stop.
    h.clock.advance(seconds(10));
    h.settle();
    h.bridge.setArmed(false);  // pausing does not end the wait
    // One waiter on the clock shows that the worker is still inside the retry wait after the
    // bridge was disarmed.
    EXPECT_TRUE(h.clock.awaitWaiters(1));
    h.bridge.requestStop();
    h.bridge.joinWorker();  // the stop's notification alone ends the wait
    // The first call and the retries after 5, 15 and 30 s make four. A fifth would mean that the
    // stop had been taken for the end of the wait.
    EXPECT_EQ(h.processor.calls(), 4);
    // Nothing was sent: the job is back in the input folder, not in the store.
    EXPECT_TRUE(h.jobFolders(h.work()).empty());
    EXPECT_TRUE(h.jobFolders(h.recovery()).empty());
    EXPECT_TRUE(fs::exists(h.input() / "a.txt"));
    EXPECT_EQ(h.events.last(K::PreMutationRetry).message,
              "pre-mutation connection retry jobId=" + h.processor.requests()[0].jobId +
                  " attempt=4 waitSeconds=60 connectionError=connection failed mutationStarted=no");
}

TEST(FolderBridgePasses, ZReportIsRefusedWhileAJobRunsAndAnXReportWaitsForIt) {
    BridgeHarness h;
    RecordingExecutor executor(&h.bridge);
    h.bridge.setCommandExecutor(&executor);
    std::vector<QueuedDeviceCommandSubmitDisposition> answers;
    // The commands are submitted from inside the processor, when a job is certain to be running.
    // The test on the call number keeps b.txt's job from submitting them again.
    h.processor.setScript([&](const RealJobRequest& req, int call) {
        if (call == 0) {
            answers.push_back(h.bridge.submitQueuedCommand(QueuedDeviceCommandKind::ZReport));
            answers.push_back(h.bridge.submitQueuedCommand(QueuedDeviceCommandKind::XReport));
        }
        return ScriptedProcessor::success(req);
    });
    h.drop("a.txt");
    h.drop("b.txt");
    h.start();
    ASSERT_TRUE(h.stepUntil([&] { return h.events.count(K::SourceDeleted) == 2; })) << h.events.dump();
    EXPECT_EQ(answers, (std::vector<QueuedDeviceCommandSubmitDisposition>{
                           QueuedDeviceCommandSubmitDisposition::ZReportRefusedWhileJobRuns,
                           QueuedDeviceCommandSubmitDisposition::QueuedBehindJob}));
    {
        // The executor's lists are filled on the worker thread, so they are read under its mutex.
        std::lock_guard<std::mutex> g(executor.m_);
        EXPECT_EQ(executor.kinds, (std::vector<QueuedDeviceCommandKind>{QueuedDeviceCommandKind::XReport}));
        EXPECT_EQ(executor.jobRunningDuring, (std::vector<bool>{false}));
        EXPECT_EQ(executor.stoppedFlags, (std::vector<bool>{false}));
    }
    // The X report ran between the two jobs: after a's disposal, before b's claim.
    std::vector<std::string> order;
    // Keeping three kinds of event reduces the log to the order that matters. For a command
    // outcome the file name field carries the command's name, here x-report.
    for (const auto& e : h.events.all()) {
        if (e.kind == K::SourceDeleted || e.kind == K::QueuedCommandOutcome || e.kind == K::Claimed) {
            order.push_back(app::bridgeEventKindName(e.kind) + ":" + e.fileName);
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Claimed:a.txt", "SourceDeleted:a.txt", "QueuedCommandOutcome:x-report",
                                               "Claimed:b.txt", "SourceDeleted:b.txt"}));
    EXPECT_EQ(h.events.last(K::QueuedCommandOutcome).message, "x_taken");
}

TEST(FolderBridgePasses, QueuedCommandRunsAtOnceOnAnUnarmedBridge) {
    BridgeHarness h;
    RecordingExecutor executor(&h.bridge);
    h.bridge.setCommandExecutor(&executor);
    h.start(false);
    // The worker must be asleep before the submission; otherwise the command could be picked up by
    // a pass already under way and the wake-up would go untested.
    h.settle();
    EXPECT_EQ(h.bridge.submitQueuedCommand(QueuedDeviceCommandKind::CashDrawer),
              QueuedDeviceCommandSubmitDisposition::Queued);
    ASSERT_TRUE(h.events.waitFor(K::QueuedCommandOutcome)) << "woken by the submission, not by the clock";
    std::lock_guard<std::mutex> g(executor.m_);
    // The executor is told that the bridge is stopped because it was started unarmed. In the armed
    // case of the test before, the same flag is false.
    EXPECT_EQ(executor.stoppedFlags, (std::vector<bool>{true}));
}

TEST(FolderBridgePasses, FinalisationFailurePausesAndNothingIsRetried) {
    BridgeHarness h;
    // Two levels above the file must be the work folder, so the fault hits the claimed copy in
    // work/job/a.txt and not a file of that name in the input folder.
    h.store.failRemoveFile = [&](const fs::path& p) {
        return p.filename() == "a.txt" && p.parent_path().parent_path() == h.work();
    };
    h.drop("a.txt");
    h.drop("b.txt");
    h.start();
    ASSERT_TRUE(h.stepUntilEvent(K::CleanupIncomplete)) << h.events.dump();
    for (int i = 0; i < 5; ++i) h.step();
    EXPECT_EQ(h.processor.calls(), 1);
    EXPECT_FALSE(h.bridge.armed());
    const auto paused = h.events.last(K::Paused);
    EXPECT_EQ(paused.message, h.events.last(K::CleanupIncomplete).message);
    EXPECT_NE(paused.message.find(" error="), std::string::npos) << paused.message;
    const auto work = h.jobFolders(h.work());
    ASSERT_EQ(work.size(), 1u);
    const auto record = core::readJobStoreRecord(work[0]);
    ASSERT_TRUE(record);
    // The record already says resolved although the deletion failed. That is what keeps a receipt
    // that was printed from being printed again when the leftover job is found later.
    EXPECT_EQ(record->lifecycleState, core::JobLifecycleState::Resolved);
    EXPECT_EQ(record->currentStage, "fiscal_confirmed");
    EXPECT_TRUE(fs::exists(h.input() / "b.txt"));

    // Armed again by the operator: the next inspection moves the resolved job
    // to recovery and the next file is claimed; the resolved job never runs again.
    h.store.failRemoveFile = nullptr;
    h.bridge.setArmed(true);
    // The failed deletion of a.txt raised no SourceDeleted, so the first such event belongs to
    // b.txt. Two processor calls in all then mean one for each file.
    ASSERT_TRUE(h.stepUntil([&] { return h.events.count(K::SourceDeleted) == 1; })) << h.events.dump();
    EXPECT_EQ(h.processor.calls(), 2);
    EXPECT_EQ(h.processor.requests()[1].originalInputName, "b.txt");
}

// A job file whose move to the archive or the error folder fails: the bridge
// pauses with the input in the store, and the message names the file and
// the move's own reason, not a folder that is fine.
TEST(FolderBridgePasses, AFailedMoveOutOfTheStoreNamesTheFileAndItsReason) {
    struct Case {
        const char* name;
        bool archive;  // a success archived; else a refused job to the error folder
        std::uint32_t code;
    };
    const Case cases[] = {{"archive, access denied", true, 5},
                          {"archive, file in use", true, 32},
                          {"error folder, access denied", false, 5},
                          {"error folder, file in use", false, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BridgeHarness h;
        // The message is compared as text below, so the language is fixed.
        h.settings.uiLanguage = "en";
        if (c.archive) {
            h.settings.successInputAction = core::SuccessInputAction::Archive;
        } else {
            h.processor.setScript([](const RealJobRequest&, int) {
                return ScriptedProcessor::status(RealJobFinalStatus::ValidationFailed, "bad");
            });
        }
        h.store.code = c.code;
        // The hook matches files inside a job folder under work. The claim's move starts in the
        // input folder and is left alone, so the job runs and fails only when its file is to leave
        // the store.
        h.store.failMoveNoReplace = [&](const fs::path& p) { return p.parent_path().parent_path() == h.work(); };
        h.drop("a.txt");
        h.start();
        ASSERT_TRUE(h.stepUntilEvent(K::CleanupIncomplete)) << h.events.dump();
        const std::string message = h.events.last(K::CleanupIncomplete).message;
        EXPECT_EQ(message.rfind("Could not move the file. claimPath=", 0), 0u) << message;
        EXPECT_NE(message.find("a.txt targetPath="), std::string::npos) << message;
        const std::string reason = " error=" + core::jobStoreErrorText(c.code);
        // The size is checked first because the subtraction below is unsigned and would wrap if
        // the message were shorter than the reason. The comparison then demands that the reason
        // ends the message.
        ASSERT_GE(message.size(), reason.size());
        EXPECT_EQ(message.substr(message.size() - reason.size()), reason);
        EXPECT_EQ(h.events.last(K::Paused).message, message);
        EXPECT_FALSE(h.bridge.armed());
        EXPECT_EQ(h.jobFolders(h.work()).size(), 1u);
    }
}

// A result the bridge classifies as mev_blocked_72h: input and identity were fine, and command 48
// came back with a known result code. The flag for a sent mutation command is not set here, unlike
// in the results that end as ambiguous.
RealJobResult mevBlocked() {
    RealJobResult r = ScriptedProcessor::status(RealJobFinalStatus::ExecutionFailed, "tax link blocked");
    r.validationOk = r.identityReadOk = r.executionStarted = true;
    r.hasFailedCommandCode = true;
    r.failedCommandCode = 48;
    r.failedDeviceResultCodeKnown = true;
    r.failedDeviceResultCode = -110210;
    r.outDeviceNumber = "12345678";
    return r;
}

TEST(FolderBridgePasses, CheckAgainRunsTheBlockedJobOnceAndReArms) {
    BridgeHarness h;
    h.processor.setScript(
        [](const RealJobRequest& req, int call) { return call == 0 ? mevBlocked() : ScriptedProcessor::success(req); });
    h.drop("a.txt");
    h.start();
    ASSERT_TRUE(h.stepUntilEvent(K::Paused)) << h.events.dump();
    h.settle();
    EXPECT_EQ(h.events.last(K::NeedsOperator).message, "mev_blocked_72h");
    ASSERT_EQ(h.jobFolders(h.recovery()).size(), 1u);
    // The folder in recovery is named after the job id, which lets the test compare it with the id
    // of the second request.
    const std::string jobId = h.jobFolders(h.recovery())[0].filename().string();
    EXPECT_FALSE(h.bridge.armed());

    // Events up to here belong to the first run; remembering their number lets the re-run be
    // compared as a complete list.
    const std::size_t before = h.events.all().size();
    h.bridge.requestRecoveryPass();
    ASSERT_TRUE(h.stepUntilEvent(K::SourceDeleted)) << h.events.dump();
    h.settle();
    const auto all = h.events.all();
    std::vector<K> rerun;
    for (std::size_t i = before; i < all.size(); ++i) rerun.push_back(all[i].kind);
    // Detection, stability and claim are absent because the job starts from its recovery folder,
    // not from the input folder. Arming comes last, after the input has been disposed of.
    EXPECT_EQ(rerun, (std::vector<K>{K::JobStarted, K::JobFinished, K::FinalizingSuccess, K::SourceDeleted, K::Armed}))
        << h.events.dump();
    EXPECT_EQ(h.events.last(K::Armed).fileName, "a.txt");
    EXPECT_TRUE(h.bridge.armed());
    EXPECT_EQ(h.processor.requests()[1].jobId, jobId) << "the job keeps its id";
    EXPECT_TRUE(h.jobFolders(h.recovery()).empty());

    // With recovery empty a second request has nothing to run, so the number of calls stays at
    // two.
    h.bridge.requestRecoveryPass();
    for (int i = 0; i < 3; ++i) h.step();
    EXPECT_EQ(h.processor.calls(), 2);
}

TEST(FolderBridgePasses, CheckAgainNeverRerunsAResolvedJob) {
    // A re-run whose receipt printed but whose disposal failed: its record
    // says resolved and fiscal_confirmed, and Check again leaves it alone.
    BridgeHarness h;
    h.processor.setScript(
        [](const RealJobRequest& req, int call) { return call == 0 ? mevBlocked() : ScriptedProcessor::success(req); });
    h.drop("a.txt");
    h.start();
    ASSERT_TRUE(h.stepUntilEvent(K::Paused)) << h.events.dump();
    h.settle();
    // The file name alone is matched, since the re-run job lies in recovery and a test for the
    // work folder would miss it.
    h.store.failRemoveFile = [&](const fs::path& p) { return p.filename() == "a.txt"; };
    h.bridge.requestRecoveryPass();
    ASSERT_TRUE(h.stepUntilEvent(K::CleanupIncomplete)) << h.events.dump();
    h.settle();
    const auto kept = h.jobFolders(h.recovery());
    ASSERT_EQ(kept.size(), 1u);
    const auto record = core::readJobStoreRecord(kept[0]);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->lifecycleState, core::JobLifecycleState::Resolved);
    // The reason is still the one that made the job eligible for a re-run, so the resolved state
    // has to be what holds it back.
    EXPECT_EQ(record->reasonCode, "mev_blocked_72h");
    for (int round = 0; round < 3; ++round) {
        h.bridge.requestRecoveryPass();
        for (int i = 0; i < 2; ++i) h.step();
    }
    EXPECT_EQ(h.processor.calls(), 2) << "printed once by the re-run, never again";
}

TEST(FolderBridgePasses, StaleScanCountsUnfinishedRecoveryJobs) {
    BridgeHarness h;
    int call = 0;
    h.processor.setScript([&](const RealJobRequest& req, int) {
        // Both a.txt and b.txt end blocked, which leaves two unfinished jobs in recovery.
        ++call;
        return call <= 2 ? mevBlocked() : ScriptedProcessor::success(req);
    });
    h.drop("a.txt");
    h.start();
    ASSERT_TRUE(h.stepUntilEvent(K::Paused));
    h.settle();
    h.drop("b.txt");
    // The first blocked job paused the bridge, so it must be armed again before b.txt can be
    // claimed.
    h.bridge.setArmed(true);
    ASSERT_TRUE(h.stepUntil([&] { return h.events.count(K::NeedsOperator) == 2; })) << h.events.dump();
    h.settle();
    h.bridge.scanStaleProcessingFiles(true);
    EXPECT_EQ(h.bridge.staleCount(), 2);
    EXPECT_EQ(h.events.last(K::StaleProcessingFiles).message, "stale processing files: 2");
}

}  // namespace
}  // namespace zlv::bridge_test
