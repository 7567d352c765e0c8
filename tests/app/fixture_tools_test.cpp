/*
 * Checks the tools that decide whether a sample file may join the reviewed fixtures, describe it,
 * copy it in and scan the folder. The tools work relative to the current folder, so the fixture
 * class builds a small tree in a temporary folder and moves the process into it for each test.
 * Steps inside a test build on one another: a file promoted or written early on changes what later
 * calls report. Since the current folder belongs to the whole process, these tests must not run in
 * parallel threads.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/tool_table.h"
#include "tests/app/tool_run.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

using zlv::test::run;
using zlv::test::ToolRun;

// A small source tree (marker file and fixtures/reviewed/) as the current
// folder, with a candidate outside the reviewed folder.
class FixtureTools : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before anything else, because TearDown needs it to bring the process back.
        previous_ = fs::current_path();
        fs::create_directories(dir_ / "fixtures" / "reviewed");
        zlv::test::writeFileBytes(dir_ / "CMakeLists.txt", "");
        fs::create_directories(dir_ / "incoming");
        // The name has a space, which promotion turns into an underscore, and the two lines give
        // one sale item and one payment.
        zlv::test::writeFileBytes(dir_ / "incoming" / "Shop Receipt.inp", "S;Bread;A;1.50;2\r\nT;0;3.00\r\n");
        fs::current_path(dir_.path());
    }
    // The process has to leave the temporary folder before dir_ is destroyed, since Windows does
    // not delete a folder that is in use as the current one.
    void TearDown() override { fs::current_path(previous_); }

    zlv::test::TempDir dir_;
    fs::path previous_;
};

TEST_F(FixtureTools, CheckAnalyzeAndDraft) {
    // Neither this path nor a.out exists in the tree, so the verdict rests on the name. The reason
    // quotes the file name without its folder.
    ToolRun r = run({"--check-fixture", "keys/shop.key"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "FORBIDDEN\nkeys/shop.key\nReason: Forbidden fixture filename pattern: shop.key\n");
    r = run({"--check-fixture", "a.out"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "ALLOWED\na.out\n");

    r = run({"--analyze-fixture", "incoming/Shop Receipt.inp"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.rfind("Fixture: incoming/Shop Receipt.inp\nGuard: ALLOWED\nEncoding: Utf8\nCommands: 2\n", 0), 0u);
    EXPECT_EQ(run({"--analyze-fixture", "incoming/none.inp"}).code, 1);

    r = run({"--manifest-draft", "incoming/Shop Receipt.inp", "shop 7"});
    EXPECT_EQ(r.code, 0);
    const std::string row =
        "\nManifest draft row:\n| Shop Receipt.inp | inp | shop 7 | TODO | TODO | TODO | UTF-8 | Payment:1, "
        "SaleItem:1 | Parser analysis only; review manually before commit. |\n";
    // The draft row has to be the last thing printed, so the end of the output is compared and not
    // just searched.
    EXPECT_EQ(r.out.substr(r.out.size() - row.size()), row);
    r = run({"--analyze-and-draft", "dump.log"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out.find("Manifest draft row:"), std::string::npos);
}

TEST_F(FixtureTools, PromoteDryRunThenCopy) {
    const fs::path target = dir_ / "fixtures" / "reviewed" / "Shop_Receipt.inp";
    // Without --copy the tool reports what it would do and must leave the target missing.
    ToolRun r = run({"--promote-fixture", "incoming/Shop Receipt.inp", "note", "extra"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.rfind("Promotion mode: dry-run\n", 0), 0u);
    EXPECT_NE(r.out.find("| Shop Receipt.inp | inp | note |"), std::string::npos);
    EXPECT_EQ(r.out.find("Copied: "), std::string::npos);
    EXPECT_FALSE(fs::exists(target));

    r = run({"--promote-reviewed-fixture", "incoming/Shop Receipt.inp", "--copy"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.rfind("Promotion mode: copy\nSource: incoming/Shop Receipt.inp\n"
                          "Target: fixtures/reviewed/Shop_Receipt.inp\nGuard: ALLOWED\n",
                          0),
              0u);
    EXPECT_NE(r.out.find("| Shop Receipt.inp | inp | TODO |"), std::string::npos);
    const std::string tail = "Copied: yes\n";
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    // Compared as bytes, so a copy that changed the CRLF line ends would fail.
    EXPECT_EQ(zlv::test::readFileBytes(target), zlv::test::readFileBytes(dir_ / "incoming" / "Shop Receipt.inp"));

    // Never over an existing reviewed file.
    zlv::test::writeFileBytes(target, "reviewed copy");
    // The guard allows the name, and the existing target alone stops the copy. The different
    // content written above makes an overwrite visible.
    r = run({"--promote-fixture", "incoming/Shop Receipt.inp", "n", "--copy"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("Guard: ALLOWED\nError: Target file already exists\n"), std::string::npos);
    EXPECT_EQ(zlv::test::readFileBytes(target), "reviewed copy");

    zlv::test::writeFileBytes(dir_ / "incoming" / "olvetra.ini", "[x]");
    // A forbidden name is refused even with --copy, and no file may appear in the reviewed folder.
    r = run({"--promote-fixture", "incoming/olvetra.ini", "--copy"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("Guard: FORBIDDEN\nReason: Forbidden fixture filename pattern: olvetra.ini\n"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "fixtures" / "reviewed" / "olvetra.ini"));
    EXPECT_EQ(run({"--promote-fixture", "a.inp", "b", "c", "--copy"}).code, 1);  // argc 6: usage
}

TEST_F(FixtureTools, ManifestChecklistAndScan) {
    // A missing manifest gives code 1, yet the path and the reminder are still printed on stdout.
    ToolRun r = run({"--fixture-manifest"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out,
              "fixtures/reviewed/MANIFEST.md\nExists: no\n"
              "Reviewed real fixtures must be documented in the manifest before commit.\n");
    zlv::test::writeFileBytes(dir_ / "fixtures" / "reviewed" / "MANIFEST.md", "| a |\n");
    fs::create_directories(dir_ / "deep" / "er");
    // From two levels down the tools have to look upwards for the root, and the remaining calls in
    // this test run from here too.
    fs::current_path(dir_ / "deep" / "er");  // found from below
    EXPECT_EQ(run({"--fixture-manifest"}).code, 0);

    r = run({"--fixture-intake-checklist"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.rfind("Reviewed fixture intake checklist:\n", 0), 0u);

    r = run({"--scan-reviewed-fixtures"});
    EXPECT_EQ(r.code, 0);
    // The manifest is counted like any other file in the folder, hence one scanned, and its path
    // is printed relative to the root and not to the current folder.
    EXPECT_EQ(r.out,
              "ALLOWED  fixtures/reviewed/MANIFEST.md\nReviewed fixtures scanned: 1\nAllowed: 1\nForbidden: 0\n");
    // One forbidden name among allowed files is enough to turn the exit code to 1.
    zlv::test::writeFileBytes(dir_ / "fixtures" / "reviewed" / "till.lic", "x");
    r = run({"--scan-reviewed-fixtures"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("FORBIDDEN fixtures/reviewed/till.lic Reason: Forbidden fixture filename pattern: till.lic\n"),
              std::string::npos);

    // The marker file is still in place, so what is tested is a source tree without the reviewed
    // folder.
    fs::remove_all(dir_ / "fixtures");
    r = run({"--scan-reviewed-fixtures"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "fixtures/reviewed/ not found\n");
}

}  // namespace
