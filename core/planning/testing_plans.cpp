/*
 * Turns the inputs of single register operations into ready print plans; nothing is sent from
 * here. Planners that take a value check it first and answer with either a refusal or a plan whose
 * steps hold the command code, payload and kind. Amounts pass through integer hundredths and are
 * written back by formatCents, so a payload does not depend on how the caller spelled them. The
 * opening and engineering plans reuse the planners of ordinary receipts. Callers have to look at
 * ok before they touch the steps.
 */
#include "core/planning/testing_plans.h"

#include <string>
#include <vector>

#include "core/config/register_limits.h"
#include "core/planning/discounts.h"
#include "core/util/money.h"
#include "device/datecs/command_codes.h"

namespace zlv::core {

namespace {

constexpr std::string_view kLeaveOpen = "engineering_test_leave_open";

// Never sets ok, so a refusal depends on DatecsPrintPlan starting out as not ok.
DatecsPrintPlan refused(std::string text, RealJobMode mode = RealJobMode::Receipt) {
    DatecsPrintPlan plan;
    plan.jobMode = mode;
    plan.errors.push_back(PlanMessage{std::move(text), -1});
    return plan;
}

DatecsPrintPlan oneStep(DatecsPlanStep step, RealJobMode mode = RealJobMode::Receipt) {
    DatecsPrintPlan plan;
    plan.ok = true;
    plan.jobMode = mode;
    plan.steps.push_back(std::move(step));
    return plan;
}

}  // namespace

SaleItemSpec defaultSaleItemSpec() { return SaleItemSpec{"Item", "A", "1.00", "1", std::nullopt, "", "", ""}; }

DatecsPrintPlan planTestingOpenReceipt(const PrintPlanOptions& options) {
    DatecsPlanBuild build;
    planOpenFiscalReceiptStep(build, options);
    // Opening has no text or amount to check, so the build is marked valid outright. This has to
    // precede the conversion, which takes the build as it stands.
    build.valid = true;
    return toDatecsPrintPlan(build);
}

DatecsPrintPlan planTestingPayment(std::int32_t type, std::string_view amount) {
    if (type != 0 && type != 1) return refused("testing payment supports cash 0 or card 1 only");
    const auto cents = parseCents(amount);
    if (!cents || *cents == 0) return refused("testing payment amount must be a non-zero decimal");
    // The limit is inclusive: an amount equal to kPaymentMax still gets a plan.
    if (*cents > register_limits::kPaymentMax) {
        return refused("testing payment amount must be at most " + formatCents(register_limits::kPaymentMax));
    }
    // The payload is the type and the amount, each followed by a TAB: type 0 with 5.00 gives "0",
    // TAB, "5.00", TAB. The same code text is stored on the plan below, so a reader need not take
    // the payload apart.
    const std::string code = std::to_string(type);
    DatecsPrintPlan plan = oneStep(DatecsPlanStep(device::datecs::kCmdPayment, code + "\t" + formatCents(*cents) + "\t",
                                                  "T", 0, DatecsPlanStepKind::Payment, "Testing payment"));
    plan.firstPaymentCode = std::string(code);
    return plan;
}

DatecsPrintPlan planTestingClose() {
    return oneStep(DatecsPlanStep(device::datecs::kCmdCloseFiscalReceipt, std::string(), "T", 0,
                                  DatecsPlanStepKind::CloseFiscalReceipt, "Close fiscal receipt"));
}

DatecsPrintPlan planTestingCancel() {
    return oneStep(DatecsPlanStep(device::datecs::kCmdCancelFiscalReceipt, std::string(), "X", 0,
                                  DatecsPlanStepKind::CancelFiscalReceipt, "Cancel fiscal receipt"));
}

DatecsPrintPlan planTestingFiscalText(std::string_view text, std::int32_t printColumns) {
    // Only a text of length zero is refused; one made of blanks goes on as a single field.
    if (text.empty()) return refused("testing fiscal text is empty");
    const std::vector<std::string> fields{std::string(text)};
    return oneStep(DatecsPlanStep(device::datecs::kCmdPrintFiscalText, fiscalTextPayload(fields, printColumns), "P", 0,
                                  DatecsPlanStepKind::FiscalText, "Testing fiscal text"));
}

DatecsPrintPlan planTestingSubtotalCorrection(std::string_view discountType, std::string_view value) {
    if (discountType != "1" && discountType != "2" && discountType != "3" && discountType != "4") {
        return refused("testing subtotal correction requires DATECS disc_type 1..4");
    }
    // The odd types are surcharges, and 1 and 2 are percentages. Type "3" therefore gives
    // surcharge true and percent false, a surcharge by amount.
    const bool surcharge = discountType == "1" || discountType == "3";
    const bool percent = discountType == "1" || discountType == "2";
    if (!makeDatecsDiscountType(surcharge, percent).acceptsValue(value)) {
        return refused("testing subtotal correction value is invalid");
    }
    // The ceiling is in money, so percentages skip it. A value that does not parse would count as
    // 0 here, which is why acceptsValue has to run first.
    if (!percent && parseCents(value).value_or(0) > register_limits::kSubtotalCorrectionMax) {
        return refused("testing subtotal correction must be at most " +
                       formatCents(register_limits::kSubtotalCorrectionMax));
    }
    DatecsPrintPlan plan = oneStep(DatecsPlanStep(device::datecs::kCmdSubtotal, subtotalPayload("", ""), "T", 0,
                                                  DatecsPlanStepKind::Subtotal, "Testing subtotal"));
    // Both steps send the same command and differ in payload, kind and the letter mark. The
    // correction is appended so that it stays behind the plain subtotal.
    plan.steps.emplace_back(device::datecs::kCmdSubtotal, subtotalPayload(discountType, value), "C", 0,
                            DatecsPlanStepKind::SubtotalDiscount, "Testing subtotal correction");
    return plan;
}

// Refusals carry the CashOperation mode too, so the caller sees the same job mode whether the plan
// was accepted or not.
DatecsPrintPlan planTestingCashOperation(std::int32_t type, std::string_view amount) {
    if (type != 0 && type != 1)
        return refused("testing cash operation type must be 0 or 1", RealJobMode::CashOperation);
    const auto cents = parseCents(amount);
    if (!cents || *cents <= 0) {
        return refused("testing cash operation amount must be positive", RealJobMode::CashOperation);
    }
    if (*cents > register_limits::kCashAmountMax) {
        return refused("testing cash operation amount must be at most " + formatCents(register_limits::kCashAmountMax),
                       RealJobMode::CashOperation);
    }
    // The type picks the step's kind and its label as well as the first payload field: type 1 with
    // 20.00 becomes a CashOut step with "1", TAB, "20.00", TAB.
    const bool out = type == 1;
    std::string payload = std::to_string(type);
    payload += '\t';
    payload += formatCents(*cents);
    payload += '\t';
    return oneStep(DatecsPlanStep(device::datecs::kCmdCashInOut, std::move(payload), "I", -1,
                                  out ? DatecsPlanStepKind::CashOut : DatecsPlanStepKind::CashIn,
                                  out ? "Testing cash out" : "Testing cash in"),
                   RealJobMode::CashOperation);
}

DatecsPrintPlan planEngineeringOpenReceipt(EngineeringReceiptVariant variant, const PrintPlanOptions& options) {
    const SaleItemSpec spec = defaultSaleItemSpec();
    DatecsPrintPlan plan = planSaleItemStep(spec, true, options);
    if (!plan.ok) return plan;
    plan.warnings.emplace_back(kLeaveOpen);
    if (variant == EngineeringReceiptVariant::PaidCash) {
        // The payment must equal the line total, so it is computed from the same price and
        // quantity as the sale. With price 1.00 and quantity 1 the payload is "0", TAB, "1.00",
        // TAB. Without a total the plan is turned down although the sale's steps are already in
        // it, so the steps of a plan that is not ok must not be run.
        const auto total = saleLineTotal(spec.price, spec.quantity);
        if (!total) {
            plan.errors.push_back(PlanMessage{"engineering paid-open plan requires a proven line total", -1});
            plan.ok = false;
            return plan;
        }
        plan.steps.emplace_back(device::datecs::kCmdPayment, "0\t" + formatCents(*total) + "\t",
                                "engineering-open-receipt", -1, DatecsPlanStepKind::Payment,
                                std::string(kLeaveOpen) + " paid cash");
        plan.firstPaymentCode = std::string(1, '0');
    }
    // back() relies on an accepted sale plan having at least one step. The mark is added only if
    // the notes lack it: empty notes become the bare mark, and notes "x" become "x
    // engineering_test_leave_open".
    DatecsPlanStep& last = plan.steps.back();
    if (last.notes.find(kLeaveOpen) == std::string::npos) {
        if (!last.notes.empty()) last.notes += ' ';
        last.notes += kLeaveOpen;
    }
    return plan;
}

}  // namespace zlv::core
