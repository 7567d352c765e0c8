#pragma once
// The single entry from a parsed job to its plan: decide the kind of job,
// refuse mixtures and unsupported commands, hand the rest to its planner.

#include <cstdint>
#include <cstddef>
#include <string>
#include <string_view>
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
// The data bytes of a request with this payload as the register receives
// them (in its code page).
std::size_t requestDataBytes(std::string_view payloadText);
// "DATECS command <code> data of <n> bytes is more than the register takes in
// one request (at most 213)".
std::string requestTooLongText(std::int32_t commandCode, std::size_t dataBytes);

// Never throws; every failure is an error of the returned plan, a step whose
// request is longer than the register takes included.
DatecsPrintPlan planRealJob(const std::vector<LegacyCommand>& commands, const PrintPlanOptions& options);

}  // namespace zlv::core
