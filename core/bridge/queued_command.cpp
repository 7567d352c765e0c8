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
    return jobRunning_ ? QueuedDeviceCommandSubmitDisposition::QueuedBehindJob
                       : QueuedDeviceCommandSubmitDisposition::Queued;
}

QueuedDeviceCommandSubmitDisposition QueuedDeviceCommandQueue::submitTesting(QueuedDeviceCommand command) {
    if (commandRunning_ && isTestingKind(runningKind_)) {
        return QueuedDeviceCommandSubmitDisposition::TestingOperationAlreadyQueued;
    }
    for (const QueuedDeviceCommand& c : pending_) {
        if (isTestingKind(c.kind)) return QueuedDeviceCommandSubmitDisposition::TestingOperationAlreadyQueued;
    }
    return append(std::move(command));
}

QueuedDeviceCommandSubmitDisposition QueuedDeviceCommandQueue::submitKind(QueuedDeviceCommandKind kind) {
    QueuedDeviceCommand command;
    command.kind = kind;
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
    return append(std::move(command));
}

bool QueuedDeviceCommandQueue::popNext(QueuedDeviceCommand& out) {
    if (jobRunning_ || commandRunning_ || pending_.empty()) return false;
    out = std::move(pending_.front());
    pending_.pop_front();
    commandRunning_ = true;
    runningKind_ = out.kind;
    return true;
}

bool QueuedDeviceCommandQueue::beginJob() {
    if (jobRunning_ || commandRunning_) return false;
    jobRunning_ = true;
    return true;
}

}  // namespace zlv::app
