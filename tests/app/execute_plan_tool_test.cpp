/*
 * Checks that the tool which prints a real fiscal receipt stops in time when its arguments,
 * confirmations, job or output paths are not acceptable. A table of cases is run against one
 * temporary folder, each with its exit code and expected text. Code 1 stands for malformed
 * arguments, 2 for missing confirmation or an output path that cannot be written, and 10 for a job
 * that cannot be read or built into a plan. The table ends with a check that the job file is
 * intact.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/tool_run.h"
#include "tests/support/test_support.h"

namespace zlv::test {
namespace {

// All three flags are needed together; the cases below show that two of them are not enough.
const std::string kConfirm1 = "--confirm-real-fiscal-receipt";
const std::string kConfirm2 = "--i-understand-this-will-print-fiscal-receipt";
const std::string kConfirm3 = "--execute-real-action";

// Everything here ends before a port is opened (the configuration names no
// reachable register), so only the tool's own refusals are seen.
TEST(ExecutePrintPlanTool, FlagsAndRefusalsBeforeAnyPort) {
    TempDir dir;
    const std::string job = (sourceDir() / "examples" / "cash_sale_units.inp").string();
    const std::string invalid = (sourceDir() / "examples" / "invalid.inp").string();
    // One case names the job file as its own output, so a copy is used and the example in the
    // source tree is never at risk.
    const std::string jobCopy = (dir / "R002.inp").string();
    writeFileBytes(jobCopy, readFileBytes(job));
    const std::string cfg = (dir / "zelvane.cfg").string();
    // With the connection disabled, a case that slips past the refusals still has no register to
    // print on.
    writeFileBytes(cfg, "connectionType=Disabled\nlogFolder=" + (dir / "logs").string() + "\n");
    // This refusal is expected on stdout, while the refusals about output paths are looked for on
    // stderr.
    const std::string refusal =
        "Real fiscal receipt execution requires explicit confirmation.\n"
        "No COM was opened.\n"
        "No fiscal command was sent.\n";

    struct Case {
        const char* name;
        std::vector<std::string> args;
        int code;
        std::string out;  // expected stdout, or a part of stderr when errPart is set
        bool errPart;
    };
    // The order of the checks shows in the codes. An option without its value gives 1 even when no
    // confirmation is present, so the argument form is judged before the flags. The case with the
    // invalid job passes the flags in reverse order with one repeated and still gets as far as
    // building the plan, so neither order nor repetition matters.
    const Case cases[] = {
        {"no flags", {job, cfg}, 2, refusal, false},
        {"two of three flags", {job, cfg, kConfirm1, kConfirm3}, 2, refusal, false},
        {"an unknown flag", {job, cfg, kConfirm1, kConfirm2, kConfirm3, "--force"}, 1, "", false},
        {"--out as the last argument", {job, cfg, kConfirm1, kConfirm2, kConfirm3, "--out"}, 1, "", false},
        {"--result-report as the last argument", {job, cfg, "--result-report"}, 1, "", false},
        {"a job file that cannot be read",
         {(dir / "missing.inp").string(), cfg, kConfirm1, kConfirm2, kConfirm3},
         10,
         "Print plan execution failed: ",
         true},
        {"a plan that fails to build",
         {invalid, cfg, kConfirm3, kConfirm2, kConfirm1, kConfirm1},
         10,
         "Print plan build failed.\n- ",
         true},
        // A file the tool could not write after printing: refused first.
        {"--out naming the job file",
         {jobCopy, cfg, kConfirm1, kConfirm2, kConfirm3, "--out", jobCopy},
         2,
         "--out " + jobCopy + " cannot be written: it names the job file itself.\nNo fiscal command was sent.\n",
         true},
        {"--out naming a folder",
         {job, cfg, kConfirm1, kConfirm2, kConfirm3, "--out", dir.path().string()},
         2,
         "cannot be written: it is a folder.",
         true},
        {"--out in a missing folder",
         {job, cfg, kConfirm1, kConfirm2, kConfirm3, "--out", (dir / "missing" / "r.out").string()},
         2,
         "cannot be written: its folder does not exist.",
         true},
        {"--result-report in a missing folder",
         {job, cfg, kConfirm1, kConfirm2, kConfirm3, "--result-report", (dir / "missing" / "r.txt").string()},
         2,
         "--result-report " + (dir / "missing" / "r.txt").string() + " cannot be written",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The option comes first, and the case supplies what follows it, starting with the job and
        // the config.
        std::vector<std::string> args = {"--datecs-execute-print-plan"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun r = run(args);
        EXPECT_EQ(r.code, c.code) << c.name << "\n" << r.out << r.err;
        // Messages on stderr may contain paths or further details, so a part is enough there,
        // while stdout has to match in full.
        if (c.errPart) {
            EXPECT_NE(r.err.find(c.out), std::string::npos) << c.name << ": " << r.err;
        } else {
            EXPECT_EQ(r.out, c.out) << c.name;
            // Malformed arguments are expected to give code 1 with both streams empty, so here no
            // usage text is printed.
            if (c.code == 1) {
                EXPECT_EQ(r.err, "") << c.name;
            }
        }
    }
    // Compared after all cases have run, so a write to the copy by any of them would be noticed.
    EXPECT_EQ(readFileBytes(jobCopy), readFileBytes(job)) << "the job file is never overwritten";
}

}  // namespace
}  // namespace zlv::test
