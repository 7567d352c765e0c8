#pragma once
// What a caller writes or decides from a plan run without asking the
// register: the names of the step classifications and run statuses, the
// record appended to the daily execution log, the text report of the
// command-line plan execution, and the process exit code of a run.
//
// Every printout of a step shows the command 48 request (it carries the
// operator password) as "<redacted-cmd48-request>".

#include <cstdint>
#include <string>
#include <string_view>

#include "core/execution/execution_records.h"
#include "core/util/clock.h"

namespace zlv::core {

// "OK", "DEVICE_ERR", "DEVICE_REFUSED", "TRANSPORT_ERR", "PROTOCOL_ERR",
// "VALIDATION_ERR", "SKIP"; "UNKNOWN" for any other value.
std::string stepClassificationName(DirectStepClassification classification);
std::string stepClassificationName(std::int32_t classification);
// "Success", "Failed", "Cancelled"; "Unknown" for any other value.
std::string executionStatusName(DirectExecutionStatus status);
std::string executionStatusName(std::int32_t status);

// One execution log record: key=value lines, each ending with LF, stamped
// with the clock's UTC time.
std::string formatExecutionLog(const DirectPlanExecutionResult& result, std::string_view inputFile,
                               std::string_view configFile, const Clock& clock = systemClock());
// Formats the record and appends it to the result's executionLogPath
// (missing parent folders are created). The caller stores the answer in
// the result's executionLogWritten; the run's outcome never depends on it.
bool appendExecutionLog(const DirectPlanExecutionResult& result, std::string_view inputFile,
                        std::string_view configFile, const Clock& clock = systemClock());

// The human-readable report of a run.
std::string formatDirectExecutionReport(const DirectPlanExecutionResult& result, std::string_view inputFile,
                                        std::string_view configFile);

// 0 success or cancelled; 1 a failure after the register was used; 2 refused
// before the register was used (no confirmation, invalid configuration or
// plan); 10 nothing reached the register; 11 outcome undetermined. A link
// failure after earlier commands were sent is 1, not 10: the register was used.
int executionExitCode(const DirectPlanExecutionResult& result);

}  // namespace zlv::core
