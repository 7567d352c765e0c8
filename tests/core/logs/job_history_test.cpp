/*
 * Checks the daily job history, kept as a readable text log and a CSV file named after the UTC
 * date. One record is turned into a text block and a CSV row by pure formatting functions, and
 * writeJobLogs then appends both with CR LF line ends. The clock passed in decides the file names,
 * while the timestamp inside a record is plain text. Deleting the history goes by file name, so
 * the name rules are tested on their own before the deletion itself.
 */
#include "core/logs/job_history.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/util/path.h"
#include "tests/support/test_support.h"

namespace zlv::core {
namespace {

namespace fs = std::filesystem;
using zlv::test::readFileBytes;
using zlv::test::TempDir;
using zlv::test::writeFileBytes;

// No field needs CSV quoting, so tests can compare the plain row and set a special message only
// where quoting matters.
JobLogRecord sampleRecord() {
    JobLogRecord r;
    r.timestampUtc = "2026-03-14T08:26:53Z";
    r.inputPath = "C:\\in\\R001.inp";
    r.outputPath = "C:\\out\\R001.out";
    r.jobStatus = "WarningOnly";
    r.exitCode = -1;
    r.message = "done";
    r.legacyCommandCount = 4;
    r.bridgeCommandCount = 5;
    r.executionStepCount = 6;
    r.warningCount = 1;
    r.errorCount = 0;
    r.outputWritten = true;
    return r;
}

// Sets the path but creates nothing. Tests that write through writeJobLogs call ensureLogFolder
// first, and the deletion test starts from the missing folder.
AppConfig configIn(const TempDir& dir) {
    AppConfig c;
    c.logFolder = pathToUtf8(dir / "logs");
    return c;
}

TEST(JobHistory, TextBlockAndCsvRow) {
    const auto r = sampleRecord();
    // The formatters use bare line feeds and the CSV row has no line end at all; line ends for the
    // disk are added on writing.
    EXPECT_EQ(formatJobLogText(r),
              "---\ntimestampUtc=2026-03-14T08:26:53Z\ninputPath=C:\\in\\R001.inp\noutputPath=C:\\out\\R001.out\n"
              "jobStatus=WarningOnly\nexitCode=-1\nmessage=done\nlegacyCommandCount=4\nbridgeCommandCount=5\n"
              "executionStepCount=6\nwarningCount=1\nerrorCount=0\noutputWritten=true\n");
    EXPECT_EQ(formatJobLogCsvRow(r),
              "2026-03-14T08:26:53Z,C:\\in\\R001.inp,C:\\out\\R001.out,WarningOnly,-1,done,4,5,6,1,0,true");
    // Pins the header's length without repeating its text. The header carries no line end of its
    // own.
    EXPECT_EQ(kJobLogCsvHeader.size(), 155u);
}

TEST(JobHistory, CsvQuoting) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A comma, a quote, a line feed or a lone carriage return puts the value in quotes, and quotes
    // inside it are doubled. An empty value stays empty instead of becoming a pair of quotes.
    const Case cases[] = {
        {"plain text", "plain text"},     {"a,b", "\"a,b\""},   {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""}, {"cr\r", "\"cr\r\""}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(csvQuote(c.in), c.out) << c.in;
}

TEST(JobHistory, WritesBothFilesWithCrLfAndHeaderOnce) {
    TempDir dir;
    const AppConfig config = configIn(dir);
    ASSERT_TRUE(config.ensureLogFolder());
    FixedClock clock(utcInstant(2026, 3, 14, 23, 59, 59));
    auto r = sampleRecord();
    r.message = "a, \"b\"";
    ASSERT_TRUE(writeJobLogs(config, r, clock));
    // The second write finds a CSV that already has content, so it must add a row but no second
    // header.
    ASSERT_TRUE(writeJobLogs(config, r, clock));

    EXPECT_EQ(jobLogTextPath(config, clock), pathToUtf8(dir / "logs" / "job_20260314.log"));
    EXPECT_EQ(jobLogCsvPath(config, clock), pathToUtf8(dir / "logs" / "job_20260314.csv"));
    const std::string text = readFileBytes(dir / "logs" / "job_20260314.log");
    EXPECT_EQ(text.rfind("---\r\ntimestampUtc=", 0), 0u);
    // The text log takes the message as it is; quoting belongs to the CSV alone.
    EXPECT_NE(text.find("\r\nmessage=a, \"b\"\r\n"), std::string::npos);
    // A block has 13 lines, and each gains one carriage return on disk, so two blocks take twice
    // the formatted size plus 13.
    EXPECT_EQ(text.size(), 2 * (formatJobLogText(r).size() + 13));

    // The message a, "b" ends in three quotes: two for the doubled inner quote and one that closes
    // the field.
    const std::string row =
        "2026-03-14T08:26:53Z,C:\\in\\R001.inp,C:\\out\\R001.out,WarningOnly,-1,\"a, \"\"b\"\"\",4,5,6,1,0,true";
    EXPECT_EQ(readFileBytes(dir / "logs" / "job_20260314.csv"),
              std::string(kJobLogCsvHeader) + "\r\n" + row + "\r\n" + row + "\r\n");
}

TEST(JobHistory, EmptyCsvGetsHeaderAndForeignHeaderIsKept) {
    TempDir dir;
    // The header depends on the file being empty, not on its being new.
    writeFileBytes(dir / "empty.csv", "");
    ASSERT_TRUE(appendJobLogCsv(pathToUtf8(dir / "empty.csv"), sampleRecord()));
    EXPECT_EQ(readFileBytes(dir / "empty.csv").rfind(std::string(kJobLogCsvHeader) + "\r\n", 0), 0u);

    // Existing content is not compared with the expected header, so the row is simply added below
    // whatever is there.
    writeFileBytes(dir / "other.csv", "x,y\r\n");
    ASSERT_TRUE(appendJobLogCsv(pathToUtf8(dir / "other.csv"), sampleRecord()));
    EXPECT_EQ(readFileBytes(dir / "other.csv"), "x,y\r\n" + formatJobLogCsvRow(sampleRecord()) + "\r\n");
}

TEST(JobHistory, EitherFileMayFailAlone) {
    TempDir dir;
    const AppConfig config = configIn(dir);
    ASSERT_TRUE(config.ensureLogFolder());
    FixedClock clock(utcInstant(2026, 3, 14));
    // A folder in place of the text log: the CSV row is still written.
    fs::create_directory(dir / "logs" / "job_20260314.log");
    // False means at least one of the two writes failed, not that nothing was written. Repeating
    // the call after a false result could therefore add the CSV row twice.
    EXPECT_FALSE(writeJobLogs(config, sampleRecord(), clock));
    EXPECT_TRUE(fs::is_regular_file(dir / "logs" / "job_20260314.csv"));
}

TEST(JobHistory, DateChangesAtUtcMidnight) {
    TempDir dir;
    const AppConfig config = configIn(dir);
    // 23:59 and 00:01 UTC fall on one local day at UTC-5.
    FixedClock before(utcInstant(2026, 3, 14, 23, 59), std::chrono::minutes(-300));
    // At UTC-5 the two instants are 18:59 and 19:01 on March 14, yet the files are dated 14 and
    // 15. Using local time for the name would give both the same file.
    FixedClock after(utcInstant(2026, 3, 15, 0, 1), std::chrono::minutes(-300));
    EXPECT_NE(jobLogTextPath(config, before), jobLogTextPath(config, after));
    EXPECT_EQ(jobLogCsvPath(config, after), pathToUtf8(dir / "logs" / "job_20260315.csv"));
}

TEST(JobHistory, JobLogFileNames) {
    // The part after "job_" need not be a date, as job_notes.csv shows, so such a file is deleted
    // along with the history.
    for (const auto* name : {"job_full_20260314.log", "job_20260314.log", "job_20260314.csv", "job_notes.csv"}) {
        EXPECT_TRUE(isJobLogFileName(name)) << name;
    }
    // Matching is case sensitive and needs some text between prefix and extension. The "job_full_"
    // prefix is accepted with .log only, although job_full_20260314.csv would otherwise fit the
    // CSV pattern.
    for (const auto* name : {"job_full_20260314.csv", "JOB_20260314.LOG", "job_.log", "jobs_20260314.log",
                             "job_20260314.txt", "job_20260314", ""}) {
        EXPECT_FALSE(isJobLogFileName(name)) << name;
    }
}

TEST(JobHistory, DeleteRemovesOnlyJobLogsInTheFolder) {
    TempDir dir;
    const AppConfig config = configIn(dir);
    EXPECT_EQ(deleteJobLogFiles(config), 0u);  // missing folder
    // A directory with a matching name. It must survive and not be counted, since only files are
    // removed.
    fs::create_directories(dir / "logs" / "job_sub.log");
    for (const auto* name : {"job_20260314.log", "job_20260314.csv", "job_full_20260314.log", "zelvane_app.log",
                             "job_full_20260314.csv", "datecs_raw_20260314.log"}) {
        writeFileBytes(dir / "logs" / name, "x");
    }
    // The three are the daily .log, the daily .csv and the full .log; the other three files do not
    // match the name rules.
    EXPECT_EQ(deleteJobLogFiles(config), 3u);
    EXPECT_TRUE(fs::exists(dir / "logs" / "zelvane_app.log"));
    EXPECT_TRUE(fs::exists(dir / "logs" / "job_full_20260314.csv"));
    EXPECT_TRUE(fs::exists(dir / "logs" / "datecs_raw_20260314.log"));
    EXPECT_TRUE(fs::is_directory(dir / "logs" / "job_sub.log"));
    EXPECT_FALSE(fs::exists(dir / "logs" / "job_20260314.log"));

    AppConfig onFile = config;
    // A log folder that is really a file gives 0, the same as a missing folder, and the file is
    // left alone.
    onFile.logFolder = pathToUtf8(dir / "logs" / "zelvane_app.log");
    EXPECT_EQ(deleteJobLogFiles(onFile), 0u);
}

}  // namespace
}  // namespace zlv::core
