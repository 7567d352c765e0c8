#pragma once
// Small text pieces shared by the DATECS reports: yes/no flags, bare hex
// numbers, "- " lists, zero-padded numbers, the stand-in for the request
// bytes of command 48 and a check's message in three languages.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zlv::device::datecs {

// Shown in reports instead of the bytes of a command 48 request, which carry
// the operator password.
inline constexpr const char* kRedactedCmd48Request = "<redacted-cmd48-request>";

// "yes" or "no".
const char* yesNoText(bool value);

// The value in hexadecimal without leading zeros ("0" for zero).
std::string hexNumberText(std::uint32_t value, bool upperCase);

// One line "- " + item per item, or the single line "- none"; each line ends
// with LF.
std::string dashListText(const std::vector<std::string>& items);

// "Warnings:" and "Errors:", each followed by its dash list, a blank line
// between the two.
std::string warningsAndErrorsText(const std::vector<std::string>& warnings, const std::vector<std::string>& errors);

// The value in decimal, zero-padded to at least width digits.
std::string zeroPaddedText(std::int32_t value, int width);

// Request bytes as a report shows them: hexBytesText, or, when redact is set
// and there are bytes at all, "<redacted-cmd48-request>" (command 48 carries
// the operator password).
std::string requestBytesText(bool redact, const std::vector<std::uint8_t>& bytes);

// A check's message and recommended action, in Russian, Romanian and English.
struct TrilingualMessageTexts {
    const char* messageRu;
    const char* messageRo;
    const char* messageEn;
    const char* actionRu;
    const char* actionRo;
    const char* actionEn;
};

// Sets a record's messageRu/Ro/En and recommendedActionRu/Ro/En.
template <typename Record>
void setMessageTexts(Record& record, const TrilingualMessageTexts& texts) {
    record.messageRu = texts.messageRu;
    record.messageRo = texts.messageRo;
    record.messageEn = texts.messageEn;
    record.recommendedActionRu = texts.actionRu;
    record.recommendedActionRo = texts.actionRo;
    record.recommendedActionEn = texts.actionEn;
}

}  // namespace zlv::device::datecs
