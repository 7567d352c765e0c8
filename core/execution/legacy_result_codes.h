#pragma once
// The result code of every job line after a plan run: each line finds the
// step records planned from it and takes the code of the first one that went
// wrong, 0 when all of them succeeded, or a fixed code when they never ran.
//
//   0   every step of the line succeeded
//   1   a failure without a device code (refusal, protocol error, outcome
//       not proven)
//   2   the line's steps did not run, or it matched no step and the run
//       did not succeed
//   3   a transport failure, or nothing was sent because the run failed first
//   4   a cash drawer command not sent because a receipt was open
//   <0  the register's error code of the failed step

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/execution/execution_records.h"
#include "core/jobs/legacy_command.h"

namespace zlv::core {

using LegacyLineCodes = std::vector<std::optional<int>>;

// One code per job line, in the same order; a line without a code is empty.
LegacyLineCodes legacyResultCodes(const std::vector<LegacyCommand>& commands, const DirectPlanExecutionResult& result);

// The code of one step record.
int legacyStepResultCode(const DirectPlanStepResult& step);
// The first failure of a list of step records (not executed or SKIP: 2; OK
// passed over; 0 when every record is OK or the list is empty).
int firstFailureCode(const std::vector<DirectPlanStepResult>& steps);
// The step records of one job line (index and token), optionally of one
// command code, in plan order.
std::vector<DirectPlanStepResult> stepsForLegacyLine(const DirectPlanExecutionResult& result, std::int32_t lineIndex,
                                                     std::string_view token,
                                                     std::optional<std::int32_t> commandCode = std::nullopt);

}  // namespace zlv::core
