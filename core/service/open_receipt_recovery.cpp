/*
 * Recovers a document left open on the register by turning one command 76 answer into a state, the
 * operator's choice into a command list, and that list into a plan that is run once. The same
 * decision function serves the approved state and the fresh one, so the two command lists can be
 * compared before anything that changes the register is sent. runOpenReceiptRecovery keeps a fixed
 * order: rebuild the approved plan, prove the device identity, read the state, compare, execute,
 * read again. A mismatch along the way ends the run before the mutation, and success is reported
 * only when the last read shows the document closed.
 */
#include "core/service/open_receipt_recovery.h"

#include "core/checks/exchange_answer.h"
#include "core/service/console_inputs.h"
#include "core/service/service_steps.h"
#include "core/util/money.h"
#include "core/util/text.h"
#include "device/datecs/command_catalog.h"
#include "device/datecs/device_identity.h"
#include "device/datecs/operator_incidents.h"
#include "device/datecs/status_decode.h"
#include "ui/text_catalog.h"
#include "ui/text_format.h"

namespace zlv::app {

namespace dd = zlv::device::datecs;
using core::DirectExecutionStatus;
using core::DirectStepClassification;

// Going through signed char keeps 0x41 as 'A' but sign-extends a byte of 0x80 or more, so 0xE9
// becomes 0xFFE9. Only ASCII survives unchanged; device or catalog text in another encoding must
// not pass through here.
std::u16string widenAscii(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (const char c : text) out.push_back(static_cast<char16_t>(static_cast<signed char>(c)));
    return out;
}

std::u16string localizedMoneyText(std::string_view amountText, std::string_view language) {
    return formatConsoleAmount(amountText, language);
}

// The raw answer and status bytes are stored before any check, so a failed exchange still carries
// its evidence. On the early return the state stays Unknown and the settlement None, which
// checkOpenReceiptAction refuses for every action.
OpenReceiptState buildOpenReceiptState(bool exchangeOk, bool answerParsed, std::string_view answerText,
                                       const std::vector<std::uint8_t>& statusBytes) {
    OpenReceiptState s;
    s.exchangeOk = exchangeOk;
    s.answerParsed = answerParsed;
    s.rawAnswer = std::string(answerText);
    s.statusBytes = statusBytes;
    s.receiptStatus = dd::parseReceiptStatus(answerText, statusBytes);
    if (!exchangeOk || !answerParsed) return s;
    const std::vector<std::string> fields = dd::splitAnswerFields(answerText);
    // The amount is the seventh answer field and the paid sum the eighth. Present and parsed are
    // kept apart: a field can be there and still not read as money, and then its optional stays
    // empty.
    if (fields.size() >= 7) {
        s.amountPresent = true;
        s.amount = core::parseCents(fields[6]);
        s.amountParsed = s.amount.has_value();
    }
    if (fields.size() >= 8) {
        s.paidPresent = true;
        s.paid = core::parseCents(fields[7]);
        s.paidParsed = s.paid.has_value();
    }
    // In cents, and only when both sums were read: 12.50 with 5.00 paid gives 1250 - 500 = 750.
    // The result is negative when more was paid than the amount.
    if (s.amountParsed && s.paidParsed) s.remainder = *s.amount - *s.paid;
    // Read as every service guard reads it: an error answer proves no
    // state, whatever its status bytes show.
    switch (core::classifyOpenDocumentAnswer(exchangeOk, answerParsed, answerText, statusBytes)) {
        case ReceiptStateClass::Closed: s.receiptState = OpenReceiptStateKind::Closed; break;
        case ReceiptStateClass::FiscalOpen: s.receiptState = OpenReceiptStateKind::Open; break;
        case ReceiptStateClass::NonFiscalOpen:
            s.receiptState = OpenReceiptStateKind::Open;
            s.nonFiscalOpen = true;
            break;
        // Returning here leaves the state Unknown even though amounts may already be filled in
        // above, so readable amounts alone never make a document count as open.
        case ReceiptStateClass::Unreadable: return s;
    }
    if (s.receiptState == OpenReceiptStateKind::Closed) {
        s.settlement = OpenReceiptSettlement::None;
    } else if (s.amount && s.paid && s.remainder) {
        // A zero or negative remainder counts as fully paid, so an overpaid receipt is closed
        // without a further payment.
        s.settlement = *s.remainder > 0 ? OpenReceiptSettlement::RemainderDue : OpenReceiptSettlement::FullyPaid;
    } else {
        // An open non-fiscal document whose answer has no readable sums also lands here. It can
        // still be closed, because the non-fiscal branch of checkOpenReceiptAction comes before
        // the settlement test.
        s.settlement = OpenReceiptSettlement::Unreliable;
    }
    return s;
}

// Works from the state alone and sends nothing. The availability flags start false and are raised
// only in the Open case, so a closed or unknown state offers the operator no action.
OpenReceiptRecoveryTexts buildOpenReceiptRecoveryTexts(const OpenReceiptState& state, const UnresolvedJobRefs& jobs,
                                                       std::string_view language) {
    using ui::uiText;
    OpenReceiptRecoveryTexts t;
    t.receiptState = state.receiptState;
    t.title = uiText(300, language);
    t.closeLabel = uiText(480, language);
    t.annulLabel = uiText(477, language);
    t.doNothingLabel = uiText(481, language);
    t.unresolvedJobIds = jobs.jobIds;
    if (jobs.present) {
        std::string ids;
        for (const std::string& id : jobs.jobIds) ids += (ids.empty() ? "" : ", ") + id;
        // Unresolved jobs reported without any id still produce the note, with "-" in place of the
        // list.
        if (ids.empty()) ids = "-";
        t.jobNote = ui::formatNamedPlaceholders(uiText(489, language), {{u"jobId", widenAscii(ids)}});
    }
    auto money = [&](std::int64_t cents) { return localizedMoneyText(core::formatCents(cents), language); };
    auto line = [&](ui::UiTextId id, const std::u16string& value) {
        t.body += ui::formatNamedPlaceholders(uiText(id, language), {{u"value", value}}) + u"\n";
    };
    switch (state.receiptState) {
        case OpenReceiptStateKind::Closed: t.body = uiText(482, language); break;
        case OpenReceiptStateKind::Open:
            t.actionsAvailable = true;
            // A non-fiscal document is closed by command 39; the fiscal
            // cancel (60) is refused for it.
            t.annulAvailable = !state.nonFiscalOpen;
            // Follows the conditions under which checkOpenReceiptAction allows a close, so change
            // the two together. With a remainder due the button is offered although the check will
            // still demand cash or card.
            t.closeAvailable = state.nonFiscalOpen || state.settlement == OpenReceiptSettlement::FullyPaid ||
                               state.settlement == OpenReceiptSettlement::RemainderDue;
            // Zero or less means the number was not read, and the line is left out rather than
            // showing a false number.
            if (state.receiptStatus.answerField3 > 0) {
                line(484, widenAscii(std::to_string(state.receiptStatus.answerField3)));
            }
            if (state.amountParsed) line(485, money(*state.amount));
            if (state.paidParsed) line(486, money(*state.paid));
            if (state.settlement == OpenReceiptSettlement::Unreliable) {
                t.body += uiText(488, language) + u"\n";
            } else if (state.remainder) {
                // An overpaid receipt shows a zero remainder: 9.00 with 10.00 paid gives -100
                // cents, displayed as 0.
                line(487, money(*state.remainder < 0 ? 0 : *state.remainder));
            }
            // The job note joins the body only for an open document; in the other states it is
            // still available in its own field.
            if (!t.jobNote.empty()) t.body += u"\n" + t.jobNote;
            break;
        default: t.body = uiText(483, language); break;
    }
    return t;
}

// Pure decision with no device access, called for the approved state and again for the fresh one.
// A refusal returns with allowed false, a reason and no commands, and the order of the tests
// decides which reason the operator sees.
OpenReceiptActionCheck checkOpenReceiptAction(OpenReceiptAction action, const OpenReceiptState& state,
                                              OpenReceiptPaymentKind paymentKind) {
    OpenReceiptActionCheck c;
    c.action = action;
    c.paymentKind = paymentKind;
    auto refuse = [&](const char* reason) {
        c.reason = reason;
        return c;
    };
    if (action == OpenReceiptAction::NoMutation) return refuse("operator chose not to mutate");
    if (state.receiptState == OpenReceiptStateKind::Unknown) return refuse("receipt state is unknown");
    if (state.receiptState == OpenReceiptStateKind::Closed) return refuse("receipt is closed");
    // Cancelling does not look at the settlement, so a fiscal receipt whose sums cannot be read
    // can still be annulled even though it cannot be closed.
    if (action == OpenReceiptAction::Cancel) {
        if (state.nonFiscalOpen) return refuse("a non-fiscal document is closed, not annulled");
        c.commands = {{dd::kCmdCancelFiscalReceipt, ""}};
        c.allowed = true;
        return c;
    }
    if (action != OpenReceiptAction::Close) return refuse("unsupported open-receipt action");
    if (state.nonFiscalOpen) {
        // A non-fiscal document has no payment: its own close ends it; the
        // fiscal close (56) cannot.
        c.commands = {{dd::kCmdCloseNonFiscalReceipt, ""}};
        c.allowed = true;
        return c;
    }
    if (state.settlement == OpenReceiptSettlement::Unreliable) return refuse("amount and paid fields are unreliable");
    if (state.settlement == OpenReceiptSettlement::FullyPaid) {
        c.commands = {{dd::kCmdCloseFiscalReceipt, ""}};
        c.allowed = true;
        return c;
    }
    // Reached only with a remainder due. Closing a fully paid receipt needs no payment kind and
    // has already returned.
    if (paymentKind != OpenReceiptPaymentKind::Cash && paymentKind != OpenReceiptPaymentKind::Card) {
        return refuse("payment mode is required for an unpaid remainder");
    }
    // The settlement may say a remainder is due while no remainder is set: runOpenReceiptRecovery
    // builds such a state when the approved remainder text does not parse. Without this test the
    // dereference below would read an empty optional.
    if (!state.remainder || *state.remainder <= 0) return refuse("unpaid remainder is not proven");
    // Cash is index 0 and card is 1; the default of -1 marks a plan without a payment. A card
    // remainder of 750 cents gives the payload "1", tab, "7.50", tab, followed by the close with
    // an empty payload. The payment must come first, since the close is for a receipt that is paid
    // in full.
    c.paymentIndex = paymentKind == OpenReceiptPaymentKind::Cash ? 0 : 1;
    c.paymentAmountText = core::formatCents(*state.remainder);
    c.commands = {{dd::kCmdPayment, std::to_string(c.paymentIndex) + "\t" + c.paymentAmountText + "\t"},
                  {dd::kCmdCloseFiscalReceipt, ""}};
    c.allowed = true;
    return c;
}

// The first failing test sets the code, and the codes are more than text: runOpenReceiptRecovery
// treats "state_changed" and "remainder_changed" differently from the rest, so renaming one here
// changes which message it reports.
OpenReceiptRevalidation revalidateOpenReceiptPlan(const std::string& expectedEcc, const std::string& liveEcc,
                                                  bool identityKnown, const OpenReceiptState& freshState,
                                                  const OpenReceiptActionCheck& approvedCheck) {
    auto result = [](bool allowed, const char* code, std::string message) {
        return OpenReceiptRevalidation{allowed, code, std::move(message)};
    };
    if (!approvedCheck.allowed) {
        return result(false, "plan_refused",
                      approvedCheck.reason.empty() ? "mutation plan is not valid" : approvedCheck.reason);
    }
    if (!identityKnown || core::trimAsciiWhitespace(liveEcc).empty()) {
        return result(false, "identity_unknown", "device identity could not be proven");
    }
    // Trimming serves only to detect a blank value. The comparison itself is exact, so a stray
    // space around either number counts as another device.
    if (core::trimAsciiWhitespace(expectedEcc).empty() || expectedEcc != liveEcc) {
        return result(false, "identity_mismatch", "connected ECC does not match the receipt-state check");
    }
    if (freshState.receiptState == OpenReceiptStateKind::Unknown) {
        return result(false, "receipt_unknown", "fresh command 76 did not prove receipt state");
    }
    if (freshState.receiptState == OpenReceiptStateKind::Closed) {
        return result(false, "receipt_closed", "receipt is no longer open");
    }
    // A cancel carries no amount, so an open document is enough at this point. Whether it is the
    // same document is settled by approvedOpenDocumentChange.
    if (approvedCheck.action != OpenReceiptAction::Close) return result(true, "allowed", {});
    const OpenReceiptActionCheck fresh =
        checkOpenReceiptAction(OpenReceiptAction::Close, freshState, approvedCheck.paymentKind);
    if (!fresh.allowed) {
        return result(false, "state_changed",
                      fresh.reason.empty() ? "close strategy changed after the fresh command 76" : fresh.reason);
    }
    // Catches a receipt that moved between fully paid, with one command, and remainder due, with
    // two.
    if (fresh.commands.size() != approvedCheck.commands.size()) {
        return result(false, "state_changed", "close command sequence changed after the fresh command 76");
    }
    // Without a payment in the approved plan there is no index or amount to compare. Equal length
    // does not prove equal commands, since 39 and 56 are both single closes; the caller's later
    // comparisons tell those apart.
    if (approvedCheck.paymentIndex == -1 || (fresh.paymentIndex == approvedCheck.paymentIndex &&
                                             fresh.paymentAmountText == approvedCheck.paymentAmountText)) {
        return result(true, "allowed", {});
    }
    return result(false, "remainder_changed", "proven remainder changed after the fresh command 76");
}

// Used both for what the operator approves and for what the fresh read shows, so both sides are
// normalised alike. Only an open state counts as recorded, and an unread number becomes 0.
ApprovedOpenDocument approvedOpenDocumentOf(const OpenReceiptState& state) {
    ApprovedOpenDocument d;
    d.recorded = state.receiptState == OpenReceiptStateKind::Open;
    d.nonFiscal = state.nonFiscalOpen;
    d.settlement = state.settlement;
    d.slip = state.receiptStatus.answerField3 > 0 ? state.receiptStatus.answerField3 : 0;
    return d;
}

namespace {

const char* settlementWords(OpenReceiptSettlement s) {
    switch (s) {
        case OpenReceiptSettlement::FullyPaid: return "fully paid";
        case OpenReceiptSettlement::RemainderDue: return "with a remainder due";
        case OpenReceiptSettlement::Unreliable: return "with amounts that do not read";
        case OpenReceiptSettlement::None: break;
    }
    return "without a paid state";
}

std::string orNotRead(const std::string& text) { return text.empty() ? std::string("not read") : text; }

}  // namespace

// The request's own record is tested before the fresh state is used, which lets
// runOpenReceiptRecovery pass an empty state just to get that message. Kind is compared before
// settlement, remainder and number, so the most basic difference is the one reported.
std::string approvedOpenDocumentChange(const QueuedOpenReceiptRecoveryRequest& request,
                                       const OpenReceiptState& freshState) {
    const ApprovedOpenDocument& approved = request.approvedDocument;
    if (!approved.recorded) return "the request does not say which open document was approved";
    const ApprovedOpenDocument found = approvedOpenDocumentOf(freshState);
    if (!found.recorded) return "the fresh command 76 shows no open document";
    if (found.nonFiscal != approved.nonFiscal) {
        return found.nonFiscal ? "a non-fiscal document is open, not the fiscal receipt approved"
                               : "a fiscal receipt is open, not the non-fiscal document approved";
    }
    if (found.settlement != approved.settlement) {
        return std::string("the receipt was approved ") + settlementWords(approved.settlement) + " and is now " +
               settlementWords(found.settlement);
    }
    // Compared as text, so the request must hold exactly what formatCents produces: "7.5" would
    // not match "7.50". An empty text means no remainder, and two empty ones agree.
    const std::string remainder = freshState.remainder ? core::formatCents(*freshState.remainder) : std::string();
    if (remainder != request.expectedRemainder) {
        return "the remainder was " + orNotRead(request.expectedRemainder) + " when approved and is " +
               orNotRead(remainder) + " now";
    }
    // Two unread numbers are both 0 and agree; a number read on one side only counts as a change.
    if (found.slip != approved.slip) {
        const auto number = [](std::int32_t n) { return n > 0 ? std::to_string(n) : std::string("not read"); };
        return "the receipt number was " + number(approved.slip) + " when approved and is " + number(found.slip) +
               " now";
    }
    return {};
}

// Steps keep the order of the check's commands, so a payment stays ahead of its close. A refused
// check gives a plan with ok false and no steps.
core::DatecsPrintPlan buildOpenReceiptRecoveryPlan(const OpenReceiptActionCheck& check) {
    core::DatecsPrintPlan plan;
    plan.ok = check.allowed;
    plan.jobMode = core::RealJobMode::Receipt;
    for (const OpenReceiptPlanCommand& c : check.commands) {
        core::DatecsPlanStepKind kind = core::DatecsPlanStepKind::None;
        const char* notes = "";
        switch (c.commandCode) {
            case dd::kCmdCancelFiscalReceipt:
                kind = core::DatecsPlanStepKind::CancelFiscalReceipt;
                notes = "Operator cancel open receipt";
                break;
            case dd::kCmdPayment:
                kind = core::DatecsPlanStepKind::Payment;
                notes = "Operator remainder payment";
                break;
            case dd::kCmdCloseFiscalReceipt:
                kind = core::DatecsPlanStepKind::CloseFiscalReceipt;
                notes = "Operator close open receipt";
                break;
            case dd::kCmdCloseNonFiscalReceipt:
                kind = core::DatecsPlanStepKind::CloseNonFiscal;
                notes = "Operator close open non-fiscal document";
                break;
            default: break;
        }
        plan.steps.emplace_back(c.commandCode, c.payload, kOpenReceiptRecoveryLabel, -1, kind, notes);
    }
    return plan;
}

// The message of the whole run wins. Otherwise the first step with a result code or a message
// supplies the text, its code taking precedence over its message; the result is empty when no step
// has either.
std::string openReceiptRecoveryMessage(const core::DirectPlanExecutionResult& result) {
    if (!result.message.empty()) return result.message;
    for (const core::DirectPlanStepResult& step : result.steps) {
        if (step.hasResultCode) return dd::describeDeviceErrorCode(step.parsedResultCode);
        if (!step.message.empty()) return step.message;
    }
    return {};
}

namespace {

// Order and payload count as well as the codes. As the payment payload holds both index and
// amount, a different remainder or payment kind makes the lists differ.
bool sameCommands(const OpenReceiptActionCheck& a, const OpenReceiptActionCheck& b) {
    if (a.commands.size() != b.commands.size()) return false;
    for (std::size_t i = 0; i < a.commands.size(); ++i) {
        if (a.commands[i].commandCode != b.commands[i].commandCode || a.commands[i].payload != b.commands[i].payload) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Every exit before executeServicePlan leaves the register unchanged, since only reads have gone
// out by then. New checks belong above that call.
QueuedDeviceCommandOutcome runOpenReceiptRecovery(const QueuedOpenReceiptRecoveryRequest& request,
                                                  const core::AppConfig& config, bool /*processingStopped*/) {
    QueuedDeviceCommandOutcome outcome;
    outcome.kind = QueuedDeviceCommandKind::OpenReceiptRecovery;
    OpenReceiptRecoveryResult& part = outcome.openReceiptRecovery;
    const OpenReceiptAction action = request.action;
    const OpenReceiptPaymentKind paymentKind = request.paymentKind;

    // 1-2. The plan the operator approved, rebuilt from the document the
    // request records.
    if (!request.approvedDocument.recorded) {
        return blockOpenReceiptRecovery(outcome, "nothing was sent: " + approvedOpenDocumentChange(request, {}),
                                        OpenReceiptStateKind::Unknown);
    }
    OpenReceiptState approvedState;
    approvedState.receiptState = OpenReceiptStateKind::Open;
    approvedState.nonFiscalOpen = request.approvedDocument.nonFiscal;
    approvedState.settlement = request.approvedDocument.settlement;
    // Only the remainder was recorded, so it stands in as the amount with nothing paid: "7.50"
    // gives 750 - 0 = 750, and the same payment command as a real 12.50 with 5.00 paid. Text that
    // does not parse is harmless for a plan without a payment and makes one with a payment refuse.
    if (const auto remainder = core::parseCents(request.expectedRemainder)) {
        approvedState.amount = *remainder;
        approvedState.remainder = *remainder;
        approvedState.paid = 0;
        approvedState.amountParsed = approvedState.paidParsed = true;
    }
    const OpenReceiptActionCheck approved = checkOpenReceiptAction(action, approvedState, paymentKind);
    if (!approved.allowed) {
        return blockOpenReceiptRecovery(outcome,
                                        approved.reason.empty() ? "mutation plan is not valid" : approved.reason,
                                        OpenReceiptStateKind::Unknown);
    }

    // 3-5. The register must be the one the operator looked at.
    const dd::DatecsDeviceIdentity identity = dd::readDatecsDeviceIdentity(config, 0);
    // The fiscal number is used only when the device number is empty. The expected value in the
    // request has to come from the same choice, or the comparison below fails.
    const std::string liveEcc = identity.outDeviceNumber.empty() ? identity.fiscalNumber : identity.outDeviceNumber;
    if (!identity.ok) {
        part.identityBlocked = true;
        return blockOpenReceiptRecovery(outcome, identityFailureText(identity), OpenReceiptStateKind::Unknown);
    }
    // The explicit empty test matters because an empty expectation would otherwise equal an empty
    // live number.
    if (request.expectedEcc.empty() || request.expectedEcc != liveEcc) {
        part.identityBlocked = true;
        return blockOpenReceiptRecovery(outcome, "connected ECC does not match the receipt-state check",
                                        OpenReceiptStateKind::Unknown);
    }

    // 6-8. A fresh command 76 must still prove what the operator approved.
    const dd::DatecsCommandExchangeResult freshRead = serviceExchange(config, kOpenReceiptRecoveryLabel, 76);
    const OpenReceiptState fresh =
        buildOpenReceiptState(freshRead.ok, freshRead.parseOk, core::exchangeResponseDataText(freshRead),
                              core::exchangeStatusBytes(freshRead));
    part.receiptState = fresh.receiptState;
    const OpenReceiptRevalidation revalidation =
        revalidateOpenReceiptPlan(request.expectedEcc, liveEcc, identity.ok, fresh, approved);
    // Another document than the one approved: say what changed.
    const std::string change = approvedOpenDocumentChange(request, fresh);
    const bool documentChanged = revalidation.code == "state_changed" || revalidation.code == "remainder_changed";
    // For a changed state or remainder the specific description below is preferred to the general
    // message; any other refusal is reported as it stands.
    if (!revalidation.allowed && !(documentChanged && !change.empty())) {
        return blockOpenReceiptRecovery(outcome, revalidation.message, fresh.receiptState);
    }
    // Also stops plans the re-validation allowed. If receipt 120 was approved and 121 is now open
    // with the same remainder, only this comparison notices.
    if (!change.empty()) return blockOpenReceiptRecovery(outcome, "nothing was sent: " + change, fresh.receiptState);
    const OpenReceiptActionCheck freshCheck = checkOpenReceiptAction(action, fresh, paymentKind);
    if (!freshCheck.allowed) {
        return blockOpenReceiptRecovery(
            outcome, freshCheck.reason.empty() ? "fresh command 76 refused the plan" : freshCheck.reason,
            fresh.receiptState);
    }
    // Last gate before sending: the list built from the fresh state must match the approved one
    // command for command.
    if (!sameCommands(freshCheck, approved)) {
        return blockOpenReceiptRecovery(outcome, "nothing was sent: the commands differ from those approved",
                                        fresh.receiptState);
    }

    // 9-10. The mutation, once.
    const core::DirectPlanExecutionResult run = executeServicePlan(
        config, kOpenReceiptRecoveryLabel, buildOpenReceiptRecoveryPlan(freshCheck), kOpenReceiptRecoveryLabel);
    bool refused = false;
    bool unknown = false;
    bool closeSent = false;
    for (const core::DirectPlanStepResult& step : run.steps) {
        // Steps that were never sent prove nothing about the register and are left out of the
        // recorded commands and the verdict.
        if (!step.commandSent) continue;
        if (dd::isDatecsCommandNotReadOnly(step.commandCode)) part.mutationCommands.push_back(step.commandCode);
        if (step.hasResultCode) {
            part.deviceErrorKnown = true;
            // Each sent step with a result code overwrites the previous one, so the last code is
            // the one kept.
            part.deviceErrorCode = step.parsedResultCode;
        }
        if (step.classification == DirectStepClassification::DeviceErr ||
            step.classification == DirectStepClassification::DeviceRefused) {
            refused = true;
        }
        if (step.classification == DirectStepClassification::Unknown) unknown = true;
        if (step.commandCode == dd::kCmdCloseFiscalReceipt) closeSent = true;
    }

    // 11. What the run proves.
    auto finish = [&](OpenReceiptRecoveryStatus status, const std::string& message) {
        part.status = status;
        part.message = message;
        outcome.message = message;
        return outcome;
    };
    // Tested before the other outcomes: a fiscal close during a cancel is reported as Blocked even
    // if the device accepted it.
    if (action == OpenReceiptAction::Cancel && closeSent) {
        return finish(OpenReceiptRecoveryStatus::Blocked, "cancel path sent command 56");
    }
    // Unknown outranks a refusal. If one step was refused but another has no certain result, that
    // other one may have taken effect, so the run cannot be reported as simply refused.
    if (unknown || run.finalStatus == DirectExecutionStatus::Unknown) {
        const std::string m = openReceiptRecoveryMessage(run);
        return finish(OpenReceiptRecoveryStatus::Unknown, m.empty() ? "indeterminate open-receipt mutation" : m);
    }
    if (refused || run.finalStatus == DirectExecutionStatus::Failed) {
        return finish(OpenReceiptRecoveryStatus::Refused, openReceiptRecoveryMessage(run));
    }
    // For a cancel, a final status of Cancelled is the intended end. For a close it is not, and
    // falls through to Blocked.
    const bool reachedEnd =
        run.finalStatus == DirectExecutionStatus::Success ||
        (action == OpenReceiptAction::Cancel && run.finalStatus == DirectExecutionStatus::Cancelled);
    if (!reachedEnd) return finish(OpenReceiptRecoveryStatus::Blocked, openReceiptRecoveryMessage(run));

    // 12. Closed only when a fresh command 76 proves it.
    const dd::DatecsCommandExchangeResult post = serviceExchange(config, kOpenReceiptRecoveryLabel, 76);
    const OpenReceiptState after = buildOpenReceiptState(post.ok, post.parseOk, core::exchangeResponseDataText(post),
                                                         core::exchangeStatusBytes(post));
    part.postCheckData = after.rawAnswer;
    part.postCheckStatusBytes = after.statusBytes;
    // False when the read failed or its state could not be told; a proven state may still be Open.
    part.postCheckProven = after.receiptState != OpenReceiptStateKind::Unknown && post.ok && post.parseOk;
    part.receiptState = after.receiptState;
    switch (after.receiptState) {
        case OpenReceiptStateKind::Closed: return finish(OpenReceiptRecoveryStatus::Ok, {});
        case OpenReceiptStateKind::Open:
            // Blocked here does not mean that nothing was sent: the commands were accepted and are
            // listed in mutationCommands, yet the document is still open.
            return finish(OpenReceiptRecoveryStatus::Blocked, "command 76 still reports an open receipt");
        default:
            return finish(OpenReceiptRecoveryStatus::Unconfirmed,
                          "mutation was accepted but command 76 could not confirm CLOSED");
    }
}

}  // namespace zlv::app
