/*
 * Covers the way of an input file from its name to its final folder: which names are candidates,
 * when a file counts as stable, how claims and the waiting-job file are read, and how a free
 * destination name is found. Real files in temporary folders are used where possible. Where a
 * failure or a count of file calls matters, a substitute file system fails at a chosen call or
 * logs the calls, so those tests depend on the order in which the code makes them.
 */
#include "core/jobstore/input_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/jobstore/file_moves.h"
#include "core/jobstore/record_text.h"
#include "core/util/path.h"
#include "tests/core/jobstore/store_test_support.h"
#include "tests/support/test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zlv::core {
namespace {

namespace fs = std::filesystem;
using zlv::test::readFileBytes;
using zlv::test::TempDir;
using zlv::test::writeFileBytes;

TEST(InputNames, IgnoredNames) {
    // Matching is exact in letter case: "a.tmp" is ignored but "a.TMP" is not. The list includes
    // the claim suffix, the waiting-job file and temporary names, so that a scan does not take
    // working files for new jobs.
    for (const char* name : {"", ".hidden.txt", "a.tmp", "a.out", "a.txt.zlv.processing", "Zelvane.waiting-job",
                             ".zlv_write_probe_1_2", "a.inp.zlv-4242-1.tmp", "a.inp.zlv-move-4242-1.tmp"}) {
        EXPECT_TRUE(isIgnoredInputName(name)) << name;
    }
    // A name with a control character is never claimed, but reported.
    for (const char* name : {"a.txt", "a.TMP", "a.OUT", "a.txt.ZLV.PROCESSING", "zelvane.waiting-job",
                             "\xD1\x87\xD0\xB5\xD0\xBA.txt", "a b.txt", "a\x01.txt", "line\nbreak.txt"}) {
        EXPECT_FALSE(isIgnoredInputName(name)) << name;
    }
}

TEST(InputNames, ClaimFileNamesAndPlainNames) {
    EXPECT_TRUE(isClaimFileName(fs::path("in") / "a.txt.zlv.processing"));
    EXPECT_FALSE(isClaimFileName(fs::path("in") / "a.txt.ZLV.processing"));
    EXPECT_EQ(inputNameOfClaimFile(fs::path("in") / "a.txt.zlv.processing"), "a.txt");
    // A name without the suffix comes back unchanged, and so does the suffix alone, since
    // stripping it would leave an empty name.
    EXPECT_EQ(inputNameOfClaimFile(fs::path("in") / "a.txt"), "a.txt");
    EXPECT_EQ(inputNameOfClaimFile(fs::path("in") / ".zlv.processing"), ".zlv.processing");
    EXPECT_EQ(inputNameOfClaimFile(fs::path("in") / "x.zlv.processing"), "x");

    for (const char* ok : {"a.txt", ".x", "a b"}) EXPECT_TRUE(isPlainFileName(ok)) << ok;
    // Separators and the drive colon of Windows are refused on every platform, because such a name
    // joined to a folder could lead out of it.
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "C:x", "..\\x", "a\nb", "a\x01"}) {
        EXPECT_FALSE(isPlainFileName(bad)) << bad;
    }
    // Spaces go at both ends and line ends at the back, but a leading tab stays, as the next check
    // shows.
    EXPECT_EQ(trimLineEnd("  key=value \r\n\r \n"), "key=value");
    EXPECT_EQ(trimLineEnd("\tkey=v"), "\tkey=v");
}

TEST(InputNames, ClaimFilesAreListedSortedAndOnlyRegularFiles) {
    TempDir dir;
    // Created out of order, so the sorted result does not simply follow creation. The upper-case
    // suffix does not make a claim.
    for (const char* name : {"c.txt.zlv.processing", "a.txt.zlv.processing", "b.txt", "b.txt.ZLV.PROCESSING"}) {
        writeFileBytes(dir / name, "x");
    }
    // A folder carrying the claim suffix must not be listed as a claim file.
    fs::create_directories(dir / "d.txt.zlv.processing");
    const auto claims = listClaimFiles(dir.path());
    ASSERT_EQ(claims.size(), 2u);
    EXPECT_EQ(claims[0], dir / "a.txt.zlv.processing");
    EXPECT_EQ(claims[1], dir / "c.txt.zlv.processing");
    // A folder that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(listClaimFiles(dir / "missing").empty());
}

TEST(InputNames, NamesWindowsProgramsCannotTake) {
    // Device names are reserved in any letter case and with any extension, even with a space
    // before the dot. The bytes C2 B9, C2 B2 and C2 B3 are the superscript digits one to three,
    // which Windows treats like 1 to 3 after COM and LPT. A final dot or space is refused because
    // Windows drops it, so the file would be looked up under another name.
    for (const char* name : {"CON.inp",
                             "con",
                             "aux.inp",
                             "Nul.txt",
                             "PRN.a.b",
                             "COM1.inp",
                             "lpt9.txt",
                             "CON .inp",
                             "a.inp.",
                             "a.inp ",
                             ".",
                             "CONIN$.inp",
                             "conout$.txt",
                             "COM0.inp",
                             "lpt0.inp",
                             "COM\xC2\xB9.inp",
                             "com\xC2\xB2.inp",
                             "LPT\xC2\xB3.inp",
                             "a\x01.txt",
                             "a\x7F.txt",
                             "line\nbreak.txt",
                             "cr\r.txt",
                             "tab\t.txt"}) {
        EXPECT_FALSE(unclaimableInputNameReason(name).empty()) << name;
    }
    // Near misses that must stay claimable: a longer word, a two-digit port, a missing digit or
    // dollar sign, a space that is not before the dot of a device name, and a C2 byte followed by
    // something other than a superscript digit.
    for (const char* name : {"a.inp", "CONSOLE.inp", "COM10.inp", "xCON.inp", "a .inp", "LPT.inp", "CONIN.inp",
                             "COM\xC2\xB4.inp", "COM\xC2\xB9x.inp"}) {
        EXPECT_EQ(unclaimableInputNameReason(name), "") << name;
    }
}

TEST(InputNames, Wildcard) {
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    };
    // The mask must cover the whole name, "?" takes exactly one byte and "*" may take none. For
    // "abcabd" with "*abd" the first try fails at the c, and the star has to grow to three bytes
    // before the rest fits.
    const Case cases[] = {
        {"a.txt", "*.txt", true},
        {".txt", "*.txt", true},
        {"a.TXT", "*.txt", false},
        {"a.txt.bak", "*.txt", false},
        {"a.txt", "*", true},
        {"", "*", true},
        {"", "?", false},
        {"ab", "a?", true},
        {"a", "a?", false},
        {"\xD1\x87", "?", false},  // one Cyrillic letter is two bytes
        {"\xD1\x87", "??", true},
        {"job_12.txt", "job_??.txt", true},
        {"job_1.txt", "job_??.txt", false},
        {"abcabd", "*abd", true},
        {"aaa", "a*a*a", true},
        {"aa", "a*a*a", false},
        {"abc", "abc", true},
        {"abc", "ab", false},
        {"ab", "abc", false},
        {"ab", "ab**", true},
    };
    for (const auto& c : cases) EXPECT_EQ(matchesWildcard(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
    // Many stars do not make it slow.
    EXPECT_FALSE(matchesWildcard(std::string(200, 'a'), "*a*a*a*a*a*a*a*a*a*a*a*a*b"));
}

TEST(InputNames, CandidateNamesAnswerAsTheNameRulesOnUtf8) {
    // The quick rejections on the system's own units (UTF-16 on Windows)
    // must give the same answer as the rules on the UTF-8 name.
    const char* const names[] = {
        "a.txt",
        "A.TXT",
        ".hidden.txt",
        "r.out",
        "w.tmp",
        "a.txt.zlv.processing",
        "Zelvane.waiting-job",
        "\xD1\x87.txt",
        "x\xD1\x87",
        "job_12.txt",
        "job_1.txt",
        "txt",
        "a.txt ",
        "con.txt",
        "b\x01.txt",
        "",
    };
    const char* const masks[] = {"*",         "*.txt",     "job_??.txt", "?.txt", "a*", "a.txt",
                                 "\xD1\x87*", "*\xD1\x87", "??",         "*.t?t", "x*"};
    for (const char* name : names) {
        for (const char* mask : masks) {
            // The expected value is built from the two UTF-8 rules, so the test follows them if
            // they change. The mask "*" lets every name through that is not ignored; the empty
            // name fails with each mask because it is ignored.
            const bool expected =
                !isIgnoredInputName(name) && (std::string_view(mask) == "*" || matchesWildcard(name, mask));
            EXPECT_EQ(isCandidateInputName(utf8ToPath(name), mask), expected) << name << " ~ " << mask;
        }
    }
}

TEST(InputNames, StabilityCheckCountsUnchangedExclusiveChecks) {
    TempDir dir;
    const fs::path file = dir / "job.txt";
    writeFileBytes(file, "S,1");
    std::vector<int> sleeps;
    // Records the waits instead of sleeping, so the test runs fast and can check how often a wait
    // was asked for.
    const StabilitySleep sleep = [&](std::int32_t ms) { sleeps.push_back(ms); };
    // One call makes one check, and the count lives in this object between calls. The caller must
    // therefore keep one memory per file; a fresh one starts again at zero.
    StabilityMemory memory;
    EXPECT_FALSE(isRegularStableFile(file, 3, 200, memory, jobStoreFileSystem(), sleep));
    EXPECT_EQ(memory.count, 1);
    EXPECT_FALSE(isRegularStableFile(file, 3, 200, memory, jobStoreFileSystem(), sleep));
    EXPECT_EQ(memory.count, 2);
    // The file grows: the count starts again at 1.
    writeFileBytes(file, "S,1\r\nT,1");
    // Both the size and the text differ from the last check, and the present check counts as the
    // first of the new series, which is why the count is 1 and not 0.
    EXPECT_FALSE(isRegularStableFile(file, 3, 200, memory, jobStoreFileSystem(), sleep));
    EXPECT_EQ(memory.count, 1);
    EXPECT_FALSE(isRegularStableFile(file, 3, 200, memory, jobStoreFileSystem(), sleep));
    EXPECT_TRUE(isRegularStableFile(file, 3, 200, memory, jobStoreFileSystem(), sleep));
    // Five calls but four waits: the call that reaches the required count returns without waiting.
    EXPECT_EQ(sleeps, (std::vector<int>{200, 200, 200, 200}));

    // One required check: true at once, no wait.
    StabilityMemory once;
    sleeps.clear();
    EXPECT_TRUE(isRegularStableFile(file, 1, 200, once, jobStoreFileSystem(), sleep));
    EXPECT_TRUE(sleeps.empty());

    // Held open by the writer (the exclusive open fails): the count stays 0.
    zlv::test::FaultFs held;
    // Starts at 2, so a failed check must actively reset the count; starting from 0 would hide a
    // missing reset.
    StabilityMemory busy{2, {}};
    // The failing call is chosen by its place in the sequence, so a file call added before the
    // exclusive open would make another step fail. The log check below catches that.
    held.failAt = 3;     // entryKind, fileStamp, then the exclusive open
    held.failCode = 32;  // ERROR_SHARING_VIOLATION
    EXPECT_FALSE(isRegularStableFile(file, 3, 0, busy, held, sleep));
    EXPECT_EQ(busy.count, 0);
    EXPECT_EQ(held.log[2], "probeExclusiveOpen");

    // Not a regular file.
    StabilityMemory none{2, {}};
    // Only one check is required and the count starts at 2, so nothing but the entry kind can make
    // this false.
    EXPECT_FALSE(isRegularStableFile(dir.path(), 1, 0, none, jobStoreFileSystem(), sleep));
    EXPECT_EQ(none.count, 0);
}

#ifdef _WIN32
TEST(InputNames, FileHeldOpenByItsWriterIsNotStable) {
    TempDir dir;
    const fs::path file = dir / "job.txt";
    writeFileBytes(file, "S,1");
    // The writer shares reading and writing, so an ordinary open would succeed beside it; only an
    // exclusive one fails.
    HANDLE writer = ::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    StabilityMemory memory{2, {}};
    // With one required check the file would pass at once, so a false result can only come from
    // the open writer.
    EXPECT_FALSE(isRegularStableFile(file, 1, 0, memory));
    EXPECT_EQ(memory.count, 0);
    ::CloseHandle(writer);
    EXPECT_TRUE(isRegularStableFile(file, 1, 0, memory));
}
#else
// The native build sees a writer through a write lease.
TEST(InputNames, FileHeldOpenByItsWriterIsNotStable) {
    TempDir dir;
    const fs::path file = dir / "job.txt";
    writeFileBytes(file, "S,1");
    const int writer = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    StabilityMemory memory{2, {}};
    // The result is kept rather than checked here, because a file system without leases cannot
    // show the writer. The descriptor is closed first, so the skip below does not leak it.
    const bool stableWhileOpen = isRegularStableFile(file, 1, 0, memory);
    ::close(writer);
    if (stableWhileOpen) GTEST_SKIP() << "no leases on this file system";
    EXPECT_EQ(memory.count, 0);
    // With the writer gone the count goes from 0 to 1, which is all this call requires.
    EXPECT_TRUE(isRegularStableFile(file, 1, 0, memory));
}
#endif

TEST(InputNames, PathsEqualAndExistingEntries) {
    TempDir dir;
    writeFileBytes(dir / "f", "x");
    fs::create_directories(dir / "d");
    EXPECT_TRUE(pathsEqual(dir / "d", dir / "d" / ".." / "d"));
    // The comparison resolves ".." by the path alone where needed, since the folder "missing" does
    // not exist.
    EXPECT_TRUE(pathsEqual(dir / "missing" / ".." / "x", dir / "x"));
    EXPECT_FALSE(pathsEqual(dir / "d", dir / "f"));
    // Only existence counts: the plain file "f" is kept as well as the folder, and the order stays
    // the same.
    const auto kept = keepExistingFolders({dir / "f", dir / "gone", dir / "d"});
    EXPECT_EQ(kept, (std::vector<fs::path>{dir / "f", dir / "d"}));
}

TEST(InputNames, DistinctPathsAskTheFileSystemOnlyAboutLikeNames) {
    TempDir dir;
    fs::create_directories(dir / "in");
    writeFileBytes(dir / "in" / "a.claim", "x");
    std::vector<fs::path> list = {dir / "in" / "a.claim", dir / "in" / "b.claim"};
    std::vector<fs::path> more = {dir / "in" / "." / "a.claim", dir / "in" / "c.claim", dir / "in" / "c.claim"};
    // A thousand different names make a comparison of every pair through the file system show up
    // in the call log.
    for (int i = 0; i < 1000; ++i) more.push_back(dir / "in" / ("n" + std::to_string(i)));
    zlv::test::FaultFs counting;
    appendDistinctPaths(list, more, counting);
    // Two entries at the start, one new "c.claim" and the thousand numbered names make 1003. The
    // other spelling of "a.claim" and the second "c.claim" are dropped.
    ASSERT_EQ(list.size(), 1003u);
    EXPECT_EQ(list[2], dir / "in" / "c.claim");
    // Paths that are equal once normalised, or whose names differ, must be settled without asking
    // whether they are the same object.
    for (const std::string& call : counting.log) EXPECT_NE(call, "sameObject");
#ifndef _WIN32
    // One object under two folder names: the same file, found by asking.
    fs::create_directory_symlink(dir / "in", dir / "link");
    std::vector<fs::path> linked = {dir / "in" / "a.claim"};
    // The first path reaches the listed file through the link and is dropped. "A.CLAIM" names no
    // existing file where letter case counts, so it is kept as a path of its own.
    appendDistinctPaths(linked, {dir / "link" / "a.claim", dir / "link" / "A.CLAIM"});
    EXPECT_EQ(linked, (std::vector<fs::path>{dir / "in" / "a.claim", dir / "link" / "A.CLAIM"}));
#endif
}

TEST(InputNames, DistinctPathsOfOneSharedNameCostOneStampEach) {
    TempDir dir;
    std::vector<std::size_t> calls;
    // Two sizes are run so that the growth of the call count can be compared, not just its height.
    for (const int n : {1000, 3000}) {
        std::vector<fs::path> more;
        for (int i = 0; i < n; ++i) {
            const fs::path folder = dir / std::to_string(n) / ("job-" + std::to_string(i));
            fs::create_directories(folder);
            writeFileBytes(folder / "k0.txt", "x");
            more.push_back(folder / "k0.txt");
        }
        // The same files again, under other spellings of their paths.
        more.push_back(dir / std::to_string(n) / "job-7" / "." / "k0.txt");
        // This spelling reaches the file of job-9 only where letter case is ignored. Elsewhere it
        // names nothing and stays in the list, hence the possible extra entry below.
        more.push_back(dir / std::to_string(n) / "job-8" / ".." / "job-9" / "K0.TXT");
        zlv::test::FaultFs counting;
        std::vector<fs::path> list;
        appendDistinctPaths(list, more, counting);
        EXPECT_EQ(list.size(), static_cast<std::size_t>(n) + (fs::exists(more.back()) ? 0 : 1));
        calls.push_back(counting.log.size());
    }
    // Three times as many paths may cost about three times the calls, with 10 to spare. Comparing
    // each pair would cost about nine times as many.
    EXPECT_LE(calls[1], calls[0] * 3 + 10) << calls[0] << " and " << calls[1] << " file calls";
    EXPECT_LE(calls[0], 1000u + 10) << "one stamp per path";
}

TEST(WaitingJobFile, ReadsLikeJobMetaButOnlyItsOwnKeys) {
    TempDir dir;
    // Mixes keys the reader takes with payloadPath, lifecycleState and jobId, which belong to
    // other records. The leading blanks and CR LF ends must not disturb the keys or values.
    writeFileBytes(dir / "Zelvane.waiting-job",
                   "  reasonCode=mev_blocked_72h\r\n"
                   "originalInputName=a.txt\r\n"
                   "claimPath=X\r\n"
                   "payloadPath=ignored\r\n"
                   "lifecycleState=resolved\r\n"
                   "awaitingContinueAfterZ=true\r\n"
                   "jobId=job-5\r\n");
    auto r = readWaitingJobFile(dir.path());
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->reason, WaitingReason::MevBlocked72h);
    // The input folder is the one the file was found in; a folder written inside the file is not
    // what counts.
    EXPECT_EQ(r->inputFolder, pathToUtf8(dir.path()));
    EXPECT_EQ(r->claimPath, "X");
    EXPECT_EQ(r->payloadPath, "");
    // The file says resolved, but that key is not read here, so the state stays Unverified.
    EXPECT_EQ(r->lifecycleState, JobLifecycleState::Unverified);
    EXPECT_TRUE(r->awaitingContinueAfterZ);

    // Neither the reason nor the original input name is given, so there is no record. The file has
    // to stay, as the reader only reads.
    writeFileBytes(dir / "Zelvane.waiting-job", "claimPath=X\ninputFolder=elsewhere\n");
    EXPECT_FALSE(readWaitingJobFile(dir.path()).has_value());
    EXPECT_TRUE(fs::exists(dir / "Zelvane.waiting-job"));  // left in place by the reader

    std::string error;
    EXPECT_TRUE(removeWaitingJobFile(dir.path(), error));
    EXPECT_FALSE(fs::exists(dir / "Zelvane.waiting-job"));
    // Removing an absent file counts as success, so the step can be repeated.
    EXPECT_TRUE(removeWaitingJobFile(dir.path(), error));  // already gone
    EXPECT_FALSE(readWaitingJobFile(dir.path()).has_value());
}

// Reports "j.txt" and "j-2.txt" to "j-9999.txt" as taken (and, when asked,
// "j-overflow.txt"); everything else is the real file system.
class SeriesTakenFs final : public PlatformJobStoreFileSystem {
public:
    bool overflowTaken = false;
    // Keeps each name asked about in order, so the test can check both the sequence and its
    // length.
    std::vector<fs::path> asked;
    std::uint32_t entryPresent(const fs::path& p, bool& present) override {
        asked.push_back(p);
        const std::string name = pathToUtf8(p.filename());
        // rfind with position 0 tests for a prefix, so any name starting with "j-" counts as
        // taken, except the overflow name, which has its own switch.
        const bool series = name == "j.txt" || (name.rfind("j-", 0) == 0 && name != "j-overflow.txt");
        if (series || (overflowTaken && name == "j-overflow.txt")) {
            // The return value is the error code and 0 means the question was answered; whether
            // the entry exists goes out through the reference.
            present = true;
            return 0;
        }
        return PlatformJobStoreFileSystem::entryPresent(p, present);
    }
};

TEST(UniqueDestination, NumberedSeriesThenOverflowThenRefusal) {
    TempDir dir;
    EXPECT_EQ(uniqueDestinationName(dir.path(), "a.txt"), dir / "a.txt");
    writeFileBytes(dir / "a.txt", "1");
    // The plain name counts as the first, so numbering starts at 2.
    EXPECT_EQ(uniqueDestinationName(dir.path(), "a.txt"), dir / "a-2.txt");
    writeFileBytes(dir / "a-2.txt", "2");
    writeFileBytes(dir / "a-4.txt", "4");
    EXPECT_EQ(uniqueDestinationName(dir.path(), "a.txt"), dir / "a-3.txt");  // a gap is filled first

    // Stem and extension by the path rules.
    for (const auto& [name, taken, expected] :
         std::vector<std::tuple<std::string, std::string, std::string>>{{"README", "README", "README-2"},
                                                                        {"a.b.txt", "a.b.txt", "a.b-2.txt"},
                                                                        {".profile", ".profile", ".profile-2"}}) {
        writeFileBytes(dir / taken, "x");
        // Only the last extension is split off, so "a.b.txt" becomes "a.b-2.txt". A name that
        // starts with its only dot is all stem and gets the number at the end.
        EXPECT_EQ(uniqueDestinationName(dir.path(), name), dir / expected) << name;
    }

    // The whole series taken: "-overflow", and when that is taken too,
    // nothing (the move fails rather than replace).
    SeriesTakenFs taken;
    const fs::path full = dir / "full";
    EXPECT_EQ(uniqueDestinationName(full, "j.txt", taken), full / "j-overflow.txt");
    // The plain name, the 9998 names from -2 to -9999 and the overflow name make 10000 questions,
    // so no name is asked about twice.
    EXPECT_EQ(taken.asked.size(), 10000u);
    EXPECT_EQ(taken.asked[1], full / "j-2.txt");
    EXPECT_EQ(taken.asked.back(), full / "j-overflow.txt");
    writeFileBytes(dir / "src.txt", "payload");
    // The series is only reported as taken, so the folder holds none of those files and the move
    // really creates the overflow file.
    const FileMoveResult first = moveToUniqueDestination(dir / "src.txt", "j.txt", full, taken);
    ASSERT_TRUE(first.ok) << first.error;
    EXPECT_EQ(first.targetPath, full / "j-overflow.txt");
    taken.overflowTaken = true;
    // An empty path means no free name; a caller must test for it before joining or moving.
    EXPECT_EQ(uniqueDestinationName(full, "j.txt", taken), fs::path());

    writeFileBytes(dir / "src2.txt", "second");
    const FileMoveResult refused = moveToUniqueDestination(dir / "src2.txt", "j.txt", full, taken);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.errorCode, kErrorNoFreeDestinationName);
    // The refusal still names the last candidate, so a message can say where the file could not
    // go, while the file there and the source keep their content.
    EXPECT_EQ(refused.targetPath, full / "j-overflow.txt");
    EXPECT_EQ(readFileBytes(full / "j-overflow.txt"), "payload");
    EXPECT_EQ(readFileBytes(dir / "src2.txt"), "second");
}

TEST(UniqueDestination, MoveCreatesTheFolderAndNeverReplaces) {
    TempDir dir;
    writeFileBytes(dir / "a.txt", "new");
    // Both missing folder levels are created by the move itself.
    const FileMoveResult moved = moveToUniqueDestination(dir / "a.txt", "a.txt", dir / "error" / "deep");
    ASSERT_TRUE(moved.ok) << moved.error;
    EXPECT_EQ(moved.errorCode, 0u);
    EXPECT_EQ(moved.destinationFolder, dir / "error" / "deep");
    EXPECT_EQ(readFileBytes(dir / "error" / "deep" / "a.txt"), "new");
    EXPECT_FALSE(fs::exists(dir / "a.txt"));

    // A failed move reports the target it tried and leaves the source.
    zlv::test::FaultFs faulty;
    writeFileBytes(dir / "b.txt", "b");
    // Counted from the first file call of this move. The folder already exists, yet creating it is
    // still the second call, so the move is the third.
    faulty.failAt = 3;  // entryKind of the candidate, createDirectories, the move
    const FileMoveResult failed = moveToUniqueDestination(dir / "b.txt", "b.txt", dir / "error", faulty);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(faulty.log[2], "moveFileNoReplace");
    EXPECT_EQ(failed.targetPath, dir / "error" / "b.txt");
    EXPECT_FALSE(failed.error.empty());
    EXPECT_EQ(readFileBytes(dir / "b.txt"), "b");

    // Even a direct no-replace move onto a taken name refuses.
    writeFileBytes(dir / "c.txt", "c");
    writeFileBytes(dir / "error" / "c.txt", "old");
    // The move itself has to refuse a taken name, since a file may appear there after the search
    // for a free name.
    EXPECT_NE(jobStoreFileSystem().moveFileNoReplace(dir / "c.txt", dir / "error" / "c.txt"), 0u);
    EXPECT_EQ(readFileBytes(dir / "error" / "c.txt"), "old");
    EXPECT_EQ(readFileBytes(dir / "c.txt"), "c");

    // Without a configured folder the errors go to "error" below the input folder; a configured
    // path is used as it stands.
    EXPECT_EQ(errorFolderPath("", dir.path()), dir / "error");
    EXPECT_EQ(errorFolderPath("D:/errors", dir.path()), fs::path("D:/errors"));
}

TEST(UniqueDestination, StaleClaimToErrorWithTheSidecar) {
    TempDir dir;
    const fs::path in = dir / "in";
    fs::create_directories(in);
    writeFileBytes(in / "a.txt.zlv.processing", "job");
    writeFileBytes(in / "Zelvane.waiting-job", "originalInputName=a.txt\nclaimPath=x\n");
    // The last argument asks for the waiting-job file of the input folder to be removed too. The
    // claim arrives under its original name, without the claim suffix.
    const ClaimMoveResult moved = moveStaleClaimToError(in / "a.txt.zlv.processing", "a.txt", in / "error", in, true);
    ASSERT_TRUE(moved.ok);
    EXPECT_TRUE(moved.complete);
    EXPECT_EQ(readFileBytes(in / "error" / "a.txt"), "job");
    EXPECT_FALSE(fs::exists(in / "Zelvane.waiting-job"));

    // The sidecar cannot be deleted: moved, not complete.
    writeFileBytes(in / "b.txt.zlv.processing", "job b");
    zlv::test::FaultFs faulty;
    // The waiting-job file is already gone by now, so only the injected failure makes its removal
    // fail.
    faulty.failAt = 4;  // entryKind, createDirectories, move, then the sidecar's removal
    const ClaimMoveResult partial =
        moveStaleClaimToError(in / "b.txt.zlv.processing", "b.txt", in / "error", in, true, faulty);
    // Two flags are needed: the job has already moved and must not be moved again, but the
    // clean-up is still open.
    EXPECT_TRUE(partial.ok);
    EXPECT_FALSE(partial.complete);
    EXPECT_EQ(faulty.log[3], "removeFile");
    EXPECT_FALSE(partial.waitingError.empty());

    writeFileBytes(in / "c.txt.zlv.processing", "job c");
    // Without the request the waiting-job file plays no part, so the move alone makes the result
    // complete.
    const ClaimMoveResult noFlag = moveStaleClaimToError(in / "c.txt.zlv.processing", "c.txt", in / "error", in, false);
    EXPECT_TRUE(noFlag.complete);
}

}  // namespace
}  // namespace zlv::core
