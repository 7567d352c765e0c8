/*
 * Runs whole jobs without a device: a job file is read, parsed, planned and answered in a result
 * file, first one at a time through processJobFile and then a folder at a time through
 * processFolderOnce. Each outcome is checked on the returned status and exit code and again on the
 * disk, since a right status with a wrong file would still be a failure. The tests also guard the
 * input: job files are neither moved nor overwritten. The helpers for extensions, output names,
 * sort order and log records are tested on their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/jobs/offline_processing.h"
#include "core/util/clock.h"
#include "core/util/path.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

using zlv::core::AppConfig;
using zlv::core::FolderProcessStatus;
using zlv::core::JobFileStatus;

// A sale of 2 at 1.50 and a payment of the full 3.00, so no step has anything to report.
const std::string kGoodJob = "S;Bread;A;1.50;2\r\nT;0;3.00\r\n";
const std::string kWarningJob = "350;74\r\n";
// The first sale is sound. The second has no tax letter, and the third has none either and a price
// with three decimals, so exactly two errors are expected.
const std::string kFailingJob = "S;Bread;A;1.50;2\r\nS;Milk;0.90;1\r\nS;Tea;1.234;1\r\n";

// The functions under test take paths as UTF-8 text. On Windows path::string() would give the
// system's code page instead.
std::string u8(const fs::path& p) { return zlv::core::pathToUtf8(p); }

TEST(ProcessJobFile, StatusesExitCodesAndCounters) {
    zlv::test::TempDir dir;
    struct Case {
        std::string job;
        JobFileStatus status;
        int exitCode;
        std::string message;
        int warnings, errors;
    };
    const std::vector<Case> cases = {
        {kGoodJob, JobFileStatus::Success, 0, "Success", 0, 0},
        {kWarningJob, JobFileStatus::WarningOnly, 1, "Completed with warnings", 1, 0},
        {kFailingJob, JobFileStatus::Failed, 2, "Failed", 0, 2},
    };
    AppConfig config;
    // The rounds share one result file, and without this mode the second would find it in place
    // and leave it alone.
    config.outFileMode = "replace";
    for (const auto& c : cases) {
        zlv::test::writeFileBytes(dir / "job.inp", c.job);
        const auto r = zlv::core::processJobFile(u8(dir / "job.inp"), u8(dir / "job.out"), config);
        EXPECT_EQ(r.status, c.status) << c.job;
        EXPECT_EQ(r.exitCode, c.exitCode) << c.job;
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.warningCount, c.warnings);
        EXPECT_EQ(r.errorCount, c.errors);
        // Even a failed job writes its result, so whoever waits for the file gets an answer. The
        // failing job comes last in the table and is still in job.inp for the checks after the
        // loop.
        EXPECT_TRUE(r.outputWritten);
    }
    // The failing job still gets its result file, with 1 on the failed lines,
    // and the detail lines of the failed steps.
    const auto r = zlv::core::processJobFile(u8(dir / "job.inp"), u8(dir / "job.out"), config);
    EXPECT_EQ(r.legacyCommandCount, 3);
    EXPECT_EQ(r.executionStepCount, 3);
    // Steps are counted from 1 here, while the fourth header field in the result file counts from
    // 0: the milk is step 2 and has "1" there. A step that succeeded adds no detail line.
    EXPECT_EQ(r.details,
              "STEP_2_FAIL=SaleItem: Step failed due to execution plan errors\n"
              "STEP_3_FAIL=SaleItem: Step failed due to execution plan errors\n");
    EXPECT_EQ(zlv::test::readFileBytes(dir / "job.out"),
              "S,1,00000000,0,0;Bread;A;1.50;2;\r\nS,1,00000000,1,1;Milk;0.90;1;\r\nS,1,00000000,2,1;Tea;1.234;1;");
}

TEST(ProcessJobFile, InputAndOutputErrors) {
    zlv::test::TempDir dir;
    const AppConfig config;
    // Both paths are empty and the input is reported, so it is checked first.
    auto r = zlv::core::processJobFile("", "", config);
    EXPECT_EQ(r.status, JobFileStatus::InputError);
    EXPECT_EQ(r.exitCode, 10);
    EXPECT_EQ(r.message, "Input path is required");

    zlv::test::writeFileBytes(dir / "job.inp", kGoodJob);
    r = zlv::core::processJobFile(u8(dir / "job.inp"), "", config);
    EXPECT_EQ(r.status, JobFileStatus::OutputError);
    EXPECT_EQ(r.exitCode, 11);
    EXPECT_EQ(r.message, "Output path is required");

    r = zlv::core::processJobFile(u8(dir / "nope.inp"), u8(dir / "x.out"), config);
    EXPECT_EQ(r.exitCode, 10);
    EXPECT_EQ(r.message, "Input file not found");
    // The details carry the path as it was passed, which lets the caller show which file was
    // meant.
    EXPECT_EQ(r.details, u8(dir / "nope.inp"));

    // A folder exists but cannot be read as a job file; nothing is written.
    r = zlv::core::processJobFile(u8(dir.path()), u8(dir / "x.out"), config);
    EXPECT_EQ(r.exitCode, 10);
    EXPECT_FALSE(fs::exists(dir / "x.out"));

    // A single job does not create the folder of its result file; processFolderOnce makes the
    // output folder when it runs a folder.
    r = zlv::core::processJobFile(u8(dir / "job.inp"), u8(dir / "missing" / "x.out"), config);
    EXPECT_EQ(r.status, JobFileStatus::OutputError);
    EXPECT_EQ(r.message, "Failed to open output file for writing");
    EXPECT_EQ(r.details, u8(dir / "missing" / "x.out"));
    EXPECT_EQ(r.legacyCommandCount, 0);
}

TEST(ProcessJobFile, OutFileModes) {
    zlv::test::TempDir dir;
    zlv::test::writeFileBytes(dir / "job.inp", kGoodJob);
    const std::string in = u8(dir / "job.inp");
    const std::string out = u8(dir / "job.out");
    AppConfig config;

    // The job is still carried out and its exit code returned; only the file is left out. So a
    // caller must look at outputWritten and not expect a file from exit code 0.
    config.outFileMode = "none";
    auto r = zlv::core::processJobFile(in, out, config);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(r.outputWritten);
    EXPECT_FALSE(fs::exists(dir / "job.out"));

    // Not set: an existing file is kept unless overwriting is on.
    config.outFileMode = "";
    zlv::test::writeFileBytes(dir / "job.out", "earlier");
    r = zlv::core::processJobFile(in, out, config);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(r.outputWritten);
    EXPECT_EQ(zlv::test::readFileBytes(dir / "job.out"), "earlier");
    // From here on each step builds on the file and the settings left by the one before, so their
    // order matters.
    config.overwriteOutput = true;
    r = zlv::core::processJobFile(in, out, config);
    EXPECT_TRUE(r.outputWritten);
    // The result ends without a line end. Appending therefore has to put one between the old
    // contents and the new, as the next check expects.
    const std::string body = "S,1,00000000,0,0;Bread;A;1.50;2;\r\nT,1,00000000,1,0;0;3.00;";
    EXPECT_EQ(zlv::test::readFileBytes(dir / "job.out"), body);

    config.outFileMode = "append";
    r = zlv::core::processJobFile(in, out, config);
    EXPECT_TRUE(r.outputWritten);
    EXPECT_EQ(zlv::test::readFileBytes(dir / "job.out"), body + "\r\n" + body);

    config.outFileMode = "replace";
    // This format replaces the answered command lines with one "KEY=value" line for each figure,
    // ended by LF and not CRLF.
    config.outputFormat = zlv::core::OutputFormat::Diagnostic;
    r = zlv::core::processJobFile(in, out, config);
    EXPECT_EQ(zlv::test::readFileBytes(dir / "job.out"),
              "STATUS=SUCCESS\nCODE=0\nMESSAGE=Success\nLEGACY_COMMANDS=2\nBRIDGE_COMMANDS=2\nEXECUTION_STEPS=2\n"
              "WARNINGS=0\nERRORS=0\n");
}

// The other names under which the file system reaches dir/job.inp: the same
// path written differently, a hard link, a symbolic link and, where letter
// case is ignored and trailing dots are dropped (Windows), the name in
// capitals and the name with a dot after it.
std::vector<std::string> namesOfTheJobFile(const fs::path& dir) {
    std::vector<std::string> names = {"job.inp", "./job.inp"};
    // Links may be unsupported or not permitted. With an error code the call reports this instead
    // of throwing, and that name is simply left out of the test.
    std::error_code ec;
    fs::create_hard_link(dir / "job.inp", dir / "alias.inp", ec);
    if (!ec) names.push_back("alias.inp");
    ec.clear();
    fs::create_symlink(dir / "job.inp", dir / "link.inp", ec);
    if (!ec) names.push_back("link.inp");
    // Asks the file system itself: where case matters, no file of this name exists and the name is
    // not added.
    if (fs::exists(dir / "JOB.INP", ec)) names.push_back("JOB.INP");
    if (fs::exists(dir / "job.inp.", ec)) names.push_back("job.inp.");
    return names;
}

TEST(ProcessJobFile, NeverWritesOverTheJobFileItself) {
    zlv::test::TempDir dir;
    zlv::test::writeFileBytes(dir / "job.inp", kGoodJob);
    const std::vector<std::string> names = namesOfTheJobFile(dir.path());
#ifdef _WIN32
    // Makes sure that the capitals were recognised as the same file here; otherwise the loop below
    // would pass without having tried them.
    EXPECT_NE(std::find(names.begin(), names.end(), "JOB.INP"), names.end());
#endif
    for (const char* mode : {"replace", "append", ""}) {
        AppConfig config;
        config.outFileMode = mode;
        // Needed for the empty mode: without it an existing file is kept with exit code 0, and the
        // refusal would not be reached.
        config.overwriteOutput = true;
        for (const std::string& name : names) {
            const auto r = zlv::core::processJobFile(u8(dir / "job.inp"), u8(dir / name), config);
            EXPECT_EQ(r.status, JobFileStatus::OutputError) << mode << " " << name;
            EXPECT_EQ(r.exitCode, 11);
            EXPECT_EQ(r.message, "Output path names the input job file; refusing to overwrite it");
            EXPECT_FALSE(r.outputWritten);
            // Read back after each attempt, because a file opened for writing may be emptied even
            // if an error is returned afterwards.
            EXPECT_EQ(zlv::test::readFileBytes(dir / "job.inp"), kGoodJob);
        }
    }
}

TEST(ProcessJobFile, AnOutputPathTheFileSystemCannotAnswerForIsAnOutputError) {
    // A file name longer than any file system allows: the status query
    // itself fails. That is the result file's problem (exit code 11), and
    // it is reported, not thrown.
    zlv::test::TempDir dir;
    zlv::test::writeFileBytes(dir / "job.inp", kGoodJob);
    // 304 characters with the extension. The folder and the job file are in order, so only the
    // name of the result can be at fault.
    const std::string out = u8(dir / (std::string(300, 'x') + ".out"));
    for (const char* mode : {"", "replace", "append"}) {
        AppConfig config;
        config.outFileMode = mode;
        // Declared outside the macro because the assignment happens inside it and the result is
        // examined afterwards.
        zlv::core::JobFileResult r;
        EXPECT_NO_THROW(r = zlv::core::processJobFile(u8(dir / "job.inp"), out, config)) << mode;
        EXPECT_EQ(r.status, JobFileStatus::OutputError) << mode;
        EXPECT_EQ(r.exitCode, 11) << mode;
        EXPECT_FALSE(r.outputWritten);
    }
}

TEST(OfflineHelpers, ExtensionsOutputPathsAndOrder) {
    // Letter case is ignored, and the wanted extension must bring its own dot: "inp" matches
    // nothing, nor does an empty one. A file called just ".inp" has no extension, as the standard
    // library takes a leading dot as part of the name.
    EXPECT_TRUE(zlv::core::hasInputExtension("in/A.INP", ".inp"));
    EXPECT_TRUE(zlv::core::hasInputExtension("in/a.b.inp", ".INP"));
    EXPECT_FALSE(zlv::core::hasInputExtension("in/notes.txt", ".inp"));
    EXPECT_FALSE(zlv::core::hasInputExtension("in/a.inp", "inp"));
    EXPECT_FALSE(zlv::core::hasInputExtension("in/.inp", ".inp"));
    EXPECT_FALSE(zlv::core::hasInputExtension("in/inp", ".inp"));
    EXPECT_FALSE(zlv::core::hasInputExtension("in/a.inp", ""));

    AppConfig config;
    config.outputFolder = "out";
    zlv::core::FolderProcessItem item;
    item.inputPath = "in/Job 7.v2.inp";
    // Only the last extension is replaced: "Job 7.v2.inp" keeps its ".v2".
    EXPECT_EQ(zlv::core::outputPathForInput(config, item), "out/Job 7.v2.out");

    std::vector<fs::path> names = {"x/B.inp", "y/a.inp", "A.INP", "x/a", "\xD0\x90.inp"};
    std::sort(names.begin(), names.end(), zlv::core::fileNameLess);
    // The folder plays no part, so "A.INP" comes before "x/B.inp". Capitals precede small letters
    // (B is 0x42, a is 0x61), a shorter name precedes a longer one that begins with it, and bytes
    // above 0x7F come last.
    EXPECT_EQ(names, (std::vector<fs::path>{"A.INP", "x/B.inp", "x/a", "y/a.inp", "\xD0\x90.inp"}));

    // Names compare as the file system's code page holds them: on Windows the
    // euro sign (0x80 or 0x88 in the Windows code pages) sorts before the
    // guillemet (0xAB), though its UTF-8 bytes (E2 ...) sort after (C2 AB).
    std::vector<fs::path> signs = {zlv::core::utf8ToPath("\xC2\xAB.inp"), zlv::core::utf8ToPath("\xE2\x82\xAC.inp")};
    std::sort(signs.begin(), signs.end(), zlv::core::fileNameLess);
#ifdef _WIN32
    EXPECT_EQ(u8(signs.front()), "\xE2\x82\xAC.inp");
#else
    EXPECT_EQ(u8(signs.front()), "\xC2\xAB.inp");
#endif
}

// An input folder that exists and an output folder that is only named, so each test can decide
// whether the latter is created, missing or blocked.
struct FolderFixture {
    zlv::test::TempDir dir;
    AppConfig config;
    FolderFixture() {
        fs::create_directories(dir / "in");
        config.inputFolder = u8(dir / "in");
        config.outputFolder = u8(dir / "out");
    }
};

TEST(ProcessFolder, OrderSkipsAndReport) {
    FolderFixture f;
    zlv::test::writeFileBytes(f.dir / "in" / "B.inp", kGoodJob);
    zlv::test::writeFileBytes(f.dir / "in" / "a.inp", kFailingJob);
    zlv::test::writeFileBytes(f.dir / "in" / "C.INP", kWarningJob);  // distinct also where case is ignored
    zlv::test::writeFileBytes(f.dir / "in" / "notes.txt", "ignored");
    // A folder whose name looks like a job file; it must not be counted among the scanned files.
    fs::create_directories(f.dir / "in" / "sub.inp");
    fs::create_directories(f.dir / "out");
    // No output mode is set and overwriting is off, so this file makes the run skip B.inp.
    zlv::test::writeFileBytes(f.dir / "out" / "B.out", "kept");

    auto report = zlv::core::processFolderOnce(f.config);
    // One failed job is enough for the whole run to fail, but it does not stop the others: C.INP
    // comes before it and a result is written for both.
    EXPECT_EQ(report.status, FolderProcessStatus::Failed);
    // The counts must add up: 3 scanned are 2 processed and 1 skipped, and the 2 processed are 1
    // with warnings and 1 failed.
    EXPECT_EQ(report.scannedCount, 3u);
    EXPECT_EQ(report.processedCount, 2u);
    EXPECT_EQ(report.skippedCount, 1u);
    EXPECT_EQ(report.warningCount, 1u);
    EXPECT_EQ(report.failedCount, 1u);
    ASSERT_EQ(report.items.size(), 3u);
    // The order is that of fileNameLess: B and C are capitals and precede the small a. A plain
    // alphabetical listing would start with a.inp.
    EXPECT_EQ(fs::path(report.items[0].inputPath).filename(), "B.inp");
    EXPECT_EQ(fs::path(report.items[1].inputPath).filename(), "C.INP");
    EXPECT_EQ(fs::path(report.items[2].inputPath).filename(), "a.inp");
    EXPECT_EQ(report.items[0].message, "Output already exists");
    // A skipped file is no error, so it keeps exit code 0; its message is what tells it from a job
    // that succeeded.
    EXPECT_EQ(report.items[0].exitCode, 0);
    EXPECT_EQ(zlv::test::readFileBytes(f.dir / "out" / "B.out"), "kept");
    EXPECT_TRUE(fs::exists(f.dir / "out" / "C.out"));

    const std::string text = zlv::core::formatFolderProcessReport(report);
    const std::string in = zlv::core::pathToUtf8(f.dir / "in");
    EXPECT_NE(text.find("Folder process status: Failed\nScanned files: 3\nProcessed files: 2\nSuccess count: 0\n"
                        "Warning count: 1\nFailed count: 1\nSkipped count: 1\nItems:\n"),
              std::string::npos);
    // Searches for the ends of the paths only, as the temporary folder in front of them differs
    // between runs.
    EXPECT_NE(text.find("/a.inp -> "), std::string::npos);
    EXPECT_NE(text.find("/a.out (Failed, exit 2, Failed)\n"), std::string::npos);

    // Input files are never moved or changed.
    EXPECT_EQ(zlv::test::readFileBytes(f.dir / "in" / "a.inp"), kFailingJob);
}

// Each block has its own fixture, so files and settings of one case cannot reach the next.
TEST(ProcessFolder, StatusRules) {
    {
        FolderFixture f;
        const auto report = zlv::core::processFolderOnce(f.config);
        // Having nothing to do is a warning and not a success, since a wrongly set folder would
        // look the same.
        EXPECT_EQ(report.status, FolderProcessStatus::WarningOnly);
        EXPECT_EQ(report.issues, std::vector<std::string>{"No input files found"});
        EXPECT_TRUE(fs::is_directory(f.dir / "out"));  // created
    }
    {
        FolderFixture f;
        zlv::test::writeFileBytes(f.dir / "in" / "j.inp", kGoodJob);
        EXPECT_EQ(zlv::core::processFolderOnce(f.config).status, FolderProcessStatus::Success);
        f.config.moveProcessedInput = true;
        // The first run left j.out behind. Replacing it keeps the second run from skipping the
        // job, so the one issue and the warning status come from the request to move the input,
        // which leaves the file where it was.
        f.config.outFileMode = "replace";
        const auto report = zlv::core::processFolderOnce(f.config);
        EXPECT_EQ(report.status, FolderProcessStatus::WarningOnly);
        EXPECT_EQ(report.issues.size(), 1u);
        EXPECT_TRUE(fs::exists(f.dir / "in" / "j.inp"));
    }
    {
        FolderFixture f;
        // An absent input folder is reported and not created, unlike the output folder in the
        // first block.
        f.config.inputFolder = u8(f.dir / "absent");
        const auto report = zlv::core::processFolderOnce(f.config);
        EXPECT_EQ(report.status, FolderProcessStatus::InputFolderMissing);
        EXPECT_EQ(report.issues, std::vector<std::string>{"Input folder does not exist: " + f.config.inputFolder});
    }
    {
        FolderFixture f;
        // The name is taken by a file, so no folder can be made there even though creating folders
        // is allowed.
        zlv::test::writeFileBytes(f.dir / "out", "a file");
        EXPECT_EQ(zlv::core::processFolderOnce(f.config).status, FolderProcessStatus::OutputFolderError);
    }
    {
        FolderFixture f;
        f.config.createMissingFolders = false;
        const auto report = zlv::core::processFolderOnce(f.config);
        EXPECT_EQ(report.status, FolderProcessStatus::OutputFolderError);
        EXPECT_EQ(report.issues, std::vector<std::string>{"Output folder does not exist: " + f.config.outputFolder});
    }
    {
        FolderFixture f;
        // An empty setting is caught when the configuration is validated, before the disk is
        // looked at, and so is not reported as a missing folder.
        f.config.inputFolder = "";
        const auto report = zlv::core::processFolderOnce(f.config);
        EXPECT_EQ(report.status, FolderProcessStatus::ConfigError);
        ASSERT_FALSE(report.issues.empty());
        // rfind with start position 0 can only match at the very beginning, which makes this a
        // test for the prefix; the wording after it is left open.
        EXPECT_EQ(report.issues[0].rfind("validation error: ", 0), 0u);
    }
}

TEST(ProcessFolder, JobLogRecords) {
    zlv::core::JobFileResult r;
    r.inputPath = "a.inp";
    r.outputPath = "a.out";
    r.status = JobFileStatus::OutputError;
    r.exitCode = 11;
    r.message = "m";
    r.outputWritten = false;
    // This clock stands at the start of 1970, so the time in the record can be compared exactly.
    const zlv::core::FixedClock clock{};
    const auto rec = zlv::core::jobLogRecordFromJobResult(r, clock);
    EXPECT_EQ(rec.jobStatus, "OutputError");
    EXPECT_EQ(rec.exitCode, 11);
    EXPECT_EQ(rec.timestampUtc, "1970-01-01T00:00:00Z");
    zlv::core::FolderProcessItem item;
    item.status = FolderProcessStatus::WarningOnly;
    item.warningCount = 2;
    // Folder items have a status type of their own, but the log writes it by name in the same
    // field as that of a single job.
    const auto rec2 = zlv::core::jobLogRecordFromFolderItem(item, clock);
    EXPECT_EQ(rec2.jobStatus, "WarningOnly");
    EXPECT_EQ(rec2.warningCount, 2);
}

}  // namespace
