// The queue of manual device operations and the event each outcome becomes.

#include <gtest/gtest.h>

#include "core/bridge/bridge_event.h"
#include "core/bridge/queued_command.h"

namespace zlv::app {
namespace {

using D = QueuedDeviceCommandSubmitDisposition;
using K = QueuedDeviceCommandKind;

// A job and a command exclude each other: beginJob fails while a command runs, and popNext gives
// nothing while a job runs. Each side holds the device until its own endJob or endCommand, so a
// missing end call would block the other side.
TEST(QueuedCommandQueue, ZReportIsRefusedOnlyWhileAJobRuns) {
    QueuedDeviceCommandQueue q;
    ASSERT_TRUE(q.beginJob());
    EXPECT_EQ(q.submitKind(K::ZReport), D::ZReportRefusedWhileJobRuns);
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(q.submitKind(K::XReport), D::QueuedBehindJob);
    QueuedDeviceCommand c;
    // The failed pop leaves the X report in the queue; it is still the first to come out once the
    // job has ended.
    EXPECT_FALSE(q.popNext(c)) << "nothing runs during a job";
    q.endJob();
    // Only a running job refuses the Z report. A waiting X report does not, and the Z report takes
    // its place behind it.
    EXPECT_EQ(q.submitKind(K::ZReport), D::Queued);
    ASSERT_TRUE(q.popNext(c));
    EXPECT_EQ(c.kind, K::XReport);
    // popNext itself marks the command as running; no separate begin call exists in this sequence.
    EXPECT_TRUE(q.commandRunning());
    EXPECT_FALSE(q.beginJob()) << "no job while a command runs";
    EXPECT_FALSE(q.popNext(c)) << "one command at a time";
    q.endCommand();
    ASSERT_TRUE(q.popNext(c));
    EXPECT_EQ(c.kind, K::ZReport);
}

// Sell, direct and engineering open receipt share one slot, taken on submission and given back by
// endCommand, not by popNext. Reports, drawers and recovery do not use it.
TEST(QueuedCommandQueue, OneTestingOperationAtATime) {
    QueuedDeviceCommandQueue q;
    EXPECT_EQ(q.submitKind(K::XReport), D::Queued);
    QueuedTestingSellRequest sell;
    sell.requestId = "1";
    EXPECT_EQ(q.submitTestingSell(sell), D::Queued);
    EXPECT_EQ(q.submitTestingSell(sell), D::TestingOperationAlreadyQueued);
    EXPECT_EQ(q.submitTestingDirect({}), D::TestingOperationAlreadyQueued);
    EXPECT_EQ(q.submitKind(K::EngineeringOpenReceipt), D::TestingOperationAlreadyQueued);
    EXPECT_EQ(q.submitOpenReceiptRecovery({}), D::Queued) << "recovery is never refused";
    EXPECT_EQ(q.submitKind(K::CashDrawer), D::Queued);
    EXPECT_EQ(q.submitKind(K::CashDrawer), D::Queued) << "two drawers may wait";

    // Commands leave in the order they were accepted, and the three refused submissions have left
    // no entry behind.
    const K order[] = {K::XReport, K::TestingSell, K::OpenReceiptRecovery, K::CashDrawer, K::CashDrawer};
    for (K expected : order) {
        QueuedDeviceCommand c;
        ASSERT_TRUE(q.popNext(c));
        EXPECT_EQ(c.kind, expected);
        if (expected == K::TestingSell) {
            EXPECT_EQ(c.testingSell.requestId, "1");
            // The sell is no longer in the queue at this point, so the refusal has to come from
            // the running command and not from a search of the waiting ones.
            EXPECT_EQ(q.submitTestingDirect({}), D::TestingOperationAlreadyQueued) << "refused while one runs";
        }
        q.endCommand();
    }
    // The last endCommand is long past the sell, so the slot is free again.
    EXPECT_EQ(q.submitTestingDirect({}), D::Queued);
}

TEST(QueuedCommandQueue, UnknownKindIsQueuedWithDefaults) {
    QueuedDeviceCommandQueue q;
    // The queue does not judge the kind. An unknown one is turned away later, in
    // executeQueuedCommand, which answers it without calling the executor.
    EXPECT_EQ(q.submitKind(static_cast<K>(9)), D::Queued);
    QueuedDeviceCommand c;
    ASSERT_TRUE(q.popNext(c));
    EXPECT_EQ(static_cast<int>(c.kind), 9);
}

// Answers with a fixed outcome and counts its calls.
class FixedExecutor final : public IQueuedCommandExecutor {
public:
    QueuedDeviceCommandOutcome answer;
    int calls = 0;
    bool sawProcessingStopped = false;
    // The answer is returned as a copy, so a kind or request id filled in by executeQueuedCommand
    // does not stay in it and each call starts from the same answer.
    QueuedDeviceCommandOutcome execute(const QueuedDeviceCommand&, const core::AppSettings&,
                                       bool processingStopped) override {
        ++calls;
        sawProcessingStopped = processingStopped;
        return answer;
    }
};

TEST(ExecuteQueuedCommand, UnknownKindOrNoExecutorSendsNothing) {
    FixedExecutor executor;
    QueuedDeviceCommand unknown;
    unknown.kind = static_cast<K>(7);
    // Both casts are needed: the list must hold one pointer type, and neither the derived pointer
    // nor a bare nullptr gives it.
    for (IQueuedCommandExecutor* e :
         {static_cast<IQueuedCommandExecutor*>(&executor), static_cast<IQueuedCommandExecutor*>(nullptr)}) {
        const QueuedDeviceCommandOutcome outcome = executeQueuedCommand(e, unknown, {}, false);
        EXPECT_EQ(outcome.message, kUnsupportedQueuedCommandMessage);
        EXPECT_EQ(outcome.drawerStatus, CashDrawerStatus::NoAnswer);
        // The outcome keeps the number of the unknown kind, so the event made from it can still
        // say which command was answered.
        EXPECT_EQ(static_cast<int>(outcome.kind), 7);
    }
    QueuedDeviceCommand drawer;
    drawer.kind = K::CashDrawer;
    // A known kind without an executor gets the same message as an unknown kind with one.
    EXPECT_EQ(executeQueuedCommand(nullptr, drawer, {}, false).message, kUnsupportedQueuedCommandMessage);
    EXPECT_EQ(executor.calls, 0);
}

TEST(ExecuteQueuedCommand, OutcomeCarriesTheKindAndTheRequestItAnswers) {
    FixedExecutor executor;
    executor.answer.kind = K::CashDrawer;  // whatever the executor says, the command's kind counts
    QueuedDeviceCommand sell;
    sell.kind = K::TestingSell;
    sell.testingSell.requestId = "sell-1";
    // The executor's answer has no request id, so the id is taken from the command. Without it the
    // caller could not match the outcome to its request.
    QueuedDeviceCommandOutcome outcome = executeQueuedCommand(&executor, sell, {}, true);
    EXPECT_EQ(outcome.kind, K::TestingSell);
    EXPECT_EQ(outcome.testingSell.requestId, "sell-1");
    EXPECT_TRUE(executor.sawProcessingStopped);

    QueuedDeviceCommand engineering;
    engineering.kind = K::EngineeringOpenReceipt;
    engineering.engineeringOpenReceipt.requestId = "eng-1";
    EXPECT_EQ(executeQueuedCommand(&executor, engineering, {}, false).engineeringOpenReceipt.requestId, "eng-1");

    QueuedDeviceCommand direct;
    direct.kind = K::TestingDirect;
    direct.testingDirect.requestId = "direct-1";
    EXPECT_EQ(executeQueuedCommand(&executor, direct, {}, false).testingDirect.requestId, "direct-1");

    // An id the executor gave is kept.
    executor.answer.testingSell.requestId = "own";
    EXPECT_EQ(executeQueuedCommand(&executor, sell, {}, false).testingSell.requestId, "own");
    // Sell, engineering, direct and the second sell: each command reached the executor once, with
    // no repeat.
    EXPECT_EQ(executor.calls, 4);
}

TEST(BridgeEventRecord, NewEventDefaultsAndCopies) {
    // A new event must claim nothing: no result part is flagged and the final status is unknown,
    // yet the time is already set.
    const BridgeEvent e;
    EXPECT_EQ(e.kind, BridgeEventKind::JobStoreBlocked);
    EXPECT_EQ(e.finalStatus, core::RealJobFinalStatus::Unknown);
    EXPECT_FALSE(e.hasTestingSellResult || e.hasOpenReceiptRecoveryResult || e.hasEngineeringOpenReceiptResult ||
                 e.hasTestingDirectResult);
    EXPECT_GT(e.timestamp, 0);

    QueuedDeviceCommandOutcome o;
    o.kind = K::TestingSell;
    o.testingSell.status = TestingSellStatus::Failed;
    o.testingSell.requestId = "7";
    o.testingSell.mutationCommands = {48, 49};
    o.testingSell.steps.push_back({true, 48, "x", 0, false, {}});
    // The result holds vectors and strings, so the second copy is read back down to the text of a
    // step to show that nested parts come along.
    const BridgeEvent copy = queuedCommandOutcomeEvent(o);  // NOLINT: copied on purpose
    const BridgeEvent again = copy;
    EXPECT_TRUE(again.hasTestingSellResult);
    EXPECT_EQ(again.testingSellResult.mutationCommands, (std::vector<std::int32_t>{48, 49}));
    ASSERT_EQ(again.testingSellResult.steps.size(), 1u);
    EXPECT_EQ(again.testingSellResult.steps[0].text, "x");
}

TEST(BridgeEventRecord, QueuedOutcomesBecomeLabelledEvents) {
    // One outcome and what its event must show; the command is the code the event gives as
    // failedCommandCode, which is set on success as well.
    struct Row {
        QueuedDeviceCommandOutcome outcome;
        const char* label;
        const char* message;
        core::RealJobFinalStatus status;
        std::int32_t command;
    };
    // Only the kind is set, so a row that uses this directly shows what an untouched status
    // becomes: "report_no_answer" for a report, "blocked" for a recovery.
    auto outcome = [](K kind) {
        QueuedDeviceCommandOutcome o;
        o.kind = kind;
        return o;
    };
    QueuedDeviceCommandOutcome zOpen = outcome(K::ZReport);
    zOpen.reportStatus = ServiceReportStatus::Refused;
    // The open receipt decides the message: this refused report is announced as "document_open".
    zOpen.receiptOpen = true;
    QueuedDeviceCommandOutcome xTaken = outcome(K::XReport);
    xTaken.reportStatus = ServiceReportStatus::Taken;
    QueuedDeviceCommandOutcome zUndetermined = outcome(K::ZReport);
    // Undetermined ends as Unknown and not as a failure, for the report and the drawer alike;
    // NotTaken is a plain failure.
    zUndetermined.reportStatus = ServiceReportStatus::Undetermined;
    QueuedDeviceCommandOutcome zNotTaken = outcome(K::ZReport);
    zNotTaken.reportStatus = ServiceReportStatus::NotTaken;
    QueuedDeviceCommandOutcome drawerUndetermined = outcome(K::CashDrawer);
    drawerUndetermined.drawerStatus = CashDrawerStatus::Undetermined;
    QueuedDeviceCommandOutcome sellFailed = outcome(K::TestingSell);
    sellFailed.testingSell.status = TestingSellStatus::Failed;
    QueuedDeviceCommandOutcome direct = outcome(K::TestingDirect);
    // The request id becomes part of the label, giving "testing-direct:7".
    direct.testingDirect.requestId = "7";
    direct.testingDirect.status = TestingDirectStatus::Ok;
    QueuedDeviceCommandOutcome recovery = outcome(K::OpenReceiptRecovery);
    recovery.openReceiptRecovery.status = OpenReceiptRecoveryStatus::Ok;
    // The event names the last of these commands, 56. The recovery row without any gets 76
    // instead.
    recovery.openReceiptRecovery.mutationCommands = {53, 56};
    // An unknown kind falls into the cash drawer's label and code 106, but keeps its own message
    // and its number 9 in queuedCommand.
    QueuedDeviceCommandOutcome unsupported = outcome(static_cast<K>(9));
    unsupported.message = kUnsupportedQueuedCommandMessage;

    using S = core::RealJobFinalStatus;
    const Row rows[] = {
        {zOpen, "z-report", "document_open", S::Refused, 69},
        {xTaken, "x-report", "x_taken", S::Success, 69},
        {outcome(K::XReport), "x-report", "report_no_answer", S::ExecutionFailed, 69},
        {zUndetermined, "z-report", "report_undetermined", S::Unknown, 69},
        {zNotTaken, "z-report", "z_not_taken", S::ExecutionFailed, 69},
        {drawerUndetermined, "cash-drawer", "drawer_undetermined", S::Unknown, 106},
        {sellFailed, "testing-sell", "testing_sell_failed", S::ExecutionFailed, 49},
        {direct, "testing-direct:7", "testing_direct_ok", S::Success, 76},
        {recovery, "open-receipt-recovery", "open_receipt_recovery_ok", S::Success, 56},
        {outcome(K::OpenReceiptRecovery), "open-receipt-recovery", "open_receipt_recovery_blocked", S::Refused, 76},
        {unsupported, "cash-drawer", "unsupported queued device command", S::ExecutionFailed, 106},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const BridgeEvent e = queuedCommandOutcomeEvent(row.outcome);
        EXPECT_EQ(e.kind, BridgeEventKind::QueuedCommandOutcome);
        EXPECT_EQ(e.fileName, row.label);
        EXPECT_EQ(e.message, row.message);
        EXPECT_EQ(e.finalStatus, row.status);
        EXPECT_TRUE(e.hasFailedCommandCode);
        EXPECT_EQ(e.failedCommandCode, row.command);
        // The flags are added as 0 or 1, so a second result part set by mistake shows up as 2.
        const int parts = e.hasTestingSellResult + e.hasOpenReceiptRecoveryResult + e.hasEngineeringOpenReceiptResult +
                          e.hasTestingDirectResult;
        // The engineering open receipt has no row in the table; adding one means naming its kind
        // here too if its event carries a part.
        const bool carriesPart = row.outcome.kind == K::TestingSell || row.outcome.kind == K::TestingDirect ||
                                 row.outcome.kind == K::OpenReceiptRecovery;
        EXPECT_EQ(parts, carriesPart ? 1 : 0);
        // The shell decides by the command and its status, never by the texts.
        EXPECT_EQ(e.queuedCommand, row.outcome.kind);
        EXPECT_EQ(e.reportStatus, row.outcome.reportStatus);
        EXPECT_EQ(e.drawerStatus, row.outcome.drawerStatus);
        EXPECT_EQ(e.receiptOpen, row.outcome.receiptOpen);
    }
}

}  // namespace
}  // namespace zlv::app
