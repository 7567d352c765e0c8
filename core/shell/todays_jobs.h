#pragma once
// Today's four job counters, rebuilt at start from the records that the
// folder bridge left in the logs. Where a job's record went depends on the
// log mode of the day it ran: a NormalJobSummary block in the application
// log (Normal), or a FullJobLifecycle block in the day's "job_full_" log
// (Full). A job writes exactly one of the two, so both places are read
// whatever the mode is now: the mode may have changed during the day.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <map>
#include <utility>

#include "core/util/clock.h"

namespace zlv::shell {

using core::CivilTime;
using core::Clock;

struct TodaysJobCounts {
    std::int32_t finished = 0;
    std::int32_t succeeded = 0;
    std::int32_t cancelled = 0;
    std::int32_t failed = 0;
    bool operator==(const TodaysJobCounts&) const = default;
};

// How a job ended, as the counters tell jobs apart.
enum class JobOutcomeKind : std::int32_t { Succeeded = 0, Cancelled = 1, Failed = 2 };

// A job log record's finalStatus: "Success" and "Cancelled" (exact case) as
// such, every other status failed.
JobOutcomeKind jobOutcomeKindOf(std::string_view finalStatusName);

// The counters of a set of jobs, each job counted once, by its last outcome:
// a job counted before (kept, then run again) moves from its earlier kind to
// the new one. A job without an id is a job of its own.
class JobTally {
public:
    void count(std::string_view jobId, JobOutcomeKind kind);
    const TodaysJobCounts& counts() const { return counts_; }

private:
    TodaysJobCounts counts_;
    std::map<std::string, JobOutcomeKind, std::less<>> counted_;
};

// The local date of the clock's now, as "YYYY-MM-DD".
std::string todayLocalDateText(const Clock& clock = core::systemClock());

// Counts the folder bridge's job records in log text line by line, across
// as many pieces of text as the caller feeds (a record may span pieces when
// they end at a line feed). A record counts when its logKind is
// NormalJobSummary (dated by timestampUtcMs) or FullJobLifecycle (dated by
// finishedAtUtcMs), its origin is "folder-bridge", its UTC date (the first
// ten characters of that timestamp) begins with `today` and it has a
// finalStatus: "Success" and "Cancelled" (exact case) count as such, every
// other status as failed. A job with several records (kept, then run again)
// counts once, by its last record's status.
class TodaysJobCounter {
public:
    explicit TodaysJobCounter(std::string today) : today_(std::move(today)) {}
    // One line, its line feed removed (a trailing CR is dropped here).
    void line(std::string_view line);
    // Lines of a text; the text after the last line feed is a line too.
    void text(std::string_view text);
    // Closes the last record and gives the counts so far.
    TodaysJobCounts finish();
    // The jobs counted so far, by id (after finish()).
    const JobTally& tally() const { return tally_; }

private:
    void closeRecord();
    std::string today_;
    JobTally tally_;
    bool inRecord_ = false;
    std::string logKind_;
    std::string origin_;
    std::string finalStatus_;
    std::string timestampDate_;
    std::string finishedDate_;
    std::string jobId_;
};

TodaysJobCounts countTodaysJobs(std::string_view logText, std::string_view today);

// Counts today's jobs in the log file (UTF-8 path) and its rotated copies; a
// missing or unreadable file adds nothing.
TodaysJobCounts loadTodaysJobCounts(std::string_view logPathUtf8, const Clock& clock = core::systemClock());

// "job_full_" + the local date of the clock's now as "YYYYMMDD" + ".log": the
// full job log whose records carry today's date (a record's date is the UTC
// date of the job's end, which also names the file it was written to).
std::string todaysFullJobLogName(const Clock& clock = core::systemClock());

// Today's jobs from the application log with its rotated copies and from
// today's full job log in `jobLogFolder` (skipped when the folder is empty);
// missing files add nothing. Every file is read piece by piece.
TodaysJobCounts loadTodaysJobCounts(std::string_view appLogPathUtf8, const std::filesystem::path& jobLogFolder,
                                    const Clock& clock = core::systemClock());
// The same, with the ids of the jobs counted: a job of these that ends again
// while the program runs (a kept job printed) is counted by its new outcome.
JobTally loadTodaysJobTally(std::string_view appLogPathUtf8, const std::filesystem::path& jobLogFolder,
                            const Clock& clock = core::systemClock());

}  // namespace zlv::shell
