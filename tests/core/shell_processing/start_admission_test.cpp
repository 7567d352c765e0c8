// Starting processing through the shell model against the simulated
// register: the questions asked (and only reads), every outcome of the
// admission, the quiet cold-boot retry, the checks before the register is
// contacted, the arming gate and pause.

#include "tests/core/shell_processing/processing_harness.h"

#include <algorithm>

#include "core/bridge/bridge_locks.h"
#include "core/jobstore/job_record.h"
#include "core/shell/main_window_texts.h"
#include "core/util/text.h"
#include "platform/process.h"
#include "ui/text_catalog.h"
#include "ui/text_format.h"

namespace zlv::shell::processing_test {
namespace {

using checks_test::expectOnlyReads;

// Names for the command numbers in the expected lists. The journal gives the number alone, so
// reads of different parameters all appear as kParam.
constexpr std::int32_t kIdentity = 90, kParam = 255, kClock = 62, kStatus = 74, kReceipt = 76;

// A job of this register kept in the recovery area with its receipt open.
void keepJobWithOpenReceipt(const std::filesystem::path& base) {
    core::JobStoreRecord record;
    record.jobId = "job-1-1";
    record.originalInputName = "sale_7.inp";
    record.lifecycleState = core::JobLifecycleState::ReceiptOpen;
    // The same number the simulated register reports as its own, which is what ties the kept job
    // to it.
    record.expectedEcc = "02517985";
    std::string error;
    ASSERT_TRUE(core::writeJobStoreRecord(core::recoveryAreaPath(base) / "job-1-1", record, error)) << error;
}

TEST_F(ShellOnRegister, HealthyRegisterIsAskedItsQuestionsAndTheBridgeArms) {
    model.startProcessing(false);
    // The order counts: identity first, then the print width, the clock and three more parameters,
    // and last the status and the receipt state. AdmissionOutcomesByRegisterState picks out single
    // 255 reads by their position in this sequence.
    EXPECT_EQ(commands(), (std::vector<int>{kIdentity, kParam, kClock, kParam, kParam, kParam, kStatus, kReceipt}));
    expectOnlyReads(sim.reg());
    EXPECT_TRUE(model.status.armed);
    // The model's flag and the bridge's own are checked separately, as the bridge has to be armed
    // for the window's state to be true.
    EXPECT_TRUE(model.bridge.armed());
    EXPECT_EQ(model.status.statusCode, ProcessingStatus::ArmedIdle);
    EXPECT_FALSE(model.admissionInProgress);
    EXPECT_TRUE(model.blockReasonCode.empty());
    EXPECT_TRUE(model.advisoryReasons.empty());
    EXPECT_EQ(model.status.device.deviceModel, "DP-25X");
    EXPECT_EQ(model.status.device.probedDeviceEcc, "02517985");
    EXPECT_EQ(model.status.device.connectionText, "Connected");
    EXPECT_TRUE(fx.logged("bridge armed after device admission"));
    EXPECT_TRUE(fx.logged("start admission succeeded"));
    EXPECT_TRUE(fx.logged("current_z_needed: state=Clear"));
    // A manual start: the balloon, then the hide 2500 ms later.
    EXPECT_EQ(fx.noticesWith(ui::uiText(234, "en")), 1);
    EXPECT_TRUE(model.hideAfterStartPending);
    // The intervals map holds running timers, so a timer that was never started would read as zero
    // here and fail the comparison.
    EXPECT_EQ(fx.intervals[ShellTimer::HideAfterStart], std::chrono::milliseconds(2500));
    EXPECT_EQ(fx.settingsWindow.back(), "status armed=1 code=ok");
    // The settings were written back first.
    EXPECT_FALSE(fx.writtenSettings.empty());

    // Pausing within the 2500 ms cancels the hide.
    model.pauseProcessing();
    EXPECT_FALSE(model.hideAfterStartPending);
    EXPECT_FALSE(fx.timerRunning(ShellTimer::HideAfterStart));
    EXPECT_FALSE(model.bridge.armed());
    EXPECT_EQ(model.status.statusCode, ProcessingStatus::Stopped);
    // One Stop, one "bridge paused" line (from the bridge's event).
    pump();
    // An exact count, because logged() would also accept two such lines.
    EXPECT_EQ(std::count(fx.logLines.begin(), fx.logLines.end(), "bridge paused"), 1);
    // Once processing is off the advisory poll's timer runs again, at the poll's 15 s limit.
    EXPECT_EQ(fx.intervals[ShellTimer::AdvisoryPoll], std::chrono::milliseconds(15000));
}

// One register state and the outcome it must give. For an allowed start the code is "ok" and the
// card is not compared; the block reason must then be empty. The advisories are compared for both
// outcomes.
struct RefusalCase {
    const char* name;
    std::vector<std::string> controls;  // simulator control lines before the start
    bool allowed;
    std::string code;
    AdvisoryCardKind card;
    std::vector<std::string> advisories;
};

// The deadline is the shift's opening plus 24 hours. Opened on the 14th at 09:00 it fell on the
// 15th at 09:00 and has passed at 10:20:30; opened on the 15th at 09:00 it falls on the 16th and
// has not. In the 255 faults nth=1 would be PrintColumns, nth=2 is DFR_needed and nth=4 is
// Block24h.
TEST_F(ShellOnRegister, AdmissionOutcomesByRegisterState) {
    // Register clock: 2025-01-15 10:20:30 (the simulator's start).
    const RefusalCase cases[] = {
        {"Z report due (-111024 on 74)",
         {"set shift-opened-at 2025-01-14T09:00:00"},
         false,
         "z_report_required",
         AdvisoryCardKind::ZReportRequired,
         {"z_report_required"}},
        {"receipt open", {"set receipt fiscal"}, false, "open_receipt", AdvisoryCardKind::OpenReceipt, {}},
        {"DFR 1, deadline not reached",
         {"set shift-opened-at 2025-01-15T09:00:00"},
         true,
         "ok",
         AdvisoryCardKind::None,
         {}},
        {"DFR 1, Block24h without a value",
         {"set shift-opened-at 2025-01-15T09:00:00",
          "fault cmd=255 nth=4 action=reply data=" + checks_test::hexOf("0\t\t")},
         false,
         "z_report_state_unknown",
         AdvisoryCardKind::None,
         {}},
        {"DFR unreadable",
         {"fault cmd=255 nth=2 action=noanswer"},
         false,
         "z_report_state_unknown",
         AdvisoryCardKind::None,
         {}},
        {"DFR 1, deadline reached, 74 without -111024",
         {"set shift-opened-at 2025-01-14T09:00:00", "fault cmd=74 action=reply data="},
         false,
         "z_report_required",
         AdvisoryCardKind::ZReportRequired,
         {"z_report_required"}},
        // DFR_needed decides over a stale Block24h deadline.
        {"DFR 0, deadline reached",
         {"set shift-opened-at 2025-01-14T09:00:00",
          "fault cmd=74 action=reply data=", "fault cmd=255 nth=2 action=reply data=" + checks_test::hexOf("0\t0\t")},
         true,
         "ok",
         AdvisoryCardKind::None,
         {}},
        {"74 silent, DFR 0",
         {"fault cmd=74 action=noanswer"},
         true,
         "ok",
         AdvisoryCardKind::None,
         {"device_no_answer"}},
        {"76 silent, status says a receipt is open",
         {"set receipt fiscal", "fault cmd=76 action=noanswer"},
         false,
         "open_receipt",
         AdvisoryCardKind::OpenReceipt,
         {}},
        {"76 silent, no receipt", {"fault cmd=76 action=noanswer"}, true, "ok", AdvisoryCardKind::None, {}},
        // With neither 74 nor 76 answering nothing shows an open receipt: the
        // start is allowed with the no-answer notice, since the start admits
        // processing, not a job; the bridge reads the receipt state (76)
        // itself before it sends a job's first fiscal command.
        {"74 and 76 silent",
         {"set receipt fiscal", "fault cmd=74 action=noanswer", "fault cmd=76 action=noanswer"},
         true,
         "ok",
         AdvisoryCardKind::None,
         {"device_no_answer"}},
        {"cover open and paper near its end",
         {"set cover-open 1", "set near-paper-end 1"},
         true,
         "ok",
         AdvisoryCardKind::None,
         {"paper_or_cover"}},
        {"identity silent",
         {"fault cmd=90 action=noanswer"},
         false,
         "device_identity_unavailable",
         AdvisoryCardKind::None,
         {}},
    };
    // The cases share one model and one register, so each pass first undoes what the previous one
    // left in both. With a cached print width the first 255 would drop out, and nth=2 would hit
    // the read after DFR_needed.
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        core::resetPrintColumnsCache();  // so PrintColumns is the first 255 of each start
        sim.control("clear-faults");
        sim.control("set receipt none");
        sim.control("set shift-opened-at none");
        sim.control("set cover-open 0");
        sim.control("set near-paper-end 0");
        // Applied after the resets, which would otherwise wipe out the state this case sets.
        for (const std::string& line : c.controls) sim.control(line);
        // A start while armed asks the register nothing, so the case would pass or fail on the
        // previous admission's result.
        if (model.status.armed) model.pauseProcessing();
        model.postZOfferPhase = PostZOfferPhase::Idle;
        // Cleared so that a requirement found by an earlier case cannot be taken for this one's.
        model.status.device.zReportRequired = false;
        model.startProcessing(false);
        EXPECT_EQ(model.status.armed, c.allowed);
        EXPECT_EQ(model.bridge.armed(), c.allowed);
        if (c.allowed) {
            EXPECT_TRUE(model.blockReasonCode.empty());
        } else {
            EXPECT_EQ(model.blockReasonCode, c.code);
            EXPECT_EQ(model.advisoryCardKind, c.card);
            // A prefix match: rfind from position 0 returns 0 when the line begins with the text.
            // A refusal may carry a detail after its code, which is not compared.
            EXPECT_EQ(fx.settingsWindow.back().rfind("status armed=0 code=" + c.code, 0), 0u)
                << fx.settingsWindow.back();
        }
        EXPECT_EQ(model.advisoryReasons, c.advisories);
        // A refusal shows as Stopped unless a Z report is known to be due. An unreadable Z state,
        // z_report_state_unknown, is therefore Stopped as well and leaves zReportRequired false
        // below.
        EXPECT_EQ(model.status.statusCode, c.allowed                       ? ProcessingStatus::ArmedIdle
                                           : c.code == "z_report_required" ? ProcessingStatus::ZReportRequired
                                                                           : ProcessingStatus::Stopped);
        EXPECT_EQ(model.status.device.zReportRequired, c.code == "z_report_required");
    }
    EXPECT_TRUE(fx.logged("block24h_stale: inconsistent=1")) << "the DFR 0 case with a reached deadline";
    expectOnlyReads(sim.reg());
}

// Without an identity the parameter and clock reads are left out, which cuts the eight questions
// of a healthy start to three. Status and receipt are still asked.
TEST_F(ShellOnRegister, UnidentifiedRegisterIsAskedOnlyStatusAndReceipt) {
    sim.control("fault cmd=90 action=noanswer");
    model.startProcessing(false);
    EXPECT_EQ(commands(), (std::vector<int>{kIdentity, kStatus, kReceipt}));
    EXPECT_EQ(model.blockReasonCode, "device_identity_unavailable");
    EXPECT_FALSE(model.coldBootRetryPending) << "a manual start does not retry";
    // The balloon's text is looked up from the block code, so the test follows the same mapping as
    // the model.
    EXPECT_EQ(fx.noticesWith(ui::uiText(startBlockerTextId("device_identity_unavailable"), "en")), 1);
}

// The model remembers the last code it notified and stays silent while a refusal repeats it. A
// different code gives a new balloon, and a successful start empties the memory.
TEST_F(ShellOnRegister, SameRefusalTwiceGivesOneBalloonUntilArmedOnce) {
    sim.control("set receipt fiscal");
    model.startProcessing(false);
    model.startProcessing(false);
    const std::u16string openText = ui::uiText(startBlockerTextId("open_receipt"), "en");
    EXPECT_EQ(fx.noticesWith(openText), 1);
    EXPECT_EQ(model.lastNotifiedBlockReason, "open_receipt");

    sim.control("set receipt none");
    sim.control("fault cmd=90 action=noanswer");
    model.startProcessing(false);  // a different code balloons
    EXPECT_EQ(fx.noticesWith(ui::uiText(startBlockerTextId("device_identity_unavailable"), "en")), 1);

    // This start relies on the silent answer set above having covered just the one identity read
    // of the previous start; no clear-faults is sent.
    model.startProcessing(false);  // healthy: arms, and forgets the last code
    ASSERT_TRUE(model.status.armed);
    EXPECT_TRUE(model.lastNotifiedBlockReason.empty());
    model.pauseProcessing();
    sim.control("set receipt fiscal");
    model.startProcessing(false);
    // Two in total: one for the first pair of starts and one for this refusal.
    EXPECT_EQ(fx.noticesWith(openText), 2);
}

TEST_F(ShellOnRegister, SilentRegisterAtLaunchIsRetriedQuietlyThenReported) {
    model.settings.comPort = "COM9";  // no such port: every open fails
    // The 40 s threshold lies between the second retry, at 5 + 15 = 20 s, and the third, at 20 +
    // 30 = 50 s, so the switch from waiting to reporting falls between them.
    model.settings.deviceNotFoundNotifyAfterSeconds = 40;
    model.startProcessing(true);
    EXPECT_EQ(model.blockReasonCode, "device_waiting");
    EXPECT_EQ(model.status.device.connectionText, "PortUnavailable");
    EXPECT_TRUE(model.coldBootRetryPending);
    EXPECT_TRUE(fx.notices.empty()) << "quiet while the register may still boot";

    // 5, 15, 30 seconds, then every 60; the first attempt's time stays.
    const std::int64_t delays[] = {5, 15, 30, 60, 60};
    std::vector<std::string> codes;
    for (const std::int64_t delay : delays) {
        // Checked before the interval is read, because operator[] on the map would add a missing
        // timer as an entry of zero and make it look as if it were running.
        ASSERT_TRUE(fx.timerRunning(ShellTimer::ColdBootRetry));
        EXPECT_EQ(fx.intervals[ShellTimer::ColdBootRetry], std::chrono::seconds(delay));
        // The test plays the timer itself. The clock has to move by the same delay before the
        // handler is called, as the elapsed time decides between waiting and reporting. The
        // attempts fall at 5, 20, 50, 110 and 170 s.
        fx.fixedClock.advance(std::chrono::seconds(delay));
        model.onColdBootRetryTimer();
        codes.push_back(model.blockReasonCode);
    }
    // 5 and 20 s are inside the 40 s window; 50 s and later are reported,
    // and the retries go on.
    EXPECT_EQ(codes, (std::vector<std::string>{"device_waiting", "device_waiting", "cash_register_not_found",
                                               "cash_register_not_found", "cash_register_not_found"}));
    // Three attempts were reported with the same code, but the repeat rule leaves one balloon.
    EXPECT_EQ(fx.noticesWith(ui::uiText(startBlockerTextId("cash_register_not_found"), "en")), 1);
    EXPECT_TRUE(fx.timerRunning(ShellTimer::ColdBootRetry));
    // The log keeps the underlying cause, device_no_answer, while the window shows device_waiting
    // for the same attempt.
    EXPECT_TRUE(fx.logged("start admission quiet cold-boot retry: device_no_answer elapsed=5s"));
    EXPECT_TRUE(commands().empty()) << "the register was never reached";

    // The register comes up: the next retry arms and closes the window.
    model.settings.comPort = "COM7";
    fx.fixedClock.advance(std::chrono::seconds(60));
    model.onColdBootRetryTimer();
    EXPECT_TRUE(model.status.armed);
    // Success has to end the window as well as the pending retry and its timer, or a later retry
    // could start processing after the user had paused it.
    EXPECT_FALSE(model.coldBootWindowActive);
    EXPECT_FALSE(model.coldBootRetryPending);
    EXPECT_FALSE(fx.timerRunning(ShellTimer::ColdBootRetry));
}

TEST_F(ShellOnRegister, RegisterThatAnswersBadlyAtLaunchIsReportedAtOnce) {
    // The port opens but the register does not answer: not a register that
    // is still booting (its connection works), so no quiet retry.
    sim.control("fault cmd=90 action=noanswer");
    model.startProcessing(true);
    // This text is what sets the case apart from the retried one, where the port could not be
    // opened and the text was PortUnavailable.
    EXPECT_EQ(model.status.device.connectionText, "DeviceResponseError");
    EXPECT_EQ(model.blockReasonCode, "device_identity_unavailable");
    EXPECT_FALSE(model.coldBootRetryPending);
    EXPECT_FALSE(model.coldBootWindowActive);
    EXPECT_EQ(fx.noticesWith(ui::uiText(startBlockerTextId("device_identity_unavailable"), "en")), 1);
    EXPECT_TRUE(fx.visible) << "an automatic start shows the window";
}

TEST_F(ShellOnRegister, ColdBootRetryDelays) {
    // An index below zero counts as the first delay, and from 3 on the delay stays at 60 s, so a
    // growing retry count never runs past the end of the steps.
    const std::pair<std::int32_t, std::int32_t> table[] = {{-1, 5}, {0, 5},  {1, 15}, {2, 30},
                                                           {3, 60}, {4, 60}, {9, 60}};
    for (const auto& [index, seconds] : table) EXPECT_EQ(coldBootRetryDelaySeconds(index), seconds) << index;
}

// Two settings are wrong at once, the empty input folder and the TCP host. Both messages must be
// in the same box, joined by a line break, so the user can correct them together.
TEST_F(ShellOnRegister, InvalidSettingsShowOneBoxWithEveryProblemAndContactNothing) {
    model.settings.inputFolder = "";
    model.settings.connectionType = zlv::core::ConnectionKind::TCP;
    model.settings.tcpHost = "shop-pc";
    model.startProcessing(true);
    ASSERT_EQ(fx.boxes.size(), 1u);
    EXPECT_EQ(fx.boxes[0].title, u"Zelvane");
    EXPECT_EQ(fx.boxes[0].text, ui::uiText(253, "en") + u"\n" + ui::uiText(263, "en"));
    EXPECT_EQ(fx.noticesWith(ui::uiText(278, "en")), 1);
    EXPECT_EQ(fx.settingsWindow.back(), "status armed=0 code=start_failed");
    // No worker was started, so the refusal came before the part of the start that talks to the
    // register.
    EXPECT_EQ(fx.workersRun, 0);
    EXPECT_FALSE(model.admissionInProgress);
    EXPECT_TRUE(commands().empty());
    // Settings that were refused must not be written back to the configuration file, unlike those
    // of a start that passes.
    EXPECT_TRUE(fx.writtenSettings.empty());
}

// Settings that would print a job again or put its result outside the
// output folder are refused at Start, before anything is contacted.
TEST_F(ShellOnRegister, SettingsThatLoopAJobOrLeaveTheOutputFolderRefuseTheStart) {
    model.settings.successInputAction = core::SuccessInputAction::Archive;
    // A relative archive folder is taken from the input folder, so "." names the input folder
    // itself, as the second message in the box says.
    model.settings.archiveFolder = ".";
    model.settings.appendDateTimeToOutput = true;
    // The format would put a time such as 10:20 into the output name, and a colon is not allowed
    // in a Windows file name.
    model.settings.outputDateTimeFormat = "HH:mm";
    model.startProcessing(false);
    ASSERT_EQ(fx.boxes.size(), 1u);
    EXPECT_EQ(fx.boxes[0].text,
              u"outputDateTimeFormat must give a file name: it would hold ':'\n"
              u"archiveFolder is the inputFolder: an archived job would be printed again");
    EXPECT_EQ(fx.settingsWindow.back(), "status armed=0 code=start_failed");
    EXPECT_EQ(fx.workersRun, 0);
    EXPECT_TRUE(commands().empty());
    EXPECT_FALSE(model.bridge.armed());
    EXPECT_TRUE(fx.writtenSettings.empty());
}

TEST_F(ShellOnRegister, FolderProblemRefusesBeforeTheRegisterIsAsked) {
    // An ordinary file stands where a folder is needed, so "blocker/out" cannot be created below
    // it, whatever rights the test runs with.
    zlv::test::writeFileBytes(dir / "blocker", "x");
    model.settings.outputFolder = core::pathToUtf8(dir / "blocker" / "out");
    model.startProcessing(false);
    EXPECT_EQ(model.blockReasonCode, "output_folder_unavailable");
    // The detail has to name the path, since the code alone does not tell the user which folder to
    // look at.
    EXPECT_NE(model.blockReasonDetail.find("blocker"), std::string::npos) << model.blockReasonDetail;
    EXPECT_EQ(fx.workersRun, 0);
    EXPECT_TRUE(commands().empty());
    EXPECT_FALSE(model.bridge.armed());
    EXPECT_EQ(fx.noticesWith(u"blocker"), 1);
}

// Another bridge serving this store or taking from this input folder: the
// blocker card names the folder and the process, the register is not asked,
// and once that bridge is gone processing starts.
TEST_F(ShellOnRegister, AnotherBridgeOnTheStoreOrInputFolderRefusesBeforeTheRegisterIsAsked) {
    struct Case {
        const char* code;
        std::filesystem::path store;
        std::filesystem::path input;
        ui::UiTextId text;
    };
    const Case cases[] = {{"job_store_in_use", dir.path(), dir / "elsewhere" / "in", 760},
                          {"input_folder_in_use", dir / "elsewhere", dir / "in", 761}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Declared inside the loop so that its locks go at the end of each pass. The second case
        // and the final start both depend on that.
        app::BridgeLocks other;
        ASSERT_TRUE(other.acquire(c.store, c.input).ok);
        model.startProcessing(false);
        EXPECT_FALSE(model.bridge.armed());
        EXPECT_TRUE(commands().empty());
        EXPECT_EQ(fx.workersRun, 0);
        EXPECT_EQ(model.blockReasonCode, c.code);
        // The path named must be the shared one: the store for job_store_in_use, otherwise the
        // input folder.
        const std::string named = core::pathToUtf8(std::string(c.code) == "job_store_in_use" ? c.store : c.input);
        // The competing locks are taken by this test itself, so the process named as their holder
        // is the current one.
        const std::string detail = named + " (process " + std::to_string(platform::currentProcessId()) + ")";
        EXPECT_EQ(model.blockReasonDetail, detail);
        EXPECT_EQ(blockReasonText(model.blockReasonCode, "en", model.blockReasonDetail, model.postZOfferPhase, ""),
                  ui::formatNamedPlaceholders(ui::uiText(c.text, "en"), {{u"path", core::widenUtf8(detail)}}));
        EXPECT_TRUE(fx.logged("start refused: "));
    }
    model.startProcessing(false);
    EXPECT_TRUE(model.bridge.armed());
    EXPECT_TRUE(model.blockReasonCode.empty());
}

TEST_F(ShellOnRegister, StartRequestsDuringAStartOrWhileArmedStartNothing) {
    // Set by hand because in this harness an admission has finished by the time startProcessing
    // returns, so a start under way cannot be caught otherwise.
    model.admissionInProgress = true;
    model.startProcessing(false);
    EXPECT_EQ(fx.settingsWindow.back(), "busy armed=0 starting=1");
    model.toggleProcessing();  // the tray toggle does nothing during an admission
    EXPECT_EQ(fx.workersRun, 0);
    model.admissionInProgress = false;

    model.startProcessing(false);
    ASSERT_TRUE(model.status.armed);
    // The count is taken after the first admission, so any further question to the register would
    // show.
    const std::size_t asked = commands().size();
    model.startProcessing(false);
    EXPECT_EQ(commands().size(), asked) << "no second admission while armed";
    EXPECT_EQ(fx.settingsWindow.back(), "status armed=1 code=ok");
    // While armed the toggle pauses, unlike the call above during an admission.
    model.toggleProcessing();
    EXPECT_FALSE(model.status.armed);
}

TEST_F(ShellOnRegister, AWorkerThatCannotStartIsARefusedStart) {
    // Here runWorker returns false; failNextWorkers further down makes it throw instead. The model
    // has to handle both ways of failing.
    fx.failWorkers = true;
    model.startProcessing(true);
    EXPECT_FALSE(model.admissionInProgress);
    EXPECT_FALSE(model.status.armed);
    EXPECT_EQ(fx.noticesWith(ui::uiText(278, "en")), 1);
    EXPECT_EQ(fx.settingsWindow.back(), "status armed=0 code=start_failed");
    EXPECT_TRUE(fx.logged("start admission: the worker thread could not be started"));
    EXPECT_TRUE(commands().empty());
    // The next start works.
    fx.failWorkers = false;
    model.startProcessing(false);
    EXPECT_TRUE(model.status.armed);

    model.pauseProcessing();
    // One failure for each of the three calls below.
    fx.failNextWorkers = 3;  // a thread facility that throws
    // Makes the poll due whatever ran before. If the 15 s interval held it back, no worker would
    // be tried and the flag check would prove nothing.
    model.advisoryPollHasRun = false;
    model.startAdvisoryPoll();
    // The flag must be cleared even when the worker throws. Left set, it would hold back later
    // polls, as the connection test and identity probe flags would too.
    EXPECT_FALSE(model.advisoryPollInProgress);
    model.startConnectionTest();
    EXPECT_FALSE(model.connectionTestInProgress);
    model.startIdentityProbe();
    EXPECT_FALSE(model.identityProbeInProgress);
}

// A receipt_open job of this register in the recovery area keeps processing
// off, whatever else the register says.
TEST_F(ShellOnRegister, OpenReceiptOfThisRegisterInTheRecoveryAreaBlocksArming) {
    keepJobWithOpenReceipt(dir.path());
    int shown = 0;
    model.recoveryHooks.showUnfinishedJobs = [&] { ++shown; };
    std::vector<std::string> resolved;
    // The verdict is stored as its number, so the "02517985/2" expected below is this register
    // with NoOpenReceipt, the value checked again in preservedCheckVerdict.
    model.recoveryHooks.autoResolveRecoveryJobs = [&](const std::string& ecc, PreservedReceiptVerdict v) {
        resolved.push_back(ecc + "/" + std::to_string(static_cast<int>(v)));
    };
    // Numbers of another register seen before must not stand in for this one.
    model.status.device.probedDeviceEcc = "99999999";
    model.status.device.deviceEcc = "99999999";

    model.startProcessing(false);
    EXPECT_FALSE(model.status.armed);
    EXPECT_FALSE(model.bridge.armed());
    EXPECT_EQ(model.blockReasonCode, "open_receipt");
    EXPECT_EQ(model.advisoryCardKind, AdvisoryCardKind::OpenReceipt);
    EXPECT_EQ(model.status.lastJob.fileName, "sale_7.inp");
    EXPECT_EQ(model.status.lastJob.displayState, LastJobDisplayState::Error);
    EXPECT_EQ(model.status.lastJob.resultText, core::wideToUtf8(ui::uiText(242, "en")));
    EXPECT_EQ(shown, 1);
    // Called once, with the number just read from the register and not the 99999999 left in the
    // model.
    EXPECT_EQ(resolved, (std::vector<std::string>{"02517985/2"}));
    EXPECT_EQ(model.preservedCheckVerdict, PreservedReceiptVerdict::NoOpenReceipt);
    EXPECT_TRUE(fx.logged("start blocked: open receipt on this ECC (sale_7.inp)"));
}

// A command 76 answered with an error reads no receipt state: the kept job
// of this register is never resolved as if its receipt were proven closed.
TEST_F(ShellOnRegister, AnErrorAnswerToTheReceiptReadProvesNoReceiptClosed) {
    keepJobWithOpenReceipt(dir.path());
    std::vector<PreservedReceiptVerdict> resolved;
    model.recoveryHooks.autoResolveRecoveryJobs = [&](const std::string&, PreservedReceiptVerdict v) {
        resolved.push_back(v);
    };
    // The register does answer, but with an error code. That has to count as Undetermined, unlike
    // the previous test, where a good answer gives NoOpenReceipt.
    sim.control("fault cmd=76 action=error code=-111018");
    model.startProcessing(false);
    // The kept job still blocks the start, so an unreadable receipt state does not open the way to
    // arming.
    EXPECT_FALSE(model.status.armed);
    EXPECT_EQ(resolved, (std::vector<PreservedReceiptVerdict>{PreservedReceiptVerdict::Undetermined}));
    EXPECT_NE(model.preservedCheckVerdict, PreservedReceiptVerdict::NoOpenReceipt);
}

TEST_F(ShellOnRegister, AutomaticStartWithStartMinimizedHidesAtOnceUnlessABoxIsOpen) {
    model.settings.startMinimizedToTray = true;
    // The window may be hidden here because a tray icon exists to bring it back.
    tray.present = true;
    model.startProcessing(true);
    ASSERT_TRUE(model.status.armed);
    EXPECT_FALSE(fx.visible);
    EXPECT_EQ(fx.noticesWith(ui::uiText(234, "en")), 0) << "no balloon for an automatic start";

    model.pauseProcessing();
    // The first start hid the window, so it is shown again to see whether the second one hides it.
    fx.visible = true;
    model.overlay.active = true;
    model.startProcessing(true);
    ASSERT_TRUE(model.status.armed);
    EXPECT_TRUE(fx.visible) << "a message box is open: the window stays";
}

TEST_F(ShellOnRegister, ZRefusalWhileAClearedZAwaitsConfirmationIsNotShownAsZ) {
    sim.control("set shift-opened-at 2025-01-14T09:00:00");
    // This phase means the user has already taken the Z report and the register has yet to confirm
    // it. The start is still refused with the Z code, but the card, the flag, the status and the
    // advisories must not ask for the report again.
    model.postZOfferPhase = PostZOfferPhase::AwaitingClearConfirmation;
    model.startProcessing(false);
    EXPECT_EQ(model.blockReasonCode, "z_report_required");
    EXPECT_EQ(model.advisoryCardKind, AdvisoryCardKind::None);
    EXPECT_FALSE(model.status.device.zReportRequired);
    EXPECT_EQ(model.status.statusCode, ProcessingStatus::Stopped);
    EXPECT_TRUE(model.advisoryReasons.empty());

    // The register took its Z report: the next admission reads Clear.
    sim.control("set shift-opened-at none");
    // A Clear reading at admission is the confirmation being waited for: it arms the bridge and
    // moves the phase on to ClearConfirmed.
    model.startProcessing(false);
    EXPECT_TRUE(model.status.armed);
    EXPECT_EQ(model.postZOfferPhase, PostZOfferPhase::ClearConfirmed);
    EXPECT_TRUE(fx.logged("post_taken_z_offer: phase=ClearConfirmed suppressed=0"));
}

}  // namespace
}  // namespace zlv::shell::processing_test
