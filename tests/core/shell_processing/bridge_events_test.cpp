// The folder bridge's events through the shell model, with the real job
// pipeline on the simulated register: a whole job (counters, last job line,
// tray tip), the register refusing a receipt (Z report, the tax link's
// 72-hour block and its empty data), and the pause reasons.

#include "tests/core/shell_processing/processing_harness.h"

#include "core/shell/main_window_texts.h"
#include "core/shell/recovery_card.h"
#include "core/shell/tray_icon.h"
#include "core/util/text.h"
#include "device/datecs/operator_incidents.h"
#include "ui/text_catalog.h"

namespace zlv::shell::processing_test {
namespace {

using K = BridgeEventKind;

// Two ways of testing share this fixture. Some tests arm the model, start the worker, drop an
// example file and wait with stepUntil for the bridge's own events. Others build a BridgeEvent by
// hand and pass it to model.handleBridgeEvent with no worker started, which fixes the order and
// content of the events exactly.
class JobsThroughTheShell : public ShellOnRegister {
protected:
    // Arming comes before the worker, so a start that was refused never gets one. The ASSERT ends
    // this helper alone, not the calling test, which then runs on and fails at its own first wait.
    void armAndStart() {
        model.startProcessing(false);
        ASSERT_TRUE(model.status.armed) << model.blockReasonCode;
        startWorker();
    }
    // True from the first event of this kind onwards, so it cannot tell a second job from the
    // first. Tests that run several jobs compare counts taken before and after instead.
    bool eventSeen(K kind) { return events.has(kind); }
};

TEST_F(JobsThroughTheShell, AWholeJobUpdatesCountersLastJobAndTip) {
    armAndStart();
    dropExample("cash_sale_units.inp");
    // The wait is for the deletion of the source, not for the end of the job, because the checks
    // below cover the receipt, the result file and the counters together.
    ASSERT_TRUE(stepUntil([&] { return eventSeen(K::SourceDeleted); })) << events.dump();
    EXPECT_EQ(journalCount("receipt-close"), 1u);
    EXPECT_TRUE(fs::exists(dir / "out" / "cash_sale_units.out"));
    EXPECT_EQ(model.status.jobsFinished, 1);
    EXPECT_EQ(model.status.jobsSucceeded, 1);
    EXPECT_EQ(model.status.jobsFailed, 0);
    EXPECT_FALSE(model.status.jobInProgress);
    EXPECT_TRUE(model.status.currentJobName.empty());
    // A successful job leaves the bridge armed and idle, ready for the next file without another
    // start.
    EXPECT_EQ(model.status.statusCode, ProcessingStatus::ArmedIdle);
    EXPECT_TRUE(model.status.armed);
    const LastJobRecord& job = model.status.lastJob;
    EXPECT_TRUE(job.valid);
    EXPECT_EQ(job.fileName, "cash_sale_units.inp");
    EXPECT_EQ(job.displayState, LastJobDisplayState::Successful);
    EXPECT_EQ(job.resultText, core::wideToUtf8(ui::uiText(116, "en")));
    EXPECT_GT(job.time, 0);
    EXPECT_EQ(model.lastSuccessTime, "10:20:30");
    EXPECT_EQ(model.status.device.deviceEcc, "02517985");
    EXPECT_EQ(tray.shownTip, trayTipText(true, "en"));
    EXPECT_TRUE(fx.logged("bridge armed"));
}

// A receipt printed on a kept job's register since the job was kept: the
// job's card no longer names its slip as one that may be open. A receipt on
// another register changes nothing.
TEST_F(JobsThroughTheShell, ALaterReceiptOnTheKeptJobsRegisterRetiresItsSlipNumber) {
    // The true round runs first and does the arming; the false round reuses the running worker.
    // Each round gives its kept job another id, so what was noted for job-1 cannot answer for
    // job-2.
    for (const bool sameRegister : {true, false}) {
        SCOPED_TRACE(sameRegister);
        core::WaitingJobState kept;
        kept.reason = core::WaitingReason::AmbiguousPostMutation;
        kept.reasonCode = "ambiguous_post_mutation";
        kept.originalInputName = "kept.inp";
        kept.jobId = sameRegister ? "job-1" : "job-2";
        kept.slipNumber = "1";
        kept.expectedEcc = sameRegister ? "02517985" : "DT999999";
        model.waitingJob = kept;
        // The starting point: the card is built for the job's own register with no later receipt,
        // and must name slip 1. Without this check, the missing slip text further down would prove
        // nothing.
        const RecoveryCardFacts facts{kept.expectedEcc, false};
        EXPECT_NE(formatRecoveryCardText(
                      buildRecoveryCardModel(kept, PreservedReceiptVerdict::NotChecked, false, facts), "en")
                      .find(u"(slip 1)"),
                  std::u16string::npos);
        // Arming once is enough, since the first round's sale succeeds and leaves the model armed.
        if (!model.status.armed) armAndStart();
        // Counts the deletions, because the first round's SourceDeleted stays in the record. In
        // the second round the count goes from 1 to 2, while a plain "has it been seen" test would
        // pass before the new sale had printed.
        const auto sourcesDeleted = [&] {
            std::size_t n = 0;
            for (const K k : events.kinds()) n += k == K::SourceDeleted;
            return n;
        };
        const std::size_t before = sourcesDeleted();
        dropExample("cash_sale_units.inp");
        ASSERT_TRUE(stepUntil([&] { return sourcesDeleted() > before; })) << events.dump();
        // Both sales print on the simulated register, 02517985. In the first round the kept job
        // expects that same number, so the receipt counts as later; in the second it expects
        // DT999999, and the same kind of receipt must not count.
        EXPECT_EQ(model.laterReceiptSeen(model.waitingJob), sameRegister);
        // The card as its own register shows it.
        const std::u16string text =
            formatRecoveryCardText(buildRecoveryCardModel(kept, PreservedReceiptVerdict::NotChecked, false,
                                                          {kept.expectedEcc, model.laterReceiptSeen(model.waitingJob)}),
                                   "en");
        // Compares two truth values: the slip text must be gone in the same-register round and
        // still present in the other one.
        EXPECT_EQ(text.find(u"(slip 1)") == std::u16string::npos, sameRegister) << core::wideToUtf8(text);
        EXPECT_EQ(text.find(u"Exiting"), std::u16string::npos);
    }
}

// A job kept for the operator and run again later (the 72-hour block
// lifted) counts once, by its final outcome: by its id, as the job log
// counts it, not by its name.
TEST_F(JobsThroughTheShell, AKeptJobThatRunsAgainCountsOnce) {
    // The events are made by hand, with no register behind them, so that the same job id can be
    // delivered three times with a chosen outcome each time.
    BridgeEvent kept;
    kept.kind = K::NeedsOperator;
    kept.fileName = "m.inp";
    kept.jobId = "job-1";
    kept.failedDeviceResultCodeKnown = true;
    kept.failedDeviceResultCode = -110210;
    kept.message = "mev_blocked_72h";
    kept.finalStatus = core::RealJobFinalStatus::ExecutionFailed;
    model.handleBridgeEvent(kept);
    EXPECT_EQ(model.status.jobsFinished, 1);
    EXPECT_EQ(model.status.jobsFailed, 1);
    // Kept again by a second run: still one job.
    model.handleBridgeEvent(kept);
    EXPECT_EQ(model.status.jobsFinished, 1);
    EXPECT_EQ(model.status.jobsFailed, 1);
    BridgeEvent printed;
    printed.kind = K::JobFinished;
    printed.fileName = "m.inp";
    printed.jobId = "job-1";
    printed.finalStatus = core::RealJobFinalStatus::Success;
    model.handleBridgeEvent(printed);
    // The success replaces the earlier failure of job-1: finished stays 1, failed goes from 1 to 0
    // and succeeded from 0 to 1.
    EXPECT_EQ(model.status.jobsFinished, 1);
    EXPECT_EQ(model.status.jobsSucceeded, 1);
    EXPECT_EQ(model.status.jobsFailed, 0);
    // Another job of the same name and day counts by its own outcome.
    BridgeEvent other = printed;
    // The copy keeps the file name m.inp and changes the id and the outcome. Counting by name
    // would overwrite job-1's success here; counting by id gives two finished jobs, one of each
    // outcome.
    other.jobId = "job-2";
    other.finalStatus = core::RealJobFinalStatus::ExecutionFailed;
    model.handleBridgeEvent(other);
    EXPECT_EQ(model.status.jobsFinished, 2);
    EXPECT_EQ(model.status.jobsSucceeded, 1);
    EXPECT_EQ(model.status.jobsFailed, 1);
}

// The shift is made too old after arming, not before, because a start is refused while a Z report
// is due. That way the refusal comes from the receipt's opening.
TEST_F(JobsThroughTheShell, ZReportDueAfterArmingStopsWithTheZState) {
    armAndStart();
    int notices = 0;
    model.recoveryHooks.showStopNotice = [&](const BridgeEvent&) { ++notices; };
    sim.control("set shift-opened-at 2025-01-14T09:00:00");
    dropExample("cash_sale_units.inp");
    // Both events are awaited because each one changes the status. The later Paused must leave
    // ZReportRequired in place and not turn it into the plain Stopped that the tax link refusals
    // end with.
    ASSERT_TRUE(stepUntil([&] { return eventSeen(K::NeedsOperator) && eventSeen(K::Paused); })) << events.dump();
    EXPECT_FALSE(model.status.armed);
    EXPECT_FALSE(model.bridge.armed());
    EXPECT_EQ(model.status.statusCode, ProcessingStatus::ZReportRequired);
    EXPECT_TRUE(model.status.device.zReportRequired);
    EXPECT_EQ(model.status.lastJob.displayState, LastJobDisplayState::ZReportRequired);
    EXPECT_EQ(model.status.lastJob.resultText, core::wideToUtf8(ui::uiText(167, "en")));
    EXPECT_EQ(model.status.jobsFailed, 1);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(journalCount("receipt-open"), 0u);

    // The same event again (the operator re-ran the job) counts no second failure.
    model.handleBridgeEvent(events.last(K::NeedsOperator));
    // The replayed event carries the id of the job already counted, so the failure count stays at
    // 1.
    EXPECT_EQ(model.status.jobsFailed, 1);
}

// One row of the refusal table: the control lines that bring the simulated register into the
// refusing state, then the device code and the text expected on the last job record.
struct RefusedJob {
    const char* name;
    std::vector<std::string> controls;
    std::int32_t deviceCode;
    std::u16string resultText;
};

TEST_F(JobsThroughTheShell, TaxLinkRefusalsWaitForTheOperator) {
    // The expected title is looked up by the device code, so the test follows the incident's
    // wording if that changes. The ASSERT must come before the table, which dereferences the
    // result.
    const auto mev = device::datecs::findOperatorIncidentByDeviceError(-110210);
    ASSERT_TRUE(mev);
    const RefusedJob cases[] = {
        {"72-hour block",
         {"set tax-link offline", "set tax-link-last-sync 2025-01-10T09:00:00"},
         -110210,
         mev->title("en")},
        {"empty data", {"set tax-link-empty-data 1"}, -110204, ui::uiText(597, "en")},
    };
    armAndStart();
    int notices = 0;
    model.recoveryHooks.showStopNotice = [&](const BridgeEvent&) { ++notices; };
    int n = 0;
    for (const RefusedJob& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& line : c.controls) sim.control(line);
        // Taken before the file is dropped, since the NeedsOperator of the previous row is still
        // in the record and would end the wait at once.
        const std::size_t before = events.count(K::NeedsOperator);
        dropExample("cash_sale_units.inp");
        ASSERT_TRUE(stepUntil([&] { return events.count(K::NeedsOperator) > before; })) << events.dump();
        // The wait ends at NeedsOperator. This extra step lets the Paused event that follows reach
        // the model, which the Stopped check below depends on.
        pump();
        ++n;
        EXPECT_FALSE(model.status.armed);
        // NeedsOperator shows "waiting" (5); the Paused event after it, Stopped.
        EXPECT_EQ(model.status.statusCode, ProcessingStatus::Stopped);
        EXPECT_EQ(model.status.lastJob.deviceResultCode, c.deviceCode);
        EXPECT_EQ(model.status.lastJob.displayState, LastJobDisplayState::Error);
        EXPECT_EQ(model.status.lastJob.resultText, core::wideToUtf8(c.resultText));
        // Both rows drop the same example file, yet each drop is a job of its own, so the count is
        // 1 after the first row and 2 after the second.
        EXPECT_EQ(model.status.jobsFailed, n);
        EXPECT_EQ(notices, n);
        EXPECT_EQ(journalCount("receipt-close"), 0u);
        // The job waits in the store; the operator resolves it elsewhere.
        sim.control("set tax-link online");
        sim.control("set tax-link-empty-data 0");
        std::error_code ec;
        // The kept job is cleared away before the restart so that the next row begins with an
        // empty store. The error_code overload is used, so a failed removal does not throw.
        fs::remove_all(core::recoveryAreaPath(dir.path()), ec);
        // The refusal disarmed the model, so each row has to start processing again before the
        // next file can be taken. The last row does it too, which shows that the block lifts once
        // the register's state is restored.
        model.startProcessing(false);
        ASSERT_TRUE(model.status.armed) << model.blockReasonCode;
    }
}

// Hand-made pause events, each with a reason code in message and the folder concerned in path. The
// model must stop, keep both as the block reason and its detail, and tell the operator the path.
TEST_F(JobsThroughTheShell, PauseReasonsFromTheBridge) {
    int refreshed = 0;
    model.recoveryHooks.refreshUnfinishedJobs = [&] { ++refreshed; };
    BridgeEvent store;
    store.kind = K::Paused;
    store.message = "job_store_unavailable";
    store.path = "C:\\Zelvane\\recovery";
    // Set by hand because this test never starts processing; otherwise the disarmed check after
    // the event would hold without the event doing anything.
    model.status.armed = true;
    model.handleBridgeEvent(store);
    EXPECT_FALSE(model.status.armed);
    EXPECT_EQ(model.status.statusCode, ProcessingStatus::Stopped);
    EXPECT_EQ(model.blockReasonCode, "job_store_unavailable");
    EXPECT_EQ(model.blockReasonDetail, "C:\\Zelvane\\recovery");
    EXPECT_EQ(refreshed, 1);
    EXPECT_TRUE(fx.logged("FolderBridge stopped: internal job store unavailable: C:\\Zelvane\\recovery"));
    EXPECT_EQ(fx.noticesWith(u"C:\\Zelvane\\recovery"), 1);

    BridgeEvent folder;
    folder.kind = K::Paused;
    folder.message = "output_folder_unavailable";
    folder.path = "D:\\out";
    // No reset comes before this second pause, so its reason and path must replace those of the
    // job store.
    model.handleBridgeEvent(folder);
    EXPECT_EQ(model.blockReasonCode, "output_folder_unavailable");
    EXPECT_EQ(model.blockReasonDetail, "D:\\out");

    BridgeEvent lost;
    lost.kind = K::PreMutationConnectionFailed;
    // The name arrives as the claimed file is called on disk. The notice has to show sale_12.inp,
    // the name the operator knows.
    lost.fileName = "sale_12.inp.zlv.processing";
    model.handleBridgeEvent(lost);
    EXPECT_EQ(model.preMutationFailures, 1);
    EXPECT_EQ(fx.noticesWith(u"sale_12.inp is kept"), 1) << "the claim suffix is not shown";
}

TEST_F(JobsThroughTheShell, JobOutcomesOnTheStatusRecord) {
    // One row per outcome of a finished job. An empty balloonTag means that no notice is expected
    // at all.
    struct Case {
        const char* name;
        core::RealJobFinalStatus status;
        bool hasCode;
        std::int32_t code;
        std::string message;
        bool armedAfter;
        ProcessingStatus statusCode;
        std::u16string balloonTag;
    };
    // The first and last rows have the same final status and differ in the device code: without a
    // code the bridge stays armed, while -111024 stops it in the Z report state. An Unknown
    // outcome stops it even without a code.
    const Case cases[] = {
        {"failure, bridge stays armed", core::RealJobFinalStatus::ExecutionFailed, false, 0, "", true,
         ProcessingStatus::ArmedIdle, u""},
        {"unknown outcome stops", core::RealJobFinalStatus::Unknown, false, 0, "lost", false, ProcessingStatus::Stopped,
         u"fatal-stop:lost"},
        {"Z required stops", core::RealJobFinalStatus::ExecutionFailed, true, -111024, "z", false,
         ProcessingStatus::ZReportRequired, u"fatal-stop:z"},
    };
    // Switched on for all rows, so the missing balloon in the first row is due to the outcome and
    // not to the setting.
    model.settings.showErrorNotifications = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from the same state. A row that stops leaves the model disarmed with its
        // tag and notice behind, and these would spoil the checks of the next row.
        model.status.armed = true;
        model.status.device.zReportRequired = false;
        model.lastNotificationTag.clear();
        fx.notices.clear();
        BridgeEvent started;
        started.kind = K::JobStarted;
        started.fileName = "sale_1.inp.zlv.processing";
        model.handleBridgeEvent(started);
        EXPECT_EQ(model.status.currentJobName, "sale_1.inp");
        EXPECT_EQ(model.status.statusCode, ProcessingStatus::Processing);
        BridgeEvent done;
        done.kind = K::JobFinished;
        // No job id is set in these events, and the three outcomes under one file name still add
        // up to three failures, the Unknown one included.
        done.fileName = "sale_1.inp";
        done.finalStatus = c.status;
        done.failedDeviceResultCodeKnown = c.hasCode;
        done.failedDeviceResultCode = c.code;
        done.message = c.message;
        model.handleBridgeEvent(done);
        EXPECT_EQ(model.status.armed, c.armedAfter);
        EXPECT_EQ(model.status.statusCode, c.statusCode);
        EXPECT_EQ(fx.notices.size(), c.balloonTag.empty() ? 0u : 1u);
        if (!c.balloonTag.empty()) {
            EXPECT_EQ(model.lastNotificationTag, c.balloonTag);
        }
    }
    // The failing job's text: the message, else "Error".
    EXPECT_EQ(model.status.jobsFailed, 3);
}

// An exit asked for during a job is held back until the job ends. Both flags are set by hand to
// stand for that moment; the Claimed event must not release the exit, and JobFinished must release
// it once.
TEST_F(JobsThroughTheShell, DeferredExitCompletesWhenTheJobEnds) {
    model.exitAfterJob = true;
    model.status.jobInProgress = true;
    BridgeEvent claimed;
    claimed.kind = K::Claimed;
    model.handleBridgeEvent(claimed);
    EXPECT_EQ(fx.destroyCalls, 0);
    BridgeEvent done;
    done.kind = K::JobFinished;
    done.finalStatus = core::RealJobFinalStatus::Success;
    model.handleBridgeEvent(done);
    EXPECT_EQ(fx.destroyCalls, 1);
    // The request is used up when it is carried out, so it does not stay pending after the exit.
    EXPECT_FALSE(model.exitAfterJob);
    EXPECT_FALSE(model.settings.closeToTray);
}

TEST_F(JobsThroughTheShell, QueuedReportOutcomeShowsItsBoxAndStartsThePostZPhase) {
    app::QueuedDeviceCommandOutcome taken;
    taken.kind = app::QueuedDeviceCommandKind::ZReport;
    taken.reportStatus = app::ServiceReportStatus::Taken;
    const BridgeEvent z = app::queuedCommandOutcomeEvent(taken);
    // The three traces of a due Z report are set by hand: the advisory reason, the card kind and
    // the device flag. A report that was taken must clear them all, besides opening the post-Z
    // phase.
    model.advisoryReasons = {"z_report_required"};
    model.advisoryCardKind = AdvisoryCardKind::ZReportRequired;
    model.status.device.zReportRequired = true;
    model.handleBridgeEvent(z);
    ASSERT_EQ(fx.boxes.size(), 1u);
    EXPECT_EQ(fx.boxes[0].title, ui::uiText(96, "en"));
    EXPECT_EQ(fx.boxes[0].text, ui::uiText(101, "en"));
    EXPECT_EQ(model.postZOfferPhase, PostZOfferPhase::AwaitingClearConfirmation);
    EXPECT_TRUE(model.advisoryReasons.empty());
    EXPECT_EQ(model.advisoryCardKind, AdvisoryCardKind::None);
    EXPECT_FALSE(model.status.device.zReportRequired);
    EXPECT_TRUE(fx.logged("post_taken_z_offer: phase=AwaitingClearConfirmation suppressed=1 after z_taken"));
    EXPECT_EQ(fx.reportsTaken, 1);

    // Testing results go to the settings window, without a box; one without
    // its result record goes nowhere.
    app::QueuedDeviceCommandOutcome testing;
    testing.kind = app::QueuedDeviceCommandKind::TestingSell;
    const BridgeEvent sell = app::queuedCommandOutcomeEvent(testing);
    model.handleBridgeEvent(sell);
    // Copied from the valid result, then given another command and name and stripped of its result
    // flag. If it were passed on, testing-direct would appear in the list below.
    BridgeEvent bare = sell;
    bare.queuedCommand = app::QueuedDeviceCommandKind::TestingDirect;
    bare.fileName = "testing-direct";
    bare.hasTestingSellResult = false;
    model.handleBridgeEvent(bare);
    EXPECT_EQ(fx.testingResults, (std::vector<std::string>{"testing-sell"}));
    // Still the single box of the Z report: neither testing outcome added one.
    EXPECT_EQ(fx.boxes.size(), 1u);
}

// A Z report whose answer was lost: the Z-due advisory follows what the
// register said afterwards, never the lost answer, and nothing offers the
// post-Z phase.
TEST_F(JobsThroughTheShell, ALostZReportAnswerLeavesTheAdvisoryToTheRegister) {
    app::QueuedDeviceCommandOutcome lost;
    lost.kind = app::QueuedDeviceCommandKind::ZReport;
    lost.reportStatus = app::ServiceReportStatus::Undetermined;
    BridgeEvent z = app::queuedCommandOutcomeEvent(lost);
    // Set before the event so that a wrongly cleared flag would show. An undetermined answer must
    // leave it true, as it is no proof that the report was taken.
    model.status.device.zReportRequired = true;
    model.handleBridgeEvent(z);
    ASSERT_EQ(fx.boxes.size(), 1u);
    EXPECT_EQ(fx.boxes[0].text, ui::uiText(733, "en"));
    EXPECT_TRUE(model.status.device.zReportRequired);
    EXPECT_EQ(model.postZOfferPhase, PostZOfferPhase::Idle);
    EXPECT_EQ(fx.reportsTaken, 0);

    // Lowered by hand before the second answer, so the true value checked below can come only from
    // handling NotTaken, which means that the report is still due.
    model.status.device.zReportRequired = false;
    lost.reportStatus = app::ServiceReportStatus::NotTaken;
    z = app::queuedCommandOutcomeEvent(lost);
    model.handleBridgeEvent(z);
    // The boxes add up over the test, so this outcome's text is at index 1, after the one for the
    // undetermined answer.
    ASSERT_EQ(fx.boxes.size(), 2u);
    EXPECT_EQ(fx.boxes[1].text, ui::uiText(734, "en"));
    EXPECT_TRUE(model.status.device.zReportRequired);
    EXPECT_EQ(fx.reportsTaken, 0);
}

}  // namespace
}  // namespace zlv::shell::processing_test
