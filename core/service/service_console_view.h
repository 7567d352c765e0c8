/*
 * Holds the page as plain value structs of display text, flags and list indexes, and declares the
 * functions that fill them. Data runs one way: buildServiceConsoleView takes the model by const
 * reference plus a language and returns a new ServiceConsoleView by value. The other functions
 * supply smaller pieces, such as the ServiceConsoleRow for one operation or the
 * ServiceConsoleLabels for one receipt line. No struct here points back into the model, so a view
 * stays readable after the model changes but does not follow the change.
 */
#pragma once
// Everything the Testing page shows of its console, in the UI language,
// built from the console model each time the page is laid out. The view
// holds no logic of its own.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/bridge/queued_command.h"
#include "core/service/service_console.h"

namespace zlv::app {

// A default row is disabled and names SellItem, so set operation along with the rest: an unset one
// cannot be told from a real sell row.
struct ServiceConsoleRow {
    ConsoleOperation operation = ConsoleOperation::SellItem;
    std::u16string label;
    bool enabled = false;
    std::u16string reason;
    bool emphasized = false;
    bool selected = false;
    std::u16string hint;
};

struct ServiceConsoleLabels {
    std::u16string title;
    std::u16string detail;
    std::u16string amount;
    std::u16string vatText;
    std::u16string adjustmentText;
    std::u16string statusText;
    // Kept apart from statusText, so a line's state can be tested without comparing translated
    // words.
    bool notSent = false;
    bool preview = false;
};

struct ConsoleActivityRow {
    std::u16string text;
    ConsoleActivityKind kind = ConsoleActivityKind::Neutral;
};

struct ServiceConsoleReceiptPanel {
    std::u16string title;
    std::vector<ServiceConsoleLabels> rows;
    std::u16string totalLabel, totalText;
    std::u16string paidLabel, paidText;
    std::u16string dueLabel, dueText;
    // Carries the zero test beside the formatted text, so nobody has to parse dueText to learn
    // whether money is owed.
    bool dueNonZero = false;
    std::u16string changeLabel, changeText;
    bool changeNonZero = false;
    bool compositionUnknown = false;
    std::u16string compositionUnknownText;
    bool compositionIncomplete = false;
    std::u16string compositionIncompleteText;
    std::u16string statusLabel, statusText;
    bool cancelled = false;
    bool closed = false;
};

struct ServiceConsoleView {
    // Unknown until filled: an empty view claims neither an open nor a closed receipt.
    OpenReceiptStateKind receiptState = OpenReceiptStateKind::Unknown;
    std::u16string receiptStatusText;
    bool receiptStatusAlert = false;
    std::u16string deviceLabel, deviceText, shiftLabel, shiftText, operatorLabel, operatorText;
    std::u16string receiptTabLabel, reportsTabLabel, serviceTabLabel;
    std::u16string saleLabel;
    std::u16string sellHint, cashOperationHint, paymentHint, printTextHint, closeHint, correctionHint, vatHint;
    std::u16string nameLabel, priceLabel, quantityLabel, departmentLabel, vatLabel, unitLabel, textLabel,
        cashAmountLabel;
    std::u16string itemNameText, itemPriceText, itemQuantityText, departmentText;
    std::u16string selectedVatText;
    std::vector<std::u16string> vatChoiceTexts;
    // Zero-based position in vatChoiceTexts. It is 0 for an empty list too, so it selects
    // something only when the list has entries.
    std::int32_t selectedVatIndex = 0;
    bool hasVatChoices = false;
    std::u16string selectedUnitText;
    std::vector<std::u16string> unitChoiceTexts;
    std::int32_t selectedUnitIndex = 0;
    bool hasUnitChoices = false;
    std::u16string checkRegisterLabel, checkRegisterHeading, checkReadinessLabel, aboutDeviceLabel, statusCheckLabel,
        openTestReceiptLabel, xReportLabel, zReportLabel, technicalDetailsLabel;
    std::u16string receiptCorrectionLabel, itemAdjustmentLabel;
    std::vector<std::u16string> receiptCorrectionKinds;
    std::int32_t receiptCorrectionKindIndex = 0;
    std::vector<std::u16string> correctionValueTypes;
    std::int32_t correctionValueTypeIndex = 0;
    std::u16string receiptCorrectionText;
    std::vector<std::u16string> itemAdjustmentKinds;
    std::int32_t itemAdjustmentKindIndex = 0;
    std::vector<std::u16string> adjustmentValueTypes;
    std::int32_t adjustmentValueTypeIndex = 0;
    std::u16string itemAdjustmentText;
    std::u16string onReceiptLabel;
    // Each row has its own enabled flag and reason, so one operation can be blocked while its
    // neighbours stay available.
    ServiceConsoleRow sellRow, applyCorrectionRow, printTextRow, openReceiptRow, closeReceiptRow, voidReceiptRow,
        cashInRow, cashOutRow, payCashRow, payCardRow, payAndCloseRow;
    std::u16string cashOperationsLabel, paymentLabel, receiptLabel, correctionTypeLabel, correctionValueLabel,
        correctionModeLabel, adjustmentTypeLabel, adjustmentValueLabel, adjustmentModeLabel;
    std::u16string cashAmountText, cashOnHandLabel, receiptTextValue;
    ServiceConsoleReceiptPanel receiptPanel;
    std::u16string paymentTypeLabel, selectedPaymentText, paymentAmountLabel, paymentAmountText;
    std::u16string exchangeLogLabel;
    std::vector<ConsoleActivityRow> activityRows;
};

ServiceConsoleView buildServiceConsoleView(const ServiceConsoleModel& model, std::string_view language);
ServiceConsoleRow buildConsoleRow(const ServiceConsoleModel& model, ConsoleOperation operation,
                                  std::int32_t labelTextId, std::string_view language, bool emphasized);
// The pointers are borrowed: the rows must outlive the call, and the vector owns none of them.
std::u16string firstBlockingReason(const std::vector<const ServiceConsoleRow*>& rows, bool keepNoConnection,
                                   std::string_view language);
ServiceConsoleLabels renderReceiptLine(const ConsoleReceiptLine& line, std::string_view language);
// The compiler accepts the three bools in any order, so keep to receiptLevel, surcharge, percent.
// The value arrives as text, not as a number.
std::u16string adjustmentLabelText(bool receiptLevel, bool surcharge, bool percent, std::string_view value,
                                   std::string_view language);
// A negative number with U+2212 MINUS SIGN.
std::u16string formatSignedNumberText(std::int32_t value);
std::vector<std::u16string> unitChoiceTexts(const ServiceConsoleModel& model);

}  // namespace zlv::app
