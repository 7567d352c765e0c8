#pragma once
// The single entry from a parsed job to its plan: decide the kind of job,
// refuse mixtures and unsupported commands, hand the rest to its planner.

#include <cstdint>
#include <string>
#include <vector>

#include "core/jobs/legacy_command.h"
#include "core/planning/plan_options.h"
#include "core/planning/plan_records.h"

namespace zlv::core {

struct JobModeClassification {
    RealJobMode mode = RealJobMode::Invalid;
    std::vector<std::string> messages;
    std::vector<std::int32_t> messageLineIndexes;  // one per message; -1: the whole job
};

JobModeClassification classifyJobMode(const std::vector<LegacyCommand>& commands);
// Never throws; every failure is an error of the returned plan.
DatecsPrintPlan planRealJob(const std::vector<LegacyCommand>& commands, const PrintPlanOptions& options);

}  // namespace zlv::core
