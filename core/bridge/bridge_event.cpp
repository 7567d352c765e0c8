/*
 * Turns what happened in the bridge into names, times and events that a listener can read. The
 * core of it is queuedCommandOutcomeEvent, which takes the finished outcome of one queued device
 * command, copies the fields common to all kinds, then hands the event to the helper for that
 * kind. The helper reduces its own status type to one shared final status plus a message, and four
 * of the six also attach their detailed result. Nothing here talks to the register or keeps state
 * between calls, so each event depends only on the outcome passed in.
 */
#include "core/bridge/bridge_event.h"

#include <chrono>

#include "device/datecs/command_catalog.h"

namespace zlv::app {

using zlv::core::RealJobFinalStatus;
namespace dd = zlv::device::datecs;

// The switch has no default, so a compiler that checks enum switches can point out a kind added
// without a name. The returned text equals the enumerator's own spelling; renaming one side alone
// breaks that match.
std::string bridgeEventKindName(BridgeEventKind kind) {
    switch (kind) {
        case BridgeEventKind::Paused: return "Paused";
        case BridgeEventKind::Armed: return "Armed";
        case BridgeEventKind::FileDetected: return "FileDetected";
        case BridgeEventKind::FileStable: return "FileStable";
        case BridgeEventKind::Claimed: return "Claimed";
        case BridgeEventKind::JobFailed: return "JobFailed";
        case BridgeEventKind::JobStarted: return "JobStarted";
        case BridgeEventKind::JobFinished: return "JobFinished";
        case BridgeEventKind::FinalizingSuccess: return "FinalizingSuccess";
        case BridgeEventKind::SourceDeleted: return "SourceDeleted";
        case BridgeEventKind::SourceArchived: return "SourceArchived";
        case BridgeEventKind::MovedToError: return "MovedToError";
        case BridgeEventKind::StaleProcessingFiles: return "StaleProcessingFiles";
        case BridgeEventKind::NeedsOperator: return "NeedsOperator";
        case BridgeEventKind::CleanupIncomplete: return "CleanupIncomplete";
        case BridgeEventKind::PreMutationConnectionFailed: return "PreMutationConnectionFailed";
        case BridgeEventKind::PreMutationRetry: return "PreMutationRetry";
        case BridgeEventKind::ConnectionRecovered: return "ConnectionRecovered";
        case BridgeEventKind::JobStoreBlocked: return "JobStoreBlocked";
        case BridgeEventKind::QueuedCommandOutcome: return "QueuedCommandOutcome";
        case BridgeEventKind::StoreEntryLeft: return "StoreEntryLeft";
        case BridgeEventKind::InputFileLeft: return "InputFileLeft";
        case BridgeEventKind::InputFolderMissing: return "InputFolderMissing";
        case BridgeEventKind::ResultFileBlocked: return "ResultFileBlocked";
        case BridgeEventKind::ReceiptStateUnread: return "ReceiptStateUnread";
    }
    // Reached only by a value that matches none of the cases, such as an integer cast to the enum.
    return "Unknown";
}

// The result counts 100-nanosecond ticks since the epoch of the clock passed in. The integer
// division drops the remainder: 1,234,567 ns becomes 12,345 ticks. Taking the clock as a parameter
// lets a caller supply a fixed time.
std::int64_t bridgeTimestampNow(const zlv::core::Clock& clock) {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(clock.now().time_since_epoch()).count() / 100;
}

namespace {

// The text that came with the outcome wins, because it can say more than the fixed code; the
// fallback keeps the message from being empty when there is none.
std::string partMessageOr(const std::string& partMessage, const char* fallback) {
    return partMessage.empty() ? std::string(fallback) : partMessage;
}

// The list is taken to be in sending order, so its last entry is the latest command that may have
// changed the register: 48, 49, 53 gives 53. An empty list gives the fallback, which also avoids
// calling back() on an empty vector.
std::int32_t lastMutationOr(const std::vector<std::int32_t>& commands, std::int32_t fallback) {
    return commands.empty() ? fallback : commands.back();
}

// With the label "testing-sell" and the id "42" the name is "testing-sell:42". Without an id the
// label stands alone, with no trailing colon.
std::string withRequestId(const char* label, const std::string& requestId) {
    return requestId.empty() ? std::string(label) : std::string(label) + ":" + requestId;
}

// An X or Z report's outcome.
void reportOutcome(BridgeEvent& e, const QueuedDeviceCommandOutcome& outcome) {
    // Both report kinds share this function and the same command code; this flag alone separates
    // their names and their success messages.
    const bool z = outcome.kind == QueuedDeviceCommandKind::ZReport;
    e.fileName = z ? "z-report" : "x-report";
    e.failedCommandCode = dd::kCmdXZReport;
    switch (outcome.reportStatus) {
        case ServiceReportStatus::Taken:
            e.message = z ? "z_taken" : "x_taken";
            e.finalStatus = RealJobFinalStatus::Success;
            break;
        case ServiceReportStatus::Refused:
            // An open receipt takes precedence over the outcome's own text, so this reason for a
            // refusal has one fixed message.
            e.message = outcome.receiptOpen ? std::string("document_open") : outcome.message;
            e.finalStatus = RealJobFinalStatus::Refused;
            break;
        case ServiceReportStatus::Undetermined:
            e.message = partMessageOr(outcome.message, "report_undetermined");
            e.finalStatus = RealJobFinalStatus::Unknown;
            break;
        case ServiceReportStatus::NotTaken:
            e.message = "z_not_taken";
            e.finalStatus = RealJobFinalStatus::ExecutionFailed;
            break;
        // Any other status counts as no answer and ends as ExecutionFailed, whereas Undetermined
        // above ends as Unknown: there the result itself is in doubt.
        default:
            e.message = partMessageOr(outcome.message, "report_no_answer");
            e.finalStatus = RealJobFinalStatus::ExecutionFailed;
            break;
    }
}

// A test sale's outcome.
void testingSellOutcome(BridgeEvent& e, const QueuedDeviceCommandOutcome& outcome) {
    const TestingSellResult& r = outcome.testingSell;
    e.fileName = withRequestId("testing-sell", r.requestId);
    // The sale command is named whatever the status, since no list of sent commands is consulted
    // here.
    e.failedCommandCode = dd::kCmdSaleItem;
    switch (r.status) {
        case TestingSellStatus::Ok:
            e.message = "testing_sell_ok";
            e.finalStatus = RealJobFinalStatus::Success;
            break;
        case TestingSellStatus::Failed:
            e.message = partMessageOr(r.message, "testing_sell_failed");
            e.finalStatus = RealJobFinalStatus::ExecutionFailed;
            break;
        case TestingSellStatus::Unknown:
            e.message = partMessageOr(r.message, "testing_sell_unknown");
            e.finalStatus = RealJobFinalStatus::Unknown;
            break;
        // Any status not listed above is reported as a refusal, unlike the reports, whose default
        // is ExecutionFailed.
        default:
            e.message = partMessageOr(r.message, "testing_sell_refused");
            e.finalStatus = RealJobFinalStatus::Refused;
            break;
    }
    // Set after the switch, so failures and refusals carry their result too. The flag means that a
    // result is present, not that the sale succeeded.
    e.hasTestingSellResult = true;
    e.testingSellResult = r;
}

// The open receipt's recovery: its outcome and the last command that may have changed the register.
void openReceiptRecoveryOutcome(BridgeEvent& e, const QueuedDeviceCommandOutcome& outcome) {
    const OpenReceiptRecoveryResult& r = outcome.openReceiptRecovery;
    e.fileName = "open-receipt-recovery";
    // When no changing command was recorded, the receipt status query is named instead.
    e.failedCommandCode = lastMutationOr(r.mutationCommands, dd::kCmdReceiptStatus);
    switch (r.status) {
        case OpenReceiptRecoveryStatus::Ok:
            e.message = "open_receipt_recovery_ok";
            e.finalStatus = RealJobFinalStatus::Success;
            break;
        case OpenReceiptRecoveryStatus::Refused:
            e.message = partMessageOr(r.message, "open_receipt_recovery_refused");
            e.finalStatus = RealJobFinalStatus::Refused;
            break;
        case OpenReceiptRecoveryStatus::Unknown:
            e.message = partMessageOr(r.message, "open_receipt_recovery_unknown");
            e.finalStatus = RealJobFinalStatus::Unknown;
            break;
        // Shares the final status Unknown with the case above; the status inside the attached
        // result is what tells the two apart reliably, as the message may be the outcome's own
        // text.
        case OpenReceiptRecoveryStatus::Unconfirmed:
            e.message = partMessageOr(r.message, "open_receipt_recovery_unconfirmed");
            e.finalStatus = RealJobFinalStatus::Unknown;
            break;
        default:
            e.message = partMessageOr(r.message, "open_receipt_recovery_blocked");
            e.finalStatus = RealJobFinalStatus::Refused;
            break;
    }
    e.hasOpenReceiptRecoveryResult = true;
    e.openReceiptRecoveryResult = r;
}

// The engineering receipt left open: its outcome.
void engineeringOpenReceiptOutcome(BridgeEvent& e, const QueuedDeviceCommandOutcome& outcome) {
    const EngineeringOpenReceiptResult& r = outcome.engineeringOpenReceipt;
    e.fileName = withRequestId("engineering-open-receipt", r.requestId);
    // The fallback here is the sale command, not the status query used by the recovery and the
    // direct test.
    e.failedCommandCode = lastMutationOr(r.mutationCommands, dd::kCmdSaleItem);
    switch (r.status) {
        case EngineeringOpenReceiptStatus::LeftOpen:
            e.message = "engineering_test_leave_open";
            e.finalStatus = RealJobFinalStatus::Success;
            break;
        case EngineeringOpenReceiptStatus::Failed:
            e.message = partMessageOr(r.message, "engineering_open_receipt_failed");
            e.finalStatus = RealJobFinalStatus::ExecutionFailed;
            break;
        case EngineeringOpenReceiptStatus::Unknown:
            e.message = partMessageOr(r.message, "engineering_open_receipt_unknown");
            e.finalStatus = RealJobFinalStatus::Unknown;
            break;
        // Counts as Success although the receipt did not stay open. A reader who needs to know
        // whether it is still open must look at the attached result's status, not at finalStatus.
        case EngineeringOpenReceiptStatus::DeviceAutoClosedAfter53:
            e.message = partMessageOr(r.message, "device_auto_closed_after_53");
            e.finalStatus = RealJobFinalStatus::Success;
            break;
        default:
            e.message = partMessageOr(r.message, "engineering_open_receipt_refused");
            e.finalStatus = RealJobFinalStatus::Refused;
            break;
    }
    e.hasEngineeringOpenReceiptResult = true;
    e.engineeringOpenReceiptResult = r;
}

// A direct test command's outcome.
void testingDirectOutcome(BridgeEvent& e, const QueuedDeviceCommandOutcome& outcome) {
    const TestingDirectResult& r = outcome.testingDirect;
    e.fileName = withRequestId("testing-direct", r.requestId);
    e.failedCommandCode = lastMutationOr(r.mutationCommands, dd::kCmdReceiptStatus);
    switch (r.status) {
        case TestingDirectStatus::Ok:
            e.message = "testing_direct_ok";
            e.finalStatus = RealJobFinalStatus::Success;
            break;
        case TestingDirectStatus::Failed:
            e.message = partMessageOr(r.message, "testing_direct_failed");
            e.finalStatus = RealJobFinalStatus::ExecutionFailed;
            break;
        case TestingDirectStatus::Unknown:
            e.message = partMessageOr(r.message, "testing_direct_unknown");
            e.finalStatus = RealJobFinalStatus::Unknown;
            break;
        // As in the engineering receipt, a close made by the device itself after command 53 is a
        // success with its own message.
        case TestingDirectStatus::DeviceAutoClosedAfter53:
            e.message = partMessageOr(r.message, "device_auto_closed_after_53");
            e.finalStatus = RealJobFinalStatus::Success;
            break;
        default:
            e.message = partMessageOr(r.message, "testing_direct_refused");
            e.finalStatus = RealJobFinalStatus::Refused;
            break;
    }
    e.hasTestingDirectResult = true;
    e.testingDirectResult = r;
}

// The cash drawer's outcome.
void cashDrawerOutcome(BridgeEvent& e, const QueuedDeviceCommandOutcome& outcome) {
    e.fileName = "cash-drawer";
    e.failedCommandCode = dd::kCmdOpenDrawer;
    switch (outcome.drawerStatus) {
        case CashDrawerStatus::Opened:
            e.message = "drawer_opened";
            e.finalStatus = RealJobFinalStatus::Success;
            break;
        case CashDrawerStatus::Refused:
            // The same rule as for a refused report: an open receipt replaces the outcome's text.
            e.message = outcome.receiptOpen ? std::string("document_open") : outcome.message;
            e.finalStatus = RealJobFinalStatus::Refused;
            break;
        case CashDrawerStatus::Undetermined:
            e.message = partMessageOr(outcome.message, "drawer_undetermined");
            e.finalStatus = RealJobFinalStatus::Unknown;
            break;
        // A drawer status not listed above ends as ExecutionFailed, while Undetermined keeps
        // Unknown.
        default:
            e.message = partMessageOr(outcome.message, "drawer_no_answer");
            e.finalStatus = RealJobFinalStatus::ExecutionFailed;
            break;
    }
}

}  // namespace

// The common fields are filled first; the chosen helper then sets fileName, failedCommandCode,
// message and finalStatus. A new helper must set all four, because nothing after the switch
// supplies them.
BridgeEvent queuedCommandOutcomeEvent(const QueuedDeviceCommandOutcome& outcome) {
    BridgeEvent e;
    e.kind = BridgeEventKind::QueuedCommandOutcome;
    // True for successes as well, since every helper stores a command code. Success or failure has
    // to be read from finalStatus.
    e.hasFailedCommandCode = true;
    e.queuedCommand = outcome.kind;
    // Both statuses are copied for every kind, so check queuedCommand before reading either: the
    // report helper uses only reportStatus and the drawer helper only drawerStatus.
    e.reportStatus = outcome.reportStatus;
    e.drawerStatus = outcome.drawerStatus;
    e.receiptOpen = outcome.receiptOpen;
    e.refusedBeforeSending = outcome.refusedBeforeSending;
    switch (outcome.kind) {
        case QueuedDeviceCommandKind::XReport:
        case QueuedDeviceCommandKind::ZReport: reportOutcome(e, outcome); break;
        case QueuedDeviceCommandKind::TestingSell: testingSellOutcome(e, outcome); break;
        case QueuedDeviceCommandKind::OpenReceiptRecovery: openReceiptRecoveryOutcome(e, outcome); break;
        case QueuedDeviceCommandKind::EngineeringOpenReceipt: engineeringOpenReceiptOutcome(e, outcome); break;
        case QueuedDeviceCommandKind::TestingDirect: testingDirectOutcome(e, outcome); break;
        // Every kind without a case above is treated as the cash drawer. A newly added kind needs
        // its own case, or its event will carry the drawer's name and command code.
        default: cashDrawerOutcome(e, outcome); break;
    }
    return e;
}

}  // namespace zlv::app
