/*
 * Builds the plan of a job that moves cash in or out, in one pass over its commands. Each cash
 * line has its code and amount checked, and gets a step whether or not the checks passed; errors
 * collect in the same build, so one run reports every bad line. Validity is decided only after the
 * last line, so the steps mean nothing until that flag is read.
 */
#include "core/planning/cash_operations.h"

#include <utility>

#include "core/config/register_limits.h"
#include "core/jobs/legacy_parameters.h"
#include "core/util/money.h"
#include "device/datecs/command_codes.h"

namespace zlv::core {

namespace {

bool isBlankOrSemicolons(std::string_view text) {
    // An empty text passes, as does the whitespace from TAB to carriage return.
    for (const char c : text) {
        const bool space = c == ' ' || (c >= '\t' && c <= '\r');
        if (!space && c != ';') return false;
    }
    return true;
}

}  // namespace

DatecsPlanBuild planCashOperationJob(const std::vector<LegacyCommand>& commands) {
    DatecsPlanBuild build;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const LegacyCommand& command = commands[i];
        const auto index = static_cast<std::int32_t>(i);
        const std::string line = std::to_string(command.lineNumber);
        if (command.type == LegacyCommandType::Payment) {
            // A bare T that ends the legacy cash job.
            if (!isBlankOrSemicolons(command.rawPayload())) {
                addPlanError(build, "payment line is not valid in a cash operation job at line " + line, index);
            }
            continue;
        }
        if (command.type != LegacyCommandType::CashInOut) {
            addPlanError(build, "Cash operation job contains non-I command: " + command.token, index);
            continue;
        }
        const LegacyCommandParameters params = parseLegacyParameters(command);
        const std::string_view code = params.cashOperation;
        const std::string_view amount = params.cashAmount;
        if (code != "0" && code != "1") {
            addPlanError(build, "cash operation code must be 0 or 1 at line " + line, index);
        }
        const auto cents = parseCents(amount);
        // The amount is parsed only for these checks; zero, a negative and unreadable text share
        // one message. The payload carries the text as written, not a reformatted number.
        if (!cents || *cents <= 0) {
            addPlanError(build, "cash operation amount must be positive at line " + line, index);
        } else if (*cents > register_limits::kCashAmountMax) {
            addPlanError(build,
                         "cash operation amount must be at most " + formatCents(register_limits::kCashAmountMax) +
                             " at line " + line,
                         index);
        }
        const bool out = code == "1";
        // Code "1" with amount "5.00" gives "1", TAB, "5.00", TAB and a cash-out step. An empty
        // code goes in as "0", but it was already reported above, so such a build stays invalid.
        std::string payload(code.empty() ? std::string_view("0") : code);
        payload += '\t';
        payload += amount;
        payload += '\t';
        build.steps.emplace_back(device::datecs::kCmdCashInOut, std::move(payload), "I", index,
                                 out ? DatecsPlanStepKind::CashOut : DatecsPlanStepKind::CashIn,
                                 out ? "Cash out" : "Cash in");
    }
    // A job of bare T lines yields neither errors nor steps; the second test is what keeps it from
    // counting as valid.
    build.valid = build.errors.empty() && !build.steps.empty();
    return build;
}

}  // namespace zlv::core
