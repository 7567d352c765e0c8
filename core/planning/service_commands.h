#pragma once
// Service commands: X and Z reports, the customer display, the cash drawer,
// the buzzer and a receipt copy from the electronic journal, planned after a
// receipt's close or as a job of their own.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/jobs/legacy_command.h"
#include "core/planning/plan_options.h"
#include "core/planning/plan_records.h"

namespace zlv::core {

// XReport, ZReport, Display, OpenDrawer, Beep and Duplicate.
bool isServiceCommandType(LegacyCommandType type);

// Appends the steps of one service command with the given job line index;
// false (and nothing appended) for any other type.
bool planPostCloseCommand(DatecsPlanBuild& build, const LegacyCommand& command, std::int32_t lineIndex,
                          const PrintPlanOptions& options);
// The build already opens or closes a fiscal receipt (command 48 or 56).
bool planHasFiscalReceiptStep(const DatecsPlanBuild& build);
// The first 20 characters of the text (the display's line), then a TAB.
std::string displayLinePayload(std::string_view text);
// A job of service commands only; any other line is an error.
DatecsPlanBuild planStandaloneCommandJob(const std::vector<LegacyCommand>& commands, const PrintPlanOptions& options);

}  // namespace zlv::core
