// Every job kept for the operator can be found from the main window and
// resolved there: a job stopped by the 72-hour block comes back with its
// notice, leftover claims and every other kept job come back on the
// recovery card, on the simulated register and a scratch job store.

#include "tests/core/shell_device/shell_on_sim.h"

#include "core/jobstore/job_store.h"
#include "core/jobstore/job_store_recovery.h"
#include "core/shell/stop_notice.h"
#include "ui/text_catalog.h"

namespace shell_sim_test {
namespace {

namespace ui = zlv::ui;
using zlv::shell::kMevNoticeCheckAgain;
using zlv::shell::kMevNoticeLater;
using zlv::shell::kMevNoticeMoveToError;

zlv::app::BridgeEvent mevStopEvent(const std::string& fileName) {
    zlv::app::BridgeEvent e;
    e.kind = zlv::app::BridgeEventKind::NeedsOperator;
    e.fileName = fileName;
    e.message = "mev_blocked_72h";
    e.failedDeviceResultCode = -110210;
    e.failedDeviceResultCodeKnown = true;
    e.failedCommandCode = 48;
    e.hasFailedCommandCode = true;
    return e;
}

bool isMevNotice(const ui::MessageBoxSpec& box) {
    std::vector<std::int32_t> ids;
    for (const auto& b : box.buttons) ids.push_back(b.resultId);
    return ids == std::vector<std::int32_t>{201, 202, 203, 204} &&
           box.text.find(u"DATECS -110210 / ERR_NAP_BLOCKED_72H, command 48") != std::u16string::npos;
}

struct WaitingJobs : ShellOnSim {
    // The commands the register received since the last call.
    std::vector<int> newCommands() {
        const std::vector<int> all = sentToRegister();
        std::vector<int> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end());
        seen = all.size();
        return fresh;
    }
    std::size_t seen = 0;
};

// An Exit while the 72-hour notice of a Start is up cancels that Start:
// nothing goes to the register and no settings file is written once the
// window is gone.
TEST_F(WaitingJobs, AnExitWhileTheNoticeOfAStartIsUpCancelsTheStart) {
    connectToSim();
    addRecoveryJob("job-1-13", "m.inp", WaitingReason::MevBlocked72h, "48", simEcc());
    newCommands();
    const std::size_t writesBefore = fx.writtenSettings.size();
    // The box's loop runs the tray's Exit; the box then ends with Cancel.
    fx.whileNextBoxIsUp = [&] { model.exitApplication(); };
    model.startProcessing(false);
    ASSERT_EQ(fx.boxes.size(), 1u);
    EXPECT_TRUE(isMevNotice(fx.boxes[0]));
    EXPECT_EQ(fx.destroyCalls, 1);
    EXPECT_TRUE(newCommands().empty());
    EXPECT_EQ(fx.writtenSettings.size(), writesBefore);
    EXPECT_FALSE(model.admissionInProgress);
    EXPECT_FALSE(model.status.armed);
    EXPECT_FALSE(model.bridge.armed());
}

// The 72-hour stop: "Later" on the notice, then the indicator, a Check
// again that finds a receipt open, and Start all bring the notice back.
TEST_F(WaitingJobs, TheSeventyTwoHourJobComesBackWithItsNotice) {
    connectToSim();
    addRecoveryJob("job-1-13", "m.inp", WaitingReason::MevBlocked72h, "48", simEcc());

    fx.answers = {kMevNoticeLater};
    actions.showStopNotice(mevStopEvent("m.inp"));
    ASSERT_EQ(fx.boxes.size(), 1u);
    EXPECT_TRUE(isMevNotice(fx.boxes[0]));

    // The indicator: the notice again, not an empty card.
    actions.refreshUnfinishedJobs();
    EXPECT_EQ(model.unresolvedRecoveryCount, 1);
    fx.boxes.clear();
    fx.answers = {kMevNoticeLater};
    actions.onUnfinishedJobsIndicator();
    ASSERT_EQ(fx.boxes.size(), 1u);
    EXPECT_TRUE(isMevNotice(fx.boxes[0]));
    EXPECT_NE(fx.boxes[0].text.find(u"do not enter the sale again in POS."), std::u16string::npos);
    EXPECT_FALSE(model.recoveryCardShown);
    EXPECT_FALSE(model.unfinishedJobsListShown);

    // Check again while a receipt is open (the job has no slip number):
    // the register's state is named without "no. ?", and the notice is
    // there again at the next click.
    sim.control("set receipt fiscal");
    newCommands();
    fx.boxes.clear();
    fx.answers = {kMevNoticeCheckAgain, ui::kMessageBoxOk};
    actions.onUnfinishedJobsIndicator();
    ASSERT_EQ(fx.boxes.size(), 2u);
    EXPECT_EQ(fx.boxes[1].text, ui::uiText(730, "en"));
    EXPECT_EQ(newCommands(), (std::vector<int>{90, 76}));
    fx.boxes.clear();
    fx.answers = {kMevNoticeLater};
    actions.onUnfinishedJobsIndicator();
    ASSERT_EQ(fx.boxes.size(), 1u);
    EXPECT_TRUE(isMevNotice(fx.boxes[0]));
    EXPECT_TRUE(fs::exists(recovery() / "job-1-13" / "m.inp"));

    // Start while it waits: the notice first. Check again (the receipt is
    // closed now) grants the one re-run and the start stops there.
    sim.control("set receipt none");
    model.configPath = dir / "Zelvane.ini";
    fx.boxes.clear();
    fx.answers = {kMevNoticeCheckAgain};
    model.startProcessing(false);
    ASSERT_EQ(fx.boxes.size(), 1u);
    EXPECT_TRUE(isMevNotice(fx.boxes[0]));
    EXPECT_TRUE(logged("mev-72h check-again authorized one same-job retry"));
    EXPECT_FALSE(model.status.armed);
    EXPECT_FALSE(model.admissionInProgress);

    // "Later" lets the start go on: the admission runs and arms.
    fx.boxes.clear();
    fx.answers = {kMevNoticeLater};
    model.startProcessing(false);
    ASSERT_FALSE(fx.boxes.empty());
    EXPECT_TRUE(isMevNotice(fx.boxes[0]));
    EXPECT_TRUE(model.status.armed);
    EXPECT_TRUE(logged("bridge armed after device admission"));

    // No re-run was printed by any of this (the bridge worker never ran).
    EXPECT_EQ(sim.reg().journal().count("receipt-open"), 0u);
}

TEST_F(WaitingJobs, MoveToErrorFromTheNoticeMovesTheBlockedJobNotAnother) {
    connectToSim();
    addRecoveryJob("job-1-12", "l.inp", WaitingReason::ZReportRequired, "", "");
    addRecoveryJob("job-1-13", "m.inp", WaitingReason::MevBlocked72h, "48", simEcc());
    fx.answers = {kMevNoticeMoveToError, ui::kMessageBoxYes};
    actions.onUnfinishedJobsIndicator();
    ASSERT_EQ(fx.boxes.size(), 2u);
    EXPECT_TRUE(isMevNotice(fx.boxes[0]));
    EXPECT_EQ(filesIn(error()), (std::vector<std::string>{"m.inp"}));
    EXPECT_TRUE(fs::exists(recovery() / "job-1-12" / "l.inp"));
    EXPECT_EQ(starts, 1);

    // "Later" on the notice of the one left leads on to the card of the
    // other kept job: each job the indicator counts is shown.
    addRecoveryJob("job-1-14", "n.inp", WaitingReason::MevBlocked72h, "48", simEcc());
    fx.boxes.clear();
    fx.answers = {kMevNoticeLater};
    actions.onUnfinishedJobsIndicator();
    ASSERT_EQ(fx.boxes.size(), 1u);
    EXPECT_TRUE(model.recoveryCardShown);
    EXPECT_EQ(actions.recoveryCardModel().inputName, "l.inp");
}

// Three distinct claim files left by an earlier version: each becomes a
// recovery job, each is on the card in turn, and each leaves through a
// read-only check and Move to Error.
TEST_F(WaitingJobs, LeftoverClaimsAreOnTheCardOneAfterAnother) {
    for (const char* name : {"sale_a", "sale_b", "sale_c"}) {
        zlv::test::writeFileBytes(input() / (std::string(name) + ".inp.zlv.processing"),
                                  std::string("S;Tea~unit~buc;A;2.00;1\r\nT;0;2.00\r\n;") + name + "\r\n");
    }
    const auto pass = zlv::core::recoverJobStoreAtStartup(input(), dir.path());
    EXPECT_EQ(pass.migratedCount, 3);
    connectToSim();
    newCommands();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        fx.boxes.clear();
        actions.onUnfinishedJobsIndicator();
        EXPECT_EQ(model.unresolvedRecoveryCount, 3 - i);
        ASSERT_TRUE(model.recoveryCardShown);
        auto card = actions.recoveryCardModel();
        ASSERT_TRUE(card.visible);
        EXPECT_EQ(card.messageTextId, 727);
        EXPECT_FALSE(card.moveEnabled);  // not before a check
        EXPECT_EQ(zlv::shell::formatRecoveryCardText(card, "en"), ui::uiText(728, "en"));

        actions.startPreservedReceiptCheck();
        EXPECT_EQ(newCommands(), (std::vector<int>{90, 76}));
        card = actions.recoveryCardModel();
        EXPECT_TRUE(card.moveEnabled);
        fx.answers = {ui::kMessageBoxYes};
        actions.movePreservedJobToError(true);
        EXPECT_EQ(filesIn(error()).size(), static_cast<std::size_t>(i + 1));
    }
    EXPECT_EQ(filesIn(error()), (std::vector<std::string>{"sale_a.inp", "sale_b.inp", "sale_c.inp"}));
    EXPECT_TRUE(filesIn(recovery()).empty());
    actions.refreshUnfinishedJobs();
    EXPECT_EQ(model.unresolvedRecoveryCount, 0);
    EXPECT_EQ(sim.reg().journal().count("receipt-open"), 0u);
}

// Two customers buying the same item at the same price: identical claim
// files, taken in by the bridge's own store inspection, stay three jobs.
TEST_F(WaitingJobs, TheBridgesInspectionKeepsIdenticalClaimsAsJobsOfTheirOwn) {
    for (const char* name : {"sale_a", "sale_b", "sale_c"}) {
        zlv::test::writeFileBytes(input() / (std::string(name) + ".inp.zlv.processing"), "S;Tea~unit~buc;A;2.00;1\r\n");
    }
    EXPECT_EQ(model.bridge.inspectJobStore().status, zlv::core::JobStoreScanStatus::Clear);
    model.bridge.inspectJobStore();  // and again: nothing is taken for a copy
    actions.refreshUnfinishedJobs();
    EXPECT_EQ(model.unresolvedRecoveryCount, 3);
    EXPECT_EQ(filesIn(input()), std::vector<std::string>{});
    std::vector<std::string> names;
    for (const auto& r : zlv::core::listRecoveryJobs(dir.path())) names.push_back(r.originalInputName);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"sale_a.inp", "sale_b.inp", "sale_c.inp"}));
}

// An open receipt keeps the move closed: the register is sorted out first.
TEST_F(WaitingJobs, AnOpenReceiptKeepsALeftoverClaimOnTheCard) {
    zlv::test::writeFileBytes(input() / "sale.inp.zlv.processing", "S;Tea~unit~buc;A;2.00;1\r\nT;0;2.00\r\n");
    zlv::core::recoverJobStoreAtStartup(input(), dir.path());
    connectToSim();
    sim.control("set receipt fiscal");
    actions.onUnfinishedJobsIndicator();
    actions.startPreservedReceiptCheck();
    EXPECT_EQ(model.preservedCheckVerdict, zlv::app::PreservedReceiptVerdict::ReceiptOpen);
    EXPECT_FALSE(actions.recoveryCardModel().moveEnabled);
    actions.movePreservedJobToError(true);
    EXPECT_TRUE(fx.boxes.empty());
    EXPECT_TRUE(filesIn(error()).empty());
}

// Every waiting reason and every kind of recovery record: a click on the
// indicator shows something, and following what it shows (check, move,
// or the notice's Move to Error) takes the job out of the store into the
// error folder.
TEST_F(WaitingJobs, EveryKeptJobCanBeResolvedFromTheWindow) {
    connectToSim();
    const std::string ecc = simEcc();
    struct Case {
        std::string name;
        WaitingReason reason;
        std::string reasonCode;  // empty: the reason's own text
        bool withEcc;
        JobLifecycleState state;
        int kind;  // 0 kept by the bridge, 1 claim file of an earlier version, 2 interrupted work job
    };
    std::vector<Case> cases;
    const WaitingReason reasons[] = {WaitingReason::ZReportRequired,
                                     WaitingReason::AmbiguousPostMutation,
                                     WaitingReason::IndeterminateDeviceStillWorking,
                                     WaitingReason::DeviceRefusedNoErrorCode,
                                     WaitingReason::FailureAfterPossibleOpenReceipt,
                                     WaitingReason::MevBlocked72h,
                                     WaitingReason::NapEmptyData};
    for (const WaitingReason r : reasons) {
        for (const bool withEcc : {true, false}) {
            for (const JobLifecycleState s :
                 {JobLifecycleState::Unverified, JobLifecycleState::DeviceUnreachable, JobLifecycleState::ReceiptOpen,
                  JobLifecycleState::ClosedOutcomeUnknown}) {
                cases.push_back({std::string(zlv::core::waitingReasonText(r)) + (withEcc ? " ecc " : " no-ecc ") +
                                     std::string(zlv::core::lifecycleStateWord(s)),
                                 r, "", withEcc, s, 0});
            }
        }
    }
    for (const char* code : {"claimed", "interrupted", "legacy_stale_claim", "unknown_code"}) {
        cases.push_back({code, WaitingReason::ZReportRequired, code, false, JobLifecycleState::Unverified, 0});
    }
    cases.push_back({"claim file of an earlier version", WaitingReason::ZReportRequired, "", false,
                     JobLifecycleState::Unverified, 1});
    cases.push_back(
        {"interrupted work job", WaitingReason::ZReportRequired, "", true, JobLifecycleState::ActiveWork, 2});

    sim.control("set receipt none");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = "job-2-" + std::to_string(n);
        const std::string file = "t" + std::to_string(n++) + ".inp";
        fs::remove_all(recovery());
        fs::remove_all(dir / "work");
        fs::remove_all(error());
        fs::create_directories(error());
        model.preservedCheckVerdict = zlv::app::PreservedReceiptVerdict::NotChecked;
        if (c.kind == 1) {
            zlv::test::writeFileBytes(input() / (file + ".zlv.processing"), "S;Tea~unit~buc;A;2.00;1\r\nT;0;2.00\r\n");
        } else {
            JobStoreRecord r =
                addRecoveryJob(id, file, c.reason, c.reason == WaitingReason::ZReportRequired ? "" : "48",
                               c.withEcc ? ecc : "", "", c.state);
            if (!c.reasonCode.empty()) {
                r.reasonCode = c.reasonCode;
                std::string error;
                ASSERT_TRUE(zlv::core::writeJobStoreRecord(recovery() / id, r, error)) << error;
            }
            if (c.kind == 2) {
                // Left in work by a run that ended half-way: the next inspection
                // takes it into recovery.
                fs::create_directories(dir / "work");
                fs::rename(recovery() / id, dir / "work" / id);
                r.payloadPath = zlv::core::pathToUtf8(dir / "work" / id / file);
                r.claimPath = r.payloadPath;
                r.reasonCode = "claimed";
                r.currentStage = "claimed";
                std::string error;
                ASSERT_TRUE(zlv::core::writeJobStoreRecord(dir / "work" / id, r, error)) << error;
            }
        }

        bool resolved = false;
        for (int step = 0; step < 4 && !resolved; ++step) {
            fx.boxes.clear();
            fx.answers = {kMevNoticeMoveToError, ui::kMessageBoxYes};
            actions.onUnfinishedJobsIndicator();
            const bool noticeShown = !fx.boxes.empty();
            fx.answers.clear();
            if (!noticeShown) {
                if (model.recoveryCardShown) {
                    ASSERT_TRUE(actions.recoveryCardModel().visible);
                    actions.startPreservedReceiptCheck();
                    if (actions.recoveryCardModel().moveEnabled) {
                        fx.answers = {ui::kMessageBoxYes};
                        actions.movePreservedJobToError(true);
                    }
                } else {
                    ASSERT_TRUE(model.unfinishedJobsListShown) << "the indicator showed nothing";
                    fx.answers = {ui::kMessageBoxYes};
                    actions.onUnfinishedJobEntry(0);
                }
            }
            actions.refreshUnfinishedJobs();
            resolved =
                model.unresolvedRecoveryCount == 0 && filesIn(recovery()).empty() && filesIn(dir / "work").empty();
        }
        EXPECT_TRUE(resolved);
        EXPECT_EQ(filesIn(error()), (std::vector<std::string>{file}));
    }
    // Nothing of this printed anything.
    EXPECT_EQ(sim.reg().journal().count("receipt-open"), 0u);
}

// A kept job whose record was set aside as damaged and whose file is gone:
// on the card with an unknown outcome, and after the read-only check and
// the operator's Yes its folder, and nothing else, leaves the store.
TEST_F(WaitingJobs, AKeptJobWithoutItsFileIsOnTheCardUntilTheOperatorRemovesIt) {
    connectToSim();
    const std::pair<const char*, std::string> records[] = {
        {"zeros", std::string(64, '\0')},
        {"another job's id",
         "version=2\nreasonCode=failure_after_possible_open_receipt\nmutationSafety=mutation_may_have_started\n"
         "jobId=job-9-9\noriginalInputName=a.inp\n"},
        {"version only", "version=2\n"},
    };
    zlv::test::writeFileBytes(dir / "beside.inp", "not the store's");
    for (const auto& [what, meta] : records) {
        SCOPED_TRACE(what);
        const fs::path folder = recovery() / "job-5-1";
        fs::create_directories(folder);
        zlv::test::writeFileBytes(folder / "job.meta", meta);
        model.preservedCheckVerdict = zlv::app::PreservedReceiptVerdict::NotChecked;
        newCommands();
        fx.boxes.clear();
        actions.onUnfinishedJobsIndicator();
        EXPECT_EQ(model.unresolvedRecoveryCount, 1);
        ASSERT_TRUE(model.recoveryCardShown);
        auto card = actions.recoveryCardModel();
        EXPECT_EQ(card.inputName, "job-5-1");
        EXPECT_EQ(card.messageTextId, 773);  // its file is gone, its outcome unknown
        EXPECT_FALSE(card.moveEnabled);      // not before a check
        actions.startPreservedReceiptCheck();
        EXPECT_EQ(newCommands(), (std::vector<int>{90, 76}));
        ASSERT_TRUE(actions.recoveryCardModel().moveEnabled);

        // No (the default) keeps it; Yes removes its folder.
        fx.boxes.clear();
        fx.answers = {ui::kMessageBoxNo};
        actions.movePreservedJobToError(true);
        ASSERT_EQ(fx.boxes.size(), 1u);
        EXPECT_EQ(fx.boxes[0].text.rfind(u"job-5-1\n\n", 0), 0u);
        for (const auto& b : fx.boxes[0].buttons) EXPECT_EQ(b.isDefault, b.resultId == ui::kMessageBoxNo);
        EXPECT_TRUE(fs::exists(folder));
        fx.answers = {ui::kMessageBoxYes};
        actions.movePreservedJobToError(true);
        EXPECT_FALSE(fs::exists(folder));
        EXPECT_FALSE(model.recoveryCardShown);
        EXPECT_EQ(model.unresolvedRecoveryCount, 0);
        EXPECT_TRUE(filesIn(error()).empty());
    }
    EXPECT_EQ(zlv::test::readFileBytes(dir / "beside.inp"), "not the store's");
    EXPECT_EQ(sim.reg().journal().count("receipt-open"), 0u);
}

// A kept job without its register's number: no answer to 76, an error
// answer, an open receipt or no identity leave "Move to Error" disabled,
// and the move does nothing; only a read of the connected register that
// found no document open enables it, and the question's default is No.
TEST_F(WaitingJobs, OnlyACheckThatFoundNoDocumentOpenEnablesTheMove) {
    connectToSim();
    using V = zlv::app::PreservedReceiptVerdict;
    struct Kind {
        const char* name;
        WaitingReason reason;
        const char* code;
        bool damaged;
    };
    const Kind kinds[] = {{"interrupted", WaitingReason::ZReportRequired, "interrupted", false},
                          {"legacy claim", WaitingReason::ZReportRequired, "legacy_stale_claim", false},
                          {"possible change", WaitingReason::AmbiguousPostMutation, "", false},
                          {"damaged record", WaitingReason::ZReportRequired, "", true}};
    V answer = V::Undetermined;
    env.preservedReceiptCheck = [&](const zlv::app::PreservedReceiptCheckRequest& request) {
        EXPECT_TRUE(request.expectedEcc.empty());
        zlv::app::PreservedReceiptCheckResult r;
        r.verdict = answer;
        r.commandsSent = {90, 76};
        return r;
    };
    const std::string id = "job-1766700000000-7";
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        fs::remove_all(recovery());
        if (k.damaged) {
            fs::create_directories(recovery() / id);
            zlv::test::writeFileBytes(recovery() / id / "job.meta", "version=2\n");
        } else {
            JobStoreRecord r = addRecoveryJob(id, "a.inp", k.reason, "48", "");
            if (*k.code != 0) {
                r.reasonCode = k.code;
                std::string error;
                ASSERT_TRUE(zlv::core::writeJobStoreRecord(recovery() / id, r, error)) << error;
            }
        }
        model.storeReceiptVerdict(V::NotChecked, {}, {}, {});
        actions.onUnfinishedJobsIndicator();
        ASSERT_TRUE(model.recoveryCardShown);
        for (const V proved : {V::Undetermined, V::IdentityUnavailable, V::ReceiptOpen}) {
            SCOPED_TRACE(static_cast<int>(proved));
            answer = proved;
            actions.startPreservedReceiptCheck();
            ASSERT_EQ(model.preservedCheckVerdict, proved);
            const zlv::shell::RecoveryCardModel card = actions.recoveryCardModel();
            EXPECT_FALSE(card.moveEnabled);
            EXPECT_TRUE(card.checkEnabled);
            // What to do next: check again, or resolve it on the register.
            EXPECT_NE(zlv::shell::formatRecoveryCardText(card, "en").find(u"press “Check again”"),
                      std::u16string::npos);
            fx.boxes.clear();
            fx.answers = {ui::kMessageBoxYes};
            actions.movePreservedJobToError(true);
            EXPECT_TRUE(fx.boxes.empty());
            EXPECT_TRUE(fs::exists(recovery() / id));
            EXPECT_EQ(starts, 0);
        }
        answer = V::NoOpenReceiptOnConnected;
        actions.startPreservedReceiptCheck();
        const zlv::shell::RecoveryCardModel card = actions.recoveryCardModel();
        ASSERT_TRUE(card.moveEnabled);
        EXPECT_EQ(zlv::shell::formatRecoveryCardText(card, "en"), ui::uiText(770, "en"));
        fx.boxes.clear();
        fx.answers = {ui::kMessageBoxNo};
        actions.movePreservedJobToError(true);
        ASSERT_EQ(fx.boxes.size(), 1u);
        for (const auto& b : fx.boxes[0].buttons) EXPECT_EQ(b.isDefault, b.resultId == ui::kMessageBoxNo);
        EXPECT_TRUE(fs::exists(recovery() / id));
        fx.answers = {ui::kMessageBoxYes};
        actions.movePreservedJobToError(true);
        EXPECT_FALSE(fs::exists(recovery() / id));
        EXPECT_EQ(filesIn(error()), (k.damaged ? std::vector<std::string>{} : std::vector<std::string>{"a.inp"}));
        EXPECT_EQ(starts, 1);
        starts = 0;
        fs::remove_all(error());
        fs::create_directories(error());
    }
}

// Two kept jobs of the same register, the first with a whole record and no
// file: the card offers to remove it from the list (asking by its name and
// claim time), then shows the second. An action that fails never hides the
// job behind it: the card moves on, and comes back to the failed one after.
TEST_F(WaitingJobs, EveryKeptJobIsReachedWhenOneHasNoFileOrItsActionFails) {
    connectToSim();
    const std::string ecc = simEcc();
    std::string first, second;
    std::string firstFile, secondFile;
    auto setUp = [&] {
        fs::remove_all(recovery());
        addRecoveryJob("job-1766700000000-1", "a.inp", WaitingReason::AmbiguousPostMutation, "49", ecc, "12");
        addRecoveryJob("job-1766700060000-2", "b.inp", WaitingReason::AmbiguousPostMutation, "49", ecc, "13");
        // "first" is the one the card takes first: in the store's order.
        const auto listed = zlv::core::listRecoveryJobs(dir.path());
        ASSERT_EQ(listed.size(), 2u);
        first = listed[0].jobId;
        firstFile = listed[0].originalInputName;
        second = listed[1].jobId;
        secondFile = listed[1].originalInputName;
        fs::remove(recovery() / first / firstFile);  // the record stays whole
        model.storeReceiptVerdict(zlv::app::PreservedReceiptVerdict::NotChecked, {}, {}, {});
        sim.control("set receipt none");
    };
    auto shownJob = [&] { return model.waitingJob ? model.waitingJob->jobId : std::string(); };

    // The whole road: remove the first, move the second.
    setUp();
    actions.onUnfinishedJobsIndicator();
    ASSERT_TRUE(model.recoveryCardShown);
    ASSERT_EQ(shownJob(), first);
    EXPECT_TRUE(actions.recoveryCardModel().noJobFile);
    EXPECT_FALSE(actions.recoveryCardModel().moveEnabled);
    actions.startPreservedReceiptCheck();
    ASSERT_TRUE(actions.recoveryCardModel().moveEnabled);
    fx.boxes.clear();
    fx.answers = {ui::kMessageBoxYes};
    actions.movePreservedJobToError(true);
    ASSERT_EQ(fx.boxes.size(), 1u);
    EXPECT_EQ(fx.boxes[0].title, ui::uiText(776, "en"));
    EXPECT_EQ(fx.boxes[0].text.rfind(zlv::core::widenUtf8(firstFile) + u"\nclaimed ", 0), 0u)
        << zlv::core::wideToUtf8(fx.boxes[0].text);
    EXPECT_NE(fx.boxes[0].text.find(u"Then processing starts"), std::u16string::npos);
    EXPECT_FALSE(fs::exists(recovery() / first));
    EXPECT_TRUE(filesIn(error()).empty());
    actions.showUnfinishedJobs();
    ASSERT_TRUE(model.recoveryCardShown);
    ASSERT_EQ(shownJob(), second);
    EXPECT_FALSE(actions.recoveryCardModel().noJobFile);
    actions.startPreservedReceiptCheck();
    ASSERT_TRUE(actions.recoveryCardModel().moveEnabled);
    fx.answers = {ui::kMessageBoxYes};
    actions.movePreservedJobToError(true);
    EXPECT_EQ(filesIn(error()), (std::vector<std::string>{secondFile}));
    EXPECT_EQ(model.unresolvedRecoveryCount, 0);

    // The removal fails (something else lies in the job's folder): the
    // card shows the second job, which can be checked and moved; then the
    // first is on the card again.
    fs::remove_all(error());
    fs::create_directories(error());
    setUp();
    zlv::test::writeFileBytes(recovery() / first / "notes.txt", "someone's");
    actions.onUnfinishedJobsIndicator();
    ASSERT_EQ(shownJob(), first);
    actions.startPreservedReceiptCheck();
    fx.boxes.clear();
    fx.answers = {ui::kMessageBoxYes, ui::kMessageBoxOk};
    actions.movePreservedJobToError(true);
    ASSERT_EQ(fx.boxes.size(), 2u);
    EXPECT_EQ(fx.boxes[1].text.rfind(ui::uiText(765, "en"), 0), 0u);
    EXPECT_TRUE(fs::exists(recovery() / first / "notes.txt"));
    EXPECT_TRUE(model.recoveryCardShown);
    ASSERT_EQ(shownJob(), second);
    EXPECT_EQ(actions.waitingJob()->jobId, second);
    actions.startPreservedReceiptCheck();
    ASSERT_TRUE(actions.recoveryCardModel().moveEnabled);
    fx.answers = {ui::kMessageBoxYes};
    actions.movePreservedJobToError(true);
    EXPECT_EQ(filesIn(error()), (std::vector<std::string>{secondFile}));
    actions.showUnfinishedJobs();
    EXPECT_TRUE(model.recoveryCardShown);
    EXPECT_EQ(shownJob(), first);

    // A move that fails (the error folder cannot be made) moves on too.
    fs::remove_all(error());
    setUp();
    zlv::test::writeFileBytes(recovery() / first / firstFile, "S;Tea~unit~buc;A;2.00;1\r\nT;0;2.00\r\n");
    zlv::test::writeFileBytes(error(), "a file where the error folder should be");
    actions.onUnfinishedJobsIndicator();
    ASSERT_EQ(shownJob(), first);
    EXPECT_FALSE(actions.recoveryCardModel().noJobFile);
    actions.startPreservedReceiptCheck();
    fx.boxes.clear();
    fx.answers = {ui::kMessageBoxYes, ui::kMessageBoxOk};
    actions.movePreservedJobToError(true);
    ASSERT_EQ(fx.boxes.size(), 2u);
    EXPECT_EQ(fx.boxes[1].text.rfind(ui::uiText(574, "en"), 0), 0u);
    EXPECT_TRUE(fs::exists(recovery() / first / firstFile));
    EXPECT_EQ(shownJob(), second);
    fs::remove(error());
    fs::create_directories(error());
    EXPECT_EQ(sim.reg().journal().count("receipt-open"), 0u);
}

// What the main window shows of the store and the stale claims.
struct ViewFacts {
    std::int32_t unresolved = 0;
    std::int32_t staleClaims = 0;
    bool attention = false;
    std::string waitingJobId;
    std::vector<std::string> entries;  // name, and '*' on the waiting job's
    bool operator==(const ViewFacts&) const = default;
};

ViewFacts viewFacts(const zlv::shell::ShellModel& m) {
    ViewFacts f{m.unresolvedRecoveryCount,
                m.staleClaimCount,
                m.recoveryAttention,
                m.waitingJob ? m.waitingJob->jobId : std::string(),
                {}};
    for (const auto& e : m.unfinishedJobs) f.entries.push_back(e.originalInputName + (e.matchesWaitingJob ? "*" : ""));
    return f;
}

// The store is read on a worker: the model keeps what it had until the
// result is posted, and then shows what a read on the GUI thread shows. A
// refresh asked for meanwhile reads once more after it, and a result older
// than a refresh made since it began is not applied.
TEST_F(WaitingJobs, TheStoreIsReadOnAWorkerWithTheSameResult) {
    connectToSim();
    addRecoveryJob("job-1-1", "a.inp", WaitingReason::AmbiguousPostMutation, "48", simEcc(), "17");
    addRecoveryJob("job-2-1", "b.inp", WaitingReason::MevBlocked72h, "48", simEcc());
    zlv::test::writeFileBytes(input() / "a.inp.zlv.processing", "x");
    zlv::test::writeFileBytes(input() / "c.inp.zlv.processing", "x");

    fx.deferWorkers = true;
    int arrived = 0;
    actions.refreshUnfinishedJobsInBackground([&] { ++arrived; });
    actions.refreshUnfinishedJobsInBackground([&] { arrived += 10; });
    ASSERT_EQ(fx.deferred.size(), 1u);
    EXPECT_EQ(viewFacts(model), ViewFacts{});
    fx.runDeferredWorkers();
    EXPECT_EQ(arrived, 1);
    const ViewFacts background = viewFacts(model);
    ASSERT_EQ(fx.deferred.size(), 1u);  // the second request
    fx.runDeferredWorkers();
    EXPECT_EQ(arrived, 11);
    EXPECT_TRUE(fx.deferred.empty());

    actions.refreshUnfinishedJobs();
    EXPECT_EQ(viewFacts(model), background);
    EXPECT_EQ(background.unresolved, 2);
    EXPECT_EQ(background.staleClaims, 2);
    EXPECT_TRUE(background.attention);
    EXPECT_EQ(background.waitingJobId, "job-1-1");
    EXPECT_EQ(background.entries, (std::vector<std::string>{"a.inp*", "c.inp"}));

    // Read before a job was added; the GUI thread's own read after it wins.
    actions.refreshUnfinishedJobsInBackground();
    ASSERT_EQ(fx.deferred.size(), 1u);
    auto [work, done] = std::move(fx.deferred.front());
    fx.deferred.clear();
    work();
    addRecoveryJob("job-3-1", "d.inp", WaitingReason::AmbiguousPostMutation, "48", simEcc());
    actions.refreshUnfinishedJobs();
    done();
    EXPECT_EQ(model.unresolvedRecoveryCount, 3);
}

// A job that needs the operator: the window answers while the store is
// read, and the recovery card or the stop notice follows the result.
TEST_F(WaitingJobs, TheOperatorsNextStepFollowsTheBackgroundRead) {
    connectToSim();
    addRecoveryJob("job-2-1", "m.inp", WaitingReason::MevBlocked72h, "48", simEcc());
    fx.deferWorkers = true;
    fx.answers = {kMevNoticeLater};
    model.handleBridgeEvent(mevStopEvent("m.inp"));
    EXPECT_TRUE(fx.boxes.empty());
    fx.runDeferredWorkers();
    ASSERT_EQ(fx.boxes.size(), 1u);
    EXPECT_TRUE(isMevNotice(fx.boxes[0]));
    EXPECT_EQ(model.unresolvedRecoveryCount, 1);

    addRecoveryJob("job-1-1", "a.inp", WaitingReason::AmbiguousPostMutation, "48", simEcc());
    zlv::app::BridgeEvent e = mevStopEvent("a.inp");
    e.message = "ambiguous_post_mutation";
    fx.boxes.clear();
    model.handleBridgeEvent(e);
    EXPECT_FALSE(model.recoveryCardShown);
    fx.runDeferredWorkers();
    fx.runDeferredWorkers();
    EXPECT_TRUE(model.recoveryCardShown);
    EXPECT_TRUE(fx.boxes.empty());
    EXPECT_EQ(model.unresolvedRecoveryCount, 2);
}

}  // namespace
}  // namespace shell_sim_test
