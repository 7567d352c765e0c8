#pragma once
// The verdict on one DATECS answer: the device's result code at the start of
// the answer's DATA (0 success, negative an error), or a NAK.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zlv::device::datecs {

enum class DatecsAnswerKind : std::int32_t {
    Ok = 0,
    DeviceError = 1,
    Unparseable = 2,
};

struct DatecsAnswerClassification {
    DatecsAnswerKind kind = DatecsAnswerKind::Unparseable;
    std::int32_t deviceErrorCode = 0;
    bool hasDeviceErrorCode = false;
    std::string previewText;
    std::string detail;
};

struct DeviceErrorCodeParse {
    bool success = false;
    std::int32_t code = 0;
};

// Trimmed, trailing dots removed, then a whole base-10 32-bit integer.
DeviceErrorCodeParse parseDeviceErrorCode(std::string_view text);
std::string formatDeviceErrorText(std::int32_t code);
DatecsAnswerClassification classifyAnswerText(std::string_view previewText, std::string_view answerText);
DatecsAnswerClassification classifyDatecsAnswer(std::span<const std::uint8_t> dataBytes, bool nakReceived);
// Command 56 answering -111016 means the receipt is already closed.
DatecsAnswerClassification describeCloseReceiptAnswer(const DatecsAnswerClassification& classification,
                                                      std::int32_t commandCode);
std::string hexByteRangeText(std::span<const std::uint8_t> bytes);

}  // namespace zlv::device::datecs
