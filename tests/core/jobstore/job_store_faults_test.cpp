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
#include "core/jobstore/job_road.h"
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
    StoredJob job;                  // the same job as the road's steps hold it
    fs::path archive = dir / "archive";
    // The job printed: it must never be back in the input folder, and the
    // finalisation may have deleted it.
    bool printed = false;
    bool deleteAllowed = false;
    PendingPromotions pending;

    std::vector<fs::path> looseFolders() const { return {in, errors, archive}; }
    JobStorePlaces places() const { return {in, errors, archive}; }

    void inputFile(const std::string& name, const std::string& content) {
        writeFileBytes(in / name, content);
        jobs.push_back(content);
    }
    void claimed(const std::string& name, const std::string& content) {
        const JobClaimResult c = claim(name, content);
        jobs.push_back(content);
        ASSERT_TRUE(c.ok) << c.error;
        record = c.record;
        job = JobStore(root).open(c.payloadPath, name);
    }
    // Claimed and run as far as the record before the first fiscal command.
    void aboutToSend(const std::string& name, const std::string& content) {
        claimed(name, content);
        std::string error;
        ASSERT_TRUE(JobStore(root).markAboutToSend(job, "E1", error)) << error;
        printed = true;
    }
    // Kept in recovery after the register opened its receipt and failed.
    void keptAfterTheOpening(const std::string& name, const std::string& content) {
        aboutToSend(name, content);
        JobStoreRecord r = *job.record;
        r.reasonCode = "failure_after_possible_open_receipt";
        r.reason = waitingReasonFromText(r.reasonCode);
        r.currentStage = r.reasonCode;
        r.datecsCommandCode = "48";
        ASSERT_TRUE(promoteJobToRecovery(root, r).complete);
    }
    void expectEachJobOnce(const std::string& where) const {
        for (const auto& content : jobs) {
            if (printed) {
                std::vector<fs::path> inInput;
                zlv::test::collectByContent(in, content, inInput);
                EXPECT_TRUE(inInput.empty()) << where << ": a job that may have printed is back in the input folder";
                if (deleteAllowed && findJobCopies(content, looseFolders(), root).total() == 0) continue;
            }
            expectJobExactlyOnce(content, looseFolders(), root, where + ", job " + content);
        }
    }
};

JobFinalisation finalisation(const World& w, bool archive) {
    JobFinalisation f;
    f.deviceNumber = "E1";
    f.inputFolder = w.in;
    f.archive = archive;
    f.archiveFolder = w.archive;
    f.resultJobId = w.job.jobId;
    return f;
}

JobKeeping keeping(const World& w) {
    JobKeeping k;
    k.reasonCode = "ambiguous_post_mutation";
    k.mutationSafety = MutationSafety::AmbiguousAfterLaterMutation;
    k.inputFolder = pathToUtf8(w.in);
    k.expectedEcc = "E1";
    k.commandCode = 49;
    k.resultFileToRemove = w.dir / "out" / "job.out";
    return k;
}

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
        {"about to send", [](World& w) { w.claimed("job.txt", "JOB about to send"); },
         [](World& w, JobStoreFileSystem& fs) {
             w.printed = true;  // from this write on the job may print
             std::string error;
             JobStore(w.root, fs).markAboutToSend(w.job, "E1", error);
         }},
        {"kept for the operator",
         [](World& w) {
             w.aboutToSend("job.txt", "JOB kept");
             fs::create_directories(w.dir / "out");
             writeFileBytes(w.dir / "out" / "job.out", "result");
         },
         [](World& w, JobStoreFileSystem& fs) { JobStore(w.root, fs).keepForOperator(w.job, keeping(w), w.pending); }},
        {"finalised, archived", [](World& w) { w.aboutToSend("job.txt", "JOB archived"); },
         [](World& w, JobStoreFileSystem& fs) { JobStore(w.root, fs).finalise(w.job, finalisation(w, true)); }},
        {"finalised, deleted",
         [](World& w) {
             w.aboutToSend("job.txt", "JOB deleted");
             w.deleteAllowed = true;
         },
         [](World& w, JobStoreFileSystem& fs) { JobStore(w.root, fs).finalise(w.job, finalisation(w, false)); }},
        {"to the error folder", [](World& w) { w.claimed("job.txt", "JOB to error"); },
         [](World& w, JobStoreFileSystem& fs) {
             JobStore(w.root, fs).moveToError(w.job, w.errors, pathToUtf8(w.in), w.job.jobId);
         }},
        {"put back after a refusal", [](World& w) { w.claimed("job.txt", "JOB put back"); },
         [](World& w, JobStoreFileSystem& fs) { JobStore(w.root, fs).putBack(w.job, w.in); }},
        {"check before a claim, a promotion pending",
         [](World& w) {
             w.claimed("job.txt", "JOB pending");
             JobStoreRecord r = w.record;
             r.reasonCode = "ambiguous_post_mutation";
             r.currentStage = r.reasonCode;
             w.pending.remember(r);
             w.inputFile("d.txt.zlv.processing", "JOB legacy d");
         },
         [](World& w, JobStoreFileSystem& fs) { JobStore(w.root, fs).checkBeforeClaim(w.in, {}, w.pending); }},
        {"recovery listing, a record rebuilt",
         [](World& w) {
             w.claimed("job.txt", "JOB rebuilt");
             ASSERT_TRUE(promoteJobToRecovery(w.root, w.record).complete);
             fs::remove(recoveryAreaPath(w.root) / w.job.jobId / "job.meta");
         },
         [](World& w, JobStoreFileSystem& fs) {
             AreaRecordCache cache;
             JobStore(w.root, fs).listRecovery(cache);
         }},
        {"receipt check, the receipt open", [](World& w) { w.keptAfterTheOpening("job.txt", "JOB open"); },
         [](World& w, JobStoreFileSystem& fs) {
             JobStore(w.root, fs).applyReceiptCheck("E1", PreservedReceiptVerdict::ReceiptOpen, w.errors, w.in);
         }},
        {"receipt check, the receipt closed", [](World& w) { w.keptAfterTheOpening("job.txt", "JOB closed"); },
         [](World& w, JobStoreFileSystem& fs) {
             JobStore(w.root, fs).applyReceiptCheck("E1", PreservedReceiptVerdict::NoOpenReceipt, w.errors, w.in);
         }},
        {"start-up pass",
         [](World& w) {
             w.claimed("work.txt", "JOB in work");
             w.inputFile("c.txt.zlv.processing", "JOB legacy c");
         },
         [](World& w, JobStoreFileSystem& fs) { recoverJobStoreAtStartup(w.in, w.root, fs); }},
    };
}

// After the injected fault and one healthy start, no job is left in work, a
// sidecar whose job reached recovery is gone and no record is without its
// file.
void expectHealthyAfterStartup(World& w, const std::string& where) {
    // As a run starts: the start-up clean-up, then the pass before claims.
    removeLeftoverTemporaryFiles(w.root, w.looseFolders());
    std::vector<JobStoreProblem> settled;
    settleMovedRecoveryJobs(w.root, settled, w.places());
    const JobStoreStartupRecovery pass = recoverJobStoreAtStartup(w.places(), w.root);
    w.expectEachJobOnce(where + ", after the start-up pass");
    EXPECT_EQ(pass.scan.status, JobStoreScanStatus::Clear)
        << where << ": " << pass.scan.message << " / " << pass.firstError;
    EXPECT_TRUE(listAreaJobs(workAreaPath(w.root)).empty()) << where;
    EXPECT_FALSE(fs::exists(w.in / "Zelvane.waiting-job")) << where;
    // No record is left without its file: a job whose file left the store
    // is settled, and its record goes with it.
    for (const JobStoreRecord& r : listRecoveryJobs(w.root)) {
        // A printed job is finished, never kept: its record asked for its
        // archive move or delete.
        EXPECT_NE(r.currentStage, kStageFiscalConfirmed) << where << ": " << r.jobId << " printed, still kept";
        // (A legacy claim known only from the sidecar has no payload.)
        if (r.payloadPath.empty()) continue;
        EXPECT_TRUE(fs::exists(utf8ToPath(r.payloadPath))) << where << ": " << r.jobId << " has no file";
    }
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

// With crossVolume every move out of the store is a copy, its rename into
// place and the source's delete, each a crash point of its own: a crash
// between the rename and the delete leaves the job in two places until the
// next start, which must leave it in one.
TEST(JobStoreFaults, CrashBeforeTheNthCallForEveryN) {
    for (const bool crossVolume : {false, true}) {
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
                    faulty.crossVolume = crossVolume;
                    try {
                        scenario.run(w, faulty);
                    } catch (const SimulatedCrash&) {
                        crashed = true;
                        at = faulty.log.back();
                    }
                }
                const std::string where = std::string(scenario.name) + (crossVolume ? ", across volumes" : "") +
                                          ", crash before call " + std::to_string(n) + " (" + at + ")";
                if (!crossVolume) w.expectEachJobOnce(where);
                expectHealthyAfterStartup(w, where);
                if (!crashed || HasFatalFailure()) break;
            }
            EXPECT_GT(n, 3) << scenario.name;
        }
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

TEST(JobStoreFaults, PromotionWhoseWorkFolderCannotBeLookedAtMovesNothing) {
    World w;
    w.aboutToSend("job.txt", "JOB 8");
    JobStoreRecord kept = *w.job.record;
    kept.reasonCode = "ambiguous_post_mutation";
    kept.currentStage = kept.reasonCode;
    FaultFs faulty;
    faulty.failName = "entryKind";  // the look at the work folder
    const JobPromotionResult r = promoteJobToRecovery(w.root, kept, faulty);
    EXPECT_FALSE(r.inRecovery);
    EXPECT_EQ(r.message.rfind("cannot inspect work job directory: ", 0), 0u) << r.message;
    // The file stays beside its record; taken for a loose record it would
    // have gone to recovery and left the two classifications in conflict.
    EXPECT_EQ(readFileBytes(w.job.payload), "JOB 8");
    EXPECT_FALSE(fs::exists(recoveryAreaPath(w.root) / w.job.jobId));
    const JobPromotionResult again = promoteJobToRecovery(w.root, kept);
    EXPECT_TRUE(again.complete) << again.message;
    EXPECT_EQ(findRecoveryJob(w.root, w.job.jobId)->reasonCode, "ambiguous_post_mutation");
    w.expectEachJobOnce("promotion after a failed look");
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

// A run stopped after the job's file left the store and before its folder
// went: the next start finds the file where the record says it went, ends
// the clean-up and says where the file is; with the file gone from there
// too the job stays for the operator, its record saying only what is known.
TEST(JobStoreCrashPoints, StoppedAfterTheFileLeftTheStore) {
    struct Case {
        const char* what;
        std::function<void(World&, JobStoreFileSystem&)> run;
        const char* lastCall;
        int occurrence;
        fs::path World::*folder;  // where the file went; nullptr: deleted
    };
    const std::vector<Case> cases = {
        {"invalid job to the error folder",
         [](World& w, JobStoreFileSystem& fs) {
             JobStore(w.root, fs)
                 .moveToError(w.job, w.errors, pathToUtf8(w.in), w.job.jobId, "invalid_inp",
                              MutationSafety::NoMutationOccurred);
         },
         "moveFileNoReplace", 1, &World::errors},
        {"printed job archived",
         [](World& w, JobStoreFileSystem& fs) { JobStore(w.root, fs).finalise(w.job, finalisation(w, true)); },
         "moveFileNoReplace", 1, &World::archive},
        {"printed job deleted",
         [](World& w, JobStoreFileSystem& fs) { JobStore(w.root, fs).finalise(w.job, finalisation(w, false)); },
         "removeFile", 2, nullptr},  // after the sidecar's
    };
    for (const Case& c : cases) {
        for (const bool fileGone : {false, true}) {
            if (fileGone && c.folder == nullptr) continue;
            const std::string where = std::string(c.what) + (fileGone ? ", its file gone" : "");
            World w;
            w.claimed("job.txt", "JOB 6");
            crashAfter(c.lastCall, c.occurrence, [&](JobStoreFileSystem& fs) { c.run(w, fs); });
            const fs::path file = c.folder == nullptr ? fs::path() : w.*(c.folder) / "job.txt";
            if (!file.empty()) {
                EXPECT_EQ(readFileBytes(file), "JOB 6") << where;
            }
            if (fileGone) fs::remove(file);
            const JobStoreStartupRecovery pass = recoverJobStoreAtStartup(w.places(), w.root);
            EXPECT_EQ(pass.scan.status, JobStoreScanStatus::Clear) << where << ": " << pass.scan.message;
            EXPECT_TRUE(listAreaJobs(workAreaPath(w.root)).empty()) << where;
            const auto kept = listRecoveryJobs(w.root);
            if (!fileGone) {
                EXPECT_TRUE(kept.empty()) << where;
                ASSERT_EQ(pass.scan.settled.size(), 1u) << where;
                EXPECT_EQ(pass.scan.settled[0].path, c.folder == nullptr ? workAreaPath(w.root) / w.job.jobId : file)
                    << where;
                EXPECT_NE(pass.scan.settled[0].message.find(c.folder == nullptr ? "deleted" : pathToUtf8(file)),
                          std::string::npos)
                    << where << ": " << pass.scan.settled[0].message;
                continue;
            }
            ASSERT_EQ(kept.size(), 1u) << where;
            EXPECT_TRUE(pass.scan.settled.empty()) << where;
            bool reported = false;
            for (const auto& p : pass.scan.problems) {
                reported = reported ||
                           p.message.find("neither in its job folder nor at " + pathToUtf8(file)) != std::string::npos;
            }
            EXPECT_TRUE(reported) << where;
            // Kept for the operator, printed or not: a resolved record would
            // keep it off every list.
            EXPECT_EQ(kept[0].currentStage, kStageJobFileMissing) << where;
            EXPECT_EQ(kept[0].lifecycleState, JobLifecycleState::Unverified) << where;
            // Never sent: it never reads as a job that may have printed.
            if (c.folder == &World::errors) {
                EXPECT_TRUE(provesNothingPrinted(kept[0])) << where;
            }
        }
    }
}

// A move across volumes stopped after the copy's rename into place, before
// the store's copy went: the next start, from either area, removes the
// store's copy once the recorded place holds the same bytes, and says
// where the file is.
TEST(JobStoreCrashPoints, MoveAcrossVolumesStoppedBeforeTheSourceDelete) {
    struct Case {
        const char* what;
        std::function<void(World&, JobStoreFileSystem&)> run;
        fs::path World::*folder;
    };
    const std::vector<Case> cases = {
        {"printed job archived",
         [](World& w, JobStoreFileSystem& fs) { JobStore(w.root, fs).finalise(w.job, finalisation(w, true)); },
         &World::archive},
        {"invalid job to the error folder",
         [](World& w, JobStoreFileSystem& fs) {
             JobStore(w.root, fs)
                 .moveToError(w.job, w.errors, pathToUtf8(w.in), w.job.jobId, "invalid_inp",
                              MutationSafety::NoMutationOccurred);
         },
         &World::errors},
        {"refused job put back", [](World& w, JobStoreFileSystem& fs) { JobStore(w.root, fs).putBack(w.job, w.in); },
         &World::in},
    };
    for (const Case& c : cases) {
        for (const bool promoted : {false, true}) {
            const std::string where = std::string(c.what) + (promoted ? ", from recovery" : ", from work");
            World w;
            w.claimed("job.txt", "JOB 10");
            FaultFs faulty;
            faulty.crossVolume = true;
            faulty.crashAfterName = "move.rename";
            EXPECT_THROW(c.run(w, faulty), SimulatedCrash) << where;
            const fs::path file = w.*(c.folder) / "job.txt";
            ASSERT_EQ(readFileBytes(file), "JOB 10") << where;
            ASSERT_EQ(findJobCopies("JOB 10", w.looseFolders(), w.root).total(), 2u) << where;
            std::vector<JobStoreProblem> settled;
            if (promoted) {
                // Kept in recovery by a run that did not settle it.
                ASSERT_TRUE(promoteJobToRecovery(w.root, *readJobStoreRecord(w.job.folder)).complete) << where;
                EXPECT_TRUE(settleMovedRecoveryJobs(w.root, settled, w.places()).empty()) << where;
            } else {
                const JobStoreStartupRecovery pass = recoverJobStoreAtStartup(w.places(), w.root);
                EXPECT_EQ(pass.scan.status, JobStoreScanStatus::Clear) << where << ": " << pass.scan.message;
                settled = pass.scan.settled;
            }
            ASSERT_EQ(settled.size(), 1u) << where;
            EXPECT_EQ(settled[0].path, file) << where;
            EXPECT_NE(settled[0].message.find(pathToUtf8(file)), std::string::npos) << settled[0].message;
            EXPECT_TRUE(listRecoveryJobs(w.root).empty()) << where;
            EXPECT_TRUE(listAreaJobs(workAreaPath(w.root)).empty()) << where;
            w.expectEachJobOnce(where);
        }
    }
}

// A printed job whose record asks for its archive move or delete, stopped
// before it: the next start finishes it, never keeps it.
TEST(JobStoreCrashPoints, PrintedJobStoppedBeforeItsDisposition) {
    for (const bool archive : {true, false}) {
        for (const bool nameTaken : {false, true}) {
            if (nameTaken && !archive) continue;
            const std::string where = std::string(archive ? "archive" : "delete") + (nameTaken ? ", name taken" : "");
            World w;
            w.aboutToSend("job.txt", "JOB 11");
            crashAfter("atomic.replace", 1,
                       [&](JobStoreFileSystem& fs) { JobStore(w.root, fs).finalise(w.job, finalisation(w, archive)); });
            ASSERT_EQ(readJobStoreRecord(w.job.folder)->currentStage, kStageFiscalConfirmed) << where;
            if (nameTaken) {
                fs::create_directories(w.archive);
                writeFileBytes(w.archive / "job.txt", "another job");
            }
            const JobStoreStartupRecovery pass = recoverJobStoreAtStartup(w.places(), w.root);
            EXPECT_EQ(pass.scan.status, JobStoreScanStatus::Clear) << where << ": " << pass.scan.message;
            EXPECT_TRUE(listRecoveryJobs(w.root).empty()) << where;
            EXPECT_TRUE(listAreaJobs(workAreaPath(w.root)).empty()) << where;
            ASSERT_EQ(pass.scan.settled.size(), 1u) << where;
            EXPECT_NE(pass.scan.settled[0].message.find("was printed"), std::string::npos) << where;
            if (archive) {
                const fs::path file = w.archive / (nameTaken ? "job-2.txt" : "job.txt");
                EXPECT_EQ(readFileBytes(file), "JOB 11") << where;
                EXPECT_EQ(pass.scan.settled[0].path, file) << where;
            }
            if (nameTaken) {
                EXPECT_EQ(readFileBytes(w.archive / "job.txt"), "another job");
            }
            if (!archive) {
                EXPECT_EQ(findJobCopies("JOB 11", w.looseFolders(), w.root).total(), 0u) << where;
            }
        }
    }
}

// The settle pass acts only on what it can check: a recorded content hash,
// a place inside the configured folders, a file there with the job's bytes.
// Anything else keeps the job, reported, and never as resolved.
TEST(JobStoreCrashPoints, SettleTrustsOnlyWhatItCanCheck) {
    struct Case {
        const char* what;
        std::function<void(World&, JobStoreRecord&)> change;
        const char* reported;
        std::string_view stage;  // of the kept record; empty: unchanged
    };
    const std::vector<Case> cases = {
        {"no recorded hash, the file at the place",
         [](World& w, JobStoreRecord& r) {
             r.inputSha256.clear();
             fs::create_directories(w.errors);
             fs::rename(w.job.payload, w.errors / "job.txt");
             r.evidenceRef = pathToUtf8(w.errors / "job.txt");
         },
         "holds no content hash",
         {}},
        {"a place outside the configured folders",
         [](World& w, JobStoreRecord& r) {
             fs::create_directories(w.dir / "elsewhere");
             fs::rename(w.job.payload, w.dir / "elsewhere" / "job.txt");
             r.evidenceRef = pathToUtf8(w.dir / "elsewhere" / "job.txt");
         },
         "no place in the configured archive, error or input folder",
         {}},
        {"printed, the archived file differs",
         [](World& w, JobStoreRecord& r) {
             r.currentStage = std::string(kStageFiscalConfirmed);
             r.lifecycleState = JobLifecycleState::Resolved;
             fs::create_directories(w.archive);
             fs::remove(w.job.payload);
             writeFileBytes(w.archive / "job.txt", "JOB 12 but changed");
             r.evidenceRef = pathToUtf8(w.archive / "job.txt");
         },
         "differs from the job's recorded content", kStageJobFileMissing},
        {"interrupted, the file gone and no place recorded",
         [](World& w, JobStoreRecord&) { fs::remove(w.job.payload); }, "is not in its job folder",
         kStageJobFileMissing},
    };
    for (const Case& c : cases) {
        for (const bool inRecovery : {false, true}) {
            const std::string where = std::string(c.what) + (inRecovery ? ", in recovery" : ", in work");
            World w;
            w.claimed("job.txt", "JOB 12");
            JobStoreRecord r = w.record;
            c.change(w, r);
            std::string error;
            ASSERT_TRUE(writeJobStoreRecord(w.job.folder, r, error)) << error;
            std::vector<JobStoreProblem> problems;
            if (inRecovery) {
                ASSERT_TRUE(promoteJobToRecovery(w.root, r).inRecovery) << where;
                std::vector<JobStoreProblem> settled;
                problems = settleMovedRecoveryJobs(w.root, settled, w.places());
                EXPECT_TRUE(settled.empty()) << where;
            } else {
                const JobStoreStartupRecovery pass = recoverJobStoreAtStartup(w.places(), w.root);
                EXPECT_TRUE(pass.scan.settled.empty()) << where;
                problems = pass.scan.problems;
            }
            bool reported = false;
            for (const auto& p : problems) reported = reported || p.message.find(c.reported) != std::string::npos;
            EXPECT_TRUE(reported) << where;
            const auto kept = listRecoveryJobs(w.root);
            ASSERT_EQ(kept.size(), 1u) << where;
            EXPECT_NE(kept[0].lifecycleState, JobLifecycleState::Resolved) << where;
            if (!c.stage.empty()) {
                EXPECT_EQ(kept[0].currentStage, c.stage) << where;
            }
            // Nothing outside the store was touched.
            if (r.evidenceRef.size() > 0) {
                EXPECT_TRUE(fs::exists(utf8ToPath(r.evidenceRef))) << where;
            }
        }
    }
}

// A put-back that failed leaves a job that was never sent: its record says
// so, and the next start keeps it as one that printed nothing.
TEST(JobStoreFaults, FailedPutBackKeepsAJobThatPrintedNothing) {
    World w;
    w.aboutToSend("job.txt", "JOB 13");
    w.printed = false;  // refused before anything was sent
    FaultFs faulty;
    faulty.failName = "moveFileNoReplace";
    EXPECT_FALSE(JobStore(w.root, faulty).putBack(w.job, w.in).restored);
    const JobStoreStartupRecovery pass = recoverJobStoreAtStartup(w.places(), w.root);
    EXPECT_EQ(pass.promotedCount, 1);
    const auto kept = listRecoveryJobs(w.root);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].reasonCode, kReasonPutBackNotSent);
    EXPECT_EQ(kept[0].mutationSafety, MutationSafety::NoMutationOccurred);
    EXPECT_TRUE(provesNothingPrinted(kept[0]));
    w.expectEachJobOnce("failed put-back");
}

// What the store did not make, or reaches only through a link, is left as
// it is by every look at the recovery area: a damaged record there is never
// set aside, renamed or written.
TEST(JobStoreFaults, ForeignFoldersAndLinksInRecoveryAreNeverWritten) {
    World w;
    const fs::path recovery = recoveryAreaPath(w.root);
    const fs::path elsewhere = w.dir / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(recovery / "not-a-job");
    const std::string damaged = "version=2\noriginalInputName=a.inp\npayloadPath=" + pathToUtf8(w.dir / "a.inp") + "\n";
    writeFileBytes(recovery / "not-a-job" / "job.meta", damaged);
    writeFileBytes(elsewhere / "job.meta", damaged);
    // Where links cannot be made (Wine), the foreign folder alone.
    std::error_code ec;
    fs::create_directory_symlink(elsewhere, recovery / "job-1-5", ec);
    const bool linked = !ec;
    AreaRecordCache cache;
    JobStore(w.root).listRecovery(cache);
    std::vector<JobStoreProblem> settled;
    const auto problems = settleMovedRecoveryJobs(w.root, settled, w.places());
    recoverJobStoreAtStartup(w.places(), w.root);
    for (const fs::path& folder : {recovery / "not-a-job", elsewhere}) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(pathToUtf8(e.path().filename()));
        EXPECT_EQ(names, std::vector<std::string>{"job.meta"}) << pathToUtf8(folder);
        EXPECT_EQ(readFileBytes(folder / "job.meta"), damaged) << pathToUtf8(folder);
    }
    int links = 0;
    for (const auto& p : problems) links += p.message.find("is a link") != std::string::npos ? 1 : 0;
    EXPECT_EQ(links, linked ? 1 : 0);
}

// The operator's move of a kept job to the error folder, stopped after the
// move: the next start settles it from the recovery area.
TEST(JobStoreCrashPoints, KeptJobStoppedAfterItsMoveToTheErrorFolder) {
    World w;
    w.claimed("job.txt", "JOB 8");
    JobStoreRecord kept = w.record;
    kept.reasonCode = "ambiguous_post_mutation";
    ASSERT_TRUE(promoteJobToRecovery(w.root, kept).complete);
    const auto record = findRecoveryJob(w.root, w.job.jobId);
    ASSERT_TRUE(record.has_value());
    JobStoreRecord given = *record;
    given.lifecycleState = JobLifecycleState::AbandonedToError;
    crashAfter("moveFileNoReplace", 1,
               [&](JobStoreFileSystem& fs) { cleanupFinishedJob(given, w.errors, w.root, fs); });
    std::vector<JobStoreProblem> settled;
    EXPECT_TRUE(settleMovedRecoveryJobs(w.root, settled, w.places()).empty());
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0].path, w.errors / "job.txt");
    EXPECT_TRUE(listRecoveryJobs(w.root).empty());
    EXPECT_EQ(readFileBytes(w.errors / "job.txt"), "JOB 8");
}

// A move that does not happen leaves the job on the operator's list.
TEST(JobStoreFaults, KeptJobWhoseMoveFailsStaysUnresolved) {
    World w;
    w.claimed("job.txt", "JOB 9");
    ASSERT_TRUE(promoteJobToRecovery(w.root, w.record).complete);
    JobStoreRecord given = *findRecoveryJob(w.root, w.job.jobId);
    given.lifecycleState = JobLifecycleState::AbandonedToError;
    FaultFs faulty;
    faulty.failName = "moveFileNoReplace";
    EXPECT_FALSE(cleanupFinishedJob(given, w.errors, w.root, faulty).moved);
    const auto after = findRecoveryJob(w.root, w.job.jobId);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->lifecycleState, JobLifecycleState::Unverified);
    EXPECT_EQ(after->evidenceRef, pathToUtf8(w.errors / "job.txt"));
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
