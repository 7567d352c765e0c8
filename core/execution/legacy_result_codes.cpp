#include "core/execution/legacy_result_codes.h"

#include <string>

#include "device/datecs/command_catalog.h"

namespace zlv::core {

namespace {

using C = DirectStepClassification;

bool isDrawerNotSentWhileOpen(const DirectPlanStepResult& s) {
    return s.commandCode == 106 && !s.commandSent && s.classification == C::DeviceRefused;
}

bool ranOk(const DirectPlanStepResult& s) { return s.classification == C::Ok; }

std::vector<DirectPlanStepResult> concat(std::vector<DirectPlanStepResult> a,
                                         const std::vector<DirectPlanStepResult>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Sets the line's code unless the list is empty.
void setLineCodeFromSteps(LegacyLineCodes& codes, std::size_t line, const std::vector<DirectPlanStepResult>& steps) {
    if (!steps.empty()) codes[line] = firstFailureCode(steps);
}

bool lineHasNonZeroCode(const LegacyLineCodes& codes, std::size_t line) {
    return codes[line].has_value() && *codes[line] != 0;
}

bool runSucceeded(const DirectPlanExecutionResult& r) {
    return r.finalStatus == DirectExecutionStatus::Success || r.finalStatus == DirectExecutionStatus::Cancelled;
}

// A payment line: the non-fiscal close, else the subtotal alone, else the
// payment and the close.
std::optional<int> paymentLineCode(const DirectPlanExecutionResult& r, std::int32_t index, const std::string& token) {
    const auto s39 = stepsForLegacyLine(r, index, token, 39);
    if (!s39.empty()) return firstFailureCode(s39);
    const auto s51 = stepsForLegacyLine(r, index, token, 51);
    const auto s53 = stepsForLegacyLine(r, index, token, 53);
    const auto s56 = stepsForLegacyLine(r, index, token, 56);
    if (!s51.empty() && s53.empty() && s56.empty()) return firstFailureCode(s51);
    if (!s53.empty() && !s56.empty()) {
        const int payment = firstFailureCode(s53);
        return payment != 0 ? payment : firstFailureCode(s56);
    }
    if (!s53.empty()) return firstFailureCode(s53);
    if (!s56.empty()) return firstFailureCode(s56);
    if (!runSucceeded(r)) return 2;
    return std::nullopt;
}

std::optional<int> firstFailureCodeOrNone(const std::vector<DirectPlanStepResult>& steps) {
    if (steps.empty()) return std::nullopt;
    return firstFailureCode(steps);
}

}  // namespace

int legacyStepResultCode(const DirectPlanStepResult& s) {
    if (s.classification == C::Ok) return 0;
    if (isDrawerNotSentWhileOpen(s)) return 4;
    if (!s.commandSent) {
        if (!s.executed || s.classification == C::Skip) return 2;
        if (s.classification == C::TransportErr) return 3;
        return 1;
    }
    if (s.classification == C::DeviceErr) return s.hasResultCode ? s.parsedResultCode : 1;
    if (s.classification == C::TransportErr) return 3;
    return 1;
}

int firstFailureCode(const std::vector<DirectPlanStepResult>& steps) {
    for (const DirectPlanStepResult& s : steps) {
        if (!s.executed || s.classification == C::Skip) return 2;
        if (ranOk(s)) continue;
        return legacyStepResultCode(s);
    }
    return 0;
}

std::vector<DirectPlanStepResult> stepsForLegacyLine(const DirectPlanExecutionResult& result, std::int32_t lineIndex,
                                                     std::string_view token, std::optional<std::int32_t> commandCode) {
    std::vector<DirectPlanStepResult> out;
    for (const DirectPlanStepResult& s : result.steps) {
        if (s.sourceLineIndex != lineIndex || s.sourceLegacyCommand != token) continue;
        if (commandCode && s.commandCode != *commandCode) continue;
        out.push_back(s);
    }
    return out;
}

LegacyLineCodes legacyResultCodes(const std::vector<LegacyCommand>& commands, const DirectPlanExecutionResult& r) {
    LegacyLineCodes codes(commands.size());

    std::optional<std::size_t> firstFiscalLine;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (commands[i].type == LegacyCommandType::SaleItem || commands[i].type == LegacyCommandType::FiscalText) {
            firstFiscalLine = i;
            break;
        }
    }

    // Nothing reached the register.
    if (!r.anyCommandSent && r.failureRecorded &&
        (r.failedStepClassification == C::TransportErr || r.failedStepClassification == C::ValidationErr)) {
        bool first = true;
        for (std::size_t i = 0; i < commands.size(); ++i) {
            if (commands[i].token.empty()) continue;
            codes[i] = first ? 3 : 2;
            first = false;
        }
        return codes;
    }

    const DirectPlanStepResult* firstFailed = nullptr;
    for (const DirectPlanStepResult& s : r.steps) {
        if (s.ok || s.classification == C::Skip || isDrawerNotSentWhileOpen(s)) continue;
        firstFailed = &s;
        break;
    }

    bool laterLinesFailed = false;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const std::string& token = commands[i].token;
        if (token.empty()) continue;
        if (laterLinesFailed) {
            codes[i] = 2;
            continue;
        }
        if (r.failureRecorded && r.failedCommandCode == 48 && firstFiscalLine) {
            if (i == *firstFiscalLine) {
                if (firstFailed) {
                    codes[i] = legacyStepResultCode(*firstFailed);
                } else {
                    codes[i] = r.failedDeviceResultCodeKnown ? r.failedDeviceResultCode : 3;
                }
            } else {
                codes[i] = 2;
            }
            laterLinesFailed = true;
            continue;
        }

        const auto index = static_cast<std::int32_t>(i);
        bool setsFlag = true;
        if (token == "P") {
            codes[i] = firstFailureCodeOrNone(stepsForLegacyLine(r, index, token, 54));
        } else if (token == "S") {
            codes[i] = firstFailureCodeOrNone(stepsForLegacyLine(r, index, token, 49));
        } else if (token == "C") {
            const auto s51 = stepsForLegacyLine(r, index, token, 51);
            if (!s51.empty()) {
                codes[i] = firstFailureCode(s51);
            } else {
                // An item discount travels inside its sale's command 49.
                for (const DirectPlanStepResult& s : r.steps) {
                    if (s.commandCode == 49 && s.secondarySourceLineIndex == index) {
                        codes[i] = legacyStepResultCode(s);
                        break;
                    }
                }
            }
        } else if (token == "T") {
            codes[i] = paymentLineCode(r, index, token);
        } else if (token == "X") {
            codes[i] = firstFailureCodeOrNone(stepsForLegacyLine(r, index, token, 60));
        } else if (token == "I") {
            setLineCodeFromSteps(codes, i, stepsForLegacyLine(r, index, token, 70));
        } else if (token == "Y" || token == "D") {
            setLineCodeFromSteps(codes, i, stepsForLegacyLine(r, index, token));
            setsFlag = token == "Y";
        } else if (token == "N") {
            setLineCodeFromSteps(codes, i, stepsForLegacyLine(r, index, token, 42));
        } else if (token == "B") {
            setLineCodeFromSteps(codes, i, stepsForLegacyLine(r, index, token, 80));
            setsFlag = false;
        } else if (token == "O") {
            setLineCodeFromSteps(codes, i, stepsForLegacyLine(r, index, token, 106));
            setsFlag = false;
        } else if (token == "W") {
            setLineCodeFromSteps(
                codes, i,
                concat(concat(stepsForLegacyLine(r, index, token, 33), stepsForLegacyLine(r, index, token, 47)),
                       stepsForLegacyLine(r, index, token, 35)));
            setsFlag = false;
        } else if (token == "Z" || token == "A") {
            setLineCodeFromSteps(codes, i, stepsForLegacyLine(r, index, token, 69));
        } else if (token == "350") {
            const auto steps = stepsForLegacyLine(r, index, token);
            setLineCodeFromSteps(codes, i, steps);
            // Only a failed command that can change the register stops the
            // lines after it.
            setsFlag = false;
            for (const DirectPlanStepResult& s : steps) {
                if (s.ok || s.classification == C::Skip || !s.executed) continue;
                if (!isDrawerBeepOrDisplayCommand(s.commandCode) &&
                    device::datecs::isDatecsCommandNotReadOnly(s.commandCode)) {
                    setsFlag = true;
                }
            }
        } else {
            if (!runSucceeded(r)) codes[i] = 2;
            setsFlag = false;
        }
        if (setsFlag && lineHasNonZeroCode(codes, i)) laterLinesFailed = true;
    }
    return codes;
}

}  // namespace zlv::core
