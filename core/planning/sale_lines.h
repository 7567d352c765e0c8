#pragma once
// Sale lines (command 49): checking a sale's texts, its total in hundredths,
// the command 49 payload and the operations on it, the one-sale plan of the
// testing operations, and the step that opens a fiscal receipt (command 48).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/planning/plan_options.h"
#include "core/planning/plan_records.h"

namespace zlv::core {

struct SaleItemSpec {
    std::string name;
    std::string taxGroup;                    // A to G, or a numeric DATECS tax code
    std::string price;                       // decimal, at most two fraction digits
    std::string quantity;                    // decimal, at most six fraction digits
    std::optional<std::int32_t> department;  // absent: the options' default
    std::string unit;
    std::string discountType;   // "1" to "4", or empty
    std::string discountValue;  // or empty
};

// The same fields as views, for a caller that holds the texts (the planner
// reads them from the job line).
struct SaleItemView {
    std::string_view name;
    std::string_view taxGroup;
    std::string_view price;
    std::string_view quantity;
    std::optional<std::int32_t> department;
    std::string_view unit;
    std::string_view discountType;
    std::string_view discountValue;
};

// A quantity text read exactly: an optional "-", digits, optionally "." and
// one to six digits; the digits without the point must fit a signed 64-bit
// number. value is that integer, fractionDigits the digits after the point.
struct QuantityValue {
    bool negative = false;
    std::int64_t value = 0;
    std::int32_t fractionDigits = 0;
};
std::optional<QuantityValue> readQuantity(std::string_view text);

// The quantity follows the grammar and is above zero.
bool parseQuantity(std::string_view text);
// Price times quantity in hundredths, rounded to the nearest hundredth with
// halves away from zero; none when either text is refused or the result
// does not fit a signed 64-bit count.
std::optional<std::int64_t> saleLineTotal(std::string_view priceText, std::string_view quantityText);
// The same for a price and a quantity already read.
std::optional<std::int64_t> saleLineTotal(std::int64_t priceCents, const QuantityValue& quantity);
// The quantity as the register reads it, in thousandths; none when it has
// more decimals than the register takes (trailing zeros are not sent).
std::optional<std::int64_t> quantityThousandths(const QuantityValue& quantity);
// What the register would refuse in a sale whose form is sound: its name,
// price, quantity, price x quantity and unit against the register's limits,
// one message each ("sale item name must be at most 72 characters").
std::vector<std::string> saleLimitProblems(std::string_view name, std::int64_t priceCents,
                                           const QuantityValue& quantity, std::int64_t lineTotal,
                                           std::string_view unit);
// A to G (either case, blanks around allowed) give "1" to "7"; a numeric
// code the register has (one digit, 1 to 8) is kept as written; anything
// else has no value.
std::optional<std::string> checkTaxGroup(std::string_view text);
// The same as a view: into text for a numeric code, into a constant text for
// a letter.
std::optional<std::string_view> taxGroupCode(std::string_view text);
// Field 4: "1" for an empty quantity; trailing fraction zeros dropped.
std::string saleQuantityText(std::string_view quantity);
// The eight TAB-terminated fields of command 49.
std::string buildSalePayload(const SaleItemSpec& spec, const PrintPlanOptions& options);
std::string buildSalePayload(const SaleItemView& item, const PrintPlanOptions& options);

// Cut at every TAB; the text after the last TAB is a field too.
std::vector<std::string> splitPayloadFields(std::string_view payload);
// Every field followed by a TAB.
std::string joinPayloadFields(const std::vector<std::string>& fields);
// Field 8 (the unit) trimmed; empty when the payload has fewer than eight.
std::string salePayloadField(std::string_view payload);
// Field 8 replaced (empty fields added up to eight).
std::string setSalePayloadUnit(std::string_view payload, std::string_view unit);
// The alternative units for a sale that the register refused for its unit.
std::vector<std::string> saleUnitCandidates(std::string_view first, std::string_view second);
std::optional<std::string> nextSaleUnitCandidate(std::string_view payload, std::int64_t deviceErrorCode,
                                                 std::string_view first, std::string_view second, std::int32_t attempt);

// One checked sale, optionally after the open step. Every refused input is
// an error with index -1 and then the plan has no steps.
DatecsPrintPlan planSaleItemStep(const SaleItemSpec& spec, bool openReceiptFirst, const PrintPlanOptions& options);
// Appends command 48: operator number, password and till number.
void planOpenFiscalReceiptStep(DatecsPlanBuild& build, const PrintPlanOptions& options);

}  // namespace zlv::core
