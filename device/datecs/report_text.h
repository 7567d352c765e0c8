#pragma once
// Small text pieces shared by the DATECS reports: yes/no flags, bare hex
// numbers, "- " lists, zero-padded numbers and the stand-in for the request
// bytes of command 48.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zlv::device::datecs {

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

}  // namespace zlv::device::datecs
