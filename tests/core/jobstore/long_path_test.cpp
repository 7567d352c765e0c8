// Paths past 260 characters: the Win32 form the platform layer passes to
// the system, and the job's road through a deep input folder (which the
// Windows build runs with that form for every file call).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/jobstore/job_store.h"
#include "core/jobstore/job_store_recovery.h"
#include "core/util/path.h"
#include "platform/folder_watch.h"
#include "platform/win32_long_path.h"
#include "tests/core/jobstore/store_test_support.h"
#include "tests/support/test_support.h"

namespace zlv::core {
namespace {

namespace fs = std::filesystem;
using platform::win32LongPath;

TEST(Win32LongPath, FormOfEachKindOfPath) {
    const std::wstring deep(260, L'd');
    struct Case {
        std::wstring given;
        std::wstring expected;
    };
    const Case cases[] = {
        {L"C:\\short\\a.inp", L"C:\\short\\a.inp"},
        {L"C:\\" + deep + L"\\a.inp", L"\\\\?\\C:\\" + deep + L"\\a.inp"},
        {L"c:/" + deep + L"/./in//a.inp", L"\\\\?\\c:\\" + deep + L"\\in\\a.inp"},
        {L"D:\\x\\..\\" + deep + L"\\in\\..\\a.inp", L"\\\\?\\D:\\" + deep + L"\\a.inp"},
        {L"D:\\..\\..\\" + deep, L"\\\\?\\D:\\" + deep},
        {L"\\\\server\\share\\" + deep + L"\\a.inp", L"\\\\?\\UNC\\server\\share\\" + deep + L"\\a.inp"},
        {L"\\\\server\\share\\..\\..\\" + deep, L"\\\\?\\UNC\\server\\share\\" + deep},
        {L"\\\\?\\C:\\" + deep, L"\\\\?\\C:\\" + deep},
        {L"\\\\.\\COM5", L"\\\\.\\COM5"},
        {deep + L"\\relative.inp", deep + L"\\relative.inp"},
        {L"\\" + deep + L"\\rooted.inp", L"\\" + deep + L"\\rooted.inp"},
        {L"C:\\" + deep + L"\\*", L"\\\\?\\C:\\" + deep + L"\\*"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(win32LongPath(c.given), c.expected) << std::string(c.given.begin(), c.given.end()).substr(0, 40);
    }
    // Up to the plain limit nothing changes; one past it, the form does.
    const std::wstring atLimit = L"C:\\" + std::wstring(platform::kWin32PlainPathLimit - 3, L'a');
    EXPECT_EQ(win32LongPath(atLimit), atLimit);
    EXPECT_EQ(win32LongPath(atLimit + L"b"), L"\\\\?\\" + atLimit + L"b");
}

// A deep input folder and a long job name: claim, record, promotion and
// clean-up all work past 260 characters.
TEST(LongPaths, TheJobsRoadThroughADeepInputFolder) {
    test::TempDir dir;
    fs::path in = dir.path();
    for (int i = 0; i < 6; ++i) in /= std::string(50, static_cast<char>('a' + i));
    const fs::path root = in.parent_path();
    in /= "in";
    ASSERT_EQ(jobStoreFileSystem().createDirectories(in), 0u);
    const std::string name = std::string(120, 'j') + ".inp";
    ASSERT_GT(pathToUtf8(in / name).size(), 420u);
    test::writeFileBytes(in / name, "JOB LONG");
    // The deep input folder is watched as any other (its volume found from
    // the extended form of its path).
    const auto watch = platform::createFolderWatch();
    EXPECT_TRUE(watch->add(in, false));

    const JobClaimResult claim = claimInputFile(in / name, root, "");
    ASSERT_TRUE(claim.ok) << claim.error;
    const JobStoreStartupRecovery r = recoverJobStoreAtStartup(in, root);
    EXPECT_EQ(r.promotedCount, 1) << r.firstError;
    const auto job = findRecoveryJob(root, claim.jobId);
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(test::readFileBytes(utf8ToPath(job->payloadPath)), "JOB LONG");
    const JobCleanupResult cleanup = cleanupFinishedJob(*job, in / "error", root);
    EXPECT_TRUE(cleanup.complete) << cleanup.message;
    EXPECT_EQ(test::readFileBytes(in / "error" / name), "JOB LONG");
    EXPECT_NE(watch->take(in), platform::FolderWatchState::NotWatched);
}

}  // namespace
}  // namespace zlv::core
