#pragma once
// What the DATECS register takes in the fields of the commands this program
// sends, one named value per limit. The planner refuses a job that would
// break one of them before anything is sent, and the settings checks refuse
// a setting that every receipt would carry, so that no receipt is refused
// halfway through. Unless a line says otherwise, a figure is the one in the
// maker's programmer's manual for the X series (version 2.02, 2019).
// Amounts are in hundredths, quantities in thousandths, lengths in
// characters of the register's code page (one per letter).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zlv::core::register_limits {

// Command 48, opening a fiscal receipt.
inline constexpr std::int32_t kOperatorMin = 1;  // operator 1..30
inline constexpr std::int32_t kOperatorMax = 30;
inline constexpr std::size_t kPasswordMaxDigits = 8;  // password: 1..8 digits
inline constexpr std::int32_t kTillMin = 1;           // till 1..99999
inline constexpr std::int32_t kTillMax = 99999;

// Command 49, a sale.
inline constexpr std::size_t kItemNameMaxLength = 72;       // name: 1..72 characters
inline constexpr std::int32_t kTaxCodeMax = 8;              // tax code '1'..'8' (groups A..H), one digit
inline constexpr std::int64_t kPriceMax = 999999999;        // price 9999999.99 ('-' only for a void line)
inline constexpr std::int32_t kQuantityFractionDigits = 3;  // quantity: at most 3 decimals
inline constexpr std::int64_t kQuantityMax = 999999999;     // quantity 999999.999, in thousandths
inline constexpr std::int64_t kSaleTotalMax = 999999999;    // price x quantity up to 9999999.99
inline constexpr std::int32_t kDepartmentMax = 99;          // department 0..99 (0: none)
inline constexpr std::size_t kUnitMaxLength = 6;            // unit: 1..6 characters when sent
inline constexpr std::int64_t kPercentMax = 9999;           // discount or surcharge 0.01..99.99 %
// Also the older protocol descriptions: percentages within -99.00 %..99.00 %
// of the amount (here: up to 99.99, the X series' figure).
inline constexpr std::int64_t kItemCorrectionMax = 999999999;  // 49: sum 0.01..9999999.99

// Command 51, a subtotal with a correction of the total.
inline constexpr std::int64_t kSubtotalCorrectionMax = 2147483647;  // sum 0.01..21474836.47

// Command 53, a payment.
inline constexpr std::int32_t kPaymentModeMax = 5;      // mode 0..5 (6, foreign currency, has another syntax)
inline constexpr std::int64_t kPaymentMax = 999999999;  // amount 0.00..9999999.99

// Command 70, cash in and out: the same amount field as a payment's (the
// manual gives no other figure for it).
inline constexpr std::int64_t kCashAmountMax = 999999999;

// Commands 54 (fiscal text) and 42 (non-fiscal text): 0..(print columns - 2)
// characters.
inline constexpr std::int32_t kFreeTextMargin = 2;
inline constexpr std::int32_t freeTextLength(std::int32_t printColumns) { return printColumns - kFreeTextMargin; }

// Any request: 0..213 data bytes from the host ("0-213 bytes for Host to
// fiscal printer").
inline constexpr std::size_t kRequestDataMaxBytes = 213;

// Command 84, the advertising QR code: the request is "4", TAB, the data,
// TAB, the size, TAB. The data the setting can hold at a size (3..10) within
// the request limit; the data counts only its bytes 0x20..0x7F (the others
// are never sent).
std::size_t qrDataCapacity(std::int32_t qrSize);
std::size_t qrDataBytes(std::string_view text);

// Commands 35 and 47, the customer display: 20 characters a line.
inline constexpr std::size_t kDisplayLineMaxLength = 20;

// The number of characters the register prints for a UTF-8 text: one per
// code point (a letter outside the code page arrives as one "?").
std::size_t characterCount(std::string_view utf8);

// The settings that every receipt carries, checked against the limits
// above; one message per value out of range (the password is never shown).
// An empty password stands for the operator number and passes.
struct ReceiptSettings {
    std::int32_t operatorNumber = 1;
    std::string_view operatorPassword;
    std::int32_t tillNumber = 1;
    std::int32_t defaultDepartment = 0;
    std::string_view defaultUnit;
};
// The keys the messages name, as the file being read spells them: the flat
// configuration file's by default.
struct ReceiptSettingKeys {
    std::string_view operatorNumber = "datecsOperatorNo";
    std::string_view operatorPassword = "datecsOperatorPassword";
    std::string_view tillNumber = "datecsTillNumber";
    std::string_view defaultDepartment = "datecsDefaultDepartment";
    std::string_view defaultUnit = "datecsDefaultUnit";
};
// The settings file's spelling (Zelvane.ini).
inline constexpr ReceiptSettingKeys kSettingsFileReceiptKeys{
    "datecsOperatorNumber", "datecsOperatorPassword", "datecsTillNumber", "datecsDefaultDepartment", "defaultUnit"};
std::vector<std::string> receiptSettingProblems(const ReceiptSettings& settings, const ReceiptSettingKeys& keys = {});

}  // namespace zlv::core::register_limits
