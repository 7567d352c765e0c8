// The offline print plan tools and the unit preview, through the option
// dispatch as the program runs them.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/tool_table.h"
#include "core/config/app_config.h"
#include "core/jobs/legacy_command.h"
#include "core/planning/job_dispatch.h"
#include "core/planning/plan_script.h"
#include "tests/app/tool_run.h"
#include "core/util/path.h"
#include "tests/support/test_support.h"

namespace {

using zlv::test::run;
using zlv::test::ToolRun;

std::string text(const std::filesystem::path& p) { return zlv::core::pathToUtf8(p); }

// Gives each test its own job and settings files. receipt.inp is a complete sale, broken.inp the
// same sale without the closing T, and the two .cfg files differ just in the operator number,
// which shows up in the command 48 line.
class PlanTools : public ::testing::Test {
protected:
    void SetUp() override {
        zlv::test::writeFileBytes(dir / "receipt.inp", "S;Water~unit~l;A;1.20;2\r\nT\r\n");
        zlv::test::writeFileBytes(dir / "broken.inp", "S;Water~unit~l;A;1.20;2\r\n");
        zlv::test::writeFileBytes(dir / "empty.inp", "");
        zlv::test::writeFileBytes(dir / "op2.cfg", "datecsOperatorNo=2\n");
        zlv::test::writeFileBytes(dir / "op3.cfg", "datecsOperatorNo=3\n");
    }
    std::string path(const char* name) const { return text(dir / name); }

    zlv::test::TempDir dir;
};

// The report the core renders for receipt.inp (its bytes are pinned by the
// plan script tests); the tool must print it unchanged.
std::string receiptReport() {
    std::vector<zlv::core::LegacyCommand> commands;
    zlv::core::parseLegacyCommands("S;Water~unit~l;A;1.20;2\r\nT\r\n", commands);
    return zlv::core::formatPrintPlanReport(
        zlv::core::planRealJob(commands, zlv::core::printPlanOptionsFromConfig(zlv::core::AppConfig{})));
}
// The script for receipt.inp under default settings. The T line names no amount, so command 53
// carries the total, 2 x 1.20 = 2.40. The operator password is masked, the unit l is cut out of
// the name into its own field, and no line end follows the last command.
const std::string kScript = "48\t1\t****\t1\t\r\n49\tWater\t1\t1.20\t2\t\t\t0\tl\t\r\n53\t0\t2.40\t\r\n56\t";

// A password holding a TAB would split the command 48 fields and slip past
// the masking: the configuration is refused before any plan is built.
TEST_F(PlanTools, PasswordWithATabIsRefusedBeforeAnyPlan) {
    zlv::test::writeFileBytes(dir / "tab.cfg", "datecsOperatorPassword=Qx71\tZq93\n");
    // The settings file must be found and checked with or without --raw before it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--datecs-build-print-plan", path("receipt.inp"), path("tab.cfg")},
          std::vector<std::string>{"--datecs-build-print-plan", path("receipt.inp"), "--raw", path("tab.cfg")}}) {
        const ToolRun r = run(args);
        EXPECT_EQ(r.code, 10);
        EXPECT_NE(r.out.find("datecsOperatorPassword must not contain control characters"), std::string::npos) << r.out;
        // The parts on both sides of the tab are searched for separately, as a message could leak
        // one without the other.
        EXPECT_EQ(r.out.find("Qx71"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Zq93"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Open fiscal receipt"), std::string::npos) << r.out;
    }
}

TEST_F(PlanTools, BuildPrintsTheReportOrTheRawScript) {
    ToolRun r = run({"--datecs-build-print-plan", path("receipt.inp")});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, receiptReport());
    EXPECT_EQ(r.err, "");

    // A repeated --raw counts as one.
    r = run({"--datecs-build-print-plan", path("receipt.inp"), "--raw", "--raw"});
    EXPECT_EQ(r.code, 0);
    // The script has no final line end, so the tool adds one on the console; the file written by
    // --datecs-write-print-plan goes without it.
    EXPECT_EQ(r.out, kScript + "\n");

    // Two configuration files: the second one counts.
    r = run({"--datecs-build-print-plan", path("receipt.inp"), path("op2.cfg"), path("op3.cfg")});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.rfind("Config file: " + path("op3.cfg") + "\n", 0), 0u);
    // The 3 after the command number is the operator from op3.cfg; the default would give 1.
    EXPECT_NE(r.out.find("\n48\t3\t****\t1\t  ; Open fiscal receipt\n"), std::string::npos);
    EXPECT_EQ(r.out.find("op2.cfg"), std::string::npos);
}

TEST_F(PlanTools, BuildFailures) {
    ToolRun r = run({"--datecs-build-print-plan", path("broken.inp")});
    // The report is still printed for a plan that failed, and the exit code carries the failure.
    EXPECT_EQ(r.code, 10);
    EXPECT_NE(r.out.find("Status: Failed\n"), std::string::npos);
    EXPECT_NE(r.out.find("  - Receipt must end with payment close (T) or explicit cancel (X)\n"), std::string::npos);

    r = run({"--datecs-build-print-plan", path("empty.inp"), "--raw"});
    EXPECT_EQ(r.code, 10);
    EXPECT_EQ(r.out, "") << "no steps, no line feed";

    r = run({"--datecs-build-print-plan", path("missing.inp")});
    EXPECT_EQ(r.code, 10);
    EXPECT_EQ(r.err, "Print plan build failed: Failed to open input file for reading\n");
    EXPECT_EQ(r.out, "");

    r = run({"--datecs-build-print-plan", path("receipt.inp"), path("missing.cfg")});
    EXPECT_EQ(r.code, 10);
    // The settings file is named before it is loaded, so this line appears even when loading fails
    // and no plan follows.
    EXPECT_EQ(r.out.rfind("Config file: ", 0), 0u);
    EXPECT_EQ(r.out.find("DATECS Direct print plan"), std::string::npos);

    // One to three arguments after the option are accepted; none or four is a usage error, exit 1.
    EXPECT_EQ(run({"--datecs-build-print-plan"}).code, 1);
    EXPECT_EQ(run({"--datecs-build-print-plan", "a", "b", "c", "d"}).code, 1);
}

TEST_F(PlanTools, WriteSavesTheScript) {
    const std::string out = path("plan.txt");
    ToolRun r = run({"--datecs-write-print-plan", path("receipt.inp"), out});
    EXPECT_EQ(r.code, 0);
    // "Lines" counts the commands of the script: 48, 49, 53 and 56.
    EXPECT_EQ(r.out, "DATECS Direct print plan written: " + out + "\nLines: 4\n");
    EXPECT_EQ(zlv::test::readFileBytes(dir / "plan.txt"), kScript);

    // A plan that is not ok is still written; the exit code tells.
    r = run({"--datecs-write-print-plan", path("broken.inp"), out, path("op3.cfg")});
    EXPECT_EQ(r.code, 10);
    EXPECT_EQ(r.out, "Config file: " + path("op3.cfg") + "\nDATECS Direct print plan written: " + out + "\nLines: 2\n");
    // Without the T line the script stops after the sale, with no payment or close. It replaces
    // the four lines written before, and operator 3 comes from op3.cfg.
    EXPECT_EQ(zlv::test::readFileBytes(dir / "plan.txt"), "48\t3\t****\t1\t\r\n49\tWater\t1\t1.20\t2\t\t\t0\tl\t");

    // Bread carries no ~unit~ marker, and a plan with a warning keeps exit 0. The "Warnings" line
    // is absent from the runs above, which have none.
    zlv::test::writeFileBytes(dir / "warn.inp", "S;Bread;A;1.00;1\nT\n");
    r = run({"--datecs-write-print-plan", path("warn.inp"), out});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "DATECS Direct print plan written: " + out + "\nLines: 4\nWarnings: 1\n");

    // A folder that does not exist is not created for the output; a failed write gives 11, while
    // an unreadable job gives 10.
    const std::string nowhere = text(dir / "no-such-folder" / "plan.txt");
    r = run({"--datecs-write-print-plan", path("receipt.inp"), nowhere});
    EXPECT_EQ(r.code, 11);
    EXPECT_EQ(r.err, "Failed to write print plan script: " + nowhere + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));

    r = run({"--datecs-write-print-plan", path("missing.inp"), out});
    EXPECT_EQ(r.code, 10);
    EXPECT_EQ(r.err, "Print plan write failed: Failed to open input file for reading\n");
}

TEST_F(PlanTools, WriteNeverReplacesTheJobFile) {
    const std::string job = "S;Water~unit~l;A;1.20;2\r\nT\r\n";
    // The second spelling goes through "." and so differs as text while naming the same file.
    std::vector<std::string> sameFile{path("receipt.inp"), text(dir / "." / "receipt.inp")};
#ifdef _WIN32
    sameFile.push_back(path("RECEIPT.INP"));  // names are not case-sensitive here
#endif
    for (const std::string& out : sameFile) {
        SCOPED_TRACE(out);
        ToolRun r = run({"--datecs-write-print-plan", path("receipt.inp"), out});
        // The same code as for an output that cannot be written; the job's bytes are compared
        // afterwards, since the message alone would not prove that the file survived.
        EXPECT_EQ(r.code, 11);
        EXPECT_EQ(r.err, "Print plan write failed: Output path names the input job file; refusing to overwrite it\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(zlv::test::readFileBytes(dir / "receipt.inp"), job);
    }
}

TEST_F(PlanTools, UnitParsePreview) {
    // The spaces around the marker belong neither to the clean name nor to the unit.
    ToolRun r = run({"--unit-parse-preview", "Milk ~unit~ l"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "unitMode=Olvetra\noriginalName=Milk ~unit~ l\ncleanName=Milk\nextractedUnit=l\nfinalUnit=l\n");

    r = run({"--unit-parse-preview", "Milk"});
    EXPECT_EQ(r.out,
              "unitMode=Olvetra\noriginalName=Milk\ncleanName=Milk\nextractedUnit=\nfinalUnit=_\n"
              "warning=unit marker missing; using legacy placeholder _\n");

    // In Default mode the configured unit wins: kg is still cut out of the name and reported, but
    // the final unit is pcs.
    zlv::test::writeFileBytes(dir / "units.cfg", "unitMode=Default\ndatecsDefaultUnit=pcs\n");
    r = run({"--unit-parse-preview", "Milk~unit~kg", path("units.cfg")});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out,
              "Config file: " + path("units.cfg") +
                  "\nunitMode=Default\noriginalName=Milk~unit~kg\ncleanName=Milk\nextractedUnit=kg\nfinalUnit=pcs\n");

    EXPECT_EQ(run({"--unit-parse-preview", "Milk", path("missing.cfg")}).code, 10);
}

}  // namespace
