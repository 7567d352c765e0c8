#pragma once
// Discounts and surcharges: the four DATECS discount types, the value rules
// and the arithmetic shared by item corrections (inside command 49) and
// corrections of the receipt total (command 51).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/planning/plan_records.h"

namespace zlv::core {

// One DATECS discount type: "1" surcharge in percent, "2" discount in
// percent, "3" surcharge as an amount, "4" discount as an amount.
struct DatecsDiscountType {
    std::string text;
    bool surcharge = false;
    bool percent = false;

    // Reads as hundredths, at least 0.01, and for a percentage at most 99.99 (the register's
    // largest percentage).
    bool acceptsValue(std::string_view value) const;

    bool operator==(const DatecsDiscountType&) const = default;
};

// Legacy codes 0 to 3 (digits only, as written; "00" is 0).
std::optional<DatecsDiscountType> discountTypeFromCode(std::string_view code);
DatecsDiscountType makeDatecsDiscountType(bool surcharge, bool percent);
// true when acceptable; otherwise appends one error and returns false.
bool validateDiscountValue(const DatecsDiscountType& type, std::string_view value, std::int32_t lineNumber,
                           std::int32_t lineIndex, std::vector<PlanMessage>& errors);
// The amount after the correction; none for a refused value or a result
// that does not fit a signed 64-bit count.
std::optional<std::int64_t> applyDiscountToAmount(std::int64_t amount, const DatecsDiscountType& type,
                                                  std::string_view value);
// "0", "0", the type text and the value text, each followed by a TAB.
std::string subtotalPayload(std::string_view typeText, std::string_view valueText);
// Fields 5 and 6 of a command 49 payload become the type and the value.
bool foldItemDiscountIntoSalePayload(std::string& payload, const DatecsDiscountType& type, std::string_view value);

}  // namespace zlv::core
