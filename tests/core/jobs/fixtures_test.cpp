/*
 * Covers the path a sample file takes before it may join the reviewed fixtures. A guard judges the
 * file name alone; a file that passes can be inspected, which for job files means the full parsing
 * and dry-run planning, and then promoted, which plans or makes a copy under a cleaned name and
 * drafts a manifest row. A scan applies the same guard to the files already in the folder. The
 * tests build their trees in temporary folders and compare report texts, so they pin wording and
 * order as well as results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/jobs/fixtures.h"
#include "core/util/path.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

std::string report(const zlv::core::FixtureAnalysis& a) {
    std::ostringstream out;
    zlv::core::formatFixtureReport(a, out);
    return out.str();
}

std::string u8(const fs::path& p) { return zlv::core::pathToUtf8(p); }
// Expected report lines use forward slashes on each platform, so native Windows separators are
// turned round before comparing.
std::string slashed(const fs::path& p) {
    std::string t = u8(p);
    std::replace(t.begin(), t.end(), '\\', '/');
    return t;
}

TEST(FixtureGuard, RefusedAndAllowedNames) {
    // Forbidden names are looked for first, without regard to case, then the extension must be on
    // the allowed list: "license.inp" fails although .inp is accepted. The reason quotes the last
    // path component in its own spelling. "olvetra.exe.txt" passes because the whole name has to
    // match, and ".gitkeep" has no extension, as its only dot comes first.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"olvetra.exe", "Forbidden fixture filename pattern: olvetra.exe"},
        {"dir/OLVETRA.INI", "Forbidden fixture filename pattern: OLVETRA.INI"},
        {"shop.key", "Forbidden fixture filename pattern: shop.key"},
        {"till.LIC", "Forbidden fixture filename pattern: till.LIC"},
        {"Backup.LOG", "Forbidden fixture filename pattern: Backup.LOG"},
        {"my_Secret_notes.txt", "Forbidden fixture filename pattern: my_Secret_notes.txt"},
        {"license.inp", "Forbidden fixture filename pattern: license.inp"},
        {"activation-code.txt", "Forbidden fixture filename pattern: activation-code.txt"},
        {"PASSWORDS.md", "Forbidden fixture filename pattern: PASSWORDS.md"},
        {"data.csv", "Disallowed reviewed fixture extension: .csv"},
        {"olvetra.exe.txt", ""},
        {"README", "Disallowed reviewed fixture extension: <none>"},
        {"dir/", "Disallowed reviewed fixture extension: <none>"},
        {".gitkeep", "Disallowed reviewed fixture extension: <none>"},
        {"sample.INP", ""},
        {"sample.out", ""},
        {"notes.txt", ""},
        {"MANIFEST.md", ""},
    };
    for (const auto& [name, reason] : cases) {
        EXPECT_EQ(zlv::core::checkFixtureFileName(name), reason) << name;
        // True for both sorts of refusal, a forbidden pattern and an extension that is not
        // allowed, despite the narrower name.
        EXPECT_EQ(zlv::core::isFixtureFileNameForbidden(name), !reason.empty()) << name;
    }
}

TEST(FixtureRoot, FoundUpToElevenLevelsBelow) {
    zlv::test::TempDir dir;
    const fs::path root = dir / "tree";
    fs::create_directories(root / "fixtures");
    zlv::test::writeFileBytes(root / "CMakeLists.txt", "");
    fs::path deep = root;
    // Builds d1/d2/... one level at a time and searches from each new folder. From level 11 the
    // root is still found; from level 12 the search gives up and returns the folder it started in.
    for (int i = 1; i <= 12; ++i) {
        deep /= std::to_string(i).insert(0, 1, 'd');
        fs::create_directories(deep);
        const fs::path found = zlv::core::findFixturesRootFrom(deep);
        EXPECT_EQ(found, i <= 11 ? root : deep) << i;
    }
    // The starting folder itself is examined too, not just its parents.
    EXPECT_EQ(zlv::core::findFixturesRootFrom(root), root);
}

TEST(FixtureRoot, LocalOutFiles) {
    zlv::test::TempDir dir;
    // A relative path counts from the given folder, and the extension is matched without regard to
    // case. The file must lie directly in that folder: the same name one level down is refused.
    // None of these files exists, so the path alone decides.
    EXPECT_TRUE(zlv::core::isLocalOutFilePath("job.out", dir.path()));
    EXPECT_TRUE(zlv::core::isLocalOutFilePath("./job.OUT", dir.path()));
    EXPECT_TRUE(zlv::core::isLocalOutFilePath(dir / "job.out", dir.path()));
    EXPECT_FALSE(zlv::core::isLocalOutFilePath(dir / "sub" / "job.out", dir.path()));
    EXPECT_FALSE(zlv::core::isLocalOutFilePath("job.outx", dir.path()));
    EXPECT_FALSE(zlv::core::isLocalOutFilePath("job.txt", dir.path()));
}

TEST(FixtureChecklist, ExactText) {
    const std::string text = zlv::core::fixtureIntakeChecklistText();
    // A search from the end limited to position 0 can match only at the start, which makes this a
    // prefix check.
    EXPECT_EQ(text.rfind("Reviewed fixture intake checklist:\n1. Keep original Olvetra archives outside Git.\n", 0),
              0u);
    EXPECT_NE(text.find("\n3. Run:\n   Zelvane.exe --check-fixture <path>\n"), std::string::npos);
    EXPECT_NE(text.find("10. Commit only reviewed `.inp/.out` fixtures and manifest updates.\n\n"), std::string::npos);
    const std::string tail = "\nManifest: fixtures/reviewed/MANIFEST.md\n";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // The pieces checked above leave gaps; the number of line breaks catches a line added or lost
    // between them.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 14);
}

TEST(FixtureScan, WalksTheReviewedFolderThroughTheGuard) {
    zlv::test::TempDir dir;
    // A missing folder is told by this flag and is not an error, so a caller can tell it from a
    // folder that is empty.
    EXPECT_FALSE(zlv::core::scanReviewedFixtures(dir.path()).folderExists);
    const fs::path reviewed = dir / "fixtures" / "reviewed";
    fs::create_directories(reviewed / "shop1");
    zlv::test::writeFileBytes(reviewed / ".gitkeep", "");
    zlv::test::writeFileBytes(reviewed / "MANIFEST.md", "|x|");
    zlv::test::writeFileBytes(reviewed / "shop1" / "b.inp", "S;x;A;1;1");
    zlv::test::writeFileBytes(reviewed / "shop1" / "debug.log", "x");
    zlv::test::writeFileBytes(reviewed / "a.out", "x");
    const auto scan = zlv::core::scanReviewedFixtures(dir.path());
    EXPECT_TRUE(scan.folderExists);
    // Five files were written but four are listed: .gitkeep is left out altogether and does not
    // count as rejected, though the guard would refuse its name.
    ASSERT_EQ(scan.entries.size(), 4u);
    std::vector<std::string> paths;
    for (const auto& e : scan.entries) paths.push_back(e.relativePath.generic_string());
    // The list is sorted and capitals come before small letters, so MANIFEST.md precedes a.out.
    // The index 3 used below depends on this order.
    EXPECT_EQ(paths, (std::vector<std::string>{"fixtures/reviewed/MANIFEST.md", "fixtures/reviewed/a.out",
                                               "fixtures/reviewed/shop1/b.inp", "fixtures/reviewed/shop1/debug.log"}));
    EXPECT_FALSE(scan.entries[3].allowed);
    EXPECT_EQ(scan.entries[3].reason, "Forbidden fixture filename pattern: debug.log");
    EXPECT_EQ(scan.allowedCount, 3u);
    EXPECT_EQ(scan.rejectedCount, 1u);
}

TEST(FixtureInspect, KindsAndReports) {
    zlv::test::TempDir dir;
    // A refused name is refused even when the file does not exist.
    auto a = zlv::core::inspectFixture(dir / "secret.inp");
    // The guard runs before the file is looked for, so the report ends with the reason and says
    // nothing about a missing file.
    EXPECT_FALSE(a.guardAllowed);
    EXPECT_EQ(report(a), "Fixture: " + slashed(dir / "secret.inp") +
                             "\nGuard: FORBIDDEN\nReason: Forbidden fixture filename pattern: secret.inp\n");

    a = zlv::core::inspectFixture(dir / "missing.inp");
    // Passing the guard and being analyzed are separate answers: the name is fine here, but there
    // was no file to read.
    EXPECT_TRUE(a.guardAllowed);
    EXPECT_FALSE(a.analyzed);
    EXPECT_NE(report(a).find("Guard: ALLOWED\nError: File not found\n"), std::string::npos);

    // Notes are not read (the file does not even have to be readable text).
    zlv::test::writeFileBytes(dir / "notes.txt", std::string("\0\xFF", 2));
    a = zlv::core::inspectFixture(dir / "notes.txt");
    EXPECT_TRUE(a.analyzed);
    EXPECT_NE(report(a).find(
                  "Type: documentation/notes fixture candidate\nNote: review manually for secrets before commit.\n"),
              std::string::npos);

    zlv::test::writeFileBytes(dir / "r.out", "S,1,00000000,0,0;x;");
    a = zlv::core::inspectFixture(dir / "r.out");
    // Plain ASCII content is reported as Utf8.
    EXPECT_NE(report(a).find("Encoding: Utf8\nType: reviewed output fixture candidate\n"
                             "Note: exact Olvetra .out compatibility is not verified yet.\n"),
              std::string::npos);
}

TEST(FixtureInspect, JobFileAnalysisShowsTenIssuesOfMany) {
    zlv::test::TempDir dir;
    std::string job = "S;Bread;A;1.50;2\r\nS;Milk;A;0.90;1\r\nT;0;3.90\r\n";
    for (int i = 0; i < 25; ++i) job += "C;" + std::to_string(i) + "\r\n";  // a warning each
    zlv::test::writeFileBytes(dir / "job.inp", job);
    const auto a = zlv::core::inspectFixture(dir / "job.inp");
    ASSERT_TRUE(a.analyzed);
    EXPECT_EQ(a.legacyCommandCount, 28u);
    // The list in the analysis stays complete; only the printed report stops at ten.
    EXPECT_EQ(a.parameterIssues.size(), 25u);
    const std::string text = report(a);
    // Command types are listed by name, not in order of appearance: the sales come first in the
    // file and last here.
    EXPECT_NE(
        text.find(
            "Encoding: Utf8\nCommands: 28\nCommand types:\n- DiscountOrSurcharge: 25\n- Payment: 1\n"
            "- SaleItem: 2\nParameter issues: 25\n- Line 4 C: Warning: Discount command expected code and value\n"),
        std::string::npos);
    std::size_t shown = 0;
    // Moving on by one character after each hit keeps the loop from finding the same place again.
    for (std::size_t at = 0; (at = text.find("- Line ", at)) != std::string::npos; ++at) ++shown;
    EXPECT_EQ(shown, 20u);  // ten parameter issues and ten bridge issues
    EXPECT_NE(text.find("Bridge commands: 28\nBridge command issues: 25\n"), std::string::npos);
    EXPECT_NE(text.find("Execution steps: 28\nExecution plan warnings: 25\nExecution plan errors: 0\n"),
              std::string::npos);

    // The pipe in the source text is escaped, since a bare one would start a new cell and shift
    // the rest of the row. The encoding is written "UTF-8" here, while the report above says
    // "Utf8".
    const std::string row = zlv::core::buildManifestDraftRow(a, "shop 4 | Chisinau");
    EXPECT_EQ(row,
              "| job.inp | inp | shop 4 \\| Chisinau | TODO | TODO | TODO | UTF-8 | DiscountOrSurcharge:25, Payment:1, "
              "SaleItem:2 | Parser analysis only; review manually before commit. |");
}

TEST(FixturePromotion, Names) {
    // Spaces and brackets end up as single underscores, with none left at the end of the stem, and
    // the extension becomes lower case. Hyphens and inner dots stay. A stem written wholly in
    // Cyrillic leaves nothing usable, so "fixture" takes its place.
    EXPECT_EQ(zlv::core::reviewedFixtureFileName("My Receipt (1).INP"), "My_Receipt_1.inp");
    EXPECT_EQ(zlv::core::reviewedFixtureFileName("\xD0\xA7\xD0\xB5\xD0\xBA \xD0\x9C.txt"), "fixture.txt");
    EXPECT_EQ(zlv::core::reviewedFixtureFileName("a__b--c.v2.out"), "a_b--c.v2.out");
    EXPECT_EQ(zlv::core::collapseUnderscores("__a___b__"), "a_b");
    EXPECT_EQ(zlv::core::sampleKindByExtension("x/y.MD"), "md");
    EXPECT_EQ(zlv::core::sampleKindByExtension("x/y"), "unknown");
    EXPECT_EQ(zlv::core::escapeManifestCell("a|b||"), "a\\|b\\|\\|");
}

TEST(FixturePromotion, PlanWritesNothing) {
    zlv::test::TempDir dir;
    const std::string root = u8(dir / "root");
    fs::create_directories(dir / "root" / "fixtures" / "reviewed");
    zlv::test::writeFileBytes(dir / "My Receipt (1).INP", "S;Bread;A;1.50;2\r\nS;Milk;A;1;1\r\nT;0;4.00\r\n");

    // The last argument chooses between planning (false) and really copying (true). A plan still
    // works out the target and the manifest row, so both can be checked before anything is
    // written.
    auto r = zlv::core::promoteReviewedFixture(root, u8(dir / "My Receipt (1).INP"), "", false);
    EXPECT_TRUE(r.guardAllowed);
    EXPECT_TRUE(r.error.empty());
    EXPECT_EQ(r.targetRelativePath, "fixtures/reviewed/My_Receipt_1.inp");
    EXPECT_NE(r.manifestRow.find("| TODO | TODO | TODO | TODO | UTF-8 | Payment:1, SaleItem:2 |"), std::string::npos);
    EXPECT_FALSE(fs::exists(r.targetPath));
    std::ostringstream out;
    zlv::core::printPromotionReport(r, out);
    const std::string text = out.str();
    EXPECT_EQ(text.rfind("Promotion mode: dry-run\nSource: ", 0), 0u);
    EXPECT_NE(text.find("\nTarget: fixtures/reviewed/My_Receipt_1.inp\nGuard: ALLOWED\nFixture: "), std::string::npos);
    EXPECT_NE(text.find("\n\nManifest draft row:\n| My Receipt (1).INP | inp |"), std::string::npos);
    EXPECT_NE(text.find("Next steps:\n1. Review the source file manually for secrets/customer data.\n"),
              std::string::npos);
    EXPECT_EQ(text.find("Copied: "), std::string::npos);

    // Uses the target worked out by the plan above, so it has to come before r is overwritten by
    // the next call.
    zlv::test::writeFileBytes(r.targetPath, "already there");
    r = zlv::core::promoteReviewedFixture(root, u8(dir / "My Receipt (1).INP"), "", true);
    // An existing target stops the copy instead of being replaced.
    EXPECT_EQ(r.error, "Target file already exists");
    EXPECT_FALSE(r.analysis.analyzed);  // stopped before the inspection

    r = zlv::core::promoteReviewedFixture(root, u8(dir / "nope.inp"), "", false);
    // The name is acceptable, so the guard lets it through and the missing file is reported as an
    // error of its own.
    EXPECT_TRUE(r.guardAllowed);
    EXPECT_EQ(r.error, "Source file not found");

    zlv::test::writeFileBytes(dir / "trace.log", "x");
    r = zlv::core::promoteReviewedFixture(root, u8(dir / "trace.log"), "", true);
    // The refusal holds even when copying is asked for and the file exists.
    EXPECT_FALSE(r.guardAllowed);
    // Empties the stream first; otherwise the "Next steps:" of the earlier report would still be
    // in it and the last check would fail.
    out.str("");
    zlv::core::printPromotionReport(r, out);
    EXPECT_NE(out.str().find("Guard: FORBIDDEN\nReason: Forbidden fixture filename pattern: trace.log\n"),
              std::string::npos);
    EXPECT_EQ(out.str().find("Next steps:"), std::string::npos);
}

}  // namespace
