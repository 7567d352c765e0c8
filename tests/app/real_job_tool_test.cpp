// "--process-job-real" in-process: its refusals before anything is read,
// and one job printed on the simulated register with its report.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/checks/print_width.h"
#include "tests/app/tool_run.h"
#include "tests/devicelink/support/sim_device_link.h"
#include "tests/support/test_support.h"

namespace zlv::test {
namespace {

const std::string kConfirm1 = "--confirm-real-fiscal-receipt";
const std::string kConfirm2 = "--i-understand-this-will-print-fiscal-receipt";
const std::string kConfirm3 = "--execute-real-action";

// The paths are built from dir in their initializers, so dir has to stay declared before them. The
// link scope lives as long as the test, so the journal covers every run made in it.
struct RealJobToolTest : ::testing::Test {
    TempDir dir;
    devicelink_test::SimLinkScope link;
    std::string job = (dir / "R001.inp").string();
    std::string out = (dir / "R001.out").string();
    std::string cfg = (dir / "zelvane.cfg").string();

    void SetUp() override {
        // The cached print width outlives a single test, so it is dropped before and after each
        // one; otherwise a width from one test could shape the next.
        core::resetPrintColumnsCache();
        writeFileBytes(job, readFileBytes(sourceDir() / "examples" / "cash_sale_units.inp"));
        writeFileBytes(
            cfg, "connectionType=COM\ncomPort=COM7\noutFileMode=replace\nlogFolder=" + (dir / "logs").string() + "\n");
    }
    void TearDown() override { core::resetPrintColumnsCache(); }
};

TEST_F(RealJobToolTest, RefusalsBeforeAnythingIsRead) {
    const std::string refusal =
        "Real job requires explicit confirmation.\nNo COM was opened.\nNo fiscal command was sent.\n";
    struct Case {
        const char* name;
        std::vector<std::string> flags;
        int code;
        std::string out;
    };
    // Missing confirmations give exit 2 with the refusal text. Arguments the tool does not take
    // give exit 1 and no text, even with all three flags present.
    const Case cases[] = {
        {"no flags", {}, 2, refusal},
        {"two of three flags", {kConfirm1, kConfirm2}, 2, refusal},
        {"an unknown flag", {kConfirm1, kConfirm2, kConfirm3, "--force"}, 1, ""},
        {"--out is not taken here", {kConfirm1, kConfirm2, kConfirm3, "--out", "x.out"}, 1, ""},
        {"--result-report as the last argument", {kConfirm1, kConfirm2, kConfirm3, "--result-report"}, 1, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--process-job-real", job, out, cfg};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        const ToolRun r = run(args);
        EXPECT_EQ(r.code, c.code) << c.name << "\n" << r.out << r.err;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
    }
    // One check after the loop is enough, as the count runs over all cases: the register received
    // nothing in any of them.
    EXPECT_EQ(link.reg().journal().count("rx"), 0u);
}

TEST_F(RealJobToolTest, ConfigurationThatDoesNotLoad) {
    // All flags are given, so the run gets as far as the settings and stops at the baud rate,
    // which is not a number.
    writeFileBytes(cfg, "connectionType=COM\nbaudRate=fast\n");
    const ToolRun r = run({"--process-job-real", job, out, cfg, kConfirm1, kConfirm2, kConfirm3});
    EXPECT_EQ(r.code, 10) << r.out << r.err;
    EXPECT_EQ(link.reg().journal().count("rx"), 0u);
}

TEST_F(RealJobToolTest, PrintsTheJobAndWritesTheReport) {
    const std::string report = (dir / "report.txt").string();
    // The flags come in reverse order and one is repeated; neither matters as long as all three
    // are present.
    const ToolRun r = run(
        {"--process-job-real", job, out, cfg, kConfirm3, kConfirm2, kConfirm1, kConfirm1, "--result-report", report});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("DATECS real job\njobId=job-"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nfinalStatus=0\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nresultReport=" + report + "\n"), std::string::npos) << r.out;
    // The report file may have Windows line ends while the captured output has plain line feeds,
    // so both are brought to one form before the file's text is looked for in the output.
    const std::string written = withLfLineEnds(readFileBytes(report));
    EXPECT_NE(r.out.find(written), std::string::npos);
    EXPECT_EQ(written.rfind("DATECS real job\n", 0), 0u);
    EXPECT_EQ(readFileBytes(out).rfind("S,1,02517985,0,0;", 0), 0u);
    // Exactly one receipt was closed, so the job was not printed twice.
    EXPECT_EQ(link.reg().journal().count("receipt-close"), 1u);
}

TEST_F(RealJobToolTest, InvalidJobIsRefusedWithItsReport) {
    writeFileBytes(job, readFileBytes(sourceDir() / "examples" / "invalid.inp"));
    const ToolRun r = run({"--process-job-real", job, out, cfg, kConfirm1, kConfirm2, kConfirm3});
    // The process exits with 2 while the report says finalStatus=3; the two numbers are separate
    // and a caller must not mix them up.
    EXPECT_EQ(r.code, 2) << r.out << r.err;
    EXPECT_NE(r.out.find("validationOk=no\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("finalStatus=3\nmessage=real job input validation failed: "), std::string::npos) << r.out;
    EXPECT_EQ(link.reg().journal().count("rx"), 0u);
}

// A result file at the output path that the output mode would not replace
// (the flat settings set no mode): printing would leave the old answer where
// the point-of-sale program reads it, so nothing is sent.
TEST_F(RealJobToolTest, AnEarlierResultThatWouldStayIsRefusedBeforeAnythingIsSent) {
    // The same settings as in SetUp but without outFileMode=replace, which is what makes the old
    // result file an obstacle.
    writeFileBytes(cfg, "connectionType=COM\ncomPort=COM7\nlogFolder=" + (dir / "logs").string() + "\n");
    writeFileBytes(out, "OLD");
    const ToolRun r = run({"--process-job-real", job, out, cfg, kConfirm1, kConfirm2, kConfirm3});
    EXPECT_EQ(r.code, 2) << r.out << r.err;
    EXPECT_NE(r.out.find("does not replace it: " + out), std::string::npos) << r.out;
    // The refusal must leave the old answer untouched as well as send nothing.
    EXPECT_EQ(readFileBytes(out), "OLD");
    EXPECT_EQ(link.reg().journal().count("rx"), 0u);
}

}  // namespace
}  // namespace zlv::test
