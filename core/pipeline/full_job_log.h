#pragma once
// The FullJobLifecycle record: everything one real job did, as one "---"
// block of key=value lines for the daily "job_full_" log (Full log mode).
// It holds no secret: every command 48 payload shows its password field
// masked and every command 48 request frame "<redacted-cmd48-request>"; of
// the settings only the connection fields are written.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/config/app_config.h"
#include "core/execution/direct_plan_executor.h"
#include "core/execution/legacy_result_codes.h"
#include "core/jobs/legacy_command.h"
#include "core/logs/job_lifecycle_log.h"
#include "core/planning/plan_records.h"
#include "core/util/clock.h"
#include "device/datecs/device_identity.h"

namespace zlv::core {

struct FullJobLifecycleRecord {
    std::string jobId;
    std::string startedAtUtcMs;
    std::string finishedAtUtcMs;
    std::string origin;
    std::string inputPath;
    std::string outputPath;
    std::string claimPath;
    std::string originalInputName;
    std::string configFile;
    AppConfig settings;
    std::string inputText;  // readFileForLog of the job file, or empty
    std::vector<LegacyCommand> parsedCommands;
    bool parseOk = false;
    std::string parseMessage;
    bool validationOk = false;
    DatecsPrintPlan plan;
    device::datecs::DatecsDeviceIdentity identity;
    std::string resolvedOutDeviceNumber;
    DirectPlanExecutionResult execution;
    bool executionStarted = false;
    LegacyLineCodes resultCodes;
    std::string outText;
    bool outWritten = false;
    RealJobFinalStatus finalStatus = RealJobFinalStatus::Unknown;
    std::int32_t exitCode = 1;
    std::string message;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    FileDisposition fileDisposition = FileDisposition::None;
    std::string fileDispositionPath;
};

std::string formatFullJobLifecycleRecord(const FullJobLifecycleRecord& record);
// Formats the record and appends it to today's job_full_ log; false when it
// could not be written.
bool writeFullJobLifecycle(const AppConfig& config, const FullJobLifecycleRecord& record,
                           const Clock& clock = systemClock());

}  // namespace zlv::core
