/*
 * Turns a job's state into the "job.meta" text and back, and decides from that state what may have
 * happened on the device. Writing and reading share one key table, so the two formats cannot drift
 * apart. Reading does not take a record at its word: ids and paths must belong to the folder being
 * read, and a record that fails is renamed aside and replaced by one rebuilt from the single
 * payload file. The predicates at the end work on the loaded record alone, and classifyForDevice
 * combines them with the verdict about the device. The one state shared between calls is the
 * mutex-guarded list of input folders noted for each store root.
 */
#include "core/jobstore/job_record.h"

#include <array>
#include <charconv>
#include <limits>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/files/atomic_file.h"
#include "core/jobstore/file_name_rules.h"
#include "core/jobstore/record_text.h"
#include "core/util/digest.h"
#include "core/util/path.h"

namespace zlv::core {

namespace {

// A word's position is the numeric value of its JobLifecycleState, for writing and for reading. A
// word inserted in the middle, or a reordered enum, would give existing records a different state.
constexpr std::array<std::string_view, 8> kLifecycleWords = {
    "active_work",
    "unverified",
    "device_unreachable",
    "receipt_open",
    "receipt_closed_incomplete",
    "closed_outcome_unknown",
    "abandoned_to_error",
    "resolved",
};

// Indexed by the numeric value of MutationSafety, so the order must follow the enum.
constexpr std::array<std::string_view, 4> kMutationWords = {
    "unknown", "no_mutation_occurred", "mutation_may_have_started", "ambiguous_after_later_mutation"};

// Position plus one is the numeric value of WaitingReason: "mev_blocked_72h" at index 5 is value
// 6. The first text doubles as the fallback for values out of range.
constexpr std::array<std::string_view, 7> kReasonTexts = {
    "z_report_required",
    "ambiguous_post_mutation",
    "indeterminate_device_still_working",
    "device_refused_no_error_code",
    "failure_after_possible_open_receipt",
    "mev_blocked_72h",
    "nap_empty_data",
};

JobLifecycleState lifecycleFromWord(std::string_view word) {
    for (std::size_t i = 0; i < kLifecycleWords.size(); ++i) {
        if (kLifecycleWords[i] == word) return static_cast<JobLifecycleState>(i);
    }
    // An unknown or misspelt word must not pass for a finished state, so it reads as Unverified.
    return JobLifecycleState::Unverified;
}

MutationSafety mutationFromWord(std::string_view word) {
    for (std::size_t i = 0; i < kMutationWords.size(); ++i) {
        if (kMutationWords[i] == word) return static_cast<MutationSafety>(i);
    }
    return MutationSafety::Unknown;
}

// Case matters: "TRUE" and "yes" read as false, as does an empty value.
bool flagValue(std::string_view value) { return value == "true" || value == "1"; }

// Whether the waiting-job sidecar carries a key too.
enum class InSidecar : bool { No = false, Yes = true };

// Every key of "job.meta" with its field, in the order the file is written:
// the one table the writer and the reader share. A field is a text, a flag
// or one of the two state words.
template <typename Record, typename Visit>
void forEachRecordKey(Record& r, Visit&& visit) {
    using S = InSidecar;
    // Record is const when formatting and mutable when parsing. The visitor picks its conversion
    // from the field's type, so a field of a new type needs a branch in both visitors or the
    // static_assert there stops the build.
    visit("reasonCode", r.reasonCode, S::Yes);
    visit("originalInputName", r.originalInputName, S::Yes);
    visit("claimPath", r.claimPath, S::Yes);
    visit("inputFolder", r.inputFolder, S::Yes);
    visit("jobId", r.jobId, S::Yes);
    visit("deviceResultCode", r.deviceResultCode, S::Yes);
    visit("datecsCommandCode", r.datecsCommandCode, S::Yes);
    visit("slipNumber", r.slipNumber, S::Yes);
    visit("zReportNumber", r.zReportNumber, S::Yes);
    visit("intendedPaymentCode", r.intendedPaymentCode, S::Yes);
    visit("intendedPaymentCombined", r.intendedPaymentCombined, S::Yes);
    visit("expectedEcc", r.expectedEcc, S::Yes);
    visit("createdUtc", r.createdUtc, S::Yes);
    visit("awaitingContinueAfterZ", r.awaitingContinueAfterZ, S::Yes);
    visit("inputSha256", r.inputSha256, S::No);
    visit("lifecycleState", r.lifecycleState, S::No);
    visit("mutationSafety", r.mutationSafety, S::No);
    visit("currentStage", r.currentStage, S::No);
    visit("sourceInputPath", r.sourceInputPath, S::No);
    visit("evidenceRef", r.evidenceRef, S::No);
    visit("payloadPath", r.payloadPath, S::No);
    visit("claimedUtc", r.claimedUtc, S::No);
}

// The folder's own name, also for a path written with a trailing separator.
std::string folderName(const std::filesystem::path& folder) {
    std::filesystem::path name = folder.filename();
    // "work/job-1-2/" has an empty last component, and its parent path is "work/job-1-2", which
    // gives "job-1-2".
    if (name.empty()) name = folder.parent_path().filename();
    return pathToUtf8(name);
}

// The first regular file of the folder that is not "job.meta" or one of its
// temporary files, in listing order.
std::optional<std::filesystem::path> firstPayloadFile(const std::filesystem::path& jobFolder, JobStoreFileSystem& fs) {
    std::vector<JobStoreDirEntry> entries;
    if (fs.listFolder(jobFolder, entries) != 0) return std::nullopt;
    for (const auto& entry : entries) {
        // Links are passed over so that the payload is a file of this folder and not one that
        // lives elsewhere.
        if (!entry.kindKnown || entry.kind != JobStoreEntryKind::RegularFile || entry.link) continue;
        const std::string name = pathToUtf8(entry.name);
        if (isJobMetaFileName(name) || isProgramTemporaryFileName(name)) continue;
        return jobFolder / entry.name;
    }
    return std::nullopt;
}

// The folder's only entry besides the record files, when it is a regular
// file: what a claim leaves when it stops between its move and its record.
std::optional<std::filesystem::path> onlyPayloadFile(const std::filesystem::path& jobFolder, JobStoreFileSystem& fs,
                                                     bool& damagedKept) {
    damagedKept = false;
    std::vector<JobStoreDirEntry> entries;
    if (fs.listFolder(jobFolder, entries) != 0) return std::nullopt;
    std::optional<std::filesystem::path> payload;
    for (const auto& entry : entries) {
        const std::string name = pathToUtf8(entry.name);
        if (entry.kindKnown && entry.kind == JobStoreEntryKind::RegularFile && isJobMetaFileName(name)) {
            // A prefix test, so the numbered names count too. On an early return below the flag
            // may still be unset, which does no harm: the entry that caused the return also makes
            // holdsOnlyASetAsideRecord false.
            if (name.rfind(kDamagedJobMetaFileName, 0) == 0) damagedKept = true;
            continue;
        }
        // A copy or write the program left unfinished is never the job.
        if (entry.kindKnown && entry.kind == JobStoreEntryKind::RegularFile && isProgramTemporaryFileName(name)) {
            continue;
        }
        // A second candidate, a folder, a link or an entry of unknown kind makes the choice
        // ambiguous. The function then gives nothing instead of guessing which file was the job.
        if (payload || !entry.kindKnown || entry.kind != JobStoreEntryKind::RegularFile || entry.link) {
            return std::nullopt;
        }
        payload = jobFolder / entry.name;
    }
    return payload;
}

// A name keepDamagedRecord gives: "job.meta.damaged" or "job.meta.damaged-N".
bool isKeptDamagedRecordName(std::string_view name) {
    if (name == kDamagedJobMetaFileName) return true;
    const std::string prefix = std::string(kDamagedJobMetaFileName) + "-";
    // "job.meta.damaged-" without digits is refused here. So is "job.meta.damaged-x", although
    // isJobMetaFileName accepts it as a record file.
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return false;
    for (const char c : name.substr(prefix.size())) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The folder holds a record the reader set aside as damaged and nothing but
// record files (and the program's temporary files) beside it: no job file.
bool holdsOnlyASetAsideRecord(const std::filesystem::path& jobFolder, JobStoreFileSystem& fs) {
    std::vector<JobStoreDirEntry> entries;
    if (fs.listFolder(jobFolder, entries) != 0) return false;
    // An empty folder, or one with just a live "job.meta", ends with false: at least one set-aside
    // record must be seen.
    bool setAside = false;
    for (const auto& entry : entries) {
        if (!entry.kindKnown || entry.link || entry.kind != JobStoreEntryKind::RegularFile) return false;
        const std::string name = pathToUtf8(entry.name);
        if (!isJobMetaFileName(name) && !isProgramTemporaryFileName(name)) return false;
        setAside = setAside || isKeptDamagedRecordName(name);
    }
    return setAside;
}

// The record of a job whose "job.meta" was set aside as damaged and whose
// file is not in its folder: nothing is known of what it did, and there is
// no job file to move or run. It stays for the operator.
JobStoreRecord recordWithoutJobFile(const std::filesystem::path& jobFolder) {
    JobStoreRecord record;
    record.jobId = folderName(jobFolder);
    // originalInputName, payloadPath and claimPath stay empty, and readJobStoreRecord accepts such
    // a record only with this reason and this stage together.
    record.reasonCode = std::string(kReasonRecordDamaged);
    record.reason = waitingReasonFromText(record.reasonCode);
    record.currentStage = std::string(kStageRecordDamaged);
    record.lifecycleState = JobLifecycleState::Unverified;
    record.mutationSafety = MutationSafety::Unknown;
    return record;
}

std::optional<JobStoreRecord> rebuildFromPayload(const std::filesystem::path& jobFolder, JobStoreFileSystem& fs) {
    bool damagedKept = false;
    const auto payload = onlyPayloadFile(jobFolder, fs, damagedKept);
    // No single payload still leaves one case worth reporting, a damaged record standing alone.
    // Other folders give no record at all, so an empty folder does not become a job.
    if (!payload) {
        if (damagedKept && holdsOnlyASetAsideRecord(jobFolder, fs)) return recordWithoutJobFile(jobFolder);
        return std::nullopt;
    }
    JobStoreRecord record;
    record.jobId = folderName(jobFolder);
    // Nothing is known of what the job did: the reason says so, never the
    // default refusal, and mutationSafety stays unknown. A kept damaged
    // record says so too.
    record.reasonCode = std::string(damagedKept ? kReasonRecordDamaged : kReasonInterrupted);
    if (damagedKept) record.currentStage = std::string(kStageRecordDamaged);
    record.lifecycleState = JobLifecycleState::Unverified;
    record.originalInputName = pathToUtf8(payload->filename());
    record.payloadPath = pathToUtf8(*payload);
    // The claimed file and the payload are one and the same here, so both paths name it.
    record.claimPath = record.payloadPath;
    std::string hex;
    std::string error;
    // A failed hash does not stop the rebuild; inputSha256 stays empty and the error text is
    // dropped.
    if (sha256OfFile(*payload, hex, error, fs)) record.inputSha256 = hex;
    record.reason = waitingReasonFromText(record.reasonCode);
    return record;
}

bool sameAsciiNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        // Only A to Z are folded, and other bytes must match exactly, so the result does not
        // depend on a locale.
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// A payload path of a record read from jobFolder: in the folder itself, or
// in the folder of the same job id in a store area (the record was written
// before the folder moved from work to recovery, or the store moved).
bool payloadPathBelongsTo(const std::filesystem::path& payload, const std::filesystem::path& jobFolder) {
    // The last component is checked first because callers later join it to the job folder, where
    // ".." or an empty name would point at something else.
    if (!isPlainFileName(pathToUtf8(payload.filename()))) return false;
    const std::filesystem::path parent = payload.parent_path();
    if (pathsEqualIgnoringCase(parent, jobFolder)) return true;
    const std::string id = pathToUtf8(parent.filename());
    const std::string area = pathToUtf8(parent.parent_path().filename());
    // For jobFolder "/s/recovery/job-1-2" the payload "/s/work/job-1-2/a.inp" passes, as its
    // parent has the same id and lies in "work". "/s/work/job-9-9/a.inp" fails on the id and
    // "/tmp/job-1-2/a.inp" on the area. The id must match in case, the area need not.
    return !id.empty() && id == folderName(jobFolder) &&
           (sameAsciiNameIgnoringCase(area, "work") || sameAsciiNameIgnoringCase(area, "recovery"));
}

// Renames the folder's "job.meta" to the first free kept-damaged name.
std::string keepDamagedRecord(const std::filesystem::path& jobFolder, JobStoreFileSystem& fs) {
    // The first name has no number and the second is "-2", so there is no "-1"; the last one tried
    // is "-100".
    for (int n = 1; n <= 100; ++n) {
        std::string name(kDamagedJobMetaFileName);
        if (n > 1) name += "-" + std::to_string(n);
        const std::filesystem::path target = jobFolder / name;
        JobStoreEntryKind kind{};
        const std::uint32_t probe = fs.entryKind(target, kind);
        if (probe == 0) continue;
        // Any error but not-found leaves it open whether the name is taken, so the search stops
        // and does not risk the record already there.
        if (!isNotFoundError(probe)) return "damaged job record kept in place: " + jobStoreErrorText(probe);
        const std::uint32_t code = fs.moveFile(jobMetaPath(jobFolder), target);
        if (code != 0) return "damaged job record kept in place: " + jobStoreErrorText(code);
        return "damaged job record kept as " + name;
    }
    return "damaged job record kept in place: no free name";
}

// The input folders each store root was migrated from (noteStoreInputFolder),
// by lexically normal root.
struct StoreInputFolders {
    // Guards pairs, which noteStoreInputFolder extends and isLegacyClaimOfStore walks.
    std::mutex mutex;
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> pairs;
};

StoreInputFolders& storeInputFolders() {
    static StoreInputFolders folders;
    return folders;
}

std::filesystem::path normalFolder(const std::filesystem::path& folder) {
    std::filesystem::path normal = folder.lexically_normal();
    // lexically_normal keeps a trailing separator, so "in/sub/" would not compare equal to
    // "in/sub". A bare root such as "/" has no relative part and is left alone.
    if (normal.has_relative_path() && normal.filename().empty()) normal = normal.parent_path();
    return normal;
}

// A claim file ("<name>.zlv.processing") directly in an input folder of the
// record's own store: the record's inputFolder, when it is one this process
// migrated the store from, else (nothing noted for the store) the folder the
// store lies beside. A claim path anywhere else is never moved on the
// record's word.
bool isLegacyClaimOfStore(const JobStoreRecord& record, const std::filesystem::path& jobFolder) {
    // For the store "/s", the claim "/s/in/a.inp.zlv.processing" with inputFolder "/s/in" passes
    // when nothing is noted, because resolveJobStoreRoot places the store of "/s/in" at "/s". Once
    // some other folder is noted for "/s", the same claim is refused.
    const std::filesystem::path claim = utf8ToPath(record.claimPath);
    if (!isClaimFileName(claim) || !isPlainFileName(pathToUtf8(claim.filename()))) return false;
    if (record.inputFolder.empty()) return false;
    const std::filesystem::path inputFolder = normalFolder(utf8ToPath(record.inputFolder));
    if (!pathsEqualIgnoringCase(normalFolder(claim.parent_path()), inputFolder)) return false;
    // A job folder lies two levels below its root, as in "/s/work/job-1-2", so two parents up give
    // "/s".
    const std::filesystem::path storeRoot = normalFolder(jobFolder).parent_path().parent_path();
    if (storeRoot.empty()) return false;
    {
        StoreInputFolders& noted = storeInputFolders();
        std::lock_guard<std::mutex> g(noted.mutex);
        bool any = false;
        for (const auto& [root, input] : noted.pairs) {
            if (!pathsEqualIgnoringCase(root, storeRoot)) continue;
            any = true;
            if (pathsEqualIgnoringCase(input, inputFolder)) return true;
        }
        // Noted folders are the full answer for their store; the position beside the input folder
        // is consulted only when there are none.
        if (any) return false;
    }
    return pathsEqualIgnoringCase(resolveJobStoreRoot({}, inputFolder), storeRoot);
}

bool isUnstartedReasonCode(std::string_view code) { return isUnrecordedOutcomeCode(code); }

}  // namespace

// Strips the "\r" of a CRLF file and spaces at both ends, but not tabs. A value therefore loses
// its trailing spaces when it is read back.
std::string trimLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) line.remove_suffix(1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    return std::string(line);
}

void parseRecordText(std::string_view text, JobStoreRecord& record, bool waitingKeysOnly) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // The last line counts even without a line break. Setting pos to end + 1 then passes the
        // end of the text and stops the loop.
        if (end == std::string_view::npos) end = text.size();
        const std::string line = trimLineEnd(text.substr(pos, end - pos));
        pos = end + 1;
        // Split at the first "=", so "claimPath=a=b" gives the value "a=b". Spaces around the sign
        // are not trimmed: "jobId =x" matches no key.
        const std::size_t eq = line.find('=');
        if (line.empty() || eq == std::string_view::npos) continue;
        const std::string_view key = std::string_view(line).substr(0, eq);
        const std::string_view value = std::string_view(line).substr(eq + 1);
        bool taken = false;
        forEachRecordKey(record, [&](std::string_view name, auto& field, InSidecar inSidecar) {
            // A key that is not in the table, such as "version", is ignored. When a key occurs
            // twice, the later line overwrites the earlier one.
            if (taken || name != key || (waitingKeysOnly && inSidecar == InSidecar::No)) return;
            taken = true;
            using Field = std::decay_t<decltype(field)>;
            if constexpr (std::is_same_v<Field, std::string>) {
                field.assign(value);
            } else if constexpr (std::is_same_v<Field, bool>) {
                field = flagValue(value);
            } else if constexpr (std::is_same_v<Field, JobLifecycleState>) {
                field = lifecycleFromWord(value);
            } else {
                static_assert(std::is_same_v<Field, MutationSafety>);
                field = mutationFromWord(value);
            }
        });
    }
}

std::filesystem::path resolveJobStoreRoot(const std::filesystem::path& configuredRoot,
                                          const std::filesystem::path& given) {
    // A configured root is returned exactly as given, without being normalised.
    if (!configuredRoot.empty()) return configuredRoot;
    // "in/../../etc" names "etc": the store lies beside the real folder.
    std::filesystem::path folder = given.lexically_normal();
    if (folder.has_relative_path() && folder.filename().empty()) folder = folder.parent_path();
    const std::filesystem::path parent = folder.parent_path();
    // "/pos/in/" gives "/pos". A bare "in" has no parent and "/" is its own parent, so in both
    // cases the folder itself becomes the root.
    if (!parent.empty() && parent != folder) return parent;
    return folder;
}

std::filesystem::path workAreaPath(const std::filesystem::path& root) { return root / "work"; }
std::filesystem::path recoveryAreaPath(const std::filesystem::path& root) { return root / "recovery"; }
std::filesystem::path jobMetaPath(const std::filesystem::path& jobFolder) { return jobFolder / "job.meta"; }

// An accepted id is a single path component: no separator, colon or space can occur, and "." and
// ".." are refused by name. "a..b" is still allowed.
bool isSafeJobId(std::string_view id) {
    if (id.empty() || id.size() > 96 || id == "." || id == "..") return false;
    for (const char c : id) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '.' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// Stricter than isSafeJobId: "job-", 1 to 19 digits, a dash, 1 to 10 digits. "job-17-4" passes.
// "job-17" has no second dash, and in "job-17-4-1" the rest "4-1" is not all digits.
bool isStoreJobId(std::string_view id) {
    constexpr std::string_view kPrefix = "job-";
    if (id.substr(0, kPrefix.size()) != kPrefix) return false;
    id.remove_prefix(kPrefix.size());
    const std::size_t dash = id.find('-');
    if (dash == std::string_view::npos) return false;
    auto digits = [](std::string_view part, std::size_t most) {
        if (part.empty() || part.size() > most) return false;
        for (const char c : part) {
            if (c < '0' || c > '9') return false;
        }
        return true;
    };
    return digits(id.substr(0, dash), 19) && digits(id.substr(dash + 1), 10);
}

bool isJobMetaFileName(std::string_view fileName) {
    if (fileName == kJobMetaFileName || fileName == kDamagedJobMetaFileName) return true;
    if (fileName.size() > kDamagedJobMetaFileName.size() + 1 &&
        fileName.substr(0, kDamagedJobMetaFileName.size() + 1) == std::string(kDamagedJobMetaFileName) + "-") {
        return true;
    }
    constexpr std::string_view kPrefix = "job.meta.";
    constexpr std::string_view kTmp = ".tmp";
    // The dot may serve both prefix and suffix, so "job.meta.tmp" counts as well as
    // "job.meta.7.tmp".
    return fileName.size() > kJobMetaFileName.size() && fileName.substr(0, kPrefix.size()) == kPrefix &&
           fileName.size() >= kTmp.size() && fileName.substr(fileName.size() - kTmp.size()) == kTmp;
}

// An empty result stands for a missing, an unreadable and an empty file alike, and a partial read
// is discarded.
std::string readWholeFile(const std::filesystem::path& path, JobStoreFileSystem& fs) {
    std::string content;
    if (fs.readFile(path, content) != 0) content.clear();
    return content;
}

bool sha256OfFile(const std::filesystem::path& path, std::string& hex, std::string& error, JobStoreFileSystem& fs) {
    std::string content;
    const std::uint32_t code = fs.readFile(path, content);
    if (code != 0) {
        // A file that cannot be read whole has no digest: an empty or partial
        // read must not pass for the file's content.
        error = isRegularFileAt(fs, path) ? "payload cannot be read: " + jobStoreErrorText(code)
                                          : "payload is not a regular file";
        return false;
    }
    // The digest call takes a 32-bit length; without this check the cast would cut the size and
    // hash only part of the content.
    if (content.size() > std::numeric_limits<std::uint32_t>::max()) {
        error = "payload is too large to hash";
        return false;
    }
    Sha256Digest digest{};
    if (!sha256Digest(content.data(), static_cast<std::uint32_t>(content.size()), digest, error)) return false;
    // hex is written only on success, so a caller's earlier value survives a failure.
    hex = sha256HexText(digest);
    return true;
}

std::string_view waitingReasonText(WaitingReason reason) {
    // A negative value turns into a huge unsigned one and fails the upper bound, so the range test
    // below covers both ends.
    const auto v = static_cast<std::size_t>(static_cast<std::int32_t>(reason));
    if (v >= 1 && v <= kReasonTexts.size()) return kReasonTexts[v - 1];
    return kReasonTexts[0];
}

WaitingReason waitingReasonFromText(std::string_view text) {
    // Index 0 is left out because its text and every unknown text give the same result.
    // ZReportRequired alone therefore does not show that the record really said so;
    // refusedForDueZReport also compares the text.
    for (std::size_t i = 1; i < kReasonTexts.size(); ++i) {
        if (kReasonTexts[i] == text) return static_cast<WaitingReason>(i + 1);
    }
    return WaitingReason::ZReportRequired;
}

bool mutationMayHaveHappened(WaitingReason reason) {
    switch (reason) {
        case WaitingReason::AmbiguousPostMutation:
        case WaitingReason::IndeterminateDeviceStillWorking:
        case WaitingReason::DeviceRefusedNoErrorCode:
        case WaitingReason::FailureAfterPossibleOpenReceipt:
        case WaitingReason::NapEmptyData: return true;
        default: return false;
    }
}

std::string_view lifecycleStateWord(JobLifecycleState state) {
    const auto v = static_cast<std::int32_t>(state);
    if (v >= 0 && static_cast<std::size_t>(v) < kLifecycleWords.size())
        return kLifecycleWords[static_cast<std::size_t>(v)];
    // A value outside the enum is written as "unverified", the same state lifecycleFromWord gives
    // for an unknown word.
    return kLifecycleWords[1];
}

std::string_view mutationSafetyWord(MutationSafety safety) {
    const auto v = static_cast<std::int32_t>(safety);
    if (v >= 1 && static_cast<std::size_t>(v) < kMutationWords.size())
        return kMutationWords[static_cast<std::size_t>(v)];
    return kMutationWords[0];
}

std::string formatJobMeta(const JobStoreRecord& r) {
    // The version line is not in the key table, so parseRecordText skips it.
    std::string out = "version=2\n";
    forEachRecordKey(r, [&](std::string_view key, const auto& field, InSidecar) {
        out.append(key);
        out.push_back('=');
        using Field = std::decay_t<decltype(field)>;
        if constexpr (std::is_same_v<Field, std::string>) {
            out.append(field);
        } else if constexpr (std::is_same_v<Field, bool>) {
            out.append(field ? "true" : "false");
        } else if constexpr (std::is_same_v<Field, JobLifecycleState>) {
            out.append(lifecycleStateWord(field));
        } else {
            static_assert(std::is_same_v<Field, MutationSafety>);
            out.append(mutationSafetyWord(field));
        }
        out.push_back('\n');
    });
    return out;
}

// Gives the first text key, in file order, whose value holds a line break, or an empty string.
// Such a value would be cut at the break, and the rest read as a line of its own: "a\njobId=x" in
// reasonCode would also set jobId, if no later line did.
std::string jobMetaUnstorableKey(const JobStoreRecord& record) {
    std::string key;
    forEachRecordKey(record, [&](std::string_view name, const auto& field, InSidecar) {
        if constexpr (std::is_same_v<std::decay_t<decltype(field)>, std::string>) {
            if (key.empty() && field.find_first_of("\r\n") != std::string::npos) key.assign(name);
        }
    });
    return key;
}

namespace {

bool writeRecord(const std::filesystem::path& jobFolder, const JobStoreRecord& record, std::string& error,
                 JobStoreFileSystem& fs, bool flushed) {
    error.clear();
    // Checked before the folder is created, so a refused record leaves nothing on disk.
    const std::string badKey = jobMetaUnstorableKey(record);
    if (!badKey.empty()) {
        error = "job record value holds a line break: " + badKey;
        return false;
    }
    const std::uint32_t code = fs.createDirectories(jobFolder);
    if (code != 0) {
        error = jobStoreErrorText(code);
        return false;
    }
    const std::string text = formatJobMeta(record);
    return flushed ? fs.writeFileAtomically(jobMetaPath(jobFolder), text, error)
                   : fs.writeFileUnflushed(jobMetaPath(jobFolder), text, error);
}

}  // namespace

bool writeJobStoreRecord(const std::filesystem::path& jobFolder, const JobStoreRecord& record, std::string& error,
                         JobStoreFileSystem& fs) {
    return writeRecord(jobFolder, record, error, fs, true);
}

bool writeJobStoreRecordUnflushed(const std::filesystem::path& jobFolder, const JobStoreRecord& record,
                                  std::string& error, JobStoreFileSystem& fs) {
    return writeRecord(jobFolder, record, error, fs, false);
}

std::optional<JobStoreRecord> readJobStoreRecord(const std::filesystem::path& jobFolder, JobStoreFileSystem& fs) {
    std::string note;
    return readJobStoreRecord(jobFolder, note, fs);
}

std::optional<JobStoreRecord> readJobStoreRecord(const std::filesystem::path& jobFolder, std::string& note,
                                                 JobStoreFileSystem& fs) {
    note.clear();
    const std::string text = readWholeFile(jobMetaPath(jobFolder), fs);
    // A missing, unreadable or empty record takes the same way, and note stays empty because
    // nothing was set aside.
    if (text.empty()) return rebuildFromPayload(jobFolder, fs);

    JobStoreRecord record;
    parseRecordText(text, record, false);
    // An absent id is filled in before the comparison below, so only an id that differs from the
    // folder's name counts against the record.
    if (record.jobId.empty()) record.jobId = folderName(jobFolder);
    // The id names the folders that promotion and cleanup touch: it must be
    // this folder's own.
    const bool otherId = record.jobId != folderName(jobFolder);
    // The record of a job without its file (recordWithoutJobFile), written
    // back by a listing or a promotion, names nothing and stands only beside
    // the record that was set aside.
    const bool withoutJobFile = record.reasonCode == kReasonRecordDamaged &&
                                record.currentStage == kStageRecordDamaged && holdsOnlyASetAsideRecord(jobFolder, fs);
    const bool noNames =
        record.originalInputName.empty() && record.payloadPath.empty() && record.claimPath.empty() && !withoutJobFile;
    // The name is joined to the job folder further down, so one with a separator or ".." could
    // lead out of it.
    const bool badName = !record.originalInputName.empty() && !isPlainFileName(record.originalInputName);
    const bool badPayload =
        !record.payloadPath.empty() && !payloadPathBelongsTo(utf8ToPath(record.payloadPath), jobFolder);
    // Beside a payload the claim path is the same job file: one elsewhere
    // is not this store's record.
    const bool badClaim = !record.payloadPath.empty() && !record.claimPath.empty() &&
                          !payloadPathBelongsTo(utf8ToPath(record.claimPath), jobFolder);
    if (noNames || badName || badPayload || badClaim || otherId) {
        // Never followed: the payload found in the folder stands instead,
        // and nothing in the record says what the job did.
        note = keepDamagedRecord(jobFolder, fs);
        auto rebuilt = rebuildFromPayload(jobFolder, fs);
        if (rebuilt) {
            // Set again because the rename may have failed: the rebuild then finds no set-aside
            // record and reports an interrupted job instead of a damaged one.
            rebuilt->reasonCode = std::string(kReasonRecordDamaged);
            rebuilt->reason = waitingReasonFromText(rebuilt->reasonCode);
            rebuilt->currentStage = std::string(kStageRecordDamaged);
        }
        return rebuilt;
    }
    record.reason = waitingReasonFromText(record.reasonCode);

    // The file the record names comes first, and only if it is missing does any other payload in
    // the folder stand in. When neither exists, payloadPath stays empty and the claim path is
    // judged below.
    if (record.payloadPath.empty()) {
        const std::filesystem::path named = record.originalInputName.empty()
                                                ? std::filesystem::path()
                                                : jobFolder / utf8ToPath(record.originalInputName);
        if (!named.empty() && isRegularFileAt(fs, named)) {
            record.payloadPath = pathToUtf8(named);
        } else if (const auto payload = firstPayloadFile(jobFolder, fs)) {
            record.payloadPath = pathToUtf8(*payload);
            if (record.originalInputName.empty()) record.originalInputName = pathToUtf8(payload->filename());
        }
    } else {
        // Always the job folder's own file of that name, also when the
        // record was written before the folder moved.
        const std::string old = record.payloadPath;
        // A record written in "/s/work/job-1-2" for "a.inp" and read from "/s/recovery/job-1-2"
        // ends with "/s/recovery/job-1-2/a.inp". Only the path in memory changes; nothing is
        // written back here.
        record.payloadPath = pathToUtf8(jobFolder / utf8ToPath(old).filename());
        // Compared with the old text, since payloadPath has just been replaced. A claim path that
        // differs keeps its file name and moves to the same folder.
        if (record.claimPath == old) {
            record.claimPath = record.payloadPath;
        } else if (!record.claimPath.empty()) {
            record.claimPath = pathToUtf8(jobFolder / utf8ToPath(record.claimPath).filename());
        }
    }
    // Must come after the payload is settled, or the claim would take a path from before the move.
    // Both remain empty when there is no file.
    if (record.claimPath.empty()) record.claimPath = record.payloadPath;
    if (record.payloadPath.empty() && !record.claimPath.empty() &&
        !pathsEqualIgnoringCase(utf8ToPath(record.claimPath).parent_path(), jobFolder) &&
        !isLegacyClaimOfStore(record, jobFolder)) {
        // Without a payload the claim path is what a clean-up would move: only
        // a legacy claim file of the store's own input folder may lie outside
        // the job folder.
        note = keepDamagedRecord(jobFolder, fs);
        return rebuildFromPayload(jobFolder, fs);
    }
    return record;
}

void noteStoreInputFolder(const std::filesystem::path& storeRoot, const std::filesystem::path& inputFolder) {
    // Both sides are normalised in the same way as in isLegacyClaimOfStore, otherwise a trailing
    // separator would keep a noted folder from matching.
    const std::filesystem::path root = normalFolder(storeRoot);
    const std::filesystem::path input = normalFolder(inputFolder);
    StoreInputFolders& noted = storeInputFolders();
    std::lock_guard<std::mutex> g(noted.mutex);
    for (const auto& [r, i] : noted.pairs) {
        // Noting the same pair again changes nothing, so repeated calls do not grow the list. One
        // root may have several input folders.
        if (pathsEqualIgnoringCase(r, root) && pathsEqualIgnoringCase(i, input)) return;
    }
    noted.pairs.emplace_back(root, input);
}

// Codes that say only that a job was claimed, interrupted or damaged, not how it ended. An empty
// code belongs here too.
bool isUnrecordedOutcomeCode(std::string_view code) {
    return code.empty() || code == kStageClaimed || code == kReasonInterrupted || code == kReasonRecordDamaged ||
           code == "legacy_stale_claim";
}

// NoMutationOccurred is not enough by itself: the code must record an outcome, and the reason must
// not be one of those that allow a change on the device.
bool provesNothingPrinted(const WaitingJobState& job) {
    return job.mutationSafety == MutationSafety::NoMutationOccurred && !isUnrecordedOutcomeCode(job.reasonCode) &&
           !mutationMayHaveHappened(job.reason);
}

// Stricter than provesNothingPrinted: a command code or a result code shows that there was an
// exchange with the device, even one that printed nothing.
bool provesNeverSent(const WaitingJobState& job) {
    return provesNothingPrinted(job) && job.datecsCommandCode.empty() && job.deviceResultCode.empty();
}

// A claim with no trace of device work: no recorded outcome, safety still unknown and both device
// codes empty. One of these filled in is enough to make it false.
bool isUnstartedClaim(const JobStoreRecord& r) {
    return isUnstartedReasonCode(r.reasonCode) && r.mutationSafety == MutationSafety::Unknown &&
           r.deviceResultCode.empty() && r.datecsCommandCode.empty();
}

std::optional<std::int32_t> datecsCommandNumber(const JobStoreRecord& r) {
    std::string_view text = r.datecsCommandCode;
    // No command at all reads as 0, while text without a leading number gives nullopt, so callers
    // can tell absent from damaged.
    if (text.empty()) return 0;
    while (!text.empty() && (text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r'))) {
        text.remove_prefix(1);
    }
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits are read up to the first other character: " +48" and "48x" both give 48. "x48" and a
    // number too large for 32 bits give nullopt.
    if (ec != std::errc() || end == text.data()) return std::nullopt;
    return value;
}

// The early exits drop records that cannot tell what the last command did. What is left has a
// safety of NoMutationOccurred or MutationMayHaveStarted, and the command number decides.
bool mayHaveOpenedReceipt(const JobStoreRecord& r) {
    if (r.reason == WaitingReason::AmbiguousPostMutation || r.reason == WaitingReason::IndeterminateDeviceStillWorking)
        return false;
    if (r.mutationSafety == MutationSafety::AmbiguousAfterLaterMutation) return false;
    if (isUnstartedReasonCode(r.reasonCode)) return false;
    if (r.currentStage == kStageClaimed || r.currentStage == kStageInterrupted) return false;
    if (r.mutationSafety == MutationSafety::Unknown) return false;
    if (r.datecsCommandCode.empty()) return false;
    // A damaged command text shows no receipt opened: the job stays open in
    // recovery for the operator.
    return datecsCommandNumber(r) == std::optional<std::int32_t>(48);
}

// The reason alone would not do, as ZReportRequired is also the fallback for unknown texts; the
// code and the stage must both carry the exact word.
bool refusedForDueZReport(const JobStoreRecord& r) {
    return r.reason == WaitingReason::ZReportRequired && r.reasonCode == "z_report_required" &&
           r.currentStage == "z_report_required" && r.mutationSafety == MutationSafety::NoMutationOccurred &&
           !r.datecsCommandCode.empty() && datecsCommandNumber(r) == std::optional<std::int32_t>(48);
}

bool receiptClosedMeansIncomplete(const JobStoreRecord& r) {
    if (r.reason == WaitingReason::MevBlocked72h || r.reasonCode == "mev_blocked_72h") return false;
    // Such a refusal has the command number 48 and a known safety, so mayHaveOpenedReceipt could
    // accept it and the job would count as an incomplete receipt.
    if (refusedForDueZReport(r)) return false;
    return mayHaveOpenedReceipt(r);
}

bool matchesDevice(const JobStoreRecord& r, std::string_view ecc) {
    if (r.lifecycleState == JobLifecycleState::AbandonedToError || r.lifecycleState == JobLifecycleState::Resolved)
        return false;
    // Two empty values are not a match: a record without an expected device belongs to none.
    if (ecc.empty() || r.expectedEcc.empty()) return false;
    return r.expectedEcc == ecc;
}

RecoveryClassification classifyForDevice(const JobStoreRecord& r, std::string_view ecc,
                                         PreservedReceiptVerdict verdict) {
    RecoveryClassification c;
    // Jobs count as unresolved unless a branch below clears it, so an unhandled case stays with
    // the operator.
    c.unresolved = true;
    if (!matchesDevice(r, ecc)) {
        if (verdict == PreservedReceiptVerdict::NotChecked) {
            c.state = JobLifecycleState::Unverified;
        } else {
            // The verdict concerns a device this record does not match, so the stored state
            // stands, and only the two finished states count as resolved.
            c.state = r.lifecycleState;
            c.unresolved = r.lifecycleState != JobLifecycleState::AbandonedToError &&
                           r.lifecycleState != JobLifecycleState::Resolved;
        }
        return c;
    }
    switch (verdict) {
        case PreservedReceiptVerdict::ReceiptOpen:
            c.state = JobLifecycleState::ReceiptOpen;
            c.openReceiptHere = true;
            break;
        case PreservedReceiptVerdict::NoOpenReceipt:
            // The job is settled only when the record shows that a receipt may have been opened.
            // Otherwise a closed receipt says nothing about how the job ended, and it stays
            // unresolved as ClosedOutcomeUnknown.
            if (receiptClosedMeansIncomplete(r)) {
                c.state = JobLifecycleState::ReceiptClosedIncomplete;
                c.closedReceiptIncomplete = true;
                c.unresolved = false;
            } else {
                c.state = JobLifecycleState::ClosedOutcomeUnknown;
            }
            break;
        case PreservedReceiptVerdict::DeviceMismatch:
            // ActiveWork cannot be kept when the device found is another one. Other states are
            // kept, and a stored ReceiptOpen still reports its open receipt.
            if (r.lifecycleState == JobLifecycleState::ActiveWork) {
                c.state = JobLifecycleState::Unverified;
            } else {
                c.state = r.lifecycleState;
                c.openReceiptHere = r.lifecycleState == JobLifecycleState::ReceiptOpen;
            }
            break;
        case PreservedReceiptVerdict::IdentityUnavailable: c.state = JobLifecycleState::DeviceUnreachable; break;
        // NotChecked arrives here for a matching record: without a look at the device no stored
        // state is confirmed.
        default: c.state = JobLifecycleState::Unverified; break;
    }
    return c;
}

}  // namespace zlv::core
