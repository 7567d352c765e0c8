// Moves between two file systems (POSIX: rename gives EXDEV). Into and
// inside the store they fail, leaving the file where it was; a job file
// leaving the store for its archive or error folder is copied, flushed,
// named and only then removed from the store.

#ifndef _WIN32

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "core/jobstore/file_moves.h"
#include "core/jobstore/job_store.h"
#include "core/jobstore/job_store_recovery.h"
#include "core/util/path.h"
#include "tests/support/test_support.h"

namespace zlv::core {
namespace {

namespace fs = std::filesystem;
using zlv::test::readFileBytes;
using zlv::test::TempDir;
using zlv::test::writeFileBytes;

// A scratch folder on another file system than the temporary folder, when
// the machine has one (/dev/shm is usually a tmpfs).
class OtherVolume {
public:
    OtherVolume(const fs::path& near) {
        struct stat a {};
        struct stat b {};
        if (::stat(near.c_str(), &a) != 0 || ::stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev) return;
        char name[] = "/dev/shm/zlv-xdev-XXXXXX";
        if (::mkdtemp(name) == nullptr) return;
        path_ = name;
    }
    ~OtherVolume() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::size_t entryCount(const fs::path& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
    return n;
}

TEST(CrossVolume, ClaimAndStoreMovesFailAndKeepTheFile) {
    TempDir dir;
    OtherVolume other(dir.path());
    if (other.path().empty()) GTEST_SKIP() << "no second file system here";

    const fs::path input = other.path() / "job.txt";
    writeFileBytes(input, "JOB");
    EXPECT_EQ(jobStoreFileSystem().moveFile(input, dir / "moved.txt"), 17u);  // ERROR_NOT_SAME_DEVICE
    EXPECT_EQ(readFileBytes(input), "JOB");

    const JobClaimResult c = claimInputFile(input, dir / "store", "");
    EXPECT_FALSE(c.ok);
    EXPECT_FALSE(c.moved);
    EXPECT_NE(c.error.find("(17)"), std::string::npos) << c.error;
    EXPECT_EQ(readFileBytes(input), "JOB");
    EXPECT_EQ(entryCount(workAreaPath(dir / "store")), 0u);  // the new job folder went again
}

TEST(CrossVolume, LeavingTheStoreCopiesThenRemoves) {
    TempDir dir;
    OtherVolume other(dir.path());
    if (other.path().empty()) GTEST_SKIP() << "no second file system here";

    fs::create_directories(dir / "in");
    writeFileBytes(dir / "in" / "job.txt", "JOB done");
    // A read-only job file with an old write time keeps both, as a rename does.
    const auto written = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(dir / "in" / "job.txt", written);
    fs::permissions(dir / "in" / "job.txt", fs::perms::owner_read | fs::perms::group_read);
    const JobClaimResult c = claimInputFile(dir / "in" / "job.txt", dir / "store", "");
    ASSERT_TRUE(c.ok) << c.error;
    const fs::path archive = other.path() / "archive";
    const JobCleanupResult r = cleanupFinishedJob(c.record, archive, dir / "store");
    ASSERT_TRUE(r.complete) << r.message;
    EXPECT_EQ(readFileBytes(archive / "job.txt"), "JOB done");
    EXPECT_EQ(fs::last_write_time(archive / "job.txt"), written);
    EXPECT_EQ(fs::status(archive / "job.txt").permissions(), fs::perms::owner_read | fs::perms::group_read);
    // A name of 250 characters: the copy's temporary name stays within 255.
    const std::string longName = std::string(246, 'n') + ".txt";
    writeFileBytes(dir / "in" / longName, "JOB long");
    const JobClaimResult l = claimInputFile(dir / "in" / longName, dir / "store", "");
    ASSERT_TRUE(l.ok) << l.error;
    const JobCleanupResult lr = cleanupFinishedJob(l.record, archive, dir / "store");
    ASSERT_TRUE(lr.complete) << lr.message;
    EXPECT_EQ(readFileBytes(archive / longName), "JOB long");
    fs::remove(archive / longName);
    EXPECT_EQ(entryCount(archive), 1u);  // no copy's temporary file left
    EXPECT_FALSE(fs::exists(c.jobDirectory));

    // An existing name across volumes is never replaced.
    writeFileBytes(dir / "second.txt", "new");
    EXPECT_NE(jobStoreFileSystem().moveFileNoReplace(dir / "second.txt", archive / "job.txt"), 0u);
    EXPECT_EQ(readFileBytes(archive / "job.txt"), "JOB done");
    EXPECT_EQ(readFileBytes(dir / "second.txt"), "new");
    EXPECT_EQ(entryCount(archive), 1u);
}

}  // namespace
}  // namespace zlv::core

#endif
