#pragma once
// The records a real job leaves in the logs, and the small pieces they share.
//
// - Full log mode: the job's whole lifecycle is one "---" block appended to
//   "job_full_" + UTC date + ".log" in the log folder (composed by the job
//   pipeline), followed after the input's disposal by a short
//   FullJobLifecycleFileDisposition block in the same file.
// - Normal log mode: one NormalJobSummary block appended to "zelvane_app.log"
//   in the configured log folder.
//
// Every record is composed whole in memory and appended with one open, one
// write and one close; nothing takes a lock. Lines end in LF in memory and
// CR LF on disk. Writing a record never stops the job: every writer here
// reports failure as false and never throws.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/app_config.h"
#include "core/files/text_append.h"
#include "core/util/clock.h"

namespace zlv::core {

// How a real job ended.
enum class RealJobFinalStatus : std::uint32_t {
    Success = 0,
    Cancelled = 1,
    Refused = 2,
    ValidationFailed = 3,
    IdentityFailed = 4,
    ExecutionFailed = 5,
    Unknown = 6,
};

// "Success", "Cancelled", "Refused", "ValidationFailed", "IdentityFailed",
// "ExecutionFailed"; "Unknown" for every other value.
std::string finalStatusName(RealJobFinalStatus status);
std::string finalStatusName(std::uint32_t status);

// What became of a job's input file after the job.
enum class FileDisposition : std::int32_t { None = 0, Deleted = 1, Archived = 2, MovedToError = 3 };

// "None", "Deleted", "Archived", "MovedToError"; "None" for any other value.
std::string fileDispositionName(FileDisposition disposition);

// TAB, LF and CR become the two-character sequences \t, \n and \r; every
// other byte, the backslash included, is kept. The result never breaks a
// line.
std::string escapeLogValue(std::string_view text);

// Appends to out one line per line of text (split at LF; a trailing CR is
// dropped; the text after the last LF counts only when not empty):
// prefix "[" i "]=" escaped line LF; then prefix "Count=" n LF.
void dumpLogLines(std::string& out, std::string_view prefix, std::string_view text);

// The job file's bytes for a log: at most 65,536, then LF "...[truncated]"
// when more follow; empty when the file cannot be opened.
inline constexpr std::size_t kLogFileReadLimit = 65536;
std::string readFileForLog(std::string_view pathUtf8);

// "job_full_" + a date stamp ("YYYYMMDD") + ".log": the name of the full job
// log that holds the records of jobs that ended on that UTC date.
std::string fullJobLogFileName(std::string_view dateStamp);

// The log folder (resolved against the program's folder) joined with
// "job_full_" + utcDateStamp + ".log", as UTF-8.
std::string fullJobLogPath(const AppConfig& config, const Clock& clock = systemClock());

// Appends a composed text to today's job_full_ log; false when the log folder
// cannot be made usable or the write fails.
bool appendFullJobLogText(const AppConfig& config, std::string_view text, const Clock& clock = systemClock());

// The only record of a job in Normal log mode.
struct NormalJobSummaryRecord {
    std::string jobId;
    std::string timestampUtcMs;
    std::string origin;
    std::string inputPath;
    std::string outputPath;
    std::string originalInputName;
    std::string outDeviceNumber;
    RealJobFinalStatus finalStatus = RealJobFinalStatus::Unknown;
    std::int32_t exitCode = 1;
    std::string message;
    bool outputWritten = false;
    // What the job did not print although it went on (an advertising step
    // refused after the full payment): one "warning=" line each.
    std::vector<std::string> warnings;
};

std::string formatNormalJobSummary(const NormalJobSummaryRecord& record);
// Appends the summary to "zelvane_app.log" in the configured log folder;
// false when the folder is unusable or the write fails.
bool appendNormalJobSummary(const AppConfig& config, const NormalJobSummaryRecord& record);

// The FullJobLifecycleFileDisposition block; timestampUtcMs is taken from the
// clock while the record is composed.
std::string formatFileDispositionRecord(std::string_view jobId, FileDisposition disposition,
                                        std::string_view dispositionPathUtf8, std::string_view originalInputName,
                                        const Clock& clock = systemClock());
// Appends that block to today's job_full_ log (callers do so in Full log
// mode only); false when it could not be appended.
bool appendFileDispositionRecord(const AppConfig& config, std::string_view jobId, FileDisposition disposition,
                                 std::string_view dispositionPathUtf8, std::string_view originalInputName,
                                 const Clock& clock = systemClock());

}  // namespace zlv::core
