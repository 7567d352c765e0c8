#include "core/service/service_reports.h"

#include "core/checks/device_parameters.h"
#include "core/checks/exchange_answer.h"
#include "core/service/service_steps.h"
#include "device/datecs/command_catalog.h"
#include "device/datecs/operator_incidents.h"
#include "device/datecs/receipt_status.h"

namespace zlv::app {

namespace dd = zlv::device::datecs;
using core::DirectExecutionStatus;
using core::DirectStepClassification;

namespace {

enum class StepVerdict { Done, Refused, NoAnswer, Undetermined };

// Command 76 before the drawer or the Z report. False when the operation
// ends here (no answer, a document open, or a state the answer does not
// prove); the status is then set. A Z report also goes when the register
// answered that one is due (-111024): it is the report asked for, and the
// register refuses it onto an open document itself.
bool receiptAllowsOperation(const core::AppConfig& config, const char* label, bool zReport,
                            QueuedDeviceCommandOutcome& outcome, std::int32_t& status) {
    const dd::DatecsCommandExchangeResult read = serviceExchange(config, label, 76);
    if (!read.ok) {
        status = 2;
        outcome.message = read.message;
        return false;
    }
    const core::ReceiptStateClass state = core::classifyReceiptExchange(read);
    if (state == core::ReceiptStateClass::Closed || (zReport && core::receiptReadAllowsZReport(read))) {
        outcome.guard.allowed = true;
        outcome.guard.reason.clear();
        return true;
    }
    outcome.guard.allowed = false;
    status = 1;
    if (core::receiptStateOpen(state)) {
        const dd::DatecsCommandGuardResult guard =
            zReport ? dd::evaluateDatecsZReportCommand(true) : dd::evaluateDatecsDrawerCommand(true);
        outcome.guard.reason = guard.reason;
        outcome.receiptOpen = true;
        outcome.message = guard.reason;
        return false;
    }
    // An error answer, or one without a readable state, proves no document
    // closed: the state is unknown and nothing is sent.
    const std::string answer = core::exchangeResponseDataText(read);
    const dd::DatecsReceiptStatusCheck check = dd::checkDatecsReceiptStatus(
        std::vector<std::uint8_t>(answer.begin(), answer.end()), core::exchangeStatusBytes(read));
    const std::string why =
        check.ok ? std::string("Receipt state unknown (command 76): ") + kReceiptStateUnreadable : check.message;
    outcome.guard.reason = std::string(zReport ? "no Z report was sent" : "the drawer was not opened") + ": " + why;
    outcome.message = outcome.guard.reason;
    outcome.refusedBeforeSending = true;
    return false;
}

// The one step, run and judged. Done only when the step was classified OK
// and the run as a whole is not Unknown: a report that may or may not have
// printed is never announced as taken.
StepVerdict runSingleStep(const core::AppConfig& config, const char* label, core::DatecsPlanStep step,
                          QueuedDeviceCommandOutcome& outcome) {
    core::DatecsPrintPlan plan;
    plan.ok = true;
    plan.steps.push_back(std::move(step));
    const core::DirectPlanExecutionResult run = executeServicePlan(config, label, plan, label);
    if (run.steps.empty()) return StepVerdict::NoAnswer;
    const core::DirectPlanStepResult& first = run.steps.front();
    if (first.classification == DirectStepClassification::DeviceErr ||
        first.classification == DirectStepClassification::DeviceRefused || first.statusRefusedCommand) {
        if (first.hasResultCode) {
            outcome.message = dd::describeDeviceErrorCode(first.parsedResultCode);
        } else if (!first.message.empty()) {
            outcome.message = first.message;
        } else {
            outcome.message = run.message;
        }
        return StepVerdict::Refused;
    }
    if (first.classification == DirectStepClassification::Ok && first.commandSent && first.frameParsed &&
        run.finalStatus != DirectExecutionStatus::Unknown) {
        return StepVerdict::Done;
    }
    // Sent and not refused by a NAK: the register may have run it.
    if (first.commandSent && !first.nakReceived) return StepVerdict::Undetermined;
    return StepVerdict::NoAnswer;
}

// A Z report whose answer was lost, settled by the reads that tell whether a
// Z report is due: command 74 (an overdue Z report answers -111024) and the
// DFR_needed parameter (1 while the day is open, 0 once a Z report closed
// it). Still due: not taken. No longer due, where it was due before the
// report was sent: taken. A day that was closed already, or a read that
// failed, proves nothing: undetermined.
ServiceReportStatus settleLostZReport(const core::AppConfig& config, const char* label, bool dueBefore) {
    const dd::DatecsCommandExchangeResult status = serviceExchange(config, label, 74);
    if (status.isZReportRequired24h()) return ServiceReportStatus::NotTaken;
    const core::DeviceParameterRead dfr = core::readDfrNeeded(config, label);
    if (dfr.flag == core::DeviceParameterFlag::On) return ServiceReportStatus::NotTaken;
    if (dueBefore && status.ok && dfr.flag == core::DeviceParameterFlag::Off) return ServiceReportStatus::Taken;
    return ServiceReportStatus::Undetermined;
}

}  // namespace

QueuedDeviceCommandOutcome runTrayCashDrawer(const core::AppSettings& settings, bool /*processingStopped*/) {
    QueuedDeviceCommandOutcome outcome;
    outcome.kind = QueuedDeviceCommandKind::CashDrawer;
    const core::AppConfig& config = settings;
    std::int32_t status = 2;
    if (!receiptAllowsOperation(config, kCashDrawerLabel, false, outcome, status)) {
        outcome.drawerStatus = static_cast<CashDrawerStatus>(status);
        return outcome;
    }
    const core::DatecsPlanStep step(dd::kCmdOpenDrawer, dd::buildOpenDrawerPayload(settings.drawerImpulseMs), "O", -1,
                                    core::DatecsPlanStepKind::OpenDrawer, "Open cash drawer");
    switch (runSingleStep(config, kCashDrawerLabel, step, outcome)) {
        case StepVerdict::Done: outcome.drawerStatus = CashDrawerStatus::Opened; break;
        case StepVerdict::Refused: outcome.drawerStatus = CashDrawerStatus::Refused; break;
        case StepVerdict::NoAnswer: outcome.drawerStatus = CashDrawerStatus::NoAnswer; break;
        case StepVerdict::Undetermined: outcome.drawerStatus = CashDrawerStatus::Undetermined; break;
    }
    return outcome;
}

QueuedDeviceCommandOutcome runQueuedServiceReport(QueuedDeviceCommandKind kind, const core::AppSettings& settings,
                                                  bool /*processingStopped*/) {
    QueuedDeviceCommandOutcome outcome;
    outcome.kind = kind;
    if (kind != QueuedDeviceCommandKind::XReport && kind != QueuedDeviceCommandKind::ZReport) {
        outcome.reportStatus = ServiceReportStatus::NoAnswer;
        outcome.message = "unsupported queued service report";
        return outcome;
    }
    const bool z = kind == QueuedDeviceCommandKind::ZReport;
    const core::AppConfig& config = settings;
    const char* label = z ? kZReportLabel : kXReportLabel;
    if (z) {
        std::int32_t status = 2;
        if (!receiptAllowsOperation(config, label, true, outcome, status)) {
            outcome.reportStatus = static_cast<ServiceReportStatus>(status);
            return outcome;
        }
    }
    // Whether the day is open before the Z report: what a lost answer is
    // later settled against.
    const bool dueBefore = z && core::readDfrNeeded(config, label).flag == core::DeviceParameterFlag::On;
    const core::DatecsPlanStep step(dd::kCmdXZReport, z ? "Z\t" : "X\t", z ? "Z" : "X", -1,
                                    z ? core::DatecsPlanStepKind::ZReport : core::DatecsPlanStepKind::XReport,
                                    z ? "Z report" : "X report");
    switch (runSingleStep(config, label, step, outcome)) {
        case StepVerdict::Done: outcome.reportStatus = ServiceReportStatus::Taken; break;
        case StepVerdict::Refused: outcome.reportStatus = ServiceReportStatus::Refused; break;
        case StepVerdict::NoAnswer: outcome.reportStatus = ServiceReportStatus::NoAnswer; break;
        case StepVerdict::Undetermined:
            outcome.reportStatus = z ? settleLostZReport(config, label, dueBefore) : ServiceReportStatus::Undetermined;
            break;
    }
    return outcome;
}

}  // namespace zlv::app
