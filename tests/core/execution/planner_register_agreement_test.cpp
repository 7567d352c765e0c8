// The planner and the simulated register agree on what a receipt's running
// total allows: every job the planner plans runs on the register to its
// close, and every job it refuses is one the register would refuse at the
// same line, with the receipt open. The register here is the simulator's
// own model, fed the planner's commands for the lines before the refused
// one and the refused line's command as the table writes it.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/jobs/legacy_command.h"
#include "core/planning/job_dispatch.h"
#include "core/planning/plan_options.h"
#include "core/planning/plan_records.h"
#include "tools/sim/sim_model.h"

namespace zlv::core {
namespace {

struct AgreementRow {
    const char* name;
    std::string job;
    // Empty: the job plans and the register closes it. Otherwise the
    // planner's error, and the register command of that line (49 payload).
    std::string error;
    std::int32_t refusedLine = -1;  // job line index
    std::string refusedSale;
};

std::vector<LegacyCommand> parseJob(const std::string& text) {
    std::vector<LegacyCommand> commands;
    parseLegacyCommands(text, commands);
    return commands;
}

bool accepted(const sim::ModelAnswer& a) { return a.data.rfind("0\t", 0) == 0; }

std::vector<AgreementRow> rows() {
    return {
        {"the void after the subtotal correction takes the total to -2.00",
         "S;A;A;10.00;1\nT;7\nC;3;2.00\nS;A;A;-10.00;1\nS;B;A;5.00;1\nT;0;3.00\n",
         "void line takes off 10.00 but the receipt total before it is 8.00 at line 4", 3,
         "A\t1\t-10.00\t1\t\t\t0\t\t"},
        {"a void that takes the total to zero, then a sale",
         "S;A;A;10.00;1\nT;7\nC;3;2.00\nS;A;A;-8.00;1\nS;B;A;1.00;1\nT\n"},
        {"a void of the whole sale without a correction", "S;A;A;10.00;1\nS;A;A;-10.00;1\nS;B;A;5.00;1\nT;0;5.00\n"},
        {"a percentage discount of the subtotal, then a void past it",
         "S;A;A;10.00;1\nT;7\nC;1;15\nS;A;A;-9.00;1\nS;B;A;5.00;1\nT\n",
         "void line takes off 9.00 but the receipt total before it is 8.50 at line 4", 3, "A\t1\t-9.00\t1\t\t\t0\t\t"},
        {"a surcharge on the subtotal leaves room for the void",
         "S;A;A;10.00;1\nT;7\nC;2;5.00\nS;A;A;-10.00;1\nS;B;A;1.00;1\nT\n"},
        {"a void in one group past the total of two",
         "S;A;A;10.00;1\nS;B;B;5.00;1\nT;7\nC;3;6.00\nS;A;A;-10.00;1\nS;C;B;2.00;1\nT\n",
         "void line takes off 10.00 but the receipt total before it is 9.00 at line 5", 4,
         "A\t1\t-10.00\t1\t\t\t0\t\t"},
        {"an item discount counts in the group's sales", "S;A;A;10.00;1\nC;1;50\nS;A;A;-6.00;1\nS;B;A;1.00;1\nT\n",
         "void line takes off 6.00 but the receipt has sold 5.00 in tax group A before it at line 3", 2,
         "A\t1\t-6.00\t1\t\t\t0\t\t"},
        {"a void of what the discounted sale left", "S;A;A;10.00;1\nC;1;50\nS;A;A;-5.00;1\nS;B;A;1.00;1\nT\n"},
        {"two voids, the second past the corrected total",
         "S;A;A;6.00;1\nS;B;B;6.00;1\nT;7\nC;3;3.00\nS;A;A;-6.00;1\nS;B;B;-6.00;1\nS;C;A;4.00;1\nT\n",
         "void line takes off 6.00 but the receipt total before it is 3.00 at line 6", 5, "B\t2\t-6.00\t1\t\t\t0\t\t"},
    };
}

TEST(PlannerRegisterAgreement, RunningTotalBelowZero) {
    AppConfig config;
    config.defaultUnit = "";
    const PrintPlanOptions options = printPlanOptionsFromConfig(config);
    for (const AgreementRow& row : rows()) {
        SCOPED_TRACE(row.name);
        const std::vector<LegacyCommand> lines = parseJob(row.job);
        const DatecsPrintPlan plan = planRealJob(lines, options);
        std::vector<std::string> errors;
        for (const PlanMessage& e : plan.errors) errors.push_back(e.text);

        sim::RegisterModel reg;
        const auto ignore = [](const std::string&, const std::string&) {};
        constexpr std::int64_t kNow = 1800000000;
        std::optional<std::size_t> firstRefused;
        std::size_t sent = 0;
        for (const DatecsPlanStep& s : plan.steps) {
            if (row.refusedLine >= 0 && s.sourceLineIndex >= row.refusedLine) break;
            ++sent;
            if (!accepted(reg.execute(s.commandCode, s.payloadText, kNow, false, ignore)) && !firstRefused) {
                firstRefused = sent;
            }
        }
        if (row.error.empty()) {
            EXPECT_TRUE(plan.ok) << ::testing::PrintToString(errors);
            EXPECT_FALSE(firstRefused) << "register refused command " << *firstRefused;
            EXPECT_FALSE(reg.fiscalReceiptOpen());
            continue;
        }
        EXPECT_FALSE(plan.ok);
        // The first error names the line (what follows from it may come after).
        ASSERT_FALSE(plan.errors.empty());
        EXPECT_EQ(plan.errors[0].text, row.error);
        EXPECT_EQ(plan.errors[0].lineIndex, row.refusedLine);
        // Nothing before the refused line is refused by the register; the
        // refused line is, and the receipt is left open.
        EXPECT_FALSE(firstRefused) << "register refused command " << *firstRefused;
        EXPECT_FALSE(accepted(reg.execute(49, row.refusedSale, kNow, false, ignore)));
        EXPECT_TRUE(reg.fiscalReceiptOpen());
    }
}

}  // namespace
}  // namespace zlv::core
