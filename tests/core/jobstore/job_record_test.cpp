/*
 * Checks the job record kept in each job folder and the queries made on it: the text format,
 * writing and reading back, the rebuilding of damaged records and the classification of a job
 * against a device verdict. Most JobMeta tests write a record or raw job.meta bytes into a folder
 * under a TempDir, read the folder again and compare fields, while the JobRecordQueries tests
 * build records in memory only. sampleRecord supplies a filled record that tests then alter. Steps
 * inside a test are ordered, because later reads see the files that earlier steps left in the same
 * folder.
 */
#include "core/jobstore/job_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/util/path.h"
#include "tests/core/jobstore/store_test_support.h"
#include "tests/support/test_support.h"

namespace zlv::core {
namespace {

namespace fs = std::filesystem;
using zlv::test::readFileBytes;
using zlv::test::TempDir;
using zlv::test::writeFileBytes;

// The digest of zero bytes is kept apart so that a failed read cannot pass for an empty file.
// Payloads in these tests hold the three bytes "abc", which is why kAbcSha turns up in rebuilt
// records.
constexpr const char* kEmptySha = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr const char* kAbcSha = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Gives a value to each key that formatJobMeta writes, apart from version, which has no field
// here. Nothing is created on disk: a test that wants the reader to find the payload must write
// that file itself.
JobStoreRecord sampleRecord(const fs::path& folder) {
    JobStoreRecord r;
    r.reasonCode = "mev_blocked_72h";
    // Must agree with reasonCode. Only the code is stored and the reader derives the enumeration
    // from it, so a mismatch here would make the round trip compare unequal.
    r.reason = WaitingReason::MevBlocked72h;
    r.originalInputName = "receipt 1.txt";
    r.payloadPath = pathToUtf8(folder / "receipt 1.txt");
    r.claimPath = r.payloadPath;
    r.inputFolder = "C:/in";
    r.jobId = "job-1-1";
    r.deviceResultCode = "-111024";
    r.datecsCommandCode = "48";
    r.slipNumber = "12";
    r.zReportNumber = "7";
    r.intendedPaymentCode = "P";
    r.intendedPaymentCombined = true;
    r.expectedEcc = "DT123456";
    r.createdUtc = "2026-03-14T08:26:53.120Z";
    r.awaitingContinueAfterZ = true;
    r.inputSha256 = kAbcSha;
    r.lifecycleState = JobLifecycleState::ReceiptOpen;
    r.mutationSafety = MutationSafety::MutationMayHaveStarted;
    r.currentStage = "executing";
    r.sourceInputPath = "C:/in/receipt 1.txt";
    // The leading blanks and the second equals sign are deliberate: a value starts right after the
    // first "=" and must come back unchanged.
    r.evidenceRef = "  opaque = text";
    r.claimedUtc = "2026-03-14T08:26:53.120Z";
    return r;
}

// Comparing the formatted text covers all stored keys at once. reason needs its own check because
// the text holds reasonCode only.
void expectSameRecord(const JobStoreRecord& a, const JobStoreRecord& b) {
    EXPECT_EQ(formatJobMeta(a), formatJobMeta(b));
    EXPECT_EQ(a.reason, b.reason);
}

TEST(JobStoreLayout, PathsRootAndJobIds) {
    EXPECT_EQ(workAreaPath("r"), fs::path("r") / "work");
    EXPECT_EQ(recoveryAreaPath("r"), fs::path("r") / "recovery");
    EXPECT_EQ(jobMetaPath("j"), fs::path("j") / "job.meta");
    // A configured root wins. Without one the root is the parent of the input folder, so "a/in"
    // gives "a"; a bare "in" has no parent and serves as the root itself.
    EXPECT_EQ(resolveJobStoreRoot("configured", fs::path("a") / "in"), fs::path("configured"));
    EXPECT_EQ(resolveJobStoreRoot({}, fs::path("a") / "in"), fs::path("a"));
    EXPECT_EQ(resolveJobStoreRoot({}, fs::path("in")), fs::path("in"));

    EXPECT_TRUE(isSafeJobId("job-1773476813120-1"));
    // 96 characters is the longest id accepted; the list below starts its refusals at 97.
    EXPECT_TRUE(isSafeJobId(std::string(96, 'a')));
    EXPECT_TRUE(isSafeJobId("a.b_c-D9"));
    // An id doubles as a folder name, so separators, colons, blanks and non-ASCII bytes are
    // refused. Dots are fine inside an id, but "." and ".." alone would name the folder itself or
    // its parent.
    for (const std::string& bad :
         {std::string(), std::string(97, 'a'), std::string("."), std::string(".."), std::string("a/b"),
          std::string("a\\b"), std::string("a b"), std::string("\xD0\xB6"), std::string("a:b")}) {
        EXPECT_FALSE(isSafeJobId(bad)) << bad;
    }

    EXPECT_TRUE(isJobMetaFileName("job.meta"));
    // The writer's temporary files count as record files, which keeps a leftover one from being
    // taken for the payload. The near misses below share the prefix or the suffix but must not
    // match.
    EXPECT_TRUE(isJobMetaFileName("job.meta.zlv-12-3.tmp"));
    EXPECT_FALSE(isJobMetaFileName("job.meta.bak"));
    EXPECT_FALSE(isJobMetaFileName("job.metadata.tmp"));
    EXPECT_FALSE(isJobMetaFileName("receipt.txt"));
}

TEST(JobMeta, FormatIsTheFixedKeyOrderWithLfEnds) {
    TempDir dir;
    JobStoreRecord r = sampleRecord(dir.path());
    // Fixed short paths replace the ones under the temporary folder, so the expected text can be
    // spelled out byte for byte.
    r.payloadPath = "P";
    r.claimPath = "C";
    const std::string expected =
        "version=2\nreasonCode=mev_blocked_72h\noriginalInputName=receipt 1.txt\nclaimPath=C\ninputFolder=C:/in\n"
        "jobId=job-1-1\ndeviceResultCode=-111024\ndatecsCommandCode=48\nslipNumber=12\nzReportNumber=7\n"
        "intendedPaymentCode=P\nintendedPaymentCombined=true\nexpectedEcc=DT123456\n"
        "createdUtc=2026-03-14T08:26:53.120Z\nawaitingContinueAfterZ=true\ninputSha256=" +
        std::string(kAbcSha) +
        "\nlifecycleState=receipt_open\nmutationSafety=mutation_may_have_started\ncurrentStage=executing\n"
        "sourceInputPath=C:/in/receipt 1.txt\nevidenceRef=  opaque = text\npayloadPath=P\n"
        "claimedUtc=2026-03-14T08:26:53.120Z\n";
    EXPECT_EQ(formatJobMeta(r), expected);

    // Out-of-range enumerations are written as their defaults.
    r.lifecycleState = static_cast<JobLifecycleState>(42);
    // 42 and -1 lie above and below the real values, so both directions of a bad cast are covered.
    r.mutationSafety = static_cast<MutationSafety>(-1);
    const std::string text = formatJobMeta(r);
    // The line breaks on both sides make the match cover a whole line, so a longer word or another
    // key ending the same way cannot satisfy it.
    EXPECT_NE(text.find("\nlifecycleState=unverified\n"), std::string::npos);
    EXPECT_NE(text.find("\nmutationSafety=unknown\n"), std::string::npos);
}

TEST(JobMeta, WriteThenReadGivesTheSameRecordAndNonAsciiNamesSurvive) {
    TempDir dir;
    // This folder does not exist yet; writeJobStoreRecord has to create it, since the payload is
    // written only after the record.
    const fs::path job = dir / "job-1-1";
    JobStoreRecord r = sampleRecord(job);
    r.originalInputName = "\xD1\x87\xD0\xB5\xD0\xBA 1.txt";  // Cyrillic
    // The UTF-8 name goes through utf8ToPath because building a path straight from narrow bytes
    // uses the platform's own encoding, which on Windows need not be UTF-8.
    r.payloadPath = pathToUtf8(job / utf8ToPath(r.originalInputName));
    r.claimPath = r.payloadPath;
    std::string error;
    ASSERT_TRUE(writeJobStoreRecord(job, r, error)) << error;
    // The payload has to exist before the read, because the reader looks at the folder as well as
    // at the record.
    writeFileBytes(utf8ToPath(r.payloadPath), "abc");
    const auto back = readJobStoreRecord(job);
    ASSERT_TRUE(back.has_value());
    expectSameRecord(*back, r);

    // reason follows reasonCode; an empty jobId becomes the folder's name.
    r.jobId.clear();
    // Contradicts reasonCode on purpose. The code still says mev_blocked_72h, so the record read
    // back must carry MevBlocked72h and the value set here must vanish.
    r.reason = WaitingReason::NapEmptyData;
    ASSERT_TRUE(writeJobStoreRecord(job, r, error)) << error;
    const auto again = readJobStoreRecord(job);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->jobId, "job-1-1");
    EXPECT_EQ(again->reason, WaitingReason::MevBlocked72h);
}

TEST(JobMeta, WriterRefusesLineBreaksAndKeepsTheOldRecord) {
    TempDir dir;
    const fs::path job = dir / "j";
    JobStoreRecord r = sampleRecord(job);
    std::string error;
    ASSERT_TRUE(writeJobStoreRecord(job, r, error));
    const std::string before = readFileBytes(jobMetaPath(job));
    // Values are stored unescaped, one key to a line, and a later key wins. If the first value
    // were written, its second half would be read as a real lifecycleState line and mark the job
    // resolved. A lone carriage return is refused as well.
    for (const std::string bad : {"a\nlifecycleState=resolved", "a\rb"}) {
        JobStoreRecord injected = r;
        injected.originalInputName = bad;
        EXPECT_FALSE(writeJobStoreRecord(job, injected, error));
        EXPECT_EQ(error, "job record value holds a line break: originalInputName");
        // A refusal must leave the stored bytes untouched, so the check has to come before the old
        // record is replaced.
        EXPECT_EQ(readFileBytes(jobMetaPath(job)), before);
    }
    JobStoreRecord evidence = r;
    evidence.evidenceRef = "x\n";
    // Names the key whose value cannot be stored, even when the break is the last character. An
    // empty answer means that the whole record can be written.
    EXPECT_EQ(jobMetaUnstorableKey(evidence), "evidenceRef");
    EXPECT_EQ(jobMetaUnstorableKey(r), "");
}

TEST(JobMeta, ReaderIsTolerant) {
    TempDir dir;
    const fs::path job = dir / "job-7";
    fs::create_directories(job);
    writeFileBytes(job / "a.txt", "abc");
    // CR LF, blanks around lines, no version line, unknown keys and words,
    // a blank before "=", a later key winning, flags written "1".
    writeFileBytes(jobMetaPath(job),
                   "  reasonCode=claimed   \r\n"
                   "originalInputName=a.txt\r\n"
                   "unknownKey=whatever\r\n"
                   "no equals sign here\r\n"
                   "\r\n"
                   "slipNumber =9\r\n"
                   "zReportNumber=  5  \r\n"
                   "lifecycleState=Receipt_Open\r\n"
                   "mutationSafety=perhaps\r\n"
                   "awaitingContinueAfterZ=1\r\n"
                   "intendedPaymentCombined=yes\r\n"
                   "currentStage=first\r\n"
                   "currentStage=second\r\n"
                   "version=99\r\n");
    // Neither the missing version line nor the late version=99 makes the reader give up; lines it
    // cannot use are passed over and the rest still count.
    const auto r = readJobStoreRecord(job);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->reasonCode, "claimed");
    // "claimed" is no known reason word, so it falls back to ZReportRequired. That reason alone is
    // therefore no proof that the device asked for a Z report.
    EXPECT_EQ(r->reason, WaitingReason::ZReportRequired);
    EXPECT_EQ(r->jobId, "job-7");
    // Blanks are not trimmed around the equals sign: "slipNumber " with its blank is a different
    // key, so the 9 is dropped.
    EXPECT_EQ(r->slipNumber, "");
    // Only the ends of the line are trimmed. "zReportNumber=  5  " loses its trailing blanks,
    // while the two after the equals sign belong to the value.
    EXPECT_EQ(r->zReportNumber, "  5");
    // State words are matched with their exact case, so "Receipt_Open" is unknown and gives the
    // cautious default rather than an open receipt.
    EXPECT_EQ(r->lifecycleState, JobLifecycleState::Unverified);
    EXPECT_EQ(r->mutationSafety, MutationSafety::Unknown);
    EXPECT_TRUE(r->awaitingContinueAfterZ);
    // "1" counts as true for the flag above, but "yes" does not.
    EXPECT_FALSE(r->intendedPaymentCombined);
    EXPECT_EQ(r->currentStage, "second");
    // With no paths in the record, the payload is located in the job folder and the claim path
    // takes the same value.
    EXPECT_EQ(r->payloadPath, pathToUtf8(job / "a.txt"));
    EXPECT_EQ(r->claimPath, r->payloadPath);
}

TEST(JobMeta, RecordWithoutNamesIsSetAsideAndPayloadAloneIsRebuilt) {
    TempDir dir;
    const fs::path onlyMeta = dir / "job-a";
    fs::create_directories(onlyMeta);
    // This record has a job id but neither a file name nor a path, and the folder holds no
    // payload, so nothing is left to rebuild from.
    writeFileBytes(jobMetaPath(onlyMeta), "version=2\nreasonCode=claimed\njobId=job-a\n");
    // Set aside, and kept as a job without its file whose outcome is unknown.
    for (int look = 0; look < 2; ++look) {
        // The second look must give the same answer as the first and must not overwrite the
        // damaged bytes already set aside.
        const auto r = readJobStoreRecord(onlyMeta);
        ASSERT_TRUE(r.has_value()) << look;
        EXPECT_EQ(r->reasonCode, "record_damaged");
        EXPECT_EQ(r->mutationSafety, MutationSafety::Unknown);
        EXPECT_TRUE(r->payloadPath.empty() && r->claimPath.empty() && r->originalInputName.empty());
        EXPECT_EQ(readFileBytes(onlyMeta / "job.meta.damaged"), "version=2\nreasonCode=claimed\njobId=job-a\n");
    }

    const fs::path onlyPayload = dir / "job-b";
    fs::create_directories(onlyPayload);
    writeFileBytes(onlyPayload / "r.txt", "abc");
    // Missing, empty, or torn by a power loss after an unflushed write (zeros,
    // or lines that name no job): rebuilt from the payload.
    // A rebuilt record never carries a refusal: its outcome was never
    // recorded (or its record could not be trusted).
    const std::pair<std::string, const char*> cases[] = {{"-", "interrupted"},
                                                         {"", "interrupted"},
                                                         {std::string(40, '\0'), "record_damaged"},
                                                         {"version=2\nreasonCode=claimed\n", "record_damaged"}};
    // A dash means that no record is written at all. That case has to come first, since the passes
    // share one folder and a later one could find a job.meta left by its predecessor.
    for (const auto& [meta, reasonCode] : cases) {
        if (meta != "-") writeFileBytes(jobMetaPath(onlyPayload), meta);
        const auto r = readJobStoreRecord(onlyPayload);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->jobId, "job-b");
        // A missing or empty record only shows that the work was interrupted. Forty zero bytes, or
        // lines naming no job, show damage, and then even a readable reasonCode=claimed is not
        // believed.
        EXPECT_EQ(r->reasonCode, reasonCode);
        EXPECT_EQ(r->mutationSafety, MutationSafety::Unknown);
        // With unknown safety the job must not look like one that certainly printed nothing, or it
        // could be taken for fit to run again.
        EXPECT_FALSE(provesNothingPrinted(*r));
        EXPECT_EQ(r->lifecycleState, JobLifecycleState::Unverified);
        EXPECT_EQ(r->originalInputName, "r.txt");
        EXPECT_EQ(r->payloadPath, pathToUtf8(onlyPayload / "r.txt"));
        EXPECT_EQ(r->claimPath, r->payloadPath);
        // None of the four inputs holds a digest, so this one can only come from hashing the
        // payload itself.
        EXPECT_EQ(r->inputSha256, kAbcSha);
    }

    const fs::path empty = dir / "job-c";
    fs::create_directories(empty);
    // With neither a record nor a payload there is no job, unlike job-a above, whose record alone
    // is enough to keep it listed.
    EXPECT_FALSE(readJobStoreRecord(empty).has_value());
}

TEST(JobMeta, OrphanedTemporaryRecordIsNeverThePayload) {
    TempDir dir;
    const fs::path job = dir / "job-t";
    fs::create_directories(job);
    // Only the writer's leftover and the payload: the payload is found.
    writeFileBytes(job / "job.meta.zlv-77-1.tmp", "version=2\noriginalInputName=ghost\n");
    // In a listing by name the temporary file comes before z.txt, so code that simply took the
    // first file would pick the wrong one.
    writeFileBytes(job / "z.txt", "abc");
    auto r = readJobStoreRecord(job);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->originalInputName, "z.txt");

    // A record without payloadPath looks for a payload the same way.
    writeFileBytes(jobMetaPath(job), "reasonCode=claimed\njobId=job-t\nclaimPath=elsewhere\n");
    r = readJobStoreRecord(job);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->payloadPath, pathToUtf8(job / "z.txt"));
    EXPECT_EQ(r->originalInputName, "z.txt");
    // A claim path that is present is returned as written here; it is filled from the payload only
    // when the record has none.
    EXPECT_EQ(r->claimPath, "elsewhere");

    // Without a payload the claim path is what a clean-up would move: one
    // outside the folder that is no legacy claim file is never followed; the
    // job stays without its file, its outcome unknown.
    fs::remove(job / "z.txt");
    std::string note;
    // The record is the same as in the last read and only the payload is gone. That alone turns
    // "elsewhere" from a value passed through into a reason to set the record aside.
    r = readJobStoreRecord(job, note);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->claimPath.empty() && r->payloadPath.empty());
    EXPECT_EQ(r->reasonCode, "record_damaged");
    EXPECT_EQ(note, "damaged job record kept as job.meta.damaged");
    EXPECT_TRUE(fs::exists(job / "job.meta.damaged"));
}

TEST(JobMeta, PayloadPathIsRepairedAfterTheFolderMoved) {
    TempDir dir;
    const fs::path work = dir / "work" / "job-m";
    const fs::path recovery = dir / "recovery" / "job-m";
    JobStoreRecord r = sampleRecord(work);
    r.jobId = "job-m";
    std::string error;
    ASSERT_TRUE(writeJobStoreRecord(work, r, error));
    writeFileBytes(work / "receipt 1.txt", "abc");
    // rename does not create missing parents, so the recovery area has to exist first.
    fs::create_directories(recovery.parent_path());
    fs::rename(work, recovery);
    const auto back = readJobStoreRecord(recovery);
    ASSERT_TRUE(back.has_value());
    // The stored path still points into the work folder, which no longer exists. The reader must
    // find the same file in the folder it was given, and the claim path has to follow.
    EXPECT_EQ(back->payloadPath, pathToUtf8(recovery / "receipt 1.txt"));
    EXPECT_EQ(back->claimPath, back->payloadPath);

    // Beside its payload a record's claim path names the same job file: one
    // outside the job folder makes the record damaged (its reason is not
    // believed), whatever it says.
    for (const std::string& claim :
         {pathToUtf8(dir / "in" / "receipt 1.txt.zlv.processing"), pathToUtf8(dir / "elsewhere" / "receipt 1.txt")}) {
        r.claimPath = claim;
        // Together with the next line this makes the record claim a refusal with nothing printed,
        // the claim that would do most harm if a damaged record were believed.
        r.reasonCode = "z_report_required";
        r.mutationSafety = MutationSafety::NoMutationOccurred;
        // The writer accepts a foreign claim path; the judgement is made on reading.
        ASSERT_TRUE(writeJobStoreRecord(recovery, r, error));
        std::string note;
        const auto kept = readJobStoreRecord(recovery, note);
        ASSERT_TRUE(kept.has_value()) << claim;
        EXPECT_EQ(kept->reasonCode, kReasonRecordDamaged) << claim;
        EXPECT_EQ(kept->payloadPath, pathToUtf8(recovery / "receipt 1.txt")) << claim;
        EXPECT_EQ(kept->claimPath, kept->payloadPath) << claim;
        EXPECT_FALSE(provesNothingPrinted(*kept)) << claim;
        // Searched for rather than compared whole, so the note may hold other text beside this
        // message.
        EXPECT_NE(note.find("damaged job record kept as job.meta.damaged"), std::string::npos) << note;
    }
}

TEST(JobMeta, Sha256OfFile) {
    TempDir dir;
    std::string hex;
    std::string error;
    writeFileBytes(dir / "empty", "");
    ASSERT_TRUE(sha256OfFile(dir / "empty", hex, error));
    EXPECT_EQ(hex, kEmptySha);
    writeFileBytes(dir / "abc", "abc");
    ASSERT_TRUE(sha256OfFile(dir / "abc", hex, error));
    EXPECT_EQ(hex, kAbcSha);
    EXPECT_FALSE(sha256OfFile(dir / "missing", hex, error));
    EXPECT_EQ(error, "payload is not a regular file");
    // A folder gives the same message as a missing file: the test is for a regular file, not for
    // mere existence.
    EXPECT_FALSE(sha256OfFile(dir.path(), hex, error));
    EXPECT_EQ(error, "payload is not a regular file");

    // A regular file whose read fails has no digest (not the empty input's).
    zlv::test::FaultFs faulty;
    faulty.failAt = 1;  // the read
    // Cleared because it still holds the message of the previous failure; the text found below
    // must come from this call.
    error.clear();
    EXPECT_FALSE(sha256OfFile(dir / "abc", hex, error, faulty));
    EXPECT_NE(error.find("payload cannot be read: "), std::string::npos) << error;
}

TEST(JobRecordQueries, ReasonsAndWords) {
    EXPECT_EQ(waitingReasonFromText("ambiguous_post_mutation"), WaitingReason::AmbiguousPostMutation);
    EXPECT_EQ(waitingReasonFromText("nap_empty_data"), WaitingReason::NapEmptyData);
    // Reason words are matched with their exact case too; unknown and empty words all end at
    // ZReportRequired.
    EXPECT_EQ(waitingReasonFromText("MEV_BLOCKED_72H"), WaitingReason::ZReportRequired);
    EXPECT_EQ(waitingReasonFromText("claimed"), WaitingReason::ZReportRequired);
    EXPECT_EQ(waitingReasonFromText(""), WaitingReason::ZReportRequired);
    // Indexed by the numeric value of WaitingReason, so inserting or reordering enumerators shifts
    // the meaning of the entries. Values 2, 3, 4, 5 and 7 are those where the device may have
    // changed something.
    const bool expected[] = {false, false, true, true, true, true, false, true, false};
    for (int v = 0; v <= 8; ++v) {
        EXPECT_EQ(mutationMayHaveHappened(static_cast<WaitingReason>(v)), expected[v]) << v;
    }
}

TEST(JobRecordQueries, UnstartedClaimAndOpenedReceipt) {
    JobStoreRecord r;
    r.reasonCode = "claimed";
    EXPECT_TRUE(isUnstartedClaim(r));
    for (const char* code : {"", "interrupted", "legacy_stale_claim"}) {
        r.reasonCode = code;
        EXPECT_TRUE(isUnstartedClaim(r)) << code;
    }
    r.reasonCode = "z_report_required";
    EXPECT_FALSE(isUnstartedClaim(r));
    r.reasonCode = "claimed";
    // The reason code is "claimed" again, so the recorded command alone ends the unstarted state.
    r.datecsCommandCode = "48";
    EXPECT_FALSE(isUnstartedClaim(r));

    // The baseline that satisfies each condition of mayHaveOpenedReceipt. The cases below change
    // one field apiece, so a failure points at the condition that was lost.
    JobStoreRecord opened;
    opened.reasonCode = "failure_after_possible_open_receipt";
    opened.reason = WaitingReason::FailureAfterPossibleOpenReceipt;
    opened.mutationSafety = MutationSafety::MutationMayHaveStarted;
    opened.datecsCommandCode = "48";
    opened.currentStage = "executing";
    EXPECT_TRUE(mayHaveOpenedReceipt(opened));
    EXPECT_TRUE(receiptClosedMeansIncomplete(opened));

    struct Case {
        const char* what;
        void (*change)(JobStoreRecord&);
    };
    const Case notOpened[] = {
        {"ambiguous reason", [](JobStoreRecord& x) { x.reason = WaitingReason::AmbiguousPostMutation; }},
        {"still working", [](JobStoreRecord& x) { x.reason = WaitingReason::IndeterminateDeviceStillWorking; }},
        {"later mutation", [](JobStoreRecord& x) { x.mutationSafety = MutationSafety::AmbiguousAfterLaterMutation; }},
        {"unknown safety", [](JobStoreRecord& x) { x.mutationSafety = MutationSafety::Unknown; }},
        {"claimed code", [](JobStoreRecord& x) { x.reasonCode = "claimed"; }},
        {"claimed stage", [](JobStoreRecord& x) { x.currentStage = "claimed"; }},
        {"interrupted stage", [](JobStoreRecord& x) { x.currentStage = "interrupted"; }},
        {"no command", [](JobStoreRecord& x) { x.datecsCommandCode.clear(); }},
        {"other command", [](JobStoreRecord& x) { x.datecsCommandCode = " 49"; }},
    };
    for (const auto& c : notOpened) {
        // A fresh copy for each case keeps the changes from piling up and hiding one another.
        JobStoreRecord x = opened;
        c.change(x);
        EXPECT_FALSE(mayHaveOpenedReceipt(x)) << c.what;
    }
    JobStoreRecord mev = opened;
    // Only the text changes while reason stays as it was, so the exclusion of this block has to
    // work from reasonCode.
    mev.reasonCode = "mev_blocked_72h";
    EXPECT_FALSE(receiptClosedMeansIncomplete(mev));

    // Damaged command texts give no number and never pass for 48.
    JobStoreRecord letters = opened;
    // The long run of nines does not fit a 32-bit int, and a bare sign or blank has no digits. All
    // must give no number instead of an exception, also inside classifyForDevice.
    for (const char* bad : {"forty-eight", "abc", "99999999999", "-", "+", " "}) {
        letters.datecsCommandCode = bad;
        EXPECT_EQ(datecsCommandNumber(letters), std::nullopt) << bad;
        EXPECT_FALSE(mayHaveOpenedReceipt(letters)) << bad;
        EXPECT_NO_THROW(classifyForDevice(letters, "DT1", PreservedReceiptVerdict::NoOpenReceipt)) << bad;
    }
    // Leading blanks and a plus sign are skipped and reading stops at the first character that is
    // no digit, so this gives 48.
    letters.datecsCommandCode = "  +48abc";
    EXPECT_EQ(datecsCommandNumber(letters), 48);
    letters.datecsCommandCode = "-5";
    EXPECT_EQ(datecsCommandNumber(letters), -5);
}

TEST(JobRecordQueries, ClassifyForDeviceTable) {
    JobStoreRecord mine;
    mine.expectedEcc = "E1";
    mine.lifecycleState = JobLifecycleState::Unverified;
    JobStoreRecord opened = mine;
    opened.reasonCode = "failure_after_possible_open_receipt";
    opened.reason = WaitingReason::FailureAfterPossibleOpenReceipt;
    opened.mutationSafety = MutationSafety::MutationMayHaveStarted;
    opened.datecsCommandCode = "48";
    opened.currentStage = "executing";
    // Keeps command 48 and the executing stage from opened, so only the reason separates the two
    // outcomes when the device reports no open receipt.
    JobStoreRecord mev = opened;
    mev.reason = WaitingReason::MevBlocked72h;
    mev.reasonCode = "mev_blocked_72h";
    JobStoreRecord active = mine;
    active.lifecycleState = JobLifecycleState::ActiveWork;
    JobStoreRecord open = mine;
    open.lifecycleState = JobLifecycleState::ReceiptOpen;
    JobStoreRecord unreachable = mine;
    unreachable.lifecycleState = JobLifecycleState::DeviceUnreachable;
    JobStoreRecord resolved = mine;
    resolved.lifecycleState = JobLifecycleState::Resolved;
    // Same state as open but bound to E2, so a verdict obtained from register E1 says nothing
    // about it.
    JobStoreRecord foreignOpen = open;
    foreignOpen.expectedEcc = "E2";
    // Refused at its opening for a due Z report, as the bridge keeps it.
    JobStoreRecord zRefused = mine;
    zRefused.reason = WaitingReason::ZReportRequired;
    zRefused.reasonCode = "z_report_required";
    zRefused.currentStage = "z_report_required";
    zRefused.mutationSafety = MutationSafety::NoMutationOccurred;
    zRefused.datecsCommandCode = "48";

    using S = JobLifecycleState;
    using V = PreservedReceiptVerdict;
    struct Case {
        const char* what;
        const JobStoreRecord* record;
        const char* ecc;
        PreservedReceiptVerdict verdict;
        S state;
        bool closedIncomplete, openHere, unresolved;
    };
    // DeviceMismatch keeps the recorded state, except that active work drops to Unverified.
    // NotChecked and Undetermined give Unverified even over a recorded open receipt. A record of
    // another register, or a resolved one, keeps its state under ReceiptOpen and never reports the
    // receipt as its own. Only the row for a receipt that may have opened and is now closed sets
    // closedIncomplete, and it leaves the job no longer unresolved.
    const Case cases[] = {
        {"open receipt", &mine, "E1", V::ReceiptOpen, S::ReceiptOpen, false, true, true},
        {"closed, may have opened", &opened, "E1", V::NoOpenReceipt, S::ReceiptClosedIncomplete, true, false, false},
        {"closed, mev block", &mev, "E1", V::NoOpenReceipt, S::ClosedOutcomeUnknown, false, false, true},
        {"closed, refused for the Z report", &zRefused, "E1", V::NoOpenReceipt, S::ClosedOutcomeUnknown, false, false,
         true},
        {"closed, nothing opened", &mine, "E1", V::NoOpenReceipt, S::ClosedOutcomeUnknown, false, false, true},
        {"keep, active work", &active, "E1", V::DeviceMismatch, S::Unverified, false, false, true},
        {"keep, receipt open", &open, "E1", V::DeviceMismatch, S::ReceiptOpen, false, true, true},
        {"keep, other state", &unreachable, "E1", V::DeviceMismatch, S::DeviceUnreachable, false, false, true},
        {"unreachable", &mine, "E1", V::IdentityUnavailable, S::DeviceUnreachable, false, false, true},
        {"verdict 0", &open, "E1", V::NotChecked, S::Unverified, false, false, true},
        {"verdict 3", &open, "E1", V::Undetermined, S::Unverified, false, false, true},
        {"empty ecc, verdict 0", &open, "", V::NotChecked, S::Unverified, false, false, true},
        {"other register", &foreignOpen, "E1", V::ReceiptOpen, S::ReceiptOpen, false, false, true},
        {"resolved never matches", &resolved, "E1", V::ReceiptOpen, S::Resolved, false, false, false},
        {"resolved, verdict 0", &resolved, "E1", V::NotChecked, S::Unverified, false, false, true},
    };
    for (const auto& c : cases) {
        const RecoveryClassification got = classifyForDevice(*c.record, c.ecc, c.verdict);
        EXPECT_EQ(got.state, c.state) << c.what;
        EXPECT_EQ(got.closedReceiptIncomplete, c.closedIncomplete) << c.what;
        EXPECT_EQ(got.openReceiptHere, c.openHere) << c.what;
        EXPECT_EQ(got.unresolved, c.unresolved) << c.what;
    }
    // An empty register id matches nothing, whether it is missing from the caller here or from the
    // record at the end of this test.
    EXPECT_FALSE(matchesDevice(mine, ""));

    // Only a record that proves nothing was sent that could print goes back
    // on the road after the Z report.
    EXPECT_TRUE(refusedForDueZReport(zRefused));
    JobStoreRecord rerunStarted = zRefused;  // a re-run began, then the process died
    rerunStarted.mutationSafety = MutationSafety::MutationMayHaveStarted;
    rerunStarted.currentStage = std::string(kStageFiscalCommandAboutToBeSent);
    JobStoreRecord atSale = zRefused;
    // Command 48 is the opening of the receipt. A refusal at any other command, here 49, does not
    // show that the job stopped before its receipt was opened.
    atSale.datecsCommandCode = "49";
    JobStoreRecord noCommand = zRefused;
    noCommand.datecsCommandCode.clear();
    JobStoreRecord unknownSafety = zRefused;
    unknownSafety.mutationSafety = MutationSafety::Unknown;
    JobStoreRecord claimOnly;  // the record's defaults name the Z reason
    // The first three differ from zRefused only in safety, stage or command, while claimOnly has
    // nothing but defaults and the last two carry other reasons. Each must be kept from running
    // again after the Z report.
    for (const JobStoreRecord* r : {&rerunStarted, &atSale, &noCommand, &unknownSafety, &claimOnly, &mev, &opened}) {
        EXPECT_FALSE(refusedForDueZReport(*r)) << r->reasonCode << " " << r->datecsCommandCode;
    }
    JobStoreRecord noEcc;
    EXPECT_FALSE(matchesDevice(noEcc, "E1"));
}

}  // namespace
}  // namespace zlv::core
