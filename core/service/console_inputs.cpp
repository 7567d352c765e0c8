/*
 * Reads what was typed into the console and either rejects it or brings it to one spelling, and
 * formats amounts, tax groups and status bytes for display. The money and quantity checks go
 * through normalizeDecimalText before they parse, so they agree on blanks, signs and the decimal
 * comma. Failed input is reported by an empty optional or false, without a reason.
 */
#include "core/service/console_inputs.h"

#include <cstdio>

#include "core/checks/device_parameters.h"
#include "core/checks/vat_group_texts.h"
#include "core/planning/sale_lines.h"
#include "core/util/money.h"
#include "core/util/text.h"
#include "ui/text_catalog.h"
#include "ui/text_format.h"

namespace zlv::app {

std::string trimSpaces(std::string_view text) { return core::trimAsciiWhitespace(text); }

bool isNonBlank(std::string_view text) { return !trimSpaces(text).empty(); }

bool parseWholeNumberText(std::string_view text, std::int32_t& out) { return core::parseTrimmedWholeInt(text, out); }

bool parseSmallCount(std::string_view text) {
    std::int32_t v = 0;
    return parseWholeNumberText(text, v) && v >= 0 && v <= 99;
}

// " -1,5 " becomes "-1.5", while ".5" and "5." pass as they are. "." is refused for want of a
// digit and "1.2.3" for its second separator.
std::optional<std::string> normalizeDecimalText(std::string_view text) {
    std::string t = trimSpaces(text);
    if (t.empty()) return std::nullopt;
    std::string sign;
    // The sign is set aside so that the loop sees digits and separators only; a second sign, as in
    // "+-1", then fails there like any other wrong character.
    if (t[0] == '+' || t[0] == '-') {
        sign = t.substr(0, 1);
        t.erase(0, 1);
        if (t.empty()) return std::nullopt;
    }
    int digits = 0, separators = 0;
    for (char& c : t) {
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.' || c == ',') {
            ++separators;
            c = '.';
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0 || separators > 1) return std::nullopt;
    return sign + t;
}

std::optional<std::string> normalizeMoneyText(std::string_view text) {
    const auto d = normalizeDecimalText(text);
    if (!d) return std::nullopt;
    const std::size_t dot = d->rfind('.');
    // Decimals are counted before the parse, so "1,234" is refused for its third decimal, while
    // "1,2" goes on and comes back as "1.20".
    if (dot != std::string::npos && d->size() - dot - 1 > 2) return std::nullopt;
    const auto cents = core::parseCents(*d);
    if (!cents) return std::nullopt;
    return core::formatCents(*cents);
}

bool isPositiveMoneyText(std::string_view text) {
    const auto d = normalizeDecimalText(text);
    if (!d) return false;
    const auto cents = core::parseCents(*d);
    return cents && *cents > 0;
}

bool isMoneyTextAbove(std::string_view text, std::int64_t max) {
    const auto d = normalizeDecimalText(text);
    // Unreadable text also answers false, so false alone does not prove that the amount fits.
    if (!d) return false;
    const auto cents = core::parseCents(*d);
    return cents && *cents > max;
}

bool isValidQuantityText(std::string_view text) {
    const auto d = normalizeDecimalText(text);
    return d && core::parseQuantity(*d);
}

std::string hexStatusBytes(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    for (const std::uint8_t b : bytes) {
        // Two hex digits and the closing zero take three of the four bytes. The values 1 and 255
        // give "01 FF".
        char buf[4];
        std::snprintf(buf, sizeof buf, "%02X", b);
        if (!out.empty()) out += ' ';
        out += buf;
    }
    return out;
}

std::vector<VatGroupChoice> allVatGroupLetters() {
    std::vector<VatGroupChoice> out;
    // rateKnown stays false, so vatGroupChoiceText shows the bare letter for these choices, except
    // for G, which it recognises by its letter.
    for (char c = 'A'; c <= 'G'; ++c) out.push_back({std::string(1, c), 0, false, false});
    return out;
}

std::vector<std::pair<std::int32_t, std::string>> dp05lVatGroups(std::string_view model) {
    if (!core::isDp05lModel(model)) return {};
    // The index jumps from 3 to 6 at G, so a position in this list cannot stand in for the index.
    return {{0, "A"}, {1, "B"}, {2, "C"}, {3, "D"}, {6, "G"}};
}

std::u16string formatConsoleAmount(std::string_view amount, std::string_view language) {
    std::u16string out = core::decodeUtf8(amount);
    if (language != "en") {
        for (char16_t& c : out) {
            if (c == u'.') c = u',';
        }
    }
    return out;
}

std::u16string vatGroupChoiceText(const VatGroupChoice& choice, std::string_view language) {
    const std::u16string letter = core::decodeUtf8(choice.letter);
    // G shares the wording of choices flagged noVat even when the flag is unset. This comes before
    // the rateKnown test, so a known percentage is not shown for it.
    if (choice.noVat || choice.letter == "G") return letter + u" \u2014 " + ui::uiText(427, language);
    if (choice.rateKnown) {
        return ui::formatNamedPlaceholders(
            ui::uiText(426, language),
            {{u"letter", letter}, {u"percent", core::decodeUtf8(std::to_string(choice.percent))}});
    }
    return letter;
}

}  // namespace zlv::app
