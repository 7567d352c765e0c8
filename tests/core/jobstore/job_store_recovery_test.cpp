#include "core/jobstore/job_store_recovery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/jobstore/input_names.h"
#include "core/jobstore/job_store.h"
#include "core/util/path.h"
#include "tests/core/jobstore/store_test_support.h"
#include "tests/support/test_support.h"

namespace zlv::core {
namespace {

namespace fs = std::filesystem;
using zlv::test::FaultFs;
using zlv::test::readFileBytes;
using zlv::test::TempDir;
using zlv::test::writeFileBytes;

struct Store : zlv::test::StoreFolders {
    void sidecar(const std::string& text) { writeFileBytes(in / "Zelvane.waiting-job", text); }
    std::string sha(const std::string& content) {
        writeFileBytes(dir / "hash.tmp", content);
        std::string hex;
        std::string error;
        sha256OfFile(dir / "hash.tmp", hex, error);
        fs::remove(dir / "hash.tmp");
        return hex;
    }
};

TEST(JobCleanup, MovesTheFileAndRemovesBothFolders) {
    Store s;
    const JobClaimResult c = s.claim("a.txt", "job a");
    ASSERT_TRUE(c.ok);
    fs::create_directories(recoveryAreaPath(s.root) / c.jobId);
    fs::create_directories(s.errors);
    writeFileBytes(s.errors / "a.txt", "older job a");
    const JobCleanupResult r = cleanupFinishedJob(c.record, s.errors, s.root);
    ASSERT_TRUE(r.complete) << r.message;
    EXPECT_TRUE(r.moved);
    EXPECT_TRUE(r.waitingCleared);
    EXPECT_EQ(r.destinationPath, s.errors / "a-2.txt");
    EXPECT_EQ(readFileBytes(s.errors / "a-2.txt"), "job a");
    EXPECT_EQ(readFileBytes(s.errors / "a.txt"), "older job a");
    EXPECT_FALSE(fs::exists(c.jobDirectory));
    EXPECT_FALSE(fs::exists(recoveryAreaPath(s.root) / c.jobId));
}

TEST(JobCleanup, IncompleteRecordFailedMoveAndFailedRemovals) {
    Store s;
    JobStoreRecord empty;
    EXPECT_EQ(cleanupFinishedJob(empty, s.errors, s.root).message, "preserved job claim is incomplete");

    const JobClaimResult c = s.claim("a.txt", "job a");
    ASSERT_TRUE(c.ok);
    FaultFs moveFails;
    moveFails.failName = "moveFileNoReplace";
    const JobCleanupResult failed = cleanupFinishedJob(c.record, s.errors, s.root, moveFails);
    EXPECT_FALSE(failed.moved);
    EXPECT_FALSE(failed.complete);
    EXPECT_EQ(failed.destinationPath, s.errors / "a.txt");
    EXPECT_FALSE(failed.message.empty());
    EXPECT_TRUE(fs::exists(c.payloadPath));

    // The sidecar and the work folder cannot be removed: moved, not
    // complete, both failures named.
    JobStoreRecord withFolder = c.record;
    withFolder.inputFolder = pathToUtf8(s.in);
    s.sidecar("originalInputName=a.txt\nclaimPath=x\n");
    FaultFs removalsFail;
    removalsFail.failName = "removeFile";
    const JobCleanupResult partial = cleanupFinishedJob(withFolder, s.errors, s.root, removalsFail);
    EXPECT_TRUE(partial.moved);
    EXPECT_FALSE(partial.waitingCleared);
    EXPECT_FALSE(partial.complete);
    EXPECT_EQ(partial.message.rfind("waiting-job cleanup failed: ", 0), 0u) << partial.message;
    EXPECT_TRUE(fs::exists(s.in / "Zelvane.waiting-job"));

    const JobClaimResult b = s.claim("b.txt", "job b");
    FaultFs workStays;
    workStays.failName = "removeAll";
    const JobCleanupResult left = cleanupFinishedJob(b.record, s.errors, s.root, workStays);
    EXPECT_TRUE(left.moved);
    EXPECT_FALSE(left.complete);
    EXPECT_EQ(left.message.rfind("work cleanup failed: ", 0), 0u) << left.message;
    EXPECT_TRUE(fs::exists(b.jobDirectory));
    // The folder left behind blocks the store.
    const JobStoreScan scan = inspectWorkArea(s.root, {});
    EXPECT_EQ(scan.status, JobStoreScanStatus::Blocked);
}

TEST(JobCleanup, UnsafeJobIdMovesTheFileOnly) {
    Store s;
    fs::create_directories(s.dir / "somewhere");
    writeFileBytes(s.dir / "somewhere" / "x.txt", "x");
    JobStoreRecord r;
    r.jobId = "..";
    r.originalInputName = "x.txt";
    r.claimPath = pathToUtf8(s.dir / "somewhere" / "x.txt");
    fs::create_directories(workAreaPath(s.root));
    writeFileBytes(workAreaPath(s.root) / "keep", "k");
    // (The bridge's own job may lie anywhere.)
    const JobCleanupResult c = cleanupBridgeJob(r, s.errors, s.root);
    EXPECT_TRUE(c.complete) << c.message;
    EXPECT_TRUE(fs::exists(s.errors / "x.txt"));
    EXPECT_TRUE(fs::exists(workAreaPath(s.root) / "keep"));
}

TEST(LegacyMigration, SidecarJobAndStaleClaims) {
    Store s;
    writeFileBytes(s.in / "a.txt.zlv.processing", "job a");
    writeFileBytes(s.in / "b.txt.zlv.processing", "job b");
    // The sidecar's claimPath is gone, but its original name matches a claim.
    s.sidecar("reasonCode=mev_blocked_72h\r\noriginalInputName=a.txt\r\nclaimPath=" +
              pathToUtf8(s.in / "moved-away.zlv.processing") + "\r\njobId=job-old-1\r\nexpectedEcc=E1\r\n");
    const LegacyClaimMigration m = migrateLegacyClaims(s.in, s.root);
    EXPECT_EQ(m.message, "");
    EXPECT_EQ(m.migratedCount, 2);
    EXPECT_EQ(m.claimFilesHandled, 1);
    EXPECT_TRUE(m.waitingFileCleared);
    EXPECT_FALSE(fs::exists(s.in / "Zelvane.waiting-job"));
    EXPECT_TRUE(listClaimFiles(s.in).empty());

    const auto a = findRecoveryJob(s.root, legacyJobStoreId("job-old-1"));
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->reasonCode, "mev_blocked_72h");
    EXPECT_EQ(a->expectedEcc, "E1");
    EXPECT_EQ(a->inputFolder, pathToUtf8(s.in));
    EXPECT_EQ(a->sourceInputPath, pathToUtf8(s.in / "a.txt.zlv.processing"));
    EXPECT_EQ(readFileBytes(utf8ToPath(a->payloadPath)), "job a");
    EXPECT_EQ(a->inputSha256, s.sha("job a"));

    const auto all = listRecoveryJobs(s.root);
    ASSERT_EQ(all.size(), 2u);
    const auto& b = all[0].jobId == legacyJobStoreId("job-old-1") ? all[1] : all[0];
    EXPECT_EQ(b.reasonCode, "legacy_stale_claim");
    EXPECT_EQ(b.originalInputName, "b.txt");
    EXPECT_EQ(readFileBytes(utf8ToPath(b.payloadPath)), "job b");
    EXPECT_TRUE(fs::exists(workAreaPath(s.root)));
}

TEST(LegacyMigration, ACallersListingSparesTheInputFolderUnlessItShowsLegacyState) {
    Store s;
    writeFileBytes(s.in / "a.txt", "a job waiting to be claimed");
    std::vector<JobStoreDirEntry> listing;
    ASSERT_EQ(jobStoreFileSystem().listFolder(s.in, listing), 0u);
    FaultFs fs;
    EXPECT_EQ(migrateLegacyClaims(s.in, s.root, fs, systemClock(), &listing).message, "");
    for (const std::string& call : fs.log) {
        EXPECT_TRUE(call == "createDirectories") << call << ": the input folder was looked at again";
    }

    // A claim file or the sidecar in the listing: the migration runs as without it.
    for (const std::string name : {"b.txt.zlv.processing", "zelvane.WAITING-job"}) {
        SCOPED_TRACE(name);
        Store t;
        writeFileBytes(t.in / "b.txt.zlv.processing", "job b");
        std::vector<JobStoreDirEntry> shown(1);
        shown[0].name = name;
        const LegacyClaimMigration m = migrateLegacyClaims(t.in, t.root, jobStoreFileSystem(), systemClock(), &shown);
        EXPECT_EQ(m.migratedCount, 1);
        EXPECT_TRUE(listClaimFiles(t.in).empty());
    }
}

TEST(LegacyMigration, AlreadyPresentAndMissingClaim) {
    Store s;
    // A claim file that is a copy of a job already migrated from this very
    // claim file (a copy across volumes whose source could not be deleted).
    writeFileBytes(s.in / "c.txt.zlv.processing", "job c");
    LegacyClaimMigration m = migrateLegacyClaims(s.in, s.root);
    ASSERT_EQ(m.migratedCount, 1);
    writeFileBytes(s.in / "c.txt.zlv.processing", "job c");
    m = migrateLegacyClaims(s.in, s.root);
    EXPECT_EQ(m.alreadyPresentCount, 1);
    EXPECT_EQ(m.claimFilesHandled, 1);
    EXPECT_FALSE(fs::exists(s.in / "c.txt.zlv.processing"));
    EXPECT_EQ(listRecoveryJobs(s.root).size(), 1u);

    // A sidecar whose claim file is gone: the record alone goes to recovery.
    s.sidecar("reasonCode=nap_empty_data\noriginalInputName=d.txt\nclaimPath=" +
              pathToUtf8(s.in / "d.txt.zlv.processing") + "\njobId=job-d\n");
    m = migrateLegacyClaims(s.in, s.root);
    EXPECT_EQ(m.migratedCount, 1);
    const auto d = findRecoveryJob(s.root, legacyJobStoreId("job-d"));
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->reasonCode, "nap_empty_data");
    EXPECT_EQ(d->inputSha256, "");
    EXPECT_FALSE(fs::exists(s.in / "Zelvane.waiting-job"));
}

// Two customers buying the same item at the same price give identical job
// files: equal content never makes a claim a copy of another job.
TEST(LegacyMigration, IdenticalContentIsNotACopy) {
    struct Case {
        const char* name;
        std::vector<std::string> claims;  // in the input folder, all with the same content
        bool heldByBridge;                // a job of the same name and content claimed by the bridge
        std::size_t jobs;                 // recovery jobs afterwards
    } cases[] = {
        {"three claims, three names", {"sale_a.inp", "sale_b.inp", "sale_c.inp"}, false, 3},
        {"a bridge job of the same name elsewhere", {"sale_a.inp"}, true, 2},
    };
    for (const Case& c : cases) {
        Store s;
        if (c.heldByBridge) {
            const JobClaimResult held = s.claim("sale_a.inp", "S;Tea;A;2.00;1\n");
            ASSERT_TRUE(promoteJobToRecovery(s.root, held.record).complete) << c.name;
        }
        for (const auto& name : c.claims) writeFileBytes(s.in / (name + ".zlv.processing"), "S;Tea;A;2.00;1\n");
        const JobStoreStartupRecovery r = recoverJobStoreAtStartup(s.in, s.root);
        EXPECT_EQ(r.migratedCount, static_cast<std::int32_t>(c.claims.size())) << c.name;
        EXPECT_EQ(r.alreadyPresentCount, 0) << c.name;
        EXPECT_TRUE(listClaimFiles(s.in).empty()) << c.name;
        const auto all = listRecoveryJobs(s.root);
        ASSERT_EQ(all.size(), c.jobs) << c.name;
        for (const auto& job : all) {
            EXPECT_EQ(readFileBytes(utf8ToPath(job.payloadPath)), "S;Tea;A;2.00;1\n") << c.name;
        }
        // A later inspection (the bridge runs one before every claim) keeps them all.
        EXPECT_EQ(recoverJobStoreAtStartup(s.in, s.root).alreadyPresentCount, 0) << c.name;
        EXPECT_EQ(listRecoveryJobs(s.root).size(), c.jobs) << c.name;
    }
}

TEST(LegacyMigration, SameIdDifferentContentIsNotDeleted) {
    Store s;
    const JobClaimResult held = s.claim("e.txt", "first job");
    ASSERT_TRUE(promoteJobToRecovery(s.root, held.record).complete);
    writeFileBytes(s.in / "e2.txt.zlv.processing", "another job");
    s.sidecar("originalInputName=e2.txt\nclaimPath=" + pathToUtf8(s.in / "e2.txt.zlv.processing") +
              "\njobId=" + held.jobId + "\n");
    const LegacyClaimMigration m = migrateLegacyClaims(s.in, s.root);
    EXPECT_EQ(m.migratedCount, 1);
    EXPECT_EQ(m.alreadyPresentCount, 0);
    const auto all = listRecoveryJobs(s.root);
    ASSERT_EQ(all.size(), 2u);
    int found = 0;
    for (const auto& r : all) found += readFileBytes(utf8ToPath(r.payloadPath)) == "another job" ? 1 : 0;
    EXPECT_EQ(found, 1);
}

TEST(LegacyMigration, CraftedSidecarCannotMoveFilesFromElsewhere) {
    Store s;
    fs::create_directories(s.dir / "private");
    writeFileBytes(s.dir / "private" / "secret.zlv.processing", "not a job");
    writeFileBytes(s.dir / "private" / "config.ini", "keep");
    writeFileBytes(s.in / "f.txt.zlv.processing", "job f");
    // claimPath outside the input folder, a name with separators, and a
    // foreign inputFolder.
    s.sidecar("reasonCode=mev_blocked_72h\noriginalInputName=..\\..\\private\\config.ini\nclaimPath=" +
              pathToUtf8(s.dir / "private" / "secret.zlv.processing") +
              "\ninputFolder=" + pathToUtf8(s.dir / "private") + "\njobId=job-x\n");
    const LegacyClaimMigration m = migrateLegacyClaims(s.in, s.root);
    EXPECT_EQ(m.message, "");
    EXPECT_EQ(readFileBytes(s.dir / "private" / "secret.zlv.processing"), "not a job");
    EXPECT_EQ(readFileBytes(s.dir / "private" / "config.ini"), "keep");

    // The sidecar is a damaged record, set aside in a folder of its own and
    // reported with it: a kept job without its file, its outcome unknown.
    EXPECT_FALSE(findRecoveryJob(s.root, legacyJobStoreId("job-x")).has_value());
    EXPECT_FALSE(fs::exists(s.in / "Zelvane.waiting-job"));
    ASSERT_EQ(m.problems.size(), 1u);
    EXPECT_EQ(readFileBytes(m.problems[0].path / "job.meta.damaged").substr(0, 26), "reasonCode=mev_blocked_72h");
    EXPECT_NE(m.problems[0].message.find("damaged job record kept as job.meta.damaged"), std::string::npos);

    // The genuine claim file was migrated as a stale claim.
    int stale = 0;
    int damaged = 0;
    for (const auto& r : listRecoveryJobs(s.root)) {
        stale += r.reasonCode == "legacy_stale_claim" ? 1 : 0;
        damaged += r.reasonCode == "record_damaged" && r.payloadPath.empty() && r.claimPath.empty() ? 1 : 0;
    }
    EXPECT_EQ(stale, 1);
    EXPECT_EQ(damaged, 1);
    EXPECT_EQ(listRecoveryJobs(s.root).size(), 2u);
}

// A sidecar that names a job file waiting in the input folder (not a claim
// file) keeps no copy of that file: the job is claimed as any other, and
// the sidecar is kept as a damaged record, a job without its file, that
// every start reports under the name it has.
TEST(LegacyMigration, SidecarNamingAWaitingJobFileIsADamagedRecord) {
    Store s;
    writeFileBytes(s.in / "w.inp", "job w");
    s.sidecar("reasonCode=z_report_required\noriginalInputName=w.inp\nclaimPath=" + pathToUtf8(s.in / "w.inp") +
              "\njobId=job-w\n");
    for (int start = 0; start < 2; ++start) {
        // The start-up clean-up of the recovery area, then the pass.
        std::vector<JobStoreProblem> settled;
        std::vector<JobStoreProblem> problems = settleMovedRecoveryJobs(s.root, settled, s.in);
        const JobStoreStartupRecovery pass = recoverJobStoreAtStartup(s.in, s.root);
        EXPECT_EQ(pass.scan.status, JobStoreScanStatus::Clear) << pass.scan.message;
        problems.insert(problems.end(), pass.scan.problems.begin(), pass.scan.problems.end());
        const auto kept = listRecoveryJobs(s.root);
        ASSERT_EQ(kept.size(), 1u) << start;
        EXPECT_EQ(kept[0].reasonCode, "record_damaged") << start;
        EXPECT_TRUE(kept[0].payloadPath.empty() && kept[0].claimPath.empty()) << start;
        EXPECT_EQ(readFileBytes(s.in / "w.inp"), "job w");
        EXPECT_FALSE(fs::exists(s.in / "Zelvane.waiting-job"));
        const fs::path folder = recoveryAreaPath(s.root) / kept[0].jobId;
        int reported = 0;
        for (const auto& p : problems) {
            if (p.message.find("damaged job record kept as job.meta.damaged") == std::string::npos) continue;
            ++reported;
            EXPECT_EQ(p.path, folder) << start;
        }
        EXPECT_EQ(reported, 1) << start;
        EXPECT_EQ(readFileBytes(folder / "job.meta.damaged").substr(0, 28), "reasonCode=z_report_required");
    }
}

// A recovery record that cannot be used and has no job file beside it is
// set aside and reported with its folder, whatever made it unusable.
TEST(RecoveryArea, DamagedRecordsWithoutAJobFileAreReported) {
    const std::string open =
        "reasonCode=failure_after_possible_open_receipt\nmutationSafety=mutation_may_have_started\n"
        "datecsCommandCode=48\nexpectedEcc=E1\n";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"zeros", std::string(64, '\0')},
        {"garbage", "\x01\x02 not a record \xff"},
        {"another job's id", "version=2\n" + open + "jobId=job-9-9\noriginalInputName=a.inp\n"},
        {"a payload outside", "version=2\n" + open + "originalInputName=a.inp\npayloadPath=/etc/a.inp\n"},
        {"a ../ name", "version=2\n" + open + "originalInputName=../a.inp\n"},
        {"blank lines", "\n\n\n"},
        {"version only", "version=2\n"},
    };
    for (const auto& [what, text] : cases) {
        Store s;
        const fs::path folder = recoveryAreaPath(s.root) / "job-1-1";
        fs::create_directories(folder);
        writeFileBytes(folder / "job.meta", text);
        std::vector<JobStoreProblem> settled;
        const auto problems = settleMovedRecoveryJobs(s.root, settled, s.in);
        ASSERT_EQ(problems.size(), 1u) << what;
        EXPECT_EQ(problems[0].path, folder) << what;
        EXPECT_NE(problems[0].message.find("damaged job record kept as job.meta.damaged"), std::string::npos)
            << what << ": " << problems[0].message;
        EXPECT_TRUE(fs::exists(folder / "job.meta.damaged")) << what;
        // Set aside once: a later look reports the same folder again.
        const auto again = settleMovedRecoveryJobs(s.root, settled, s.in);
        ASSERT_EQ(again.size(), 1u) << what;
        EXPECT_NE(again[0].message.find("damaged job record kept as job.meta.damaged"), std::string::npos) << what;
        EXPECT_TRUE(settled.empty()) << what;

        // On the operator's list, as a job whose outcome is unknown and that
        // has no job file, until the operator removes it.
        const auto kept = listRecoveryJobs(s.root);
        ASSERT_EQ(kept.size(), 1u) << what;
        EXPECT_EQ(kept[0].jobId, "job-1-1") << what;
        EXPECT_EQ(kept[0].reasonCode, "record_damaged") << what;
        EXPECT_EQ(kept[0].mutationSafety, MutationSafety::Unknown) << what;
        EXPECT_EQ(kept[0].lifecycleState, JobLifecycleState::Unverified) << what;
        EXPECT_TRUE(kept[0].payloadPath.empty() && kept[0].claimPath.empty()) << what;
        EXPECT_FALSE(provesNothingPrinted(kept[0])) << what;
        std::string error;
        ASSERT_TRUE(removeKeptJobWithoutFile(s.root, "job-1-1", error)) << what << ": " << error;
        EXPECT_FALSE(fs::exists(folder)) << what;
        EXPECT_TRUE(listRecoveryJobs(s.root).empty()) << what;
    }
}

// The same record in work is taken into recovery at start, reported there,
// and read back as itself: a listing that writes the records it made, or
// the promotion's own record, sets nothing aside a second time.
TEST(RecoveryArea, AJobWithoutItsFileMovesFromWorkAndStaysOneJob) {
    Store s;
    const fs::path work = workAreaPath(s.root) / "job-1-2";
    fs::create_directories(work);
    writeFileBytes(work / "job.meta", "version=2\n");
    const JobStoreStartupRecovery pass = recoverJobStoreAtStartup(s.in, s.root);
    EXPECT_EQ(pass.scan.status, JobStoreScanStatus::Clear) << pass.scan.message;
    const fs::path kept = recoveryAreaPath(s.root) / "job-1-2";
    int reported = 0;
    for (const auto& p : pass.scan.problems) {
        if (p.message.find("damaged job record kept as job.meta.damaged") == std::string::npos) continue;
        ++reported;
        EXPECT_EQ(p.path, kept);
    }
    EXPECT_EQ(reported, 1);
    EXPECT_FALSE(fs::exists(work));
    AreaRecordCache cache;
    cache.setWritesRebuiltRecords(true);
    for (int look = 0; look < 3; ++look) {
        ASSERT_EQ(cache.list(recoveryAreaPath(s.root)).size(), 1u) << look;
        const auto all = listRecoveryJobs(s.root);
        ASSERT_EQ(all.size(), 1u) << look;
        EXPECT_EQ(all[0].reasonCode, "record_damaged");
    }
    EXPECT_EQ(readFileBytes(kept / "job.meta.damaged"), "version=2\n");
    EXPECT_FALSE(fs::exists(kept / "job.meta.damaged-2"));
}

// The operator's removal takes only a folder the reader keeps as a job
// without its file: never one with a job file, one holding anything else,
// a name of another form, or anything outside the recovery area.
TEST(RecoveryArea, RemovingAJobWithoutItsFileTouchesNothingElse) {
    Store s;
    const fs::path area = recoveryAreaPath(s.root);
    auto damaged = [&](const std::string& id) {
        fs::create_directories(area / id);
        writeFileBytes(area / id / "job.meta.damaged", "garbage");
        return area / id;
    };
    const fs::path withFile = damaged("job-3-1");
    writeFileBytes(withFile / "a.inp", "job a");
    const fs::path withOther = damaged("job-3-2");
    fs::create_directories(withOther / "sub");
    const fs::path other = damaged("keep-me");
    writeFileBytes(s.root / "job-3-9", "not the store's");
    for (const std::string id : {"job-3-1", "job-3-2", "keep-me", "../job-3-9", "job-3-3"}) {
        std::string error;
        EXPECT_FALSE(removeKeptJobWithoutFile(s.root, id, error)) << id;
        EXPECT_FALSE(error.empty()) << id;
    }
    EXPECT_EQ(readFileBytes(withFile / "a.inp"), "job a");
    EXPECT_TRUE(fs::exists(withOther / "sub"));
    EXPECT_TRUE(fs::exists(other / "job.meta.damaged"));
    EXPECT_EQ(readFileBytes(s.root / "job-3-9"), "not the store's");
    // The job with a file is kept as any damaged record (rebuilt from it).
    const auto withFileRecord = findRecoveryJob(s.root, "job-3-1");
    ASSERT_TRUE(withFileRecord.has_value());
    EXPECT_EQ(readFileBytes(utf8ToPath(withFileRecord->payloadPath)), "job a");
}

// A whole record whose file is gone from its folder (and from the input
// folder it names) is removed too, but only while its folder holds nothing
// but record files; a file that is back, another file beside the record or
// an id the record does not carry keep it.
TEST(RecoveryArea, AJobWhoseRecordIsWholeAndWhoseFileIsGoneIsRemoved) {
    Store s;
    const std::string id = "job-1766700000000-5";
    const fs::path folder = recoveryAreaPath(s.root) / id;
    auto keep = [&](const std::string& recordId) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        JobStoreRecord r;
        r.jobId = recordId;
        r.originalInputName = "a.inp";
        r.payloadPath = zlv::core::pathToUtf8(folder / "a.inp");
        r.claimPath = r.payloadPath;
        r.reasonCode = "interrupted";
        r.lifecycleState = JobLifecycleState::Unverified;
        std::string error;
        EXPECT_TRUE(writeJobStoreRecord(folder, r, error)) << error;
        return r;
    };
    JobStoreRecord r = keep(id);
    EXPECT_TRUE(keptJobFileIsGone(r));
    writeFileBytes(folder / "a.inp", "job a");
    EXPECT_FALSE(keptJobFileIsGone(r));
    std::string error;
    EXPECT_FALSE(removeKeptJobWithoutFile(s.root, id, error));
    EXPECT_EQ(readFileBytes(folder / "a.inp"), "job a");
    fs::remove(folder / "a.inp");
    writeFileBytes(folder / "notes.txt", "someone's");
    EXPECT_FALSE(removeKeptJobWithoutFile(s.root, id, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(readFileBytes(folder / "notes.txt"), "someone's");
    fs::remove(folder / "notes.txt");
    ASSERT_TRUE(removeKeptJobWithoutFile(s.root, id, error)) << error;
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(listRecoveryJobs(s.root).empty());
    // A place that cannot be looked at is not taken for empty.
    r = keep(id);
    FaultFs faults;
    faults.failAt = 1;
    EXPECT_FALSE(keptJobFileIsGone(r, faults));
}

// Fail every call of the removal in turn: it says so and the job stays on
// the list, or the folder is gone; its neighbour is never touched.
TEST(RecoveryArea, RemovingAJobWithoutItsFileSurvivesEveryFailedCall) {
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        Store s;
        const fs::path folder = recoveryAreaPath(s.root) / "job-4-1";
        fs::create_directories(folder);
        writeFileBytes(folder / "job.meta.damaged", std::string(16, '\0'));
        const JobClaimResult neighbour = s.claim("n.inp", "job n");
        ASSERT_TRUE(neighbour.ok);
        FaultFs faults;
        faults.failAt = n;
        std::string error;
        const bool removed = removeKeptJobWithoutFile(s.root, "job-4-1", error, faults);
        EXPECT_EQ(readFileBytes(neighbour.payloadPath), "job n");
        if (removed) {
            EXPECT_FALSE(fs::exists(folder));
        } else {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(listRecoveryJobs(s.root).size(), 1u) << error;
        }
        if (faults.calls < n) {
            EXPECT_TRUE(removed);
            break;
        }
    }
}

// The operator's move of a kept legacy claim (a record without a payload
// whose claim file lies in the input folder) is confined by the store's
// configured input folder: a claim file anywhere else stays, also in a
// folder beside the store or one whose name differs only in case.
TEST(JobCleanup, LegacyClaimMovesOnlyFromTheConfiguredInputFolder) {
    Store s;
    std::vector<fs::path> others = {s.dir / "other"};
#ifndef _WIN32
    others.push_back(s.dir / "IN");  // another folder here; the same one on Windows
#endif
    for (const fs::path& folder : others) {
        fs::create_directories(folder);
        writeFileBytes(folder / "k.txt.zlv.processing", "not this store's");
    }
    writeFileBytes(s.in / "k.txt.zlv.processing", "job k");
    auto record = [&](const fs::path& folder) {
        JobStoreRecord r;
        r.jobId = "job-5-5";
        r.originalInputName = "k.txt";
        r.claimPath = pathToUtf8(folder / "k.txt.zlv.processing");
        r.inputFolder = pathToUtf8(folder);
        return r;
    };
    for (const fs::path& folder : others) {
        const JobCleanupResult c = cleanupFinishedJob(record(folder), s.errors, s.root, s.in);
        EXPECT_FALSE(c.moved) << folder;
        EXPECT_EQ(readFileBytes(folder / "k.txt.zlv.processing"), "not this store's") << folder;
    }
    EXPECT_FALSE(cleanupFinishedJob(record(s.in), s.errors, s.root).moved) << "no input folder given";
    const JobCleanupResult c = cleanupFinishedJob(record(s.in), s.errors, s.root, s.in);
    EXPECT_TRUE(c.moved) << c.message;
    EXPECT_EQ(readFileBytes(s.errors / "k.txt"), "job k");
}

TEST(LegacyMigration, GenuineSidecarClaimInTheInputFolderMigrates) {
    Store s;
    writeFileBytes(s.in / "g.txt.zlv.processing", "job g");
    s.sidecar("reasonCode=ambiguous_post_mutation\noriginalInputName=g.txt\nclaimPath=" +
              pathToUtf8(s.in / "g.txt.zlv.processing") + "\njobId=job-g\n");
    const LegacyClaimMigration m = migrateLegacyClaims(s.in, s.root);
    EXPECT_EQ(m.migratedCount, 1);
    EXPECT_EQ(m.claimFilesHandled, 0);
    const auto g = findRecoveryJob(s.root, legacyJobStoreId("job-g"));
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->reason, WaitingReason::AmbiguousPostMutation);
    EXPECT_EQ(readFileBytes(utf8ToPath(g->payloadPath)), "job g");
}

TEST(LegacyMigration, FailedSidecarMigrationKeepsTheSidecarAndItsClaim) {
    Store s;
    writeFileBytes(s.in / "h.txt.zlv.processing", "job h");
    s.sidecar("reasonCode=mev_blocked_72h\noriginalInputName=h.txt\nclaimPath=" +
              pathToUtf8(s.in / "h.txt.zlv.processing") + "\njobId=job-h\n");
    FaultFs moveFails;
    moveFails.failName = "moveFile";
    const LegacyClaimMigration m = migrateLegacyClaims(s.in, s.root, moveFails);
    EXPECT_FALSE(m.message.empty());
    EXPECT_TRUE(fs::exists(s.in / "Zelvane.waiting-job"));
    EXPECT_TRUE(fs::exists(s.in / "h.txt.zlv.processing"));
    EXPECT_EQ(m.claimFilesHandled, 0);  // not migrated a second time as a stale claim

    // The start-up pass reports it and blocks the store; the next pass with
    // a healthy disk migrates it with its reason.
    FaultFs again;
    again.failName = "moveFile";
    const JobStoreStartupRecovery blocked = recoverJobStoreAtStartup(s.in, s.root, again);
    EXPECT_EQ(blocked.scan.status, JobStoreScanStatus::Blocked);
    EXPECT_EQ(blocked.scan.message.rfind("legacy INP job state could not be migrated: ", 0), 0u);
    EXPECT_EQ(blocked.scan.path, s.in);
    EXPECT_EQ(blocked.firstError, blocked.migrationMessage);
    const JobStoreStartupRecovery fine = recoverJobStoreAtStartup(s.in, s.root);
    EXPECT_EQ(fine.scan.status, JobStoreScanStatus::Clear) << fine.scan.message;
    EXPECT_EQ(findRecoveryJob(s.root, legacyJobStoreId("job-h"))->reasonCode, "mev_blocked_72h");
}

TEST(StartupPass, PromotesWorkJobsAndClearsTheStore) {
    Store s;
    const JobStoreStartupRecovery emptyRoot = recoverJobStoreAtStartup(s.in, s.root);
    EXPECT_EQ(emptyRoot.scan.status, JobStoreScanStatus::Clear);
    EXPECT_EQ(emptyRoot.scan.reason, "ok");
    EXPECT_TRUE(fs::is_directory(workAreaPath(s.root)));
    EXPECT_TRUE(fs::is_directory(recoveryAreaPath(s.root)));

    const JobClaimResult interrupted = s.claim("a.txt", "a");
    JobClaimResult confirmed = s.claim("b.txt", "b");
    confirmed.record.currentStage = "fiscal_confirmed";
    std::string error;
    ASSERT_TRUE(writeJobStoreRecord(confirmed.jobDirectory, confirmed.record, error));
    const JobStoreStartupRecovery r = recoverJobStoreAtStartup(s.in, s.root);
    EXPECT_EQ(r.promotedCount, 1);
    EXPECT_EQ(r.firstError, "");
    EXPECT_EQ(r.scan.status, JobStoreScanStatus::Clear);
    const auto a = findRecoveryJob(s.root, interrupted.jobId);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->lifecycleState, JobLifecycleState::Unverified);
    EXPECT_EQ(a->currentStage, "interrupted");
    // Printed, its record asking for no archive: its file is deleted, as the
    // input action asks, and the job is not kept.
    EXPECT_FALSE(findRecoveryJob(s.root, confirmed.jobId).has_value());
    EXPECT_FALSE(fs::exists(confirmed.payloadPath));
    ASSERT_EQ(r.scan.settled.size(), 1u);
    EXPECT_NE(r.scan.settled[0].message.find("its file is deleted now"), std::string::npos);
}

TEST(Inspection, WorkJobsBlockUnlessExcluded) {
    Store s;
    const JobClaimResult c = s.claim("a.txt", "a");
    JobStoreScan scan = inspectWorkArea(s.root, {});
    EXPECT_EQ(scan.status, JobStoreScanStatus::Blocked);
    EXPECT_EQ(scan.reason, "job_store_unavailable");
    EXPECT_EQ(scan.message, "job " + c.jobId + " (a.txt) is still in work and has not reached recovery");
    EXPECT_EQ(scan.path, c.jobDirectory);
    ASSERT_EQ(scan.records.size(), 1u);

    scan = inspectWorkArea(s.root, c.jobDirectory);
    EXPECT_EQ(scan.status, JobStoreScanStatus::Clear);
    // Also when the excluded folder is written differently.
    scan = inspectWorkArea(s.root, workAreaPath(s.root) / "." / c.jobId);
    EXPECT_EQ(scan.status, JobStoreScanStatus::Clear);

    const JobClaimResult other = s.claim("b.txt", "b");
    scan = inspectWorkArea(s.root, c.jobDirectory);
    EXPECT_EQ(scan.status, JobStoreScanStatus::Blocked);
    EXPECT_EQ(scan.records.at(0).jobId, other.jobId);
}

TEST(Inspection, AreasThatAreNotFoldersOrCannotBeRead) {
    Store s;
    fs::create_directories(s.root);
    writeFileBytes(workAreaPath(s.root), "a file");
    JobStoreScan scan = inspectWorkArea(s.root, {});
    EXPECT_EQ(scan.status, JobStoreScanStatus::Blocked);
    EXPECT_EQ(scan.message, "job store area exists but is not a directory: " + pathToUtf8(workAreaPath(s.root)));
    EXPECT_EQ(scan.path, workAreaPath(s.root));
    fs::remove(workAreaPath(s.root));

    fs::create_directories(workAreaPath(s.root));
    fs::create_directories(recoveryAreaPath(s.root));
    struct Case {
        const char* failName;
        int occurrence;
        const char* prefix;
    };
    const Case cases[] = {
        {"entryKind", 1, "job store area cannot be inspected: "},
        {"listFolder", 1, "work area cannot be enumerated: "},
        {"listFolder", 2, "recovery area cannot be enumerated: "},
    };
    for (const auto& c : cases) {
        FaultFs faulty;
        faulty.failName = c.failName;
        faulty.failOccurrence = c.occurrence;
        faulty.failCode = 5;
        scan = inspectWorkArea(s.root, {}, faulty);
        EXPECT_EQ(scan.status, JobStoreScanStatus::Blocked) << c.prefix;
        EXPECT_EQ(scan.message.rfind(c.prefix, 0), 0u) << scan.message;
    }
    // A new scan is blocked until an inspection clears it.
    EXPECT_EQ(JobStoreScan{}.status, JobStoreScanStatus::Blocked);
}

TEST(ClaimBlock, OpenReceiptOfTheConnectedRegister) {
    JobStoreRecord mine;
    mine.originalInputName = "mine.txt";
    mine.expectedEcc = "E1";
    mine.lifecycleState = JobLifecycleState::ReceiptOpen;
    JobStoreRecord foreign = mine;
    foreign.originalInputName = "foreign.txt";
    foreign.expectedEcc = "E2";
    JobStoreRecord closed = mine;
    closed.lifecycleState = JobLifecycleState::Unverified;

    JobStoreScan clear;
    clear.status = JobStoreScanStatus::Clear;
    clear.reason = "ok";
    JobStoreClaimBlock b = openReceiptBlockForDevice(clear, {foreign, closed}, "E1");
    EXPECT_EQ(b.kind, ClaimBlockKind::None);
    EXPECT_TRUE(b.clear);
    b = openReceiptBlockForDevice(clear, {foreign, mine}, "E1");
    EXPECT_EQ(b.kind, ClaimBlockKind::OpenReceipt);
    EXPECT_TRUE(b.openReceipt);
    EXPECT_FALSE(b.clear);
    EXPECT_EQ(b.code, "open_receipt");
    EXPECT_EQ(b.detail, "mine.txt");
    EXPECT_EQ(openReceiptBlockForDevice(clear, {mine}, "").kind, ClaimBlockKind::None);

    JobStoreScan blocked;
    blocked.records.push_back(closed);
    b = openReceiptBlockForDevice(blocked, {mine}, "E1");
    EXPECT_EQ(b.kind, ClaimBlockKind::StoreUnavailable);
    EXPECT_FALSE(b.clear);
    EXPECT_FALSE(b.openReceipt);
    EXPECT_FALSE(b.callerFlag);
    EXPECT_EQ(b.code, "job_store_unavailable");
    EXPECT_EQ(b.detail, "mine.txt");
}

}  // namespace
}  // namespace zlv::core

namespace zlv::core {
namespace {

// What a killed run leaves half-made goes at the next start: the program's own
// temporary forms in the folders it writes and in its job folders, nothing
// else; and no such file is ever taken for a job.
TEST(TemporaryCleanup, RemovesOnlyTheProgramsTemporaryFilesWhereItWrites) {
    zlv::test::StoreFolders s;
    const fs::path out = s.dir / "out";
    const fs::path errors = s.dir / "error";
    const fs::path elsewhere = s.dir / "elsewhere";
    const fs::path work = workAreaPath(s.root) / "job-1-1";
    const fs::path kept = recoveryAreaPath(s.root) / "job-2-2";
    const fs::path foreign = recoveryAreaPath(s.root) / "not-a-job";
    for (const fs::path& f : {out, errors, elsewhere, work, kept, foreign}) fs::create_directories(f);

    const std::vector<fs::path> leftovers = {
        work / "job.meta.zlv-4242-1.tmp",         work / "a.inp.zlv-move-4242-2.tmp",
        kept / "job.meta.zlv-4242-3.tmp",         out / "a.out.zlv-4242-4.tmp",
        s.in / ".zlv_write_probe_1_1700000000",   errors / "b.inp.zlv-move-4242-5.tmp",
        s.in / ".zlv_write_probe_2_1700000001.m",
    };
    const std::vector<fs::path> others = {
        work / "a.inp",
        kept / "b.inp",
        kept / "job.meta",
        s.in / "c.inp",
        s.in / "c.inp.tmp",
        out / "a.out",
        out / "a.out.zlv-4242-4",
        foreign / "job.meta.zlv-1-1.tmp",
        elsewhere / "x.out.zlv-4242-6.tmp",
    };
    for (const fs::path& p : leftovers) writeFileBytes(p, "partial");
    for (const fs::path& p : others) writeFileBytes(p, "keep");
    writeFileBytes(kept / "job.meta", "version=2\njobId=job-2-2\noriginalInputName=b.inp\n");

    // A job folder holding its job file and a half-made copy: the job file is the job.
    const auto rebuilt = readJobStoreRecord(work);
    ASSERT_TRUE(rebuilt.has_value());
    EXPECT_EQ(rebuilt->originalInputName, "a.inp");

    const TemporaryFileCleanup cleanup = removeLeftoverTemporaryFiles(s.root, {s.in, out, errors, s.dir / "logs"});
    EXPECT_TRUE(cleanup.failed.empty());
    EXPECT_EQ(cleanup.removed.size(), leftovers.size());
    for (const fs::path& p : leftovers) EXPECT_FALSE(fs::exists(p)) << p;
    for (const fs::path& p : others) EXPECT_TRUE(fs::exists(p)) << p;
    EXPECT_EQ(readFileBytes(work / "a.inp"), "keep");
}

}  // namespace
}  // namespace zlv::core
