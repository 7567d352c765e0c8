/*
 * Maps a queued command's kind to the function that carries it out and hands that function's
 * outcome back unchanged. Each runner gets processingStopped; the settings go to the drawer,
 * report and recovery runners, while the sell, direct and engineering runners take their payload
 * from the command.
 */
#include "core/service/service_command_executor.h"

#include "core/service/engineering_receipt.h"
#include "core/service/open_receipt_recovery.h"
#include "core/service/service_reports.h"
#include "core/service/testing_direct.h"
#include "core/service/testing_sell.h"

namespace zlv::app {

QueuedDeviceCommandOutcome ServiceCommandExecutor::execute(const QueuedDeviceCommand& command,
                                                           const core::AppSettings& settings, bool processingStopped) {
    switch (command.kind) {
        case QueuedDeviceCommandKind::CashDrawer: return runTrayCashDrawer(settings, processingStopped);
        case QueuedDeviceCommandKind::XReport:
        case QueuedDeviceCommandKind::ZReport: return runQueuedServiceReport(command.kind, settings, processingStopped);
        case QueuedDeviceCommandKind::TestingSell: return runTestingSell(command.testingSell, processingStopped);
        case QueuedDeviceCommandKind::OpenReceiptRecovery:
            return runOpenReceiptRecovery(command.openReceiptRecovery, settings, processingStopped);
        case QueuedDeviceCommandKind::EngineeringOpenReceipt:
            return runEngineeringOpenReceipt(command.engineeringOpenReceipt, processingStopped);
        case QueuedDeviceCommandKind::TestingDirect: return runTestingDirect(command.testingDirect, processingStopped);
    }
    // Reached when no case matched, for example by a new enumerator that has no case above. The
    // caller then gets an ordinary outcome with a message, not an exception.
    QueuedDeviceCommandOutcome outcome;
    outcome.drawerStatus = CashDrawerStatus::NoAnswer;
    outcome.message = kUnsupportedQueuedCommandMessage;
    return outcome;
}

}  // namespace zlv::app
