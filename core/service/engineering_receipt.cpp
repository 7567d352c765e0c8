/*
 * Runs the engineering test that opens a fiscal receipt with one sale, paid in cash or not, and
 * does not close it, then words the result for the window. Refusals that need no device come
 * first, then the identity and the receipt state are read, and only a proven closed state lets the
 * plan run. Command 76 is read again afterwards, and the outcome rests on that answer together
 * with the results of the steps. Evidence of the exchanges gathers in the result along the way.
 */
#include "core/service/engineering_receipt.h"

#include "core/checks/exchange_answer.h"
#include "core/planning/plan_options.h"
#include "core/planning/testing_plans.h"
#include "core/service/open_receipt_recovery.h"
#include "core/service/service_steps.h"
#include "device/datecs/command_catalog.h"
#include "device/datecs/device_identity.h"
#include "device/datecs/receipt_status.h"
#include "ui/text_catalog.h"

namespace zlv::app {

namespace dd = zlv::device::datecs;
using core::DirectExecutionStatus;
using core::DirectStepClassification;

std::string engineeringOperationName(const std::optional<std::string>& requestId) {
    // A missing id and an empty one both give the bare name; the id "7" gives
    // "engineering-open-receipt:7".
    return requestId && !requestId->empty() ? "engineering-open-receipt:" + *requestId
                                            : std::string("engineering-open-receipt");
}

QueuedDeviceCommandOutcome runEngineeringOpenReceipt(const QueuedEngineeringOpenReceiptRequest& request,
                                                     bool processingStopped) {
    QueuedDeviceCommandOutcome outcome;
    outcome.kind = QueuedDeviceCommandKind::EngineeringOpenReceipt;
    // A reference into outcome: whatever is written through r is part of what gets returned.
    EngineeringOpenReceiptResult& r = outcome.engineeringOpenReceipt;
    r.requestId = request.requestId;
    r.variant = request.mode;
    const core::AppConfig& config = request.settings;

    // This and the plan checks below come before the first exchange, so a refusal up to there
    // leaves the register untouched.
    if (!processingStopped) return refuseEngineering(outcome, "engineering open receipt requires processing stopped");
    if (!request.settingsTested) return refuseEngineering(outcome, kTestedEndpointRequired);
    const core::DatecsPrintPlan plan =
        core::planEngineeringOpenReceipt(request.mode, core::printPlanOptionsFromConfig(config));
    if (!plan.ok) return refuseEngineering(outcome, firstPlanError(plan, "engineering open receipt plan failed"));
    // Looks through the whole plan before anything is sent, because a close or cancel could not be
    // taken back. The loop over the executed steps tests the reported codes once more.
    for (const core::DatecsPlanStep& step : plan.steps) {
        if (step.commandCode == dd::kCmdCloseFiscalReceipt || step.commandCode == dd::kCmdCancelFiscalReceipt) {
            return refuseEngineering(outcome, "engineering plan must not close or cancel");
        }
    }

    const dd::DatecsDeviceIdentity identity = dd::readDatecsDeviceIdentity(config, 0);
    // Recorded before ok is tested, so a failed identification still shows its exchanges.
    recordIdentitySteps(r.steps, identity);
    if (!identity.ok) return refuseEngineering(outcome, identityFailureText(identity));

    // The answer to 62 is only kept as evidence; the answer to 76 decides whether the run goes on.
    readReceiptEvidence(r.steps, serviceExchange(config, kEngineeringLabel, 62));
    const dd::DatecsCommandExchangeResult before = serviceExchange(config, kEngineeringLabel, 76);
    readReceiptEvidence(r.steps, before);
    switch (classifyReceiptExchange(before)) {
        case ReceiptStateClass::NonFiscalOpen: return refuseEngineering(outcome, kNonFiscalOpen);
        case ReceiptStateClass::FiscalOpen: return refuseEngineering(outcome, kFiscalReceiptAlreadyOpen);
        // An unreadable state is refused like an open receipt, since the plan opens a receipt and
        // must not start from a state that is not proven closed.
        case ReceiptStateClass::Unreadable: return refuseEngineering(outcome, kReceiptStateUnreadable);
        case ReceiptStateClass::Closed: break;
    }

    // Stores the text in both the result and the outcome and returns a copy of the outcome made at
    // that moment, so fields such as leftOpen have to be set before the call.
    auto finish = [&](EngineeringOpenReceiptStatus status, const std::string& text) {
        r.status = status;
        r.message = text;
        outcome.message = text;
        return outcome;
    };

    const core::DirectPlanExecutionResult run =
        executeServicePlan(config, kEngineeringLabel, plan, engineeringOperationName(request.requestId));
    bool unknown = false, saleOk = false, paymentSent = false, paymentOk = false;
    for (const core::DirectPlanStepResult& step : run.steps) {
        recordPlanStep(r.steps, r.mutationCommands, step);
        const std::int32_t code = step.commandCode;
        // These commands change the receipt. If one of them has no clear result, the register may
        // still have carried it out, so the whole run counts as unknown.
        if ((code == dd::kCmdOpenFiscalReceipt || code == dd::kCmdSaleItem || code == dd::kCmdPayment) &&
            step.classification == DirectStepClassification::Unknown) {
            unknown = true;
        }
        if (code == dd::kCmdSaleItem) saleOk = step.ok;
        if (code == dd::kCmdPayment) {
            // Sent and accepted are kept apart: paymentSent stays true once a payment went out,
            // while paymentOk holds the result of the latest payment step.
            paymentSent = paymentSent || step.commandSent;
            paymentOk = step.ok;
        }
        if (code == dd::kCmdCloseFiscalReceipt || code == dd::kCmdCancelFiscalReceipt)
            return finish(EngineeringOpenReceiptStatus::Failed, "engineering plan emitted close or cancel");
    }
    // Returns before the second reading of 76, so the post-check fields keep their defaults in
    // this case.
    if (run.finalStatus == DirectExecutionStatus::Unknown || unknown) {
        return finish(EngineeringOpenReceiptStatus::Unknown,
                      run.message.empty() ? "indeterminate engineering open outcome" : run.message);
    }

    const dd::DatecsCommandExchangeResult after = serviceExchange(config, kEngineeringLabel, 76);
    readReceiptEvidence(r.steps, after);
    r.postCheckData = core::exchangeResponseDataText(after);
    r.postCheckStatusBytes = core::exchangeStatusBytes(after);
    // Only a state the answer proves counts; an error answer leaves the
    // outcome of what was sent unconfirmed.
    const ReceiptStateClass afterState = core::classifyOpenDocumentExchange(after);
    r.postCheckAnswered = afterState != ReceiptStateClass::Unreadable;
    r.postCheckOpen = core::receiptStateOpen(afterState);

    // Tested only after the state was read, so a failed run still reports whether a receipt stands
    // open.
    if (run.finalStatus != DirectExecutionStatus::Success || !saleOk) {
        return finish(EngineeringOpenReceiptStatus::Failed,
                      run.message.empty() ? "engineering open receipt failed" : run.message);
    }
    const bool paid = request.mode == EngineeringReceiptVariant::PaidCash;
    // A paid receipt that is found closed gets a status of its own, as no close was planned. The
    // payment must have been sent and accepted; otherwise a closed state falls through to the
    // failure below.
    if (paid && paymentSent && paymentOk && r.postCheckAnswered && !r.postCheckOpen) {
        return finish(EngineeringOpenReceiptStatus::DeviceAutoClosedAfter53, "device_auto_closed_after_53");
    }
    if (r.postCheckAnswered && r.postCheckOpen) {
        r.leftOpen = true;
        return finish(EngineeringOpenReceiptStatus::LeftOpen, kEngineeringLabel);
    }
    if (r.postCheckAnswered) return finish(EngineeringOpenReceiptStatus::Failed, "post-76 did not prove OPEN");
    // The register accepted the sale: an unreadable state afterwards leaves
    // the receipt unconfirmed, never a refusal.
    return finish(EngineeringOpenReceiptStatus::Unknown, "post-76 receipt state is unreadable");
}

ui::SettingsCheckMessage engineeringResultTexts(const EngineeringOpenReceiptResult& r, std::string_view language) {
    using ui::uiText;
    ui::SettingsCheckMessage m;
    m.caption = uiText(354, language);
    // Text 360 with the error mark covers the statuses not picked out below, and refusals for any
    // reason other than a fiscal receipt already open.
    ui::UiTextId text = 360;
    bool error = true;
    switch (r.status) {
        case EngineeringOpenReceiptStatus::LeftOpen:
            text = r.variant == EngineeringReceiptVariant::PaidCash ? 359 : 358;
            error = false;
            break;
        case EngineeringOpenReceiptStatus::Refused:
            // This compares message text, so the constant has to reach r.message unchanged for
            // text 361 to appear.
            if (r.message == kFiscalReceiptAlreadyOpen) text = 361;
            break;
        case EngineeringOpenReceiptStatus::DeviceAutoClosedAfter53: text = 362; break;
        default: break;
    }
    m.headline = uiText(text, language);
    m.body = m.headline;
    m.technicalDetails = widenAscii(r.message);
    m.detailsInline = true;
    // A receipt left open is reported neither as a success nor as a warning; the other statuses
    // are warnings.
    m.success = false;
    m.warning = error;
    return m;
}

}  // namespace zlv::app
