/*
 * Registers one test item on the tested register and words the outcome for the window.
 * runTestingSell first plans the item without the device to validate it, then reads the identity
 * and command 76, and plans again once it knows whether a receipt must be opened. The flags
 * gathered from the executed steps decide the status, and a last command 76 only adds information.
 * testingSellResultTexts later works from the stored steps, flags and message alone. The endpoint
 * functions decide whether edited settings may rely on an earlier connection test.
 */
#include "core/service/testing_sell.h"

#include <charconv>

#include "core/checks/exchange_answer.h"
#include "core/planning/plan_options.h"
#include "core/planning/sale_lines.h"
#include "core/service/service_steps.h"
#include "core/util/money.h"
#include "core/util/text.h"
#include "device/datecs/command_codes.h"
#include "device/datecs/device_identity.h"
#include "device/datecs/error_codes.h"
#include "device/datecs/operator_incidents.h"
#include "ui/text_catalog.h"
#include "ui/text_format.h"

namespace zlv::app {

namespace dd = zlv::device::datecs;
using core::DirectExecutionStatus;
using core::DirectStepClassification;

// Fields outside this comparison, such as the folders, may change without ending the test's
// validity. A new setting that affects the connection must be added here, or an endpoint that was
// never tested would pass as tested.
bool TestedDeviceSettings::sameEndpoint(const core::AppConfig& o) const {
    const core::AppConfig& s = settings;
    return s.deviceManufacturer == o.deviceManufacturer && s.deviceModel == o.deviceModel &&
           s.deviceProfile == o.deviceProfile && s.connectionType == o.connectionType && s.comPort == o.comPort &&
           s.baudRate == o.baudRate && s.tcpHost == o.tcpHost && s.tcpPort == o.tcpPort &&
           s.datecsProtocolVariant == o.datecsProtocolVariant && s.datecsFiscalFrameMode == o.datecsFiscalFrameMode &&
           s.serialSetupMode == o.serialSetupMode;
}

std::optional<core::AppConfig> testingSettingsForEndpoint(const TestedDeviceSettings& tested,
                                                          const core::AppConfig& current,
                                                          const core::AppConfig& saved) {
    if (!tested.coversSettings(current)) return std::nullopt;
    // Everything but the five folders comes from the edited settings, so unsaved folder edits are
    // not carried into the result.
    core::AppConfig out = current;
    out.inputFolder = saved.inputFolder;
    out.outputFolder = saved.outputFolder;
    out.logFolder = saved.logFolder;
    out.archiveFolder = saved.archiveFolder;
    out.errorFolder = saved.errorFolder;
    return out;
}

// The steps run from cheap to costly: request checks, dry plan, device reads, then the sale. All
// refusals come before executeServicePlan, so a refused sale has registered nothing.
QueuedDeviceCommandOutcome runTestingSell(const QueuedTestingSellRequest& request, bool processingStopped) {
    QueuedDeviceCommandOutcome outcome;
    outcome.kind = QueuedDeviceCommandKind::TestingSell;
    TestingSellResult& r = outcome.testingSell;
    r.requestId = request.requestId;

    if (!processingStopped) return refuseTestingSell(outcome, kProcessingMustBeStopped);
    if (!core::checkTaxGroup(request.taxGroup)) {
        return refuseTestingSell(outcome, "testing sell requires an explicit VAT semantic");
    }
    if (!request.settingsTested) return refuseTestingSell(outcome, kTestedEndpointRequired);

    core::SaleItemSpec item;
    item.name = request.itemName;
    item.taxGroup = request.taxGroup;
    item.price = request.price;
    item.quantity = request.quantity;
    item.department = request.department;
    item.unit = request.unit;
    item.discountType = request.discountType;
    item.discountValue = request.discountValue;
    core::PrintPlanOptions options = core::printPlanOptionsFromConfig(request.settings);
    // The department given with the request replaces the one from the settings, and both plans
    // below use it.
    options.defaultDepartment = request.defaultDepartment;
    // Planned with false, so without an opening step, because the receipt state is not known yet.
    // A bad name, price or quantity can thus be refused before the register is contacted.
    const core::DatecsPrintPlan dry = core::planSaleItemStep(item, false, options);
    if (!dry.ok) return refuseTestingSell(outcome, firstPlanError(dry, "testing sell request is invalid"));

    const dd::DatecsDeviceIdentity identity = dd::readDatecsDeviceIdentity(request.settings, 0);
    recordIdentitySteps(r.steps, identity);
    if (!identity.ok) return refuseTestingSell(outcome, identityFailureText(identity));

    const std::string jobId = request.requestId.empty() ? std::string(kTestingSellLabel)
                                                        : std::string(kTestingSellLabel) + ":" + request.requestId;

    const dd::DatecsCommandExchangeResult before = serviceExchange(request.settings, kTestingSellLabel, 76);
    // Recorded ahead of the refusals, so the answer that caused one remains in the steps.
    recordExchangeSteps(r.steps, before);
    const ReceiptStateClass state = classifyReceiptExchange(before);
    if (state == ReceiptStateClass::NonFiscalOpen) return refuseTestingSell(outcome, kNonFiscalOpen);
    if (state == ReceiptStateClass::Unreadable) return refuseTestingSell(outcome, kReceiptStateUnreadable);

    // A closed state makes the plan open a receipt first; with a fiscal receipt already open the
    // item is added to it.
    const core::DatecsPrintPlan plan = core::planSaleItemStep(item, state == ReceiptStateClass::Closed, options);
    if (!plan.ok) return refuseTestingSell(outcome, firstPlanError(plan, "testing sell plan failed"));
    for (const core::DatecsPlanStep& step : plan.steps) {
        if (step.commandCode == dd::kCmdSaleItem) r.salePayload = step.payloadText;
    }

    const core::DirectPlanExecutionResult run =
        executeServicePlan(request.settings, kTestingSellLabel, plan, jobId, request.unit);
    // Sent stays true once any step of that command went out; ok and unknown follow its last step.
    // Together they tell whether a receipt may be left open: an accepted open followed by a sale
    // that was never sent says yes, while a clearly refused open with no sale sent says no.
    bool openSent = false, openOk = false, openUnknown = false;
    bool saleSent = false, saleOk = false, saleUnknown = false;
    for (const core::DirectPlanStepResult& step : run.steps) {
        recordPlanStep(r.steps, r.mutationCommands, step);
        const bool unknown = step.classification == DirectStepClassification::Unknown;
        if (step.commandCode == dd::kCmdOpenFiscalReceipt) {
            openSent = openSent || step.commandSent;
            openOk = step.ok;
            openUnknown = unknown;
        } else if (step.commandCode == dd::kCmdSaleItem) {
            saleSent = saleSent || step.commandSent;
            saleOk = step.ok;
            saleUnknown = unknown;
        }
    }
    // A receipt that this sale opened stays open whatever became of the item.
    r.receiptMayBeOpen = (saleSent && !saleOk) || (openSent && (openUnknown || (openOk && saleUnknown))) ||
                         (openSent && openOk && !saleOk);

    auto finish = [&](TestingSellStatus status, const std::string& text) {
        r.status = status;
        r.message = text;
        outcome.message = text;
    };
    // Checked before failure, since an item with an indeterminate result may be on the receipt and
    // must not be reported as simply failed.
    if (run.finalStatus == DirectExecutionStatus::Unknown || saleUnknown || openUnknown) {
        finish(TestingSellStatus::Unknown, run.message.empty() ? "indeterminate sale outcome" : run.message);
        return outcome;
    }
    if (run.finalStatus != DirectExecutionStatus::Success || !saleOk) {
        finish(TestingSellStatus::Failed, run.message.empty() ? "testing sell failed" : run.message);
        return outcome;
    }
    finish(TestingSellStatus::Ok, {});
    // The sale details are filled in only on this path, so a failed or unknown result does not
    // describe a registered item.
    r.saleRegistered = true;
    r.itemName = request.itemName;
    r.quantity = request.quantity;
    r.price = request.price;
    r.vatGroup = request.taxGroup;
    r.unit = request.unit;
    // Price times quantity, without the discount or surcharge: 1.50 times 2 gives 3.00. If no
    // total can be worked out, lineTotal is left as it was.
    if (const auto total = core::saleLineTotal(request.price, request.quantity))
        r.lineTotal = core::formatCents(*total);
    r.openedReceipt = openSent && openOk;
    // Both type and value must be present. Type 1 is a percentage surcharge, 2 a percentage
    // discount and 3 a surcharge that is not a percentage; other types set neither flag.
    if (!request.discountType.empty() && !request.discountValue.empty()) {
        r.hasAdjustment = true;
        r.adjustmentValue = request.discountValue;
        r.isSurcharge = request.discountType == "1" || request.discountType == "3";
        r.isPercent = request.discountType == "1" || request.discountType == "2";
    }

    // Carries the receipt state to the window; decides nothing.
    const dd::DatecsCommandExchangeResult after = serviceExchange(request.settings, kTestingSellLabel, 76);
    recordExchangeSteps(r.steps, after);
    r.postCheckData = core::exchangeResponseDataText(after);
    r.postCheckStatusBytes = core::exchangeStatusBytes(after);
    // An unreadable answer only leaves this flag false; the status stays Ok because the sale step
    // was already accepted.
    r.postCheckAnswered = core::classifyOpenDocumentExchange(after) != ReceiptStateClass::Unreadable;
    return outcome;
}

ui::SettingsCheckMessage testingSellResultTexts(const TestingSellResult& result, std::string_view language) {
    using ui::uiText;
    ui::SettingsCheckMessage m;
    m.detailsInline = false;
    m.caption = uiText(395, language);
    switch (result.status) {
        case TestingSellStatus::Ok:
            m.success = true;
            m.headline = uiText(398, language);
            m.body = m.headline;
            break;
        case TestingSellStatus::Failed: {
            m.caption = uiText(399, language);
            m.headline = m.caption;
            m.body = uiText(700, language);
            // The first step with this code replaces the general caption and body with the
            // incident's own texts. This must come before the lines appended below, because the
            // body is overwritten here.
            for (const DeviceStepRecord& step : result.steps) {
                if (step.resultCodeKnown && step.resultCode == dd::kErrNapBlocked72h) {
                    if (const auto incident = dd::findOperatorIncidentByKey("mev_blocked_72h")) {
                        m.caption = incident->title(language);
                        m.body = incident->message(language) + u"\n" + uiText(383, language);
                        m.detail = incident->actions(language);
                    }
                    break;
                }
            }
            if (result.receiptMayBeOpen) m.body += u"\n" + uiText(401, language);
            // The first negative code among the answer steps wins: 0, -5, -7 gives -5. Only
            // without one is the number taken from the message, where text may follow it, so "with
            // code 12 at step 2" gives 12.
            std::optional<std::int32_t> code;
            for (const DeviceStepRecord& step : result.steps) {
                if (!step.isRequest && step.resultCodeKnown && step.resultCode < 0) {
                    code = step.resultCode;
                    break;
                }
            }
            if (!code) code = integerAfterWithCode(result.message, false);
            if (code) {
                m.body += u"\n" + ui::formatNamedPlaceholders(uiText(701, language),
                                                              {{u"code", core::decodeUtf8(std::to_string(*code))}});
            }
            break;
        }
        case TestingSellStatus::Unknown:
            m.warning = true;
            m.headline = uiText(400, language);
            m.body = m.headline;
            // Shown for an unknown result as well, so the operator learns that a receipt may still
            // need closing or cancelling.
            if (result.receiptMayBeOpen) m.body += u"\n" + uiText(401, language);
            break;
        default:
            m.headline = result.message == kNonFiscalOpen ? uiText(402, language) : uiText(403, language);
            // This overrides the headline chosen above. It relies on the wording of the tax group
            // refusal in runTestingSell and also catches plan errors that mention VAT, so keep the
            // word in such messages.
            if (result.message.find("VAT") != std::string::npos || result.message.find("vat") != std::string::npos) {
                m.headline = uiText(392, language);
            }
            m.body = m.headline;
            break;
    }
    if (!result.message.empty()) m.technicalDetails = core::decodeUtf8(result.message);
    return m;
}

}  // namespace zlv::app
