// The operator's register actions against the simulated register: the
// open-receipt check from the tray, the preserved receipt check, the
// 72-hour check-again, the stop notices, the tray's reports and the
// settings window's callbacks.

#include "tests/core/shell_device/shell_on_sim.h"

#include <condition_variable>
#include <optional>
#include <thread>
#include <vector>

#include "core/jobstore/job_store.h"
#include "core/shell/main_window_texts.h"
#include "core/shell/operator_actions.h"
#include "device/datecs/device_io.h"
#include "ui/text_catalog.h"
#include "ui/text_format.h"

namespace shell_sim_test {
namespace {

namespace ui = zlv::ui;
namespace app = zlv::app;
using zlv::shell::kOpenReceiptAnnul;
using zlv::shell::kOpenReceiptCard;
using zlv::shell::kOpenReceiptCash;
using zlv::shell::kOpenReceiptClose;

// Records the open-receipt requests the bridge's worker would run.
class RecordingExecutor : public app::IQueuedCommandExecutor {
public:
    // Runs on the bridge's worker thread while the test thread reads the list, hence the lock. It
    // sends nothing to the register and returns an outcome that carries only the command's kind.
    app::QueuedDeviceCommandOutcome execute(const app::QueuedDeviceCommand& command, const zlv::core::AppSettings&,
                                            bool) override {
        std::lock_guard<std::mutex> g(m);
        commands.push_back(command);
        app::QueuedDeviceCommandOutcome o;
        o.kind = command.kind;
        return o;
    }
    // Returns a copy, so the caller can look through it without the lock while the worker goes on
    // adding commands.
    std::vector<app::QueuedDeviceCommand> taken() {
        std::lock_guard<std::mutex> g(m);
        return commands;
    }
    std::mutex m;
    std::vector<app::QueuedDeviceCommand> commands;
};

// Fixture for the register actions. Without recordQueuedCommands the bridge runs queued commands
// against the simulator, as the report tests need. With it they end in the recorder, so a test can
// look at what was queued without the register being changed.
struct RegisterActions : ShellOnSim {
    RecordingExecutor recorder;
    void recordQueuedCommands() { model.bridge.setCommandExecutor(&recorder); }
    // Starts the worker unarmed and waits until it ran n queued commands.
    std::vector<app::QueuedDeviceCommand> runQueued(std::size_t n) {
        model.bridge.startWorker();
        // The result of the wait is not looked at here. When the limit runs out, fewer than n
        // commands come back, so callers assert the size before they index.
        stepUntil([&] { return recorder.taken().size() >= n; }, 20);
        return recorder.taken();
    }
    // Puts an open fiscal receipt with one item on the simulator. The amount still due is the
    // total minus what was paid: "10.00" and "4.00" leave 6.00.
    void openReceiptOnSim(const std::string& total, const std::string& paid) {
        sim.control("set receipt fiscal");
        sim.control("set receipt-items 1");
        sim.control("set receipt-total " + total);
        sim.control("set receipt-paid " + paid);
    }
    const ui::MessageBoxSpec& box(std::size_t i) { return fx.boxes.at(i); }
    // Keeps the order in which the dialog shows its buttons, so a comparison checks the order as
    // well as the choice.
    std::vector<std::int32_t> buttonIds(const ui::MessageBoxSpec& spec) {
        std::vector<std::int32_t> ids;
        for (const auto& b : spec.buttons) ids.push_back(b.resultId);
        return ids;
    }
};

// ---- Open-receipt check -------------------------------------------------------------

TEST_F(RegisterActions, NoOpenReceipt) {
    actions.checkOpenReceipt();
    ASSERT_EQ(fx.boxes.size(), 1u);
    EXPECT_EQ(box(0).title, ui::uiText(300, "en"));
    EXPECT_EQ(box(0).text, ui::uiText(482, "en"));
    EXPECT_EQ(sentToRegister(), (std::vector<int>{90, 76}));
}

TEST_F(RegisterActions, CloseWithCashPaysTheRemainderWithAPointWhileTheQuestionShowsAComma) {
    recordQueuedCommands();
    model.settings.uiLanguage = "ro";
    openReceiptOnSim("10.50", "0.00");
    addRecoveryJob("job-1-1", "a.inp", WaitingReason::FailureAfterPossibleOpenReceipt, "48", simEcc());
    // The answers are used up in the order of the boxes: what to do with the receipt, how to pay
    // the remainder, and the final confirmation.
    fx.answers = {kOpenReceiptClose, kOpenReceiptCash, 6};
    actions.checkOpenReceipt();
    ASSERT_EQ(fx.boxes.size(), 3u);
    EXPECT_EQ(buttonIds(box(0)), (std::vector<std::int32_t>{kOpenReceiptClose, kOpenReceiptAnnul, 1005}));
    EXPECT_NE(box(1).text.find(u"10,50"), std::u16string::npos);
    EXPECT_EQ(box(2).text, ui::uiText(491, "ro"));
    // At this point the operator has confirmed, but the worker has not been started. The dialog
    // itself only reads; whatever changes the receipt travels as a queued command.
    checks_test::expectOnlyReads(sim.reg());

    const auto queued = runQueued(1);
    ASSERT_EQ(queued.size(), 1u);
    const app::QueuedOpenReceiptRecoveryRequest& r = queued[0].openReceiptRecovery;
    EXPECT_EQ(queued[0].kind, app::QueuedDeviceCommandKind::OpenReceiptRecovery);
    EXPECT_EQ(r.action, app::OpenReceiptAction::Close);
    EXPECT_EQ(r.paymentKind, app::OpenReceiptPaymentKind::Cash);
    EXPECT_EQ(r.paymentIndex, 0);
    // The operator saw 10,50 in Romanian, but the request carries the point. The queued amount
    // must not depend on the language of the window.
    EXPECT_EQ(r.expectedRemainder, "10.50");
    EXPECT_EQ(r.expectedEcc, simEcc());
    // The waiting job of the same register goes along by its identifier, which ties the request to
    // the job behind the open receipt.
    EXPECT_EQ(r.relatedJobs, (std::vector<std::string>{"job-1-1"}));
}

TEST_F(RegisterActions, AnnulCarriesTheRemainderWithoutAPayment) {
    recordQueuedCommands();
    openReceiptOnSim("10.00", "4.00");
    fx.answers = {kOpenReceiptAnnul, 6};
    actions.checkOpenReceipt();
    ASSERT_EQ(fx.boxes.size(), 2u);
    EXPECT_EQ(box(1).text, ui::uiText(490, "en"));
    const auto queued = runQueued(1);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].openReceiptRecovery.action, app::OpenReceiptAction::Cancel);
    EXPECT_EQ(queued[0].openReceiptRecovery.paymentKind, app::OpenReceiptPaymentKind::None);
    // Annulling takes no payment, so the kind is None and the index is -1. Zero would not do,
    // because it is the index that a cash payment carries.
    EXPECT_EQ(queued[0].openReceiptRecovery.paymentIndex, -1);
    // 10.00 minus 4.00 leaves 6.00. The amount is sent along although nothing will be paid,
    // because it helps to recognise the receipt when the action finally runs.
    EXPECT_EQ(queued[0].openReceiptRecovery.expectedRemainder, "6.00");
}

// An open non-fiscal document is offered its own close, never the fiscal
// annul the register refuses for it; an error answer to the read is no state:
// no "no open receipt", no action offered.
TEST_F(RegisterActions, ANonFiscalDocumentIsOfferedCloseOnlyAndAnErrorAnswerNothing) {
    recordQueuedCommands();
    sim.control("set receipt nonfiscal");
    fx.answers = {kOpenReceiptClose, 6};
    actions.checkOpenReceipt();
    // The two boxes are the offer and the confirmation. A non-fiscal document has no remainder to
    // pay, so the payment question is left out.
    ASSERT_EQ(fx.boxes.size(), 2u);
    EXPECT_EQ(buttonIds(box(0)), (std::vector<std::int32_t>{kOpenReceiptClose, 1005}));
    const auto queued = runQueued(1);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].openReceiptRecovery.action, app::OpenReceiptAction::Close);

    fx.boxes.clear();
    sim.control("set receipt fiscal");
    sim.control("fault cmd=76 action=error code=-111018");
    actions.checkOpenReceipt();
    ASSERT_EQ(fx.boxes.size(), 1u);
    EXPECT_NE(box(0).text, ui::uiText(482, "en"));
    // The register answered: its code and what to do, not a connection problem.
    EXPECT_NE(box(0).text.find(ui::formatNamedPlaceholders(ui::uiText(779, "en"), {{u"code", u"-111018"}})),
              std::u16string::npos)
        << box(0).text.size();
    EXPECT_NE(box(0).text.find(ui::uiText(781, "en")), std::u16string::npos);
    EXPECT_EQ(box(0).text.find(u"connection"), std::u16string::npos);
    EXPECT_EQ(box(0).text.find(u"ok=yes"), std::u16string::npos);
    // No answer at all: the connection is what to check.
    fx.boxes.clear();
    sim.control("fault cmd=76 action=noanswer");
    actions.checkOpenReceipt();
    ASSERT_EQ(fx.boxes.size(), 1u);
    EXPECT_NE(box(0).text.find(ui::uiText(782, "en")), std::u16string::npos);
    EXPECT_NE(box(0).text.find(ui::uiText(783, "en")), std::u16string::npos);
    // Still the one command from the first part: neither the error answer nor the missing answer
    // led to anything being queued.
    EXPECT_EQ(recorder.taken().size(), 1u);
    checks_test::expectOnlyReads(sim.reg());
}

TEST_F(RegisterActions, DecliningQueuesNothingAndUnreadableAmountsOfferNoClose) {
    recordQueuedCommands();
    // Total and paid amount are equal, so the remainder is zero.
    openReceiptOnSim("10.00", "10.00");
    // Fully paid: Close asks once, no payment question; declining queues nothing.
    fx.answers = {kOpenReceiptClose, 7};
    actions.checkOpenReceipt();
    ASSERT_EQ(fx.boxes.size(), 2u);
    EXPECT_EQ(box(1).text, ui::uiText(491, "en"));
    // Card chosen for a remainder, then No.
    fx.boxes.clear();
    openReceiptOnSim("10.00", "0.00");
    fx.answers = {kOpenReceiptClose, kOpenReceiptCard, 7};
    actions.checkOpenReceipt();
    EXPECT_EQ(fx.boxes.size(), 3u);
    // Amounts the register answers unreadably: only Annul and Do nothing.
    fx.boxes.clear();
    // The reply has "abc" and "xyz" where the amounts belong. Without them no remainder can be
    // worked out, and a close would have nothing to ask payment for, so the close button is
    // missing below.
    checks_test::replyOnce(sim, 76, "0\t1\t1\t1\t1\tabc\txyz\t");
    fx.answers = {1005};
    actions.checkOpenReceipt();
    ASSERT_EQ(fx.boxes.size(), 1u);
    EXPECT_EQ(buttonIds(box(0)), (std::vector<std::int32_t>{kOpenReceiptAnnul, 1005}));
    EXPECT_TRUE(runQueued(0).empty());
}

// The queued action runs only on the document the operator approved it for:
// a close approved for a non-fiscal document sends no 56 to a paid fiscal
// receipt found instead, and the other way round no 39; a changed paid
// state or remainder refuses it too. Nothing is sent and the refusal says
// what changed.
TEST_F(RegisterActions, AnApprovedActionRunsOnlyOnTheDocumentItWasApprovedFor) {
    // The recorder only collects the requests. The test later runs each one itself through
    // runOpenReceiptRecovery, which leaves it room to exchange the document between approval and
    // execution.
    recordQueuedCommands();
    model.bridge.startWorker();
    // One state of the register: the simulator lines that produce it, the operator's answers that
    // approve its close, and the mutating commands which that close must send.
    struct Document {
        const char* name;
        std::vector<std::string> setup;
        std::vector<std::int32_t> answers;
        std::vector<std::int32_t> closeCommands;
    };
    // The last two documents differ only in the paid amount, 4.00 against 3.00, so the remainder
    // alone has to tell them apart. Both need the payment 53 before the close 56; the fully paid
    // receipt needs only 56.
    const Document documents[] = {
        {"non-fiscal", {"set receipt nonfiscal"}, {kOpenReceiptClose, 6}, {39}},
        {"paid fiscal",
         {"set receipt fiscal", "set receipt-items 1", "set receipt-total 10.00", "set receipt-paid 10.00"},
         {kOpenReceiptClose, 6},
         {56}},
        {"fiscal with 6.00 due",
         {"set receipt fiscal", "set receipt-items 1", "set receipt-total 10.00", "set receipt-paid 4.00"},
         {kOpenReceiptClose, kOpenReceiptCash, 6},
         {53, 56}},
        {"fiscal with 7.00 due",
         {"set receipt fiscal", "set receipt-items 1", "set receipt-total 10.00", "set receipt-paid 3.00"},
         {kOpenReceiptClose, kOpenReceiptCash, 6},
         {53, 56}},
    };
    auto put = [&](const Document& d) {
        // The previous document is removed first, so nothing of it is left over. It also means
        // that putting the same document again opens another receipt, which the end of this test
        // relies on.
        sim.control("set receipt none");
        for (const std::string& line : d.setup) sim.control(line);
    };
    std::size_t queuedSoFar = 0;
    for (const Document& approved : documents) {
        // Four documents against four give 16 pairs. The four equal pairs must run, and the twelve
        // mixed ones must be blocked.
        for (const Document& found : documents) {
            const std::string what = std::string(approved.name) + " approved, " + found.name + " found";
            put(approved);
            fx.boxes.clear();
            fx.answers.assign(approved.answers.begin(), approved.answers.end());
            actions.checkOpenReceipt();
            // The recorder is never emptied, so the wait compares against a running total. Waiting
            // for just one command would be satisfied at once from the second round on.
            ++queuedSoFar;
            stepUntil([&] { return recorder.taken().size() >= queuedSoFar; }, 20);
            ASSERT_EQ(recorder.taken().size(), queuedSoFar) << what;
            const app::QueuedOpenReceiptRecoveryRequest request = recorder.taken().back().openReceiptRecovery;

            // An equal pair must keep the receipt it was approved for. Setting it up again would
            // give it a new number, and the run would be refused.
            if (&approved != &found) put(found);
            // Taken after the dialog has done its own reads, so that only the commands of the run
            // itself end up in the compared list.
            const std::size_t before = sentToRegister().size();
            const app::QueuedDeviceCommandOutcome outcome = app::runOpenReceiptRecovery(request, model.settings, true);
            const std::vector<int> all = sentToRegister();
            const std::vector<int> sent(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
            const app::OpenReceiptRecoveryResult& r = outcome.openReceiptRecovery;
            if (&approved == &found) {
                EXPECT_EQ(r.status, app::OpenReceiptRecoveryStatus::Ok) << what << ": " << r.message;
                EXPECT_EQ(r.mutationCommands, approved.closeCommands) << what;
            } else {
                EXPECT_EQ(r.status, app::OpenReceiptRecoveryStatus::Blocked) << what;
                EXPECT_TRUE(r.mutationCommands.empty()) << what;
                // Even a refused run reads 90 and 76, because it has to see the present document
                // before it can compare. No further command may follow.
                EXPECT_EQ(sent, (std::vector<int>{90, 76})) << what;
                EXPECT_EQ(r.message.rfind("nothing was sent: ", 0), 0u) << what << ": " << r.message;
                // The message must be longer than its fixed beginning, which means that a reason
                // follows it.
                EXPECT_GT(r.message.size(), std::string("nothing was sent: ").size()) << what;
            }
        }
    }
    // Another receipt of the same kind and amounts: its number tells it apart.
    put(documents[1]);
    fx.boxes.clear();
    fx.answers.assign(documents[1].answers.begin(), documents[1].answers.end());
    actions.checkOpenReceipt();
    stepUntil([&] { return recorder.taken().size() > queuedSoFar; }, 20);
    ASSERT_EQ(recorder.taken().size(), queuedSoFar + 1);
    // Same kind, same amounts, but a receipt opened anew after the approval. Only the number
    // differs now.
    put(documents[1]);
    const auto r = app::runOpenReceiptRecovery(recorder.taken().back().openReceiptRecovery, model.settings, true)
                       .openReceiptRecovery;
    EXPECT_EQ(r.status, app::OpenReceiptRecoveryStatus::Blocked);
    EXPECT_NE(r.message.find("the receipt number was "), std::string::npos) << r.message;
}

TEST_F(RegisterActions, ABusyRegisterIsNotWaitedFor) {
    std::mutex m;
    std::condition_variable cv;
    bool held = false;
    bool release = false;
    // The lock is taken on a second thread because the device mutex is recursive. Held by the
    // test's own thread, it would simply be granted again and the register would never seem busy.
    std::thread holder([&] {
        std::lock_guard<std::recursive_mutex> device(zlv::device::datecs::deviceIoMutex());
        std::unique_lock<std::mutex> l(m);
        held = true;
        cv.notify_all();
        cv.wait(l, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> l(m);
        // The test goes on only when the other thread really holds the device. Otherwise the check
        // could get there first and find the register free.
        cv.wait(l, [&] { return held; });
    }
    actions.checkOpenReceipt();
    ASSERT_EQ(fx.boxes.size(), 1u);
    EXPECT_EQ(box(0).text, ui::uiText(229, "en"));
    // The 72-hour check-again and the Z re-check say the same.
    addRecoveryJob("job-14-1", "m.inp", WaitingReason::MevBlocked72h, "48", "E1");
    actions.mevCheckAgain();
    EXPECT_EQ(fx.boxes.back().text, ui::uiText(229, "en"));
    {
        std::lock_guard<std::mutex> l(m);
        release = true;
    }
    cv.notify_all();
    // The thread uses the mutex, the flags and the condition variable of this function, so it has
    // to end before they go out of scope.
    holder.join();
    // Neither of the two actions sent a command, neither while the device was held nor after its
    // release, so the refused checks were not put off until later.
    EXPECT_TRUE(sentToRegister().empty());
}

// ---- Preserved receipt check ------------------------------------------------------------

TEST_F(RegisterActions, ThePreservedCheckReadsOnlyAndResolvesWhatTheRegisterProves) {
    // The main window has not identified the register yet: the check's own
    // identity read names it.
    addRecoveryJob("job-11-1", "a.inp", WaitingReason::FailureAfterPossibleOpenReceipt, "48", simEcc());
    actions.showUnfinishedJobs();
    ASSERT_TRUE(model.recoveryCardShown);
    // The journal is emptied here so that the comparisons below see only the commands of the
    // check.
    sim.reg().journal().clear();

    actions.startPreservedReceiptCheck();
    // The check has ended by the time the call returns, so the results can be looked at without
    // waiting.
    EXPECT_FALSE(model.preservedCheckRunning);
    checks_test::expectOnlyReads(sim.reg());
    EXPECT_EQ(sentToRegister(), (std::vector<int>{90, 76}));
    EXPECT_TRUE(logged("preserved receipt check verdict=2"));
    // The receipt is proven closed and the job never completed: it went to Error.
    EXPECT_EQ(filesIn(error()), (std::vector<std::string>{"a.inp"}));
    EXPECT_FALSE(model.recoveryCardShown);
}

TEST_F(RegisterActions, AnOpenReceiptKeepsTheJobAndAnotherRegisterIsNotAsked) {
    connectToSim();
    openReceiptOnSim("5.00", "0.00");
    addRecoveryJob("job-11-1", "a.inp", WaitingReason::AmbiguousPostMutation, "49", simEcc(), "3");
    actions.startPreservedReceiptCheck();
    EXPECT_EQ(model.preservedCheckVerdict, zlv::app::PreservedReceiptVerdict::ReceiptOpen);
    // The verdict is also written into the job's record and not only held in the model, so it is
    // still known when the record is read again.
    EXPECT_EQ(record("job-11-1")->lifecycleState, JobLifecycleState::ReceiptOpen);
    const auto card = actions.recoveryCardModel();
    EXPECT_FALSE(card.moveEnabled);
    EXPECT_EQ(zlv::shell::formatRecoveryCardText(card, "en"),
              ui::formatNamedPlaceholders(ui::uiText(582, "en"), {{u"n", u"3"}}) + u"\n\n" + ui::uiText(772, "en"));

    // The register connected now is not the job's: nothing is sent.
    const std::string ecc = simEcc();
    sim.reg().journal().clear();
    // The earlier verdict is cleared and the journal emptied, so the skipped check cannot be
    // mistaken for the one before it.
    model.preservedCheckVerdict = zlv::app::PreservedReceiptVerdict::NotChecked;
    model.status.device.deviceEcc = "OTHER";
    actions.startPreservedReceiptCheck();
    EXPECT_TRUE(logged("preserved receipt check skipped: recovery ECC does not match live device"));
    EXPECT_TRUE(sentToRegister().empty());
    // A check already running is not started twice.
    model.status.device.deviceEcc = ecc;
    model.preservedCheckRunning = true;
    actions.startPreservedReceiptCheck();
    EXPECT_TRUE(sentToRegister().empty());
}

TEST_F(RegisterActions, AFiscalCommandAmongThoseSentMakesTheVerdictUndetermined) {
    model.status.device.deviceEcc = "E1";
    addRecoveryJob("job-11-1", "a.inp", WaitingReason::FailureAfterPossibleOpenReceipt, "48", "E1");
    // The stub reports a closed receipt for the right register, but lists 56 between the two
    // reads. A check that may have changed the register cannot be taken as evidence, whatever
    // verdict it brings.
    env.preservedReceiptCheck = [](const app::PreservedReceiptCheckRequest&) {
        app::PreservedReceiptCheckResult r;
        r.verdict = app::PreservedReceiptVerdict::NoOpenReceipt;
        r.liveEcc = "E1";
        r.commandsSent = {90, 56, 76};
        return r;
    };
    actions.showUnfinishedJobs();
    actions.startPreservedReceiptCheck();
    EXPECT_EQ(model.preservedCheckVerdict, zlv::app::PreservedReceiptVerdict::Undetermined);
    EXPECT_TRUE(logged("preserved receipt check emitted fiscal mutation command 56"));
    // With a plain closed verdict this job would be moved to Error by itself. That it stays shows
    // that the verdict is downgraded before the jobs are resolved, not after.
    EXPECT_TRUE(filesIn(error()).empty());
    EXPECT_EQ(record("job-11-1")->lifecycleState, JobLifecycleState::Unverified);
    EXPECT_EQ(zlv::shell::formatRecoveryCardText(actions.recoveryCardModel(), "en"),
              ui::uiText(583, "en") + u"\n\n" + ui::uiText(771, "en"));
    EXPECT_FALSE(actions.recoveryCardModel().moveEnabled);
}

// What makes a read-only check prove nothing: any command that may change the
// register's fiscal state, a cash movement, a report or a non-fiscal receipt
// included, and any command the catalog does not know; reads, the drawer and
// the display do not.
TEST(FirstFiscalMutation, TheCatalogsFiscalCommandsAndUnknownOnes) {
    using zlv::shell::firstFiscalMutation;
    // The expected value is the first offending command in the order of sending, not the first
    // entry: {90, 56, 76} gives 56. In {38, 48} both count, so 38 is the answer. An empty list has
    // no offender.
    const struct {
        std::vector<std::int32_t> sent;
        std::optional<std::int32_t> first;
    } cases[] = {
        {{90, 76}, std::nullopt}, {{90, 76, 106, 33, 80}, std::nullopt},
        {{90, 56, 76}, 56},       {{90, 70}, 70},
        {{76, 69}, 69},           {{38, 48}, 38},
        {{90, 51}, 51},           {{90, 84}, 84},
        {{90, 61}, 61},           {{90, 34}, 34},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(firstFiscalMutation(c.sent), c.first) << ::testing::PrintToString(c.sent);
}

// ---- 72-hour check-again -------------------------------------------------------------------

TEST_F(RegisterActions, CheckAgainGrantsOneRetryOnlyForAClosedReceiptOfAMevJob) {
    const std::string ecc = simEcc();
    connectToSim();
    // The first case is the only one that earns the retry. Each of the others changes one
    // condition: the reason the job waits, the state of the receipt, the register, or the output
    // folder.
    struct Case {
        const char* name;
        WaitingReason reason;
        const char* jobEcc;
        bool receiptOpen;
        bool outputFolderIsFile;
        std::u16string text;  // empty: no box, one retry
    } cases[] = {
        {"closed", WaitingReason::MevBlocked72h, "", false, false, u""},
        {"z report job", WaitingReason::ZReportRequired, "", false, false, ui::uiText(583, "en")},
        {"receipt open", WaitingReason::MevBlocked72h, "", true, false,
         ui::formatNamedPlaceholders(ui::uiText(581, "en"), {{u"n", u"7"}})},
        {"another register", WaitingReason::MevBlocked72h, "OTHER", false, false, ui::uiText(584, "en")},
        {"output folder unusable", WaitingReason::MevBlocked72h, "", false, true, u"folder"},
    };
    for (const Case& c : cases) {
        // Every case starts from an empty store, so the job that is added below is the only one
        // the action can find.
        fs::remove_all(recovery());
        fx.boxes.clear();
        fx.logLines.clear();
        sim.control(c.receiptOpen ? "set receipt fiscal" : "set receipt none");
        // remove_all takes away a plain file as well as a folder, whichever the previous case left
        // behind.
        fs::remove_all(dir / "output");
        if (c.outputFolderIsFile) {
            zlv::test::writeFileBytes(dir / "output", "x");
        } else {
            fs::create_directories(dir / "output");
        }
        // An empty jobEcc stands for the simulator's own number. The slip number 7 is the one that
        // appears in the text for the open receipt.
        addRecoveryJob("job-14-1", "m.inp", c.reason, "48", c.jobEcc[0] ? c.jobEcc : ecc, "7");
        actions.mevCheckAgain();
        if (c.text.empty()) {
            EXPECT_TRUE(fx.boxes.empty()) << c.name;
            EXPECT_TRUE(logged("mev-72h check-again authorized one same-job retry")) << c.name;
        } else {
            ASSERT_EQ(fx.boxes.size(), 1u) << c.name;
            // "folder" is only a marker in the table. The real text contains the path of the
            // output folder, so it is put together here.
            if (c.text == u"folder") {
                EXPECT_EQ(fx.boxes[0].text, zlv::shell::startBlockerText("output_folder_unavailable", "en",
                                                                         zlv::core::pathToUtf8(dir / "output")))
                    << c.name;
            } else {
                EXPECT_EQ(fx.boxes[0].text, c.text) << c.name;
            }
            EXPECT_FALSE(logged("mev-72h check-again authorized")) << c.name;
        }
    }
    // The last case left a plain file at this path, so the folder is restored.
    fs::remove(dir / "output");
    fs::create_directories(dir / "output");
    // This covers all five cases together: the check-again never changes the register itself, not
    // even when it grants the retry.
    checks_test::expectOnlyReads(sim.reg());
}

TEST_F(RegisterActions, TheRetryRunsTheSameJobOnceOnTheRegister) {
    connectToSim();
    addRecoveryJob("job-14-1", "m.inp", WaitingReason::MevBlocked72h, "48", simEcc());
    // The worker is started without arming the bridge. The job runs on the strength of the granted
    // retry alone.
    model.bridge.startWorker();
    actions.mevCheckAgain();
    ASSERT_TRUE(stepUntil([&] { return sim.reg().journal().count("receipt-close") == 1; }, 40));
    // The job printed once and left the store; more passes print nothing more.
    for (int i = 0; i < 6; ++i) stepUntil([] { return false; }, 1);
    // Both counts are compared after the extra passes. A second attempt would show up as another
    // opened receipt even if it failed before its close.
    EXPECT_EQ(sim.reg().journal().count("receipt-close"), 1u);
    EXPECT_EQ(sim.reg().journal().count("receipt-open"), 1u);
    EXPECT_FALSE(fs::exists(recovery() / "job-14-1"));
}

// ---- Stop notices and tray commands ---------------------------------------------------------

app::BridgeEvent stopEvent(std::int32_t deviceCode, const std::string& message) {
    app::BridgeEvent e;
    e.kind = app::BridgeEventKind::NeedsOperator;
    e.fileName = "sale.inp";
    e.message = message;
    // Zero stands for "the register gave no code". The known flag then keeps its default, so the
    // notice cannot take the zero for a real result.
    if (deviceCode != 0) {
        e.failedDeviceResultCode = deviceCode;
        e.failedDeviceResultCodeKnown = true;
    }
    return e;
}

TEST_F(RegisterActions, ZNoticePrintsTheZReportWithoutAnotherQuestion) {
    model.bridge.startWorker();
    fx.answers = {101};
    actions.showStopNotice(stopEvent(-111024, "z_report_required"));
    ASSERT_EQ(fx.boxes.size(), 1u);
    // No recorder is installed in this test, so the queued report runs on the simulator and can be
    // counted in its journal.
    ASSERT_TRUE(stepUntil([&] { return sim.reg().journal().count("report-z") == 1; }, 40));
    EXPECT_EQ(fx.boxes.size(), 1u);
}

TEST_F(RegisterActions, ZNoticeChecksAgainAndOpensTheLogs) {
    fx.answers = {102};
    actions.showStopNotice(stopEvent(-111024, "z_report_required"));
    ASSERT_EQ(fx.boxes.size(), 2u);  // the notice, then the readiness dialog
    checks_test::expectOnlyReads(sim.reg());
    EXPECT_FALSE(sentToRegister().empty());

    fx.answers = {104};
    actions.showStopNotice(stopEvent(-111024, "z_report_required"));
    ASSERT_EQ(fx.openedFolders.size(), 1u);
    EXPECT_EQ(fx.openedFolders[0], dir / "logs");

    // Leave stopped, or closing the box: nothing.
    fx.answers = {103};
    // The number of commands is noted first because the check-again above has already sent some.
    // The comparison then shows that this answer added none.
    const std::size_t sent = sentToRegister().size();
    actions.showStopNotice(stopEvent(-111024, "z_report_required"));
    EXPECT_EQ(sentToRegister().size(), sent);
}

TEST_F(RegisterActions, MevNoticeActions) {
    connectToSim();
    addRecoveryJob("job-14-1", "m.inp", WaitingReason::MevBlocked72h, "48", simEcc());
    // Check again.
    fx.answers = {201};
    actions.showStopNotice(stopEvent(-110210, "mev_blocked_72h"));
    EXPECT_TRUE(logged("mev-72h check-again started (commands 90, 76)"));
    EXPECT_TRUE(logged("mev-72h check-again authorized one same-job retry"));
    // Later: nothing.
    fx.boxes.clear();
    fx.answers = {202};
    actions.showStopNotice(stopEvent(-110210, "mev_blocked_72h"));
    EXPECT_EQ(fx.boxes.size(), 1u);
    // Move to Error asks first, whatever the verdict.
    fx.answers = {203, 6};
    actions.showStopNotice(stopEvent(-110210, "mev_blocked_72h"));
    EXPECT_EQ(fx.boxes.back().title, ui::uiText(579, "en"));
    EXPECT_EQ(filesIn(error()), (std::vector<std::string>{"m.inp"}));
    EXPECT_EQ(starts, 1);
}

TEST_F(RegisterActions, GenericNoticeIsAOneButtonDialog) {
    fx.answers = {1};
    // The message is the same as in the Z notices above, but there is no device code. The code
    // therefore decides which notice appears, and the message text alone is not enough.
    actions.showStopNotice(stopEvent(0, "z_report_required"));
    ASSERT_EQ(fx.boxes.size(), 1u);
    EXPECT_EQ(fx.boxes[0].buttons.size(), 1u);
}

TEST_F(RegisterActions, TrayReportsAndCashDrawer) {
    model.bridge.startWorker();
    // Z asks first; No queues nothing.
    fx.answers = {7};
    actions.requestTrayReport(true, true);
    EXPECT_EQ(fx.boxes.size(), 1u);
    EXPECT_EQ(fx.boxes[0].text, ui::uiText(107, "en"));
    actions.requestTrayReport(false, true);
    ASSERT_TRUE(stepUntil([&] { return sim.reg().journal().count("report-x") == 1; }, 40));
    // Looked at only after the X report has run. Right after the declined question a wrongly
    // queued Z might still be waiting for the worker.
    EXPECT_EQ(sim.reg().journal().count("report-z"), 0u);
    EXPECT_EQ(fx.boxes.size(), 1u);  // an X report asks nothing
    actions.requestTrayCashDrawer();
    ASSERT_TRUE(stepUntil([&] { return sim.reg().journal().count("drawer") == 1; }, 40));
}

// ---- Settings window hand-off ---------------------------------------------------------------------

class FakeSettingsWindow : public zlv::shell::SettingsWindowLink {
public:
    std::function<bool(zlv::core::AppSettings&, const zlv::shell::SettingsWindowOptions&)> run;
    int runs = 0;
    std::vector<std::string> folderChecks;
    // Behaves like a modal window: it counts as open only while the script runs, and the return
    // value says whether settings were saved. Without a script it closes at once with nothing
    // saved.
    bool runSettingsWindow(zlv::core::AppSettings& s, const zlv::shell::SettingsWindowOptions& o) override {
        ++runs;
        open = true;
        const bool saved = run ? run(s, o) : false;
        open = false;
        return saved;
    }
    bool isOpen() const override { return open; }
    void notifyStatus(bool, std::string_view, std::string_view) override {}
    void notifyBusy(bool, bool) override {}
    void notifyFolderCheck(bool ok, std::string_view code, std::string_view detail) override {
        // One line holds the result, the code and the detail, so a passed check with the code "ok"
        // begins with "ok ok".
        folderChecks.push_back((ok ? "ok " : "fail ") + std::string(code) + " " + std::string(detail));
    }
    void deliverTestingSellResult(const zlv::app::TestingSellResult&) override {}
    void deliverTestingDirectResult(const zlv::app::TestingDirectResult&) override {}
    void deliverEngineeringResult(const zlv::app::EngineeringOpenReceiptResult&) override {}
    void notifyReportTaken() override {}
    bool open = false;
};

TEST_F(RegisterActions, SettingsOpenOnlyWhileStoppedAndTheCallbacksReachTheApplication) {
    FakeSettingsWindow window;
    env.settingsWindow = &window;
    fx.writtenSettings.clear();

    model.status.armed = true;
    actions.openSettings(zlv::shell::SettingsInitialPage::Folders);
    // While processing is armed the window must not even be created, so the run count stays at
    // zero and only the explanation is shown.
    EXPECT_EQ(window.runs, 0);
    ASSERT_EQ(fx.boxes.size(), 1u);
    EXPECT_EQ(fx.boxes[0].text, ui::uiText(201, "en"));
    model.status.armed = false;

    connectToSim();
    // The live connection is made to match the saved settings. The endpoint is then reported as
    // known, together with the simulator's number.
    model.status.device.isTcp = true;
    model.status.device.tcpHost = model.settings.tcpHost;
    model.status.device.tcpPort = model.settings.tcpPort;
    // This script plays the operator inside the window. Its expectations are checked while the
    // window counts as open, and a run count of one afterwards proves that they were reached.
    window.run = [&](zlv::core::AppSettings& s, const zlv::shell::SettingsWindowOptions& o) {
        EXPECT_EQ(o.initialPage, zlv::shell::SettingsInitialPage::CashRegister);
        EXPECT_TRUE(o.startAllowed);
        EXPECT_EQ(o.startBlockerCode, "ok");
        EXPECT_TRUE(o.endpointKnown);
        EXPECT_EQ(o.connectedEndpoint.deviceNumber, simEcc());
        // A testing sale is queued while processing is stopped.
        app::QueuedTestingSellRequest sale;
        sale.requestId = "r1";
        EXPECT_EQ(o.onTestingSell(sale), app::QueuedDeviceCommandSubmitDisposition::Queued);
        // The worker is not running in this test, so the first sale still waits in the queue. The
        // same request is then turned down instead of being queued twice.
        EXPECT_EQ(o.onTestingSell(sale), app::QueuedDeviceCommandSubmitDisposition::TestingOperationAlreadyQueued);
        s.uiLanguage = "ro";
        EXPECT_TRUE(o.onSaveSettings(s));
        o.onLog("from the settings window");
        return true;
    };
    // Page value 7 is passed in, and the script above expects to be opened on the cash register
    // page.
    actions.openSettings(static_cast<zlv::shell::SettingsInitialPage>(7));
    EXPECT_EQ(window.runs, 1);
    // The script saves through the callback and also returns true. The settings must be written
    // once all the same, not once for each of the two.
    ASSERT_EQ(fx.writtenSettings.size(), 1u);
    EXPECT_EQ(model.settings.uiLanguage, "ro");
    EXPECT_TRUE(logged("ui language changed to ro"));
    EXPECT_TRUE(logged("from the settings window"));
    ASSERT_FALSE(window.folderChecks.empty());
    EXPECT_EQ(window.folderChecks[0].rfind("ok ok", 0), 0u);

    // While armed the testing operations are refused without queuing.
    model.bridge.setArmed(true);
    const auto options = actions.makeSettingsWindowOptions(zlv::shell::SettingsInitialPage::Testing);
    app::QueuedTestingDirectRequest direct;
    EXPECT_EQ(options.onTestingDirect(direct), app::QueuedDeviceCommandSubmitDisposition::ZReportRefusedWhileJobRuns);
}

TEST_F(RegisterActions, StartReadinessNamesTheProblem) {
    // A reason that already blocks the start is passed on with its code and its detail as they
    // stand.
    model.blockReasonCode = "open_receipt";
    model.blockReasonDetail = "slip 4";
    auto o = actions.makeSettingsWindowOptions(zlv::shell::SettingsInitialPage::CashRegister);
    EXPECT_FALSE(o.startAllowed);
    EXPECT_EQ(o.startBlockerCode, "open_receipt");
    EXPECT_EQ(o.startBlockerDetail, "slip 4");
    // No register has been connected in this test, so there is no endpoint to report.
    EXPECT_FALSE(o.endpointKnown);

    model.blockReasonCode.clear();
    // A plain file takes the place of the input folder. With the earlier reason cleared, the
    // folder is now what stops the start, and the detail names its path.
    fs::remove_all(input());
    zlv::test::writeFileBytes(input(), "not a folder");
    o = actions.makeSettingsWindowOptions(zlv::shell::SettingsInitialPage::CashRegister);
    EXPECT_FALSE(o.startAllowed);
    EXPECT_EQ(o.startBlockerCode, "input_folder_not_writable");
    EXPECT_EQ(o.startBlockerDetail, zlv::core::pathToUtf8(input()));
}

}  // namespace
}  // namespace shell_sim_test
