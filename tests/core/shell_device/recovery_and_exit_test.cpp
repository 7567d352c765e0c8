// The automatic resolution of preserved jobs, the exit guard, the
// unfinished-jobs list and its moves, on a scratch job store.

#include "tests/core/shell_device/shell_on_sim.h"

#include <condition_variable>
#include <mutex>

#include "core/jobstore/input_names.h"
#include "core/jobstore/job_store.h"
#include "ui/text_catalog.h"
#include "ui/text_format.h"
#include "device/datecs/command_catalog.h"

namespace shell_sim_test {
namespace {

using zlv::shell::ExitDecisionKind;
namespace ui = zlv::ui;

TEST_F(ShellOnSim, ClosedVerdictMovesTheBlockingJobAndMarksTheOther) {
    // 48 stopped with a possible open receipt: closed now means it never
    // completed, so it goes to Error. 56 with a lost answer: a closed
    // receipt may be this very sale, so it only learns "closed, outcome unknown".
    addRecoveryJob("job-11-1", "a.inp", WaitingReason::FailureAfterPossibleOpenReceipt, "48", "E1");
    addRecoveryJob("job-12-1", "b.inp", WaitingReason::AmbiguousPostMutation, "56", "E1");
    addRecoveryJob("job-13-1", "c.inp", WaitingReason::FailureAfterPossibleOpenReceipt, "48", "E2");

    // The verdict speaks for register E1 only. The three jobs cover the three outcomes: one is
    // moved, one only gets a new lifecycle state, and the one that belongs to E2 stays as it was.
    actions.autoResolveRecoveryJobs("E1", zlv::app::PreservedReceiptVerdict::NoOpenReceipt);

    EXPECT_TRUE(logged("recovery auto-resolved to error: job-11-1 moved"));
    EXPECT_EQ(filesIn(error()), (std::vector<std::string>{"a.inp"}));
    EXPECT_FALSE(fs::exists(recovery() / "job-11-1"));
    // The record is asserted before it is dereferenced on the next line, so a job that vanished
    // ends the test with a plain failure.
    ASSERT_TRUE(record("job-12-1"));
    EXPECT_EQ(record("job-12-1")->lifecycleState, JobLifecycleState::ClosedOutcomeUnknown);
    EXPECT_TRUE(fs::exists(recovery() / "job-12-1" / "b.inp"));
    ASSERT_TRUE(record("job-13-1"));  // another register's job is not touched
    EXPECT_EQ(record("job-13-1")->lifecycleState, JobLifecycleState::Unverified);
    EXPECT_TRUE(fx.notices.empty());
    // Jobs 12 and 13 still count as unresolved. Learning "closed, outcome unknown" does not settle
    // a job; only the move to Error takes it out of the count.
    EXPECT_EQ(model.unresolvedRecoveryCount, 2);
}

TEST_F(ShellOnSim, NothingIsResolvedWithoutAProvenStateOfTheRightRegister) {
    addRecoveryJob("job-11-1", "a.inp", WaitingReason::FailureAfterPossibleOpenReceipt, "48", "E1");
    // The record is compared byte by byte below, so any rewritten field would be noticed, not just
    // a changed lifecycle state.
    const std::string before = zlv::test::readFileBytes(recovery() / "job-11-1" / "job.meta");
    // Each case lacks one thing that a resolution needs: the right register, a check that was
    // made, or a register identity to match the jobs against. The last case has a closed verdict,
    // which is still worth nothing without the identity.
    struct Case {
        const char* name;
        const char* ecc;
        zlv::app::PreservedReceiptVerdict verdict;
    } cases[] = {{"device mismatch", "E1", zlv::app::PreservedReceiptVerdict::DeviceMismatch},
                 {"no check", "E1", zlv::app::PreservedReceiptVerdict::NotChecked},
                 {"empty ecc", "", zlv::app::PreservedReceiptVerdict::NoOpenReceipt}};
    for (const Case& c : cases) {
        EXPECT_TRUE(zlv::shell::buildRecoveryEntries(dir.path(), error(), c.ecc, c.verdict).empty()) << c.name;
        actions.autoResolveRecoveryJobs(c.ecc, c.verdict);
        EXPECT_EQ(zlv::test::readFileBytes(recovery() / "job-11-1" / "job.meta"), before) << c.name;
        EXPECT_TRUE(filesIn(error()).empty()) << c.name;
    }
    // A failed identity read only marks the register's jobs unreachable.
    const auto entries = zlv::shell::buildRecoveryEntries(dir.path(), error(), "E1",
                                                          zlv::app::PreservedReceiptVerdict::IdentityUnavailable);
    ASSERT_EQ(entries.size(), 1u);
    // The entry reports a written state and not a move, and the error folder stays empty: an
    // unreachable register proves nothing about the receipt.
    EXPECT_EQ(entries[0].kind, zlv::shell::RecoveryEntryKind::LifecycleStateWritten);
    EXPECT_EQ(record("job-11-1")->lifecycleState, JobLifecycleState::DeviceUnreachable);
    EXPECT_TRUE(filesIn(error()).empty());
}

TEST_F(ShellOnSim, AFailedStateWriteIsLoggedAndRaisesABalloon) {
    addRecoveryJob("job-12-1", "b.inp", WaitingReason::AmbiguousPostMutation, "56", "E1");
    // The record's folder is a file now: the write cannot succeed.
    fs::remove_all(recovery() / "job-12-1");
    zlv::test::writeFileBytes(recovery() / "job-12-1", "x");
    const auto entries =
        zlv::shell::buildRecoveryEntries(dir.path(), error(), "E1", zlv::app::PreservedReceiptVerdict::ReceiptOpen);
    EXPECT_TRUE(entries.empty());  // nothing readable: nothing to resolve
    // The plain file has to go first, because the job's folder is created again under the same
    // name.
    fs::remove(recovery() / "job-12-1");

    addRecoveryJob("job-12-1", "b.inp", WaitingReason::AmbiguousPostMutation, "56", "E1");
    zlv::bridge_test::FaultyJobStoreFs faulty;
    // Only writes of job.meta fail. The record can still be read, so the job is found and the
    // verdict applied, and the failure comes exactly at the state write.
    faulty.failWrite = [](const fs::path& p) { return p.filename() == "job.meta"; };
    env.fs = &faulty;
    actions.autoResolveRecoveryJobs("E1", zlv::app::PreservedReceiptVerdict::ReceiptOpen);
    EXPECT_TRUE(logged("recovery state write failed: job-12-1"));
    ASSERT_EQ(fx.notices.size(), 1u);
    // The notice has to name the store's root folder, so that the operator can tell where the
    // write failed.
    EXPECT_NE(fx.notices[0].find(zlv::core::utf8ToWide(zlv::core::pathToUtf8(dir.path()))), std::u16string::npos);
}

// ---- Exit guard ---------------------------------------------------------------------

TEST_F(ShellOnSim, ExitGuardKinds) {
    addRecoveryJob("job-15-1", "o.inp", WaitingReason::FailureAfterPossibleOpenReceipt, "48", "E1", "17",
                   JobLifecycleState::ReceiptOpen);
    model.status.device.deviceEcc = "E1";

    // A Windows shutdown ends at once, even with a receipt open and a job running.
    model.shutdownPending = true;
    // Three conditions that matter to the guard are now set together: a stored job with its
    // receipt open, an open verdict and a running job. The exit still passes without a box, so the
    // shutdown flag has to be looked at before them.
    model.preservedCheckVerdict = zlv::app::PreservedReceiptVerdict::ReceiptOpen;
    model.status.jobInProgress = true;
    EXPECT_TRUE(actions.confirmExitAllowed());
    EXPECT_TRUE(fx.boxes.empty());
    model.shutdownPending = false;

    // Receipt open on this register: refused, naming the slip.
    fx.answers = {1};
    // The job is still marked as running here, yet the box is the one about the open receipt. That
    // refusal therefore comes before the question about the running job.
    EXPECT_FALSE(actions.confirmExitAllowed());
    ASSERT_FALSE(fx.boxes.empty());
    EXPECT_EQ(fx.boxes[0].title, ui::uiText(84, "en"));
    EXPECT_EQ(fx.boxes[0].text, ui::formatNamedPlaceholders(ui::uiText(85, "en"), {{u"slip", u"17"}}));
    EXPECT_TRUE(logged("exit refused: possible open receipt slip 17"));
    EXPECT_TRUE(model.recoveryCardShown);

    // Without the proven open state the same job does not block: the running job decides.
    checkedNow(zlv::app::PreservedReceiptVerdict::NoOpenReceipt);
    fx.boxes.clear();
    fx.answers = {2};  // Cancel
    EXPECT_FALSE(actions.confirmExitAllowed());
    ASSERT_EQ(fx.boxes.size(), 1u);
    EXPECT_EQ(fx.boxes[0].text, ui::uiText(81, "en"));
    ASSERT_EQ(fx.boxes[0].buttons.size(), 3u);
    // Waiting for the job is both the first button and the default one, so confirming without
    // choosing never cuts a job short.
    EXPECT_EQ(fx.boxes[0].buttons[0].resultId, zlv::shell::kExitWaitForJob);
    EXPECT_TRUE(fx.boxes[0].buttons[0].isDefault);

    fx.answers = {6};  // Exit now
    EXPECT_TRUE(actions.confirmExitAllowed());

    // Armed and idle: one question.
    model.status.jobInProgress = false;
    model.status.armed = true;
    fx.boxes.clear();
    fx.answers = {7};
    EXPECT_FALSE(actions.confirmExitAllowed());
    fx.answers = {6};
    EXPECT_TRUE(actions.confirmExitAllowed());
    // Each of the two calls asked exactly once: the first was declined with 7, the second accepted
    // with 6.
    EXPECT_EQ(fx.boxes.size(), 2u);
    EXPECT_EQ(fx.boxes[0].text, ui::uiText(80, "en"));

    // Stopped and idle: no question.
    model.status.armed = false;
    fx.boxes.clear();
    // exitDecision gives the guard's verdict without showing anything, while confirmExitAllowed
    // turns it into questions. Both are checked, because an allowed exit must not open a box
    // either.
    EXPECT_EQ(actions.exitDecision(), ExitDecisionKind::Allowed);
    EXPECT_TRUE(actions.confirmExitAllowed());
    EXPECT_TRUE(fx.boxes.empty());
}

TEST_F(ShellOnSim, WaitForTheCurrentJobThenExitWhenItEnds) {
    model.status.armed = true;
    model.status.jobInProgress = true;
    fx.answers = {zlv::shell::kExitWaitForJob};
    // Choosing to wait still returns false, because the window must not close yet. The wish is
    // kept in exitAfterJob, and nothing is destroyed until the job's end is reported.
    EXPECT_FALSE(actions.confirmExitAllowed());
    EXPECT_EQ(pauses, 1);
    EXPECT_TRUE(model.exitAfterJob);
    EXPECT_TRUE(logged("exit deferred until current job finishes"));
    EXPECT_EQ(fx.destroyCalls, 0);

    // The job ends: the bridge event handler asks the guard again and
    // nothing else stands in the way.
    fx.boxes.clear();
    zlv::app::BridgeEvent finished;
    finished.kind = zlv::app::BridgeEventKind::JobFinished;
    finished.fileName = "sale.inp";
    // The handler has to clear jobInProgress before it asks the guard again. With the flag still
    // set, the guard would put the question about the running job a second time.
    model.handleBridgeEvent(finished);
    EXPECT_FALSE(model.status.jobInProgress);
    // The deferred exit is used up once. If the flag stayed set, the next finished job would ask
    // for the window's destruction again, which the last lines of this test rule out.
    EXPECT_FALSE(model.exitAfterJob);
    EXPECT_TRUE(fx.boxes.empty());
    EXPECT_EQ(fx.destroyCalls, 1);

    // Without a deferred exit the end of a job changes nothing.
    model.handleBridgeEvent(finished);
    EXPECT_EQ(fx.destroyCalls, 1);
}

TEST_F(ShellOnSim, AnUncheckedPreservedJobAsksBeforeExit) {
    addRecoveryJob("job-11-1", "a.inp", WaitingReason::AmbiguousPostMutation, "56", "E1");
    fx.answers = {zlv::shell::kExitKeepingJob};
    // Keeping the job lets the exit through without asking the register. The job stays in the
    // store, so the second call below finds the same situation and asks again.
    EXPECT_TRUE(actions.confirmExitAllowed());
    EXPECT_TRUE(logged("exit preserving waiting-job; no receipt check; no mutation"));
    ASSERT_EQ(fx.boxes.size(), 1u);
    EXPECT_EQ(fx.boxes[0].title, ui::uiText(575, "en"));

    fx.answers = {2};
    EXPECT_FALSE(actions.confirmExitAllowed());
    EXPECT_TRUE(model.recoveryCardShown);
    // Once the receipt state was looked at, the question is not asked again.
    checkedNow(zlv::app::PreservedReceiptVerdict::Undetermined);
    fx.boxes.clear();
    // Undetermined proves nothing about the receipt, but it is enough here. This question depends
    // on whether the state was looked at, not on what was found.
    EXPECT_TRUE(actions.confirmExitAllowed());
    EXPECT_TRUE(fx.boxes.empty());
}

// ---- Unfinished jobs ------------------------------------------------------------------

TEST_F(ShellOnSim, ClaimNamesAndTheWaitingJobsEntry) {
    zlv::test::writeFileBytes(input() / ".zlv.processing", "x");
    zlv::test::writeFileBytes(input() / "sale.inp.zlv.processing", "x");
    zlv::test::writeFileBytes(input() / "upper.inp.ZLV.PROCESSING", "x");
    zlv::test::writeFileBytes(
        input() / "Zelvane.waiting-job",
        "originalInputName=sale.inp\nclaimPath=" + zlv::core::pathToUtf8(input() / "sale.inp.zlv.processing") +
            "\ndatecsCommandCode=49\nslipNumber=12\n");
    actions.refreshUnfinishedJobs();
    // Three files lie in the folder but two are listed. The suffix is matched with its exact case,
    // so "upper.inp.ZLV.PROCESSING" is not taken for a claim.
    ASSERT_EQ(model.unfinishedJobs.size(), 2u);
    EXPECT_EQ(model.staleClaimCount, 2);
    // This file name is nothing but the suffix. Cutting the suffix off would leave an empty name,
    // so the whole name is kept.
    EXPECT_EQ(model.unfinishedJobs[0].originalInputName, ".zlv.processing");
    EXPECT_FALSE(model.unfinishedJobs[0].matchesWaitingJob);
    EXPECT_EQ(model.unfinishedJobs[1].originalInputName, "sale.inp");
    // The record's claimPath names this one file, so only this entry matches and takes over the
    // slip number 12 and the command code 49. The other claim gets nothing from the record.
    EXPECT_TRUE(model.unfinishedJobs[1].matchesWaitingJob);
    EXPECT_EQ(model.unfinishedJobs[1].slipNumber, "12");
    EXPECT_EQ(model.unfinishedJobs[1].datecsCommandCode, "49");
}

TEST_F(ShellOnSim, AStaleClaimMovesToErrorOnlyWhenTheOperatorSaysSo) {
    zlv::test::writeFileBytes(input() / "sale.inp.zlv.processing", "x");
    actions.refreshUnfinishedJobs();
    ASSERT_EQ(model.unfinishedJobs.size(), 1u);

    fx.answers = {7};
    actions.moveStaleClaimEntryToError(0);
    EXPECT_TRUE(fs::exists(input() / "sale.inp.zlv.processing"));
    // Declining leaves no trace: the file stays where it is and no event goes out.
    EXPECT_TRUE(raised.empty());

    fx.answers = {6};
    actions.moveStaleClaimEntryToError(0);
    // The file arrives under its original name, without the claim suffix.
    EXPECT_EQ(filesIn(error()), (std::vector<std::string>{"sale.inp"}));
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].kind, zlv::app::BridgeEventKind::MovedToError);
    EXPECT_EQ(raised[0].message, "operator moved stale claim to error folder");
    EXPECT_TRUE(model.unfinishedJobs.empty());

    // An index from a list drawn before it changed does nothing.
    actions.moveStaleClaimEntryToError(5);
}

TEST_F(ShellOnSim, TheIndicatorShowsALegacyClaimOnceTheStoreHasTakenItIn) {
    // The store's scan takes a legacy claim into its recovery area; the
    // indicator then shows the job on the card, the list still names it,
    // and a move from the list takes its record along.
    zlv::test::writeFileBytes(input() / "sale.inp.zlv.processing", "x");
    actions.onUnfinishedJobsIndicator();
    ASSERT_TRUE(model.recoveryCardShown);
    EXPECT_EQ(actions.recoveryCardModel().inputName, "sale.inp");
    ASSERT_EQ(model.unfinishedJobs.size(), 1u);
    EXPECT_EQ(model.unfinishedJobs[0].originalInputName, "sale.inp");
    EXPECT_EQ(model.unresolvedRecoveryCount, 1);
    fx.answers = {6};
    actions.onUnfinishedJobEntry(0);
    // The question says what the move means, and No is its default.
    ASSERT_EQ(fx.boxes.size(), 1u);
    EXPECT_EQ(fx.boxes[0].text, ui::formatNamedPlaceholders(ui::uiText(729, "en"), {{u"file", u"sale.inp"}}));
    ASSERT_EQ(fx.boxes[0].buttons.size(), 2u);
    // The default is looked up through defaultButtonIndex rather than by position, so the check
    // holds in whatever order the two buttons stand.
    EXPECT_EQ(fx.boxes[0].buttons[fx.boxes[0].defaultButtonIndex()].resultId, ui::kMessageBoxNo);
    EXPECT_EQ(filesIn(error()), (std::vector<std::string>{"sale.inp"}));
    EXPECT_TRUE(filesIn(recovery()).empty());
    EXPECT_TRUE(model.unfinishedJobs.empty());
    EXPECT_FALSE(model.unfinishedJobsListShown);
}

TEST_F(ShellOnSim, AFailedStaleMoveKeepsTheEntryAndSaysWhy) {
    zlv::test::writeFileBytes(input() / "sale.inp.zlv.processing", "x");
    zlv::bridge_test::FaultyJobStoreFs faulty;
    // Both kinds of move are made to fail, so falling back from the one that never replaces a file
    // to the plain one cannot rescue the operation.
    faulty.failMoveNoReplace = [](const fs::path&) { return true; };
    faulty.failMove = faulty.failMoveNoReplace;
    env.fs = &faulty;
    actions.refreshUnfinishedJobs();
    fx.answers = {6};
    actions.moveStaleClaimEntryToError(0);
    EXPECT_EQ(model.unfinishedJobs.size(), 1u);
    // rfind with position 0 is a "starts with" test: the notice has to begin with text 574, and
    // whatever follows it is left open.
    EXPECT_EQ(model.unfinishedJobsNotice.rfind(ui::uiText(574, "en"), 0), 0u);
    ASSERT_EQ(raised.size(), 1u);
    // The event must not claim a move. CleanupIncomplete is raised instead of MovedToError, and
    // the claim is still in the input folder.
    EXPECT_EQ(raised[0].kind, zlv::app::BridgeEventKind::CleanupIncomplete);
    EXPECT_TRUE(fs::exists(input() / "sale.inp.zlv.processing"));
}

TEST_F(ShellOnSim, AStoreJobInTheListLeavesWithItsRecord) {
    addRecoveryJob("job-16-1", "z.inp", WaitingReason::ZReportRequired, "48", "E1");
    model.bridge.scanStaleProcessingFiles(false);
    actions.refreshUnfinishedJobs();
    ASSERT_EQ(model.unfinishedJobs.size(), 1u);
    // A job that waits for a Z report is not one for the recovery card, so the click on its entry
    // below leads straight to the move question.
    EXPECT_FALSE(actions.entryNeedsRecoveryCard(model.unfinishedJobs[0]));
    fx.answers = {6};
    actions.onUnfinishedJobEntry(0);
    EXPECT_EQ(filesIn(error()), (std::vector<std::string>{"z.inp"}));
    EXPECT_FALSE(fs::exists(recovery() / "job-16-1"));
    EXPECT_EQ(model.unresolvedRecoveryCount, 0);
}

TEST_F(ShellOnSim, APreservedJobMovesFromTheCardOnlyAfterAClosedVerdict) {
    addRecoveryJob("job-11-1", "a.inp", WaitingReason::AmbiguousPostMutation, "56", "E1");
    model.status.device.deviceEcc = "E1";
    actions.showUnfinishedJobs();
    EXPECT_TRUE(model.recoveryCardShown);
    EXPECT_TRUE(actions.recoveryCardModel().visible);

    for (const zlv::app::PreservedReceiptVerdict verdict :
         {zlv::app::PreservedReceiptVerdict::NotChecked, zlv::app::PreservedReceiptVerdict::ReceiptOpen,
          zlv::app::PreservedReceiptVerdict::Undetermined}) {
        // With these three verdicts the move is turned down before any question is put, so the
        // list of boxes stays empty and no answer has to be prepared.
        checkedNow(verdict);
        actions.movePreservedJobToError(true);
        EXPECT_TRUE(fx.boxes.empty()) << static_cast<int>(verdict);
    }
    checkedNow(zlv::app::PreservedReceiptVerdict::NoOpenReceipt);
    fx.answers = {7};
    actions.movePreservedJobToError(true);
    EXPECT_TRUE(fs::exists(recovery() / "job-11-1"));
    fx.answers = {6};
    actions.movePreservedJobToError(true);
    EXPECT_EQ(filesIn(error()), (std::vector<std::string>{"a.inp"}));
    EXPECT_TRUE(logged("operator moved preserved job to error folder (a.inp)"));
    EXPECT_FALSE(model.recoveryCardShown);
    // The verdict belonged to the job that has just left. Were it kept, it would unlock the move
    // of the next preserved job without any check of its own.
    EXPECT_EQ(model.preservedCheckVerdict, zlv::app::PreservedReceiptVerdict::NotChecked);
    // Five moves were tried: three were turned down, one was declined and one was carried out. The
    // counter stands at one.
    EXPECT_EQ(starts, 1);
}

// ---- Logs folder ------------------------------------------------------------------------

TEST_F(ShellOnSim, OpenLogsShowsOnlyAnExistingFolder) {
    zlv::test::writeFileBytes(dir / "tool.exe", "MZ");
    model.log.useFolderUnchecked(dir / "applog");
    fs::create_directories(dir / "applog");
    // The first two cases are usable folders, given as a full path and as a name relative to the
    // test folder. The other three are an existing file, a bare program name and an empty setting;
    // for each of them the folder of the application log is opened instead, so a setting can never
    // start a program.
    struct Case {
        std::string logFolder;
        fs::path opened;
    } cases[] = {
        {zlv::core::pathToUtf8(dir / "logs"), dir / "logs"},
        {"logs", (dir / "logs").lexically_normal()},
        {zlv::core::pathToUtf8(dir / "tool.exe"), model.log.logFilePath().parent_path()},
        {"calc.exe", model.log.logFilePath().parent_path()},
        {"", model.log.logFilePath().parent_path()},
    };
    for (const Case& c : cases) {
        model.settings.logFolder = c.logFolder;
        fx.openedFolders.clear();
        actions.openLogsFolder();
        ASSERT_EQ(fx.openedFolders.size(), 1u) << c.logFolder;
        EXPECT_EQ(fx.openedFolders[0], c.opened) << c.logFolder;
    }

    // No folder to show: nothing goes to the shell, and the operator is told
    // which folder is missing.
    fs::remove_all(dir / "applog");
    // The fallback folder was removed just above, so neither the configured folder nor the
    // application log's folder exists now. The box names the configured one, since that is the
    // setting the operator can correct.
    model.settings.logFolder = zlv::core::pathToUtf8(dir / "gone");
    fx.openedFolders.clear();
    fx.boxes.clear();
    fx.answers = {1};
    actions.openLogsFolder();
    EXPECT_TRUE(fx.openedFolders.empty());
    ASSERT_EQ(fx.boxes.size(), 1u);
    EXPECT_EQ(fx.boxes[0].text,
              u"The log folder is unavailable:\n" + zlv::core::utf8ToWide(zlv::core::pathToUtf8(dir / "gone")));
}

}  // namespace
}  // namespace shell_sim_test

namespace shell_sim_test {
namespace {

// The bridge runs a 72-hour job again from the recovery area while the
// list still shows that job: a click on it must not move the file.
TEST_F(ShellOnSim, TheFileOfTheJobInProgressIsNeverMoved) {
    addRecoveryJob("job-14-1", "m.inp", WaitingReason::MevBlocked72h, "48", "E1");
    model.bridge.scanStaleProcessingFiles(false);
    actions.refreshUnfinishedJobs();
    ASSERT_EQ(model.unfinishedJobs.size(), 1u);

    std::mutex m;
    std::condition_variable cv;
    bool entered = false;
    bool release = false;
    zlv::bridge_test::ScriptedProcessor processor(clock);
    // The script signals that the job has begun and then holds it until the test lets go. This
    // keeps the job active for as long as the click is tried, without relying on timing.
    processor.setScript([&](const zlv::core::RealJobRequest&, int) {
        std::unique_lock<std::mutex> l(m);
        entered = true;
        cv.notify_all();
        cv.wait(l, [&] { return release; });
        return zlv::bridge_test::ScriptedProcessor::status(zlv::core::RealJobFinalStatus::Unknown, "still unknown");
    });
    model.bridge.setJobProcessor(&processor);
    model.bridge.startWorker();
    model.bridge.requestRecoveryPass();
    {
        std::unique_lock<std::mutex> l(m);
        // The predicate is needed as well as the signal: if the worker entered the script before
        // this wait began, the notification is already gone, but the flag still shows it.
        cv.wait(l, [&] { return entered; });
    }
    EXPECT_TRUE(model.bridge.isActiveJobPath(model.unfinishedJobs[0].claimPath));
    // The answer that would accept the move is prepared on purpose. If the question were asked
    // after all, the file would move and the checks below would fail.
    fx.answers = {6};
    actions.moveStaleClaimEntryToError(0);
    EXPECT_TRUE(fx.boxes.empty());  // refused before any question
    EXPECT_EQ(model.unfinishedJobsNotice, zlv::ui::uiText(229, "en"));
    EXPECT_TRUE(filesIn(error()).empty());
    {
        std::lock_guard<std::mutex> l(m);
        release = true;
    }
    cv.notify_all();
    // The worker has to be joined before this function returns, because the script and the
    // processor use the mutex, the flags and the condition variable that live on this stack frame.
    model.bridge.requestStop();
    model.bridge.joinWorker();
    // Once the worker is gone the path is no longer held as active, so the refusal lasts only as
    // long as the job runs.
    EXPECT_FALSE(model.bridge.isActiveJobPath(model.unfinishedJobs[0].claimPath));
}

}  // namespace
}  // namespace shell_sim_test
