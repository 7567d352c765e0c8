/*
 * Works back from the step records of a run to one result code per job line. The records are first
 * grouped by line, then the lines are walked in job order; a line's token decides which command
 * codes count for it, and the first record that is not OK gives its code. A failure on some kinds
 * of line gives 2 to the lines after it, so the order of the walk matters. Two cases are settled
 * apart: a run in which nothing was sent, and one that failed while opening the fiscal receipt.
 */
#include "core/execution/legacy_result_codes.h"

#include <string>

#include "device/datecs/command_catalog.h"

namespace zlv::core {

namespace {

using C = DirectStepClassification;

// Such a record is classified as refused although nothing was sent. It gets its own code 4 and is
// passed over when the first failed step of the run is looked for.
bool isDrawerNotSentWhileOpen(const DirectPlanStepResult& s) {
    return s.commandCode == device::datecs::kCmdOpenDrawer && !s.commandSent && s.classification == C::DeviceRefused;
}

bool ranOk(const DirectPlanStepResult& s) { return s.classification == C::Ok; }

using StepList = std::vector<const DirectPlanStepResult*>;

// The step records of every job line, found in two walks over the plan (a
// count per line, then the records in plan order): a job of n lines costs
// n, not n times its steps.
class LineSteps {
public:
    // Keeps pointers into r.steps, so the result must outlive this object and its steps must not
    // be added to or moved meanwhile.
    LineSteps(const DirectPlanExecutionResult& r, std::size_t lineCount)
        : start_(lineCount + 1, 0), discount_(lineCount, nullptr) {
        // A negative index and one past the last line both become lineCount, the single mark for
        // "belongs to no line".
        auto lineOf = [lineCount](std::int32_t index) {
            return index >= 0 && static_cast<std::size_t>(index) < lineCount ? static_cast<std::size_t>(index)
                                                                             : lineCount;
        };
        for (const DirectPlanStepResult& s : r.steps) {
            const std::size_t line = lineOf(s.sourceLineIndex);
            if (line < lineCount) ++start_[line + 1];
            const std::size_t discounted = lineOf(s.secondarySourceLineIndex);
            if (s.commandCode == device::datecs::kCmdSaleItem && discounted < lineCount &&
                discount_[discounted] == nullptr) {
                // Only the first sale that names this line as its discount is kept; later ones
                // leave it unchanged.
                discount_[discounted] = &s;
            }
        }
        // Turns counts into offsets: three lines with 2, 0 and 3 records change start_ from 0, 2,
        // 0, 3 to 0, 2, 2, 5, so the second line gets an empty range.
        for (std::size_t i = 0; i < lineCount; ++i) start_[i + 1] += start_[i];
        steps_.resize(start_[lineCount]);
        // A separate write position for each line, because start_ has to keep the range limits
        // that the method of reads later. Leaving out the last element is valid even for a job
        // without lines, since start_ then still holds one.
        std::vector<std::size_t> next(start_.begin(), start_.end() - 1);
        for (const DirectPlanStepResult& s : r.steps) {
            const std::size_t line = lineOf(s.sourceLineIndex);
            if (line < lineCount) steps_[next[line]++] = &s;
        }
    }

    // The records of the line with this token (and command code), in plan order.
    StepList of(std::size_t line, std::string_view token,
                std::optional<std::int32_t> commandCode = std::nullopt) const {
        StepList out;
        for (std::size_t i = start_[line]; i < start_[line + 1]; ++i) {
            const DirectPlanStepResult* s = steps_[i];
            if (s->sourceLegacyCommand != token) continue;
            if (commandCode && s->commandCode != *commandCode) continue;
            out.push_back(s);
        }
        return out;
    }

    // The first command 49 that carries this line as its item discount.
    const DirectPlanStepResult* discountSale(std::size_t line) const { return discount_[line]; }

private:
    std::vector<std::size_t> start_;  // line i's records are steps_[start_[i]] to steps_[start_[i + 1]]
    StepList steps_;
    StepList discount_;
};

StepList concat(StepList a, const StepList& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A step that did not run ends the search with 2, even when a later record holds a device code.
// The check comes before the one for OK, so a record marked OK but not executed also gives 2.
int firstFailureCodeOf(const StepList& steps) {
    for (const DirectPlanStepResult* s : steps) {
        if (!s->executed || s->classification == C::Skip) return 2;
        if (ranOk(*s)) continue;
        return legacyStepResultCode(*s);
    }
    return 0;
}

// Sets the line's code unless the list is empty.
void setLineCodeFromSteps(LegacyLineCodes& codes, std::size_t line, const StepList& steps) {
    if (!steps.empty()) codes[line] = firstFailureCodeOf(steps);
}

// A line without a code does not count as failed and so does not stop the lines after it.
bool lineHasNonZeroCode(const LegacyLineCodes& codes, std::size_t line) {
    return codes[line].has_value() && *codes[line] != 0;
}

// A cancelled run counts as succeeded, so lines that matched no step stay without a code instead
// of getting 2.
bool runSucceeded(const DirectPlanExecutionResult& r) {
    return r.finalStatus == DirectExecutionStatus::Success || r.finalStatus == DirectExecutionStatus::Cancelled;
}

// A payment line: the non-fiscal close, else the subtotal alone, else the
// payment and the close.
std::optional<int> paymentLineCode(const DirectPlanExecutionResult& r, const LineSteps& steps, std::size_t line,
                                   const std::string& token) {
    const StepList s39 = steps.of(line, token, 39);
    if (!s39.empty()) return firstFailureCodeOf(s39);
    const StepList s51 = steps.of(line, token, 51);
    const StepList s53 = steps.of(line, token, 53);
    const StepList s56 = steps.of(line, token, 56);
    if (!s51.empty() && s53.empty() && s56.empty()) return firstFailureCodeOf(s51);
    if (!s53.empty() && !s56.empty()) {
        // With 53 OK and 56 failed with device code -5, payment is 0 and the line gets -5; a
        // failed 53 hides whatever became of 56.
        const int payment = firstFailureCodeOf(s53);
        return payment != 0 ? payment : firstFailureCodeOf(s56);
    }
    if (!s53.empty()) return firstFailureCodeOf(s53);
    if (!s56.empty()) return firstFailureCodeOf(s56);
    if (!runSucceeded(r)) return 2;
    return std::nullopt;
}

std::optional<int> firstFailureCodeOrNone(const StepList& steps) {
    // firstFailureCodeOf answers 0 for an empty list, which would read as success; a line without
    // records must stay without a code.
    if (steps.empty()) return std::nullopt;
    return firstFailureCodeOf(steps);
}

}  // namespace

int legacyStepResultCode(const DirectPlanStepResult& s) {
    if (s.classification == C::Ok) return 0;
    // Has to come before the commandSent test, which would turn this record into 1 or 2.
    if (isDrawerNotSentWhileOpen(s)) return 4;
    if (!s.commandSent) {
        // For a command that was not sent, 2 means the step was never reached, 3 that the link
        // failed, and 1 covers the rest, such as a validation error.
        if (!s.executed || s.classification == C::Skip) return 2;
        if (s.classification == C::TransportErr) return 3;
        return 1;
    }
    // The register's own code is passed on as it is, for example -5; a device error without a
    // readable code falls back to 1.
    if (s.classification == C::DeviceErr) return s.hasResultCode ? s.parsedResultCode : 1;
    if (s.classification == C::TransportErr) return 3;
    return 1;
}

// The same walk as firstFailureCodeOf, over records instead of pointers; a change to the rules of
// one belongs in the other.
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
    // Returns copies, which stay valid without the result, and walks the whole plan on each call;
    // legacyResultCodes uses LineSteps instead.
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

    // Stays empty when the job has neither a sale nor a fiscal text; the special case for a failed
    // receipt opening then does not apply.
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
        // The first line with a token carries the transport code and the others count as not run.
        // Tokens "", "S", "T" give no code, 3 and 2.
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

    const LineSteps lineSteps(r, commands.size());
    bool laterLinesFailed = false;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const std::string& token = commands[i].token;
        // Tested before laterLinesFailed, so a line without a token has no code even after a
        // failure.
        if (token.empty()) continue;
        if (laterLinesFailed) {
            codes[i] = 2;
            continue;
        }
        if (r.failureRecorded && r.failedCommandCode == device::datecs::kCmdOpenFiscalReceipt && firstFiscalLine) {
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

        // Says whether a failure of this line gives 2 to the lines after it; the branches below
        // switch it off for lines whose failure leaves the others their own codes.
        bool setsFlag = true;
        if (token == "P") {
            codes[i] = firstFailureCodeOrNone(lineSteps.of(i, token, 54));
        } else if (token == "S") {
            codes[i] = firstFailureCodeOrNone(lineSteps.of(i, token, 49));
        } else if (token == "C") {
            // A command 51 planned from the line itself goes first. With neither that nor a sale
            // carrying its discount, the line stays without a code.
            const auto s51 = lineSteps.of(i, token, 51);
            if (!s51.empty()) {
                codes[i] = firstFailureCodeOf(s51);
            } else {
                // An item discount travels inside its sale's command 49.
                if (const DirectPlanStepResult* sale = lineSteps.discountSale(i))
                    codes[i] = legacyStepResultCode(*sale);
            }
        } else if (token == "T") {
            codes[i] = paymentLineCode(r, lineSteps, i, token);
        } else if (token == "X") {
            codes[i] = firstFailureCodeOrNone(lineSteps.of(i, token, 60));
        } else if (token == "I") {
            setLineCodeFromSteps(codes, i, lineSteps.of(i, token, 70));
        } else if (token == "Y" || token == "D") {
            setLineCodeFromSteps(codes, i, lineSteps.of(i, token));
            // Y and D take their records with any command code, but only a failed Y stops the
            // lines after it.
            setsFlag = token == "Y";
        } else if (token == "N") {
            setLineCodeFromSteps(codes, i, lineSteps.of(i, token, 42));
        } else if (token == "B") {
            setLineCodeFromSteps(codes, i, lineSteps.of(i, token, 80));
            setsFlag = false;
        } else if (token == "O") {
            setLineCodeFromSteps(codes, i, lineSteps.of(i, token, 106));
            setsFlag = false;
        } else if (token == "W") {
            // The lists are joined in the order 33, 47, 35, not in plan order, so a failed 33
            // decides the code even if a 47 failed before it.
            setLineCodeFromSteps(
                codes, i,
                concat(concat(lineSteps.of(i, token, 33), lineSteps.of(i, token, 47)), lineSteps.of(i, token, 35)));
            setsFlag = false;
        } else if (token == "Z" || token == "A") {
            setLineCodeFromSteps(codes, i, lineSteps.of(i, token, 69));
        } else if (token == "350") {
            const auto steps = lineSteps.of(i, token);
            setLineCodeFromSteps(codes, i, steps);
            // Only a failed command that can change the register stops the
            // lines after it.
            setsFlag = false;
            // One such record is enough to stop later lines, wherever it stands, while the line's
            // own code still comes from the first record that went wrong.
            for (const DirectPlanStepResult* s : steps) {
                if (s->ok || s->classification == C::Skip || !s->executed) continue;
                if (!isDrawerBeepOrDisplayCommand(s->commandCode) &&
                    device::datecs::isDatecsCommandNotReadOnly(s->commandCode)) {
                    setsFlag = true;
                }
            }
        } else {
            // For any other token no records are looked up: the line gets 2 when the run failed
            // and no code when it succeeded.
            if (!runSucceeded(r)) codes[i] = 2;
            setsFlag = false;
        }
        // Raised after the line has its own code, so that code is kept: with four such lines and
        // the second failing with -5, the codes are 0, -5, 2, 2.
        if (setsFlag && lineHasNonZeroCode(codes, i)) laterLinesFailed = true;
    }
    return codes;
}

}  // namespace zlv::core
