/*
 * Holds device commands in arrival order and lets one run only while neither a job nor another
 * command is running. The submit methods build a command and pass it through the rule for its
 * kind; popNext() and beginJob() then compete for the same slot, which endCommand() and endJob()
 * free again. executeQueuedCommand() works outside the queue: it runs a command on the executor
 * and completes the outcome, leaving the running mark for its caller to clear.
 */
#include "core/bridge/queued_command.h"

#include <utility>

namespace zlv::app {

namespace {

bool isTestingKind(QueuedDeviceCommandKind kind) {
    return kind == QueuedDeviceCommandKind::TestingSell || kind == QueuedDeviceCommandKind::EngineeringOpenReceipt ||
           kind == QueuedDeviceCommandKind::TestingDirect;
}

}  // namespace

QueuedDeviceCommandSubmitDisposition QueuedDeviceCommandQueue::append(QueuedDeviceCommand command) {
    pending_.push_back(std::move(command));
    // The answer reports only a running job. Behind another running or waiting command the result
    // is still plain Queued.
    return jobRunning_ ? QueuedDeviceCommandSubmitDisposition::QueuedBehindJob
                       : QueuedDeviceCommandSubmitDisposition::Queued;
}

QueuedDeviceCommandSubmitDisposition QueuedDeviceCommandQueue::submitTesting(QueuedDeviceCommand command) {
    // popNext() takes a command out of pending_, so the running one has to be tested separately.
    // runningKind_ keeps its last value after endCommand(), which is why it counts only together
    // with commandRunning_.
    if (commandRunning_ && isTestingKind(runningKind_)) {
        return QueuedDeviceCommandSubmitDisposition::TestingOperationAlreadyQueued;
    }
    for (const QueuedDeviceCommand& c : pending_) {
        // The three testing kinds share one place: while a TestingSell waits, a TestingDirect is
        // turned away too.
        if (isTestingKind(c.kind)) return QueuedDeviceCommandSubmitDisposition::TestingOperationAlreadyQueued;
    }
    return append(std::move(command));
}

QueuedDeviceCommandSubmitDisposition QueuedDeviceCommandQueue::submitKind(QueuedDeviceCommandKind kind) {
    QueuedDeviceCommand command;
    command.kind = kind;
    // A testing kind submitted this way carries a default request with an empty request id, but
    // still obeys the one-at-a-time rule.
    if (isTestingKind(kind)) return submitTesting(std::move(command));
    if (kind == QueuedDeviceCommandKind::ZReport && jobRunning_) {
        return QueuedDeviceCommandSubmitDisposition::ZReportRefusedWhileJobRuns;
    }
    return append(std::move(command));
}

QueuedDeviceCommandSubmitDisposition QueuedDeviceCommandQueue::submitTestingSell(QueuedTestingSellRequest request) {
    QueuedDeviceCommand command;
    command.kind = QueuedDeviceCommandKind::TestingSell;
    command.testingSell = std::move(request);
    return submitTesting(std::move(command));
}

QueuedDeviceCommandSubmitDisposition QueuedDeviceCommandQueue::submitEngineeringOpenReceipt(
    QueuedEngineeringOpenReceiptRequest request) {
    QueuedDeviceCommand command;
    command.kind = QueuedDeviceCommandKind::EngineeringOpenReceipt;
    command.engineeringOpenReceipt = std::move(request);
    return submitTesting(std::move(command));
}

QueuedDeviceCommandSubmitDisposition QueuedDeviceCommandQueue::submitTestingDirect(QueuedTestingDirectRequest request) {
    QueuedDeviceCommand command;
    command.kind = QueuedDeviceCommandKind::TestingDirect;
    command.testingDirect = std::move(request);
    return submitTesting(std::move(command));
}

QueuedDeviceCommandSubmitDisposition QueuedDeviceCommandQueue::submitOpenReceiptRecovery(
    QueuedOpenReceiptRecoveryRequest request) {
    QueuedDeviceCommand command;
    command.kind = QueuedDeviceCommandKind::OpenReceiptRecovery;
    command.openReceiptRecovery = std::move(request);
    // Recovery requests skip the testing rule, so they can queue beside a testing operation or
    // each other.
    return append(std::move(command));
}

bool QueuedDeviceCommandQueue::popNext(QueuedDeviceCommand& out) {
    // On false, out is left untouched and the queue is unchanged.
    if (jobRunning_ || commandRunning_ || pending_.empty()) return false;
    out = std::move(pending_.front());
    pending_.pop_front();
    commandRunning_ = true;
    runningKind_ = out.kind;
    return true;
}

bool QueuedDeviceCommandQueue::beginJob() {
    // Waiting commands do not hold a job back: only the two flags are tested, so a job can start
    // ahead of a filled queue.
    if (jobRunning_ || commandRunning_) return false;
    jobRunning_ = true;
    return true;
}

QueuedDeviceCommandOutcome executeQueuedCommand(IQueuedCommandExecutor* executor, const QueuedDeviceCommand& command,
                                                const zlv::core::AppSettings& settings, bool processingStopped) {
    QueuedDeviceCommandOutcome outcome;
    const auto kindValue = static_cast<std::int32_t>(command.kind);
    // The bounds follow the enumeration, CashDrawer 0 to TestingDirect 6, so a value of 7 never
    // reaches the executor. A new kind needs the upper bound raised as well.
    if (executor != nullptr && kindValue >= 0 && kindValue <= 6) {
        outcome = executor->execute(command, settings, processingStopped);
    } else {
        outcome.drawerStatus = CashDrawerStatus::NoAnswer;
        outcome.message = kUnsupportedQueuedCommandMessage;
    }
    // Set after the executor returns, so the command's kind replaces whatever the executor wrote
    // there.
    outcome.kind = command.kind;
    // Only an empty id is filled in, and only in the result that belongs to the command's kind.
    // This lets a caller match the unsupported answer to its request too.
    if (command.kind == QueuedDeviceCommandKind::TestingSell && outcome.testingSell.requestId.empty()) {
        outcome.testingSell.requestId = command.testingSell.requestId;
    }
    if (command.kind == QueuedDeviceCommandKind::EngineeringOpenReceipt &&
        outcome.engineeringOpenReceipt.requestId.empty()) {
        outcome.engineeringOpenReceipt.requestId = command.engineeringOpenReceipt.requestId;
    }
    if (command.kind == QueuedDeviceCommandKind::TestingDirect && outcome.testingDirect.requestId.empty()) {
        outcome.testingDirect.requestId = command.testingDirect.requestId;
    }
    return outcome;
}

}  // namespace zlv::app
