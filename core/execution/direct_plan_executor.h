#pragma once
// Running one print plan on the register: one exchange per plan step,
// strictly in plan order, over the serial port or TCP, while holding the
// process-wide device lock for the whole plan. This is the only place where
// the commands of a job, of the queued service operations and of the
// command-line plan execution reach the register.
//
// It fails closed: the confirmation, the configuration and the plan are
// checked before the first byte is sent; no command is ever repeated (the one
// second frame of a step is the command 49 unit retry, a changed payload sent
// after the register refused the first one with -112001); the run stops at
// the first failed step that is not tolerated and marks every later step
// SKIP; and a command whose outcome cannot be proven after it was sent makes
// the whole run Unknown, never Success.

#include <string>
#include <vector>

#include "core/config/app_config.h"
#include "core/execution/execution_records.h"
#include "core/util/clock.h"

namespace zlv::core {

// Runs the plan. Takes deviceIoMutex (recursive: a holder may call) with a
// blocking lock for the whole run and releases it on return. Expected
// failures never throw; they end in the result. The clock dates the
// execution log path and the raw exchange log.
DirectPlanExecutionResult executeDirectPrintPlan(const DirectPlanExecutionRequest& request,
                                                 const Clock& clock = systemClock());

// The connection checks made before anything is sent; on failure appends
// exactly one text to errors and returns false.
bool validateExecutionConfig(const AppConfig& settings, std::vector<std::string>& errors);

// The configured log folder resolved against the program's folder, joined
// with "datecs_direct_execution_" + the UTC date (yyyyMMdd) + ".log".
std::string directExecutionLogPath(const AppConfig& settings, const Clock& clock = systemClock());

}  // namespace zlv::core
