/*
 * Checks how the program picks a tool from its arguments and what it prints when none fits. Calls
 * that match no option, or that match one with the wrong number of arguments, must end with the
 * usage text on stderr and code 1. The usage text is then compared with the table from
 * toolOptions, so the two cannot drift apart.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/tool_table.h"
#include "tests/app/tool_run.h"

namespace {

using zlv::test::run;
using zlv::test::ToolRun;

bool isUsage(const std::string& err) { return err.rfind("Usage:\n  Zelvane.exe\n", 0) == 0; }

TEST(Dispatch, HelpAloneIsTheBanner) {
    const ToolRun r = run({"--help"});
    EXPECT_EQ(r.code, 0);
    // The dash is written as its three UTF-8 bytes, which keeps the expected text independent of
    // the source file's encoding.
    EXPECT_EQ(r.out,
              "Zelvane\nVersion 0.4.8.2\nBuild type: Release\n"
              "Zelvane \xE2\x80\x94 Olvetra-compatible bridge core is ready.\n");
    EXPECT_EQ(r.err, "");
}

TEST(Dispatch, VersionAlone) {
    const ToolRun r = run({"--version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "Zelvane 0.4.8.2\nBuild type: Release\n");
}

TEST(Dispatch, UnknownOptionsAndWrongCountsPrintUsage) {
    // Matching is exact: case, the number of dashes and an attached value all matter, and an empty
    // argument is not treated as no argument.
    const std::vector<std::vector<std::string>> cases = {
        {"--help", "x"}, {"--version", "x"}, {"--nope"}, {"--VERSION"}, {"--version=1"}, {"-version"}, {""},
    };
    for (const auto& args : cases) {
        const ToolRun r = run(args);
        EXPECT_EQ(r.code, 1) << args[0];
        EXPECT_TRUE(isUsage(r.err)) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
    }
}

TEST(Dispatch, UsageListsEveryAvailableOptionOnceInGroups) {
    std::ostringstream err;
    zlv::app::printUsage(err);
    const std::string text = err.str();
    EXPECT_TRUE(isUsage(text));
    EXPECT_NE(text.find("  # General\n  Zelvane.exe --version\n"), std::string::npos);
    // Help works but is left out of the listing. As the loop below finds every table row in this
    // text, the table cannot contain it either.
    EXPECT_EQ(text.find("--help"), std::string::npos);
    size_t available = 0;
    for (const auto& row : zlv::app::toolOptions()) {
        ++available;
        std::string line = "  Zelvane.exe " + std::string(row.option);
        if (!row.arguments.empty()) line += " " + std::string(row.arguments);
        // The newline is part of the searched text, so a row whose arguments differ from the
        // printed ones at the end does not match.
        line += "\n";
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    size_t groups = 0;
    for (size_t p = text.find("  # "); p != std::string::npos; p = text.find("  # ", p + 1)) ++groups;
    // The fixed two lines are the usage heading and the bare program name. With 75 options the
    // total is 77 plus the number of groups, so an option printed twice or a stray line breaks the
    // equality even though each search above succeeds.
    EXPECT_EQ(lines, 2 + groups + available);
}

TEST(Dispatch, TableHasEveryOptionOnceInUsageOrder) {
    const auto rows = zlv::app::toolOptions();
    // The size and both ends are pinned, so adding or removing an option, or moving the first or
    // last one, means changing this test.
    EXPECT_EQ(rows.size(), 75u);
    EXPECT_EQ(rows.front().option, "--process-job");
    EXPECT_EQ(rows.back().option, "--scan-reviewed-fixtures");
    // Starting j after i compares each pair once and never a row with itself.
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t j = i + 1; j < rows.size(); ++j) EXPECT_NE(rows[i].option, rows[j].option);
}

}  // namespace
