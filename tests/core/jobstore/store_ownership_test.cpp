// The store touches only what it made: foreign folders in its areas, links,
// records whose paths point elsewhere and damaged records.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "core/jobstore/job_store.h"
#include "core/jobstore/job_store_recovery.h"
#include "core/util/path.h"
#include "tests/core/jobstore/store_test_support.h"
#include "tests/support/test_support.h"

namespace zlv::core {
namespace {

namespace fs = std::filesystem;
using zlv::test::readFileBytes;

void writeFileBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    zlv::test::writeFileBytes(path, bytes);
}

bool mentions(const std::vector<JobStoreProblem>& problems, const fs::path& path) {
    return std::any_of(problems.begin(), problems.end(), [&](const JobStoreProblem& p) { return p.path == path; });
}

TEST(StoreOwnership, JobIdFormAndStoreRootOfANormalisedFolder) {
    for (const char* id : {"job-1773476813120-1", "job-0-4294967295", "job-1-1"}) EXPECT_TRUE(isStoreJobId(id)) << id;
    for (const char* id : {"", "job-", "job-1", "job-1-", "job--1", "job-a-1", "job-1-1-1", "Job-1-1", "userdocs",
                           "job-12345678901234567890-1", "job-1-12345678901", "job-1-1 "}) {
        EXPECT_FALSE(isStoreJobId(id)) << id;
    }
    EXPECT_EQ(resolveJobStoreRoot({}, fs::path("/srv/a/in/../../../../etc")), fs::path("/etc").parent_path());
    EXPECT_EQ(resolveJobStoreRoot({}, fs::path("/srv/a/./in/")), fs::path("/srv/a"));
    EXPECT_EQ(resolveJobStoreRoot({}, fs::path("/srv/a/in/sub/..")), fs::path("/srv/a"));
}

// A folder named work beside the input folder holds the user's own
// folders: the start-up pass and the inspection leave every one of them
// where it is and report each.
TEST(StoreOwnership, ForeignEntriesOfTheAreasAreLeftAloneAndReported) {
    zlv::test::StoreFolders s;
    const fs::path work = workAreaPath(s.root);
    const fs::path recovery = recoveryAreaPath(s.root);
    writeFileBytes(work / "userdocs" / "thesis.txt", "my thesis");
    writeFileBytes(work / "photos" / "a.jpg", "jpeg");
    fs::create_directories(work / "emptyfolder");
    writeFileBytes(work / "notes.txt", "loose file");
    writeFileBytes(recovery / "mine" / "keep.txt", "keep");
    // Job-id names that hold what no claim leaves: two files, a sub-folder.
    writeFileBytes(work / "job-5-5" / "a.txt", "a");
    writeFileBytes(work / "job-5-5" / "b.txt", "b");
    writeFileBytes(recovery / "job-6-6" / "deeper" / "c.txt", "c");
    // What the store does make: an empty claim folder and a claim stopped
    // before its record.
    fs::create_directories(work / "job-7-7");
    writeFileBytes(work / "job-8-8" / "r.txt", "JOB 8");

    const JobStoreStartupRecovery r = recoverJobStoreAtStartup(s.in, s.root);
    EXPECT_EQ(r.promotedCount, 1);
    EXPECT_EQ(readFileBytes(recovery / "job-8-8" / "r.txt"), "JOB 8");
    EXPECT_FALSE(fs::exists(work / "job-7-7"));
    EXPECT_EQ(readFileBytes(work / "userdocs" / "thesis.txt"), "my thesis");
    EXPECT_EQ(readFileBytes(work / "photos" / "a.jpg"), "jpeg");
    EXPECT_TRUE(fs::is_directory(work / "emptyfolder"));
    EXPECT_EQ(readFileBytes(work / "notes.txt"), "loose file");
    EXPECT_EQ(readFileBytes(recovery / "mine" / "keep.txt"), "keep");
    EXPECT_EQ(readFileBytes(work / "job-5-5" / "a.txt"), "a");
    EXPECT_EQ(readFileBytes(recovery / "job-6-6" / "deeper" / "c.txt"), "c");
    for (const fs::path& p : {work / "userdocs", work / "photos", work / "job-5-5"}) {
        EXPECT_FALSE(fs::exists(p / "job.meta")) << p;
    }
    // They do not block the store, and none is taken for a job.
    EXPECT_EQ(r.scan.status, JobStoreScanStatus::Clear) << r.scan.message;
    for (const fs::path& p : {work / "userdocs", work / "photos", work / "emptyfolder", work / "notes.txt",
                              work / "job-5-5", recovery / "mine"}) {
        EXPECT_TRUE(mentions(r.scan.problems, p)) << p;
    }
    std::vector<JobStoreProblem> problems;
    const auto held = listAreaJobs(recovery, problems);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].jobId, "job-8-8");
    EXPECT_TRUE(mentions(problems, recovery / "job-6-6"));
    EXPECT_TRUE(mentions(problems, recovery / "mine"));
}

TEST(StoreOwnership, LinkedJobFolderIsNeverWrittenThrough) {
    zlv::test::StoreFolders s;
    const fs::path outside = s.dir / "outside";
    writeFileBytes(outside / "victim.txt", "not a job");
    fs::create_directories(workAreaPath(s.root));
    std::error_code ec;
    fs::create_directory_symlink(outside, workAreaPath(s.root) / "job-9-9", ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();

    const JobStoreStartupRecovery r = recoverJobStoreAtStartup(s.in, s.root);
    EXPECT_EQ(r.promotedCount, 0);
    EXPECT_EQ(r.scan.status, JobStoreScanStatus::Clear);
    EXPECT_TRUE(mentions(r.scan.problems, workAreaPath(s.root) / "job-9-9"));
    EXPECT_TRUE(fs::is_symlink(workAreaPath(s.root) / "job-9-9"));
    EXPECT_FALSE(fs::exists(outside / "job.meta"));
    EXPECT_FALSE(fs::exists(recoveryAreaPath(s.root) / "job-9-9"));
    EXPECT_EQ(readFileBytes(outside / "victim.txt"), "not a job");
}

// A recovery record may name anything: what it names outside its folder is
// never followed, the record is kept aside, and the job found in the folder
// stands in its place.
TEST(StoreOwnership, RecordPathsOutsideTheJobFolderMakeTheRecordDamaged) {
    zlv::test::StoreFolders s;
    const fs::path outside = s.dir / "outside";
    writeFileBytes(outside / "victim.txt", "victim");
    const fs::path job = recoveryAreaPath(s.root) / "job-3-3";
    writeFileBytes(job / "r.txt", "JOB 3");
    struct Case {
        const char* what;
        std::string meta;
    };
    const Case cases[] = {
        {"payload outside", "payloadPath=" + pathToUtf8(outside / "victim.txt") + "\noriginalInputName=r.txt\n"},
        {"name climbing out", "payloadPath=" + pathToUtf8(job / "r.txt") + "\noriginalInputName=../../outside/x.txt\n"},
        {"payload beside", "payloadPath=" + pathToUtf8(job / ".." / "r.txt") + "\noriginalInputName=r.txt\n"},
        {"other job's id", "jobId=job-4-4\noriginalInputName=r.txt\n"},
        {"no usable line", "garbage\n\x01\x02\n=\n"},
    };
    for (const Case& c : cases) {
        fs::remove_all(job);
        writeFileBytes(job / "r.txt", "JOB 3");
        writeFileBytes(jobMetaPath(job), "version=2\nreasonCode=mev_blocked_72h\ndatecsCommandCode=abc\n" + c.meta);
        std::vector<JobStoreProblem> problems;
        const auto records = listAreaJobs(recoveryAreaPath(s.root), problems);
        ASSERT_EQ(records.size(), 1u) << c.what;
        const JobStoreRecord& r = records[0];
        EXPECT_EQ(r.jobId, "job-3-3") << c.what;
        EXPECT_EQ(r.payloadPath, pathToUtf8(job / "r.txt")) << c.what;
        EXPECT_EQ(r.originalInputName, "r.txt") << c.what;
        EXPECT_EQ(r.currentStage, kStageRecordDamaged) << c.what;
        // Nothing in it is trusted: no refusal, no proof that nothing printed.
        EXPECT_EQ(r.reasonCode, kReasonRecordDamaged) << c.what;
        EXPECT_EQ(r.mutationSafety, MutationSafety::Unknown) << c.what;
        EXPECT_FALSE(provesNothingPrinted(r)) << c.what;
        EXPECT_TRUE(mentions(problems, job)) << c.what;
        EXPECT_TRUE(fs::exists(job / "job.meta.damaged")) << c.what;
        EXPECT_FALSE(fs::exists(jobMetaPath(job))) << c.what;

        // Giving the job up moves the job's own file, nothing else.
        const JobCleanupResult cleanup = cleanupFinishedJob(r, s.errors, s.root);
        EXPECT_TRUE(cleanup.moved) << c.what << ": " << cleanup.message;
        EXPECT_EQ(readFileBytes(s.errors / "r.txt"), "JOB 3") << c.what;
        fs::remove(s.errors / "r.txt");
        EXPECT_EQ(readFileBytes(outside / "victim.txt"), "victim") << c.what;
        EXPECT_FALSE(fs::exists(s.dir / "x.txt")) << c.what;
    }
}

// A damaged record in work: the job is rebuilt from its payload, promoted to
// recovery and kept there with the damaged file beside it.
TEST(StoreOwnership, DamagedWorkRecordIsPromotedWithTheDamagedFileKept) {
    zlv::test::StoreFolders s;
    const JobClaimResult c = s.claim("a.txt", "JOB A");
    ASSERT_TRUE(c.ok);
    writeFileBytes(jobMetaPath(c.jobDirectory), "\x7f\x45\x4c\x46 not a record\n");
    writeFileBytes(c.jobDirectory / "job.meta.damaged", "an older damaged record");

    const JobStoreStartupRecovery r = recoverJobStoreAtStartup(s.in, s.root);
    EXPECT_EQ(r.promotedCount, 1) << r.firstError;
    EXPECT_EQ(r.scan.status, JobStoreScanStatus::Clear);
    const fs::path kept = recoveryAreaPath(s.root) / c.jobId;
    // The notice names where the job is now, not where it was.
    EXPECT_TRUE(mentions(r.scan.problems, kept));
    EXPECT_FALSE(mentions(r.scan.problems, c.jobDirectory));
    EXPECT_EQ(readFileBytes(kept / "job.meta.damaged"), "an older damaged record");
    EXPECT_EQ(readFileBytes(kept / "job.meta.damaged-2"), "\x7f\x45\x4c\x46 not a record\n");
    const auto job = findRecoveryJob(s.root, c.jobId);
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(job->currentStage, kStageRecordDamaged);
    EXPECT_EQ(job->originalInputName, "a.txt");
    EXPECT_EQ(readFileBytes(utf8ToPath(job->payloadPath)), "JOB A");
    EXPECT_EQ(job->reasonCode, kReasonRecordDamaged);
    EXPECT_EQ(job->mutationSafety, MutationSafety::Unknown);
    EXPECT_FALSE(provesNothingPrinted(*job));
    // The record written into recovery says so too.
    EXPECT_NE(readFileBytes(jobMetaPath(kept)).find("reasonCode=record_damaged\n"), std::string::npos);
}

}  // namespace
}  // namespace zlv::core
