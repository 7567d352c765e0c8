// The testing page's single-operation plans and the engineering open receipt.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/planning/testing_plans.h"
#include "planning_test_support.h"

namespace {

using namespace zlv::core;
using zlv::test::errorTexts;
using zlv::test::stepTexts;

// Each row builds its plan while the table is initialised, so the loop below only compares
// finished plans. A refused input has to yield its error text and an empty step list, while an
// accepted one yields steps and no error. In the expected step texts the command code comes first
// and ~ separates the payload fields.
TEST(TestingPlans, InputChecksAndSteps) {
    struct Case {
        const char* name;
        DatecsPrintPlan plan;
        std::vector<std::string> steps;
        std::vector<std::string> errors;
    };
    // Amounts are normalised to two decimals, so "12.5" goes out as 12.50 and "7" as 7.00. A
    // payment may be negative but not zero. A cash amount must be positive, because its direction
    // travels in the type (1 is cash out). A subtotal correction takes two commands 51, the first
    // with empty correction fields and the second with type and value. The value limit depends on
    // the type: 100.00 is refused for type 2, while 250.00 passes for type 4.
    const std::vector<Case> cases = {
        {"open", planTestingOpenReceipt(zlv::test::defaultOptions()), {"48|1~9517~1~||-1"}, {}},
        {"card payment", planTestingPayment(1, "12.5"), {"53|1~12.50~|T|0"}, {}},
        {"negative payment", planTestingPayment(0, "-1.00"), {"53|0~-1.00~|T|0"}, {}},
        {"payment type 2", planTestingPayment(2, "1.00"), {}, {"-1|testing payment supports cash 0 or card 1 only"}},
        {"zero payment", planTestingPayment(0, "0.00"), {}, {"-1|testing payment amount must be a non-zero decimal"}},
        {"close", planTestingClose(), {"56||T|0"}, {}},
        {"cancel", planTestingCancel(), {"60||X|0"}, {}},
        {"text", planTestingFiscalText("Hello;there", 42), {"54|Hello;there~|P|0"}, {}},
        {"empty text", planTestingFiscalText("", 42), {}, {"-1|testing fiscal text is empty"}},
        {"percent 99.99", planTestingSubtotalCorrection("2", "99.99"), {"51|0~0~~~|T|0", "51|0~0~2~99.99~|C|0"}, {}},
        {"percent 100 (past the register's 99.99)",
         planTestingSubtotalCorrection("2", "100.00"),
         {},
         {"-1|testing subtotal correction value is invalid"}},
        {"percent 100.01",
         planTestingSubtotalCorrection("2", "100.01"),
         {},
         {"-1|testing subtotal correction value is invalid"}},
        {"amount 250", planTestingSubtotalCorrection("4", "250.00"), {"51|0~0~~~|T|0", "51|0~0~4~250.00~|C|0"}, {}},
        {"three decimals",
         planTestingSubtotalCorrection("3", "0.001"),
         {},
         {"-1|testing subtotal correction value is invalid"}},
        {"type 5",
         planTestingSubtotalCorrection("5", "1.00"),
         {},
         {"-1|testing subtotal correction requires DATECS disc_type 1..4"}},
        {"cash out", planTestingCashOperation(1, "7"), {"70|1~7.00~|I|-1"}, {}},
        {"cash type 3", planTestingCashOperation(3, "7"), {}, {"-1|testing cash operation type must be 0 or 1"}},
        {"cash negative", planTestingCashOperation(0, "-7"), {}, {"-1|testing cash operation amount must be positive"}},
        // The register's limits, as for a job's lines.
        {"payment 9999999.99", planTestingPayment(0, "9999999.99"), {"53|0~9999999.99~|T|0"}, {}},
        {"payment 10000000.00",
         planTestingPayment(1, "10000000.00"),
         {},
         {"-1|testing payment amount must be at most 9999999.99"}},
        {"cash 10000000.00",
         planTestingCashOperation(0, "10000000.00"),
         {},
         {"-1|testing cash operation amount must be at most 9999999.99"}},
        {"correction 21474836.47",
         planTestingSubtotalCorrection("4", "21474836.47"),
         {"51|0~0~~~|T|0", "51|0~0~4~21474836.47~|C|0"},
         {}},
        {"correction 21474836.48",
         planTestingSubtotalCorrection("3", "21474836.48"),
         {},
         {"-1|testing subtotal correction must be at most 21474836.47"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The ok flag has to agree with the error list, so a plan can't claim success while
        // carrying an error.
        EXPECT_EQ(c.plan.ok, c.errors.empty());
        EXPECT_EQ(stepTexts(c.plan), c.steps);
        EXPECT_EQ(errorTexts(c.plan.errors), c.errors);
    }
    // The step texts don't show the job mode, the notes or the step kind, so these are read from
    // the plan itself.
    const DatecsPrintPlan cashOut = planTestingCashOperation(1, "7");
    EXPECT_EQ(cashOut.jobMode, RealJobMode::CashOperation);
    EXPECT_EQ(cashOut.steps[0].notes, "Testing cash out");
    EXPECT_EQ(cashOut.steps[0].stepKind, DatecsPlanStepKind::CashOut);
    // The payment code is kept as text, so payment type 1 becomes "1".
    EXPECT_EQ(planTestingPayment(1, "12.5").firstPaymentCode, "1");
    EXPECT_EQ(planTestingPayment(1, "12.5").jobMode, RealJobMode::Receipt);
}

// Both variants must stop short of the close (56) and the cancel (60), the two commands that would
// end the receipt.
TEST(TestingPlans, EngineeringOpenReceiptNeverCloses) {
    const auto options = zlv::test::defaultOptions();
    const DatecsPrintPlan unpaid = planEngineeringOpenReceipt(EngineeringReceiptVariant::Unpaid, options);
    ASSERT_TRUE(unpaid.ok);
    // Comparing the whole list fixes the order, the open before the sale, and also proves that no
    // further step follows.
    EXPECT_EQ(stepTexts(unpaid), (std::vector<std::string>{"48|1~9517~1~||-1", "49|Item~1~1.00~1~~~0~~|S|0"}));
    // The marker goes into the sale's notes and into the plan's warnings, so a receipt left open
    // on purpose can be recognised in both places.
    EXPECT_EQ(unpaid.steps[1].notes, "Sale item: Item, price=1.00 engineering_test_leave_open");
    EXPECT_EQ(unpaid.warnings, std::vector<std::string>{"engineering_test_leave_open"});

    const DatecsPrintPlan paid = planEngineeringOpenReceipt(EngineeringReceiptVariant::PaidCash, options);
    ASSERT_TRUE(paid.ok);
    // The payment of 1.00 covers the single item at 1.00 x 1, so nothing is due any more, and
    // still no close is planned.
    EXPECT_EQ(stepTexts(paid), (std::vector<std::string>{"48|1~9517~1~||-1", "49|Item~1~1.00~1~~~0~~|S|0",
                                                         "53|0~1.00~|engineering-open-receipt|-1"}));
    EXPECT_EQ(paid.steps[2].notes, "engineering_test_leave_open paid cash");
    EXPECT_EQ(paid.firstPaymentCode, "0");
    // The braces copy both plans into a temporary list that lives as long as the loop.
    for (const auto& plan : {unpaid, paid}) {
        for (const auto& step : plan.steps) {
            EXPECT_NE(step.commandCode, 56);
            EXPECT_NE(step.commandCode, 60);
        }
    }
}

}  // namespace
