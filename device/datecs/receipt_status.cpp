/*
 * Judges whether a receipt is open on the register from the answer to command 76.
 * checkDatecsReceiptStatus renders the raw bytes for the report, passes the same data as
 * characters to parseReceiptStatus, and turns the result into one of three verdicts: open, unknown
 * or none open. The two sides are weighed differently: one sign of an open receipt, from the
 * answer or the status bytes, is enough to block, while "none open" must be backed by something
 * that was really read. The functions keep no state between calls.
 */
#include "device/datecs/receipt_status.h"

#include <limits>
#include <optional>
#include <sstream>

#include "core/util/money.h"
#include "device/datecs/error_codes.h"
#include "device/datecs/hex_text.h"
#include "device/datecs/report_text.h"
#include "device/datecs/status_decode.h"

namespace zlv::device::datecs {

namespace {

bool isFieldSeparator(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// Wider than isFieldSeparator: a vertical tab or form feed does not split fields, so it can still
// stand in front of a number.
bool isLeadingSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The leading decimal integer, or nothing when the field does not begin
// with one. Values beyond 32 bits are clamped.
std::optional<std::int32_t> leadingInteger(std::string_view field) {
    // Text after the digits is ignored, so "12abc" gives 12, while "abc" and a lone "-" give
    // nothing.
    std::size_t pos = 0;
    while (pos < field.size() && isLeadingSpace(field[pos])) ++pos;
    bool negative = false;
    if (pos < field.size() && (field[pos] == '+' || field[pos] == '-')) {
        negative = field[pos] == '-';
        ++pos;
    }
    const std::size_t digitsStart = pos;
    std::int64_t value = 0;
    // One more than the largest 32-bit value, so that "-2147483648" is still reached exactly; the
    // positive case is lowered by one at the end. Capping after each digit also keeps value * 10
    // far inside 64 bits, however long the field is.
    constexpr std::int64_t kCap = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
    while (pos < field.size() && field[pos] >= '0' && field[pos] <= '9') {
        value = value * 10 + (field[pos] - '0');
        if (value > kCap) value = kCap;
        ++pos;
    }
    if (pos == digitsStart) return std::nullopt;
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) value = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

// A result code field that is the number 0 and nothing else.
bool isZeroResultCode(std::string_view field) {
    std::size_t pos = field.empty() || (field[0] != '+' && field[0] != '-') ? 0 : 1;
    // An empty field or a bare sign has no digit and is not a zero.
    if (pos == field.size()) return false;
    for (; pos < field.size(); ++pos) {
        if (field[pos] != '0') return false;
    }
    return true;
}

}  // namespace

// The default branch also covers numbers outside the enum. checkDatecsReceiptStatus itself only
// yields Unknown, NoOpenReceipt and OpenReceiptPossible.
std::string datecsReceiptKnownStateName(DatecsReceiptKnownState state) {
    switch (state) {
        case DatecsReceiptKnownState::NoOpenReceipt: return "NoOpenReceipt";
        case DatecsReceiptKnownState::OpenReceiptPossible: return "OpenReceiptPossible";
        case DatecsReceiptKnownState::OpenFiscalReceiptPossible: return "OpenFiscalReceiptPossible";
        case DatecsReceiptKnownState::OpenNonFiscalReceiptPossible: return "OpenNonFiscalReceiptPossible";
        case DatecsReceiptKnownState::ErrorOrBlocked: return "ErrorOrBlocked";
        default: return "Unknown";
    }
}

// A run of separators counts as one, so indexes count non-empty fields only: "0\t\t5" gives "0" at
// index 0 and "5" at index 1.
std::vector<std::string> splitAnswerFields(std::string_view text) {
    std::vector<std::string> fields;
    std::string current;
    for (const char c : text) {
        if (isFieldSeparator(c)) {
            if (!current.empty()) fields.push_back(std::move(current));
            // The moved-from string has an unspecified value, so it must be cleared before it
            // collects the next field.
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) fields.push_back(std::move(current));
    return fields;
}

// Returns 0 both for "0" and for text without a number. Code that must tell the two apart has to
// use leadingInteger, as checkDatecsReceiptStatus does.
std::int32_t parseAnswerInt(std::string_view field) { return leadingInteger(field).value_or(0); }

std::string answerAmountText(std::string_view field) {
    if (const auto cents = core::parseCents(field)) return core::formatCents(*cents);
    if (!field.empty()) return std::string(field);
    return "0.00";
}

DatecsReceiptStatus parseReceiptStatus(std::string_view answerText, const std::vector<std::uint8_t>& statusBytes) {
    DatecsReceiptStatus status;
    const std::vector<std::string> fields = splitAnswerFields(answerText);
    // Any non-zero number counts as open, and the result code in the first field is not consulted.
    // An error answer with a non-zero second field therefore still blocks.
    const bool openByAnswer = fields.size() >= 2 && parseAnswerInt(fields[1]) != 0;
    if (fields.size() >= 3) status.answerField3 = parseAnswerInt(fields[2]);
    if (fields.size() >= 4) status.answerField4 = parseAnswerInt(fields[3]);
    if (fields.size() >= 5) status.answerField5 = parseAnswerInt(fields[4]);
    if (fields.size() >= 6) status.answerField6 = parseAnswerInt(fields[5]);
    if (fields.size() >= 7) status.amount = answerAmountText(fields[6]);
    if (fields.size() >= 8) status.paid = answerAmountText(fields[7]);

    const auto amount = core::parseCents(status.amount);
    const auto paid = core::parseCents(status.paid);
    // answerAmountText keeps unreadable text as it is, and that text fails to parse here again;
    // both differences then stay "0.00". With amount 12.50 and paid 10.00 the unpaid remainder is
    // 2.50, and at most one of the two differences is ever set.
    if (amount && paid) {
        if (*paid < *amount) status.unpaidRemainder = core::formatCents(*amount - *paid);
        if (*paid > *amount) status.overpaid = core::formatCents(*paid - *amount);
    }

    const DatecsStatusFlagDecode flags = decodeDatecsStatusFlags(statusBytes);
    // The open flags count only when the decode is valid; otherwise the answer field alone
    // decides.
    const bool openByStatus = flags.valid && (flags.fiscalReceiptOpen || flags.nonFiscalReceiptOpen);
    status.receiptOpen = openByStatus || openByAnswer;
    return status;
}

DatecsReceiptStatusCheck checkDatecsReceiptStatus(const std::vector<std::uint8_t>& dataBytes,
                                                  const std::vector<std::uint8_t>& statusBytes) {
    DatecsReceiptStatusCheck check;
    check.responseDataHex = hexBytesText(dataBytes);
    check.rawTextPreview = printableBytesPreview(dataBytes);
    check.statusBytesHex = hexBytesText(statusBytes);

    const std::string text(dataBytes.begin(), dataBytes.end());
    const DatecsReceiptStatus status = parseReceiptStatus(text, statusBytes);

    // The open verdict comes before the evidence checks, so an error code in the answer cannot
    // hide an open receipt shown by the status bytes. Here ok means that a state was found, not
    // that a sale may start; the severity carries the block.
    if (status.receiptOpen) {
        check.ok = true;
        check.knownState = DatecsReceiptKnownState::OpenReceiptPossible;
        check.severity = DatecsCheckSeverity::Blocking;
        check.message = "Open receipt detected (command 76)";
        return check;
    }

    // "No open receipt" is a claim that later checks rely on to let fiscal
    // work start, so it needs evidence: the status bytes, or an answer whose
    // result code is 0 and whose open field reads as a number. An answer that
    // carries an error code says nothing about the receipt.
    const std::vector<std::string> fields = splitAnswerFields(text);
    // An empty answer has no code to reject and passes on, so valid status bytes can still settle
    // it below.
    if (!fields.empty() && !isZeroResultCode(fields[0])) {
        // An error answer (or one whose first field is not a code) reports
        // nothing about the receipt; the status bytes alone showed no open
        // receipt, which does not prove one closed.
        check.ok = false;
        check.knownState = DatecsReceiptKnownState::Unknown;
        check.severity = DatecsCheckSeverity::Unknown;
        check.message = "Receipt state unknown (command 76 answered " + fields[0] +
                        " instead of a receipt state): the status bytes alone show no open receipt, which does not "
                        "prove that none is open";
        check.errors.push_back("receipt state not proven: command 76 answered with an error code");
        return check;
    }
    // leadingInteger is needed here because parseAnswerInt turned an unreadable open field into 0,
    // which looks like "closed". The answer "0\t0" is evidence; "0" alone or "0\tabc" is not.
    const bool openFieldRead =
        fields.size() >= 2 && isZeroResultCode(fields[0]) && leadingInteger(fields[1]).has_value();
    const bool statusRead = decodeDatecsStatusFlags(statusBytes).valid;
    // One readable source is enough: "0" alone with valid status bytes passes, but without them
    // the state stays unknown.
    if (!openFieldRead && !statusRead) {
        check.ok = false;
        check.knownState = DatecsReceiptKnownState::Unknown;
        check.severity = DatecsCheckSeverity::Unknown;
        check.message =
            "Receipt state unknown (command 76): the answer carries neither 8 status bytes nor a readable "
            "open-receipt field";
        check.errors.push_back("receipt state not proven: no status bytes and no open-receipt field in the answer");
        return check;
    }

    // Reached only when nothing showed an open receipt, no error code was answered and at least
    // one source was readable. Moving this above any of the earlier returns would report a closed
    // receipt without proof.
    check.ok = true;
    check.knownState = DatecsReceiptKnownState::NoOpenReceipt;
    check.severity = DatecsCheckSeverity::Ok;
    check.message = "No open receipt (command 76)";
    return check;
}

std::string formatReceiptStatusReport(const DatecsReceiptStatusCheck& check) {
    std::ostringstream out;
    out << "DATECS receipt status decode\n";
    out << "ok=" << yesNoText(check.ok) << "\n";
    out << "knownState=" << datecsReceiptKnownStateName(check.knownState) << "\n";
    out << "severity=" << clockDriftSeverityName(check.severity) << "\n";
    out << "message=" << check.message << "\n";
    out << "responseDataHex=" << check.responseDataHex << "\n";
    out << "statusBytesHex=" << check.statusBytesHex << "\n";
    out << "rawTextPreview=" << check.rawTextPreview << "\n";
    out << "\n" << warningsAndErrorsText(check.warnings, check.errors);
    return out.str();
}

DatecsPreflightBlocker receiptStatusBlocker() {
    DatecsPreflightBlocker blocker;
    blocker.code = "ReceiptStatusBlocked";
    blocker.messageRu = "Статус чека указывает на блокирующее состояние. Фискальная продажа заблокирована.";
    blocker.messageRo = "Statusul bonului indică o stare blocantă. Vânzarea fiscală este blocată.";
    blocker.messageEn = "Receipt status indicates a blocking condition. Fiscal sale is blocked.";
    blocker.source = "Command76";
    blocker.internalErrorCode = kErrReceiptStatusBlocked;
    return blocker;
}

}  // namespace zlv::device::datecs
