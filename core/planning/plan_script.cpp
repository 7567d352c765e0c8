/*
 * Renders a finished plan as text, either as the bare command script or as a report with status,
 * messages and annotated steps. Both go through renderPlanStepLine, so masking and TAB rules are
 * the same in each, and the script file holds the masked text too.
 */
#include "core/planning/plan_script.h"


#include "core/util/redact.h"
#include "platform/file_io.h"

namespace zlv::core {

std::string renderPlanStepLine(const DatecsPlanStep& step) {
    std::string line = std::to_string(step.commandCode);
    line += '\t';
    line += redactCommandPayload(step.commandCode, step.payloadText);
    // The TAB after the code means the line is never empty here. An empty payload, as in a close
    // step, therefore ends up as "56" and one TAB, not two.
    if (line.back() != '\t') line += '\t';
    return line;
}

std::string renderPlanScript(const DatecsPrintPlan& plan) {
    std::string script;
    for (std::size_t i = 0; i < plan.steps.size(); ++i) {
        if (i > 0) script += "\r\n";
        script += renderPlanStepLine(plan.steps[i]);
    }
    return script;
}

std::string formatPrintPlanReport(const DatecsPrintPlan& plan) {
    std::string r = "DATECS Direct print plan (offline only)\n";
    r += "Status: ";
    r += plan.ok ? "OK" : "Failed";
    r += "\nLines: " + std::to_string(plan.steps.size()) + "\n";
    if (!plan.warnings.empty()) {
        r += "Warnings:\n";
        for (const std::string& w : plan.warnings) r += "  - " + w + "\n";
    }
    if (!plan.errors.empty()) {
        r += "Errors:\n";
        // Line indexes are left out, so an error text has to name its line itself.
        for (const std::string& e : planErrorTexts(plan.errors)) r += "  - " + e + "\n";
    }
    r += "Script:\n";
    for (const DatecsPlanStep& step : plan.steps) {
        r += renderPlanStepLine(step);
        if (!step.sourceLegacyCommand.empty()) {
            r += "  ; source=" + step.sourceLegacyCommand + ", index=" + std::to_string(step.sourceLineIndex);
        }
        if (!step.notes.empty()) r += "  ; " + step.notes;
        r += "\n";
    }
    return r;
}

bool writePlanScriptFile(const DatecsPrintPlan& plan, const std::filesystem::path& path) {
    // The call needs somewhere to put its code; callers of this function get just the bool.
    std::uint32_t code = 0;
    return platform::writeFileBytes(path, renderPlanScript(plan), platform::FileWriteMode::Replace, code);
}

}  // namespace zlv::core
