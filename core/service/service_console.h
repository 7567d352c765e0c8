#pragma once
// The cash-register console of the settings window's Testing page: the sale
// form and the other inputs, the register's receipt state, the receipt the
// console follows with its lines and totals, the last messages and the log
// of commands and answers. The view is built from it; it never draws.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/checks/device_parameters.h"
#include "core/checks/inspection.h"
#include "core/checks/vat_rates.h"
#include "core/service/console_inputs.h"
#include "device/datecs/receipt_status.h"

namespace zlv::app {

enum class CashDirection : std::int32_t { In = 0, Out = 1 };
enum class ReceiptCorrectionKind : std::int32_t { Discount = 0, Surcharge = 1 };
enum class ItemAdjustmentKind : std::int32_t { None = 0, Discount = 1, Surcharge = 2 };
enum class AdjustmentValueType : std::int32_t { Percent = 0, Amount = 1 };
enum class ConsoleOperation : std::int32_t {
    OpenReceipt = 0,
    SellItem = 1,
    PrintText = 2,
    ApplyReceiptCorrection = 3,
    PayCash = 4,
    PayCard = 5,
    CloseReceipt = 6,
    VoidReceipt = 7,
    CashIn = 8,
    CashOut = 9,
    PayAndClose = 10,
};
enum class ConsoleReceiptLineKind : std::int32_t { Item = 0, Text = 1, Adjustment = 2, Payment = 3 };

// The device line.
struct ThreeTextRecord {
    std::string deviceModel;
    std::string deviceKey;
    std::int32_t operatorNumber = 0;
    std::string operatorName;
};

// How the console's activity list marks an entry: an exchange sent (or a
// plain note), accepted, or refused by the register; a message a success or
// a failure.
enum class ConsoleActivityKind : std::int32_t { Neutral = 0, Success = 1, Failure = 2 };

struct ConsoleMessage {
    std::u16string text;
    ConsoleActivityKind kind = ConsoleActivityKind::Neutral;
};

struct ConsoleReceiptLine {
    std::string text;
    std::string quantity;
    std::string price;
    std::string amount;
    std::string vatLetter;
    std::string unit;
    ConsoleReceiptLineKind kind = ConsoleReceiptLineKind::Item;
    bool notSent = false;
    std::string adjustmentValue;
    bool hasAdjustment = false;
    bool isSurcharge = false;
    bool isPercent = false;
};

struct ConsoleReceiptComposition {
    std::vector<ConsoleReceiptLine> lines;
    std::string total = "0.00";
    std::string paid = "0.00";
    std::string due = "0.00";
    std::string change = "0.00";
    bool compositionUnknown = false;
    bool receiptClosed = false;
    bool receiptCancelled = false;
    bool compositionIncomplete = false;
};

struct ExchangeLogEntry {
    bool isAnswer = false;
    std::int32_t commandCode = 0;
    std::string text;
    std::int32_t errorCode = 0;
    std::string statusHex;
    std::u16string errorText;
};

// The nine input texts as the settings window keeps them.
struct ServiceConsoleInputs {
    std::string itemName;
    std::string price;
    std::string quantity;
    std::string department;
    std::string receiptText;
    std::string cashAmount;  // with its sign
    std::string paymentAmount;
    std::string receiptCorrectionValue;
    std::string itemAdjustmentValue;
};

struct ConsoleInputCheck {
    bool ok = false;
    std::optional<std::int32_t> problemTextId;
};

inline constexpr std::size_t kConsoleMessageCap = 4;
inline constexpr std::size_t kExchangeLogCap = 200;

class ServiceConsoleModel {
public:
    ServiceConsoleModel() = default;
    ServiceConsoleModel(const ServiceConsoleModel&) = delete;
    ServiceConsoleModel& operator=(const ServiceConsoleModel&) = delete;

    void loadInputs(const ServiceConsoleInputs& inputs);
    void setItemName(std::string text) { itemName = std::move(text); }
    void setItemPrice(std::string text) { itemPrice = std::move(text); }
    void setItemQuantity(std::string text) { itemQuantity = std::move(text); }
    void setDepartment(std::string text) { department = std::move(text); }
    void setReceiptText(std::string text) { receiptText = std::move(text); }
    void setPaymentAmountText(std::string text) { paymentAmountText = std::move(text); }
    // A leading '-' means Out, '+' In; the sign is removed.
    void setCashAmountText(std::string_view text);
    void setReceiptCorrectionText(std::string_view text) { receiptCorrectionText = trimSpaces(text); }
    void setItemAdjustmentText(std::string_view text) { itemAdjustmentText = trimSpaces(text); }

    void clearReceiptState();
    void setDeviceEndpoint(const ThreeTextRecord& info);
    void setVatGroups(std::vector<VatGroupChoice> choices);

    void applyReceiptStatus(std::string_view answerText, const std::vector<std::uint8_t>& statusBytes,
                            bool refreshComposition);
    void startReceiptComposition();
    void addReceiptLine(ConsoleReceiptLine line);
    void recheckComposition();

    void addMessage(ConsoleActivityKind kind, std::u16string text);
    void addExchangeRequestEntry(std::int32_t commandCode, std::string text);
    void addExchangeLogEntry(std::int32_t commandCode, std::int32_t errorCode,
                             const std::vector<std::uint8_t>& statusBytes, std::string_view language);

    ConsoleInputCheck checkOperationInput(ConsoleOperation operation) const;

    void applyInspection(const core::CashRegisterInspectionResult& result);
    void applyVatRates(const core::VatRatesRead& rates);
    void applyValVatGroups(std::string_view model, const std::vector<core::DeviceParameterAnswer>& answers);

    // Open: a known status with its open flag.
    bool receiptOpen() const { return receiptStatusKnown && receiptStatus.receiptOpen; }
    // The item adjustment value is accepted for the chosen kind and type.
    bool itemAdjustmentAccepted() const;

    bool connected = false;
    bool processingStopped = true;
    bool receiptStateSeen = false;
    bool saleInProgress = false;
    bool receiptStatusKnown = false;
    device::datecs::DatecsReceiptStatus receiptStatus;
    ThreeTextRecord deviceInfo;
    std::string itemName;
    std::string itemPrice;
    std::string itemQuantity;
    std::string receiptText;
    std::string department = "1";
    std::vector<VatGroupChoice> vatChoices;
    std::uint64_t selectedVatIndex = 0;
    std::vector<std::string> unitNames;
    std::uint64_t selectedUnitIndex = 0;
    std::vector<std::string> paymentNames;
    std::uint64_t selectedPaymentIndex = 0;
    std::string paymentAmountText;
    std::string cashAmountText;
    CashDirection cashDirection = CashDirection::In;
    ReceiptCorrectionKind receiptCorrectionKind = ReceiptCorrectionKind::Discount;
    AdjustmentValueType receiptCorrectionValueType = AdjustmentValueType::Percent;
    std::string receiptCorrectionText;
    ItemAdjustmentKind itemAdjustmentKind = ItemAdjustmentKind::None;
    AdjustmentValueType itemAdjustmentValueType = AdjustmentValueType::Percent;
    std::string itemAdjustmentText;
    bool zReportRequired = false;
    std::deque<ConsoleMessage> messages;
    ConsoleReceiptComposition composition;
    std::deque<ExchangeLogEntry> exchangeLog;
    std::int32_t trackedReceiptNumber = 0;
    bool compositionTracked = false;

private:
    void markCompositionUnknown();
    void syncCompositionTotals();
    void applyParameterDiscovery(const std::vector<core::DeviceParameterAnswer>& answers,
                                 const std::vector<std::pair<std::int32_t, std::string>>& groups);
    std::optional<std::string> chosenVatLetter() const;
    void reselectVatLetter(const std::optional<std::string>& letter);
};

// A discount or surcharge value accepted by the DATECS type of these flags.
bool adjustmentValueAccepted(bool surcharge, bool percent, std::string_view value);

}  // namespace zlv::app
