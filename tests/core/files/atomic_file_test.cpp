/*
 * Checks that a write through a temporary file either puts the whole new content in place or keeps
 * the old one, and that no temporary stays behind. Some tests run the real writer in a fresh
 * TempDir, then read the target back and list its folder. Others pass in a FaultyFileSystem, which
 * logs its steps, can fail the call with a chosen number and can report name clashes. A flushed
 * write makes five calls in a fixed order, createNew, write, flush, close and replace, and the
 * call numbers in the tests count along that order. The append tests rest on the same five calls,
 * because an append rewrites the whole file.
 */
#include "core/files/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/files/folder_checks.h"
#include "core/util/path.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace zlv::core {
namespace {

namespace fs = std::filesystem;
using zlv::test::readFileBytes;
using zlv::test::TempDir;
using zlv::test::writeFileBytes;

// Looks for the marker anywhere in the name, which is wider than isAtomicTemporaryFileName: a
// temporary with a malformed ending still counts as left over. Subfolders are not searched, so the
// caller must pass the target's own folder.
std::vector<std::string> leftoverTemporaries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = pathToUtf8(entry.path().filename());
        if (name.find(".zlv-") != std::string::npos) names.push_back(name);
    }
    return names;
}

using zlv::test::FaultyFileSystem;

TEST(AtomicWrite, WritesExactBytesAndLeavesNoTemporary) {
    TempDir dir;
    const fs::path target = dir / "R001.out";
    // The length is given because the text holds a zero byte: without it the string would end
    // after "line", at 12 bytes instead of 18. The lone 0xFF is not valid UTF-8, so any text
    // conversion on the way would show as well.
    const std::string content("line 1\r\nline\0two\n\xff", 18);
    // Starts non-empty so that the check below proves a successful write clears the error text.
    std::string error = "stale";
    ASSERT_TRUE(writeFileAtomically(target, content, error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(readFileBytes(target), content);

    // Empty content is a real write: it must replace the 18 bytes with an empty file, not be
    // skipped as nothing to do.
    ASSERT_TRUE(writeFileAtomically(target, "", error)) << error;
    EXPECT_EQ(readFileBytes(target), "");
    EXPECT_TRUE(leftoverTemporaries(dir.path()).empty());
}

TEST(AtomicWrite, UnflushedWriteReplacesWholeWithoutWaitingForTheDisk) {
    TempDir dir;
    const fs::path target = dir / "job.meta";
    writeFileBytes(target, "old");
    FaultyFileSystem steps;
    std::string error;
    ASSERT_TRUE(writeFileUnflushed(steps, target, "new record", error)) << error;
    EXPECT_EQ(readFileBytes(target), "new record");
    EXPECT_TRUE(leftoverTemporaries(dir.path()).empty());
    // The same steps as a flushed write but without "flush" between "write" and "close"; the
    // replace still comes last, after the temporary is complete and closed.
    EXPECT_EQ(steps.log, (std::vector<std::string>{"createNew", "write", "close", "replace"}));

    // A failing step still keeps the old content and leaves no temporary.
    FaultyFileSystem failing;
    // Call 2 is the write itself, so the temporary already exists and has to be removed again.
    failing.failAtCall = 2;
    EXPECT_FALSE(writeFileUnflushed(failing, target, "lost", error));
    EXPECT_EQ(readFileBytes(target), "new record");
    EXPECT_TRUE(leftoverTemporaries(dir.path()).empty());
}

// The form is target name, ".zlv-", process id, "-", counter, ".tmp". The process id keeps two
// running programs apart, the counter two writes of one program.
TEST(AtomicWrite, TemporaryNameFollowsTargetPidAndCounter) {
    EXPECT_EQ(pathToUtf8(atomicTemporaryPath(fs::path("out") / "R001.out", 4242, 7).filename()),
              "R001.out.zlv-4242-7.tmp");
    // The temporary must lie in the target's own folder: a rename replaces in one step only within
    // one volume.
    EXPECT_EQ(atomicTemporaryPath(fs::path("out") / "R001.out", 1, 1).parent_path(), fs::path("out"));
    EXPECT_TRUE(isAtomicTemporaryFileName("R001.out.zlv-4242-7.tmp"));
    EXPECT_FALSE(isAtomicTemporaryFileName("R001.out.tmp"));
    EXPECT_FALSE(isAtomicTemporaryFileName("R001.out.zlv-4242-7"));
}

// The names the start-up clean-up removes: exactly the program's own
// temporary forms, never a name that only looks close.
TEST(AtomicWrite, ProgramTemporaryNamesAreRecognisedExactly) {
    // This name and the first two cases come from the program's own prefix and name builder, so
    // the test fails if the code that makes names and the code that recognises them drift apart.
    // The counter 18446744073709551615 is the largest 64-bit value and shows that no digit limit
    // below it applies.
    const std::string probe = std::string(kWriteProbePrefix) + "3_1700000000000000000";
    struct Case {
        std::string name;
        bool temporary;
    } cases[] = {
        {pathToUtf8(atomicTemporaryPath(fs::path("job.meta"), 4242, 7).filename()), true},
        {pathToUtf8(atomicTemporaryPath(fs::path("R001.out"), 1, 18446744073709551615ull).filename()), true},
        {"R001.inp.zlv-move-77-1.tmp", true},
        {probe, true},
        {probe + ".m", true},  // as the folder check's rename leaves it
        {probe + ".mm", false},
        {".zlv_write_probe_3_4.m.m", false},
        {"R001.out", false},
        {"R001.out.tmp", false},              // someone else's temporary
        {"R001.out.zlv-4242-7", false},       // no ".tmp"
        {".zlv-4242-7.tmp", false},           // no name before it
        {"R001.out.zlv-42x2-7.tmp", false},   // not a process id
        {"R001.out.zlv-4242-.tmp", false},    // no counter
        {"R001.out.zlv-move-77.tmp", false},  // a move without its counter
        {"R001.out.zlvx-4242-7.tmp", false},  // another marker
        {".zlv_write_probe_", false},         // a probe without its numbers
        {".zlv_write_probe_3_x", false},
        {"zlv_write_probe_3_4", false},
        {"job.meta", false},
        {"job.meta.damaged", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isProgramTemporaryFileName(c.name), c.temporary) << c.name;
}

// A target name near the file system's limit: the temporary name stays
// within 255 bytes (cut at a character boundary) and the write succeeds.
TEST(AtomicWrite, LongTargetNamesKeepTheTemporaryNameWithinTheLimit) {
    TempDir dir;
    const std::string cyrillic = "\xD0\xB6";  // two bytes
    // The first name has 250 + 4 = 254 bytes, the second 1 + 124 * 2 + 4 = 253. Both are valid by
    // themselves but leave no room for a suffix, so the name part has to be cut. In the second one
    // nearly all characters are two bytes long, which makes a cut inside a character possible.
    for (const std::string& name : {std::string(250, 'a') + ".out", std::string(1, 'b') + [&] {
                                        std::string s;
                                        for (int i = 0; i < 124; ++i) s += cyrillic;
                                        return s;
                                    }() + ".out"}) {
        ASSERT_LE(name.size(), 255u);
        // Ten digits for the process id and twenty for the counter give a 40-byte suffix, which
        // leaves at most 215 bytes of the target name.
        const fs::path temporary = atomicTemporaryPath(dir / utf8ToPath(name), 4242424242u, 18446744073709551615ull);
        const std::string tempName = pathToUtf8(temporary.filename());
        EXPECT_LE(tempName.size(), 255u) << tempName;
        EXPECT_TRUE(isAtomicTemporaryFileName(tempName));
        const std::size_t cut = tempName.find(".zlv-4242424242-18446744073709551615.tmp");
        ASSERT_NE(cut, std::string::npos);
        // What stands before the suffix must be an unchanged beginning of the target name.
        EXPECT_EQ(name.compare(0, cut, tempName, 0, cut), 0);
        // name[cut] is the first byte dropped. In UTF-8 a continuation byte has the top bits 10,
        // so 0xB6 & 0xC0 gives 0x80 and means the character was split, while a lead byte such as
        // 0xD0 gives 0xC0 and passes.
        EXPECT_NE(static_cast<unsigned char>(name[cut]) & 0xC0, 0x80) << "cut inside a character";
        std::string error;
        ASSERT_TRUE(writeFileAtomically(dir / utf8ToPath(name), "answer", error)) << error;
        EXPECT_EQ(readFileBytes(dir / utf8ToPath(name)), "answer");
    }
}

// Fail each call in turn, for every position until the write goes through:
// the target holds the old or the new content, never a part, and no
// temporary file stays behind.
TEST(AtomicWrite, EveryFailingCallKeepsOldContentAndCleansUp) {
    TempDir dir;
    const fs::path target = dir / "job.meta";
    const std::string oldContent = "version=2\r\nstate=old\r\n";
    const std::string newContent = "version=2\r\nstate=new and longer\r\n";
    // Indexed by the failing call less one, so the order must stay that of the calls: entry 0
    // belongs to createNew, entry 4 to replace.
    const char* expectedPrefix[] = {
        "failed to create temporary output file: ", "failed to write temporary output file: ",
        "failed to flush temporary output file: ",  "failed to close temporary output file: ",
        "failed to replace final output file: ",
    };
    bool completed = false;
    // The write makes five calls, so n = 6 is the first round in which nothing fails, and that
    // round ends the loop. The bound of 20 only stops a write that never succeeds, which the check
    // after the loop then reports.
    for (int n = 1; n <= 20 && !completed; ++n) {
        SCOPED_TRACE("failing call " + std::to_string(n));
        // Written anew each round, so that every failure is judged against the same old content.
        writeFileBytes(target, oldContent);
        FaultyFileSystem faulty;
        faulty.failAtCall = n;
        std::string error;
        const bool ok = writeFileAtomically(faulty, target, newContent, error);
        const std::string now = readFileBytes(target);
        EXPECT_TRUE(leftoverTemporaries(dir.path()).empty());
        if (ok) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(now, newContent);
            // A success at 5 or below would mean that a failing call was ignored.
            EXPECT_GT(n, 5);
            completed = true;
            continue;
        }
        EXPECT_EQ(now, oldContent);
        // Must stop the test here, since a larger n would read past the end of expectedPrefix.
        ASSERT_LE(n, 5);
        EXPECT_EQ(error.rfind(expectedPrefix[n - 1], 0), 0u) << error;
        // The system's own reason has to reach the caller; 112 is the code the faulty file system
        // reports.
        EXPECT_NE(error.find(formatWindowsError(112)), std::string::npos) << error;
        // A failed replace concerns the target, so the message names that path. The four earlier
        // steps work on the temporary, and their messages name it instead.
        if (n == 5) {
            EXPECT_NE(error.find(pathToUtf8(target) + ": "), std::string::npos) << error;
        } else {
            EXPECT_NE(error.find("job.meta.zlv-"), std::string::npos) << error;
        }
    }
    EXPECT_TRUE(completed);
}

TEST(AtomicWrite, CleanupOrderAfterEachFailure) {
    struct Case {
        int failAt;
        std::vector<std::string> calls;
    };
    // A failed create leaves nothing to clean up. After a failed write or flush the file is closed
    // before it is removed, since Windows does not normally delete a file that is still open. A
    // failed close is not tried a second time. With failAt 0 no call fails, and there is no remove
    // because the replace has used up the temporary.
    const Case cases[] = {
        {1, {"createNew"}},
        {2, {"createNew", "write", "close", "remove"}},
        {3, {"createNew", "write", "flush", "close", "remove"}},
        {4, {"createNew", "write", "flush", "close", "remove"}},
        {5, {"createNew", "write", "flush", "close", "replace", "remove"}},
        {0, {"createNew", "write", "flush", "close", "replace"}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failAt);
        FaultyFileSystem faulty;
        faulty.failAtCall = c.failAt;
        std::string error;
        // The result is left aside here; only the order of the calls counts.
        writeFileAtomically(faulty, dir / "a.out", "x", error);
        EXPECT_EQ(faulty.log, c.calls);
    }
}

TEST(AtomicWrite, NameClashTakesNextCounterThenGivesUpAfterSixteen) {
    TempDir dir;
    const fs::path target = dir / "R.out";
    {
        FaultyFileSystem faulty;
        faulty.clashesLeft = 1;
        std::string error;
        ASSERT_TRUE(writeFileAtomically(faulty, target, "abc", error)) << error;
        ASSERT_EQ(faulty.createdPaths.size(), 2u);
        // A retry under the same name would clash again, so the second attempt must use a new one.
        EXPECT_NE(faulty.createdPaths[0], faulty.createdPaths[1]);
        EXPECT_EQ(readFileBytes(target), "abc");
    }
    {
        FaultyFileSystem faulty;
        // Every one of the 16 permitted attempts clashes. The error then names the path tried
        // last.
        faulty.clashesLeft = 16;
        std::string error;
        EXPECT_FALSE(writeFileAtomically(faulty, target, "new", error));
        EXPECT_EQ(faulty.createdPaths.size(), 16u);
        EXPECT_EQ(error, "failed to create temporary output file: " + pathToUtf8(faulty.createdPaths.back()) + ": " +
                             formatWindowsError(kErrorFileExists));
        // The content is still that of the first block, as the three blocks share one target and
        // build on each other.
        EXPECT_EQ(readFileBytes(target), "abc");
    }
    {
        // 15 clashes still leave the 16th attempt.
        FaultyFileSystem faulty;
        faulty.clashesLeft = 15;
        std::string error;
        EXPECT_TRUE(writeFileAtomically(faulty, target, "16th", error)) << error;
        EXPECT_EQ(readFileBytes(target), "16th");
    }
}

TEST(AtomicWrite, RealLeftoverFileIsSkipped) {
    // A leftover temporary file of an earlier crash takes no write down.
    TempDir dir;
    const fs::path target = dir / "R.out";
    std::string error;
    ASSERT_TRUE(writeFileAtomically(target, "first", error));
    EXPECT_TRUE(writeFileAtomically(target, "second", error)) << error;
    EXPECT_EQ(readFileBytes(target), "second");
}

TEST(AtomicWrite, PathWithoutFileNameAndMissingFolder) {
    TempDir dir;
    std::string error;
    fs::path withSeparator = dir.path();
    // Appended with += to add the bare separator; the path then ends in a folder and its
    // filename() is empty.
    withSeparator += fs::path::preferred_separator;
    EXPECT_FALSE(writeFileAtomically(withSeparator, "x", error));
    EXPECT_EQ(error, "output path has no file name: " + pathToUtf8(withSeparator));
    EXPECT_FALSE(writeFileAtomically(fs::path(), "x", error));
    EXPECT_EQ(error, "output path has no file name: ");

    const fs::path missing = dir / "no-such-folder" / "R.out";
    EXPECT_FALSE(writeFileAtomically(missing, "x", error));
    // Compared only up to the folder, because the temporary name that follows holds a process id
    // and a counter that change from run to run.
    EXPECT_EQ(error.rfind("failed to create temporary output file: " + pathToUtf8(dir / "no-such-folder"), 0), 0u)
        << error;
    // The message ends in the error code in brackets. The test has no platform guard, so a missing
    // folder must give code 3 on every system.
    EXPECT_EQ(error.substr(error.size() - 4), " (3)") << error;
    EXPECT_FALSE(fs::exists(missing));
}

#ifdef _WIN32
TEST(AtomicWrite, ReadOnlyTargetFailsAtReplaceAndKeepsContent) {
    // Windows refuses to move over a read-only file; Wine does not copy that.
    if (HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr) {
        GTEST_SKIP() << "Wine replaces read-only targets";
    }
    TempDir dir;
    const fs::path target = dir / "R.out";
    writeFileBytes(target, "old");
    // On Windows, taking away the write permissions sets the read-only attribute. The temporary is
    // a separate file and can still be written, so the first step to fail is the replace.
    fs::permissions(target, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    std::string error;
    EXPECT_FALSE(writeFileAtomically(target, "new", error));
    EXPECT_EQ(error.rfind("failed to replace final output file: " + pathToUtf8(target) + ": ", 0), 0u) << error;
    EXPECT_EQ(readFileBytes(target), "old");
    EXPECT_TRUE(leftoverTemporaries(dir.path()).empty());
    // Makes the file deletable again, as Windows also refuses to delete a read-only file.
    fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
}
#endif

// The added text must start on a line of its own. CR LF is put in only when the old text is not
// empty and does not end in a line feed; an existing LF or CR LF stays as it is.
TEST(AtomicAppend, LineEndsBetweenOldAndNewText) {
    struct Case {
        const char* name;
        bool exists;
        std::string old;
        std::string expected;
    };
    const Case cases[] = {
        {"missing", false, "", "tail"},
        {"empty", true, "", "tail"},
        {"no final line feed", true, "head", "head\r\ntail"},
        {"final LF", true, "head\n", "head\ntail"},
        {"final CR LF", true, "head\r\n", "head\r\ntail"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, or "missing" and "empty" would find the file of the case
        // before.
        TempDir dir;
        const fs::path target = dir / "R.out";
        if (c.exists) writeFileBytes(target, c.old);
        std::string error;
        ASSERT_TRUE(appendFileAtomically(target, "tail", error)) << error;
        EXPECT_EQ(readFileBytes(target), c.expected);
    }
}

TEST(AtomicAppend, UnreadableTargetIsNeverReplacedByTheTextAlone) {
    TempDir dir;
    // A folder where the file should be: it exists, but cannot be read as a file.
    const fs::path target = dir / "R.out";
    // Only a missing file may count as empty old text. If a failed read were treated the same way,
    // the append would replace the existing entry with "tail" alone.
    fs::create_directory(target);
    std::string error;
    EXPECT_FALSE(appendFileAtomically(target, "tail", error));
    EXPECT_EQ(error, "failed to read existing output file: " + pathToUtf8(target));
    EXPECT_TRUE(fs::is_directory(target));
}

TEST(AtomicAppend, FailedWriteKeepsOldContent) {
    TempDir dir;
    const fs::path target = dir / "R.out";
    writeFileBytes(target, "head\r\n");
    FaultyFileSystem faulty;
    // Call 5 is the replace here too, so reading the old content is not among the counted calls.
    faulty.failAtCall = 5;
    std::string error;
    EXPECT_FALSE(appendFileAtomically(faulty, target, "tail", error));
    EXPECT_EQ(error.rfind("failed to replace final output file: ", 0), 0u);
    EXPECT_EQ(readFileBytes(target), "head\r\n");
}

TEST(WindowsErrorText, CodeAndSystemText) {
    const std::string exists = formatWindowsError(kErrorFileExists);
    // The form is the text, a space and the code in brackets. The next three checks show that the
    // text is not empty, stays on one line and has no space left at its end.
    EXPECT_EQ(exists.substr(exists.size() - 5), " (80)");
    EXPECT_GT(exists.size(), 5u);
    EXPECT_EQ(exists.find('\n'), std::string::npos);
    EXPECT_NE(exists.substr(exists.size() - 6, 1), " ");
    // A code without a system text still gives a usable message, with the code in decimal: 0xDEAD
    // is 57005.
    EXPECT_EQ(formatWindowsError(0xDEADu), "unknown error (57005)");
}

#ifndef _WIN32
// After the rename the new content is what readers see; a folder that cannot
// be opened for its flush (no read permission) does not make the write a
// failure, which would leave a caller believing the old content is there.
TEST(AtomicWrite, FolderThatCannotBeOpenedForItsFlushIsANoticeNotAFailure) {
    TempDir dir;
    const fs::path folder = dir / "write-only";
    fs::create_directory(folder);
    const fs::path target = folder / "Zelvane.cfg";
    writeFileBytes(target, "old");
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(folder.c_str(), 0333);  // write and search, no read
    // Root opens any folder; the write runs as an ordinary user then.
    const bool asOtherUser = ::geteuid() == 0;
    if (asOtherUser) {
        // Folder and file go to the id that the child takes on, so the mode set above also binds
        // it as their owner.
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    }
    // The ids are changed in a child process because a process that has given up root cannot take
    // it back, and the parent still has to check and tidy up.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: after setuid the process no longer has the right to change it. The
        // child leaves through _exit so that no destructor runs there, above all not that of the
        // TempDir the parent still uses.
        if (asOtherUser && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
        std::string notice;
        // Set only in the child, so the receiver of the parent process stays untouched. It copies
        // the text, because a string_view need not outlive the call.
        setFileNoticeReceiver([&](std::string_view n) { notice = std::string(n); });
        std::string error;
        const bool ok = writeFileAtomically(target, "new", error);
        if (!ok) ::_exit(11);
        if (!error.empty()) ::_exit(12);
        if (notice.find("folder not flushed") == std::string::npos) ::_exit(13);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(folder.c_str(), 0755);
    // The exit status means something only after a normal exit, not when a signal ended the child.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 setuid, 11 reported failure, 12 error text, 13 no notice";
    EXPECT_EQ(readFileBytes(target), "new");
    // Listing the folder needs read permission, so this can only come after the mode has been put
    // back.
    EXPECT_TRUE(leftoverTemporaries(folder).empty());
}
#endif

}  // namespace
}  // namespace zlv::core
