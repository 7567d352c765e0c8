// Random jobs built from realistic and hostile line fragments: whatever the
// job, planning does not crash, and a plan that may be executed keeps the
// guarantees the register relies on.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/planning/job_dispatch.h"
#include "core/planning/sale_lines.h"
#include "core/util/money.h"
#include "planning_test_support.h"

namespace {

using namespace zlv::core;

// Good lines are mixed with edge values so that random jobs reach both outcomes.
// 92233720368547758.07 is the largest signed 64-bit number when counted in cents, so adding to it
// tests overflow handling.
const std::vector<std::string> kFragments = {
    "S;Milk~unit~l;A;1.20;2",
    "S;Bread;B;0.99;3",
    "S;Cheese~unit~kg;C;10.00;0.255",
    "S;Neg~unit~pcs;A;-0.50;1",
    "S;Tab\there~unit~kg;A;1.00;1",
    "S;Big;A;92233720368547758.07;1",
    "S;Huge;A;9999999999999.99;9999",
    "S;;A;1;1",
    "S;x;Q;1;1",
    "C;1;10",
    "C;0;12.5",
    "C;3;0.18",
    "C;2;1000000000000000.00",
    "C;1;100.01",
    "C;4;1",
    "T",
    "T;0;5.00",
    "T;1;2.40",
    "T;7",
    "T;8",
    "T;x;1",
    "T;0;92233720368547758.07",
    "P;Thank you",
    "P;Bold\x01;1",
    "P;",
    "N;Hello",
    "N",
    "Y;Head",
    "X",
    "A",
    "Z",
    "Z;1",
    "D",
    "O",
    "B;440;200",
    "W;Up\r;Down",
    "I;0;5",
    "I;1;x",
    "350;70;1[TAB]5.00[TAB]",
    "350;61;now",
    "350;106;",
    "H",
    "F",
    "#",
    "350;999",
};

// Tab is allowed because it separates payload fields. The cast matters where char is signed: a
// byte such as 0xD0 would be negative and pass for a control character.
bool hasControlOtherThanTab(const std::string& s) {
    for (const char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && c != '\t') || b == 0x7F) return true;
    }
    return false;
}

TEST(PlanInvariants, RandomJobs) {
    // A fixed seed gives the same jobs on every run, and the trace prints the failing one. The
    // remainder is used in place of a standard distribution, whose results may differ between
    // libraries.
    std::mt19937 rng(20260101);
    const PrintPlanOptions options = zlv::test::defaultOptions();
    int okPlans = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string job;
        const int lines = 1 + static_cast<int>(rng() % 8);
        for (int i = 0; i < lines; ++i) job += kFragments[rng() % kFragments.size()] + "\n";
        SCOPED_TRACE(job);
        const DatecsPrintPlan plan = planRealJob(zlv::test::jobLines(job), options);
        if (!plan.ok) {
            EXPECT_FALSE(plan.errors.empty()) << "a refused plan says why";
            continue;
        }
        ++okPlans;
        EXPECT_TRUE(plan.errors.empty());
        std::int64_t paid = 0;
        bool closed = false;
        bool paying = false;
        for (const DatecsPlanStep& step : plan.steps) {
            // The flag is set further down, when a payment step is met, so this catches a sale
            // that follows a payment in step order.
            if (step.commandCode == 49) {
                EXPECT_FALSE(paying) << "the register takes no sale once a payment is recorded";
            }
            EXPECT_NE(step.commandCode, 61) << "the register's clock is never set";
            if (step.stepKind != DatecsPlanStepKind::PassThrough) {
                EXPECT_FALSE(hasControlOtherThanTab(step.payloadText)) << step.payloadText;
            }
            // A second source line adds one field to the sale, ten instead of nine. The last is
            // empty because the payload ends with a tab.
            if (step.commandCode == 49) {
                const auto fields = splitPayloadFields(step.payloadText);
                EXPECT_EQ(fields.size(), step.secondarySourceLineIndex >= 0 ? 10u : 9u) << step.payloadText;
                EXPECT_TRUE(fields.back().empty());
            }
            if (step.commandCode == 53) {
                const auto fields = splitPayloadFields(step.payloadText);
                // The size and the parsed amount are asserted before use, as indexing or
                // dereferencing would otherwise be undefined.
                ASSERT_EQ(fields.size(), 3u);
                const auto amount = parseCents(fields[1]);
                ASSERT_TRUE(amount.has_value());
                EXPECT_GT(*amount, 0);
                paid += *amount;
                paying = true;
            }
            if (step.commandCode == 56) closed = true;
        }
        // Plans without a close step, such as a cash movement, need no payment.
        if (closed) {
            EXPECT_GT(paid, 0) << "a closed fiscal receipt was paid";
        }
    }
    // Refused jobs skip the checks above, so without this floor the test could pass having checked
    // almost nothing.
    EXPECT_GT(okPlans, 100) << "the fragments should also make plenty of good jobs";
}

}  // namespace
