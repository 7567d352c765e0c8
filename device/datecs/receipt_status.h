#pragma once
// Command 76 (receipt status) answers: whether a receipt is open on the
// register, from the answer's open field or from the status bytes. The whole
// system reads the answer through parseReceiptStatus.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "device/datecs/device_clock.h"
#include "device/datecs/exchange_records.h"

namespace zlv::device::datecs {

struct DatecsReceiptStatus {
    bool receiptOpen = false;
    std::int32_t answerField3 = 0;
    std::int32_t answerField4 = 0;
    std::int32_t answerField5 = 0;
    std::int32_t answerField6 = 0;
    std::string amount = "0.00";
    std::string paid = "0.00";
    std::string unpaidRemainder = "0.00";
    std::string overpaid = "0.00";
};

enum class DatecsReceiptKnownState : std::int32_t {
    Unknown = 0,
    NoOpenReceipt = 1,
    OpenReceiptPossible = 2,
    OpenFiscalReceiptPossible = 3,
    OpenNonFiscalReceiptPossible = 4,
    ErrorOrBlocked = 5,
};
// "NoOpenReceipt", "OpenReceiptPossible", "OpenFiscalReceiptPossible",
// "OpenNonFiscalReceiptPossible", "ErrorOrBlocked"; "Unknown" otherwise.
std::string datecsReceiptKnownStateName(DatecsReceiptKnownState state);

struct DatecsReceiptStatusCheck {
    bool ok = false;
    DatecsReceiptKnownState knownState = DatecsReceiptKnownState::Unknown;
    DatecsCheckSeverity severity = DatecsCheckSeverity::Unknown;
    std::string message;
    std::string responseDataHex;
    std::string statusBytesHex;
    std::string rawTextPreview;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
};

// The answer's data as characters (no code-page conversion) and the status
// bytes. Never fails: missing fields keep their defaults.
DatecsReceiptStatus parseReceiptStatus(std::string_view answerText, const std::vector<std::uint8_t>& statusBytes);
// Fields separated by tab, LF, CR or blank; empty fields are dropped.
std::vector<std::string> splitAnswerFields(std::string_view text);
// The field's leading decimal integer (white space and a sign allowed); 0
// when it does not begin with a number.
std::int32_t parseAnswerInt(std::string_view field);
// An amount with two decimals when it reads as one, else the field as it is;
// "0.00" for an empty field.
std::string answerAmountText(std::string_view field);

// The check behind the reports and the start admission. A receipt state is
// reported only from evidence: eight status bytes or a readable open field.
// An answer with neither gives ok false and the state Unknown.
DatecsReceiptStatusCheck checkDatecsReceiptStatus(const std::vector<std::uint8_t>& dataBytes,
                                                  const std::vector<std::uint8_t>& statusBytes);
std::string formatReceiptStatusReport(const DatecsReceiptStatusCheck& check);

// The preflight blocker an open receipt produces.
DatecsPreflightBlocker receiptStatusBlocker();

}  // namespace zlv::device::datecs
