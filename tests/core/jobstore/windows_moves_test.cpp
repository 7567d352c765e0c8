// Job files leaving the store for an archive or error folder on another
// drive: copied to a temporary name of the program's own form, flushed,
// named and only then removed, so that a kill leaves no partial file under
// the job's name; read-only job files move and are deleted like any other.
// Under Wine the other drive is Z:\dev\shm, a tmpfs, while the temporary
// folder lies in the prefix on the disk.

#ifdef _WIN32

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/jobstore/job_road.h"
#include "core/jobstore/job_store.h"
#include "core/jobstore/job_store_fs.h"
#include "core/jobstore/job_store_recovery.h"
#include "core/util/path.h"
#include "platform/file_io.h"
#include "platform/file_tree.h"
#include "platform/path_kind.h"
#include "platform/win32_long_path.h"
#include "tests/support/test_support.h"

namespace zlv::core {
namespace {

namespace fs = std::filesystem;

// A scratch folder on another volume than beside, or empty when this machine
// has none (a rename between the two must fail with ERROR_NOT_SAME_DEVICE).
class OtherDrive {
public:
    explicit OtherDrive(const fs::path& beside) {
        const fs::path candidate =
            fs::path(L"Z:\\dev\\shm") /
            (L"zlv-move-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++counter_));
        std::uint32_t code = 0;
        if (!platform::createFolderTree(candidate, code)) return;
        path_ = candidate;
        const fs::path probe = beside / "probe";
        test::writeFileBytes(probe, "p");
        if (::MoveFileExW(probe.c_str(), (candidate / "probe").c_str(), 0) ||
            ::GetLastError() != ERROR_NOT_SAME_DEVICE) {
            path_.clear();
            platform::removeTree(candidate, code);
        }
        platform::removeFileIfPresent(probe, code);
    }
    ~OtherDrive() {
        std::uint32_t code = 0;
        if (!path_.empty()) platform::removeTree(path_, code);
    }
    const fs::path& path() const { return path_; }

private:
    static inline int counter_ = 0;
    fs::path path_;
};

std::vector<std::wstring> namesIn(const fs::path& folder) {
    std::vector<platform::FolderEntry> entries;
    std::uint32_t code = 0;
    EXPECT_TRUE(platform::listFolderEntries(folder, entries, code)) << code;
    std::vector<std::wstring> names;
    for (const auto& e : entries) names.push_back(e.name.native());
    std::sort(names.begin(), names.end());
    return names;
}

std::string contentOf(const fs::path& file) {
    std::string content;
    bool opened = false;
    std::uint32_t code = 0;
    platform::readFileBytes(file, content, opened, code);
    return content;
}

void makeReadOnly(const fs::path& file) {
    ASSERT_TRUE(::SetFileAttributesW(platform::win32LongPath(file.native()).c_str(), FILE_ATTRIBUTE_READONLY));
}

bool isReadOnly(const fs::path& file) {
    const DWORD attributes = ::GetFileAttributesW(platform::win32LongPath(file.native()).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// A write time well in the past, set on the file and given back.
FILETIME setOldWriteTime(const fs::path& file) {
    SYSTEMTIME t{};
    t.wYear = 2024;
    t.wMonth = 2;
    t.wDay = 29;
    t.wHour = 13;
    t.wMinute = 14;
    t.wSecond = 15;
    FILETIME written{};
    ::SystemTimeToFileTime(&t, &written);
    const DWORD attributes = ::GetFileAttributesW(platform::win32LongPath(file.native()).c_str());
    ::SetFileAttributesW(platform::win32LongPath(file.native()).c_str(), FILE_ATTRIBUTE_NORMAL);
    HANDLE h = ::CreateFileW(platform::win32LongPath(file.native()).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(::SetFileTime(h, nullptr, nullptr, &written));
    ::CloseHandle(h);
    ::SetFileAttributesW(platform::win32LongPath(file.native()).c_str(), attributes);
    return written;
}

void expectKept(const fs::path& file, const FILETIME& written, bool readOnly) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(::GetFileAttributesExW(platform::win32LongPath(file.native()).c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(::CompareFileTime(&data.ftLastWriteTime, &written), 0) << "the write time stays";
    EXPECT_EQ((data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0, readOnly);
}

TEST(WindowsMoves, AJobFileMovesWholeToAnotherDrive) {
    struct Case {
        const char* name;
        bool readOnly;
        bool deepTarget;  // a target folder past 260 characters
        std::size_t size;
    };
    const Case cases[] = {{"plain", false, false, 3},
                          {"read-only", true, false, 3},
                          {"deep target folder", false, true, 3},
                          {"read-only, several buffers long", true, false, 5 * 64 * 1024 + 17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        OtherDrive other(dir.path());
        if (other.path().empty()) GTEST_SKIP() << "no second drive on another volume";
        fs::path folder = other.path() / "archive";
        if (c.deepTarget) {
            for (int i = 0; i < 7; ++i) folder /= std::wstring(50, static_cast<wchar_t>(L'a' + i));
        }
        std::uint32_t code = 0;
        ASSERT_TRUE(platform::createFolderTree(folder, code)) << code;
        std::string payload(c.size, 'J');
        for (std::size_t i = 0; i < payload.size(); i += 1000) payload[i] = static_cast<char>('0' + i % 10);
        const fs::path source = dir / "job.inp";
        test::writeFileBytes(source, payload);
        if (c.readOnly) makeReadOnly(source);

        const FILETIME written = setOldWriteTime(source);

        ASSERT_TRUE(platform::moveFileNoReplace(source, folder / "job.inp", code)) << code;
        EXPECT_FALSE(platform::pathExists(source));
        EXPECT_EQ(contentOf(folder / "job.inp"), payload);
        EXPECT_EQ(namesIn(folder), std::vector<std::wstring>{L"job.inp"}) << "no temporary copy is left";
        // As a move on one drive: the write time and the read-only attribute stay.
        expectKept(folder / "job.inp", written, c.readOnly);
    }
}

// A move on the same drive keeps them too.
TEST(WindowsMoves, AMoveOnOneDriveKeepsTheWriteTimeAndReadOnly) {
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly);
        test::TempDir dir;
        const fs::path source = dir / "job.inp";
        test::writeFileBytes(source, "JOB");
        if (readOnly) makeReadOnly(source);
        const FILETIME written = setOldWriteTime(source);
        std::uint32_t code = 0;
        ASSERT_TRUE(platform::createFolderTree(dir / "archive", code)) << code;
        ASSERT_TRUE(platform::moveFileNoReplace(source, dir / "archive" / "job.inp", code)) << code;
        expectKept(dir / "archive" / "job.inp", written, readOnly);
    }
}

// A name of 240 characters on another drive: the copy's temporary name
// would pass 255 without its shortening.
TEST(WindowsMoves, ALongJobNameMovesToAnotherDrive) {
    test::TempDir dir;
    OtherDrive other(dir.path());
    if (other.path().empty()) GTEST_SKIP() << "no second drive on another volume";
    const std::wstring name = std::wstring(240, L'n') + L".inp";
    const fs::path source = dir / name;
    test::writeFileBytes(source, "JOB");
    std::uint32_t code = 0;
    ASSERT_TRUE(platform::moveFileNoReplace(source, other.path() / name, code)) << code;
    EXPECT_EQ(contentOf(other.path() / name), "JOB");
    EXPECT_EQ(namesIn(other.path()), std::vector<std::wstring>{name});
}

TEST(WindowsMoves, AnotherDrivesFileOfTheSameNameIsNeverReplaced) {
    test::TempDir dir;
    OtherDrive other(dir.path());
    if (other.path().empty()) GTEST_SKIP() << "no second drive on another volume";
    const fs::path source = dir / "job.inp";
    test::writeFileBytes(source, "new");
    makeReadOnly(source);
    std::uint32_t code = 0;
    ASSERT_TRUE(platform::writeFileBytes(other.path() / "job.inp", "old", platform::FileWriteMode::Replace, code));

    EXPECT_FALSE(platform::moveFileNoReplace(source, other.path() / "job.inp", code));
    EXPECT_TRUE(code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) << code;
    EXPECT_EQ(contentOf(source), "new");
    EXPECT_EQ(contentOf(other.path() / "job.inp"), "old");
    EXPECT_EQ(namesIn(other.path()), std::vector<std::wstring>{L"job.inp"}) << "the copy went again";
    ::SetFileAttributesW(source.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A read-only job file keeps the attribute through a claim and an archive
// move on one drive, and where it stays when its claim fails.
TEST(WindowsMoves, AReadOnlyJobFileStaysReadOnlyWhateverItsClaimDoes) {
    test::TempDir dir;
    JobStoreFileSystem& fs = jobStoreFileSystem();
    ASSERT_EQ(fs.createDirectories(dir / "in"), 0u);
    test::writeFileBytes(dir / "in" / "a.inp", "JOB a");
    makeReadOnly(dir / "in" / "a.inp");
    const JobClaimResult a = claimInputFile(dir / "in" / "a.inp", dir / "store", "");
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_TRUE(isReadOnly(a.payloadPath));
    JobStore store(dir / "store");
    StoredJob job = store.open(a.payloadPath, "a.inp");
    JobFinalisation f;
    f.inputFolder = dir / "in";
    f.archive = true;
    f.archiveFolder = dir / "archive";
    const JobFinaliseResult done = store.finalise(job, f);
    ASSERT_TRUE(done.ok()) << done.error;
    EXPECT_EQ(contentOf(dir / "archive" / "a.inp"), "JOB a");
    EXPECT_TRUE(isReadOnly(dir / "archive" / "a.inp"));

    // A claim whose move fails leaves the shop's file as it was.
    test::writeFileBytes(dir / "in" / "b.inp", "JOB b");
    makeReadOnly(dir / "in" / "b.inp");
    ASSERT_EQ(fs.createDirectories(dir / "taken"), 0u);
    EXPECT_NE(fs.moveFile(dir / "in" / "b.inp", dir / "taken"), 0u);
    EXPECT_TRUE(isReadOnly(dir / "in" / "b.inp"));
    EXPECT_EQ(contentOf(dir / "in" / "b.inp"), "JOB b");
    ::SetFileAttributesW(platform::win32LongPath((dir / "in" / "b.inp").native()).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The read-only job file through the store: claimed, given up to an error
// folder on the other drive; and a second one claimed and deleted, as a
// success without archiving does.
TEST(WindowsMoves, AReadOnlyJobFileGoesEveryWayThroughTheStore) {
    test::TempDir dir;
    OtherDrive other(dir.path());
    if (other.path().empty()) GTEST_SKIP() << "no second drive on another volume";
    JobStoreFileSystem& fs = jobStoreFileSystem();
    ASSERT_EQ(fs.createDirectories(dir / "in"), 0u);
    for (const char* name : {"a.inp", "b.inp"}) {
        test::writeFileBytes(dir / "in" / name, std::string("JOB ") + name);
        makeReadOnly(dir / "in" / name);
    }

    const JobClaimResult a = claimInputFile(dir / "in" / "a.inp", dir / "store", "");
    ASSERT_TRUE(a.ok) << a.error;
    const fs::path errorFolder = other.path() / "error";
    const JobCleanupResult moved = cleanupFinishedJob(a.record, errorFolder, dir / "store");
    EXPECT_TRUE(moved.complete) << moved.message;
    EXPECT_EQ(contentOf(errorFolder / "a.inp"), "JOB a.inp");
    EXPECT_EQ(namesIn(errorFolder), std::vector<std::wstring>{L"a.inp"});
    EXPECT_FALSE(platform::pathExists(a.jobDirectory));
    // The file the job ends as is the shop's file, read-only as it was.
    EXPECT_TRUE(isReadOnly(errorFolder / "a.inp"));

    const JobClaimResult b = claimInputFile(dir / "in" / "b.inp", dir / "store", "");
    ASSERT_TRUE(b.ok) << b.error;
    EXPECT_EQ(fs.removeFile(utf8ToPath(b.record.claimPath)), 0u);
    EXPECT_FALSE(platform::pathExists(utf8ToPath(b.record.claimPath)));
    EXPECT_TRUE(namesIn(dir / "in").empty());
}

}  // namespace
}  // namespace zlv::core

#endif  // _WIN32
