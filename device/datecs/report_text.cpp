/*
 * Builds the small text pieces that the reports share; each function depends on its arguments
 * alone.
 */
#include "device/datecs/report_text.h"

#include <cstdio>

#include "device/datecs/hex_text.h"

namespace zlv::device::datecs {

const char* yesNoText(bool value) { return value ? "yes" : "no"; }

std::string hexNumberText(std::uint32_t value, bool upperCase) {
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    // The loop below would give an empty string for zero.
    if (value == 0) return "0";
    std::string out;
    while (value != 0) {
        // Digits come out lowest first, so each goes to the front: 0x1F yields "F", then "1F".
        out.insert(out.begin(), digits[value & 0x0F]);
        value >>= 4;
    }
    return out;
}

std::string dashListText(const std::vector<std::string>& items) {
    if (items.empty()) return "- none\n";
    std::string out;
    for (const auto& item : items) out += "- " + item + "\n";
    return out;
}

std::string warningsAndErrorsText(const std::vector<std::string>& warnings, const std::vector<std::string>& errors) {
    return "Warnings:\n" + dashListText(warnings) + "\nErrors:\n" + dashListText(errors);
}

// A minus sign counts towards the width: -5 at width 3 gives "-05".
std::string zeroPaddedText(std::int32_t value, int width) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%0*d", width, static_cast<int>(value));
    return buf;
}

std::string requestBytesText(bool redact, const std::vector<std::uint8_t>& bytes) {
    // An empty request has nothing to hide, so the placeholder never suggests that bytes were
    // there.
    if (redact && !bytes.empty()) return kRedactedCmd48Request;
    return hexBytesText(bytes);
}

}  // namespace zlv::device::datecs
