/*
 * Turns a planner's working record into the plan that is handed out, and holds the small helpers
 * around both: recording errors and parameter issues, listing error texts, and classifying texts
 * and command codes. The build's firstFiscalLineIndex has no counterpart in the plan and is
 * dropped here.
 */
#include "core/planning/plan_records.h"
#include "device/datecs/command_codes.h"

namespace zlv::core {

std::string realJobModeName(RealJobMode mode) {
    switch (mode) {
        case RealJobMode::Receipt: return "Receipt";
        case RealJobMode::CashOperation: return "CashOperation";
        case RealJobMode::Direct350: return "Direct350";
        default: return "Invalid";
    }
}

DatecsPrintPlan toDatecsPrintPlan(const DatecsPlanBuild& build) {
    DatecsPrintPlan plan;
    plan.ok = build.valid;
    plan.warnings = build.warnings;
    plan.errors = build.errors;
    plan.steps = build.steps;
    plan.firstPaymentCode = build.firstPaymentCode;
    plan.multiplePayments = build.multiplePayments;
    return plan;
}

// Only the containers and the payment code are moved; the two flags are plain copies. Afterwards
// the build must not be read for its texts or steps.
DatecsPrintPlan toDatecsPrintPlan(DatecsPlanBuild&& build) {
    DatecsPrintPlan plan;
    plan.ok = build.valid;
    plan.warnings = std::move(build.warnings);
    plan.errors = std::move(build.errors);
    plan.steps = std::move(build.steps);
    plan.firstPaymentCode = std::move(build.firstPaymentCode);
    plan.multiplePayments = build.multiplePayments;
    return plan;
}

void addPlanError(DatecsPlanBuild& build, std::string text, std::int32_t lineIndex) {
    build.errors.push_back(PlanMessage{std::move(text), lineIndex});
}

bool addParameterIssues(DatecsPlanBuild& build, const std::vector<LegacyParameterIssue>& issues,
                        std::int32_t lineIndex) {
    bool anyError = false;
    for (const LegacyParameterIssue& issue : issues) {
        // The text cites the issue's own lineNumber, while the error record stores lineIndex, the
        // position in the job; the two can differ for the same line. A warning keeps the text
        // alone.
        std::string text = "Line " + std::to_string(issue.lineNumber) + ": " + issue.message;
        if (issue.severity == PipelineIssueSeverity::Error) {
            anyError = true;
            addPlanError(build, std::move(text), lineIndex);
        } else {
            build.warnings.push_back(std::move(text));
        }
    }
    return anyError;
}

std::vector<std::string> planErrorTexts(const std::vector<PlanMessage>& errors) {
    std::vector<std::string> texts;
    texts.reserve(errors.size());
    for (const PlanMessage& e : errors) texts.push_back(e.text);
    return texts;
}

bool isDigitsOnly(std::string_view text) {
    // Without this test an empty text would pass the loop and count as digits.
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool isDrawerBeepOrDisplayCommand(std::int32_t commandCode) {
    switch (commandCode) {
        // A new display, sound or drawer code must be added here, or it answers false.
        case device::datecs::kCmdClearExternalDisplay:
        case device::datecs::kCmdDisplayLowerLine:
        case device::datecs::kCmdDisplayUpperLine:
        case device::datecs::kCmdPlaySound:
        case device::datecs::kCmdOpenDrawer: return true;
        default: return false;
    }
}

}  // namespace zlv::core
