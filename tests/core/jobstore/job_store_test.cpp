#include "core/jobstore/job_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/util/clock.h"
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

// Frozen so that ids and timestamps can be compared literally: this instant is 1773476813120 ms
// after the Unix epoch, the number expected inside the job id, and 2026-03-14T08:26:53.120Z in the
// record.
const FixedClock kClock(utcInstant(2026, 3, 14, 8, 26, 53, 120));

struct Store : zlv::test::StoreFolders {
    JobClaimResult claim(const std::string& name, const std::string& content) {
        // The base name must be spelled out: the two-argument claim hides the base's overloads, so
        // an unqualified call with three arguments would not compile.
        return StoreFolders::claim(name, content, kClock);
    }
};

TEST(JobClaim, MovesTheFileAndWritesTheRecord) {
    Store s;
    const JobClaimResult c = s.claim("r1.txt", "abc");
    ASSERT_TRUE(c.ok) << c.error;
    EXPECT_TRUE(c.moved);
    EXPECT_TRUE(c.recordWritten);
    EXPECT_TRUE(isSafeJobId(c.jobId));
    // Only the prefix is compared. The part after the second dash is left open, since it is what
    // tells apart ids made in the same millisecond.
    EXPECT_EQ(c.jobId.rfind("job-1773476813120-", 0), 0u) << c.jobId;
    EXPECT_EQ(c.jobDirectory, workAreaPath(s.root) / c.jobId);
    EXPECT_EQ(c.payloadPath, c.jobDirectory / "r1.txt");
    EXPECT_FALSE(fs::exists(s.in / "r1.txt"));
    EXPECT_EQ(readFileBytes(c.payloadPath), "abc");

    const auto r = readJobStoreRecord(c.jobDirectory);
    ASSERT_TRUE(r.has_value());
    // Comparing the formatted text covers every field the format writes in one go, so the record
    // on disk and the one handed back cannot drift apart there.
    EXPECT_EQ(formatJobMeta(*r), formatJobMeta(c.record));
    EXPECT_EQ(r->lifecycleState, JobLifecycleState::ActiveWork);
    EXPECT_EQ(r->reasonCode, "claimed");
    EXPECT_EQ(r->currentStage, "claimed");
    EXPECT_EQ(r->mutationSafety, MutationSafety::Unknown);
    // The well-known SHA-256 test value for the three bytes "abc", so the hash is checked against
    // the standard and not against the store's own code.
    EXPECT_EQ(r->inputSha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(r->sourceInputPath, pathToUtf8(s.in / "r1.txt"));
    EXPECT_EQ(r->createdUtc, "2026-03-14T08:26:53.120Z");
    EXPECT_EQ(r->claimedUtc, r->createdUtc);
    EXPECT_EQ(r->inputFolder, "");
    EXPECT_TRUE(isUnstartedClaim(*r));

    // Two claims in the same millisecond get different ids.
    const JobClaimResult second = s.claim("r2.txt", "def");
    ASSERT_TRUE(second.ok);
    // The frozen clock gives both ids the same millisecond part, so the difference has to come
    // from the tail.
    EXPECT_NE(second.jobId, c.jobId);
}

TEST(JobClaim, StoresUnderTheGivenInputName) {
    Store s;
    writeFileBytes(s.in / "on-disk.txt", "x");
    // The third argument replaces the name on disk in both places: the payload file is renamed to
    // it during the move, and the record carries it as the original name.
    const JobClaimResult c = claimInputFile(s.in / "on-disk.txt", s.root, "shown.txt");
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.payloadPath.filename(), fs::path("shown.txt"));
    EXPECT_EQ(c.record.originalInputName, "shown.txt");
}

// A file another process took before the claim: said as such.
class TakenBeforeTheMove final : public PlatformJobStoreFileSystem {
public:
    std::uint32_t moveFile(const fs::path& from, const fs::path& to) override {
        // Removing the source first makes the inherited move fail for real, at the point where the
        // claim has already looked at the file and prepared the job folder.
        fs::remove(from);
        return PlatformJobStoreFileSystem::moveFile(from, to);
    }
};

TEST(JobClaim, RefusalsChangeNothing) {
    Store s;
    const JobClaimResult missing = claimInputFile(s.in / "none.txt", s.root, "");
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.moved);
    // The lost flag separates a file that is gone from one that is there but cannot be claimed;
    // the folder case further down fails with the flag unset.
    EXPECT_TRUE(missing.lost);
    EXPECT_EQ(missing.error, kInputFileTakenElsewhere);
    // With an empty name argument the name comes from the path, and it is filled in even though
    // the claim failed.
    EXPECT_EQ(missing.record.originalInputName, "none.txt");
    // A refusal at the first look comes before any store folder is made, so not even the root
    // exists.
    EXPECT_FALSE(fs::exists(s.root));
    fs::create_directories(s.in / "folder.txt");
    const JobClaimResult folder = claimInputFile(s.in / "folder.txt", s.root, "");
    EXPECT_FALSE(folder.lost);
    EXPECT_EQ(folder.error, "input file is not a regular file");
    // Gone between the look and the move: no empty job folder is left.
    writeFileBytes(s.in / "raced.txt", "x");
    TakenBeforeTheMove racing;
    const JobClaimResult raced = claimInputFile(s.in / "raced.txt", s.root, "", racing);
    EXPECT_FALSE(raced.ok);
    EXPECT_FALSE(raced.moved);
    EXPECT_TRUE(raced.lost);
    EXPECT_EQ(raced.error, kInputFileTakenElsewhere);
    // is_empty throws on a missing path, so this also shows that the work area was made and stays;
    // only the job folder is taken back.
    EXPECT_TRUE(fs::is_empty(workAreaPath(s.root)));
    // Clears what the raced claim created. Without this the last check, that refused names create
    // no root, would fail on leftovers.
    fs::remove_all(s.root);

    // A name that would break the record or leave the job folder.
    writeFileBytes(s.in / "ok.txt", "x");
    // The record is text with one key=value per line, so the first name would add a lifecycleState
    // line of its own. The second would put the payload one level above the job folder.
    for (const char* name : {"a\nlifecycleState=resolved", "../escape.txt", "a\rb"}) {
        const JobClaimResult c = claimInputFile(s.in / "ok.txt", s.root, name);
        EXPECT_FALSE(c.ok) << name;
        EXPECT_FALSE(c.moved) << name;
        EXPECT_TRUE(fs::exists(s.in / "ok.txt")) << name;
    }
    EXPECT_FALSE(fs::exists(s.root));
}

TEST(JobClaim, FailedRecordWriteLeavesAPayloadTheReaderRebuilds) {
    Store s;
    writeFileBytes(s.in / "r.txt", "abc");
    FaultFs faulty;
    // Fails only the creation of the record file. The payload move comes earlier and goes through,
    // which gives the half-done state: moved is true while ok and recordWritten are false.
    faulty.failName = "atomic.createNew";
    JobClaimResult c;
    c = claimInputFile(s.in / "r.txt", s.root, "", faulty);
    EXPECT_TRUE(c.moved);
    EXPECT_FALSE(c.ok);
    EXPECT_FALSE(c.recordWritten);
    EXPECT_FALSE(c.error.empty());
    EXPECT_FALSE(fs::exists(jobMetaPath(c.jobDirectory)));
    // With no record file present, the reader takes the name from the payload's file name and
    // hashes its bytes, so both agree with the record the claim still held in memory.
    const auto rebuilt = readJobStoreRecord(c.jobDirectory);
    ASSERT_TRUE(rebuilt.has_value());
    EXPECT_EQ(rebuilt->originalInputName, "r.txt");
    EXPECT_EQ(rebuilt->inputSha256, c.record.inputSha256);
}

TEST(JobListing, AreasListSafeFoldersWithRecords) {
    Store s;
    const JobClaimResult a = s.claim("a.txt", "a");
    ASSERT_TRUE(a.ok);
    fs::create_directories(workAreaPath(s.root) / "empty-job");
    fs::create_directories(workAreaPath(s.root) / "bad name");
    // The badly named folders get a file each, so their absence from the listing cannot be put
    // down to being empty like empty-job.
    writeFileBytes(workAreaPath(s.root) / "bad name" / "x.txt", "x");
    fs::create_directories(workAreaPath(s.root) / "\xD1\x87");
    writeFileBytes(workAreaPath(s.root) / "\xD1\x87" / "x.txt", "x");
    writeFileBytes(workAreaPath(s.root) / "loose-file", "x");
    const auto work = listAreaJobs(workAreaPath(s.root));
    ASSERT_EQ(work.size(), 1u);
    EXPECT_EQ(work[0].jobId, a.jobId);
    // An area that does not exist yet gives an empty list, not an exception.
    EXPECT_TRUE(listAreaJobs(s.dir / "nowhere").empty());

    // Recovery reads active_work as unverified.
    fs::create_directories(recoveryAreaPath(s.root));
    // A plain rename in place of a promotion leaves the record as the claim wrote it: still
    // active_work, with a payload path in the work area. The lookups below must correct both, the
    // path to where the folder is now.
    fs::rename(a.jobDirectory, recoveryAreaPath(s.root) / a.jobId);
    const auto recovery = listRecoveryJobs(s.root);
    ASSERT_EQ(recovery.size(), 1u);
    EXPECT_EQ(recovery[0].lifecycleState, JobLifecycleState::Unverified);
    const auto found = findRecoveryJob(s.root, a.jobId);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->lifecycleState, JobLifecycleState::Unverified);
    EXPECT_EQ(found->payloadPath, pathToUtf8(recoveryAreaPath(s.root) / a.jobId / "a.txt"));
    // The work area still exists here, so the empty result comes from refusing the id and not from
    // a missing folder.
    EXPECT_FALSE(findRecoveryJob(s.root, "../work").has_value());
}

TEST(JobPromotion, MovesTheFolderAndRewritesTheRecord) {
    Store s;
    const JobClaimResult c = s.claim("a.txt", "a");
    ASSERT_TRUE(c.ok);
    const JobPromotionResult p = promoteJobToRecovery(s.root, c.record);
    ASSERT_TRUE(p.complete) << p.message;
    EXPECT_TRUE(p.inRecovery);
    const fs::path v = recoveryAreaPath(s.root) / c.jobId;
    EXPECT_EQ(p.recoveryDirectory, v);
    EXPECT_FALSE(fs::exists(c.jobDirectory));
    EXPECT_EQ(p.record.payloadPath, pathToUtf8(v / "a.txt"));
    // Both paths have to follow the folder; a claimPath left pointing into work would name a file
    // that is gone.
    EXPECT_EQ(p.record.claimPath, p.record.payloadPath);
    EXPECT_EQ(p.record.lifecycleState, JobLifecycleState::Unverified);
    const auto r = readJobStoreRecord(v);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(formatJobMeta(*r), formatJobMeta(p.record));

    JobStoreRecord unsafe = c.record;
    // Joined to an area path, this id would name the area's parent, so it has to be refused before
    // any folder is moved.
    unsafe.jobId = "..";
    EXPECT_EQ(promoteJobToRecovery(s.root, unsafe).message, "job id is not a safe directory name");
}

TEST(JobPromotion, ReconcilesWithAnExistingRecoveryCopy) {
    // One promotion onto a folder that recovery already holds. keptReason is what recovery must
    // say afterwards, whether the promotion completed or was refused.
    struct Case {
        const char* what;
        const char* recoveryReason;  // classification already in recovery
        const char* workReason;      // classification being promoted
        bool differentPayload;
        const char* message;  // empty: complete
        const char* keptReason;
    };
    // A "claimed" reason yields to any other, whichever side holds it: recovery "claimed" and work
    // "ambiguous_post_mutation" end as the latter. Equal reasons merge, two different started ones
    // are refused, and a differing payload is refused even when the reasons agree.
    const Case cases[] = {
        {"unstarted work, started recovery", "mev_blocked_72h", "claimed", false, "", "mev_blocked_72h"},
        {"started work, unstarted recovery", "claimed", "ambiguous_post_mutation", false, "",
         "ambiguous_post_mutation"},
        {"same classification", "mev_blocked_72h", "mev_blocked_72h", false, "", "mev_blocked_72h"},
        {"conflicting classifications", "mev_blocked_72h", "ambiguous_post_mutation", false,
         "work and recovery hold conflicting classifications for job ", "mev_blocked_72h"},
        {"partial copy", "claimed", "claimed", true,
         "recovery job directory already exists and does not hold this job: ", "claimed"},
    };
    for (const auto& c : cases) {
        Store s;
        const JobClaimResult claim = s.claim("a.txt", "the job");
        ASSERT_TRUE(claim.ok);
        const fs::path v = recoveryAreaPath(s.root) / claim.jobId;
        fs::create_directories(v);
        writeFileBytes(v / "a.txt", c.differentPayload ? "the j" : "the job");
        // Starts from the claim's own record so that both sides describe the same job, leaving the
        // reason and the payload bytes as the things that decide the outcome.
        JobStoreRecord held = claim.record;
        held.reasonCode = c.recoveryReason;
        held.payloadPath = pathToUtf8(v / "a.txt");
        std::string error;
        ASSERT_TRUE(writeJobStoreRecord(v, held, error));

        // Changed in memory only; the record in the work folder still says "claimed". The
        // classification that counts is therefore the one passed in.
        JobStoreRecord given = claim.record;
        given.reasonCode = c.workReason;
        const JobPromotionResult p = promoteJobToRecovery(s.root, given);
        const std::string expected = c.message;
        if (expected.empty()) {
            EXPECT_TRUE(p.complete) << c.what << ": " << p.message;
            EXPECT_FALSE(fs::exists(claim.jobDirectory)) << c.what;
            EXPECT_EQ(p.record.reasonCode, c.keptReason) << c.what;
        } else {
            EXPECT_FALSE(p.complete) << c.what;
            EXPECT_FALSE(p.inRecovery) << c.what;
            // A prefix match, because the expected texts stop before the job id or path that ends
            // the message.
            EXPECT_EQ(p.message.rfind(expected, 0), 0u) << c.what << ": " << p.message;
            EXPECT_TRUE(fs::exists(claim.payloadPath)) << c.what;  // both copies kept
        }
        const auto r = readJobStoreRecord(v);
        ASSERT_TRUE(r.has_value()) << c.what;
        EXPECT_EQ(r->reasonCode, c.keptReason) << c.what;
        // Recovery's payload is never overwritten: the shorter "the j" stays as it was, though
        // work holds the whole file.
        EXPECT_EQ(readFileBytes(v / "a.txt"), c.differentPayload ? "the j" : "the job") << c.what;
    }
}

TEST(JobPromotion, IdentityMismatchAndUnreadableRecoveryKeepBothCopies) {
    Store s;
    const JobClaimResult claim = s.claim("a.txt", "job");
    ASSERT_TRUE(claim.ok);
    const fs::path v = recoveryAreaPath(s.root) / claim.jobId;
    fs::create_directories(v);
    writeFileBytes(v / "a.txt", "job");
    JobStoreRecord other = claim.record;
    // Payload bytes and reason are the same on both sides, so this field alone makes the two
    // records describe different jobs.
    other.expectedEcc = "OTHER";
    std::string error;
    ASSERT_TRUE(writeJobStoreRecord(v, other, error));
    JobStoreRecord given = claim.record;
    given.expectedEcc = "MINE";
    JobPromotionResult p = promoteJobToRecovery(s.root, given);
    EXPECT_EQ(p.message, "recovery job directory describes a different job: " + pathToUtf8(v));
    EXPECT_TRUE(fs::exists(claim.payloadPath));

    // A file where the recovery folder should be holds no record.
    fs::remove_all(v);
    // The path now exists but cannot be opened as a folder. The promotion has to stop with the
    // work copy intact instead of replacing the file.
    writeFileBytes(v, "not a folder");
    p = promoteJobToRecovery(s.root, claim.record);
    EXPECT_EQ(p.message, "recovery job directory already exists and does not hold this job: " + pathToUtf8(v));
    EXPECT_TRUE(fs::exists(claim.payloadPath));
}

TEST(JobPromotion, LooseRecordWithoutWorkFolder) {
    Store s;
    JobStoreRecord r;
    r.jobId = "job-loose";
    // No work folder and no payload path: there is nothing to move, so the promotion is refused.
    const JobPromotionResult none = promoteJobToRecovery(s.root, r);
    EXPECT_EQ(none.message, "work job directory is missing");

    writeFileBytes(s.dir / "elsewhere.txt", "loose");
    r.originalInputName = "l.txt";
    // The payload path alone is enough without a work folder. The file is moved in under
    // originalInputName, so elsewhere.txt becomes l.txt, and the record's path is rewritten to
    // match.
    r.payloadPath = pathToUtf8(s.dir / "elsewhere.txt");
    const JobPromotionResult moved = promoteJobToRecovery(s.root, r);
    ASSERT_TRUE(moved.complete) << moved.message;
    const fs::path v = recoveryAreaPath(s.root) / "job-loose";
    EXPECT_EQ(readFileBytes(v / "l.txt"), "loose");
    EXPECT_EQ(moved.record.payloadPath, pathToUtf8(v / "l.txt"));
    EXPECT_FALSE(fs::exists(s.dir / "elsewhere.txt"));
}

TEST(JobStorePaths, RemoveMissingIsSuccess) {
    TempDir dir;
    std::string error;
    // A missing path counts as removed, so a clean-up can be repeated after it was cut short.
    EXPECT_TRUE(removeJobStorePath(dir / "missing", error));
    fs::create_directories(dir / "t" / "a" / "b");
    writeFileBytes(dir / "t" / "a" / "b" / "f", "x");
    EXPECT_TRUE(removeJobStorePath(dir / "t", error));
    EXPECT_FALSE(fs::exists(dir / "t"));
}

TEST(AreaRecordCache, ReadsARecordAgainOnlyWhenItChanged) {
    Store s;
    const fs::path area = recoveryAreaPath(s.root);
    auto keep = [&](const std::string& id, const std::string& stage) {
        JobStoreRecord r;
        r.jobId = id;
        r.originalInputName = id + ".txt";
        r.currentStage = stage;
        std::string error;
        // A failed ASSERT leaves only this lambda; the test itself would run on. No folder is made
        // beforehand, so the write has to create it.
        ASSERT_TRUE(writeJobStoreRecord(area / id, r, error)) << error;
    };
    keep("job-1-1", "interrupted");
    keep("job-2-1", "interrupted");
    AreaRecordCache cache;
    // Hides the namespace alias for plain uses of fs, but fs::remove_all below still works,
    // because a name before :: is looked up among namespaces and types only.
    FaultFs fs;
    auto readsOf = [&] {
        // Cleared before each listing so that the count belongs to that listing alone.
        fs.log.clear();
        const auto records = cache.list(area, fs);
        int reads = 0;
        for (const std::string& call : fs.log) reads += call == "readFile" ? 1 : 0;
        return std::make_pair(records, reads);
    };
    auto [first, firstReads] = readsOf();
    EXPECT_EQ(first.size(), 2u);
    // A lower bound, since a first listing may read more than once per job; the later counts are
    // exact.
    EXPECT_GE(firstReads, 2);
    auto [same, sameReads] = readsOf();
    EXPECT_EQ(same.size(), 2u);
    EXPECT_EQ(sameReads, 0) << "nothing changed, nothing read";

    keep("job-2-1", "sale_sent");
    keep("job-3-1", "sale_sent");
    auto [changed, changedReads] = readsOf();
    ASSERT_EQ(changed.size(), 3u);
    // One read for the rewritten job-2-1 and one for the new job-3-1; job-1-1 comes from the
    // cache.
    EXPECT_EQ(changedReads, 2);
    fs::remove_all(area / "job-1-1");
    auto [left, leftReads] = readsOf();
    EXPECT_EQ(left.size(), 2u);
    // A vanished folder drops out of the list without making the cache read the remaining two
    // again.
    EXPECT_EQ(leftReads, 0);
    for (const auto& r : left) EXPECT_NE(r.jobId, "job-1-1");
}

TEST(AreaRecordCache, ARecordRebuiltFromItsPayloadIsWrittenOnceForTheBridge) {
    Store s;
    const fs::path area = recoveryAreaPath(s.root);
    fs::create_directories(area / "job-1-1");
    writeFileBytes(area / "job-1-1" / "a.txt", "S,1,______,_,__;Bread;1.00;1;1;1;0;0;\r\n");
    FaultFs fs;
    auto payloadReads = [&](AreaRecordCache& cache) {
        fs.log.clear();
        const auto records = cache.list(area, fs);
        // EXPECT and not ASSERT, because a lambda that returns a value cannot contain the bare
        // return of ASSERT.
        EXPECT_EQ(records.size(), 1u);
        int reads = 0;
        for (const std::string& call : fs.log) reads += call == "readFile" ? 1 : 0;
        return reads;
    };
    AreaRecordCache view;  // a view's cache writes nothing
    payloadReads(view);
    EXPECT_FALSE(fs::exists(area / "job-1-1" / "job.meta"));

    AreaRecordCache bridge;
    bridge.setWritesRebuiltRecords(true);
    payloadReads(bridge);
    const auto written = readJobStoreRecord(area / "job-1-1");
    // The read above could succeed by rebuilding from the payload, so this check is what shows
    // that job.meta was written.
    ASSERT_TRUE(fs::exists(area / "job-1-1" / "job.meta"));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->originalInputName, "a.txt");
    EXPECT_FALSE(written->inputSha256.empty());
    // The first listing wrote job.meta into the folder itself, and the cache must not take its own
    // write for a change.
    EXPECT_EQ(payloadReads(bridge), 0) << "neither rebuilt nor hashed again";
    AreaRecordCache later;
    later.setWritesRebuiltRecords(true);
    payloadReads(later);
    // A new cache starts with nothing remembered and meets the written record; the hash in it must
    // come through unchanged.
    EXPECT_EQ(readJobStoreRecord(area / "job-1-1")->inputSha256, written->inputSha256);
}

}  // namespace
}  // namespace zlv::core
