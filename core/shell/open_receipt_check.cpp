// The operator's check for an open receipt on the register, from the tray:
// read-only (commands 90 and 76); closing or annulling a receipt found open
// is queued to the bridge's worker, never run here.

#include "core/shell/shell_model.h"
#include "core/checks/exchange_answer.h"
#include "core/jobstore/job_store.h"
#include "core/shell/operator_actions.h"
#include "core/shell/shell_text.h"
#include "core/util/money.h"
#include "device/datecs/device_identity.h"
#include "device/datecs/hex_text.h"
#include "device/datecs/receipt_status.h"
#include "ui/text_catalog.h"
#include "ui/text_format.h"
#include "device/datecs/command_codes.h"

namespace zlv::shell {

namespace dd = device::datecs;

namespace {
constexpr ui::UiTextId kTextBusy = 229;
constexpr ui::UiTextId kTextTitle = 300;
constexpr ui::UiTextId kTextNoOpenReceipt = 482;
constexpr ui::UiTextId kTextCloseReceipt = 480;
constexpr ui::UiTextId kTextAnnulReceipt = 477;
constexpr ui::UiTextId kTextDoNothing = 481;
constexpr ui::UiTextId kTextAnnulQuestion = 490;
constexpr ui::UiTextId kTextCloseQuestion = 491;
constexpr ui::UiTextId kTextRemainingToPay = 492;
constexpr ui::UiTextId kTextCash = 493;
constexpr ui::UiTextId kTextCard = 494;
constexpr ui::UiTextId kTextQueued = 503;
constexpr ui::UiTextId kTextCheckAnsweredWithCode = 779;
constexpr ui::UiTextId kTextCheckAnswerShowsNoState = 780;
constexpr ui::UiTextId kTextCheckAnsweredNextStep = 781;
constexpr ui::UiTextId kTextCheckNotAnswered = 782;
constexpr ui::UiTextId kTextCheckConnectionNextStep = 783;

// Widens byte by byte without decoding UTF-8, so it suits plain ASCII such as numbers and hex
// dumps. The step through unsigned char matters where char is signed: byte 0xE9 becomes U+00E9 and
// not U+FFE9.
std::u16string asciiWide(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char c : text) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return out;
}

// Gives the index sent with the recovery request; -1 stands for no payment, as when annulling or
// when closing a receipt with nothing left to pay.
std::int32_t paymentIndexOf(app::OpenReceiptPaymentKind paymentKind) {
    if (paymentKind == app::OpenReceiptPaymentKind::Cash) return 0;
    if (paymentKind == app::OpenReceiptPaymentKind::Card) return 1;
    return -1;
}
}  // namespace

// Turns one status exchange into the dialog shown to the operator: an error when the check gave no
// usable state, otherwise a warning for an open receipt or a success. It sends nothing to the
// register, and checkOpenReceipt uses it for the outcomes that cannot lead to a recovery offer.
OperatorDialogModel showOpenReceiptCheckResult(const dd::DatecsCommandExchangeResult& result,
                                               std::string_view language) {
    OperatorDialogModel d;
    d.title = ui::uiText(kTextTitle, language);
    d.showTechnicalDetails = true;
    std::u16string tech = u"command=" + asciiWide(std::to_string(result.commandCode)) + u"\r\n";
    // A parsed answer is shown as a printable preview. Without one, the raw sent and received
    // bytes are what is left to diagnose the connection with, so both go in as hex.
    if (result.parseOk) {
        const std::string answer = core::exchangeResponseDataText(result);
        tech += u"answer=" +
                asciiWide(dd::printableBytesPreview(std::vector<std::uint8_t>(answer.begin(), answer.end()))) + u"\r\n";
    } else {
        if (!result.message.empty()) tech += u"message=" + asciiWide(result.message) + u"\r\n";
        tech += u"txHex=" + asciiWide(dd::hexBytesText(result.session.txBytes)) + u"\r\n";
        tech += u"rxHex=" + asciiWide(dd::hexBytesText(result.session.rxBytes)) + u"\r\n";
    }
    d.technicalDetails = tech;
    auto pick = [&](std::u16string_view ru, std::u16string_view ro, std::u16string_view en) {
        return ui::pickLanguageText(language, ru, ro, en);
    };
    // Read as every service guard reads it: "no open receipt" only where the
    // answer proves it; an error answer or one without a readable state is a
    // check that could not be made, whatever its status bytes show.
    const core::ReceiptStateClass state = core::classifyOpenDocumentExchange(result);
    const bool open = core::receiptStateOpen(state);
    // This test must come before the open and closed branches: the last branch treats whatever is
    // not open as success, and a failed or unreadable check would otherwise be reported as a
    // register ready for a new receipt.
    if (!result.ok || state == core::ReceiptStateClass::Unreadable) {
        d.status = dialogTitleError(language);
        if (!result.parseOk) {
            d.message = ui::uiText(kTextCheckNotAnswered, language);
            d.nextStep = ui::uiText(kTextCheckConnectionNextStep, language);
            return d;
        }
        // The register answered: what it said, and what the operator does.
        const std::vector<std::string> fields = dd::splitAnswerFields(core::exchangeResponseDataText(result));
        // A nonzero first field is quoted to the operator as the register's code. Zero, or an
        // answer without fields, selects the text saying that the answer shows no state.
        const std::int32_t code = fields.empty() ? 0 : dd::parseAnswerInt(fields[0]);
        d.message = code != 0 ? ui::formatNamedPlaceholders(ui::uiText(kTextCheckAnsweredWithCode, language),
                                                            {{u"code", asciiWide(std::to_string(code))}})
                              : ui::uiText(kTextCheckAnswerShowsNoState, language);
        d.nextStep = ui::uiText(kTextCheckAnsweredNextStep, language);
        return d;
    }
    if (open) {
        d.isWarning = true;
        d.status = dialogTitleWarning(language);
        d.message =
            pick(u"На кассе открыт незавершённый чек.\nПроверьте его состояние перед продолжением.",
                 u"Pe aparatul de casă există un bon nefinalizat.\nVerificați starea lui înainte de a continua.",
                 u"An unfinished receipt is open on the register.\nCheck its state before continuing.");
        d.nextStep = pick(u"Завершите или отмените открытый чек на кассе.",
                          u"Finalizați sau anulați bonul deschis pe aparatul de casă.",
                          u"Complete or cancel the open receipt on the register.");
    } else {
        d.isSuccess = true;
        d.status = dialogTitleSuccess(language);
        d.message = pick(u"Открытый чек не обнаружен.\nКасса готова к новому чеку.",
                         u"Nu a fost detectat un bon deschis.\nAparatul de casă este gata pentru un bon nou.",
                         u"No open receipt detected.\nThe register is ready for a new receipt.");
        d.nextStep = pick(u"Можно продолжать работу.", u"Puteți continua.", u"You can continue.");
    }
    return d;
}

bool OperatorActions::confirmOpenReceiptAction(ui::UiTextId questionTextId) {
    const std::string& lang = language();
    const std::int32_t answer = m_.effects().showMessageBox(ui::makeYesNoBox(
        ui::uiText(kTextTitle, lang), ui::uiText(questionTextId, lang), ui::uiText(544, lang), ui::uiText(545, lang)));
    // Consent is Yes alone; any other answer, including a dismissed box, leaves the receipt as it
    // is.
    return answer == ui::kMessageBoxYes;
}

OpenReceiptPaymentChoice OperatorActions::chooseOpenReceiptPayment(std::string_view amountText) {
    const std::string& lang = language();
    std::u16string amount = wideText(amountText);
    // Changes the display copy alone: 12.50 is shown as 12,50 in languages other than English. The
    // amount in the queued request is formatted separately by checkOpenReceipt and keeps its own
    // form.
    if (lang != "en") {
        for (char16_t& c : amount) {
            if (c == u'.') c = u',';
        }
    }
    ui::MessageBoxSpec spec;
    spec.title = ui::uiText(kTextTitle, lang);
    spec.text = ui::formatNamedPlaceholders(ui::uiText(kTextRemainingToPay, lang), {{u"amount", amount}});
    // Cash is the default button and doing nothing is the cancel one, so dismissing the box never
    // picks a payment. A choice here is still followed by the close question before anything is
    // queued.
    spec.buttons = {{ui::uiText(kTextCash, lang), kOpenReceiptCash, true, false},
                    {ui::uiText(kTextCard, lang), kOpenReceiptCard, false, false},
                    {ui::uiText(kTextDoNothing, lang), kOpenReceiptDoNothing, false, true}};
    const std::int32_t answer = m_.effects().showMessageBox(spec);
    if (answer == kOpenReceiptCash) return {app::OpenReceiptPaymentKind::Cash, true};
    if (answer == kOpenReceiptCard) return {app::OpenReceiptPaymentKind::Card, true};
    return {};
}

void OperatorActions::requestOpenReceiptRecovery(app::QueuedOpenReceiptRecoveryRequest request) {
    // Asked again although checkOpenReceipt has asked already, because its boxes may have stayed
    // open for a long time in between. The empty title is the difference from that first call.
    if (refusedForOtherBridge({})) return;
    const auto disposition = m_.bridge.submitOpenReceiptRecovery(std::move(request));
    // The operator is notified just when the request has to wait behind a running job; other
    // dispositions produce no message here.
    if (disposition == app::QueuedDeviceCommandSubmitDisposition::QueuedBehindJob) {
        m_.notify(u"", ui::uiText(kTextQueued, language()), true);
    }
}

// Reads the register's state, offers the actions that state allows and queues the confirmed one.
// Each refusal, failed read or declined question returns before the request is built, so nothing
// is submitted without a full chain of answers.
void OperatorActions::checkOpenReceipt() {
    const std::string& lang = language();
    const std::u16string title = ui::uiText(kTextTitle, lang);
    if (refusedForOtherBridge(title)) return;
    if (bridgeJobInProgress()) {
        showOk(title, ui::uiText(kTextBusy, lang));
        return;
    }
    dd::DatecsDeviceIdentity identity;
    dd::DatecsCommandExchangeResult exchange;
    // Identity and receipt status are read under one hold of the device lock, so no other user of
    // that lock can get in between and both describe the same moment. The lock is tried and not
    // waited for: the job check above can be out of date by now, and a lock in use gives the same
    // busy message.
    const bool ran = m_.effects().tryWithDeviceLock([&] {
        identity = dd::readDatecsDeviceIdentity(settings(), 0);
        dd::DatecsCommandExchangeRequest request;
        request.settings = settings();
        request.commandCode = device::datecs::kCmdReceiptStatus;
        exchange = dd::exchangeDatecsCommand(request);
    });
    if (!ran) {
        showOk(title, ui::uiText(kTextBusy, lang));
        return;
    }
    const app::OpenReceiptState state = app::buildOpenReceiptState(
        exchange.ok, exchange.parseOk, core::exchangeResponseDataText(exchange), core::exchangeStatusBytes(exchange));
    // Closed is handled first because it needs no identity: there is nothing to recover, even if
    // reading the device numbers failed.
    if (state.receiptState == app::OpenReceiptStateKind::Closed) {
        showOk(title, ui::uiText(kTextNoOpenReceipt, lang));
        return;
    }
    // An open receipt on a register that could not be identified also ends here, since a recovery
    // request must carry the number of the register it is meant for.
    if (state.receiptState != app::OpenReceiptStateKind::Open || !identity.ok) {
        showOperatorDialog(m_.effects(), showOpenReceiptCheckResult(exchange, lang), title, lang);
        return;
    }

    const std::string ecc = !identity.outDeviceNumber.empty() ? identity.outDeviceNumber : identity.fiscalNumber;
    app::UnresolvedJobRefs jobs;
    // Without a number no jobs are linked. The check is needed because an empty ecc would equal
    // the empty expectedEcc of records that name no register.
    if (!ecc.empty()) {
        for (const core::JobStoreRecord& r : core::listAreaJobs(core::recoveryAreaPath(jobStoreRoot()), fs())) {
            if (!isUnresolvedRecord(r) || r.expectedEcc != ecc) continue;
            jobs.present = true;
            // A record without a job id is listed under its input file name, so it still appears
            // among the related jobs.
            jobs.jobIds.push_back(r.jobId.empty() ? r.originalInputName : r.jobId);
        }
    }
    const app::OpenReceiptRecoveryTexts texts = app::buildOpenReceiptRecoveryTexts(state, jobs, lang);
    ui::MessageBoxSpec spec;
    spec.title = texts.title;
    spec.text = texts.body;
    if (texts.closeAvailable)
        spec.buttons.push_back({ui::uiText(kTextCloseReceipt, lang), kOpenReceiptClose, false, false});
    if (texts.annulAvailable)
        spec.buttons.push_back({ui::uiText(kTextAnnulReceipt, lang), kOpenReceiptAnnul, false, false});
    // Doing nothing is both the default and the cancel button, so a hasty Enter or Escape changes
    // nothing on the register.
    spec.buttons.push_back({ui::uiText(kTextDoNothing, lang), kOpenReceiptDoNothing, true, true});
    const std::int32_t answer = m_.effects().showMessageBox(spec);

    app::OpenReceiptAction action = app::OpenReceiptAction::NoMutation;
    app::OpenReceiptPaymentKind paymentKind = app::OpenReceiptPaymentKind::None;
    if (answer == kOpenReceiptAnnul && texts.annulAvailable) {
        if (!confirmOpenReceiptAction(kTextAnnulQuestion)) return;
        action = app::OpenReceiptAction::Cancel;
    } else if (answer == kOpenReceiptClose && texts.closeAvailable) {
        // With no remainder due, one confirmation is enough and paymentKind stays None, which
        // becomes payment index -1. With a remainder due, the operator first picks cash or card
        // and then confirms the closing.
        if (state.settlement != app::OpenReceiptSettlement::RemainderDue) {
            if (!confirmOpenReceiptAction(kTextCloseQuestion)) return;
            action = app::OpenReceiptAction::Close;
        } else {
            // The settlement says money is due but the amount is unknown, so there is no sum to
            // show or to put in the request, and the action stops.
            if (!state.remainder) return;
            const OpenReceiptPaymentChoice choice = chooseOpenReceiptPayment(core::formatCents(*state.remainder));
            if (!choice.chosen || !confirmOpenReceiptAction(kTextCloseQuestion)) return;
            action = app::OpenReceiptAction::Close;
            paymentKind = choice.paymentKind;
        }
    } else {
        // Doing nothing, dismissal and an action that was not offered all end here, so NoMutation
        // never reaches the queue.
        return;
    }
    app::QueuedOpenReceiptRecoveryRequest request;
    request.expectedEcc = ecc;
    request.action = action;
    request.paymentKind = paymentKind;
    // Sent whenever the amount is known, also for an annulment. Together with the approved
    // document below, it ties the request to the state the operator was shown, not to whatever is
    // open when the worker gets to it.
    if (state.remainder) request.expectedRemainder = core::formatCents(*state.remainder);
    request.paymentIndex = paymentIndexOf(paymentKind);
    request.relatedJobs = jobs.jobIds;
    request.approvedDocument = app::approvedOpenDocumentOf(state);
    requestOpenReceiptRecovery(std::move(request));
}

}  // namespace zlv::shell
