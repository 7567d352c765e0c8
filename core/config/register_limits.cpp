/*
 * Measures texts the way the register's limits count them and checks the receipt settings against
 * those limits. Three measures are in use: characters for the unit, bytes for the password, and
 * only the bytes 0x20 to 0x7F for QR data. The problems are collected in a fixed order, and one
 * bad setting does not stop the later checks.
 */
#include "core/config/register_limits.h"

namespace zlv::core::register_limits {

std::size_t characterCount(std::string_view utf8) {
    std::size_t n = 0;
    for (const char c : utf8) {
        // Every byte but a continuation byte starts a character.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

std::size_t qrDataCapacity(std::int32_t qrSize) {
    // Clamping keeps the size at one or two digits, so the subtraction below cannot go under zero.
    const std::int32_t size = qrSize < 3 ? 3 : qrSize > 10 ? 10 : qrSize;
    const std::size_t sizeField = std::to_string(size).size() + 1;
    // The 2 is "4" and its TAB, the 1 is the TAB after the data, and sizeField is the size's
    // digits and the last TAB. Sizes 3 to 9 leave 213 - 2 - 1 - 2 = 208 bytes, size 10 leaves 207.
    return kRequestDataMaxBytes - 2 - 1 - sizeField;
}

std::size_t qrDataBytes(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b <= 0x7F) ++n;
    }
    return n;
}

std::vector<std::string> receiptSettingProblems(const ReceiptSettings& s, const ReceiptSettingKeys& keys) {
    std::vector<std::string> problems;
    if (s.operatorNumber < kOperatorMin || s.operatorNumber > kOperatorMax) {
        problems.push_back(std::string(keys.operatorNumber) + " must be between " + std::to_string(kOperatorMin) +
                           " and " + std::to_string(kOperatorMax) + ", the register's operator numbers");
    }
    if (!s.operatorPassword.empty()) {
        bool digits = s.operatorPassword.size() <= kPasswordMaxDigits;
        // Once false, digits stays false, so one wrong character or an excess length is enough.
        // The message omits the password itself.
        for (const char c : s.operatorPassword) digits = digits && c >= '0' && c <= '9';
        if (!digits) {
            problems.push_back(std::string(keys.operatorPassword) + " must be 1 to " +
                               std::to_string(kPasswordMaxDigits) + " digits, as the register takes it");
        }
    }
    if (s.tillNumber < kTillMin || s.tillNumber > kTillMax) {
        problems.push_back(std::string(keys.tillNumber) + " must be between " + std::to_string(kTillMin) + " and " +
                           std::to_string(kTillMax) + ", the register's till numbers");
    }
    if (s.defaultDepartment < 0 || s.defaultDepartment > kDepartmentMax) {
        problems.push_back(std::string(keys.defaultDepartment) + " must be between 0 and " +
                           std::to_string(kDepartmentMax) + ", the register's departments");
    }
    // Counted in characters, not bytes: a unit of six Cyrillic letters takes 12 bytes in UTF-8 and
    // still passes. An empty unit passes too.
    if (characterCount(s.defaultUnit) > kUnitMaxLength) {
        problems.push_back(std::string(keys.defaultUnit) + " must be at most " + std::to_string(kUnitMaxLength) +
                           " characters, the longest unit the register takes");
    }
    return problems;
}

}  // namespace zlv::core::register_limits
