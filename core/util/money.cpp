/*
 * Converts between decimal money text and a signed count of hundredths with integers throughout,
 * so nothing is rounded. Parsing gathers whole and fraction digits into one number and then scales
 * it for the fraction digits that are missing; formatting splits the magnitude at 100.
 */
#include "core/util/money.h"

#include <limits>

namespace zlv::core {

std::optional<std::int64_t> parseCents(std::string_view text) {
    if (text.empty()) return std::nullopt;
    bool negative = false;
    std::size_t i = 0;
    if (text[0] == '-') {
        negative = true;
        i = 1;
    } else if (text[0] == '+') {
        return std::nullopt;
    }
    if (i >= text.size()) return std::nullopt;

    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    std::size_t wholeDigits = 0;
    std::size_t fractionDigits = 0;
    bool seenDot = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            if (seenDot) return std::nullopt;
            seenDot = true;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        if (seenDot) {
            ++fractionDigits;
        } else {
            ++wholeDigits;
        }
        const int digit = c - '0';
        // Tested before multiplying: value * 10 + digit fits exactly when value is at most (kMax -
        // digit) / 10, as the division rounds down.
        if (value > (kMax - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    if (wholeDigits == 0) return std::nullopt;
    if (seenDot && (fractionDigits == 0 || fractionDigits > 2)) return std::nullopt;

    if (negative) value = -value;
    // "12.5" has gathered 125 with one fraction digit, so one more factor of ten gives 1250; "12"
    // needs two. The check above keeps fractionDigits at 2 or less, so the unsigned subtraction
    // cannot wrap.
    for (std::size_t missing = 2 - fractionDigits; missing > 0; --missing) {
        if (value > kMax / 10 || value < -kMax / 10) return std::nullopt;
        value *= 10;
    }
    return value;
}

std::string formatCents(std::int64_t cents) {
    std::string out;
    std::uint64_t magnitude = static_cast<std::uint64_t>(cents);
    if (cents < 0) {
        out.push_back('-');
        // Negating in unsigned arithmetic also covers the smallest int64, whose magnitude does not
        // fit the signed type.
        magnitude = 0 - magnitude;
    }
    out += std::to_string(magnitude / 100);
    const unsigned rest = static_cast<unsigned>(magnitude % 100);
    out.push_back('.');
    out.push_back(static_cast<char>('0' + rest / 10));
    out.push_back(static_cast<char>('0' + rest % 10));
    return out;
}

}  // namespace zlv::core
