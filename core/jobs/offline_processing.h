#pragma once
// Offline processing of job files: one job file, or one pass over the input
// folder, without a register. The file is read and parsed, normalised,
// planned and dry-run; a result file in the configured output format is
// written according to the out-file mode. The input file always stays where
// it is: no claim, no job store, no disposition.
//
// Exit codes of one job: 0 success, 1 completed with warnings, 2 dry run
// failed, 10 input error, 11 output error.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/app_config.h"
#include "core/jobs/dry_run.h"
#include "core/jobs/legacy_command.h"
#include "core/jobs/result_files.h"
#include "core/logs/job_history.h"
#include "core/util/clock.h"

namespace zlv::core {

enum class JobFileStatus : std::int32_t { Success = 0, WarningOnly = 1, Failed = 2, InputError = 3, OutputError = 4 };

// "Failed" for any value not listed.
std::string jobFileStatusName(JobFileStatus status);
std::string jobFileStatusName(std::int32_t status);

struct JobFileResult {
    std::string inputPath;
    std::string outputPath;
    JobFileStatus status = JobFileStatus::Failed;
    std::int32_t exitCode = 2;
    std::string message;
    std::int32_t legacyCommandCount = 0;
    std::int32_t bridgeCommandCount = 0;
    std::int32_t executionStepCount = 0;
    std::int32_t warningCount = 0;
    std::int32_t errorCount = 0;
    bool outputWritten = false;
    std::string details;

    // Status InputError, exit code 10.
    static JobFileResult inputError(std::string inputPath, std::string outputPath, std::string message,
                                    std::string details);
    // Status OutputError, exit code 11.
    static JobFileResult outputError(std::string inputPath, std::string outputPath, std::string message,
                                     std::string details);
};

enum class FolderProcessStatus : std::int32_t {
    Success = 0,
    WarningOnly = 1,
    Failed = 2,
    ConfigError = 3,
    InputFolderMissing = 4,
    OutputFolderError = 5,
};

// "Failed" for any value not listed.
std::string folderProcessStatusName(FolderProcessStatus status);
std::string folderProcessStatusName(std::int32_t status);

struct FolderProcessItem {
    std::string inputPath;                                     // "/" separators
    std::string outputPath;                                    // "/" separators
    FolderProcessStatus status = FolderProcessStatus::Failed;  // only 0, 1 or 2
    std::int32_t exitCode = 2;
    std::string message;
    bool outputWritten = false;
    std::int32_t legacyCommandCount = 0;
    std::int32_t bridgeCommandCount = 0;
    std::int32_t executionStepCount = 0;
    std::int32_t warningCount = 0;
    std::int32_t errorCount = 0;
};

struct FolderProcessReport {
    FolderProcessStatus status = FolderProcessStatus::Failed;
    std::uint64_t scannedCount = 0;
    std::uint64_t processedCount = 0;
    std::uint64_t successCount = 0;
    std::uint64_t warningCount = 0;
    std::uint64_t failedCount = 0;
    std::uint64_t skippedCount = 0;
    std::vector<FolderProcessItem> items;
    std::vector<std::string> issues;
};

JobRunSummary buildJobRunSummary(std::int32_t legacyCommandCount, std::int32_t bridgeCommandCount,
                                 std::int32_t executionStepCount, const DryRunExecutionResult& dryRun);

// The result-file text: the diagnostic body for output format Diagnostic,
// else the legacy short form with code 0 for a line whose step succeeded and
// 1 otherwise.
std::string buildJobOutputText(const AppConfig& config, const std::vector<LegacyCommand>& commands,
                               const JobRunSummary& summary, const DryRunExecutionResult& dryRun);

// Paths are UTF-8 texts. Refuses (output error) to write over the job file
// itself when the output path names the same file.
JobFileResult processJobFile(const std::string& inputPath, const std::string& outputPath, const AppConfig& config);

// A path's UTF-8 text with "/" separators, as reports and folder items show
// paths.
std::string pathTextWithSlashes(const std::filesystem::path& path);

// The path's extension (last "." of the file name, dot included) equals the
// configured one, ASCII case ignored. A name without a dot, or whose only
// dot is its first character, has no extension and never matches.
bool hasInputExtension(std::string_view path, std::string_view extension);
// outputFolder joined with the input's stem and outputExtension, "/"
// separators.
std::string outputPathForInput(const AppConfig& config, const FolderProcessItem& item);
// File names compared bytewise as unsigned bytes; a prefix sorts first.
bool fileNameLess(const std::filesystem::path& a, const std::filesystem::path& b);

// One pass over the input folder (not its subfolders). Raises
// std::filesystem::filesystem_error only when the file system cannot answer
// a status or listing query at all.
FolderProcessReport processFolderOnce(const AppConfig& config);
std::string formatFolderProcessReport(const FolderProcessReport& report);

// The job history records of one offline job and of one folder item
// (timestampUtc from the clock; jobStatus the status name).
JobLogRecord jobLogRecordFromJobResult(const JobFileResult& result, const Clock& clock = systemClock());
JobLogRecord jobLogRecordFromFolderItem(const FolderProcessItem& item, const Clock& clock = systemClock());

}  // namespace zlv::core
