/*
 * Turns the texts of one sale into exact integers, checks them and builds the TAB-separated
 * payload for the register. A price becomes hundredths and a quantity becomes an integer with a
 * count of fraction digits, so the line total is computed without floating point. The form of a
 * sale is checked before its limits, because the limit checks need the parsed numbers. A one-sale
 * plan gets its steps after these checks, and only when no error was recorded. Another group of
 * functions works on a finished payload, to choose another unit when the register reports that one
 * is required.
 */
#include "core/planning/sale_lines.h"

#include <charconv>
#include <cstring>
#include <limits>

#include "core/config/register_limits.h"
#include "core/util/money.h"
#include "core/util/text.h"
#include "device/datecs/command_codes.h"
#include "device/datecs/error_codes.h"

namespace zlv::core {

namespace {

constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();

// The most negative 64-bit value has no positive counterpart, so a caller must keep it out;
// saleLineTotal refuses it first.
std::int64_t magnitude(std::int64_t v) { return v < 0 ? -v : v; }

}  // namespace

// Collects all digits into one integer and counts those after the point: "1.250" gives value 1250
// with fractionDigits 3, and "-2" gives value 2 with the negative flag set. Nothing is trimmed, so
// a blank refuses the text.
std::optional<QuantityValue> readQuantity(std::string_view text) {
    QuantityValue q;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        q.negative = true;
        ++i;
    }
    std::size_t whole = 0;
    std::int32_t fraction = 0;
    bool point = false;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            // Refuses a second point, and a point with no digit before it, such as ".5".
            if (point || whole == 0) return std::nullopt;
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        if (point) {
            // Zeros count too: "1.0000000" is refused for its seventh digit.
            if (++fraction > 6) return std::nullopt;
        } else {
            ++whole;
        }
        const int digit = c - '0';
        // Tested before the multiplication, since signed overflow is undefined: value * 10 + digit
        // fits exactly when value is at most (kMax64 - digit) / 10.
        if (value > (kMax64 - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    // An empty text or a lone "-" ends here.
    if (whole == 0) return std::nullopt;
    if (point && fraction == 0) return std::nullopt;
    q.value = value;
    q.fractionDigits = fraction;
    return q;
}

bool parseQuantity(std::string_view text) {
    const auto q = readQuantity(text);
    // Zero in any spelling, such as "0.000", has value 0 and is refused; "-0" is refused for its
    // sign.
    return q && !q->negative && q->value > 0;
}

std::optional<std::int64_t> saleLineTotal(std::string_view priceText, std::string_view quantityText) {
    const auto price = parseCents(priceText);
    if (!price) return std::nullopt;
    const auto q = readQuantity(quantityText);
    if (!q) return std::nullopt;
    return saleLineTotal(*price, *q);
}

// Multiplies the magnitudes and applies the sign last, so halves round the same way on both sides
// of zero: 5 hundredths times 0.5 gives (5 * 5 + 5) / 10 = 3, and -5 hundredths gives -3.
// quantity.value must not be negative, as its sign lives in the flag.
std::optional<std::int64_t> saleLineTotal(std::int64_t priceCents, const QuantityValue& quantity) {
    if (priceCents == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
    std::int64_t d = 1;
    // d is ten to the power of fractionDigits; the six digits readQuantity allows keep it at one
    // million or less.
    for (std::int32_t k = 0; k < quantity.fractionDigits; ++k) d *= 10;
    const std::int64_t p = magnitude(priceCents);
    const std::int64_t absQ = quantity.value;
    // This is the test p * absQ + d / 2 <= kMax64 written as a division, so that it cannot
    // overflow itself. A zero quantity skips it, as it would divide by zero.
    if (absQ != 0 && (kMax64 - d / 2) / absQ < p) return std::nullopt;
    const std::int64_t mag = (p * absQ + d / 2) / d;
    const bool negative = (priceCents < 0) != quantity.negative;
    return negative ? -mag : mag;
}

std::optional<std::string_view> taxGroupCode(std::string_view text) {
    static constexpr std::string_view kLetterCodes = "1234567";
    const std::string_view t = trimmedAsciiWhitespace(text);
    if (t.empty()) return std::nullopt;
    if (t.size() == 1) {
        const char c = t[0];
        // The letter's distance from 'A' is the position of its code: 'C' is at 2 and gives "3".
        if (c >= 'A' && c <= 'G') return kLetterCodes.substr(static_cast<std::size_t>(c - 'A'), 1);
        if (c >= 'a' && c <= 'g') return kLetterCodes.substr(static_cast<std::size_t>(c - 'a'), 1);
    }
    // A numeric code is one the register has: a single digit 1 to 8.
    if (t.size() == 1 && t[0] >= '1' && t[0] <= static_cast<char>('0' + register_limits::kTaxCodeMax)) return t;
    return std::nullopt;
}

// Scales the integer to three fraction digits: "1.250000" goes from 1250000 to 1250, and "2" goes
// from 2 to 2000. The sign is not carried over.
std::optional<std::int64_t> quantityThousandths(const QuantityValue& quantity) {
    std::int64_t value = quantity.value;
    std::int32_t digits = quantity.fractionDigits;
    // Trailing zeros are not sent (saleQuantityText), so they do not count.
    while (digits > register_limits::kQuantityFractionDigits && value % 10 == 0) {
        value /= 10;
        --digits;
    }
    // Too many digits at this point means a non-zero digit beyond the last place the register
    // takes, as in "1.2345".
    if (digits > register_limits::kQuantityFractionDigits) return std::nullopt;
    for (; digits < register_limits::kQuantityFractionDigits; ++digits) {
        // Stops before the multiplication could overflow. The number returned here is not scaled
        // to thousandths, so it serves for the limit check and not as a quantity.
        if (value > register_limits::kQuantityMax) return value;  // past the limit anyway
        value *= 10;
    }
    return value;
}

// The quantity and total tests are chained, so at most one of their messages appears: a quantity
// over its own limit is not reported a second time through the total.
std::vector<std::string> saleLimitProblems(std::string_view name, std::int64_t priceCents,
                                           const QuantityValue& quantity, std::int64_t lineTotal,
                                           std::string_view unit) {
    namespace lim = register_limits;
    std::vector<std::string> problems;
    // A text has no more characters than bytes: only a long one is counted.
    if (name.size() > lim::kItemNameMaxLength && lim::characterCount(name) > lim::kItemNameMaxLength) {
        problems.push_back("sale item name must be at most " + std::to_string(lim::kItemNameMaxLength) + " characters");
    }
    // Comparing with both bounds needs no magnitude, so the most negative value is handled too.
    if (priceCents > lim::kPriceMax || priceCents < -lim::kPriceMax) {
        problems.push_back("sale item price must be at most " + formatCents(lim::kPriceMax));
    }
    const std::optional<std::int64_t> thousandths = quantityThousandths(quantity);
    if (!thousandths) {
        problems.push_back("sale item quantity must have at most " + std::to_string(lim::kQuantityFractionDigits) +
                           " decimals");
    } else if (*thousandths > lim::kQuantityMax) {
        problems.emplace_back("sale item quantity must be at most 999999.999");
    } else if (lineTotal > lim::kSaleTotalMax || lineTotal < -lim::kSaleTotalMax) {
        problems.push_back("sale item price x quantity must be at most " + formatCents(lim::kSaleTotalMax));
    }
    // Trimming can only shorten the unit, so a raw byte count within the limit already settles the
    // question.
    if (unit.size() > lim::kUnitMaxLength && lim::characterCount(trimmedAsciiWhitespace(unit)) > lim::kUnitMaxLength) {
        problems.push_back("sale item unit must be at most " + std::to_string(lim::kUnitMaxLength) + " characters");
    }
    return problems;
}

std::optional<std::string> checkTaxGroup(std::string_view text) {
    const std::optional<std::string_view> code = taxGroupCode(text);
    if (!code) return std::nullopt;
    // The copy frees the result from the lifetime of text.
    return std::string(*code);
}

namespace {

// saleQuantityText as a view into quantity (or a constant).
std::string_view saleQuantityView(std::string_view quantity) {
    std::string_view t = trimmedAsciiWhitespace(quantity);
    if (t.empty()) return "1";
    // Zeros are dropped only when there is a point: "2.500" becomes "2.5" and "2.000" becomes "2",
    // while "100" stays as it is.
    if (t.find('.') != std::string_view::npos) {
        while (!t.empty() && t.back() == '0') t.remove_suffix(1);
        if (!t.empty() && t.back() == '.') t.remove_suffix(1);
        // Reached by a text of a point and zeros alone, such as ".00", which then counts as an
        // empty quantity.
        if (t.empty()) return "1";
    }
    return t;
}

// The value's decimal digits, written into buffer.
std::string_view decimalDigits(std::int32_t value, char (&buffer)[12]) {
    // The longest value, -2147483648, takes 11 characters, so the conversion always fits and its
    // error code is not needed. to_chars writes no terminator, and the view lasts only as long as
    // buffer.
    const char* const end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string_view(buffer, static_cast<std::size_t>(end - buffer));
}

}  // namespace

std::string saleQuantityText(std::string_view quantity) { return std::string(saleQuantityView(quantity)); }

std::string buildSalePayload(const SaleItemSpec& spec, const PrintPlanOptions& options) {
    return buildSalePayload(SaleItemView{spec.name, spec.taxGroup, spec.price, spec.quantity, spec.department,
                                         spec.unit, spec.discountType, spec.discountValue},
                            options);
}

// Refuses nothing: an unknown tax group gives an empty field and an empty price gives "0.00", so
// checks belong before this call. Name "Tea", group "B", price "1.50", quantity "2.000" and
// department 1 give the fields "Tea", "2", "1.50", "2", two empty discount fields, "1" and an
// empty unit.
std::string buildSalePayload(const SaleItemView& spec, const PrintPlanOptions& options) {
    // A discount type without a value, or the reverse, leaves both fields empty; they still take
    // their places so that the department and unit do not shift.
    const bool withDiscount = !spec.discountType.empty() && !spec.discountValue.empty();
    const std::optional<std::string_view> taxCode = taxGroupCode(spec.taxGroup);
    const std::string_view quantity = saleQuantityView(spec.quantity);
    // Must stay alive until the fields are copied, because department points into it.
    char departmentDigits[12];
    const std::string_view department =
        decimalDigits(spec.department ? *spec.department : options.defaultDepartment, departmentDigits);
    const std::string_view unit = trimmedAsciiWhitespace(spec.unit);
    const std::string_view price = spec.price.empty() ? std::string_view("0.00") : spec.price;
    const std::string_view discountType = withDiscount ? spec.discountType : std::string_view();
    const std::string_view discountValue = withDiscount ? spec.discountValue : std::string_view();
    const std::string_view fields[] = {
        spec.name, taxCode ? *taxCode : std::string_view(), price, quantity, discountType, discountValue, department,
        unit};
    std::size_t size = 0;
    for (const std::string_view f : fields) size += f.size() + 1;
    // The size counts one TAB per field, and filling the string with TABs leaves only the field
    // texts to copy.
    std::string out(size, '\t');
    char* at = out.data();
    for (const std::string_view f : fields) {
        // An empty view may hold a null pointer, which memcpy must not receive even for zero
        // bytes.
        if (!f.empty()) std::memcpy(at, f.data(), f.size());
        at += f.size() + 1;  // the TAB is already there
    }
    return out;
}

// A payload that ends in a TAB yields a last empty field, so two terminated texts give three
// entries. An empty payload gives one empty field.
std::vector<std::string> splitPayloadFields(std::string_view payload) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = payload.find('\t', start);
        if (tab == std::string_view::npos) {
            fields.emplace_back(payload.substr(start));
            return fields;
        }
        fields.emplace_back(payload.substr(start, tab - start));
        start = tab + 1;
    }
}

std::string joinPayloadFields(const std::vector<std::string>& fields) {
    std::string out;
    for (const std::string& f : fields) {
        out += f;
        out += '\t';
    }
    return out;
}

std::string salePayloadField(std::string_view payload) {
    const std::vector<std::string> fields = splitPayloadFields(payload);
    if (fields.size() < 8) return {};
    return trimAsciiWhitespace(fields[7]);
}

std::string setSalePayloadUnit(std::string_view payload, std::string_view unit) {
    std::vector<std::string> fields = splitPayloadFields(payload);
    while (fields.size() < 8) fields.emplace_back();
    fields[7] = std::string(unit);
    return joinPayloadFields(fields);
}

// The order is the order of trial. The second unit is compared with the trimmed first, so " kg "
// and "kg" give one candidate.
std::vector<std::string> saleUnitCandidates(std::string_view first, std::string_view second) {
    std::vector<std::string> out;
    const std::string a = trimAsciiWhitespace(first);
    if (!a.empty()) out.push_back(a);
    if (!second.empty() && (out.empty() || second != out.front())) out.emplace_back(second);
    return out;
}

// attempt counts from zero: with "kg" and "pcs", attempt 0 gives "kg", 1 gives "pcs" and 2 gives
// nothing, which ends the retries.
std::optional<std::string> nextSaleUnitCandidate(std::string_view payload, std::int64_t deviceErrorCode,
                                                 std::string_view first, std::string_view second,
                                                 std::int32_t attempt) {
    if (deviceErrorCode != device::datecs::kErrUnitRequired || attempt < 0) return std::nullopt;
    // A retry has to pass a payload whose unit is still empty; one with a candidate already filled
    // in stops the search here.
    if (!salePayloadField(payload).empty()) return std::nullopt;
    const std::vector<std::string> candidates = saleUnitCandidates(first, second);
    if (static_cast<std::size_t>(attempt) >= candidates.size()) return std::nullopt;
    return candidates[static_cast<std::size_t>(attempt)];
}

// Writes the options as they are, without checking them. The index -1 ties the step to no job
// line.
void planOpenFiscalReceiptStep(DatecsPlanBuild& build, const PrintPlanOptions& options) {
    std::string payload = std::to_string(options.operatorNumber);
    payload += '\t';
    payload += options.operatorPassword;
    payload += '\t';
    payload += std::to_string(options.tillNumber);
    payload += '\t';
    build.steps.emplace_back(device::datecs::kCmdOpenFiscalReceipt, std::move(payload), std::string(), -1,
                             DatecsPlanStepKind::OpenFiscalReceipt, "Open fiscal receipt");
}

// Errors in the form are collected instead of stopping at the first, so one call reports them all.
DatecsPrintPlan planSaleItemStep(const SaleItemSpec& spec, bool openReceiptFirst, const PrintPlanOptions& options) {
    DatecsPlanBuild build;
    if (trimAsciiWhitespace(spec.name).empty()) addPlanError(build, "sale item requires a product name", -1);
    if (!checkTaxGroup(spec.taxGroup)) addPlanError(build, "sale item tax is missing or invalid", -1);
    const auto price = parseCents(spec.price);
    if (!price || *price == 0) {
        addPlanError(build, "sale item price must be a non-zero decimal with at most two fraction digits", -1);
    }
    const std::optional<QuantityValue> quantity = readQuantity(spec.quantity);
    if (!quantity || quantity->negative || quantity->value <= 0) {
        addPlanError(build, "sale item quantity must be a positive decimal with at most six fraction digits", -1);
    }
    if (spec.department && (*spec.department < 0 || *spec.department > register_limits::kDepartmentMax)) {
        addPlanError(build, "sale item department must be an integer 0..99", -1);
    }
    // price and quantity are certain to hold values only when no error was recorded, so the
    // dereferences below depend on this test.
    if (build.errors.empty()) {
        const std::optional<std::int64_t> total = saleLineTotal(*price, *quantity);
        if (!total) addPlanError(build, "sale item total cannot be represented exactly", -1);
        // When the total does not fit, zero takes its place and passes the total limit, so that
        // failure is reported once.
        for (std::string& problem : saleLimitProblems(spec.name, *price, *quantity, total.value_or(0), spec.unit)) {
            addPlanError(build, std::move(problem), -1);
        }
        // The default department matters only to a sale that names none; a bad default does not
        // block a sale with its own.
        if (!spec.department &&
            (options.defaultDepartment < 0 || options.defaultDepartment > register_limits::kDepartmentMax)) {
            addPlanError(build, "datecsDefaultDepartment must be between 0 and 99, the register's departments", -1);
        }
    }
    // No step has been added yet, so a refused sale returns errors alone.
    if (!build.errors.empty()) return toDatecsPrintPlan(build);
    if (openReceiptFirst) planOpenFiscalReceiptStep(build, options);
    build.steps.emplace_back(device::datecs::kCmdSaleItem, buildSalePayload(spec, options), "S", 0,
                             DatecsPlanStepKind::Sale,
                             "Sale item: " + spec.name + ", price=" + (spec.price.empty() ? "0.00" : spec.price));
    build.valid = true;
    return toDatecsPrintPlan(build);
}

}  // namespace zlv::core
