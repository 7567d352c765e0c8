// The plan script and the offline plan report, byte for byte, with the
// operator password of command 48 masked in both.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/planning/job_dispatch.h"
#include "core/planning/plan_script.h"
#include "planning_test_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace zlv::core;

// Job text is planned with the built-in options, and the resulting steps are printed twice: as the
// bare script and as the report, which adds the status, the messages and a comment after each
// step. Expected texts are written out in full, so a changed TAB, line end or heading fails. Steps
// built by hand cover forms that job text does not easily give, and the last test checks the
// script on disk.
DatecsPrintPlan plan(const std::string& job) {
    return planRealJob(zlv::test::jobLines(job), zlv::test::defaultOptions());
}

TEST(PlanScript, ReceiptScriptAndReportByteForByte) {
    // The bare T pays the whole receipt: 1.20 x 2 gives the 2.40 of the 53, and the same line then
    // closes with 56, so both steps carry index=1.
    const DatecsPrintPlan p = plan("S;Water~unit~l;A;1.20;2\nT\n");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(renderPlanScript(p),
              "48\t1\t****\t1\t\r\n"
              "49\tWater\t1\t1.20\t2\t\t\t0\tl\t\r\n"
              "53\t0\t2.40\t\r\n"
              "56\t");
    EXPECT_EQ(formatPrintPlanReport(p),
              "DATECS Direct print plan (offline only)\n"
              "Status: OK\n"
              "Lines: 4\n"
              "Script:\n"
              "48\t1\t****\t1\t  ; Open fiscal receipt\n"
              "49\tWater\t1\t1.20\t2\t\t\t0\tl\t  ; source=S, index=0  ; Sale item: Water, price=1.20\n"
              "53\t0\t2.40\t  ; source=T, index=1  ; Payment code=0, amount=2.40\n"
              "56\t  ; source=T, index=1  ; Close fiscal receipt\n");
    // The plan itself keeps the password: only its printed forms hide it.
    EXPECT_EQ(p.steps[0].payloadText, "1\t9517\t1\t");
}

TEST(PlanScript, FailedPlanReportsWarningsAndErrors) {
    EXPECT_EQ(formatPrintPlanReport(plan("S;Bread;A;1.00;1\nP;\n")),
              "DATECS Direct print plan (offline only)\n"
              "Status: Failed\n"
              "Lines: 2\n"
              "Warnings:\n"
              "  - Line 1: unit marker missing; using legacy placeholder _\n"
              "  - Line 2: fiscal text command has no printable fields\n"
              "Errors:\n"
              "  - Receipt must end with payment close (T) or explicit cancel (X)\n"
              "Script:\n"
              "48\t1\t****\t1\t  ; Open fiscal receipt\n"
              "49\tBread\t1\t1.00\t1\t\t\t0\t_\t  ; source=S, index=0  ; Sale item: Bread, price=1.00\n");
    const DatecsPrintPlan empty = plan("");
    EXPECT_EQ(formatPrintPlanReport(empty),
              "DATECS Direct print plan (offline only)\n"
              "Status: Failed\n"
              "Lines: 0\n"
              "Errors:\n"
              "  - Job file contains no supported commands\n"
              "Script:\n");
    EXPECT_EQ(renderPlanScript(empty), "");
}

TEST(PlanScript, StepLines) {
    DatecsPrintPlan p;
    p.steps.emplace_back(69, "X\t", "A", 3, DatecsPlanStepKind::XReport, "");
    // An empty source with index -1 marks a step that no job line caused, so the report prints no
    // source comment for it.
    p.steps.emplace_back(76, "", "", -1, DatecsPlanStepKind::ReceiptCopy, "");
    EXPECT_EQ(renderPlanScript(p), "69\tX\t\r\n76\t");
    EXPECT_EQ(formatPrintPlanReport(p).substr(formatPrintPlanReport(p).find("Script:\n")),
              "Script:\n69\tX\t  ; source=A, index=3\n76\t\n");

    // A payload without a closing TAB gets one, while the "X" payload above, which has its own,
    // gets no second.
    EXPECT_EQ(renderPlanStepLine(DatecsPlanStep(54, "a;b", "350", 0, DatecsPlanStepKind::PassThrough, "")),
              "54\ta;b\t");
    // With a single field there is no password field to mask, so the whole payload is replaced.
    EXPECT_EQ(renderPlanStepLine(DatecsPlanStep(48, "1", "", -1, DatecsPlanStepKind::OpenFiscalReceipt, "")),
              "48\t<redacted-cmd48-payload>\t");
    EXPECT_EQ(renderPlanStepLine(DatecsPlanStep(-5, "", "", -1, DatecsPlanStepKind::None, "")), "-5\t");
    // A pass-through command 48 hides its password too.
    const DatecsPrintPlan passed = plan("350;48;3[TAB]0042[TAB]1[TAB]\n");
    ASSERT_TRUE(passed.ok);
    EXPECT_EQ(renderPlanScript(passed), "48\t3\t****\t1\t");
    EXPECT_EQ(formatPrintPlanReport(passed).find("0042"), std::string::npos);
}

TEST(PlanScript, WritesTheScriptFile) {
    zlv::test::TempDir dir;
    const DatecsPrintPlan p = plan("A\nD\n");
    const auto path = dir / "plan.txt";
    // The old content is longer than the new script, so any of it left behind would show in the
    // comparison.
    zlv::test::writeFileBytes(path, std::string(500, 'o'));
    ASSERT_TRUE(writePlanScriptFile(p, path));
    EXPECT_EQ(zlv::test::readFileBytes(path), "69\tX\t\r\n76\t\r\n125\t");

    const auto missing = dir / "no-such-folder" / "plan.txt";
    EXPECT_FALSE(writePlanScriptFile(p, missing));
    EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
}

}  // namespace
