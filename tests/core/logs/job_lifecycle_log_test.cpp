/*
 * Covers the records that follow one job through its life and the helpers that keep them readable.
 * Values are escaped and files are cut to a bounded size before they become key=value blocks
 * opened by "---". The normal summary is appended to the application log, while file disposition
 * records go to a separate full log named after the clock's date. Failure to write is reported as
 * false, which the last test checks for several kinds of unusable folder.
 */
#include "core/logs/job_lifecycle_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/files/text_append.h"
#include "core/util/path.h"
#include "tests/support/test_support.h"

namespace zlv::core {
namespace {

namespace fs = std::filesystem;
using zlv::test::readFileBytes;
using zlv::test::TempDir;
using zlv::test::writeFileBytes;

// No offset is given, and records show this instant in UTC with milliseconds as 08:26:53.058Z.
const FixedClock kClock(utcInstant(2026, 3, 14, 8, 26, 53, 58));

// Records reach the disk with CR LF line ends on every system: the file's
// bytes are the text with each line feed after a carriage return.
std::string textOf(const fs::path& p) {
    const std::string bytes = readFileBytes(p);
    // Converting to line feeds and back must reproduce the file. A bare line feed on disk would
    // gain a carriage return on the way back and show up as a difference.
    const std::string lf = zlv::test::withLfLineEnds(bytes);
    EXPECT_EQ(bytes, withCrLfLineEnds(lf)) << p;
    return lf;
}

// The folder is not created here; the append functions make it on first use unless
// createMissingFolders is off.
AppConfig configIn(const TempDir& dir) {
    AppConfig c;
    c.logFolder = pathToUtf8(dir / "logs");
    return c;
}

TEST(JobLifecycleLog, EscapingKeepsOneLine) {
    // Tabs and line ends become two visible characters, but a backslash already in the text is not
    // doubled. Escaped text therefore cannot be turned back with certainty: a real tab and a
    // written \t look the same.
    EXPECT_EQ(escapeLogValue("a\tb\r\nc\\d"), "a\\tb\\r\\nc\\d");
    EXPECT_EQ(escapeLogValue(""), "");
}

TEST(JobLifecycleLog, LineDumps) {
    struct Case {
        const char* text;
        const char* dump;
    };
    // CR LF counts as one line break, and a final line end adds no empty entry, so "a\n" is one
    // line and empty text is none. Leading empty lines do count, and tabs inside a line are
    // escaped.
    const Case cases[] = {
        {"a\r\nb", "p[0]=a\np[1]=b\npCount=2\n"},
        {"a\n", "p[0]=a\npCount=1\n"},
        {"", "pCount=0\n"},
        {"\n\nx\ty", "p[0]=\np[1]=\np[2]=x\\ty\npCount=3\n"},
    };
    for (const Case& c : cases) {
        std::string out;
        dumpLogLines(out, "p", c.text);
        EXPECT_EQ(out, c.dump) << c.text;
    }
}

TEST(JobLifecycleLog, FileForLogIsBounded) {
    TempDir dir;
    // 65536 bytes is the most that is kept. A file of exactly that size gets no mark, while one
    // byte more is cut and marked.
    writeFileBytes(dir / "exact.inp", std::string(65536, 'x'));
    writeFileBytes(dir / "over.inp", std::string(65537, 'y'));
    writeFileBytes(dir / "crlf.inp", "S,1\r\nT\r\n");
    EXPECT_EQ(readFileForLog(pathToUtf8(dir / "exact.inp")), std::string(65536, 'x'));
    const std::string over = readFileForLog(pathToUtf8(dir / "over.inp"));
    // 65536 kept bytes plus the 15 characters of the mark, its line feed included. The result may
    // thus be longer than the limit itself.
    EXPECT_EQ(over.size(), 65551u);
    EXPECT_EQ(over, std::string(65536, 'y') + "\n...[truncated]");
    // Line ends come back unchanged, and a missing file reads as empty text, which a caller cannot
    // tell from an empty file.
    EXPECT_EQ(readFileForLog(pathToUtf8(dir / "crlf.inp")), "S,1\r\nT\r\n");
    EXPECT_EQ(readFileForLog(pathToUtf8(dir / "missing.inp")), "");
}

TEST(JobLifecycleLog, StatusAndDispositionNames) {
    const char* names[] = {"Success",        "Cancelled",       "Refused", "ValidationFailed",
                           "IdentityFailed", "ExecutionFailed", "Unknown", "Unknown"};
    // Values 0 to 5 have names. The 6 and 7 at the end of the range check that numbers outside the
    // list give "Unknown" instead of reading past it.
    for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(finalStatusName(i), names[i]);
    EXPECT_EQ(fileDispositionName(FileDisposition::MovedToError), "MovedToError");
    // An undefined disposition falls back to "None", not to "Unknown" as a status does.
    EXPECT_EQ(fileDispositionName(static_cast<FileDisposition>(9)), "None");
}

TEST(JobLifecycleLog, NormalSummaryGoesToTheAppLog) {
    TempDir dir;
    NormalJobSummaryRecord r;
    r.jobId = "job-1-1";
    r.timestampUtcMs = "2026-03-14T08:26:53.058Z";
    r.origin = "folder-bridge";
    r.inputPath = "in/R1.txt";
    r.outputPath = "out/R1.out";
    r.originalInputName = "R1.txt";
    r.outDeviceNumber = "DT123456";
    r.finalStatus = RealJobFinalStatus::ExecutionFailed;
    r.exitCode = 1;
    // The line feed must come out as the two characters \n, or the rest of the message would look
    // like a separate line of the block.
    r.message = "line one\nline two";
    r.outputWritten = true;
    const std::string expected =
        "---\nlogKind=NormalJobSummary\njobId=job-1-1\ntimestampUtcMs=2026-03-14T08:26:53.058Z\n"
        "origin=folder-bridge\ninputPath=in/R1.txt\noutputPath=out/R1.out\noriginalInputName=R1.txt\n"
        "outDeviceNumber=DT123456\nfinalStatus=ExecutionFailed\nexitCode=1\noutputWritten=yes\n"
        "message=line one\\nline two\n";
    EXPECT_EQ(formatNormalJobSummary(r), expected);

    const AppConfig config = configIn(dir);
    ASSERT_TRUE(appendNormalJobSummary(config, r));
    ASSERT_TRUE(appendNormalJobSummary(config, r));
    // The blocks are appended without the timestamp and level of ordinary log lines, and with CR
    // LF ends. The application log file can therefore hold both kinds of text.
    EXPECT_EQ(textOf(dir / "logs" / "zelvane_app.log"), expected + expected);
    EXPECT_FALSE(fs::exists(fullJobLogPath(config, kClock)));
}

TEST(JobLifecycleLog, DispositionRecordInTodaysFullLog) {
    TempDir dir;
    const AppConfig config = configIn(dir);
    // A deleted file has no new place, so the path is empty; its key is still written, which keeps
    // the block's lines the same for both dispositions.
    ASSERT_TRUE(appendFileDispositionRecord(config, "job-7-2", FileDisposition::Deleted, "", "R7.txt", kClock));
    ASSERT_TRUE(appendFileDispositionRecord(config, "job-7-3", FileDisposition::MovedToError, "in/error/R8-2.txt",
                                            "R8.txt", kClock));
    EXPECT_EQ(fullJobLogPath(config, kClock), pathToUtf8(dir / "logs" / "job_full_20260314.log"));
    EXPECT_EQ(textOf(dir / "logs" / "job_full_20260314.log"),
              "---\nlogKind=FullJobLifecycleFileDisposition\njobId=job-7-2\n"
              "timestampUtcMs=2026-03-14T08:26:53.058Z\nphase=FILE_LIFECYCLE\noriginalInputName=R7.txt\n"
              "file.disposition=Deleted\nfile.dispositionPath=\n"
              "---\nlogKind=FullJobLifecycleFileDisposition\njobId=job-7-3\n"
              "timestampUtcMs=2026-03-14T08:26:53.058Z\nphase=FILE_LIFECYCLE\noriginalInputName=R8.txt\n"
              "file.disposition=MovedToError\nfile.dispositionPath=in/error/R8-2.txt\n");
}

// A log folder that cannot be made (its place is taken by a file, or
// creating it is switched off) is a record not written, never an exception.
TEST(JobLifecycleLog, UnusableLogFolderGivesFalse) {
    TempDir dir;
    writeFileBytes(dir / "blocked", "x");
    AppConfig fileInTheWay;
    fileInTheWay.logFolder = pathToUtf8(dir / "blocked");
    AppConfig belowAFile;
    belowAFile.logFolder = pathToUtf8(dir / "blocked" / "logs");
    AppConfig notCreated = configIn(dir);
    notCreated.createMissingFolders = false;
    // Three ways to have no folder: a file in its place, a file as its parent, and creation
    // switched off. The record functions must return false for each one.
    for (const AppConfig& config : {fileInTheWay, belowAFile, notCreated}) {
        EXPECT_FALSE(appendFullJobLogText(config, "---\n", kClock)) << config.logFolder;
        EXPECT_FALSE(appendNormalJobSummary(config, NormalJobSummaryRecord{})) << config.logFolder;
        EXPECT_FALSE(appendFileDispositionRecord(config, "j", FileDisposition::Deleted, "", "n", kClock));
    }
    // Shows that the switched-off creation was respected by all three functions, and not just that
    // they returned false.
    EXPECT_FALSE(fs::exists(dir / "logs"));
    // The lower-level append also returns false, without throwing, when the parent of its target
    // is a regular file.
    EXPECT_FALSE(appendTextToFile(pathToUtf8(dir / "blocked" / "x.log"), "x"));
}

}  // namespace
}  // namespace zlv::core
