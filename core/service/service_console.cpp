/*
 * Keeps the state of the service console and decides which operations its inputs allow. Register
 * answers enter through applyReceiptStatus, applyInspection and the VAT methods, while sent lines
 * enter through addReceiptLine. Both meet in one composition: its lines come from the console, its
 * totals are copied from the register's status. trackedReceiptNumber and compositionTracked tell
 * whether those lines belong to the receipt now open. checkOperationInput reads this state and
 * changes nothing.
 */
#include "core/service/service_console.h"

#include "core/checks/vat_group_texts.h"
#include "core/config/register_limits.h"
#include "core/planning/discounts.h"
#include "core/planning/sale_lines.h"
#include "device/datecs/error_codes.h"
#include "device/datecs/operator_incidents.h"
#include "ui/text_catalog.h"

namespace zlv::app {

namespace dd = zlv::device::datecs;

// Text that does not normalize as a decimal is refused before the DATECS type is asked. The two
// flags pick that type, so the same value may pass as an amount and fail as a percentage.
bool adjustmentValueAccepted(bool surcharge, bool percent, std::string_view value) {
    const auto normalized = normalizeDecimalText(value);
    return normalized && core::makeDatecsDiscountType(surcharge, percent).acceptsValue(*normalized);
}

void ServiceConsoleModel::loadInputs(const ServiceConsoleInputs& in) {
    itemName = in.itemName;
    itemPrice = in.price;
    itemQuantity = in.quantity;
    department = in.department;
    receiptText = in.receiptText;
    paymentAmountText = in.paymentAmount;
    // These three go through their setters, which trim the text; the cash setter also splits off
    // the sign. The inputs above are stored as they come.
    setCashAmountText(in.cashAmount);
    setReceiptCorrectionText(in.receiptCorrectionValue);
    setItemAdjustmentText(in.itemAdjustmentValue);
}

void ServiceConsoleModel::setCashAmountText(std::string_view text) {
    std::string t = trimSpaces(text);
    // One sign is taken off and the rest is trimmed again, so "- 5.00" becomes Out with "5.00".
    // Text without a sign leaves cashDirection as it was.
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        cashDirection = t[0] == '-' ? CashDirection::Out : CashDirection::In;
        t = trimSpaces(std::string_view(t).substr(1));
    }
    cashAmountText = std::move(t);
}

// The composition, its tracked number and receiptStateSeen stay, so the next applyReceiptStatus
// can still tell whether the receipt is the one being followed.
void ServiceConsoleModel::clearReceiptState() {
    receiptStatus = dd::DatecsReceiptStatus{};
    receiptStatusKnown = false;
}

void ServiceConsoleModel::setDeviceEndpoint(const ThreeTextRecord& info) {
    // Another register: an item discount typed for the old one is dropped.
    if (!deviceInfo.deviceKey.empty() && !info.deviceKey.empty() && deviceInfo.deviceKey != info.deviceKey) {
        itemAdjustmentKind = ItemAdjustmentKind::None;
        itemAdjustmentText.clear();
    }
    deviceInfo = info;
}

void ServiceConsoleModel::setVatGroups(std::vector<VatGroupChoice> choices) {
    vatChoices = std::move(choices);
    // An index past the new list falls back to 0. With an empty list 0 is out of range as well, so
    // readers must still check the bounds.
    if (selectedVatIndex >= vatChoices.size()) selectedVatIndex = 0;
}

// Drops the lines because the receipt holds items the console did not see. The receipt's number is
// kept so that later statuses of the same receipt do not wipe lines added since. receiptStatus
// must already hold the new answer when this is called.
void ServiceConsoleModel::markCompositionUnknown() {
    composition = ConsoleReceiptComposition{};
    composition.compositionUnknown = true;
    composition.compositionIncomplete = true;
    trackedReceiptNumber = receiptStatus.answerField3;
    compositionTracked = false;
}

void ServiceConsoleModel::syncCompositionTotals() {
    composition.total = receiptStatus.amount;
    composition.paid = receiptStatus.paid;
    composition.due = receiptStatus.unpaidRemainder;
    composition.change = receiptStatus.overpaid;
}

// Stores the new status and then settles whether the composition still describes the register's
// receipt. The tracking state is compared with the number in the new answer, and the branches
// below either keep the lines, adopt the number or mark the contents unknown.
void ServiceConsoleModel::applyReceiptStatus(std::string_view answerText, const std::vector<std::uint8_t>& statusBytes,
                                             bool refreshComposition) {
    const bool wasTracked = compositionTracked;
    const std::int32_t wasNumber = trackedReceiptNumber;
    receiptStatus = dd::parseReceiptStatus(answerText, statusBytes);
    receiptStatusKnown = true;
    const bool open = receiptStatus.receiptOpen;
    const std::int32_t number = receiptStatus.answerField3;
    // On the first status an open receipt was started before the console looked, so its lines
    // cannot be known. A closed one needs no change to the composition.
    if (!receiptStateSeen) {
        receiptStateSeen = true;
        if (open) markCompositionUnknown();
    } else if (open) {
        composition.receiptClosed = false;
        composition.receiptCancelled = false;
        if (wasTracked) {
            // A tracked number of 0 means the composition was begun before its receipt was open,
            // so the first open number is adopted. For example, 0 then 57 tracks 57; a later 58 is
            // another receipt and makes the contents unknown.
            if (wasNumber == 0 || wasNumber == number) {
                trackedReceiptNumber = number;
                composition.compositionUnknown = false;
                compositionTracked = true;
            } else {
                markCompositionUnknown();
            }
        } else if (!(wasNumber == number && composition.compositionUnknown)) {
            markCompositionUnknown();
        }
    } else {
        // The lines stay visible after closing. The receiptClosed flag makes the next
        // addReceiptLine begin a new composition.
        composition.receiptClosed = true;
        compositionTracked = false;
    }
    if (refreshComposition) {
        if (!open) paymentAmountText.clear();
        syncCompositionTotals();
    }
    // Runs last because it compares the lines with the status just stored and depends on the
    // unknown flag set above.
    recheckComposition();
}

void ServiceConsoleModel::startReceiptComposition() {
    composition = ConsoleReceiptComposition{};
    compositionTracked = true;
    // With no open receipt the number is not known yet; 0 lets applyReceiptStatus adopt the first
    // one it sees.
    trackedReceiptNumber = receiptStatus.receiptOpen ? receiptStatus.answerField3 : 0;
    paymentAmountText.clear();
}

// Takes a line that has gone to the register, hence notSent is cleared whatever the caller set. A
// closed or cancelled composition is replaced first, so lines of two receipts do not mix.
void ServiceConsoleModel::addReceiptLine(ConsoleReceiptLine line) {
    if (composition.receiptClosed || composition.receiptCancelled) startReceiptComposition();
    line.notSent = false;
    composition.lines.push_back(std::move(line));
    if (receiptStatus.receiptOpen && compositionTracked) trackedReceiptNumber = receiptStatus.answerField3;
    syncCompositionTotals();
    recheckComposition();
}

// Compares the sent Item lines with the count in answerField6. Two items and one text line match a
// count of 2, while a count of 3 marks the composition incomplete. A negative count, an unknown
// status or a closed receipt gives nothing to compare, so the flag is cleared.
void ServiceConsoleModel::recheckComposition() {
    if (composition.compositionUnknown) {
        composition.compositionIncomplete = true;
        return;
    }
    std::int32_t items = 0;
    for (const ConsoleReceiptLine& l : composition.lines) items += l.kind == ConsoleReceiptLineKind::Item && !l.notSent;
    const std::int32_t reported = receiptStatus.answerField6;
    composition.compositionIncomplete =
        receiptStatusKnown && receiptStatus.receiptOpen && reported >= 0 && reported != items;
}

void ServiceConsoleModel::addMessage(ConsoleActivityKind kind, std::u16string text) {
    messages.push_back({std::move(text), kind});
    while (messages.size() > kConsoleMessageCap) messages.pop_front();
}

void ServiceConsoleModel::addExchangeRequestEntry(std::int32_t commandCode, std::string text) {
    ExchangeLogEntry e;
    e.commandCode = commandCode;
    e.text = std::move(text);
    exchangeLog.push_back(std::move(e));
    while (exchangeLog.size() > kExchangeLogCap) exchangeLog.pop_front();
}

void ServiceConsoleModel::addExchangeLogEntry(std::int32_t commandCode, std::int32_t errorCode,
                                              const std::vector<std::uint8_t>& statusBytes, std::string_view language) {
    ExchangeLogEntry e;
    e.isAnswer = true;
    e.commandCode = commandCode;
    e.errorCode = errorCode;
    e.statusHex = hexStatusBytes(statusBytes);
    // The empty-data code has its own catalog text and is tested before the incident lookup. A
    // code with no incident leaves errorText empty, and the number alone is shown.
    if (errorCode == dd::kErrNapEmptyData) {
        e.errorText = ui::uiText(597, language);
    } else if (const auto incident = dd::findOperatorIncidentByDeviceError(errorCode)) {
        e.errorText = incident->title(language);
    }
    exchangeLog.push_back(std::move(e));
    while (exchangeLog.size() > kExchangeLogCap) exchangeLog.pop_front();
}

// The kind None is checked here as if it were a discount, so callers must test for None first.
bool ServiceConsoleModel::itemAdjustmentAccepted() const {
    return adjustmentValueAccepted(itemAdjustmentKind == ItemAdjustmentKind::Surcharge,
                                   itemAdjustmentValueType == AdjustmentValueType::Percent, itemAdjustmentText);
}

// Returns the text id of the first obstacle found, so the order of the tests decides which reason
// the operator sees. Connection and stopped processing come before anything about the operation
// itself.
ConsoleInputCheck ServiceConsoleModel::checkOperationInput(ConsoleOperation operation) const {
    auto refuse = [](std::int32_t id) { return ConsoleInputCheck{false, id}; };
    const ConsoleInputCheck ok{true, std::nullopt};
    if (!connected) return refuse(389);
    if (!processingStopped) return refuse(453);
    const bool open = receiptOpen();
    switch (operation) {
        case ConsoleOperation::OpenReceipt:
            if (saleInProgress) return refuse(394);
            return open ? refuse(608) : ok;
        case ConsoleOperation::SellItem:
            if (saleInProgress) return refuse(394);
            if (vatChoices.empty()) return refuse(393);
            // The bounds test must stay on the left: it guards the element access beside it.
            if (selectedVatIndex >= vatChoices.size() || vatChoices[selectedVatIndex].letter.empty())
                return refuse(392);
            if (!isNonBlank(itemName) || !isNonBlank(itemPrice) || !isNonBlank(itemQuantity) ||
                !isPositiveMoneyText(itemPrice) || !isValidQuantityText(itemQuantity) || !parseSmallCount(department)) {
                return refuse(384);
            }
            // The register's limits, as a job's are checked: the price and
            // price x quantity, before the question is asked.
            if (isMoneyTextAbove(itemPrice, core::register_limits::kPriceMax)) return refuse(738);
            if (const auto price = normalizeMoneyText(itemPrice), quantity = normalizeDecimalText(itemQuantity);
                price && quantity) {
                const auto total = core::saleLineTotal(*price, *quantity);
                // A total that cannot be calculated is refused with the same text as one above the
                // limit.
                if (!total || *total > core::register_limits::kSaleTotalMax) return refuse(738);
            }
            if (itemAdjustmentKind == ItemAdjustmentKind::None) return ok;
            return itemAdjustmentAccepted() ? ok : refuse(639);
        case ConsoleOperation::PrintText:
            if (!open) return refuse(451);
            return isNonBlank(receiptText) ? ok : refuse(385);
        case ConsoleOperation::ApplyReceiptCorrection:
            if (saleInProgress) return refuse(394);
            if (!open) return refuse(451);
            // A correction needs something to act on, so a receipt reported with no items is
            // refused even though it is open.
            if (receiptStatus.answerField6 <= 0) return refuse(386);
            // The register's limits, as a job's are checked.
            if (receiptCorrectionValueType != AdjustmentValueType::Percent &&
                isMoneyTextAbove(receiptCorrectionText, core::register_limits::kSubtotalCorrectionMax)) {
                return refuse(739);
            }
            return adjustmentValueAccepted(receiptCorrectionKind == ReceiptCorrectionKind::Surcharge,
                                           receiptCorrectionValueType == AdjustmentValueType::Percent,
                                           receiptCorrectionText)
                       ? ok
                       : refuse(639);
        case ConsoleOperation::PayCash:
        case ConsoleOperation::PayCard:
            if (saleInProgress) return refuse(394);
            if (!open) return refuse(451);
            if (isMoneyTextAbove(paymentAmountText, core::register_limits::kPaymentMax)) return refuse(738);
            return isPositiveMoneyText(paymentAmountText) ? ok : refuse(609);
        case ConsoleOperation::CloseReceipt:
        case ConsoleOperation::VoidReceipt:
            if (saleInProgress) return refuse(394);
            if (open) return ok;
            // receiptOpen() is false both for a closed receipt and for an unknown status; the two
            // get different reasons.
            return receiptStatusKnown ? refuse(452) : refuse(451);
        case ConsoleOperation::CashIn:
        case ConsoleOperation::CashOut:
            if (receiptStatus.receiptOpen) return refuse(388);
            if (isMoneyTextAbove(cashAmountText, core::register_limits::kCashAmountMax)) return refuse(738);
            return isPositiveMoneyText(cashAmountText) ? ok : refuse(391);
        case ConsoleOperation::PayAndClose: return refuse(610);
    }
    return ok;  // an operation the console does not know
}

std::optional<std::string> ServiceConsoleModel::chosenVatLetter() const {
    if (selectedVatIndex < vatChoices.size()) return vatChoices[selectedVatIndex].letter;
    return std::nullopt;
}

// Finds the remembered letter in a list that may have changed order. If B was index 1 in A, B, C
// and the new list is B, C, index 1 would now select C; this moves it to 0. A letter that is gone
// leaves the index as setVatGroups set it.
void ServiceConsoleModel::reselectVatLetter(const std::optional<std::string>& letter) {
    if (!letter) return;
    for (std::size_t i = 0; i < vatChoices.size(); ++i) {
        if (vatChoices[i].letter == *letter) {
            selectedVatIndex = i;
            return;
        }
    }
}

void ServiceConsoleModel::applyVatRates(const core::VatRatesRead& rates) {
    // Must be read before setVatGroups replaces the list the index refers to.
    const auto remembered = chosenVatLetter();
    std::vector<VatGroupChoice> choices;
    for (const core::VatRateEntry& e : rates.taxes) {
        if (e.state == core::VatRateState::Disabled || e.state == core::VatRateState::Invalid) continue;
        VatGroupChoice c;
        c.letter = std::string(1, e.letter);
        c.noVat = e.state == core::VatRateState::Exempt;
        // Hundredths become percent, so 2000 gives 20. Exempt groups get 0 whatever the entry
        // holds.
        c.percent = c.noVat ? 0 : e.hundredths / 100;
        c.rateKnown = true;
        choices.push_back(std::move(c));
    }
    setVatGroups(std::move(choices));
    reselectVatLetter(remembered);
}

// Sorts mixed answers into VAT groups, units and payment names in one pass. Failed reads and
// absent values are skipped. The three lists are then replaced as a whole, even by empty ones, and
// their indexes are brought back into range.
void ServiceConsoleModel::applyParameterDiscovery(const std::vector<core::DeviceParameterAnswer>& answers,
                                                  const std::vector<std::pair<std::int32_t, std::string>>& groups) {
    std::vector<VatGroupChoice> choices;
    std::vector<std::string> units;
    std::vector<std::string> payments;
    for (const core::DeviceParameterAnswer& a : answers) {
        if (a.status != core::DeviceParameterReadStatus::Success || !a.valuePresent) continue;
        if (a.parameter == core::DeviceParameter::Unit_name) {
            if (!a.value.empty()) units.push_back(a.value);
        } else if (a.parameter == core::DeviceParameter::PayName) {
            if (!a.value.empty()) payments.push_back(a.value);
        } else if (a.parameter == core::DeviceParameter::valVat && a.index) {
            for (const auto& [index, letter] : groups) {
                if (index != *a.index || letter.empty()) continue;
                std::int32_t value = 0;
                if (parseWholeNumberText(a.value, value) && value != 10001) {
                    // Values under 100 are taken as percent and larger ones as hundredths: 20 and
                    // 2000 both give 20.
                    choices.push_back({letter, value < 100 ? value : value / 100, letter == "G", true});
                }
                break;
            }
        }
    }
    setVatGroups(std::move(choices));
    unitNames = std::move(units);
    if (selectedUnitIndex >= unitNames.size()) selectedUnitIndex = 0;
    paymentNames = std::move(payments);
    if (selectedPaymentIndex >= paymentNames.size()) selectedPaymentIndex = 0;
}

void ServiceConsoleModel::applyValVatGroups(std::string_view model,
                                            const std::vector<core::DeviceParameterAnswer>& answers) {
    const auto remembered = chosenVatLetter();
    applyParameterDiscovery(answers, dp05lVatGroups(model));
    // Without a single readable rate, models other than the DP-05L kind still get the plain
    // letters. For a DP-05L the list stays empty, and checkOperationInput then refuses the sale.
    if (vatChoices.empty() && !core::isDp05lModel(model)) setVatGroups(allVatGroupLetters());
    reselectVatLetter(remembered);
}

// Takes over an inspection in steps that tolerate a partial result. An empty model or ECC does not
// erase the stored one, and a receipt status is applied even when the register was not identified.
// The VAT and unit lists change just for an identified register.
void ServiceConsoleModel::applyInspection(const core::CashRegisterInspectionResult& r) {
    connected = r.identified;
    zReportRequired = r.zRequired;
    ThreeTextRecord info = deviceInfo;
    if (!r.model.empty()) info.deviceModel = r.model;
    if (!r.ecc.empty()) info.deviceKey = r.ecc;
    setDeviceEndpoint(info);
    if (r.receiptStatusKnown) applyReceiptStatus(r.command76Fields, r.command76StatusBytes, true);
    if (!r.identified) return;
    if (r.followUp.ok) {
        applyVatRates(r.followUp);
        std::vector<std::string> units;
        for (const core::DeviceParameterAnswer& a : r.followUp.unitName.entries) {
            if (a.status == core::DeviceParameterReadStatus::Success && a.valuePresent && !a.value.empty()) {
                units.push_back(a.value);
            }
        }
        // If no unit name was read, the previous list stays in use.
        if (!units.empty()) {
            unitNames = std::move(units);
            if (selectedUnitIndex >= unitNames.size()) selectedUnitIndex = 0;
        }
    } else {
        // Joined into one list because applyParameterDiscovery sorts the answers by parameter and
        // replaces the unit names together with the VAT groups.
        std::vector<core::DeviceParameterAnswer> answers = r.followUp.valVat.entries;
        answers.insert(answers.end(), r.followUp.unitName.entries.begin(), r.followUp.unitName.entries.end());
        applyValVatGroups(r.model, answers);
    }
}

}  // namespace zlv::app
