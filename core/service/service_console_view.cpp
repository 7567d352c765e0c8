/*
 * Turns a ServiceConsoleModel into ready-to-show texts, flags and indexes in the requested
 * language, leaving the model unchanged. buildServiceConsoleView is the entry point: it fills the
 * status line, the labels and input texts, then the operation rows, and afterwards the hints,
 * which are picked from those rows. Whether a row is enabled is decided by the model's
 * checkOperationInput, so the view holds no rules of its own for that. The receipt panel and the
 * activity list are filled last from the composition, messages and exchange log.
 */
#include "core/service/service_console_view.h"

#include <algorithm>

#include "core/checks/vat_group_texts.h"
#include "core/planning/sale_lines.h"
#include "core/util/money.h"
#include "core/util/text.h"
#include "ui/text_catalog.h"
#include "ui/text_format.h"

namespace zlv::app {

namespace {

using ui::uiText;

std::u16string u16(std::string_view s) { return core::decodeUtf8(s); }
std::u16string number(std::int64_t n) { return u16(std::to_string(n)); }
constexpr char16_t kDot[] = u" \u00B7 ";

// Text that does not parse as an amount counts as zero, so an empty due or change is not
// highlighted.
bool nonZeroAmount(const std::string& text) {
    const auto cents = core::parseCents(text);
    return cents && *cents != 0;
}

}  // namespace

std::u16string formatSignedNumberText(std::int32_t value) {
    if (value >= 0) return number(value);
    // The value is widened before it is negated, because the lowest 32-bit number has no positive
    // 32-bit counterpart: -2147483648 becomes 2147483648. The sign is the typographic minus, not a
    // hyphen.
    return u"\u2212" + number(-static_cast<std::int64_t>(value));
}

// Keeps the model's order, since selectedUnitIndex points into this list too.
std::vector<std::u16string> unitChoiceTexts(const ServiceConsoleModel& model) {
    std::vector<std::u16string> out;
    for (const std::string& u : model.unitNames) out.push_back(u16(u));
    return out;
}

// Asks the model whether the operation may run and translates the refusal id into the row's
// reason. An emphasized row also repeats the reason as its own hint; other rows leave the hint
// empty.
ServiceConsoleRow buildConsoleRow(const ServiceConsoleModel& model, ConsoleOperation operation,
                                  std::int32_t labelTextId, std::string_view language, bool emphasized) {
    ServiceConsoleRow row;
    row.operation = operation;
    row.emphasized = emphasized;
    row.label = uiText(labelTextId, language);
    const ConsoleInputCheck check = model.checkOperationInput(operation);
    row.enabled = check.ok;
    if (!check.ok && check.problemTextId) {
        row.reason = uiText(*check.problemTextId, language);
        if (emphasized) row.hint = row.reason;
    }
    return row;
}

// Returns the reason of the first disabled row, so the order of the pointers is the order of
// priority. The pointers must not be null. An empty result means nothing is blocked, or that the
// one reason found was left out on request.
std::u16string firstBlockingReason(const std::vector<const ServiceConsoleRow*>& rows, bool keepNoConnection,
                                   std::string_view language) {
    // The missing connection is recognised by its text: 389 is the id checkOperationInput returns
    // when not connected, and both sides must use the same language for the comparison to work.
    const std::u16string noConnection = uiText(389, language);
    for (const ServiceConsoleRow* row : rows) {
        if (row->enabled || row->reason.empty()) continue;
        if (!keepNoConnection && row->reason == noConnection) continue;
        return row->reason;
    }
    return {};
}

std::u16string adjustmentLabelText(bool receiptLevel, bool surcharge, bool percent, std::string_view value,
                                   std::string_view language) {
    // The eight texts are addressed by arithmetic: 683 starts the item group and 687 the receipt
    // group, 2 is added for an amount and 1 for a surcharge. An amount discount on the receipt is
    // 687 + 2 = 689; a percent surcharge on an item is 684. The catalog order must match this.
    const ui::UiTextId id = (receiptLevel ? 687 : 683) + (percent ? 0 : 2) + (surcharge ? 1 : 0);
    const std::u16string shown = percent ? u16(value) : formatConsoleAmount(value, language);
    return ui::formatNamedPlaceholders(uiText(id, language), {{u"value", shown}});
}

// Renders one line, sent or previewed, by its kind. The preview and the composition's lines share
// this function, so they look alike except for the marks set by notSent.
ServiceConsoleLabels renderReceiptLine(const ConsoleReceiptLine& line, std::string_view language) {
    ServiceConsoleLabels l;
    l.amount = formatConsoleAmount(line.amount, language);
    switch (line.kind) {
        case ConsoleReceiptLineKind::Text:
            l.title = uiText(448, language);
            l.detail = u16(line.text);
            break;
        case ConsoleReceiptLineKind::Adjustment:
            // An adjustment may be described by its own fields or just by text and price. Without
            // hasAdjustment it is shown as a percentage, the word "surcharge" in the text marks
            // its direction, and price supplies the value when adjustmentValue is empty.
            l.title = adjustmentLabelText(true, line.isSurcharge || line.text == "surcharge",
                                          line.hasAdjustment ? line.isPercent : true,
                                          line.adjustmentValue.empty() ? line.price : line.adjustmentValue, language);
            if (!line.amount.empty()) l.detail = formatConsoleAmount(line.amount, language);
            break;
        case ConsoleReceiptLineKind::Payment:
            // The text "card" selects the card title; other payment texts get the second title.
            l.title = uiText(line.text == "card" ? 450 : 449, language);
            l.detail = l.amount;
            break;
        default:
            l.title = u16(line.text);
            l.detail = u16(line.quantity) + u" \u00D7 " + formatConsoleAmount(line.price, language);
            // An empty amount is left out, which happens for a preview whose total could not be
            // calculated.
            if (!line.amount.empty()) l.detail += u"        " + l.amount;
            if (line.hasAdjustment) {
                l.adjustmentText =
                    adjustmentLabelText(false, line.isSurcharge, line.isPercent, line.adjustmentValue, language);
            }
            if (!line.vatLetter.empty()) {
                l.vatText = ui::formatNamedPlaceholders(uiText(447, language), {{u"letter", u16(line.vatLetter)}});
            }
            break;
    }
    if (line.notSent) l.statusText = uiText(442, language);
    l.notSent = l.preview = line.notSent;
    return l;
}

namespace {

// Chooses between three states, and the unknown one must be tested first because the status fields
// mean nothing before an answer has been applied. An open receipt raises the alert; a closed one
// does so just when a Z report is required.
void fillReceiptLine(const ServiceConsoleModel& m, std::string_view lang, ServiceConsoleView& v) {
    const auto& s = m.receiptStatus;
    if (!m.receiptStatusKnown) {
        v.receiptState = OpenReceiptStateKind::Unknown;
        v.receiptStatusText = uiText(408, lang);
    } else if (s.receiptOpen) {
        v.receiptState = OpenReceiptStateKind::Open;
        v.receiptStatusAlert = true;
        const std::u16string items = ui::formatNamedPlaceholders(
            ui::countForm(uiText(410, lang), static_cast<std::uint64_t>(std::max(s.answerField6, 0)), lang),
            {{u"n", number(s.answerField6)}});
        const std::u16string paid =
            ui::formatNamedPlaceholders(uiText(411, lang), {{u"paid", formatConsoleAmount(s.paid, lang)}});
        v.receiptStatusText =
            ui::formatNamedPlaceholders(uiText(409, lang), {{u"items", items},
                                                            {u"amount", formatConsoleAmount(s.amount, lang)},
                                                            {u"currency", uiText(412, lang)},
                                                            {u"paid", paid}});
        // The remainder is added as a further part when the register reported one, so an empty
        // value leaves no dangling separator.
        if (!s.unpaidRemainder.empty()) {
            v.receiptStatusText +=
                kDot + ui::formatNamedPlaceholders(uiText(646, lang),
                                                   {{u"remainder", formatConsoleAmount(s.unpaidRemainder, lang)}});
        }
    } else {
        v.receiptState = OpenReceiptStateKind::Closed;
        v.receiptStatusAlert = m.zReportRequired;
        v.receiptStatusText = m.zReportRequired ? uiText(644, lang) + kDot + uiText(645, lang) : uiText(407, lang);
    }
}

void fillReceiptPanel(const ServiceConsoleModel& m, std::string_view lang, ServiceConsoleReceiptPanel& p) {
    const auto& c = m.composition;
    p.title = uiText(441, lang);
    p.totalLabel = uiText(437, lang);
    p.paidLabel = uiText(438, lang);
    p.dueLabel = uiText(439, lang);
    p.changeLabel = uiText(692, lang);
    p.statusLabel = uiText(443, lang);
    p.compositionUnknownText = uiText(440, lang);
    p.compositionIncompleteText = uiText(691, lang);
    p.totalText = formatConsoleAmount(c.total, lang);
    p.paidText = formatConsoleAmount(c.paid, lang);
    p.dueText = formatConsoleAmount(c.due, lang);
    p.dueNonZero = nonZeroAmount(c.due);
    p.changeText = formatConsoleAmount(c.change, lang);
    p.changeNonZero = nonZeroAmount(c.change);
    p.compositionUnknown = c.compositionUnknown;
    // recheckComposition sets the incomplete flag for unknown contents as well. Unknown wins here
    // so that the panel does not show both notices.
    p.compositionIncomplete = c.compositionIncomplete && !c.compositionUnknown;
    p.cancelled = c.receiptCancelled;
    // Both sources are needed: when the first status read is already a closed receipt,
    // applyReceiptStatus does not set receiptClosed, and the status itself has to tell.
    p.closed = c.receiptClosed || (m.receiptStatusKnown && !m.receiptStatus.receiptOpen);
    // A cancelled receipt keeps its own text even though the register also reports it as not open.
    // With neither a cancellation nor a known status the text stays empty.
    if (p.cancelled) {
        p.statusText = uiText(446, lang);
    } else if (m.receiptStatusKnown) {
        p.statusText = uiText(m.receiptStatus.receiptOpen ? 444 : 445, lang);
    }
    for (const ConsoleReceiptLine& line : c.lines) p.rows.push_back(renderReceiptLine(line, lang));

    // The sale form as it would be sent.
    const bool vatChosen = !m.vatChoices.empty() && m.selectedVatIndex < m.vatChoices.size() &&
                           !m.vatChoices[m.selectedVatIndex].letter.empty();
    // The preview needs the same filled-in fields as a sale but ignores the connection, a running
    // sale and the register's limits. It can therefore appear while the sell row is disabled.
    if (vatChosen && isNonBlank(m.itemName) && isPositiveMoneyText(m.itemPrice) &&
        isValidQuantityText(m.itemQuantity) && parseSmallCount(m.department)) {
        ConsoleReceiptLine preview;
        preview.kind = ConsoleReceiptLineKind::Item;
        // This line exists in the view alone and is not added to the composition, so the item
        // count compared with the register is not affected.
        preview.notSent = true;
        preview.text = m.itemName;
        preview.quantity = m.itemQuantity;
        preview.price = m.itemPrice;
        preview.vatLetter = m.vatChoices[m.selectedVatIndex].letter;
        if (m.selectedUnitIndex < m.unitNames.size()) preview.unit = m.unitNames[m.selectedUnitIndex];
        // The amount is price times quantity before any discount or surcharge: 1.50 times 2 gives
        // 3.00, and the adjustment is shown as a separate text.
        if (const auto total = core::saleLineTotal(m.itemPrice, m.itemQuantity))
            preview.amount = core::formatCents(*total);
        // None is excluded first because itemAdjustmentAccepted would check it as a discount. A
        // value that is not accepted leaves the preview without an adjustment, and the line itself
        // still appears.
        if (m.itemAdjustmentKind != ItemAdjustmentKind::None && m.itemAdjustmentAccepted()) {
            preview.hasAdjustment = true;
            preview.isSurcharge = m.itemAdjustmentKind == ItemAdjustmentKind::Surcharge;
            preview.isPercent = m.itemAdjustmentValueType == AdjustmentValueType::Percent;
            preview.adjustmentValue = normalizeDecimalText(m.itemAdjustmentText).value_or("");
        }
        p.rows.push_back(renderReceiptLine(preview, lang));
    }
}

// Messages take the place of the exchange log: a single one is enough to hide the log rows.
// Without messages the newest log entries are shown, oldest of them first.
void fillActivity(const ServiceConsoleModel& m, std::string_view lang, ServiceConsoleView& v) {
    if (!m.messages.empty()) {
        for (const ConsoleMessage& msg : m.messages) v.activityRows.push_back({msg.text, msg.kind});
        return;
    }
    std::vector<ConsoleActivityRow> rows;
    for (const ExchangeLogEntry& e : m.exchangeLog) {
        if (!e.isAnswer) {
            std::u16string text = u16(e.text);
            // Tabs in a request are replaced by a visible arrow so that the borders between fields
            // can be seen.
            for (char16_t& c : text) {
                if (c == u'\t') c = u'\u21E5';
            }
            rows.push_back({u"\u2192 " + number(e.commandCode) + u"  " + text, ConsoleActivityKind::Neutral});
        } else if (e.errorCode != 0) {
            // A nonzero code marks a failure. The text after it may be empty when
            // addExchangeLogEntry found no description for the code.
            rows.push_back(
                {u"\u2190 " + formatSignedNumberText(e.errorCode) + u"  " + e.errorText, ConsoleActivityKind::Failure});
        } else {
            rows.push_back({u"\u2190 " + formatSignedNumberText(0) + u"   " + uiText(461, lang) + kDot +
                                uiText(462, lang) + u" " + u16(e.statusHex),
                            ConsoleActivityKind::Success});
        }
    }
    // Keeps the last four rows: with six rows it starts at index 2. The test comes before the
    // subtraction because an unsigned size below 4 would wrap around.
    const std::size_t from = rows.size() > 4 ? rows.size() - 4 : 0;
    v.activityRows.assign(rows.begin() + static_cast<std::ptrdiff_t>(from), rows.end());
}

}  // namespace

// Builds a fresh view on each call. Fields that no branch sets keep the defaults of
// ServiceConsoleView.
ServiceConsoleView buildServiceConsoleView(const ServiceConsoleModel& m, std::string_view lang) {
    ServiceConsoleView v;
    // Placeholder shown wherever the model has no value or no valid selection.
    const std::u16string dash = uiText(429, lang);
    fillReceiptLine(m, lang, v);

    v.deviceLabel = uiText(413, lang);
    v.shiftLabel = uiText(414, lang);
    v.operatorLabel = uiText(417, lang);
    v.deviceText = m.deviceInfo.deviceModel.empty() ? dash : u16(m.deviceInfo.deviceModel);
    v.shiftText = m.receiptStatusKnown ? u"Z " + number(m.receiptStatus.answerField4) : dash;
    v.operatorText = number(m.deviceInfo.operatorNumber);
    if (!m.deviceInfo.operatorName.empty()) v.operatorText += kDot + u16(m.deviceInfo.operatorName);

    v.receiptTabLabel = uiText(363, lang);
    v.reportsTabLabel = uiText(364, lang);
    v.serviceTabLabel = uiText(365, lang);
    v.saleLabel = uiText(418, lang);
    v.nameLabel = uiText(419, lang);
    v.priceLabel = uiText(420, lang);
    v.quantityLabel = uiText(421, lang);
    v.departmentLabel = uiText(422, lang);
    v.vatLabel = uiText(423, lang);
    v.unitLabel = uiText(424, lang);
    v.textLabel = uiText(425, lang);
    v.cashAmountLabel = uiText(435, lang);
    v.checkRegisterLabel = v.checkRegisterHeading = uiText(624, lang);
    v.checkReadinessLabel = uiText(350, lang);
    v.aboutDeviceLabel = uiText(351, lang);
    v.statusCheckLabel = uiText(352, lang);
    v.openTestReceiptLabel = uiText(353, lang);
    v.xReportLabel = uiText(367, lang);
    v.zReportLabel = uiText(368, lang);
    v.technicalDetailsLabel = uiText(371, lang);
    v.receiptCorrectionLabel = uiText(682, lang);
    v.itemAdjustmentLabel = uiText(681, lang);
    v.onReceiptLabel = uiText(629, lang);
    v.cashOperationsLabel = uiText(434, lang);
    v.paymentLabel = uiText(673, lang);
    v.receiptLabel = uiText(674, lang);
    v.correctionTypeLabel = v.adjustmentTypeLabel = uiText(675, lang);
    v.correctionValueLabel = v.adjustmentValueLabel = uiText(676, lang);
    v.correctionModeLabel = v.adjustmentModeLabel = uiText(677, lang);
    v.cashOnHandLabel = uiText(436, lang);
    v.paymentTypeLabel = uiText(458, lang);
    v.paymentAmountLabel = uiText(459, lang);
    v.exchangeLogLabel = uiText(460, lang);

    v.itemNameText = u16(m.itemName);
    v.itemPriceText = u16(m.itemPrice);
    v.itemQuantityText = u16(m.itemQuantity);
    v.departmentText = m.department.empty() ? dash : u16(m.department);

    // One text for each choice in the same order, so the model's index can be used on both lists.
    for (const VatGroupChoice& c : m.vatChoices) v.vatChoiceTexts.push_back(vatGroupChoiceText(c, lang));
    v.hasVatChoices = !v.vatChoiceTexts.empty();
    // The index is checked like the unit and payment indexes.
    if (v.hasVatChoices && m.selectedVatIndex < v.vatChoiceTexts.size()) {
        v.selectedVatIndex = static_cast<std::int32_t>(m.selectedVatIndex);
        v.selectedVatText = v.vatChoiceTexts[m.selectedVatIndex];
    } else {
        v.selectedVatIndex = 0;
        v.selectedVatText = dash;
    }
    if (!m.unitNames.empty() && m.selectedUnitIndex < m.unitNames.size()) {
        v.selectedUnitText = u16(m.unitNames[m.selectedUnitIndex]);
        v.unitChoiceTexts = unitChoiceTexts(m);
        v.hasUnitChoices = true;
        v.selectedUnitIndex = static_cast<std::int32_t>(m.selectedUnitIndex);
    } else {
        v.selectedUnitText = dash;
    }

    // The last argument emphasizes the sell and both payment rows, which gives them a hint of
    // their own. These rows must be built before the hints below, which read their reasons.
    v.sellRow = buildConsoleRow(m, ConsoleOperation::SellItem, 430, lang, true);
    v.openReceiptRow = buildConsoleRow(m, ConsoleOperation::OpenReceipt, 604, lang, false);
    v.closeReceiptRow = buildConsoleRow(m, ConsoleOperation::CloseReceipt, 605, lang, false);
    v.applyCorrectionRow = buildConsoleRow(m, ConsoleOperation::ApplyReceiptCorrection, 637, lang, false);
    v.printTextRow = buildConsoleRow(m, ConsoleOperation::PrintText, 629, lang, false);
    v.voidReceiptRow = buildConsoleRow(m, ConsoleOperation::VoidReceipt, 433, lang, false);
    v.cashInRow = buildConsoleRow(m, ConsoleOperation::CashIn, 671, lang, false);
    v.cashOutRow = buildConsoleRow(m, ConsoleOperation::CashOut, 672, lang, false);
    v.payCashRow = buildConsoleRow(m, ConsoleOperation::PayCash, 606, lang, true);
    v.payCardRow = buildConsoleRow(m, ConsoleOperation::PayCard, 607, lang, true);
    v.payAndCloseRow = buildConsoleRow(m, ConsoleOperation::PayAndClose, 457, lang, false);

    // Just the sale passes true. Without a connection the operations are all refused for that same
    // reason, so it is shown once here and not repeated under the other groups.
    v.sellHint = firstBlockingReason({&v.sellRow}, true, lang);
    v.cashOperationHint = firstBlockingReason({&v.cashInRow, &v.cashOutRow}, false, lang);
    v.paymentHint = firstBlockingReason({&v.payCashRow, &v.payCardRow}, false, lang);
    v.printTextHint = firstBlockingReason({&v.printTextRow}, false, lang);
    // Closing and voiding go through the same checks, so the first row already gives the reason
    // for both.
    v.closeHint = firstBlockingReason({&v.closeReceiptRow, &v.voidReceiptRow}, false, lang);
    v.correctionHint = firstBlockingReason({&v.applyCorrectionRow}, false, lang);

    // The VAT hint appears when choices exist but none came with a rate, as when applyValVatGroups
    // falls back to plain letters. One known rate is enough to drop it.
    bool anyRateKnown = false;
    for (const VatGroupChoice& c : m.vatChoices) anyRateKnown = anyRateKnown || c.rateKnown;
    if (!anyRateKnown && !core::isDp05lModel(m.deviceInfo.deviceModel) && !m.vatChoices.empty()) {
        v.vatHint = uiText(667, lang);
    }

    v.cashInRow.selected = false;
    v.cashOutRow.selected = m.cashDirection == CashDirection::Out;

    v.receiptCorrectionKinds = {uiText(631, lang), uiText(632, lang)};
    // The enum value is used directly as a list index, so the texts must follow the enum order:
    // Discount is 0 and Surcharge is 1.
    v.receiptCorrectionKindIndex = static_cast<std::int32_t>(m.receiptCorrectionKind);
    v.correctionValueTypes = {uiText(633, lang), uiText(634, lang)};
    v.correctionValueTypeIndex = static_cast<std::int32_t>(m.receiptCorrectionValueType);
    v.receiptCorrectionText = u16(m.receiptCorrectionText);
    // This list has one more entry at the front for None, which shifts the others: a discount is
    // index 1 here but 0 in the receipt correction list.
    v.itemAdjustmentKinds = {uiText(680, lang), uiText(631, lang), uiText(632, lang)};
    v.itemAdjustmentKindIndex = static_cast<std::int32_t>(m.itemAdjustmentKind);
    v.adjustmentValueTypes = v.correctionValueTypes;
    v.adjustmentValueTypeIndex = static_cast<std::int32_t>(m.itemAdjustmentValueType);
    v.itemAdjustmentText = u16(m.itemAdjustmentText);

    v.cashAmountText = u16(m.cashAmountText);
    v.receiptTextValue = u16(m.receiptText);
    fillReceiptPanel(m, lang, v.receiptPanel);
    // The index is tested against the list before use; an empty list or a stale index gives the
    // dash.
    v.selectedPaymentText = !m.paymentNames.empty() && m.selectedPaymentIndex < m.paymentNames.size()
                                ? u16(m.paymentNames[m.selectedPaymentIndex])
                                : dash;
    v.paymentAmountText = u16(m.paymentAmountText);
    fillActivity(m, lang, v);
    return v;
}

}  // namespace zlv::app
