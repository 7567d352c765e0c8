#pragma once
// The eight status bytes that follow the data of every wrapped DATECS answer,
// turned into meaning. Two layers: the flag layer answers at once what the
// exchange code needs (refused? receipt open? which bits?); the decode layer
// adds severities, unmapped bits, the not-fiscalised rule, one summarised
// state and texts in Russian, Romanian and English. Everything here is a pure
// function of its arguments.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zlv::device::datecs {

struct DatecsV1ResponseParse;

// Severity of a decoded flag, as the reports name it.
enum class DatecsStatusSeverity : std::int32_t { Info = 0, Warning = 1, Blocking = 2, Critical = 3, Unknown = 4 };
// "Info", "Warning", "Blocking", "Critical"; "Unknown" for anything else.
std::string datecsStatusSeverityName(DatecsStatusSeverity severity);

// How a status bit relates to the summary bits: ErrorBit also sets the
// general-error bit, FiscalMemoryErrorBit the fiscal-memory summary bit.
enum class DatecsStatusBitKind : std::int32_t {
    Plain = 0,
    ErrorBit = 1,
    FiscalMemoryErrorBit = 2,
    GeneralErrorSummary = 3,
    FiscalMemorySummary = 4,
};

// One row of the documented status-bit table.
struct DatecsStatusBit {
    std::int32_t byteIndex;
    std::int32_t bitIndex;
    DatecsStatusBitKind kind;
    std::string_view code;
    std::string_view text;
    DatecsStatusSeverity severity;
};

// One set bit found in the table.
struct DatecsActiveStatusBit {
    std::int32_t byteIndex = 0;
    std::int32_t bitIndex = 0;
    std::string code;
    std::string text;
};

struct DatecsStatusFlagDecode {
    bool valid = false;  // exactly 8 bytes
    bool commandRefused = false;
    bool fiscalReceiptOpen = false;
    bool nonFiscalReceiptOpen = false;
    std::vector<DatecsActiveStatusBit> activeFlags;
    std::vector<DatecsActiveStatusBit> refusalFlags;
    std::string statusHex;  // whatever the count
};

enum class DatecsStatusKnownState : std::int32_t {
    None = 0,
    ZReportRequired24h = 1,
    NotFiscalized = 2,
    OpenReceiptPossible = 3,
    PaperProblemPossible = 4,
    FiscalMemoryProblemPossible = 5,
    UnknownNonZeroStatus = 6,
    Unknown = 7,
};
std::string datecsStatusKnownStateName(DatecsStatusKnownState state);

struct DatecsStatusFlag {
    std::int32_t byteIndex = 0;
    std::uint8_t rawByte = 0;
    std::uint8_t normalizedBits = 0;
    std::uint8_t mask = 0;
    std::string code;
    std::string messageRu;
    std::string messageRo;
    std::string messageEn;
    DatecsStatusSeverity severity = DatecsStatusSeverity::Unknown;
    bool mappingConfirmed = false;
    std::string notes;
};

struct DatecsStatusDecode {
    bool ok = false;
    std::string message;
    std::vector<std::uint8_t> rawStatusBytes;
    std::vector<std::uint8_t> normalizedStatusBytes;
    std::vector<DatecsStatusFlag> flags;
    DatecsStatusKnownState knownState = DatecsStatusKnownState::None;
    std::int32_t internalErrorCode = 0;
    std::string blockingMessageRu;
    std::string blockingMessageRo;
    std::string blockingMessageEn;
    std::string recommendedActionRu;
    std::string recommendedActionRo;
    std::string recommendedActionEn;
    std::vector<std::string> warnings;

    // A DEVICE_NOT_FISCALIZED flag, or the NotFiscalized state.
    bool isDeviceNotFiscalized() const;
};

struct DatecsResponseDecode {
    bool ok = false;       // the status decode succeeded
    bool parseOk = false;  // the V1 parse succeeded and found a wrapped frame
    std::string responseDataHex;
    std::string statusBytesHex;
    DatecsStatusDecode statusDecode;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
};

DatecsStatusFlagDecode decodeDatecsStatusFlags(const std::vector<std::uint8_t>& statusBytes);
DatecsStatusDecode decodeDatecsStatus(const std::vector<std::uint8_t>& statusBytes);
// Hex text typed by a user; a text that does not convert gives ok false with
// the converter's error text (or "invalid status hex") as message.
DatecsStatusDecode parseStatusHexText(std::string_view hexText);
DatecsResponseDecode decodeDatecsResponse(const DatecsV1ResponseParse& parse);

// Exact, case-sensitive match of some flag's code.
bool containsStatusFlagCode(const std::vector<DatecsStatusFlag>& flags, std::string_view code);

// Key=value reports of the command-line tools; every line ends with LF.
std::string formatDatecsStatusReport(const DatecsStatusDecode& decode);
std::string formatDatecsResponseReport(const DatecsResponseDecode& decode);

// "byte0.bit6 COVER_OPEN (cover is open)"; the join uses ", ".
std::string formatStatusFlagLabel(const DatecsActiveStatusBit& bit);
std::string joinStatusFlagLabels(const std::vector<DatecsActiveStatusBit>& bits);
// One line for logs and error texts.
std::string summarizeStatusFlags(const DatecsStatusFlagDecode& flags);
// "ej_full", "ej_nearly_full", "fm_fewer_than_60_reports" for the active
// capacity flags, in table order.
std::vector<std::string> statusWarningNames(const DatecsStatusFlagDecode& flags);
// The text used when the register refuses a command without an error code.
std::string describeDeviceRefusal(const DatecsStatusFlagDecode& flags, std::int32_t commandCode);

}  // namespace zlv::device::datecs
