#pragma once
// Non-fiscal receipts (Y opens, N prints, T closes: commands 38, 42, 39) and
// the legacy last-receipt query (an N line without text), which has no
// DATECS command and is always refused.

#include <string>
#include <string_view>
#include <vector>

#include "core/jobs/legacy_command.h"
#include "core/planning/plan_options.h"
#include "core/planning/plan_records.h"

namespace zlv::core {

// A text longer than the register takes on the options' print width is cut
// to it, with a warning.
DatecsPlanBuild planNonFiscalReceiptJob(const std::vector<LegacyCommand>& commands, const PrintPlanOptions& options);
DatecsPlanBuild planLastReceiptQueryJob(const std::vector<LegacyCommand>& commands);
// A NonFiscalText command whose text fields are all blank.
bool isEmptyNonFiscalText(const LegacyCommand& command);
// The text, five empty fields and "0", each followed by a TAB.
std::string nonFiscalTextPayload(std::string_view text);

}  // namespace zlv::core
