/*
 * Counts the folder bridge's jobs that finished today by reading the log files back. Text is cut
 * into lines, lines fill the fields of one record, and a record is judged when the next one begins
 * or the caller finishes the file. The tally keeps one outcome per job id, so a later record
 * replaces an earlier one and the order in which files are fed decides the result. Finishing after
 * every file is required, or a record would run on into the next file.
 */
#include "core/shell/todays_jobs.h"

#include <algorithm>
#include <cstdio>

#include "core/logs/app_log.h"
#include "core/logs/job_lifecycle_log.h"
#include "core/util/path.h"
#include "platform/file_io.h"

namespace zlv::shell {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

// Any name other than the two known ones counts as a failure, an unfamiliar one included.
JobOutcomeKind jobOutcomeKindOf(std::string_view finalStatusName) {
    if (finalStatusName == "Success") return JobOutcomeKind::Succeeded;
    if (finalStatusName == "Cancelled") return JobOutcomeKind::Cancelled;
    return JobOutcomeKind::Failed;
}

// A job id adds to finished only once. If it first fails and later succeeds, finished stays 1,
// failed goes from 1 back to 0 and succeeded becomes 1. Without an id there is nothing to match,
// so each such record counts as a new job.
void JobTally::count(std::string_view jobId, JobOutcomeKind kind) {
    auto counter = [this](JobOutcomeKind k) -> std::int32_t& {
        return k == JobOutcomeKind::Succeeded   ? counts_.succeeded
               : k == JobOutcomeKind::Cancelled ? counts_.cancelled
                                                : counts_.failed;
    };
    const auto earlier = jobId.empty() ? counted_.end() : counted_.find(jobId);
    if (earlier != counted_.end()) {
        counter(earlier->second) -= 1;
        earlier->second = kind;
    } else {
        counts_.finished += 1;
        if (!jobId.empty()) counted_.emplace(std::string(jobId), kind);
    }
    counter(kind) += 1;
}

// Zero padding matters: the text is compared with the start of the logged dates character by
// character.
std::string todayLocalDateText(const Clock& clock) {
    const CivilTime local = clock.toLocal(clock.now());
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", static_cast<int>(local.year), static_cast<int>(local.month),
                  static_cast<int>(local.day));
    return buf;
}

void TodaysJobCounter::closeRecord() {
    // Each kind of record keeps its finishing time under a different key. Other kinds give an
    // empty date and are not counted.
    const std::string& date = logKind_ == "NormalJobSummary"   ? timestampDate_
                              : logKind_ == "FullJobLifecycle" ? finishedDate_
                                                               : std::string();
    if (inRecord_ && !date.empty() && origin_ == "folder-bridge" && date.size() >= today_.size() &&
        std::string_view(date).substr(0, today_.size()) == today_ && !finalStatus_.empty()) {
        // A job seen before (kept, then run again) is counted by this record.
        tally_.count(jobId_, jobOutcomeKindOf(finalStatus_));
    }
    // Clearing everything keeps a field missing from the next record from inheriting this one's
    // value, and makes a second call in a row harmless.
    inRecord_ = false;
    logKind_.clear();
    origin_.clear();
    finalStatus_.clear();
    timestampDate_.clear();
    finishedDate_.clear();
    jobId_.clear();
}

void TodaysJobCounter::line(std::string_view line) {
    // Has to come before the marker test, or a "---" with a CR LF ending would not be recognised.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line == "---") {
        closeRecord();
        inRecord_ = true;
        return;
    }
    // Lines before the first marker belong to no record and are dropped.
    if (!inRecord_ || line.empty()) return;
    // Splits at the first equals sign, so a value may contain more of them. If a key is repeated,
    // its last value counts.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    const std::string_view key = trim(line.substr(0, eq));
    const std::string_view value = trim(line.substr(eq + 1));
    const auto dateOf = [](std::string_view v) {
        // Cuts a value shaped like a date to its first 10 characters and leaves others whole.
        return std::string(v.size() >= 10 && v[4] == '-' && v[7] == '-' ? v.substr(0, 10) : v);
    };
    if (key == "logKind") {
        logKind_ = value;
    } else if (key == "origin") {
        origin_ = value;
    } else if (key == "finalStatus") {
        finalStatus_ = value;
    } else if (key == "timestampUtcMs") {
        timestampDate_ = dateOf(value);
    } else if (key == "finishedAtUtcMs") {
        finishedDate_ = dateOf(value);
    } else if (key == "jobId") {
        jobId_ = value;
    }
}

// A last line without a line feed is still delivered, and a closing line feed adds no empty line.
// The text must not break off inside a line, since the two halves would be taken as separate
// lines.
void TodaysJobCounter::text(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        line(text.substr(pos, end - pos));
        pos = end + 1;
    }
}

// Closes the open record but keeps the tally, so more text may follow and the counts go on adding
// up.
TodaysJobCounts TodaysJobCounter::finish() {
    closeRecord();
    return tally_.counts();
}

TodaysJobCounts countTodaysJobs(std::string_view logText, std::string_view today) {
    TodaysJobCounter counter{std::string(today)};
    counter.text(logText);
    return counter.finish();
}

namespace {

// Feeds a file to the counter in pieces that end at a line feed; a file that
// cannot be opened adds nothing.
void feedFile(const std::filesystem::path& path, TodaysJobCounter& counter) {
    constexpr std::size_t kPiece = 1 << 20;
    std::string buffer;
    std::uint32_t code = 0;
    platform::readFileInPieces(
        path, kPiece,
        [&](std::string_view piece) {
            buffer.append(piece);
            // A piece can end inside a line, so only the text up to the last line feed is passed
            // on. The remainder waits in the buffer for the next piece.
            const std::size_t lastFeed = buffer.rfind('\n');
            if (lastFeed == std::string::npos) return;
            counter.text(std::string_view(buffer).substr(0, lastFeed));
            buffer.erase(0, lastFeed + 1);
        },
        code);
    // The last line of a file may lack its line feed and would otherwise be lost.
    if (!buffer.empty()) counter.text(buffer);
}

}  // namespace

TodaysJobCounts loadTodaysJobCounts(std::string_view logPathUtf8, const Clock& clock) {
    return loadTodaysJobCounts(logPathUtf8, std::filesystem::path(), clock);
}

std::string todaysFullJobLogName(const Clock& clock) {
    std::string date = todayLocalDateText(clock);
    std::erase(date, '-');
    return core::fullJobLogFileName(date);
}

TodaysJobCounts loadTodaysJobCounts(std::string_view appLogPathUtf8, const std::filesystem::path& jobLogFolder,
                                    const Clock& clock) {
    return loadTodaysJobTally(appLogPathUtf8, jobLogFolder, clock).counts();
}

JobTally loadTodaysJobTally(std::string_view appLogPathUtf8, const std::filesystem::path& jobLogFolder,
                            const Clock& clock) {
    TodaysJobCounter counter(todayLocalDateText(clock));
    if (!appLogPathUtf8.empty()) {
        // The log rotates at its size, also in the middle of a day and at
        // this start's first line: today's records may lie in any copy.
        // A record is one append, never split between two files.
        const std::filesystem::path appLog = core::utf8ToPath(appLogPathUtf8);
        // Goes from the highest copy number down and reads the current log last, because the
        // record read last decides a job's outcome.
        for (int n = core::kAppLogRotatedCopies; n >= 1; --n) {
            feedFile(core::appLogRotatedCopyPath(appLog, n), counter);
            counter.finish();  // each file's last record ends with the file
        }
        feedFile(appLog, counter);
    }
    // Ends the app log's last record before the job log begins. That log is read afterwards, so
    // for a job found in both its record prevails.
    counter.finish();
    if (!jobLogFolder.empty()) feedFile(jobLogFolder / todaysFullJobLogName(clock), counter);
    counter.finish();
    return counter.tally();
}

}  // namespace zlv::shell
