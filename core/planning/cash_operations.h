#pragma once
// Cash put into or taken out of the drawer (command 70), one step per I line.

#include <vector>

#include "core/jobs/legacy_command.h"
#include "core/planning/plan_records.h"

namespace zlv::core {

DatecsPlanBuild planCashOperationJob(const std::vector<LegacyCommand>& commands);

}  // namespace zlv::core
