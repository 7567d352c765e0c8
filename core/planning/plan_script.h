#pragma once
// The two text forms of a plan: the command script (one line per step: the
// command code, a TAB and the payload) and the offline plan report. Both
// show the command 48 payload with its operator password masked.

#include <filesystem>
#include <string>

#include "core/planning/plan_records.h"

namespace zlv::core {

// The code in decimal, a TAB, the payload (command 48 redacted) and a TAB
// unless the payload already ends with one.
std::string renderPlanStepLine(const DatecsPlanStep& step);
// The step lines joined by CR LF, none after the last.
std::string renderPlanScript(const DatecsPrintPlan& plan);
// Status, step count, warnings, errors and the annotated script; LF line ends.
std::string formatPrintPlanReport(const DatecsPrintPlan& plan);
// Writes renderPlanScript as bytes, creating or truncating the file.
bool writePlanScriptFile(const DatecsPrintPlan& plan, const std::filesystem::path& path);

}  // namespace zlv::core
