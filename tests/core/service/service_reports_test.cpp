// The cash drawer and the X and Z reports, run by the bridge's worker on the
// simulated register.

#include <gtest/gtest.h>

#include "core/service/service_command_executor.h"
#include "core/service/service_reports.h"
#include "device/datecs/operator_incidents.h"
#include "tests/core/bridge/bridge_harness.h"
#include "tests/core/service/service_support.h"
#include "tools/sim/sim_model.h"

namespace {

using namespace zlv;
using app::BridgeEvent;
using app::BridgeEventKind;
using app::QueuedDeviceCommandKind;
using core::RealJobFinalStatus;
using service_test::SimRegister;
using service_test::WorkerOnSim;

// All three commands are queued before the worker starts, so one pass finds them together and
// their order can only come from the queue, not from the timing of the calls.
TEST(ServiceReports, ThreeQueuedCommandsRunInQueueOrderInOnePass) {
    WorkerOnSim w;
    w.h.bridge.submitQueuedCommand(QueuedDeviceCommandKind::XReport);
    w.h.bridge.submitQueuedCommand(QueuedDeviceCommandKind::CashDrawer);
    w.h.bridge.submitQueuedCommand(QueuedDeviceCommandKind::ZReport);
    w.h.bridge.updateSettings(w.h.settings, 1);
    w.h.bridge.startWorker();
    w.h.settle();  // the first pass ran all three before its first wait
    const auto events = w.outcomes();
    // ASSERT rather than EXPECT, because the lines below index into events and would read past its
    // end if an outcome were missing.
    ASSERT_EQ(events.size(), 3u) << w.h.events.dump();
    EXPECT_EQ(events[0].fileName, "x-report");
    EXPECT_EQ(events[0].message, "x_taken");
    EXPECT_EQ(events[1].fileName, "cash-drawer");
    EXPECT_EQ(events[1].message, "drawer_opened");
    EXPECT_EQ(events[2].fileName, "z-report");
    EXPECT_EQ(events[2].message, "z_taken");
    for (const auto& e : events) EXPECT_EQ(e.finalStatus, RealJobFinalStatus::Success);
    // The register saw them in that order, each guarded where it must be; the
    // Z report reads first whether the day is open (255), for settling a lost answer.
    EXPECT_EQ(w.reg.sent(), (std::vector<int>{69, 76, 106, 76, 255, 69}));
    // The effects are counted in the simulated register, so they show what really happened there
    // and not just what the outcomes claim.
    EXPECT_EQ(w.reg.effects("report-x"), 1u);
    EXPECT_EQ(w.reg.effects("drawer"), 1u);
    EXPECT_EQ(w.reg.effects("report-z"), 1u);
    EXPECT_FALSE(w.h.bridge.busy());
}

// Stops the bridge while the first command runs.
class StopDuringFirst : public app::IQueuedCommandExecutor {
public:
    // Only a reference to the bridge is kept, so the bridge must outlive this executor.
    explicit StopDuringFirst(app::FolderBridge& b) : bridge(b) {}
    // The stop is requested before the real executor runs, so the whole command takes place with a
    // stop pending. The stopped flag was passed by value before that request and goes on
    // unchanged, so the inner executor sees what the worker knew when it picked the command up.
    app::QueuedDeviceCommandOutcome execute(const app::QueuedDeviceCommand& c, const core::AppSettings& s,
                                            bool stopped) override {
        ++calls;
        bridge.requestStop();
        return inner.execute(c, s, stopped);
    }
    app::FolderBridge& bridge;
    app::ServiceCommandExecutor inner;
    int calls = 0;
};

// The executor is set before the worker starts, and the worker is joined before the test ends.
// Both matter: the bridge holds a pointer to stopper, which is declared after w and so is
// destroyed first.
TEST(ServiceReports, AStopWhileACommandRunsLetsItFinishAndLeavesTheNextQueued) {
    WorkerOnSim w;
    StopDuringFirst stopper(w.h.bridge);
    w.h.bridge.setCommandExecutor(&stopper);
    w.h.bridge.submitQueuedCommand(QueuedDeviceCommandKind::XReport);
    w.h.bridge.submitQueuedCommand(QueuedDeviceCommandKind::ZReport);
    w.h.bridge.updateSettings(w.h.settings, 1);
    w.h.bridge.startWorker();
    w.h.bridge.joinWorker();
    // The counter is a plain int changed on the worker's thread. Reading it is sound only because
    // joinWorker has returned.
    EXPECT_EQ(stopper.calls, 1);
    const auto events = w.outcomes();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].message, "x_taken");
    // A lone 69 is the X report. A Z report that had merely begun would have added its 76 and 255
    // reads, so this also shows that the second command was not started.
    EXPECT_EQ(w.reg.sent(), (std::vector<int>{69}));
    EXPECT_EQ(w.reg.effects("report-z"), 0u);
}

// Throws from inside an operation, as an unexpected fault would.
class ThrowingExecutor : public app::IQueuedCommandExecutor {
public:
    // The counter goes up before the throw, so the failed call is counted too. The exception's
    // text is what the test looks for in the Paused event.
    app::QueuedDeviceCommandOutcome execute(const app::QueuedDeviceCommand&, const core::AppSettings&, bool) override {
        ++calls;
        throw std::runtime_error("executor fault");
    }
    int calls = 0;
};

// The Z report is queued first and throws; the X report behind it is there to show that the worker
// does not go on to the next command after a fault.
TEST(ServiceReports, AnExceptionInAnOperationEndsTheWorkerFailClosed) {
    WorkerOnSim w;
    ThrowingExecutor thrower;
    w.h.bridge.setCommandExecutor(&thrower);
    w.h.bridge.submitQueuedCommand(QueuedDeviceCommandKind::ZReport);
    w.h.bridge.submitQueuedCommand(QueuedDeviceCommandKind::XReport);
    w.h.bridge.updateSettings(w.h.settings, 1);
    w.h.bridge.startWorker();
    // Waits for the event before reading it, since the worker raises it on its own thread. The
    // text after the colon in the next check is the what() of the exception.
    ASSERT_TRUE(w.h.events.waitFor(BridgeEventKind::Paused)) << w.h.events.dump();
    EXPECT_EQ(w.h.events.last(BridgeEventKind::Paused).message, "worker_exception_fail_closed: executor fault");
    w.h.bridge.joinWorker();
    EXPECT_EQ(thrower.calls, 1);        // the next command never ran
    EXPECT_TRUE(w.outcomes().empty());  // and no outcome claims anything
    // After a normal run busy() goes back to false; here it has to stay true although the worker
    // has ended, which is what keeps further work out.
    EXPECT_TRUE(w.h.bridge.busy());     // nothing else starts in this process
    EXPECT_FALSE(w.h.bridge.armed());
}

// The range is 0 to 65535: 150 passes unchanged, -5 is raised to 0 and 70000 is cut to 65535. An
// impulse out of range is adjusted and still opens the drawer; it is not refused.
TEST(ServiceReports, DrawerImpulseIsClampedToTheRegistersRange) {
    const struct {
        std::int32_t impulse;
        const char* sent;
    } cases[] = {{150, "cmd=106 data=150"}, {-5, "cmd=106 data=0"}, {70000, "cmd=106 data=65535"}};
    for (const auto& c : cases) {
        // A new register for each case keeps the journal free of the previous case's command 106.
        SimRegister reg;
        core::AppSettings settings;
        // Copies just the AppConfig part of the settings, which points them at the simulated
        // register; the rest keeps its defaults. The impulse is set after this copy so that the
        // copy cannot replace it.
        static_cast<core::AppConfig&>(settings) = reg.config;
        settings.drawerImpulseMs = c.impulse;
        const auto outcome = app::runTrayCashDrawer(settings, true);
        EXPECT_EQ(outcome.drawerStatus, app::CashDrawerStatus::Opened) << c.impulse;
        bool found = false;
        // Looks at what the register received, because the outcome says only that the drawer
        // opened and not which impulse was used.
        for (const auto& e : reg.sim.reg().journal().entriesOfKind("rx"))
            found = found || e.text.find(c.sent) != std::string::npos;
        EXPECT_TRUE(found) << c.impulse;
    }
}

// A report or impulse that was sent and whose answer was lost or broken may
// have run: never "did not answer", never resent. A Z report is settled by
// reading afterwards whether a Z report is still due; the register's own
// state decides, not the lost answer.
TEST(ServiceReports, ALostAnswerIsUndeterminedAndAZReportIsSettledByTheRegister) {
    // Judging by the expected effects, "lost" and "badbcc" let the command run and spoil its
    // answer, "noanswer" and "nak" keep it from running, and "noanswer exec=1" runs it silently.
    // The worker cannot tell a silent run from a silent failure by the answer, so the rows pair
    // them.
    const struct {
        const char* name;
        QueuedDeviceCommandKind kind;
        std::vector<std::string> faults;
        // This is what makes a Z report provable. If the day was open before and is closed
        // afterwards, the report ran; if it is still open, it did not. A day already closed looks
        // the same either way, so that row ends as undetermined.
        bool dayOpen;   // a sale since the last Z report
        bool zOverdue;  // the day opened more than 24 hours ago
        const char* message;
        RealJobFinalStatus status;
        // Counts what the register did, whatever the outcome says: an undetermined row can still
        // have 1 here.
        std::size_t printed;  // report-z / report-x / drawer effects
    } cases[] = {
        {"Z ran, answer lost, day closed by it",
         QueuedDeviceCommandKind::ZReport,
         {"cmd=69 action=lost"},
         true,
         false,
         "z_taken",
         RealJobFinalStatus::Success,
         1},
        {"Z ran, answer garbled",
         QueuedDeviceCommandKind::ZReport,
         {"cmd=69 action=badbcc"},
         true,
         false,
         "z_taken",
         RealJobFinalStatus::Success,
         1},
        {"overdue Z ran, answer lost",
         QueuedDeviceCommandKind::ZReport,
         {"cmd=69 action=lost"},
         true,
         true,
         "z_taken",
         RealJobFinalStatus::Success,
         1},
        {"Z did not run, answer lost, day still open",
         QueuedDeviceCommandKind::ZReport,
         {"cmd=69 action=noanswer"},
         true,
         false,
         "z_not_taken",
         RealJobFinalStatus::ExecutionFailed,
         0},
        {"overdue Z did not run",
         QueuedDeviceCommandKind::ZReport,
         {"cmd=69 action=noanswer"},
         true,
         true,
         "z_not_taken",
         RealJobFinalStatus::ExecutionFailed,
         0},
        {"Z on a closed day, answer lost: nothing proves it",
         QueuedDeviceCommandKind::ZReport,
         {"cmd=69 action=noanswer exec=1"},
         false,
         false,
         "report_undetermined",
         RealJobFinalStatus::Unknown,
         1},
        {"Z answer lost and the register unreadable after it",
         QueuedDeviceCommandKind::ZReport,
         {"cmd=69 action=lost", "cmd=74 action=noanswer"},
         true,
         false,
         "report_undetermined",
         RealJobFinalStatus::Unknown,
         1},
        {"X answer lost",
         QueuedDeviceCommandKind::XReport,
         {"cmd=69 action=lost"},
         true,
         false,
         "report_undetermined",
         RealJobFinalStatus::Unknown,
         1},
        {"drawer answer lost",
         QueuedDeviceCommandKind::CashDrawer,
         {"cmd=106 action=lost"},
         false,
         false,
         "drawer_undetermined",
         RealJobFinalStatus::Unknown,
         1},
        {"drawer NAK: not run",
         QueuedDeviceCommandKind::CashDrawer,
         {"cmd=106 action=nak"},
         false,
         false,
         "drawer_no_answer",
         RealJobFinalStatus::ExecutionFailed,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerOnSim w;
        // Opens the day with one complete sale of 1.00. The receipt has to be closed again with
        // command 56, since an open receipt would get the Z report refused before the lost answer
        // came into play.
        if (c.dayOpen) {
            w.reg.openReceipt();
            w.reg.sell("1.00");
            w.reg.pay("1.00");
            core::DatecsPrintPlan close;
            close.ok = true;
            close.steps.emplace_back(56, "", "T", -1, core::DatecsPlanStepKind::CloseFiscalReceipt, "close");
            ASSERT_EQ(w.reg.run(close).finalStatus, core::DirectExecutionStatus::Success);
        }
        // Moves the start of the day far enough back to be over 24 hours old on any present clock.
        // It is used only in rows that also open the day.
        if (c.zOverdue) {
            std::string error;
            ASSERT_TRUE(w.reg.sim.reg().setState("shift-opened-at", "2020-01-01T00:00:00", &error)) << error;
        }
        // Faults are set only after the sale, so that the setup runs undisturbed. The mark then
        // makes sent() start from here and leaves the sale's own commands out.
        for (const std::string& f : c.faults) w.reg.sim.control("fault " + f);
        w.reg.mark();
        w.h.bridge.submitQueuedCommand(c.kind);
        const auto events = w.runUntil(1);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].message, c.message);
        EXPECT_EQ(events[0].finalStatus, c.status);
        // X and Z share command 69, so the number alone cannot tell them apart; the name of the
        // effect does.
        const int code = c.kind == QueuedDeviceCommandKind::CashDrawer ? 106 : 69;
        const char* effect = c.kind == QueuedDeviceCommandKind::CashDrawer ? "drawer"
                             : c.kind == QueuedDeviceCommandKind::ZReport  ? "report-z"
                                                                           : "report-x";
        const auto sent = w.reg.sent();
        // Counts one command and does not compare the whole list, because the reads around it
        // differ by row. The count is 1 even where the Z report is known not to have run: it is
        // reported as failed, not tried again.
        EXPECT_EQ(std::count(sent.begin(), sent.end(), code), 1);  // never resent
        EXPECT_EQ(w.reg.effects(effect), c.printed);
    }
}

// A command 76 that answers an error proves no receipt closed, even when
// its status bytes show none open: the drawer and the Z report are not sent,
// and the outcome says why.
TEST(ServiceReports, AnErrorAnswerToTheReceiptReadSendsNeitherDrawerNorZReport) {
    for (const QueuedDeviceCommandKind kind : {QueuedDeviceCommandKind::CashDrawer, QueuedDeviceCommandKind::ZReport}) {
        const bool drawer = kind == QueuedDeviceCommandKind::CashDrawer;
        SCOPED_TRACE(drawer ? "drawer" : "Z report");
        SimRegister reg;
        reg.sim.control("fault cmd=76 action=error code=-111018");
        reg.mark();
        core::AppSettings settings;
        static_cast<core::AppConfig&>(settings) = reg.config;
        const auto outcome =
            drawer ? app::runTrayCashDrawer(settings, true) : app::runQueuedServiceReport(kind, settings, true);
        // The list ends at the failed read: neither 106 nor 69 follows, and the 255 read of the Z
        // report is not reached either.
        EXPECT_EQ(reg.sent(), (std::vector<int>{76}));
        EXPECT_FALSE(outcome.guard.allowed);
        // An unknown state is not reported as an open receipt. The refusal shows in guard.allowed,
        // while receiptOpen stays false; with a receipt really open it is true.
        EXPECT_FALSE(outcome.receiptOpen);
        EXPECT_TRUE(outcome.refusedBeforeSending);
        EXPECT_TRUE(outcome.message.starts_with(drawer ? "the drawer was not opened: Receipt state unknown"
                                                       : "no Z report was sent: Receipt state unknown"))
            << outcome.message;
        if (drawer) {
            EXPECT_EQ(outcome.drawerStatus, app::CashDrawerStatus::Refused);
        } else {
            EXPECT_EQ(outcome.reportStatus, app::ServiceReportStatus::Refused);
        }
        EXPECT_EQ(reg.effects(drawer ? "drawer" : "report-z"), 0u);
    }
}

// A command 76 that answers that a Z report is due (-111024) does not stop
// the Z report it asks for while its status bytes show no document open;
// with a receipt open nothing is sent. The drawer is not opened on the same
// answer: the receipt state stays unknown.
TEST(ServiceReports, AZReportDueOnTheReceiptReadLetsTheZReportGoButNotTheDrawer) {
    struct Case {
        const char* name;
        bool receiptOpen;
        QueuedDeviceCommandKind kind;
        std::vector<int> sent;
        std::size_t effects;
    };
    using K = QueuedDeviceCommandKind;
    // With no receipt open the Z report goes on past the error: 76, then 255, then 69, and one
    // report. The other two rows stop after 76 with no effect.
    const Case cases[] = {
        {"Z report", false, K::ZReport, {76, 255, 69}, 1},
        {"Z report onto an open receipt", true, K::ZReport, {76}, 0},
        {"drawer", false, K::CashDrawer, {76}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimRegister reg;
        // The receipt is opened before the fault and the mark, so its commands neither meet the
        // fault nor count in sent().
        if (c.receiptOpen) reg.openReceipt();
        reg.sim.control("fault cmd=76 action=error code=-111024");
        reg.mark();
        core::AppSettings settings;
        static_cast<core::AppConfig&>(settings) = reg.config;
        const bool drawer = c.kind == K::CashDrawer;
        const auto outcome =
            drawer ? app::runTrayCashDrawer(settings, true) : app::runQueuedServiceReport(c.kind, settings, true);
        EXPECT_EQ(reg.sent(), c.sent);
        EXPECT_EQ(reg.effects(drawer ? "drawer" : "report-z"), c.effects);
        if (drawer) {
            EXPECT_EQ(outcome.drawerStatus, app::CashDrawerStatus::Refused);
            // The message must name both the command and its code, so that the operator can see
            // that a Z report is what the register wants.
            EXPECT_TRUE(
                outcome.message.starts_with("the drawer was not opened: Receipt state unknown (command 76 "
                                            "answered -111024"))
                << outcome.message;
        } else if (c.receiptOpen) {
            EXPECT_EQ(outcome.reportStatus, app::ServiceReportStatus::Refused);
            EXPECT_FALSE(outcome.guard.allowed);
            EXPECT_TRUE(outcome.refusedBeforeSending);
        } else {
            EXPECT_EQ(outcome.reportStatus, app::ServiceReportStatus::Taken) << outcome.message;
        }
    }
}

// Here the fault is on command 69 itself, not on the receipt read. The register did answer, so the
// result is a definite refusal and not undetermined as with a lost answer.
TEST(ServiceReports, ARefusedZReportCarriesTheDeviceErrorText) {
    SimRegister reg;
    reg.sim.control("fault cmd=69 action=error code=-111024");
    core::AppSettings settings;
    static_cast<core::AppConfig&>(settings) = reg.config;
    const auto outcome = app::runQueuedServiceReport(QueuedDeviceCommandKind::ZReport, settings, true);
    EXPECT_EQ(outcome.reportStatus, app::ServiceReportStatus::Refused);
    // The expected text comes from the same lookup the program uses, so a change of wording there
    // does not break this test.
    EXPECT_EQ(outcome.message, device::datecs::describeDeviceErrorCode(-111024));
    const BridgeEvent e = app::queuedCommandOutcomeEvent(outcome);
    // The device's text passes into the event as it is, unlike a refusal for an open receipt,
    // whose event carries the fixed code "document_open".
    EXPECT_EQ(e.message, outcome.message);
    EXPECT_EQ(e.finalStatus, RealJobFinalStatus::Refused);
    EXPECT_EQ(reg.effects("report-z"), 0u);
}

// One register with one open receipt serves all three commands. Each part calls mark() first, so
// sent() shows that command alone.
TEST(ServiceReports, DrawerAndZReportAreRefusedWhileAReceiptIsOpenButTheXReportIsSent) {
    SimRegister reg;
    reg.openReceipt();
    core::AppSettings settings;
    static_cast<core::AppConfig&>(settings) = reg.config;

    reg.mark();
    const auto drawer = app::runTrayCashDrawer(settings, true);
    EXPECT_EQ(drawer.drawerStatus, app::CashDrawerStatus::Refused);
    EXPECT_TRUE(drawer.receiptOpen);
    EXPECT_FALSE(drawer.guard.allowed);
    // The outcome holds the sentence for the operator, and the event made from it holds a short
    // code. Both are checked, as they are set separately.
    EXPECT_EQ(drawer.message, "the drawer cannot be opened while a receipt is open");
    EXPECT_EQ(app::queuedCommandOutcomeEvent(drawer).message, "document_open");
    EXPECT_EQ(reg.sent(), (std::vector<int>{76}));

    reg.mark();
    const auto z = app::runQueuedServiceReport(QueuedDeviceCommandKind::ZReport, settings, true);
    EXPECT_EQ(z.reportStatus, app::ServiceReportStatus::Refused);
    EXPECT_EQ(z.message, "a Z report cannot be taken while a receipt is open");
    EXPECT_EQ(app::queuedCommandOutcomeEvent(z).message, "document_open");
    EXPECT_EQ(app::queuedCommandOutcomeEvent(z).finalStatus, RealJobFinalStatus::Refused);
    EXPECT_EQ(reg.sent(), (std::vector<int>{76}));

    reg.mark();
    const auto x = app::runQueuedServiceReport(QueuedDeviceCommandKind::XReport, settings, true);
    // No 76 comes first: the X report has no receipt check of its own, and the decision is left to
    // the register.
    EXPECT_EQ(reg.sent(), (std::vector<int>{69}));
    EXPECT_NE(x.reportStatus, app::ServiceReportStatus::Taken);  // the register refuses it with a receipt open
    // Checked once at the end, so it covers all three attempts on this register.
    EXPECT_EQ(reg.effects("drawer"), 0u);
    EXPECT_EQ(reg.effects("report-z"), 0u);
}

// Silence on the receipt read is told apart from an error answer to it: the status is NoAnswer
// here and Refused there. In both cases command 106 is not sent.
TEST(ServiceReports, AReceiptCheckWithoutAnswerLeavesTheDrawerClosed) {
    SimRegister reg;
    reg.sim.control("fault cmd=76 action=noanswer");
    core::AppSettings settings;
    static_cast<core::AppConfig&>(settings) = reg.config;
    const auto outcome = app::runTrayCashDrawer(settings, true);
    EXPECT_EQ(outcome.drawerStatus, app::CashDrawerStatus::NoAnswer);
    EXPECT_FALSE(outcome.message.empty());
    // A single 76 also shows that the unanswered read was not sent a second time.
    EXPECT_EQ(reg.sent(), (std::vector<int>{76}));
    EXPECT_EQ(reg.effects("drawer"), 0u);
}

}  // namespace
