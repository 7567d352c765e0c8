// The cash drawer and the X and Z reports, run by the bridge's worker on the
// simulated register.

#include <gtest/gtest.h>

#include "core/service/service_command_executor.h"
#include "core/service/service_reports.h"
#include "device/datecs/operator_incidents.h"
#include "tests/core/bridge/bridge_harness.h"
#include "tests/core/service/service_support.h"

namespace {

using namespace zlv;
using app::BridgeEvent;
using app::BridgeEventKind;
using app::QueuedDeviceCommandKind;
using core::RealJobFinalStatus;
using service_test::SimRegister;
using service_test::WorkerOnSim;

TEST(ServiceReports, ThreeQueuedCommandsRunInQueueOrderInOnePass) {
    WorkerOnSim w;
    w.h.bridge.submitQueuedCommand(QueuedDeviceCommandKind::XReport);
    w.h.bridge.submitQueuedCommand(QueuedDeviceCommandKind::CashDrawer);
    w.h.bridge.submitQueuedCommand(QueuedDeviceCommandKind::ZReport);
    w.h.bridge.updateSettings(w.h.settings, 1);
    w.h.bridge.startWorker();
    w.h.settle();  // the first pass ran all three before its first wait
    const auto events = w.outcomes();
    ASSERT_EQ(events.size(), 3u) << w.h.events.dump();
    EXPECT_EQ(events[0].fileName, "x-report");
    EXPECT_EQ(events[0].message, "x_taken");
    EXPECT_EQ(events[1].fileName, "cash-drawer");
    EXPECT_EQ(events[1].message, "drawer_opened");
    EXPECT_EQ(events[2].fileName, "z-report");
    EXPECT_EQ(events[2].message, "z_taken");
    for (const auto& e : events) EXPECT_EQ(e.finalStatus, RealJobFinalStatus::Success);
    // The register saw them in that order, each guarded where it must be.
    EXPECT_EQ(w.reg.sent(), (std::vector<int>{69, 76, 106, 76, 69}));
    EXPECT_EQ(w.reg.effects("report-x"), 1u);
    EXPECT_EQ(w.reg.effects("drawer"), 1u);
    EXPECT_EQ(w.reg.effects("report-z"), 1u);
    EXPECT_FALSE(w.h.bridge.busy());
}

// Stops the bridge while the first command runs.
class StopDuringFirst : public app::IQueuedCommandExecutor {
public:
    explicit StopDuringFirst(app::FolderBridge& b) : bridge(b) {}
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

TEST(ServiceReports, AStopWhileACommandRunsLetsItFinishAndLeavesTheNextQueued) {
    WorkerOnSim w;
    StopDuringFirst stopper(w.h.bridge);
    w.h.bridge.setCommandExecutor(&stopper);
    w.h.bridge.submitQueuedCommand(QueuedDeviceCommandKind::XReport);
    w.h.bridge.submitQueuedCommand(QueuedDeviceCommandKind::ZReport);
    w.h.bridge.updateSettings(w.h.settings, 1);
    w.h.bridge.startWorker();
    w.h.bridge.joinWorker();
    EXPECT_EQ(stopper.calls, 1);
    const auto events = w.outcomes();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].message, "x_taken");
    EXPECT_EQ(w.reg.sent(), (std::vector<int>{69}));
    EXPECT_EQ(w.reg.effects("report-z"), 0u);
}

// Throws from inside an operation, as an unexpected fault would.
class ThrowingExecutor : public app::IQueuedCommandExecutor {
public:
    app::QueuedDeviceCommandOutcome execute(const app::QueuedDeviceCommand&, const core::AppSettings&, bool) override {
        ++calls;
        throw std::runtime_error("executor fault");
    }
    int calls = 0;
};

TEST(ServiceReports, AnExceptionInAnOperationEndsTheWorkerFailClosed) {
    WorkerOnSim w;
    ThrowingExecutor thrower;
    w.h.bridge.setCommandExecutor(&thrower);
    w.h.bridge.submitQueuedCommand(QueuedDeviceCommandKind::ZReport);
    w.h.bridge.submitQueuedCommand(QueuedDeviceCommandKind::XReport);
    w.h.bridge.updateSettings(w.h.settings, 1);
    w.h.bridge.startWorker();
    ASSERT_TRUE(w.h.events.waitFor(BridgeEventKind::Paused)) << w.h.events.dump();
    EXPECT_EQ(w.h.events.last(BridgeEventKind::Paused).message, "worker_exception_fail_closed: executor fault");
    w.h.bridge.joinWorker();
    EXPECT_EQ(thrower.calls, 1);        // the next command never ran
    EXPECT_TRUE(w.outcomes().empty());  // and no outcome claims anything
    EXPECT_TRUE(w.h.bridge.busy());     // nothing else starts in this process
    EXPECT_FALSE(w.h.bridge.armed());
}

TEST(ServiceReports, DrawerImpulseIsClampedToTheRegistersRange) {
    const struct {
        std::int32_t impulse;
        const char* sent;
    } cases[] = {{150, "cmd=106 data=150"}, {-5, "cmd=106 data=0"}, {70000, "cmd=106 data=65535"}};
    for (const auto& c : cases) {
        SimRegister reg;
        core::AppSettings settings;
        static_cast<core::AppConfig&>(settings) = reg.config;
        settings.drawerImpulseMs = c.impulse;
        const auto outcome = app::runTrayCashDrawer(settings, true);
        EXPECT_EQ(outcome.drawerStatus, app::CashDrawerStatus::Opened) << c.impulse;
        bool found = false;
        for (const auto& e : reg.sim.reg().journal().entriesOfKind("rx")) found = found || e.text.find(c.sent) != std::string::npos;
        EXPECT_TRUE(found) << c.impulse;
    }
}

TEST(ServiceReports, ALostAnswerToTheZReportIsNoAnswerAndNeverTaken) {
    // The register ran the report but its answer never came, or it came
    // broken: the operator is told it is unknown, and nothing is resent.
    for (const char* fault : {"fault cmd=69 action=lost", "fault cmd=69 action=badbcc", "fault cmd=69 action=noanswer exec=1"}) {
        WorkerOnSim w;
        w.reg.sim.control(fault);
        w.h.bridge.submitQueuedCommand(QueuedDeviceCommandKind::ZReport);
        const auto events = w.runUntil(1);
        ASSERT_EQ(events.size(), 1u) << fault;
        EXPECT_EQ(events[0].message, "report_no_answer") << fault;
        EXPECT_EQ(events[0].finalStatus, RealJobFinalStatus::ExecutionFailed) << fault;
        EXPECT_EQ(events[0].failedCommandCode, 69);
        const auto sent = w.reg.sent();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), 69), 1) << fault;
        EXPECT_EQ(w.reg.effects("report-z"), 1u) << fault;  // it did print
    }
}

TEST(ServiceReports, ARefusedZReportCarriesTheDeviceErrorText) {
    SimRegister reg;
    reg.sim.control("fault cmd=69 action=error code=-111024");
    core::AppSettings settings;
    static_cast<core::AppConfig&>(settings) = reg.config;
    const auto outcome = app::runQueuedServiceReport(QueuedDeviceCommandKind::ZReport, settings, true);
    EXPECT_EQ(outcome.reportStatus, app::ServiceReportStatus::Refused);
    EXPECT_EQ(outcome.message, device::datecs::describeDeviceErrorCode(-111024));
    const BridgeEvent e = app::queuedCommandOutcomeEvent(outcome);
    EXPECT_EQ(e.message, outcome.message);
    EXPECT_EQ(e.finalStatus, RealJobFinalStatus::Refused);
    EXPECT_EQ(reg.effects("report-z"), 0u);
}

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
    EXPECT_EQ(reg.sent(), (std::vector<int>{69}));
    EXPECT_NE(x.reportStatus, app::ServiceReportStatus::Taken);  // the register refuses it with a receipt open
    EXPECT_EQ(reg.effects("drawer"), 0u);
    EXPECT_EQ(reg.effects("report-z"), 0u);
}

TEST(ServiceReports, AReceiptCheckWithoutAnswerLeavesTheDrawerClosed) {
    SimRegister reg;
    reg.sim.control("fault cmd=76 action=noanswer");
    core::AppSettings settings;
    static_cast<core::AppConfig&>(settings) = reg.config;
    const auto outcome = app::runTrayCashDrawer(settings, true);
    EXPECT_EQ(outcome.drawerStatus, app::CashDrawerStatus::NoAnswer);
    EXPECT_FALSE(outcome.message.empty());
    EXPECT_EQ(reg.sent(), (std::vector<int>{76}));
    EXPECT_EQ(reg.effects("drawer"), 0u);
}

}  // namespace
