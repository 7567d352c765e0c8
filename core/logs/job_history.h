#pragma once
// The daily job history of the offline command-line tools: a text log of
// "---" records ("job_" + UTC date + ".log") and a CSV table with a fixed
// header ("job_" + UTC date + ".csv") in the configured log folder. Lines end
// in CR LF on disk. Real jobs never write here.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/config/app_config.h"
#include "core/util/clock.h"

namespace zlv::core {

struct JobLogRecord {
    std::string timestampUtc;  // utcTimestampText when the record was built
    std::string inputPath;
    std::string outputPath;
    std::string jobStatus;
    std::int32_t exitCode = 0;
    std::string message;
    std::int32_t legacyCommandCount = 0;
    std::int32_t bridgeCommandCount = 0;
    std::int32_t executionStepCount = 0;
    std::int32_t warningCount = 0;
    std::int32_t errorCount = 0;
    bool outputWritten = false;

    bool operator==(const JobLogRecord&) const = default;
};

inline constexpr std::string_view kJobLogCsvHeader =
    "timestampUtc,inputPath,outputPath,jobStatus,exitCode,message,legacyCommandCount,bridgeCommandCount,"
    "executionStepCount,warningCount,errorCount,outputWritten";

// The "---" block, one key=value line per field, each ending in LF. Values
// are written unchanged.
std::string formatJobLogText(const JobLogRecord& record);
// The CSV row without a line end.
std::string formatJobLogCsvRow(const JobLogRecord& record);
// A field without comma, double quote, CR and LF unchanged; else in double
// quotes with inner double quotes doubled.
std::string csvQuote(std::string_view field);

// Today's (UTC) file paths in the configured log folder, as UTF-8.
std::string jobLogTextPath(const AppConfig& config, const Clock& clock = systemClock());
std::string jobLogCsvPath(const AppConfig& config, const Clock& clock = systemClock());

// Appends the text block and the CSV row; true only when both were written
// (each attempted even when the other fails). Call AppConfig::ensureLogFolder
// first.
bool writeJobLogs(const AppConfig& config, const JobLogRecord& record, const Clock& clock = systemClock());
// Appends one row, with the header first when the file is missing or empty.
bool appendJobLogCsv(const std::string& csvPathUtf8, const JobLogRecord& record);

// "job_*.log", "job_*.csv" and "job_full_*.log" (case-sensitive, at least 9
// characters).
bool isJobLogFileName(std::string_view fileName);

// Deletes the job log files in the configured log folder (not below it) and
// returns how many were deleted; a missing folder gives 0. Throws
// std::filesystem::filesystem_error only when the file system cannot answer
// a status or listing query.
std::uint64_t deleteJobLogFiles(const AppConfig& config);

}  // namespace zlv::core
