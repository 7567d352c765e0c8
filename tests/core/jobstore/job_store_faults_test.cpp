// The first promise of the store, proven by brute force: every operation is
// run once per call number N with the Nth file-system call failing, and once
// per N with the process "crashing" before its Nth call; afterwards, and
// again after one start-up pass on a healthy disk, every job file exists
// exactly once, with a readable or rebuildable record, and no temporary file
// is ever taken for a payload.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/jobstore/input_names.h"
#include "core/jobstore/job_store.h"
#include "core/jobstore/job_store_recovery.h"
#include "core/util/path.h"
#include "tests/core/jobstore/store_test_support.h"
#include "tests/support/test_support.h"

namespace zlv::core {
namespace {

namespace fs = std::filesystem;
using zlv::test::expectJobExactlyOnce;
using zlv::test::FaultFs;
using zlv::test::findJobCopies;
using zlv::test::readFileBytes;
using zlv::test::SimulatedCrash;
using zlv::test::TempDir;
using zlv::test::writeFileBytes;

struct World : zlv::test::StoreFolders {
    std::vector<std::string> jobs;  // contents of every job file in play
    JobStoreRecord record;          // the job an operation works on

    std::vector<fs::path> looseFolders() const { return {in, errors}; }

    void inputFile(const std::string& name, const std::string& content) {
        writeFileBytes(in / name, content);
        jobs.push_back(content);
    }
    void claimed(const std::string& name, const std::string& content) {
        const JobClaimResult c = claim(name, content);
        jobs.push_back(content);
        ASSERT_TRUE(c.ok) << c.error;
        record = c.record;
    }
    void expectEachJobOnce(const std::string& where) const {
        for (const auto& job : jobs) expectJobExactlyOnce(job, looseFolders(), root, where + ", job " + job);
    }
};

struct Scenario {
    const char* name;
    std::function<void(World&)> setup;
    std::function<void(World&, JobStoreFileSystem&)> run;
};

std::vector<Scenario> scenarios() {
    return {
        {"claim", [](World& w) { w.inputFile("job.txt", "JOB claim"); },
         [](World& w, JobStoreFileSystem& fs) { claimInputFile(w.in / "job.txt", w.root, "", fs); }},
        {"record write", [](World& w) { w.claimed("job.txt", "JOB record"); },
         [](World& w, JobStoreFileSystem& fs) {
             JobStoreRecord r = w.record;
             r.currentStage = "executing";
             r.reasonCode = "ambiguous_post_mutation";
             std::string error;
             writeJobStoreRecord(utf8ToPath(r.payloadPath).parent_path(), r, error, fs);
         }},
        {"promotion", [](World& w) { w.claimed("job.txt", "JOB promotion"); },
         [](World& w, JobStoreFileSystem& fs) { promoteJobToRecovery(w.root, w.record, fs); }},
        {"clean-up", [](World& w) { w.claimed("job.txt", "JOB cleanup"); },
         [](World& w, JobStoreFileSystem& fs) { cleanupFinishedJob(w.record, w.errors, w.root, fs); }},
        {"migration",
         [](World& w) {
             w.inputFile("a.txt.zlv.processing", "JOB legacy a");
             w.inputFile("b.txt.zlv.processing", "JOB legacy b");
             writeFileBytes(w.in / "Zelvane.waiting-job",
                            "reasonCode=mev_blocked_72h\noriginalInputName=a.txt\nclaimPath=" +
                                pathToUtf8(w.in / "a.txt.zlv.processing") + "\njobId=job-legacy-a\n");
         },
         [](World& w, JobStoreFileSystem& fs) { migrateLegacyClaims(w.in, w.root, fs); }},
        {"start-up pass",
         [](World& w) {
             w.claimed("work.txt", "JOB in work");
             w.inputFile("c.txt.zlv.processing", "JOB legacy c");
         },
         [](World& w, JobStoreFileSystem& fs) { recoverJobStoreAtStartup(w.in, w.root, fs); }},
    };
}

// After the injected fault and one healthy start-up pass, no job is left in
// work and a sidecar whose job reached recovery is gone.
void expectHealthyAfterStartup(World& w, const std::string& where) {
    const JobStoreStartupRecovery pass = recoverJobStoreAtStartup(w.in, w.root);
    w.expectEachJobOnce(where + ", after the start-up pass");
    EXPECT_EQ(pass.scan.status, JobStoreScanStatus::Clear)
        << where << ": " << pass.scan.message << " / " << pass.firstError;
    EXPECT_TRUE(listAreaJobs(workAreaPath(w.root)).empty()) << where;
    EXPECT_FALSE(fs::exists(w.in / "Zelvane.waiting-job")) << where;
}

TEST(JobStoreFaults, FailTheNthCallForEveryN) {
    for (const auto& scenario : scenarios()) {
        int n = 1;
        for (;; ++n) {
            World w;
            scenario.setup(w);
            FaultFs faulty;
            faulty.failAt = n;
            scenario.run(w, faulty);
            const std::string where = std::string(scenario.name) + ", call " + std::to_string(n) + " (" +
                                      (faulty.calls >= n ? faulty.log[n - 1] : "none") + ") fails";
            w.expectEachJobOnce(where);
            expectHealthyAfterStartup(w, where);
            if (faulty.calls < n || HasFatalFailure()) break;
        }
        EXPECT_GT(n, 3) << scenario.name;
    }
}

TEST(JobStoreFaults, CrashBeforeTheNthCallForEveryN) {
    for (const auto& scenario : scenarios()) {
        int n = 1;
        for (;; ++n) {
            World w;
            scenario.setup(w);
            bool crashed = false;
            std::string at = "none";
            {
                FaultFs faulty;
                faulty.crashAt = n;
                try {
                    scenario.run(w, faulty);
                } catch (const SimulatedCrash&) {
                    crashed = true;
                    at = faulty.log.back();
                }
            }
            const std::string where =
                std::string(scenario.name) + ", crash before call " + std::to_string(n) + " (" + at + ")";
            w.expectEachJobOnce(where);
            expectHealthyAfterStartup(w, where);
            if (!crashed || HasFatalFailure()) break;
        }
        EXPECT_GT(n, 3) << scenario.name;
    }
}

// Stops the operation right after the named call has run.
template <typename Run>
void crashAfter(const std::string& name, int occurrence, Run&& run) {
    FaultFs faulty;
    faulty.crashAfterName = name;
    faulty.crashAfterOccurrence = occurrence;
    EXPECT_THROW(run(faulty), SimulatedCrash) << name;
}

TEST(JobStoreCrashPoints, ClaimAfterTheMoveBeforeJobMeta) {
    World w;
    w.inputFile("job.txt", "JOB 1");
    crashAfter("moveFile", 1, [&](JobStoreFileSystem& fs) { claimInputFile(w.in / "job.txt", w.root, "", fs); });
    EXPECT_FALSE(fs::exists(w.in / "job.txt"));
    const auto work = listAreaJobs(workAreaPath(w.root));
    ASSERT_EQ(work.size(), 1u);
    EXPECT_EQ(work[0].reasonCode, "interrupted");  // rebuilt from the payload: no outcome recorded

    const JobStoreStartupRecovery pass = recoverJobStoreAtStartup(w.in, w.root);
    EXPECT_EQ(pass.promotedCount, 1);
    EXPECT_EQ(pass.scan.status, JobStoreScanStatus::Clear);
    const auto recovery = listRecoveryJobs(w.root);
    ASSERT_EQ(recovery.size(), 1u);
    EXPECT_EQ(recovery[0].currentStage, "interrupted");
    EXPECT_EQ(recovery[0].originalInputName, "job.txt");
    w.expectEachJobOnce("claim crash");
}

TEST(JobStoreCrashPoints, ClaimAfterTheJobFolderBeforeTheMove) {
    World w;
    w.inputFile("job.txt", "JOB 0");
    crashAfter("createDirectories", 1,
               [&](JobStoreFileSystem& fs) { claimInputFile(w.in / "job.txt", w.root, "", fs); });
    ASSERT_EQ(std::distance(fs::directory_iterator(workAreaPath(w.root)), fs::directory_iterator()), 1);
    // Something that is not a job folder of the store is left alone.
    fs::create_directories(workAreaPath(w.root) / "not a job");
    expectHealthyAfterStartup(w, "claim stopped before the move");
    EXPECT_EQ(readFileBytes(w.in / "job.txt"), "JOB 0");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(workAreaPath(w.root))) left.push_back(pathToUtf8(e.path().filename()));
    EXPECT_EQ(left, std::vector<std::string>{"not a job"}) << "the empty job folder is gone";
}

TEST(JobStoreCrashPoints, DuringTheAtomicJobMetaWrite) {
    for (const char* step : {"atomic.createNew", "atomic.write", "atomic.flush", "atomic.close"}) {
        World w;
        w.inputFile("job.txt", "JOB 2");
        crashAfter(step, 1, [&](JobStoreFileSystem& fs) { claimInputFile(w.in / "job.txt", w.root, "", fs); });
        // The writer's temporary file is left beside the payload.
        const auto work = listAreaJobs(workAreaPath(w.root));
        ASSERT_EQ(work.size(), 1u) << step;
        const fs::path folder = utf8ToPath(work[0].payloadPath).parent_path();
        int temporaries = 0;
        for (const auto& e : fs::directory_iterator(folder)) {
            temporaries +=
                isJobMetaFileName(pathToUtf8(e.path().filename())) && e.path().filename() != "job.meta" ? 1 : 0;
        }
        EXPECT_EQ(temporaries, 1) << step;
        EXPECT_FALSE(fs::exists(jobMetaPath(folder))) << step;
        EXPECT_EQ(work[0].originalInputName, "job.txt") << step;
        expectHealthyAfterStartup(w, step);
    }
}

TEST(JobStoreCrashPoints, PromotionAfterStagingAndAfterTheMove) {
    {
        World w;
        w.claimed("job.txt", "JOB 3");
        // The staging write's replace is the first replace of the promotion.
        crashAfter("atomic.replace", 1, [&](JobStoreFileSystem& fs) { promoteJobToRecovery(w.root, w.record, fs); });
        EXPECT_EQ(listAreaJobs(workAreaPath(w.root)).at(0).lifecycleState, JobLifecycleState::Unverified);
        expectHealthyAfterStartup(w, "after staging");
    }
    {
        World w;
        w.claimed("job.txt", "JOB 4");
        crashAfter("moveFile", 1, [&](JobStoreFileSystem& fs) { promoteJobToRecovery(w.root, w.record, fs); });
        // The folder is in recovery, its record still names the work path:
        // the reader repairs it.
        const auto recovery = listRecoveryJobs(w.root);
        ASSERT_EQ(recovery.size(), 1u);
        EXPECT_EQ(utf8ToPath(recovery[0].payloadPath).parent_path().parent_path(), recoveryAreaPath(w.root));
        EXPECT_NE(readFileBytes(jobMetaPath(recoveryAreaPath(w.root) / w.record.jobId))
                      .find("payloadPath=" + pathToUtf8(workAreaPath(w.root))),
                  std::string::npos);
        expectHealthyAfterStartup(w, "after the move");
    }
}

TEST(JobStoreCrashPoints, PartialRecoveryCopyKeepsBothAndBlocks) {
    World w;
    w.claimed("job.txt", "JOB 5 full content");
    const fs::path v = recoveryAreaPath(w.root) / w.record.jobId;
    fs::create_directories(v);
    writeFileBytes(v / "job.txt", "JOB 5 fu");  // a copy that was cut short
    for (int pass = 0; pass < 2; ++pass) {
        const JobStoreStartupRecovery r = recoverJobStoreAtStartup(w.in, w.root);
        EXPECT_EQ(r.promotedCount, 0);
        EXPECT_EQ(r.firstError, "recovery job directory already exists and does not hold this job: " + pathToUtf8(v));
        EXPECT_EQ(r.scan.status, JobStoreScanStatus::Blocked);
        EXPECT_EQ(readFileBytes(utf8ToPath(w.record.payloadPath)), "JOB 5 full content");
        EXPECT_EQ(readFileBytes(v / "job.txt"), "JOB 5 fu");
    }
    const auto block = openReceiptBlockForDevice(recoverJobStoreAtStartup(w.in, w.root).scan, {}, "E1");
    EXPECT_EQ(block.code, "job_store_unavailable");
    EXPECT_EQ(block.detail, "job.txt");
}

TEST(JobStoreCrashPoints, CleanupAfterTheMoveBeforeTheFoldersGo) {
    World w;
    w.claimed("job.txt", "JOB 6");
    crashAfter("moveFileNoReplace", 1,
               [&](JobStoreFileSystem& fs) { cleanupFinishedJob(w.record, w.errors, w.root, fs); });
    EXPECT_EQ(readFileBytes(w.errors / "job.txt"), "JOB 6");
    expectHealthyAfterStartup(w, "clean-up crash");
    // What remains in the store is the record of a job whose file is gone:
    // it is never claimed or run again.
    const auto recovery = listRecoveryJobs(w.root);
    ASSERT_EQ(recovery.size(), 1u);
    EXPECT_FALSE(fs::exists(utf8ToPath(recovery[0].payloadPath)));
}

TEST(JobStoreCrashPoints, LegacyMigrationAfterTheClaimFileMove) {
    World w;
    w.inputFile("a.txt.zlv.processing", "JOB 7");
    writeFileBytes(w.in / "Zelvane.waiting-job", "reasonCode=mev_blocked_72h\noriginalInputName=a.txt\nclaimPath=" +
                                                     pathToUtf8(w.in / "a.txt.zlv.processing") +
                                                     "\njobId=job-legacy-7\nexpectedEcc=E7\n");
    crashAfter("moveFile", 1, [&](JobStoreFileSystem& fs) { migrateLegacyClaims(w.in, w.root, fs); });
    EXPECT_FALSE(fs::exists(w.in / "a.txt.zlv.processing"));
    EXPECT_TRUE(fs::exists(w.in / "Zelvane.waiting-job"));
    expectHealthyAfterStartup(w, "migration crash");
    // The sidecar's classification reached the record.
    const auto job = findRecoveryJob(w.root, legacyJobStoreId("job-legacy-7"));
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(job->reasonCode, "mev_blocked_72h");
    EXPECT_EQ(job->expectedEcc, "E7");
    EXPECT_EQ(readFileBytes(utf8ToPath(job->payloadPath)), "JOB 7");
    EXPECT_EQ(listRecoveryJobs(w.root).size(), 1u);
}

}  // namespace
}  // namespace zlv::core
