#pragma once
// The result files Olvetra reads back after a job, and the rule that decides
// whether one is written, replaced, appended to or left alone.
//
// - The legacy short form (output format OlvetraLike): one line per legacy
//   command that has a token, "token,index,number,seq,code;payload;", lines
//   joined by CR LF, no line end after the last.
// - The diagnostic form (output format Diagnostic): "STATUS=", "CODE=", ...
//   lines ended by LF, with an optional DETAILS_BEGIN/DETAILS_END block.
// - The minimal OK and ERROR bodies of the placeholder pipeline.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/app_config.h"
#include "core/jobs/legacy_command.h"

namespace zlv::core {

enum class JobStatus : std::int32_t { Success = 0, Failed = 1, WarningOnly = 2 };

// "SUCCESS" for 0, "WARNING_ONLY" for 2, "FAILED" for anything else.
std::string jobStatusWord(JobStatus status);
std::string jobStatusWord(std::int32_t status);

// The outcome of one dry run of a job file.
struct JobRunSummary {
    JobStatus jobStatus = JobStatus::Failed;
    std::int32_t exitCode = 2;
    std::string message;
    std::int32_t legacyCommandCount = 0;
    std::int32_t bridgeCommandCount = 0;
    std::int32_t executionStepCount = 0;
    std::int32_t warningCount = 0;
    std::int32_t errorCount = 0;
    std::string details;
};

enum class ResultFileAction : std::int32_t { Refuse = 0, Skip = 1, Write = 2, Append = 3 };

struct ResultFileDecision {
    ResultFileAction action = ResultFileAction::Skip;
    bool allowed = true;  // false only for Refuse
    bool write = false;   // true for Write and Append

    bool operator==(const ResultFileDecision&) const = default;
};

// One short-form line: token "," index "," number "," seq%10 "," code ";"
// payload, and a closing ";" unless the line already ends with one. A
// negative sequence writes 0.
std::string formatLegacyOutLine(std::string_view token, std::string_view rawPayload, int deviceIndex,
                                std::string_view deviceNumber, int sequence, std::string_view code);

// The short-form body. codes is indexed like commands; an absent element or
// an index beyond the list writes "__". Commands without a token get no line
// and do not advance the sequence digit.
std::string buildLegacyOutBody(const std::vector<LegacyCommand>& commands, std::string_view deviceNumber,
                               int deviceIndex, const std::vector<std::optional<int>>& codes);

std::string formatBridgeSummaryBody(const JobRunSummary& summary);
// "OK\nCODE=0\nMESSAGE=Success\n".
std::string formatOkResultBody();
// "ERROR\nCODE=" code "\nMESSAGE=" message "\n".
std::string formatErrorResultBody(std::string_view code, std::string_view message);

// A plain (not atomic) write that creates or truncates the file. Failure code
// "OUT_WRITE_FAILED" with the path as detail.
OperationResult writeResultFile(const std::filesystem::path& path, std::string_view body);

// True when both paths exist and name one file: the same path written
// differently, a hard or symbolic link, and on Windows names that differ
// only in letter case (".inp" and ".INP"). A result file must never be
// written over the job file it answers.
bool namesSameExistingFile(const std::filesystem::path& a, const std::filesystem::path& b);
// The failure of a result write refused because the output path names the
// job file itself: "OUT_WRITE_FAILED" with the output path as detail.
OperationResult refusedOverwriteOfJobFile(const std::filesystem::path& outputPath);

// The placeholder pipeline: parse, send every raw line through an accepting
// FakeTransport, write the OK body, or the ERROR body of the first failure.
// Refuses, writing nothing, when the output path names the job file itself.
OperationResult runMinimalFakeJob(const std::filesystem::path& inputPath, const std::filesystem::path& outputPath);

// The configured out-file mode; absent when the setting is empty or names no
// mode ("none"/"donotproduce"/"do_not_produce", "replace", "append" in any
// letter case, untrimmed).
std::optional<OutFileMode> resolveOutFileMode(const AppConfig& config);
// False only when the mode is set and is Append.
bool isNotAppendMode(std::optional<OutFileMode> mode);

ResultFileDecision decideResultFileWrite(std::optional<OutFileMode> mode, bool overwriteOutput, bool outputExists,
                                         bool completionConfirmed, bool outcomeUndetermined);

}  // namespace zlv::core
