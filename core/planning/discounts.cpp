/*
 * Reads discount codes and values, computes corrected amounts and writes corrections into request
 * payloads. A legacy code becomes a type, the type decides which limit a value has to meet, and
 * the same type then drives the arithmetic and the payload text. Values arrive as text and are
 * parsed afresh by each check, as hundredths, so 10 percent is 1000. Nothing here keeps state
 * between calls.
 */
#include "core/planning/discounts.h"

#include <charconv>

#include "core/config/register_limits.h"
#include "core/planning/sale_lines.h"
#include "core/util/money.h"

namespace zlv::core {

bool DatecsDiscountType::acceptsValue(std::string_view value) const {
    const auto cents = parseCents(value);
    if (!cents || *cents < 1) return false;
    return !percent || *cents <= register_limits::kPercentMax;
}

std::optional<DatecsDiscountType> discountTypeFromCode(std::string_view code) {
    // std::from_chars accepts a leading minus, so without this test "-0" would pass as code 0. An
    // empty code, or one too large for 32 bits, fails the conversion below.
    if (!isDigitsOnly(code)) return std::nullopt;
    std::int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(code.data(), code.data() + code.size(), value);
    if (ec != std::errc{} || ptr != code.data() + code.size()) return std::nullopt;
    switch (value) {
        // The register's type is the legacy code plus one: 0 gives "1", 1 gives "2", 2 gives "3"
        // and 3 gives "4".
        case 0: return makeDatecsDiscountType(true, true);
        case 1: return makeDatecsDiscountType(false, true);
        case 2: return makeDatecsDiscountType(true, false);
        case 3: return makeDatecsDiscountType(false, false);
        default: return std::nullopt;
    }
}

DatecsDiscountType makeDatecsDiscountType(bool surcharge, bool percent) {
    if (percent) return DatecsDiscountType{surcharge ? "1" : "2", surcharge, true};
    return DatecsDiscountType{surcharge ? "3" : "4", surcharge, false};
}

bool validateDiscountValue(const DatecsDiscountType& type, std::string_view value, std::int32_t lineNumber,
                           std::int32_t lineIndex, std::vector<PlanMessage>& errors) {
    const auto cents = parseCents(value);
    // A positive value can still fail, but only as a percentage, and that has its own message;
    // unreadable, zero and negative values fall through to the common one.
    if (cents && *cents > 0) {
        if (!type.percent || *cents <= register_limits::kPercentMax) return true;
        errors.push_back(PlanMessage{"percentage discount must be from 0.01 through " +
                                         formatCents(register_limits::kPercentMax) + " at line " +
                                         std::to_string(lineNumber),
                                     lineIndex});
        return false;
    }
    errors.push_back(PlanMessage{"discount value must be positive at line " + std::to_string(lineNumber), lineIndex});
    return false;
}

std::optional<std::int64_t> applyDiscountToAmount(std::int64_t amount, const DatecsDiscountType& type,
                                                  std::string_view value) {
    const auto cents = parseCents(value);
    if (!cents) return std::nullopt;
    std::int64_t change = 0;
    if (type.percent) {
        if (*cents < 1 || *cents > register_limits::kPercentMax) return std::nullopt;
        std::int64_t product = 0;
        if (__builtin_mul_overflow(amount, *cents, &product)) return std::nullopt;
        // Adding half the divisor rounds to the nearest cent, halves up, for amounts of zero or
        // more. 10 percent off 1999: 1999 * 1000 + 5000 = 2004000, divided by 10000 is 200,
        // leaving 1799.
        if (__builtin_add_overflow(product, std::int64_t{5000}, &product)) return std::nullopt;
        change = product / 10000;
    } else {
        if (*cents <= 0) return std::nullopt;
        change = *cents;
    }
    // Only overflow is refused here. A discount larger than the amount gives a negative result,
    // such as 300 - 500 = -200, which the caller has to judge.
    std::int64_t result = 0;
    const bool overflow = type.surcharge ? __builtin_add_overflow(amount, change, &result)
                                         : __builtin_sub_overflow(amount, change, &result);
    if (overflow) return std::nullopt;
    return result;
}

std::string subtotalPayload(std::string_view typeText, std::string_view valueText) {
    std::string p = "0\t0\t";
    p += typeText;
    p += '\t';
    p += valueText;
    p += '\t';
    return p;
}

bool foldItemDiscountIntoSalePayload(std::string& payload, const DatecsDiscountType& type, std::string_view value) {
    // As splitting into fields, replacing fields 5 and 6 and joining them
    // again would (every field followed by a TAB, so the text after the last
    // TAB gains one), in one pass over the payload.
    std::size_t tabs[6];
    std::size_t found = 0;
    for (std::size_t at = payload.find('\t'); at != std::string::npos && found < 6; at = payload.find('\t', at + 1)) {
        tabs[found++] = at;
    }
    // Five TABs are enough, since the sixth field may end without one. The payload is unchanged
    // when false is returned.
    if (found < 5) return false;  // fewer than six fields
    std::string out;
    const std::size_t rest = found == 6 ? payload.size() - tabs[5] : 0;
    out.reserve(tabs[3] + 1 + type.text.size() + 1 + value.size() + 1 + rest + 1);
    out.append(payload, 0, tabs[3] + 1);
    out += type.text;
    out += '\t';
    out += value;
    out += '\t';
    // With a sixth TAB, the fields after it are kept: fields a to g with type "2" and value "5.00"
    // become a, b, c, d, 2, 5.00, g, each followed by a TAB. Without it, the value is the last
    // field.
    if (found == 6) {
        out.append(payload, tabs[5] + 1, std::string::npos);
        out += '\t';
    }
    payload = std::move(out);
    return true;
}

}  // namespace zlv::core
