#pragma once
// Ready plans for the single operations of the testing page and for the
// engineering test that leaves a receipt open. They check their own inputs;
// none of them closes or cancels a receipt except the close and cancel plans.

#include <cstdint>
#include <string_view>

#include "core/planning/plan_options.h"
#include "core/planning/plan_records.h"
#include "core/planning/sale_lines.h"

namespace zlv::core {

// The engineering test's receipt: the sale left unpaid, or paid in cash.
enum class EngineeringReceiptVariant : std::int32_t { Unpaid = 0, PaidCash = 1 };

// "Item", tax group "A", price "1.00", quantity "1".
SaleItemSpec defaultSaleItemSpec();

DatecsPrintPlan planTestingOpenReceipt(const PrintPlanOptions& options);
// type 0 cash, 1 card.
DatecsPrintPlan planTestingPayment(std::int32_t type, std::string_view amount);
DatecsPrintPlan planTestingClose();
DatecsPrintPlan planTestingCancel();
DatecsPrintPlan planTestingFiscalText(std::string_view text, std::int32_t printColumns);
// A plain subtotal, then the subtotal with DATECS disc_type "1" to "4".
DatecsPrintPlan planTestingSubtotalCorrection(std::string_view discountType, std::string_view value);
// type 0 cash in, 1 cash out.
DatecsPrintPlan planTestingCashOperation(std::int32_t type, std::string_view amount);
// PaidCash: the sale paid in cash; any other value: unpaid. Never closes.
DatecsPrintPlan planEngineeringOpenReceipt(EngineeringReceiptVariant variant, const PrintPlanOptions& options);

}  // namespace zlv::core
