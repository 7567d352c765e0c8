#pragma once
// Pass-through ("350") jobs: each line names a DATECS command code and its
// data, which are planned as written.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/jobs/legacy_command.h"
#include "core/planning/plan_options.h"
#include "core/planning/plan_records.h"

namespace zlv::core {

struct Direct350Payload {
    std::int32_t targetCode = 0;  // 1..255 once accepted; never 61
    std::string data;             // TAB-separated DATECS fields
};

// "[TAB]" stands for a TAB; trailing ";", CR and LF are dropped; the code
// runs up to the first ";". true when accepted; refusals append a message.
bool parseDirect350Payload(std::string_view rawPayload, Direct350Payload& payload, std::vector<std::string>& messages);
// Decimal digits with a value 1..255. Command 61 (setting the register's
// clock) is refused: the register's clock is never set by this program.
bool parseDirect350TargetCode(std::string_view code, Direct350Payload& payload, std::vector<std::string>& messages);

DatecsPlanBuild planDirect350Job(const std::vector<LegacyCommand>& commands, const PrintPlanOptions& options);

}  // namespace zlv::core
