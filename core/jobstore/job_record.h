#pragma once
// The job store's layout and its per-job record "job.meta".
//
// root/work/<job id>/      jobs claimed and being processed
// root/recovery/<job id>/  jobs kept for the operator or a later run
// each job folder holds the claimed job file under its original name and
// "job.meta" (key=value lines, LF ends, "version=2" first).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/jobstore/job_store_fs.h"

namespace zlv::core {

enum class JobStoreArea { Work, Recovery };

enum class WaitingReason : std::int32_t {
    ZReportRequired = 1,
    AmbiguousPostMutation = 2,
    IndeterminateDeviceStillWorking = 3,
    DeviceRefusedNoErrorCode = 4,
    FailureAfterPossibleOpenReceipt = 5,
    MevBlocked72h = 6,
    NapEmptyData = 7,
};

enum class JobLifecycleState : std::int32_t {
    ActiveWork = 0,
    Unverified = 1,
    DeviceUnreachable = 2,
    ReceiptOpen = 3,
    ReceiptClosedIncomplete = 4,
    ClosedOutcomeUnknown = 5,
    AbandonedToError = 6,
    Resolved = 7,
};

enum class MutationSafety : std::int32_t {
    Unknown = 0,
    NoMutationOccurred = 1,
    MutationMayHaveStarted = 2,
    AmbiguousAfterLaterMutation = 3,
};

// The fields shared with the waiting-job sidecar, and what the record says
// the register may have done (never read from the sidecar: a job known only
// from it has an unknown outcome). Texts are UTF-8; paths are stored as
// UTF-8 texts.
struct WaitingJobState {
    WaitingReason reason = WaitingReason::ZReportRequired;
    std::string reasonCode = "z_report_required";
    std::string originalInputName;
    std::string claimPath;
    std::string inputFolder;
    std::string jobId;
    std::string deviceResultCode;
    std::string datecsCommandCode;
    std::string slipNumber;
    std::string zReportNumber;
    std::string intendedPaymentCode;
    bool intendedPaymentCombined = false;
    std::string expectedEcc;
    std::string createdUtc;
    bool awaitingContinueAfterZ = false;
    MutationSafety mutationSafety = MutationSafety::Unknown;
};

struct JobStoreRecord : WaitingJobState {
    std::string inputSha256;
    JobLifecycleState lifecycleState = JobLifecycleState::Unverified;
    std::string currentStage;
    std::string sourceInputPath;
    // Where the job's file goes: written just before it leaves the store for
    // the archive or error folder, so that a run stopped between that move
    // and the removal of the job's folder is settled by the next start.
    std::string evidenceRef;
    std::string payloadPath;
    std::string claimedUtc;
};

// Something in a store area that the store did not make or cannot use as a
// job: it is left as it is, never moved or deleted, and reported.
struct JobStoreProblem {
    std::filesystem::path path;
    std::string message;
    // The entry is a job whose "job.meta" was set aside as damaged: the job
    // stays (at path) with a record rebuilt from its job file.
    bool recordRebuilt = false;
};

// What a read-only receipt check of the connected register means for one
// record (classifyForDevice).
struct RecoveryClassification {
    JobLifecycleState state = JobLifecycleState::Unverified;
    bool closedReceiptIncomplete = false;
    bool openReceiptHere = false;
    bool unresolved = true;
};

// The verdict of a read-only receipt check of a preserved job. NotChecked:
// none has run yet. NoOpenReceipt is proven only when the job's expected ECC
// was known and matched; NoOpenReceiptOnConnected: the job names no
// register, and the connected one answered that no document is open on it.
// classifyForDevice tells ReceiptOpen, NoOpenReceipt, DeviceMismatch (the
// state is kept) and IdentityUnavailable apart; any other verdict is handled
// like NotChecked.
enum class PreservedReceiptVerdict : std::int32_t {
    NotChecked = 0,
    ReceiptOpen = 1,
    NoOpenReceipt = 2,
    Undetermined = 3,
    DeviceMismatch = 4,
    IdentityUnavailable = 5,
    NoOpenReceiptOnConnected = 6,
};

inline constexpr std::string_view kJobMetaFileName = "job.meta";
// A "job.meta" that could not be used is kept under this name (with "-2",
// "-3", ... when taken) beside the record rebuilt from the payload.
inline constexpr std::string_view kDamagedJobMetaFileName = "job.meta.damaged";
// The stage written just before the first command that may change the
// register: from here on the job may have printed.
inline constexpr std::string_view kStageFiscalCommandAboutToBeSent = "fiscal_command_about_to_be_sent";
// The stage and reason code of a job just claimed, before it ran.
inline constexpr std::string_view kStageClaimed = "claimed";
// The stage of a job the start-up pass found claimed and unfinished.
inline constexpr std::string_view kStageInterrupted = "interrupted";
// The stage of a record rebuilt from the payload after its "job.meta" was
// found damaged: nothing is known of what the job did.
inline constexpr std::string_view kStageRecordDamaged = "record_damaged";
// The stage of a job whose file is neither in its job folder nor where the
// record written before its move says it went (evidenceRef): it stays for
// the operator.
inline constexpr std::string_view kStageJobFileMissing = "job_file_missing";
// The stage of a printed job.
inline constexpr std::string_view kStageFiscalConfirmed = "fiscal_confirmed";
// The reason codes of a record that holds no outcome. A record rebuilt from
// the payload alone (no "job.meta", or an empty one) or a job the start-up
// pass found still claimed says "interrupted"; one rebuilt because its
// "job.meta" could not be trusted says "record_damaged". Neither is a
// refusal: waitingReasonFromText maps them like "claimed".
inline constexpr std::string_view kReasonInterrupted = "interrupted";
// The reason code and stage of a job about to go back to the input folder
// because nothing was sent for it (the register refused it first, or the
// connection failed before any fiscal command): it printed nothing.
inline constexpr std::string_view kReasonPutBackNotSent = "put_back_not_sent";
inline constexpr std::string_view kReasonRecordDamaged = "record_damaged";

// The configured root when not empty; else the parent of the folder's
// lexically normal form ("." and ".." resolved, no trailing separator) when
// it has a non-empty one different from the folder; else the folder.
std::filesystem::path resolveJobStoreRoot(const std::filesystem::path& configuredRoot,
                                          const std::filesystem::path& folder);
std::filesystem::path workAreaPath(const std::filesystem::path& root);
std::filesystem::path recoveryAreaPath(const std::filesystem::path& root);
std::filesystem::path jobMetaPath(const std::filesystem::path& jobFolder);

// 1 to 96 characters of A-Z, a-z, 0-9, "-", "." and "_", and not "." or "..".
bool isSafeJobId(std::string_view id);
// The form makeJobId gives: "job-", 1 to 19 digits, "-", 1 to 10 digits.
// Only folders so named are ever taken for the store's own jobs.
bool isStoreJobId(std::string_view id);
// "job.meta", "job.meta." ... ".tmp" (an atomic write under way), or a kept
// damaged record ("job.meta.damaged", "job.meta.damaged-N"): never payload.
bool isJobMetaFileName(std::string_view fileName);

// All bytes of the file; empty when it cannot be read.
std::string readWholeFile(const std::filesystem::path& path, JobStoreFileSystem& fs = jobStoreFileSystem());
// SHA-256 of the file as 64 lower-case hex digits.
bool sha256OfFile(const std::filesystem::path& path, std::string& hex, std::string& error,
                  JobStoreFileSystem& fs = jobStoreFileSystem());

std::string_view waitingReasonText(WaitingReason reason);
WaitingReason waitingReasonFromText(std::string_view text);
bool mutationMayHaveHappened(WaitingReason reason);
std::string_view lifecycleStateWord(JobLifecycleState state);
std::string_view mutationSafetyWord(MutationSafety safety);

// "version=2" and the 22 key=value lines, LF after each.
std::string formatJobMeta(const JobStoreRecord& record);
// A record value that cannot be stored: it holds CR or LF and would break
// the line-oriented format (or add keys to it). Empty when all are fine,
// else the name of the first offending key.
std::string jobMetaUnstorableKey(const JobStoreRecord& record);

// Creates the folder (and parents) and writes "job.meta" atomically. Refuses
// a record with a line break in any value. The old "job.meta" stays whole
// on failure.
bool writeJobStoreRecord(const std::filesystem::path& jobFolder, const JobStoreRecord& record, std::string& error,
                         JobStoreFileSystem& fs = jobStoreFileSystem());
// The same write without waiting for the disk: for a record whose loss in a
// crash the store recovers from safely (the reader rebuilds a missing, empty
// or unreadable record from the payload, or finds the record before it),
// so that the job's flushes are only those its file needs.
bool writeJobStoreRecordUnflushed(const std::filesystem::path& jobFolder, const JobStoreRecord& record,
                                  std::string& error, JobStoreFileSystem& fs = jobStoreFileSystem());
// Tolerant reader: unknown keys and malformed lines are skipped, unknown
// words fall back, a missing or empty "job.meta" is rebuilt from the payload,
// and a payload path from before a folder move is repaired. Paths are never
// trusted: the payload must lie in the job folder itself (or in the folder
// of the same job id in the other area, from before a move) and the input
// name must be a plain file name. A "job.meta" that fails this or has no
// usable line is damaged: it is kept as kDamagedJobMetaFileName and the
// record rebuilt from the payload (stage kStageRecordDamaged). A rebuild
// needs exactly one entry besides the record files, a regular file. A folder
// that holds a set-aside record and nothing but record files gives a job
// without its file: no payload, claim path or name, reason and stage
// kReasonRecordDamaged, outcome unknown (and such a record, once written,
// reads back as itself). Empty when the folder holds neither.
std::optional<JobStoreRecord> readJobStoreRecord(const std::filesystem::path& jobFolder,
                                                 JobStoreFileSystem& fs = jobStoreFileSystem());
// The same; note gets what the reader did about a damaged "job.meta"
// (empty when nothing).
std::optional<JobStoreRecord> readJobStoreRecord(const std::filesystem::path& jobFolder, std::string& note,
                                                 JobStoreFileSystem& fs = jobStoreFileSystem());

// Tells the reader that the store at storeRoot takes its jobs from
// inputFolder (the legacy migration does, for every pass): a record without
// a payload whose claim path is a legacy claim file is read as a job only
// when that file lies directly in such a folder (or, for a store nothing was
// noted for, in the folder the store lies beside); any other is damaged.
void noteStoreInputFolder(const std::filesystem::path& storeRoot, const std::filesystem::path& inputFolder);

// Record queries.
bool isUnstartedClaim(const JobStoreRecord& record);
// The reason codes of a record that says nothing of the job's outcome: empty,
// "claimed", "interrupted", "record_damaged" or "legacy_stale_claim".
bool isUnrecordedOutcomeCode(std::string_view reasonCode);
// Only a record the bridge wrote after the register refused the job's first
// fiscal command proves that nothing was printed for it: a refusal reason
// with mutationSafety no_mutation_occurred.
bool provesNothingPrinted(const WaitingJobState& job);
// Of those, a record that names no command and no answer of the register
// (a job file refused before it was sent, or put back unsent): the job was
// never sent to the register.
bool provesNeverSent(const WaitingJobState& job);
// The command number: 0 for an empty text; none for a text that does not
// begin with a number (leading blanks and a sign allowed, trailing
// characters ignored) or is out of range.
std::optional<std::int32_t> datecsCommandNumber(const JobStoreRecord& record);
bool mayHaveOpenedReceipt(const JobStoreRecord& record);
// Kept only because the register refused the job's opening command (48)
// for a due Z report: nothing was sent that could print, so once the Z
// report is taken the job may go back on its road (it is never given up
// for a closed receipt).
bool refusedForDueZReport(const JobStoreRecord& record);
bool receiptClosedMeansIncomplete(const JobStoreRecord& record);
bool matchesDevice(const JobStoreRecord& record, std::string_view ecc);
RecoveryClassification classifyForDevice(const JobStoreRecord& record, std::string_view ecc,
                                         PreservedReceiptVerdict verdict);

}  // namespace zlv::core
