/*
 * Checks how the configured folders are judged and how a problem with them is carried on to the
 * rest of the program. The disk tests build a folder set under a TempDir and run
 * checkConfiguredFolders, which goes through input, output, error, log and archive in that order
 * and stops at the first failure. Its report holds a code, the path concerned and one flag per
 * folder. The later tests need no disk: they feed such reports to the functions that decide the
 * status after a recheck and whether a problem has to be announced again.
 */
#include "core/files/folder_checks.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/util/path.h"
#include "tests/support/test_support.h"

namespace zlv::core {
namespace {

namespace fs = std::filesystem;
using zlv::test::TempDir;
using zlv::test::writeFileBytes;

// Tests for the prefix at the start of the name, so it finds a probe file under its first name as
// well as under the ".m" name its rename gives it.
bool hasProbeLeft(const fs::path& folder) {
    for (const auto& e : fs::directory_iterator(folder)) {
        if (pathToUtf8(e.path().filename()).rfind(std::string(kWriteProbePrefix), 0) == 0) return true;
    }
    return false;
}

// Only fills in the settings and creates nothing on disk. The archive is left as not needed, so a
// test that wants it checked sets archiveNeeded itself. With probeMode 0 the folders are only
// looked at; 1 and 2 also probe them.
ConfiguredFolders foldersUnder(const fs::path& root, std::int32_t probeMode) {
    ConfiguredFolders f;
    f.inputFolder = root / "input";
    f.outputFolder = root / "output";
    f.errorFolder = root / "error";
    f.logFolder = root / "logs";
    f.archiveFolder = root / "archive";
    f.createMissingFolders = true;
    f.probeMode = probeMode;
    return f;
}

TEST(ClassifyPath, Kinds) {
    TempDir dir;
    writeFileBytes(dir / "file.txt", "x");
    // An empty path names nothing, so it is neither missing nor present.
    EXPECT_EQ(classifyPath(fs::path()), kPathUndetermined);
    EXPECT_EQ(classifyPath(dir.path()), kPathFolder);
    EXPECT_EQ(classifyPath(dir / "file.txt"), kPathOtherEntry);
    EXPECT_EQ(classifyPath(dir / "missing"), kPathMissing);
    // A missing folder on the way, and a file used as a folder.
    EXPECT_EQ(classifyPath(dir / "missing" / "deeper"), kPathMissing);
    // POSIX systems report a file used as a folder with a different error than a missing name, yet
    // both must end up as missing.
    EXPECT_EQ(classifyPath(dir / "file.txt" / "below"), kPathMissing);
}

TEST(FolderChecks, ProbingCreatesFoldersAndLeavesNoProbe) {
    TempDir dir;
    const auto folders = foldersUnder(dir.path(), 1);
    const FolderHealthReport report = checkConfiguredFolders(folders);
    EXPECT_TRUE(report.ok);
    EXPECT_EQ(report.code, "ok");
    EXPECT_TRUE(report.detail.empty());
    // archiveOk is true although the folder does not exist: a folder that is not needed must not
    // hold anything up.
    EXPECT_TRUE(report.inputOk && report.outputOk && report.errorOk && report.logOk && report.archiveOk);
    for (const auto* name : {"input", "output", "error", "logs"}) {
        ASSERT_TRUE(fs::is_directory(dir / name)) << name;
        EXPECT_FALSE(hasProbeLeft(dir / name)) << name;
    }
    EXPECT_FALSE(fs::exists(dir / "archive"));  // not needed without archiving

    // The report and the start conditions are separate types; copying must carry over all five
    // flags.
    StartReadinessInputs inputs;
    report.copyFlagsTo(inputs);
    EXPECT_TRUE(inputs.inputFolderOk && inputs.outputFolderOk && inputs.errorFolderOk && inputs.logFolderOk &&
                inputs.archiveFolderOk);
}

TEST(FolderChecks, FirstFailureNamesFolderAndStopsTheCheck) {
    struct Case {
        const char* name;
        const char* fileInsteadOfFolder;  // this folder is an existing file
        bool archive;
        const char* code;
        // Folders after the failing one were not checked and count as not ok. In the "error" case
        // input and output are true, error and log false. The archive flag is true there only
        // because no archive is needed; in the "log" case it is needed, was not reached and is
        // false.
        bool flags[5];  // input, output, error, log, archive
    };
    const Case cases[] = {
        {"input", "input", false, "input_folder_unavailable", {false, false, false, false, true}},
        {"output", "output", false, "output_folder_unavailable", {true, false, false, false, true}},
        {"error", "error", false, "error_folder_unavailable", {true, true, false, false, true}},
        {"log", "logs", true, "log_folder_unavailable", {true, true, true, false, false}},
        {"archive", "archive", true, "archive_folder_unavailable", {true, true, true, true, false}},
        {"archive unused", "archive", false, "ok", {true, true, true, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An entry that is not a folder must fail in the same way whether the check only looks or
        // also probes.
        for (int probe : {0, 1}) {
            TempDir dir;
            writeFileBytes(dir / c.fileInsteadOfFolder, "not a folder");
            // The other folders do not exist. They still pass, since creation is allowed: with
            // probe 1 they are made, with probe 0 they are left for later.
            auto folders = foldersUnder(dir.path(), probe);
            folders.archiveNeeded = c.archive;
            const auto report = checkConfiguredFolders(folders);
            EXPECT_EQ(report.code, c.code);
            EXPECT_EQ(report.ok, std::string(c.code) == "ok");
            if (!report.ok) {
                EXPECT_EQ(report.detail, dir / c.fileInsteadOfFolder);
            }
            const bool got[5] = {report.inputOk, report.outputOk, report.errorOk, report.logOk, report.archiveOk};
            for (int i = 0; i < 5; ++i) EXPECT_EQ(got[i], c.flags[i]) << "flag " << i << " probe " << probe;
        }
    }
}

TEST(FolderChecks, MissingFolderWithoutProbing) {
    TempDir dir;
    auto folders = foldersUnder(dir.path(), 0);
    auto report = checkConfiguredFolders(folders);
    EXPECT_TRUE(report.ok);  // creation allowed, left to a probing check
    EXPECT_FALSE(fs::exists(dir / "input"));

    // Without permission to create, nobody will make the folder later, so a missing one is now a
    // failure.
    folders.createMissingFolders = false;
    report = checkConfiguredFolders(folders);
    EXPECT_EQ(report.code, "input_folder_unavailable");
    EXPECT_EQ(report.detail, dir / "input");

    // Probing alone gives no right to create: the folder is reported and stays missing.
    folders.probeMode = 2;  // probing, but no creation allowed
    EXPECT_EQ(checkConfiguredFolders(folders).code, "input_folder_unavailable");
    EXPECT_FALSE(fs::exists(dir / "input"));
}

TEST(FolderChecks, EmptyFolderSettingFails) {
    TempDir dir;
    auto folders = foldersUnder(dir.path(), 1);
    // An empty setting is a failure of its own folder, not a sign to use some default. Input and
    // output come first and pass, so the code names the error folder.
    folders.errorFolder.clear();
    EXPECT_EQ(checkConfiguredFolders(folders).code, "error_folder_unavailable");
}

#ifndef _WIN32
TEST(FolderChecks, ReadOnlyOutputFolderFailsTheWriteProbe) {
    TempDir dir;
    auto folders = foldersUnder(dir.path(), 1);
    fs::create_directory(dir / "output");
    // Read and search stay allowed, so the folder still looks healthy and can be listed below;
    // only the attempt to write shows the problem.
    fs::permissions(dir / "output", fs::perms::owner_read | fs::perms::owner_exec);
    // Running as root ignores folder permissions; there is nothing to show then.
    if (!probeFolderWritable(dir / "output", false, true, true, false, false).ok) {
        const auto report = checkConfiguredFolders(folders);
        EXPECT_EQ(report.code, "output_folder_unavailable");
        EXPECT_TRUE(report.inputOk);
        // The output folder failed itself; error and log are false because the check stopped
        // before them.
        EXPECT_FALSE(report.outputOk || report.errorOk || report.logOk);
        EXPECT_FALSE(hasProbeLeft(dir / "output"));
    }
    // Gives the rights back so that the folder can be used and removed normally.
    fs::permissions(dir / "output", fs::perms::owner_all);
}
#endif

TEST(FolderChecks, ResolveFolderText) {
    TempDir dir;
    // Spaces, tabs, CR and LF are cut from both ends first, then the relative rest is joined to
    // the base folder.
    EXPECT_EQ(resolveFolderText(" \t logs \r\n", dir.path()), (dir / "logs").lexically_normal());
    // Text of blanks only must give an empty path and not the base folder, or an unset folder
    // would quietly point at the base.
    EXPECT_TRUE(resolveFolderText(" \t\r\n", dir.path()).empty());
    // With an empty base the result stays relative; "." is dropped and "b/.." cancels out, which
    // leaves a/c.
    EXPECT_EQ(resolveFolderText("a/./b/../c", fs::path()), fs::path("a/c").lexically_normal());
}

TEST(FolderCodes, IsFolderProblemCode) {
    for (const auto* code : {"input_folder_unavailable", "output_folder_unavailable", "error_folder_unavailable",
                             "log_folder_unavailable", "archive_folder_unavailable", "input_folder_not_writable"}) {
        EXPECT_TRUE(isFolderProblemCode(code)) << code;
    }
    // The match is exact: a single space at the end is enough to make it an unknown code.
    for (const auto* code : {"ok", "", "output_folder_unavailable ", "z_report_required"}) {
        EXPECT_FALSE(isFolderProblemCode(code)) << code;
    }
}

// Builds a report in which only the given problem is set, without touching the disk. The tests
// below rely on a default FolderHealthReport counting as passing.
FolderHealthReport failedReport(const char* code, const char* path) {
    FolderHealthReport r;
    setFolderProblem(r, code, fs::path(path));
    return r;
}

TEST(FolderCodes, RecheckStatus) {
    FolderHealthReport passing;
    // The arguments are the earlier result, its code and the new folder report. A passing report
    // lifts an earlier failure only if its code was a folder problem; "z_report_required" has
    // another cause and stays.
    auto s = folderRecheckStatus(false, "output_folder_unavailable", passing);
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.code, "ok");
    s = folderRecheckStatus(false, "z_report_required", passing);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.code, "z_report_required");
    // A good result with an empty code comes back with "ok", so callers can rely on the code being
    // filled.
    s = folderRecheckStatus(true, "", passing);
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.code, "ok");

    // A failing report wins even over an earlier good result, and brings its own code and path.
    s = folderRecheckStatus(true, "ok", failedReport("log_folder_unavailable", "L"));
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.code, "log_folder_unavailable");
    EXPECT_EQ(s.detail, "L");
    // A failure without a code must not look like success, so the output folder's code stands in
    // for it.
    s = folderRecheckStatus(true, "ok", failedReport("", "X"));
    EXPECT_EQ(s.code, "output_folder_unavailable");
}

TEST(FolderCodes, ProblemNoticeTransitions) {
    struct Case {
        const char* name;
        FolderProblemNotice before;
        FolderHealthReport report;
        FolderProblemNotice after;
    };
    const FolderHealthReport ok;
    const auto outFail = failedReport("output_folder_unavailable", "O");
    const auto logFail = failedReport("log_folder_unavailable", "L");
    // Each row gives the notice before, the new report and the notice after. An emptied
    // lastNotifiedCode means the user has to be told again. A folder problem may replace an empty
    // notice or another folder problem, never a different kind of problem such as
    // "z_report_required". Example: told about output "O", then the log folder "L" fails, so code
    // and detail change and lastNotifiedCode is emptied.
    const Case cases[] = {
        {"folder problem over", {"output_folder_unavailable", "O", "output_folder_unavailable"}, ok, {"", "", ""}},
        {"other problem stays",
         {"z_report_required", "Z", "z_report_required"},
         ok,
         {"z_report_required", "Z", "z_report_required"}},
        {"forget old folder notice", {"", "", "log_folder_unavailable"}, ok, {"", "", ""}},
        {"new folder problem", {"", "", ""}, outFail, {"output_folder_unavailable", "O", ""}},
        {"same problem keeps notice",
         {"output_folder_unavailable", "O", "output_folder_unavailable"},
         outFail,
         {"output_folder_unavailable", "O", "output_folder_unavailable"}},
        {"changed folder problem tells again",
         {"output_folder_unavailable", "O", "output_folder_unavailable"},
         logFail,
         {"log_folder_unavailable", "L", ""}},
        // The detail compared is the notice's own, which belongs to the other problem.
        {"other problem, same folder code and detail",
         {"z_report_required", "O", "output_folder_unavailable"},
         outFail,
         {"z_report_required", "O", "output_folder_unavailable"}},
        {"other problem, same folder code, other detail",
         {"z_report_required", "Z", "output_folder_unavailable"},
         outFail,
         {"z_report_required", "Z", ""}},
        {"other problem, new folder code",
         {"z_report_required", "O", "output_folder_unavailable"},
         logFail,
         {"z_report_required", "O", ""}},
        {"other problem, no folder notice",
         {"z_report_required", "Z", "z_report_required"},
         logFail,
         {"z_report_required", "Z", "z_report_required"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = updateFolderProblemNotice(c.before, c.report);
        EXPECT_EQ(got.code, c.after.code);
        EXPECT_EQ(got.detail, c.after.detail);
        EXPECT_EQ(got.lastNotifiedCode, c.after.lastNotifiedCode);
    }
}

}  // namespace
}  // namespace zlv::core
