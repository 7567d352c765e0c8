#pragma once
// Shared helpers of the planning tests: job text to parsed lines, and plan
// steps and messages as short comparable texts.

#include <string>
#include <vector>

#include "core/config/app_config.h"
#include "core/jobs/legacy_command.h"
#include "core/planning/plan_options.h"
#include "core/planning/plan_records.h"

namespace zlv::test {

// The job file text cut into lines by the job file parser.
inline std::vector<core::LegacyCommand> jobLines(const std::string& text) {
    std::vector<core::LegacyCommand> commands;
    core::parseLegacyCommands(text, commands);
    return commands;
}

// The options of the built-in configuration (operator 1, password 9517,
// till 1, department 0, drawer impulse 150, 42 columns, no advertising).
inline core::PrintPlanOptions defaultOptions() { return core::printPlanOptionsFromConfig(core::AppConfig{}); }

// "code|payload|source|index", TABs shown as "~".
inline std::string stepText(const core::DatecsPlanStep& s) {
    std::string payload = s.payloadText;
    for (char& c : payload) {
        if (c == '\t') c = '~';
    }
    return std::to_string(s.commandCode) + "|" + payload + "|" + s.sourceLegacyCommand + "|" +
           std::to_string(s.sourceLineIndex);
}

template <typename Plan>
std::vector<std::string> stepTexts(const Plan& plan) {
    std::vector<std::string> out;
    for (const auto& s : plan.steps) out.push_back(stepText(s));
    return out;
}

// "index|text".
inline std::vector<std::string> errorTexts(const std::vector<core::PlanMessage>& errors) {
    std::vector<std::string> out;
    for (const auto& e : errors) out.push_back(std::to_string(e.lineIndex) + "|" + e.text);
    return out;
}

}  // namespace zlv::test
