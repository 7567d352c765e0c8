/*
 * Turns the data bytes of a register's answer into a kind, an error code and a text for display.
 * classifyDatecsAnswer cuts the first field out of the bytes and hands it to classifyAnswerText,
 * which reads it as a signed number: zero or an empty field counts as success, another number as a
 * device error. Unreadable answers keep the result type's initial kind. describeCloseReceiptAnswer
 * is a separate step applied to a finished classification, where it turns one particular error of
 * the close command into success.
 */
#include "device/datecs/answer_classification.h"

#include <cstdint>
#include <limits>

#include "core/util/text.h"
#include "device/datecs/command_codes.h"
#include "device/datecs/error_codes.h"
#include "device/datecs/hex_text.h"

namespace zlv::device::datecs {

// Reads an optional sign and decimal digits after trimming. Trailing dots are dropped, so "-12."
// gives -12. A rejected text returns the result as constructed.
DeviceErrorCodeParse parseDeviceErrorCode(std::string_view text) {
    DeviceErrorCodeParse result;
    std::string s = core::trimAsciiWhitespace(text);
    while (!s.empty() && s.back() == '.') s.pop_back();
    if (s.empty()) return result;
    std::size_t i = 0;
    bool negative = false;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        i = 1;
    }
    if (i == s.size()) return result;
    std::int64_t value = 0;
    // One above the int32 maximum, so the magnitude of the int32 minimum, 2147483648, still
    // passes; the range check after the sign is applied rejects it when positive.
    constexpr std::int64_t kLimit = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c < '0' || c > '9') return result;
        value = value * 10 + (c - '0');
        // Checked after each digit, so value stays far below the int64 limit however long the text
        // is: "99999999999" is rejected at its tenth digit.
        if (value > kLimit) return result;
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        return result;
    }
    result.success = true;
    result.code = static_cast<std::int32_t>(value);
    return result;
}

std::string formatDeviceErrorText(std::int32_t code) {
    std::string out = "DATECS/device error " + std::to_string(code);
    switch (code) {
        case kErrWrongOperatorPassword: out += " (ERR_OPER_WRONG_PASSWORD)"; break;
        case kErrUnnamedOpenRefusal: out += " (observed DATECS/device error; mnemonic not in protocol catalog)"; break;
        case kErrReceiptAlreadyClosed: out += " (observed DATECS/device error)"; break;
        default: break;
    }
    return out;
}

DatecsAnswerClassification classifyAnswerText(std::string_view previewText, std::string_view answerText) {
    DatecsAnswerClassification c;
    c.previewText = std::string(previewText);
    // Empty text counts as success, so a caller must first rule out a field whose bytes were all
    // unreadable, as classifyDatecsAnswer does.
    if (answerText.empty()) {
        c.kind = DatecsAnswerKind::Ok;
        c.hasDeviceErrorCode = true;
        c.detail = "OK";
        return c;
    }
    const DeviceErrorCodeParse parsed = parseDeviceErrorCode(answerText);
    if (!parsed.success) {
        c.detail = "unparseable response data";
        return c;
    }
    c.hasDeviceErrorCode = true;
    c.deviceErrorCode = parsed.code;
    if (parsed.code != 0) {
        c.kind = DatecsAnswerKind::DeviceError;
        c.detail = formatDeviceErrorText(parsed.code);
    } else {
        c.kind = DatecsAnswerKind::Ok;
        c.detail = "OK";
    }
    return c;
}

DatecsAnswerClassification classifyDatecsAnswer(std::span<const std::uint8_t> dataBytes, bool nakReceived) {
    const std::string preview = printableBytesPreview(std::vector<std::uint8_t>(dataBytes.begin(), dataBytes.end()));
    // A NAK settles the outcome whatever the data says; the bytes only feed the preview, and code
    // 1 is set here, not read from the answer.
    if (nakReceived) {
        DatecsAnswerClassification c;
        c.kind = DatecsAnswerKind::DeviceError;
        c.deviceErrorCode = 1;
        c.hasDeviceErrorCode = true;
        c.previewText = preview;
        c.detail = "Device returned NAK";
        return c;
    }
    std::string answer;
    bool firstFieldHasBytes = false;
    for (const std::uint8_t b : dataBytes) {
        // A tab, line feed or carriage return ends the first field: "0\t15" gives "0", and a
        // leading tab gives an empty field, which counts as success.
        if (b == 0x09 || b == 0x0A || b == 0x0D) break;
        firstFieldHasBytes = true;
        // Unprintable bytes are left out of answer, but firstFieldHasBytes has recorded them,
        // which tells a garbled field from an empty one.
        if (b >= 0x20 && b <= 0x7E) answer.push_back(static_cast<char>(b));
    }
    if (answer.empty() && firstFieldHasBytes) {
        // The device sent a result field, but nothing of it is readable: an
        // answer that proves nothing must not pass for success.
        DatecsAnswerClassification c;
        c.previewText = preview;
        c.detail = "unparseable response data";
        return c;
    }
    return classifyAnswerText(preview, answer);
}

DatecsAnswerClassification describeCloseReceiptAnswer(const DatecsAnswerClassification& classification,
                                                      std::int32_t commandCode) {
    DatecsAnswerClassification c = classification;
    // Only the kind and the text change; deviceErrorCode keeps its value, so a caller can still
    // see what the device answered. For other commands the same code remains an error.
    if (commandCode == kCmdCloseFiscalReceipt && c.hasDeviceErrorCode &&
        c.deviceErrorCode == kErrReceiptAlreadyClosed) {
        c.kind = DatecsAnswerKind::Ok;
        c.detail = "ERR_R_CLOSED_BON (receipt is closed)";
    }
    return c;
}

std::string hexByteRangeText(std::span<const std::uint8_t> bytes) { return hexBytesText(bytes.data(), bytes.size()); }

}  // namespace zlv::device::datecs
