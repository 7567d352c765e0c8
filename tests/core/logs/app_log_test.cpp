/*
 * Pins down the application log from opening to folder change by reading back the files it leaves
 * on disk. openAppLog picks a folder, writes a session start line to zelvane_app.log and leaves
 * zelvane_app.running behind; that marker, when found by a later open, is what reveals an unclean
 * end. Writing a line may first rotate the file into numbered copies. Moving to another folder
 * takes two steps: rebindFolder stages a second log there, and announceFolderTransition commits
 * it, or the pending record is abandoned. The fixture supplies a fixed clock and fallback folders
 * inside a temporary directory, so expected lines can be spelled out exactly.
 */
#include "core/logs/app_log.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/util/path.h"
#include "platform/process.h"
#include "tests/support/test_support.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace zlv::core {
namespace {

namespace fs = std::filesystem;
using zlv::test::readFileBytes;
using zlv::test::TempDir;
using zlv::test::writeFileBytes;

// Splits on line feeds, so a final line feed adds no empty entry and size() is the number of lines
// written. A carriage return would stay at the end of its line and break an exact comparison.
std::vector<std::string> linesOf(const fs::path& p) {
    std::vector<std::string> lines;
    std::istringstream in(readFileBytes(p));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The message part of a line: after timestamp, pid, thread id and level.
std::string messageOf(const std::string& line) {
    std::size_t pos = 0;
    // Each round moves just past the next space. The line must have its four leading fields: when
    // no space is found, npos + 1 wraps to 0 and the search starts over from the beginning.
    for (int i = 0; i < 4; ++i) pos = line.find(' ', pos) + 1;
    return line.substr(pos);
}
// Skips timestamp, pid and thread id, then takes the text up to the next space:
// "2026-03-14T09:26:53.058 12 34 WARN text" gives "WARN".
std::string levelOf(const std::string& line) {
    std::size_t pos = 0;
    for (int i = 0; i < 3; ++i) pos = line.find(' ', pos) + 1;
    return line.substr(pos, line.find(' ', pos) - pos);
}

class AppLogTest : public ::testing::Test {
protected:
    TempDir dir;
    // 07:26:53.058 UTC with an offset of 120 minutes, so log lines and the marker must show the
    // local time 09:26:53.058.
    FixedClock clock{utcInstant(2026, 3, 14, 7, 26, 53, 58), std::chrono::minutes(120)};
    // The environment points at the fixture's clock and its lambdas capture this, so it must not
    // be used after the fixture is gone. Tests take a copy and replace single folder callbacks to
    // steer the fallback.
    AppLogEnvironment env() {
        AppLogEnvironment e;
        e.clock = &clock;
        e.programDataLogFolder = [this] { return dir / "programdata" / "Morvalent" / "Zelvane" / "logs"; };
        e.tempFolder = [this] { return dir / "tmp"; };
        return e;
    }
};

TEST_F(AppLogTest, OpeningWritesStartLineMarkerAndLineFormat) {
    const fs::path folder = dir / "logs";
    AppLog log = openAppLog(folder, env());
    EXPECT_EQ(log.folder(), folder);
    EXPECT_FALSE(log.usedFallback());
    EXPECT_TRUE(log.runMarkerWritten());
    log.info("bridge paused");

    const std::string pid = std::to_string(platform::currentProcessId());
    const std::string tid = std::to_string(platform::currentThreadId());
    const std::string bytes = readFileBytes(folder / "zelvane_app.log");
    // Checked on the raw bytes: the application log's own lines end in a bare line feed, on
    // Windows too.
    EXPECT_EQ(bytes.find('\r'), std::string::npos);
    const auto lines = linesOf(folder / "zelvane_app.log");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "2026-03-14T09:26:53.058 " + pid + " " + tid + " INFO bridge paused");
    const std::string start = messageOf(lines[0]);
    // rfind with position 0 can match only at the very start, which makes it a prefix test. The
    // version that follows is left open.
    EXPECT_EQ(start.rfind("session start app=\"Zelvane\" version=", 0), 0u) << start;
    EXPECT_NE(start.find(" buildType=Release pid=" + pid + " windowsBuild="), std::string::npos) << start;
    EXPECT_NE(start.find(" logFolder=\"" + pathToUtf8(folder) + "\" fallback=no"), std::string::npos) << start;
    EXPECT_EQ(readFileBytes(folder / "zelvane_app.running"), "pid=" + pid + " started=2026-03-14T09:26:53.058\n");

    // Removing the marker also resets runMarkerWritten. This is how a run declares a clean end;
    // the next open in the folder then has nothing to report.
    log.removeRunningMarker();
    EXPECT_FALSE(fs::exists(folder / "zelvane_app.running"));
    EXPECT_FALSE(log.runMarkerWritten());
}

TEST_F(AppLogTest, LeftMarkerIsReportedAsUncleanShutdown) {
    struct Case {
        const char* name;
        std::string marker;
        std::string expected;
    };
    // Trailing line ends are dropped before the old marker is quoted in the brackets. If nothing
    // remains, as with "\r\n\n", the text becomes "unreadable", but the leftover file still counts
    // as an unclean shutdown.
    const Case cases[] = {
        {"marker line", "pid=77 started=2026-03-13T10:00:00.000\r\n",
         "unclean shutdown detected previous=[pid=77 started=2026-03-13T10:00:00.000]"},
        {"empty marker", "", "unclean shutdown detected previous=[unreadable]"},
        {"only line ends", "\r\n\n", "unclean shutdown detected previous=[unreadable]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so the log holds just the start line and the warning, and
        // the count of two stays exact.
        TempDir local;
        writeFileBytes(local / "zelvane_app.running", c.marker);
        AppLog log = openAppLog(local.path(), env());
        const auto lines = linesOf(local / "zelvane_app.log");
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(messageOf(lines[0]).rfind("session start", 0), 0u);
        EXPECT_EQ(levelOf(lines[1]), "WARN");
        EXPECT_EQ(messageOf(lines[1]), c.expected);
        // The marker now belongs to this run.
        EXPECT_EQ(readFileBytes(local / "zelvane_app.running").rfind("pid=", 0), 0u);
    }
    // A clean previous run leaves nothing to report.
    TempDir clean;
    {
        // The marker is taken away by an explicit call while the first log is still alive, which
        // stands for an orderly exit.
        AppLog first = openAppLog(clean.path(), env());
        first.removeRunningMarker();
    }
    AppLog second = openAppLog(clean.path(), env());
    // The file now has the lines of both runs, so a warning from either one would fail here.
    for (const auto& line : linesOf(clean / "zelvane_app.log")) EXPECT_EQ(levelOf(line), "INFO") << line;
}

TEST_F(AppLogTest, RotatesAtExactlyFiveMebibytes) {
    const fs::path folder = dir / "logs";
    AppLog log = openAppLog(folder, env());
    const fs::path file = folder / "zelvane_app.log";

    // The test replaces the file behind the log's back, so the log has to look at the size on disk
    // when it writes and cannot rely on a count of its own bytes.
    writeFileBytes(file, std::string(kAppLogMaxBytes - 1, 'a'));
    log.info("below");
    EXPECT_FALSE(fs::exists(folder / "zelvane_app.log.1"));
    // The size is compared before the line is added. At one byte under the limit the line still
    // goes in, and the file may end up larger than the limit.
    EXPECT_GT(fs::file_size(file), kAppLogMaxBytes);

    // Exactly at the limit the old content moves to copy 1 first, untouched, and the new line
    // starts a fresh file. No second session start line is written there.
    writeFileBytes(file, std::string(kAppLogMaxBytes, 'b'));
    log.info("at limit");
    ASSERT_TRUE(fs::exists(folder / "zelvane_app.log.1"));
    EXPECT_EQ(fs::file_size(folder / "zelvane_app.log.1"), kAppLogMaxBytes);
    const auto lines = linesOf(file);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(messageOf(lines[0]), "at limit");
}

// After one rotation copy n holds what copy n - 1 held: "copy4" is in .5, "current" is in .1 and
// "copy5" is gone. Moving the copies in any order other than from the highest number down would
// overwrite one that is still needed.
TEST_F(AppLogTest, RotationShiftsFiveCopiesAndDropsTheOldest) {
    const fs::path folder = dir / "logs";
    AppLog log = openAppLog(folder, env());
    log.setMaxBytes(4);  // the shift is the same at any threshold
    const fs::path file = folder / "zelvane_app.log";
    for (int n = 1; n <= 5; ++n)
        writeFileBytes(folder / ("zelvane_app.log." + std::to_string(n)), "copy" + std::to_string(n));
    // Seven bytes against a limit of four, so the next line has to rotate.
    writeFileBytes(file, "current");
    log.info("next");
    for (int n = 2; n <= 5; ++n) {
        EXPECT_EQ(readFileBytes(folder / ("zelvane_app.log." + std::to_string(n))), "copy" + std::to_string(n - 1));
    }
    EXPECT_EQ(readFileBytes(folder / "zelvane_app.log.1"), "current");
    EXPECT_FALSE(fs::exists(folder / "zelvane_app.log.6"));
    EXPECT_EQ(linesOf(file).size(), 1u);
}

#ifdef _WIN32
// A rotation that cannot rename the current file must not cost more than the oldest copy, however
// often it is tried, and must not lose the lines being logged.
TEST_F(AppLogTest, RotationBlockedByAnotherWriterKeepsTheCopies) {
    const fs::path folder = dir / "logs";
    AppLog log = openAppLog(folder, env());
    log.setMaxBytes(4);
    const fs::path file = folder / "zelvane_app.log";
    auto copy = [&](int n) { return folder / ("zelvane_app.log." + std::to_string(n)); };
    for (int n = 1; n <= 5; ++n) writeFileBytes(copy(n), "copy" + std::to_string(n));
    writeFileBytes(file, "current");
    // Another appender holds the file open without delete sharing, as the
    // job summaries do for a moment: the file cannot be renamed.
    HANDLE other = ::CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    // The file is over the limit for both lines, so both run into the blocked rename. A rotation
    // that shifted the copies before finding this out would lose a further one with the second
    // line.
    log.info("first");
    log.info("second");
    const bool rotated = fs::exists(file) && readFileBytes(copy(1)).rfind("current", 0) == 0;
    ::CloseHandle(other);
    // GTEST_SKIP returns from the test, so the handle is closed before it.
    if (rotated) GTEST_SKIP() << "this system renames files that are open without delete sharing";
    // Only the oldest copy made room; every other copy is where it was, and
    // the lines went into the current file.
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(readFileBytes(copy(n)), "copy" + std::to_string(n)) << n;
    EXPECT_FALSE(fs::exists(copy(5)));
    EXPECT_EQ(readFileBytes(file).rfind("current", 0), 0u);

    log.info("third");  // nothing holds it now
    // Copy 1 now has "current" plus the two lines added while the file was held, hence the prefix
    // test. The other copies move up into the free slot 5.
    EXPECT_EQ(readFileBytes(copy(1)).rfind("current", 0), 0u);
    for (int n = 2; n <= 5; ++n) EXPECT_EQ(readFileBytes(copy(n)), "copy" + std::to_string(n - 1)) << n;
    EXPECT_EQ(linesOf(file).size(), 1u);
}
#endif

// The blocks run in order and share dir: the plain file "blocked" made in the second one also
// blocks the folders in the third. The order of choice is the requested folder, then program data,
// then temp.
TEST_F(AppLogTest, FallsBackToProgramDataThenTemp) {
    {
        // An empty path means no folder was requested, so even the first usable candidate counts
        // as a fallback.
        AppLog log = openAppLog(fs::path(), env());
        EXPECT_TRUE(log.usedFallback());
        EXPECT_EQ(log.folder(), dir / "programdata" / "Morvalent" / "Zelvane" / "logs");
        const auto lines = linesOf(log.logFilePath());
        ASSERT_FALSE(lines.empty());
        // " fallback=yes" is 13 characters long, and the check requires it to be the last field of
        // the start line.
        EXPECT_EQ(lines[0].substr(lines[0].size() - 13), " fallback=yes");
    }
    {
        auto e = env();
        writeFileBytes(dir / "blocked", "a file");
        e.programDataLogFolder = [this] { return dir / "blocked" / "logs"; };
        AppLog log = openAppLog(dir / "blocked" / "requested", e);
        EXPECT_TRUE(log.usedFallback());
        // The program data callback gives the complete log folder, while "Zelvane/logs" is
        // appended to the temp folder.
        EXPECT_EQ(log.folder(), dir / "tmp" / "Zelvane" / "logs");
    }
    {
        // Nothing usable: the requested folder stays, its lines are lost.
        auto e = env();
        e.programDataLogFolder = [] { return fs::path(); };
        e.tempFolder = [this] { return dir / "blocked"; };
        AppLog log = openAppLog(dir / "blocked" / "requested", e);
        EXPECT_EQ(log.folder(), dir / "blocked" / "requested");
        EXPECT_EQ(log.logFilePath(), dir / "blocked" / "requested" / "zelvane_app.log");
        // Logging without a usable folder must not throw, so callers need no check before writing
        // a line.
        log.info("lost");
        EXPECT_FALSE(log.runMarkerWritten());
    }
    {
        auto e = env();
        e.programDataLogFolder = [] { return fs::path(); };
        e.tempFolder = [] { return fs::path(); };
        // With no requested folder and no candidates there is no path to stay on, so this is the
        // one case here where opening throws.
        EXPECT_THROW(openAppLog(fs::path(), e), fs::filesystem_error);
    }
}

// Moving hands the marker to the new object. The old one keeps an empty path and must ignore later
// calls; otherwise its removeRunningMarker would delete the marker of a run that is still going.
TEST_F(AppLogTest, MovedFromLogWritesNothing) {
    AppLog log = openAppLog(dir / "logs", env());
    AppLog other = std::move(log);
    EXPECT_TRUE(log.logFilePath().empty());
    log.info("nowhere");
    log.removeRunningMarker();
    EXPECT_TRUE(fs::exists(dir / "logs" / "zelvane_app.running"));
    EXPECT_EQ(other.folder(), dir / "logs");
}

TEST_F(AppLogTest, RebindToTheSameFolderChangesNothing) {
    const fs::path folder = dir / "Logs";
    AppLog log = openAppLog(folder, env());
    const std::string before = readFileBytes(folder / "zelvane_app.log");
    std::string upper = pathToUtf8(folder);
    // The cast to unsigned char is required because toupper is undefined for negative char values,
    // which UTF-8 bytes in a path can produce.
    for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    fs::path withSeparator = folder;
    withSeparator += "/";
    // The same folder, in other letter case, or with a trailing separator: none of these may stage
    // a second log, as its marker would land on the one already in use.
    for (const fs::path& same : {fs::path(folder), utf8ToPath(upper), withSeparator}) {
        auto pending = log.rebindFolder(same);
        EXPECT_EQ(pending.status, LogFolderRebindStatus::Unchanged) << pathToUtf8(same);
        EXPECT_TRUE(pending.stagedLog.logFilePath().empty());
    }
    EXPECT_EQ(readFileBytes(folder / "zelvane_app.log"), before);
}

TEST_F(AppLogTest, CommittedRebindMovesLogAndMarker) {
    const fs::path oldFolder = dir / "old";
    const fs::path newFolder = dir / "new";
    AppLog log = openAppLog(oldFolder, env());
    auto pending = log.rebindFolder(newFolder);
    ASSERT_EQ(pending.status, LogFolderRebindStatus::Rebound);
    // Between staging and commit both folders hold a marker, because the old log is still the
    // active one.
    EXPECT_TRUE(fs::exists(newFolder / "zelvane_app.running"));
    EXPECT_TRUE(fs::exists(oldFolder / "zelvane_app.running"));

    const auto result = log.announceFolderTransition(pending);
    EXPECT_EQ(result.status, LogFolderRebindStatus::Rebound);
    EXPECT_EQ(result.previousFolder, oldFolder);
    EXPECT_EQ(result.activeFolder, newFolder);
    EXPECT_FALSE(result.usedFallback);
    // The commit consumes the record by setting it to Unchanged, so that a later abandon or its
    // destructor cannot take back the new folder's marker.
    EXPECT_EQ(pending.status, LogFolderRebindStatus::Unchanged);
    EXPECT_FALSE(fs::exists(oldFolder / "zelvane_app.running"));
    EXPECT_TRUE(fs::exists(newFolder / "zelvane_app.running"));
    EXPECT_TRUE(log.runMarkerWritten());

    const auto oldLines = linesOf(oldFolder / "zelvane_app.log");
    EXPECT_EQ(messageOf(oldLines.back()), "log folder transition starting: new=\"" + pathToUtf8(newFolder) + "\"");
    const auto newLines = linesOf(newFolder / "zelvane_app.log");
    // The first line comes from staging and the second from the commit. The old log ends with the
    // line naming the new folder, so a reader can follow the move from either side.
    ASSERT_EQ(newLines.size(), 2u);
    EXPECT_NE(newLines[0].find(" fallback=no"), std::string::npos);
    EXPECT_EQ(messageOf(newLines[1]), "log folder rebound from \"" + pathToUtf8(oldFolder) + "\"");

    log.info("after");
    EXPECT_EQ(messageOf(linesOf(newFolder / "zelvane_app.log").back()), "after");
    // A committed record does nothing more when abandoned or destroyed.
    pending.abandonFolderTransition();
    EXPECT_TRUE(fs::exists(newFolder / "zelvane_app.running"));
}

TEST_F(AppLogTest, AbandonedRebindUndoesTheStaging) {
    const fs::path oldFolder = dir / "old";
    const fs::path newFolder = dir / "new";
    AppLog log = openAppLog(oldFolder, env());
    {
        auto pending = log.rebindFolder(newFolder);
        ASSERT_EQ(pending.status, LogFolderRebindStatus::Rebound);
        pending.abandonFolderTransition();
        EXPECT_EQ(pending.status, LogFolderRebindStatus::Unchanged);
        EXPECT_FALSE(fs::exists(newFolder / "zelvane_app.running"));
        // Snapshot taken after the first abandon; a second one must not add another line.
        const std::string after = readFileBytes(newFolder / "zelvane_app.log");
        pending.abandonFolderTransition();
        EXPECT_EQ(readFileBytes(newFolder / "zelvane_app.log"), after);
        // The notice goes to the staged log in the new folder, telling whoever finds that file why
        // it stops there.
        EXPECT_EQ(messageOf(linesOf(newFolder / "zelvane_app.log").back()),
                  "log folder transition abandoned: the change was not applied, logging stays in \"" +
                      pathToUtf8(oldFolder) + "\"");
    }
    {
        // Destroying an uncommitted record abandons it too.
        const fs::path other = dir / "other";
        { auto pending = log.rebindFolder(other); }
        EXPECT_FALSE(fs::exists(other / "zelvane_app.running"));
    }
    EXPECT_EQ(log.folder(), oldFolder);
    EXPECT_TRUE(fs::exists(oldFolder / "zelvane_app.running"));
}

TEST_F(AppLogTest, RebindToUnusableFolderFails) {
    const fs::path folder = dir / "logs";
    AppLog log = openAppLog(folder, env());
    writeFileBytes(dir / "file", "x");
    // A regular file stands where the folder should be, so staging fails. The warning goes to the
    // current log, which stays in use.
    auto pending = log.rebindFolder(dir / "file");
    EXPECT_EQ(pending.status, LogFolderRebindStatus::Failed);
    const auto line = linesOf(folder / "zelvane_app.log").back();
    EXPECT_EQ(levelOf(line), "WARN");
    EXPECT_EQ(messageOf(line),
              "log folder transition failed: requested folder is not writable, staying on current folder: new=\"" +
                  pathToUtf8(dir / "file") + "\"");
    // Announcing a failed record is allowed: it keeps the status and reports the folder that is
    // still active.
    const auto result = log.announceFolderTransition(pending);
    EXPECT_EQ(result.status, LogFolderRebindStatus::Failed);
    EXPECT_EQ(result.activeFolder, folder);
}

TEST(AppLogText, Heartbeat) {
    // An empty job id is printed as "-", so the field never has an empty value; the flags become 1
    // or 0.
    EXPECT_EQ(formatHeartbeatLine(true, false, "", 0), "heartbeat armed=1 processing=0 lastJobId=- staleClaims=0");
    EXPECT_EQ(formatHeartbeatLine(false, true, "job-1-2", 3),
              "heartbeat armed=0 processing=1 lastJobId=job-1-2 staleClaims=3");
}

}  // namespace
}  // namespace zlv::core
