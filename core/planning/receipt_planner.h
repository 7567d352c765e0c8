#pragma once
// The planner of every receipt job: a fiscal receipt (open, sales with their
// corrections, texts, subtotals, payments, advertising, close or cancel, and
// the service commands after the close), or, after a look at the whole job,
// a non-fiscal receipt, a last-receipt query or a job of service commands.
// It checks the receipt's arithmetic in hundredths before anything is sent.

#include <vector>

#include "core/jobs/legacy_command.h"
#include "core/planning/plan_options.h"
#include "core/planning/plan_records.h"

namespace zlv::core {

DatecsPlanBuild planReceiptJob(const std::vector<LegacyCommand>& commands, const PrintPlanOptions& options);

}  // namespace zlv::core
