/*
 * Carries out one Testing-page operation on the register and words its result for the window.
 * runTestingDirect builds the plan, reads the identity and the receipt state, and refuses while
 * nothing of the plan has been sent; only then does it run the plan and read command 76 again to
 * settle the status. The steps, the message and the raw post-check answer travel in the
 * TestingDirectResult, and testingDirectResultTexts works from that alone, without the device. The
 * refusal wordings link the two halves, because the texts are chosen by comparing them.
 */
#include "core/service/testing_direct.h"

#include <charconv>

#include "core/checks/exchange_answer.h"
#include "core/planning/plan_options.h"
#include "core/planning/testing_plans.h"
#include "core/service/console_inputs.h"
#include "core/service/service_steps.h"
#include "core/util/text.h"
#include "device/datecs/command_catalog.h"
#include "device/datecs/device_identity.h"
#include "device/datecs/receipt_status.h"
#include "ui/text_catalog.h"
#include "ui/text_format.h"

namespace zlv::app {

namespace dd = zlv::device::datecs;
using core::DirectExecutionStatus;
using core::DirectStepClassification;
using Kind = TestingOperationKind;

namespace {

bool isPayment(Kind kind) { return kind == Kind::PayCash || kind == Kind::PayCard; }
bool closesOrCancels(std::int32_t code) {
    return code == dd::kCmdCloseFiscalReceipt || code == dd::kCmdCancelFiscalReceipt;
}
// An open plan may contain none of these four; the codes are tested both in the plan and in the
// executed steps.
bool notOpenOnly(std::int32_t code) {
    return code == dd::kCmdSaleItem || code == dd::kCmdPayment || code == dd::kCmdCloseFiscalReceipt ||
           code == dd::kCmdCancelFiscalReceipt;
}

}  // namespace

// The table is indexed by the numeric value of the kind, so its order must follow the enumerators,
// as must the name table below. Cash and card share the payment command, and cash in and cash out
// share theirs; the plan arguments tell them apart.
std::int32_t testingOperationCommand(Kind kind) {
    static constexpr std::int32_t codes[] = {dd::kCmdOpenFiscalReceipt,
                                             dd::kCmdPayment,
                                             dd::kCmdPayment,
                                             dd::kCmdCloseFiscalReceipt,
                                             dd::kCmdCancelFiscalReceipt,
                                             dd::kCmdPrintFiscalText,
                                             dd::kCmdSubtotal,
                                             dd::kCmdCashInOut,
                                             dd::kCmdCashInOut};
    const auto i = static_cast<std::int32_t>(kind);
    // The check comes before the lookup because a value cast from outside the enum would read past
    // the nine entries; 8 is the last index.
    return i >= 0 && i <= 8 ? codes[i] : 0;
}

const char* testingOperationName(Kind kind) {
    static constexpr const char* names[] = {
        "testing-open-receipt",        "testing-pay-cash",       "testing-pay-card",
        "testing-close-receipt",       "testing-cancel-receipt", "testing-print-text",
        "testing-subtotal-correction", "testing-cash-in",        "testing-cash-out"};
    const auto i = static_cast<std::int32_t>(kind);
    return i >= 0 && i <= 8 ? names[i] : "testing-direct";
}

// The leading 0 or 1 is what separates the paired kinds: 0 for cash and 1 for card, 0 for cash in
// and 1 for cash out. Of the config, only opening a receipt and the column count of a printed text
// make use.
core::DatecsPrintPlan buildTestingOperationPlan(const QueuedTestingDirectRequest& request,
                                                const core::AppConfig& config) {
    const core::PrintPlanOptions options = core::printPlanOptionsFromConfig(config);
    switch (request.testingKind) {
        case Kind::OpenReceipt: return core::planTestingOpenReceipt(options);
        case Kind::PayCash: return core::planTestingPayment(0, request.paymentAmount);
        case Kind::PayCard: return core::planTestingPayment(1, request.paymentAmount);
        case Kind::CloseReceipt: return core::planTestingClose();
        case Kind::CancelReceipt: return core::planTestingCancel();
        case Kind::PrintText: return core::planTestingFiscalText(request.fiscalText, options.printColumns);
        case Kind::SubtotalCorrection:
            return core::planTestingSubtotalCorrection(request.discountType, request.discountValue);
        case Kind::CashIn: return core::planTestingCashOperation(0, request.cashAmount);
        case Kind::CashOut: return core::planTestingCashOperation(1, request.cashAmount);
    }
    return core::DatecsPrintPlan{};
}

// Every refusal stands before executeServicePlan, so a refused operation has sent at most the
// identity and command 76 reads. Keep new preconditions above that call, or a refusal could follow
// a command that already took effect.
QueuedDeviceCommandOutcome runTestingDirect(const QueuedTestingDirectRequest& request, bool processingStopped) {
    QueuedDeviceCommandOutcome outcome;
    outcome.kind = QueuedDeviceCommandKind::TestingDirect;
    TestingDirectResult& r = outcome.testingDirect;
    // The inputs are copied before the first check, so that a refused outcome also shows what was
    // asked for.
    r.requestId = request.requestId;
    r.kind = request.testingKind;
    r.printText = request.fiscalText;
    r.paymentAmount = request.paymentAmount;
    r.correctionType = request.discountType;
    r.correctionValue = request.discountValue;
    r.cashAmount = request.cashAmount;
    const Kind kind = request.testingKind;

    if (!processingStopped) return refuseTestingDirect(outcome, kProcessingMustBeStopped);
    if (!request.settingsTested) return refuseTestingDirect(outcome, kTestedEndpointRequired);
    const std::string name = testingOperationName(kind);
    const core::DatecsPrintPlan plan = buildTestingOperationPlan(request, request.settings);
    if (!plan.ok) return refuseTestingDirect(outcome, firstPlanError(plan, "testing direct plan failed"));
    // The plan is checked before any exchange: a payment must not finish the receipt by itself,
    // and an open must not go on to sell, pay, close or cancel. The same tests run again on the
    // executed steps.
    for (const core::DatecsPlanStep& step : plan.steps) {
        if (isPayment(kind) && closesOrCancels(step.commandCode)) {
            return refuseTestingDirect(outcome, "testing payment plan must not close or cancel");
        }
        if (kind == Kind::OpenReceipt && notOpenOnly(step.commandCode)) {
            return refuseTestingDirect(outcome, "testing open plan must be command 48 only");
        }
    }

    const dd::DatecsDeviceIdentity identity = dd::readDatecsDeviceIdentity(request.settings, 0);
    // Recorded before the ok check, so a failed identity read still leaves its exchanges in the
    // result.
    recordIdentitySteps(r.steps, identity);
    if (!identity.ok) return refuseTestingDirect(outcome, identityFailureText(identity));
    // With request id 17 a cash payment is logged as testing-pay-cash:17; with an empty id the
    // name stands alone.
    const std::string jobId = request.requestId.empty() ? name : name + ":" + request.requestId;

    const dd::DatecsCommandExchangeResult before = serviceExchange(request.settings, name, 76);
    readReceiptEvidence(r.steps, before);
    const ReceiptStateClass state = classifyReceiptExchange(before);
    if (state == ReceiptStateClass::NonFiscalOpen) return refuseTestingDirect(outcome, kNonFiscalOpen);
    if (state == ReceiptStateClass::Unreadable) return refuseTestingDirect(outcome, kReceiptStateUnreadable);
    // Opening and the two cash movements need a closed receipt; the other six kinds need an open
    // fiscal one. A non-fiscal document or an unreadable state has already been refused for all
    // nine.
    const bool needsClosed = kind == Kind::OpenReceipt || kind == Kind::CashIn || kind == Kind::CashOut;
    if (needsClosed && state == ReceiptStateClass::FiscalOpen) {
        return refuseTestingDirect(outcome, kFiscalReceiptAlreadyOpen);
    }
    if (!needsClosed && state == ReceiptStateClass::Closed) {
        return refuseTestingDirect(outcome, "fiscal receipt is not open");
    }

    // Because r refers into outcome, the copy returned here already holds the status, the message
    // and the steps recorded so far.
    auto finish = [&](TestingDirectStatus status, const std::string& text) {
        r.status = status;
        r.message = text;
        outcome.message = text;
        return outcome;
    };

    const core::DirectPlanExecutionResult run = executeServicePlan(request.settings, name, plan, jobId);
    const std::int32_t expected = testingOperationCommand(kind);
    bool anyUnknown = false, expectedSent = false, expectedOk = false;
    for (const core::DirectPlanStepResult& step : run.steps) {
        recordPlanStep(r.steps, r.mutationCommands, step);
        // An unknown read-only step does not count here, since it cannot have changed the
        // register.
        if (dd::isDatecsCommandNotReadOnly(step.commandCode) &&
            step.classification == DirectStepClassification::Unknown) {
            anyUnknown = true;
        }
        if (step.commandCode == expected) {
            // Sent stays true once any matching step went out, while ok follows the last matching
            // step. If the command ran twice and only the first was accepted, the result is sent
            // but not ok, and the operation fails.
            expectedSent = expectedSent || step.commandSent;
            expectedOk = step.ok;
        }
        // Leaves before the second command 76, so the post-check fields are not filled in for this
        // failure.
        if (isPayment(kind) && closesOrCancels(step.commandCode)) {
            return finish(TestingDirectStatus::Failed, "testing payment emitted close or cancel");
        }
        if (kind == Kind::OpenReceipt && notOpenOnly(step.commandCode)) {
            return finish(TestingDirectStatus::Failed, "testing open emitted a command other than 48");
        }
    }
    // Tested before failure, because a command whose effect is unknown may have worked; calling it
    // failed would invite a repeat. No post-check is read in this case.
    if (run.finalStatus == DirectExecutionStatus::Unknown || anyUnknown) {
        return finish(TestingDirectStatus::Unknown,
                      run.message.empty() ? "indeterminate testing direct outcome" : run.message);
    }

    const dd::DatecsCommandExchangeResult after = serviceExchange(request.settings, name, 76);
    readReceiptEvidence(r.steps, after);
    // The raw answer is kept so that the texts can parse it later. It is read before the failure
    // test below, which lets a failed close still report the unpaid remainder.
    r.postCheckData = core::exchangeResponseDataText(after);
    r.postCheckStatusBytes = core::exchangeStatusBytes(after);
    // Only a state the answer proves counts; an error answer leaves the
    // outcome of what was sent unconfirmed.
    const ReceiptStateClass afterState = core::classifyOpenDocumentExchange(after);
    r.postCheckAnswered = afterState != ReceiptStateClass::Unreadable;
    r.postCheckOpen = core::receiptStateOpen(afterState);

    // A cancel plan may end as Cancelled and still count as completed; for the other kinds that
    // status leads to Failed.
    const bool reachedEnd = run.finalStatus == DirectExecutionStatus::Success ||
                            (kind == Kind::CancelReceipt && run.finalStatus == DirectExecutionStatus::Cancelled);
    if (!reachedEnd || !expectedSent || !expectedOk) {
        return finish(TestingDirectStatus::Failed, run.message.empty() ? "testing direct command failed" : run.message);
    }
    // The register accepted the command: an unreadable state afterwards leaves
    // its effect unproven, which must not read as a refusal to repeat.
    if (!r.postCheckAnswered) return finish(TestingDirectStatus::Unknown, "post-76 receipt state is unreadable");
    // A payment is expected to leave the receipt open. If the register closed it on its own, the
    // payment was still accepted, so it gets its own status instead of Failed.
    if (isPayment(kind)) {
        return r.postCheckOpen ? finish(TestingDirectStatus::Ok, {})
                               : finish(TestingDirectStatus::DeviceAutoClosedAfter53, "device_auto_closed_after_53");
    }
    const bool staysOpen = kind == Kind::OpenReceipt || kind == Kind::PrintText || kind == Kind::SubtotalCorrection;
    if (staysOpen) {
        return r.postCheckOpen ? finish(TestingDirectStatus::Ok, {})
                               : finish(TestingDirectStatus::Failed, "post-76 did not prove OPEN");
    }
    // Close, cancel, cash in and cash out arrive here, and all four need the receipt not to be
    // open.
    return r.postCheckOpen ? finish(TestingDirectStatus::Failed, "post-76 did not prove CLOSED")
                           : finish(TestingDirectStatus::Ok, {});
}

// The number must end the message: "failed with code 12" gives 12, but "failed with code 12 at
// step 2" gives nothing.
std::optional<std::int32_t> parseWithCodeSuffix(const TestingDirectResult& result) {
    return integerAfterWithCode(result.message, true);
}

namespace {

// Adds nothing when the second command 76 proved no state, so the window shows no amounts taken
// from an unreadable answer.
void appendPostCheckReceiptLine(ui::SettingsCheckMessage& m, const TestingDirectResult& r, std::string_view language) {
    if (!r.postCheckAnswered) return;
    const dd::DatecsReceiptStatus s = dd::parseReceiptStatus(r.postCheckData, r.postCheckStatusBytes);
    // The line holds the open or closed text, the third answer field, then amount, paid and
    // unpaid. For 10.00 with 4.00 paid the last part lists 10.00, 4.00 and 6.00, each formatted
    // for the language.
    std::u16string line = ui::uiText(s.receiptOpen ? 622 : 623, language) + u"  " +
                          core::decodeUtf8(std::to_string(s.answerField3)) + u"  " +
                          formatConsoleAmount(s.amount, language) + u" / " + formatConsoleAmount(s.paid, language) +
                          u" / " + formatConsoleAmount(s.unpaidRemainder, language);
    if (!m.body.empty()) m.body += u"\n";
    m.body += line;
}

}  // namespace

ui::SettingsCheckMessage testingDirectResultTexts(const TestingDirectResult& r, std::string_view language) {
    using ui::uiText;
    ui::SettingsCheckMessage m;
    m.detailsInline = false;
    m.caption = uiText(611, language);
    const Kind kind = r.kind;
    switch (r.status) {
        case TestingDirectStatus::Ok:
            // Opening reports the open-receipt text, close and cancel the closed one, and the
            // remaining kinds a general success text.
            m.headline = uiText(kind == Kind::OpenReceipt                                   ? 622
                                : kind == Kind::CloseReceipt || kind == Kind::CancelReceipt ? 623
                                                                                            : 617,
                                language);
            m.body = m.headline;
            appendPostCheckReceiptLine(m, r, language);
            break;
        case TestingDirectStatus::Failed: {
            m.warning = true;
            // These defaults serve a failed open. The other kinds replace the title, and only
            // close also replaces the detail.
            ui::UiTextId title = 618;
            ui::UiTextId detail = 700;
            switch (kind) {
                case Kind::CloseReceipt:
                    title = 693;
                    detail = 699;
                    break;
                case Kind::CancelReceipt: title = 694; break;
                case Kind::PayCash:
                case Kind::PayCard: title = 695; break;
                case Kind::PrintText: title = 696; break;
                case Kind::SubtotalCorrection: title = 697; break;
                case Kind::CashIn:
                case Kind::CashOut: title = 698; break;
                default: break;
            }
            m.caption = uiText(title, language);
            m.headline = m.caption;
            m.body = uiText(detail, language);
            if (kind == Kind::CloseReceipt && r.postCheckAnswered) {
                const dd::DatecsReceiptStatus s = dd::parseReceiptStatus(r.postCheckData, r.postCheckStatusBytes);
                // The hint needs a receipt that is still open with something left to pay, such as
                // 6.00. The remainder is compared as text, so only exactly "0.00" counts as fully
                // paid.
                if (s.receiptOpen && s.unpaidRemainder != "0.00") m.body += u"\n" + uiText(702, language);
            }
            if (const auto code = parseWithCodeSuffix(r)) {
                m.body += u"\n" + ui::formatNamedPlaceholders(uiText(701, language),
                                                              {{u"code", core::decodeUtf8(std::to_string(*code))}});
            }
            break;
        }
        case TestingDirectStatus::Unknown:
            m.warning = true;
            m.headline = uiText(619, language);
            m.body = m.headline;
            break;
        case TestingDirectStatus::DeviceAutoClosedAfter53:
            m.warning = true;
            m.headline = uiText(621, language);
            m.body = m.headline;
            appendPostCheckReceiptLine(m, r, language);
            break;
        default:
            // Refusals land here and are told apart by their exact message. Rewording "fiscal
            // receipt is not open" in runTestingDirect without changing it here would drop that
            // case to the general text 620.
            m.warning = true;
            m.headline = r.message == kFiscalReceiptAlreadyOpen      ? uiText(608, language)
                         : r.message == "fiscal receipt is not open" ? uiText(387, language)
                                                                     : uiText(620, language);
            m.body = m.headline;
            break;
    }
    // The untranslated message goes to the technical details; a status of Ok has an empty message
    // and adds none.
    if (!r.message.empty()) m.technicalDetails = core::decodeUtf8(r.message);
    return m;
}

}  // namespace zlv::app
