/*
 * Runs the offline job tools through their command line options and checks the exit code, both
 * output streams and the files left behind. A test writes job and settings files into a scratch
 * folder, calls run, compares the captured text and, where a result file matters, reads it back.
 * The fixture makes the scratch folder the current folder, so relative names such as job.inp and
 * the default log folder resolve inside it. The current folder belongs to the whole process, so
 * these tests cannot run side by side on threads of one process.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/tool_table.h"
#include "tests/app/tool_run.h"
#include "core/util/path.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

using zlv::test::run;
using zlv::test::ToolRun;

// Runs the test body in a scratch folder as the current folder.
class JobTools : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        fs::current_path(dir_.path());
    }
    // Runs before dir_ is destroyed, so the process has left the scratch folder by then; Windows
    // does not let a process's current folder be removed.
    void TearDown() override { fs::current_path(previous_); }
    void write(const std::string& name, const std::string& bytes) { zlv::test::writeFileBytes(dir_ / name, bytes); }
    std::string read(const std::string& name) { return zlv::test::readFileBytes(dir_ / name); }

    zlv::test::TempDir dir_;
    fs::path previous_;
};

TEST_F(JobTools, ParseReport) {
    // Six lines give "Commands: 6": the #note line counts too, as Unknown with "-" for its token.
    // The long head "S,1,______,_,__" comes out as the plain token S.
    write("job.inp", "S,1,______,_,__;White bread;A;1.50;2\r\n#note\r\nT;0;3.00\r\nC;1;10\r\n350;74\r\nP;Thanks\r\n");
    const ToolRun r = run({"--parse", "job.inp"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "Encoding: Utf8\n"
              "Commands: 6\n"
              "\n"
              "Line  Token  Type              Payload              Preview\n"
              "----  -----  ----------------  -------------------  -------\n"
              "1     S      SaleItem  White bread;A;1.50;2  name=\"White bread\", tax=A, price=1.50, qty=2\n"
              "2     -      Unknown  #note  \n"
              "3     T      Payment  0;3.00  paymentType=0, amount=3.00\n"
              "4     C      DiscountOrSurcharge  1;10  \n"
              "5     350      PassThrough350  74  payload=74\n"
              "6     P      FiscalText  Thanks  text=Thanks\n");

    const ToolRun missing = run({"--parse", "missing.inp"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "Parse failed: Failed to open input file for reading\nDetails: missing.inp\n");
    // Option names are case-sensitive, so --Parse is refused although the job file is there.
    EXPECT_EQ(run({"--Parse", "job.inp"}).code, 1);
}

// A 350 line that carries command 48 shows its payload with the operator
// password masked, in either TAB spelling; other pass-through lines are
// shown as written.
TEST_F(JobTools, ParseAndNormalizeMaskTheCommand48Password) {
    // The first two lines hold the password between tabs, once with the tab spelled out and once
    // as the real character. The third has no tabs to tell the fields apart, so its whole payload
    // is replaced. The fourth is command 74, whose 7319 is no password and stays.
    write("job.inp", "350;48;1[TAB]7319[TAB]1[TAB]\r\n350;048;2\t7319\t1\t\r\n350;48;7319\r\n350;74;7319\r\n");
    for (const char* tool : {"--parse", "--normalize"}) {
        const ToolRun r = run({tool, "job.inp"});
        EXPECT_EQ(r.code, 0) << tool;
        EXPECT_NE(r.out.find("payload=48;1[TAB]****[TAB]1[TAB]"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("payload=048;2\t****\t1"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("payload=48;<redacted-cmd48-payload>"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("payload=74;7319"), std::string::npos) << r.out;
        // --parse prints a payload in two columns, Payload and Preview, so the 7319 of the command
        // 74 line counts twice; --normalize has just the Preview, so once. A higher count means
        // that a password got through somewhere the searches above do not look.
        std::size_t shown = 0;
        for (std::size_t at = r.out.find("7319"); at != std::string::npos; at = r.out.find("7319", at + 1)) ++shown;
        EXPECT_EQ(shown, std::string(tool) == "--parse" ? 2u : 1u) << r.out;  // only the command 74 line
    }
}

TEST_F(JobTools, NormalizeReport) {
    // With three fields the sale reads as name, price and quantity; the tax stays empty and raises
    // no issue here. The #x line brings two warnings, and warnings leave the exit code at 0.
    write("job.inp", "S;Bread;1.50;2\n#x\n");
    const ToolRun r = run({"--normalize", "job.inp"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out,
              "Encoding: Utf8\n"
              "Legacy commands: 2\n"
              "Bridge commands: 2\n"
              "\n"
              "Line  Legacy  BridgeType      Preview  Issues\n"
              "----  ------  --------------  -------  ------\n"
              "1     S       SaleItem        item=Bread, tax=, price=1.50, qty=2  0\n"
              "2     -       Unknown        Unknown legacy command  2\n"
              "\n"
              "Bridge command issues: 2\n"
              "- Line 2: Warning: Unknown command is not parameter-parsed\n"
              "- Line 2: Warning: Legacy command could not be normalized\n");
    EXPECT_EQ(run({"--normalize", "nope.inp"}).err,
              "Normalize failed: Failed to open input file for reading\nDetails: nope.inp\n");
}

TEST_F(JobTools, ExecutionPlanAndDryRun) {
    // A raw pass-through line is a plan warning, not an error, so both the plan and the dry run of
    // this file exit with 0.
    write("warn.inp", "350;74\n");
    ToolRun r = run({"--execution-plan", "warn.inp"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out,
              "Encoding: Utf8\nLegacy commands: 1\nBridge commands: 1\nExecution steps: 1\nPlan errors: 0\n"
              "Plan warnings: 1\n"
              "\n"
              "Step  Line  Type          Action                         Issues\n"
              "----  ----  ------------  -----------------------------  ------\n"
              "1     1     PassThroughRaw      Would pass raw command to fiscal device             1\n"
              "\n"
              "Execution plan issues:\n"
              "- Step 1 line 1: Warning: Raw pass-through command requires review before real execution\n");

    // The payment has a type but no amount, which is a plan error on step 2 and turns the exit
    // code to 1.
    write("bad.inp", "S;Bread;A;1.50;2\nT;1\n");
    r = run({"--execution-plan", "bad.inp"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("- Step 2 line 2: Error: Payment amount is missing\n"), std::string::npos);

    r = run({"--dry-run-execute", "bad.inp"});
    EXPECT_EQ(r.code, 1);
    // The plan report comes first in the output, so just the end is compared. The sale in step 1
    // is still reported as ok; the error in step 2 alone makes the whole run "Success: no".
    const std::string tail =
        "\nDry-run result:\nSuccess: no\nSteps: 2\nWarnings: 0\nErrors: 1\n\n"
        "Step  Type          Result  Message\n"
        "----  ------------  ------  -------\n"
        "1     SaleItem      ok      Would add sale item\n"
        "2     Payment      fail      Step failed due to execution plan errors\n";
    // Must stop the test here: with a shorter output the unsigned subtraction below would wrap
    // round and substr would throw.
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    EXPECT_EQ(run({"--dry-run-execute", "warn.inp"}).code, 0);
    EXPECT_EQ(run({"--dry-run-execute", "nope.inp"}).err.rfind("Dry-run execute failed: ", 0), 0u);
}

TEST_F(JobTools, ProcessJobReportsAndExitCodes) {
    // The exit codes seen in this test: 0 for a processed job, 2 for a job with errors, 10 for an
    // input file that is not found and 11 for an output that cannot be written.
    write("good.inp", "S;Bread;A;1.50;2\r\nT;0;3.00\r\n");
    ToolRun r = run({"--process-job", "good.inp", "good.out"});
    EXPECT_EQ(r.code, 0);
    // Compared as a prefix that ends at "Log written: ", so the text after it is left open.
    EXPECT_EQ(r.out.rfind("Note: generated .out files are local processing outputs and are ignored by Git unless "
                          "stored under fixtures/.\n"
                          "Dry-run process completed.\nInput: good.inp\nOutput: good.out\nStatus: SUCCESS\nCode: 0\n"
                          "Warnings: 0\nErrors: 0\nJob status: Success\nOutput written: yes\nLog written: ",
                          0),
              0u);
    EXPECT_NE(r.out.find("\nLog folder: logs\n"), std::string::npos);
    // The bare tokens S and T of the job come back with a filled-in head, each line gains a
    // closing semicolon, and no line end follows the last one.
    EXPECT_EQ(read("good.out"), "S,1,00000000,0,0;Bread;A;1.50;2;\r\nT,1,00000000,1,0;0;3.00;");

    // The default configuration keeps an existing result file.
    r = run({"--dry-run-process", "good.inp", "good.out"});
    // Keeping the old file is no failure: the exit code stays 0, and just the "Output written"
    // line tells that nothing was replaced.
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("Output written: no\n"), std::string::npos);

    // The folder has to exist beforehand; an output path in a folder that is not there ends with
    // exit 11, as the last case shows.
    fs::create_directories(dir_ / "sub");
    // The missing tax field, which --normalize lets pass, is an error for this tool.
    write("bad.inp", "S;Bread;1.50;2\r\n");
    r = run({"--process-job", "bad.inp", "sub/bad.out"});
    EXPECT_EQ(r.code, 2);
    // The bare name good.out got the note about generated files; a path inside a folder does not.
    EXPECT_EQ(r.out.find("Note: "), std::string::npos);
    EXPECT_NE(r.out.find("Status: FAILED\nCode: 2\nWarnings: 0\nErrors: 1\nJob status: Failed\n"), std::string::npos);

    r = run({"--process-job", "missing.inp", "sub/x.out"});
    EXPECT_EQ(r.code, 10);
    // The reason goes to the error stream, while the job status still appears on the normal
    // output.
    EXPECT_EQ(r.err.rfind("Dry-run process failed: Input file not found\nDetails: missing.inp\n", 0), 0u);
    EXPECT_EQ(r.out.rfind("Job status: InputError\nOutput written: no\n", 0), 0u);

    r = run({"--process-job", "good.inp", "no/such/x.out"});
    EXPECT_EQ(r.code, 11);
    EXPECT_NE(r.out.find("Job status: OutputError\n"), std::string::npos);
}

TEST_F(JobTools, PlaceholderProcess) {
    write("good.inp", "S;Bread;A;1.50;2\r\n");
    ToolRun r = run({"--process", "good.inp", "sub.out"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("Process succeeded.\nPlaceholder output written to: sub.out\n"), std::string::npos);
    // The text is fixed and holds nothing from the job.
    EXPECT_EQ(read("sub.out"), "OK\nCODE=0\nMESSAGE=Success\n");
    r = run({"--process", "missing.inp", "sub.out"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err,
              "Process failed: Failed to open input file for reading\nDetails: missing.inp\n"
              "Placeholder output written to: sub.out\n");
    // The failed run has replaced the OK left in sub.out by the run before, so a reader of the
    // result does not take the old success for this job.
    EXPECT_EQ(read("sub.out"), "ERROR\nCODE=INPUT_READ_FAILED\nMESSAGE=Failed to open input file for reading\n");

    // Naming the job file as the output fails and leaves the job intact.
    r = run({"--process", "good.inp", "./good.inp"});
    // The "./" makes the two names differ as text, so comparing the strings would not catch that
    // they are one file.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind("Process failed: Output path names the input job file; refusing to overwrite it\n", 0), 0u);
    EXPECT_EQ(read("good.inp"), "S;Bread;A;1.50;2\r\n");
    // The offline job tool keeps an existing file by default, the job file
    // included.
    r = run({"--process-job", "good.inp", "good.inp"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("Output written: no\n"), std::string::npos);
    EXPECT_EQ(read("good.inp"), "S;Bread;A;1.50;2\r\n");
}

TEST_F(JobTools, ProcessFolderExitCodes) {
    const std::string logs = zlv::core::pathToUtf8(dir_ / "logs");
    // Replace mode lets the later pass over the same input folder write out/a.out again, which the
    // default mode would keep.
    write("z.cfg", "inputFolder=in\noutputFolder=out\nlogFolder=" + logs + "\noutFileMode=replace\n");
    // Just the input folder is made here; the tool has to create "out" itself, as the check for
    // a.out below shows.
    fs::create_directories(dir_ / "in");

    ToolRun r = run({"--process-folder", "z.cfg"});
    // An empty input folder is told apart from a failed job (2) and from a configuration problem
    // (10).
    EXPECT_EQ(r.code, 1);  // no input files
    EXPECT_NE(r.out.find("Issues:\n- No input files found\n"), std::string::npos);

    write("in/a.inp", "S;Bread;A;1.50;2\r\nT;0;3.00\r\n");
    r = run({"--process-folder", "z.cfg"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out,
              "Config file: z.cfg\n"
              "Folder process status: Success\nScanned files: 1\nProcessed files: 1\nSuccess count: 1\n"
              "Warning count: 0\nFailed count: 0\nSkipped count: 0\nItems:\n"
              "- in/a.inp -> out/a.out (Success, exit 0, Success)\n"
              "Logs written: 1\nLog failures: 0\nLog folder: " +
                  logs + "\n");
    EXPECT_TRUE(fs::exists(dir_ / "out" / "a.out"));
    EXPECT_FALSE(fs::is_empty(dir_ / "logs"));

    // The good a.inp is still in the folder, so one bad job among good ones is enough for exit 2.
    write("in/b.inp", "#junk\r\n");
    EXPECT_EQ(run({"--scan-process-folder", "z.cfg"}).code, 2);

    // This file loads, but the input folder it names does not exist; the exit code is the same 10
    // as for a missing settings file.
    write("missing.cfg", "inputFolder=absent\n");
    EXPECT_EQ(run({"--process-folder", "missing.cfg"}).code, 10);

    r = run({"--process-folder", "nope.cfg"});
    EXPECT_EQ(r.code, 10);
    EXPECT_EQ(r.err, "Folder process failed due to config errors.\n");
    EXPECT_NE(r.out.find("Config issues:\nerror: config file not found: "), std::string::npos);
}

TEST_F(JobTools, HistoryPaths) {
    const std::string logs = zlv::core::pathToUtf8(dir_ / "logs");
    write("z.cfg", "logFolder=" + logs + "\n");
    ToolRun r = run({"--show-history", "z.cfg"});
    EXPECT_EQ(r.code, 0);
    // The search stops at "job_", so the rest of the log's file name is left open.
    EXPECT_NE(r.out.find("Text log: " + zlv::core::pathToUtf8(dir_ / "logs" / "job_")), std::string::npos);
    EXPECT_NE(r.out.find("Text log exists: no\nCSV log exists: no\n"), std::string::npos);
    // A missing settings file gives 1 here, not the 10 of the folder tool; with no file named at
    // all the tool still succeeds.
    EXPECT_EQ(run({"--show-history", "nope.cfg"}).code, 1);
    EXPECT_EQ(run({"--show-history"}).code, 0);
    // This takes no settings file and works on the relative folder "logs", so the fixture's change
    // of folder is what keeps it inside the scratch folder. The number of deleted files is left
    // open.
    r = run({"--clear-test-logs"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.rfind("Deleted job log files: ", 0), 0u);
    EXPECT_NE(r.out.find("\nLog folder: logs\n"), std::string::npos);
}

}  // namespace
