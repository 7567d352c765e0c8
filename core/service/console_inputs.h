#pragma once
// The checks and canonical forms of the service console's input texts
// (decimal, money, quantity and department) and the VAT group choices with
// their display texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zlv::app {

struct VatGroupChoice {
    std::string letter;  // A to G
    std::int32_t percent = 0;
    bool noVat = false;
    bool rateKnown = false;
};

std::string trimSpaces(std::string_view text);
bool isNonBlank(std::string_view text);
// A whole number 0 to 99 (a department).
bool parseSmallCount(std::string_view text);
bool parseWholeNumberText(std::string_view text, std::int32_t& out);
// Trimmed, an optional sign, digits with at most one '.' or ',' (as '.').
std::optional<std::string> normalizeDecimalText(std::string_view text);
// normalizeDecimalText with at most two decimals, in formatCents form.
std::optional<std::string> normalizeMoneyText(std::string_view text);
bool isPositiveMoneyText(std::string_view text);
// A positive amount (as isPositiveMoneyText reads it) above max hundredths:
// more than the register takes in that field.
bool isMoneyTextAbove(std::string_view text, std::int64_t max);
bool isValidQuantityText(std::string_view text);
std::string hexStatusBytes(const std::vector<std::uint8_t>& bytes);
std::vector<VatGroupChoice> allVatGroupLetters();
// (valVat index, letter) of a DP-05L; empty for other models.
std::vector<std::pair<std::int32_t, std::string>> dp05lVatGroups(std::string_view model);
// The amount with a decimal comma unless the language is exactly "en".
std::u16string formatConsoleAmount(std::string_view amount, std::string_view language);
std::u16string vatGroupChoiceText(const VatGroupChoice& choice, std::string_view language);

}  // namespace zlv::app
