/*
 * Carries a testing action from the console's fields to a queued request and its result back into
 * the console model. Building a request normalises the fields again and gives up at the first
 * required one that does not hold. The apply functions clear the in-progress flag, then update
 * messages, the receipt status from the register's answer and the tracked composition. Their order
 * matters: a sale may start a new composition before its line is added, and a direct operation
 * saves the old amount before the status answer can replace it.
 */
#include "core/service/console_outcomes.h"

#include "core/planning/discounts.h"
#include "core/planning/sale_lines.h"
#include "core/service/service_steps.h"
#include "core/service/testing_direct.h"
#include "core/util/money.h"
#include "core/util/text.h"
#include "ui/text_catalog.h"
#include "ui/text_format.h"

namespace zlv::app {

namespace {

using ui::uiText;
std::u16string u16(std::string_view s) { return core::decodeUtf8(s); }

// The console label of a testing operation kind; empty for another value.
std::u16string operationLabel(TestingOperationKind kind, std::string_view language) {
    // The enum's numeric value picks the entry, so the order here has to follow
    // TestingOperationKind, and the bound of 8 below has to change with the array's length.
    static constexpr ui::UiTextId ids[] = {604, 606, 607, 605, 433, 629, 630, 671, 672};
    const auto i = static_cast<std::int32_t>(kind);
    return i >= 0 && i <= 8 ? uiText(ids[i], language) : std::u16string();
}

void addExchangeSteps(ServiceConsoleModel& model, const std::vector<DeviceStepRecord>& steps,
                      std::string_view language) {
    for (const DeviceStepRecord& s : steps) {
        if (s.isRequest) {
            model.addExchangeRequestEntry(s.commandCode, s.text);
        } else {
            model.addExchangeLogEntry(s.commandCode, s.resultCode, s.statusBytes, language);
        }
    }
}

}  // namespace

// A required field that fails ends the build with nullopt and no reason, so the caller has to
// explain bad input itself. An unknown unit index is no such failure: the unit is simply left
// unset.
std::optional<QueuedTestingSellRequest> buildTestingSellRequest(const ServiceConsoleModel& m,
                                                                std::int32_t defaultDepartment, std::string requestId,
                                                                const core::AppConfig* settings) {
    if (m.vatChoices.empty() || m.selectedVatIndex >= m.vatChoices.size()) return std::nullopt;
    const VatGroupChoice& vat = m.vatChoices[m.selectedVatIndex];
    if (vat.letter.empty() || !core::checkTaxGroup(vat.letter)) return std::nullopt;
    std::int32_t department = 0;
    // The range is tested here instead of through parseSmallCount because the number itself is
    // needed, and that function does not hand it back.
    if (trimSpaces(m.department).empty() || !parseWholeNumberText(m.department, department) || department < 0 ||
        department > 99) {
        return std::nullopt;
    }
    QueuedTestingSellRequest r;
    r.requestId = std::move(requestId);
    r.itemName = m.itemName;
    // The price takes the money form and the quantity only the decimal one: "1,5" becomes "1.50"
    // as a price and "1.5" as a quantity.
    const auto price = normalizeMoneyText(m.itemPrice);
    const auto quantity = normalizeDecimalText(m.itemQuantity);
    if (!price || !quantity) return std::nullopt;
    const auto cents = core::parseCents(*price);
    // normalizeMoneyText tests neither sign nor zero, so a price of 0.00 is stopped here.
    if (!cents || *cents <= 0 || !core::parseQuantity(*quantity)) return std::nullopt;
    r.price = *price;
    r.quantity = *quantity;
    r.department = department;
    r.defaultDepartment = defaultDepartment;
    r.taxGroup = vat.letter;
    r.vatRate = vat.percent;
    r.vatRateKnown = vat.rateKnown;
    if (m.selectedUnitIndex < m.unitNames.size()) r.unit = m.unitNames[m.selectedUnitIndex];
    if (trimSpaces(r.itemName).empty() || trimSpaces(r.price).empty() || trimSpaces(r.quantity).empty())
        return std::nullopt;
    if (m.itemAdjustmentKind != ItemAdjustmentKind::None && !m.itemAdjustmentText.empty()) {
        const bool percent = m.itemAdjustmentValueType == AdjustmentValueType::Percent;
        const auto type = core::makeDatecsDiscountType(m.itemAdjustmentKind == ItemAdjustmentKind::Surcharge, percent);
        // A percentage keeps the decimals it was typed with, while an amount is limited to two and
        // written in formatCents form.
        const auto value =
            percent ? normalizeDecimalText(m.itemAdjustmentText) : normalizeMoneyText(m.itemAdjustmentText);
        // Type and value are set together or not at all, so this step cannot put a discount type
        // into the request without a value that the type accepts.
        if (value && type.acceptsValue(*value)) {
            r.discountType = type.text;
            r.discountValue = *value;
        }
    }
    // The settings are copied, so later edits to the caller's object do not reach the queued
    // request. A null pointer leaves settingsTested at its default, and runEngineeringOpenReceipt
    // shows how such a flag is used: its own request is refused without it.
    if (settings != nullptr) {
        r.settings = *settings;
        r.settingsTested = true;
    }
    return r;
}

ui::MessageBoxSpec testingSellConfirmationText(const QueuedTestingSellRequest& r, std::string_view language) {
    // The request holds no noVat flag, so it is derived from the letter again.
    VatGroupChoice vat{r.taxGroup, r.vatRate, r.taxGroup == "G", r.vatRateKnown};
    // The default applies only when the request has no department at all; a department of 0 counts
    // as given.
    const std::int32_t department = r.department.value_or(r.defaultDepartment);
    const std::u16string details =
        ui::formatNamedPlaceholders(uiText(396, language), {{u"item", u16(r.itemName)},
                                                            {u"price", formatConsoleAmount(r.price, language)},
                                                            {u"quantity", formatConsoleAmount(r.quantity, language)},
                                                            {u"vat", vatGroupChoiceText(vat, language)},
                                                            {u"department", u16(std::to_string(department))}});
    return ui::makeYesNoBox(uiText(395, language), uiText(397, language) + u"\n\n" + details, uiText(544, language),
                            uiText(545, language));
}

ui::MessageBoxSpec engineeringTestConfirmation(std::string_view language) {
    ui::MessageBoxSpec spec;
    spec.title = uiText(354, language);
    spec.text = uiText(355, language);
    spec.buttons = {{uiText(356, language), kEngineeringUnpaidResult, false, false},
                    {uiText(357, language), kEngineeringPaidCashResult, false, false},
                    {uiText(545, language), ui::kMessageBoxCancel, true, true}};
    return spec;
}

void applyTestingSellOutcome(ServiceConsoleModel& m, const TestingSellResult& r, std::string_view language) {
    m.saleInProgress = false;
    // An Ok status alone does not prove a sale, so saleRegistered is required too. The Ok case in
    // the switch below asks for it again before it adds a line.
    const bool sold = r.status == TestingSellStatus::Ok && r.saleRegistered;
    if (sold) {
        m.receiptStateSeen = true;
        // The new composition has to begin before the item's line is added further down, or the
        // item would join the previous receipt. It also begins when no opening was reported but
        // the console does not hold the receipt as open.
        if (r.openedReceipt || !m.receiptOpen()) m.startReceiptComposition();
    }
    addExchangeSteps(m, r.steps, language);
    // An answer with neither data nor status bytes is skipped, so it cannot replace what the
    // console already knows about the receipt.
    if (r.postCheckAnswered && (!r.postCheckData.empty() || !r.postCheckStatusBytes.empty())) {
        m.applyReceiptStatus(r.postCheckData, r.postCheckStatusBytes, true);
    }
    switch (r.status) {
        case TestingSellStatus::Ok: {
            if (!r.saleRegistered) break;
            ConsoleReceiptLine line;
            line.kind = ConsoleReceiptLineKind::Item;
            line.text = r.itemName;
            line.quantity = r.quantity;
            line.price = r.price;
            line.amount = r.lineTotal;
            line.vatLetter = r.vatGroup;
            line.unit = r.unit;
            if (r.hasAdjustment) {
                line.hasAdjustment = true;
                line.adjustmentValue = r.adjustmentValue;
                line.isSurcharge = r.isSurcharge;
                line.isPercent = r.isPercent;
            }
            m.addReceiptLine(std::move(line));
            // The adjustment inputs are cleared only when the sale's payload carried them; an
            // adjustment that was not part of the sale stays in the console.
            if (saleAdjustmentFieldsPresent(r.salePayload)) {
                m.itemAdjustmentKind = ItemAdjustmentKind::None;
                m.itemAdjustmentText.clear();
            }
            m.addMessage(ConsoleActivityKind::Success, u"\u2713 " + uiText(430, language) + u" \u2014 " +
                                                           u16(r.itemName) + u" \u2014 " +
                                                           formatConsoleAmount(r.lineTotal, language));
            break;
        }
        // Unknown has a text of its own, since an unconfirmed sale is not the same as a failed
        // one. Neither adds a receipt line.
        case TestingSellStatus::Unknown: m.addMessage(ConsoleActivityKind::Failure, uiText(400, language)); break;
        default: m.addMessage(ConsoleActivityKind::Failure, uiText(399, language)); break;
    }
}

void applyTestingDirectOutcome(ServiceConsoleModel& m, const TestingDirectResult& r, std::string_view language) {
    m.saleInProgress = false;
    const TestingOperationKind kind = r.kind;
    const bool cash = kind == TestingOperationKind::CashIn || kind == TestingOperationKind::CashOut;
    const bool ok = r.status == TestingDirectStatus::Ok;
    if (ok && cash) {
        m.addMessage(ConsoleActivityKind::Success,
                     ui::formatNamedPlaceholders(uiText(kind == TestingOperationKind::CashIn ? 455 : 456, language),
                                                 {{u"amount", formatConsoleAmount(r.cashAmount, language)}}));
    } else if (ok) {
        m.addMessage(ConsoleActivityKind::Success, u"\u2713 " + operationLabel(r.kind, language));
    } else {
        std::u16string text = u"\u26A0 " + operationLabel(r.kind, language);
        // The offset 10 is the length of "with code ", so a message ending in "with code -111"
        // adds "-111" to the text. A message without the phrase leaves just the label.
        const std::size_t at = r.message.find("with code ");
        if (at != std::string::npos) text += u" \u00B7 " + u16(r.message.substr(at + 10));
        m.addMessage(ConsoleActivityKind::Failure, std::move(text));
    }
    // Must be read before applyReceiptStatus, which can overwrite it; the subtotal correction
    // below needs the amounts from both sides of the operation.
    const std::string amountBefore = m.receiptStatus.amount;
    if (r.postCheckAnswered) m.applyReceiptStatus(r.postCheckData, r.postCheckStatusBytes, !cash);
    // A failed operation may still have refreshed the status above, but it leaves the composition
    // and the inputs alone.
    if (!ok) return;
    // Shared by close and cancel: the receipt is marked as over, tracking stops, and the payment
    // and adjustment inputs meant for it are dropped.
    auto finishComposition = [&](bool cancelled) {
        m.composition.receiptClosed = true;
        m.composition.receiptCancelled = cancelled;
        m.compositionTracked = false;
        m.paymentAmountText.clear();
        m.itemAdjustmentText.clear();
        m.itemAdjustmentKind = ItemAdjustmentKind::None;
    };
    switch (kind) {
        case TestingOperationKind::CloseReceipt:
            finishComposition(false);
            // The recheck runs after the closing flags are set, and the lines are still there for
            // it, unlike after a cancel.
            m.recheckComposition();
            break;
        case TestingOperationKind::CancelReceipt:
            finishComposition(true);
            // Nothing of a cancelled receipt remains to be shown, so its lines go, and with them
            // the marks that called the composition unknown or incomplete.
            m.composition.lines.clear();
            m.composition.compositionUnknown = false;
            m.composition.compositionIncomplete = false;
            m.trackedReceiptNumber = 0;
            break;
        case TestingOperationKind::PrintText: {
            ConsoleReceiptLine line;
            line.kind = ConsoleReceiptLineKind::Text;
            line.text = r.printText;
            m.addReceiptLine(std::move(line));
            break;
        }
        case TestingOperationKind::SubtotalCorrection: {
            ConsoleReceiptLine line;
            line.kind = ConsoleReceiptLineKind::Adjustment;
            // Reads the type as planTestingSubtotalCorrection does: "2" is a discount in percent,
            // "3" a surcharge by amount.
            line.isSurcharge = r.correctionType == "1" || r.correctionType == "3";
            line.text = line.isSurcharge ? "surcharge" : "discount";
            line.hasAdjustment = true;
            line.isPercent = r.correctionType == "1" || r.correctionType == "2";
            line.adjustmentValue = line.price = r.correctionValue;
            const auto before = core::parseCents(amountBefore);
            const auto after = core::parseCents(m.receiptStatus.amount);
            // The correction's effect is the difference of the two totals, sign included: 10.00
            // before and 9.00 after makes -100 hundredths. If either total does not parse, the
            // line gets no amount.
            if (before && after) line.amount = core::formatCents(*after - *before);
            m.addReceiptLine(std::move(line));
            break;
        }
        case TestingOperationKind::PayCash:
        case TestingOperationKind::PayCard: {
            ConsoleReceiptLine line;
            line.kind = ConsoleReceiptLineKind::Payment;
            line.text = kind == TestingOperationKind::PayCard ? "card" : "cash";
            line.amount = r.paymentAmount;
            m.addReceiptLine(std::move(line));
            break;
        }
        // Cash in and cash out end up here, as they belong to no receipt and add no line.
        default: break;
    }
}

// Adds no line and no message; what changes in the console's view of the receipt comes from the
// status answer alone.
void applyEngineeringOutcome(ServiceConsoleModel& m, const EngineeringOpenReceiptResult& r) {
    m.saleInProgress = false;
    if (r.postCheckAnswered) m.applyReceiptStatus(r.postCheckData, r.postCheckStatusBytes, true);
}

}  // namespace zlv::app
