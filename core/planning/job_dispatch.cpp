/*
 * Decides what kind of job a command list is, hands it to the planner for that kind and checks the
 * finished plan against the register's request size. Classification comes first, and any message
 * from it ends planning before a planner runs. The planner's build is then converted to a plan,
 * and the size check runs last because it needs the final steps. Errors carry the index of the
 * command they concern, or -1 when they concern the whole job.
 */
#include "core/planning/job_dispatch.h"

#include <optional>
#include <utility>

#include "core/config/register_limits.h"
#include "core/planning/cash_operations.h"
#include "core/planning/pass_through.h"
#include "core/planning/receipt_planner.h"
#include "core/planning/service_commands.h"
#include "device/datecs/v1_frame.h"

namespace zlv::core {

namespace {

// None marks a command that fits any job and decides nothing; Unsupported marks one that makes the
// job fail.
enum class Category { Receipt, Cash, PassThrough, None, Unsupported };

Category categoryOf(LegacyCommandType type) {
    // The service commands belong to receipt jobs.
    if (isServiceCommandType(type)) return Category::Receipt;
    switch (type) {
        case LegacyCommandType::SaleItem:
        case LegacyCommandType::DiscountOrSurcharge:
        case LegacyCommandType::FiscalText:
        case LegacyCommandType::NonFiscalText:
        case LegacyCommandType::CancelReceipt:
        case LegacyCommandType::OpenNonFiscal: return Category::Receipt;
        case LegacyCommandType::CashInOut: return Category::Cash;
        case LegacyCommandType::PassThrough350: return Category::PassThrough;
        // A payment line occurs in receipt jobs and, bare, in cash jobs, so it can't settle the
        // mode. Unknown commands don't either; they still reach the chosen planner, which receives
        // the full list.
        case LegacyCommandType::Payment:
        case LegacyCommandType::Unknown: return Category::None;
        default: return Category::Unsupported;  // H, F and values outside the enumeration
    }
}

}  // namespace

JobModeClassification classifyJobMode(const std::vector<LegacyCommand>& commands) {
    JobModeClassification result;
    std::optional<std::string> receiptToken;
    std::optional<std::string> cashToken;
    std::optional<std::string> passToken;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const LegacyCommand& c = commands[i];
        switch (categoryOf(c.type)) {
            case Category::Receipt:
                // Only the first token of each category is kept, to be named if the categories
                // turn out to clash.
                if (!receiptToken) receiptToken = c.token;
                break;
            case Category::Cash:
                if (!cashToken) cashToken = c.token;
                break;
            case Category::PassThrough:
                if (!passToken) passToken = c.token;
                break;
            case Category::Unsupported:
                // messages and messageLineIndexes are parallel lists: each push to one needs a
                // push to the other, or later errors would point at the wrong line.
                result.messages.push_back("Unsupported Olvetra command: " + commandTokenText(c.token));
                result.messageLineIndexes.push_back(static_cast<std::int32_t>(i));
                break;
            case Category::None: break;
        }
    }
    // Counts categories, not commands: ten sale lines make 1, a sale and a cash line make 2. A job
    // of payment lines alone makes 0 and is refused.
    const int present = (receiptToken ? 1 : 0) + (cashToken ? 1 : 0) + (passToken ? 1 : 0);
    if (present == 0) {
        result.messages.emplace_back("Job file contains no supported commands");
        result.messageLineIndexes.push_back(-1);
        result.mode = RealJobMode::Invalid;
    } else if (present == 1) {
        // The mode is set even when an unsupported command left a message, so a sale line plus an
        // unsupported one gives Receipt with a message. Callers have to look at the messages, not
        // only at the mode.
        result.mode = passToken   ? RealJobMode::Direct350
                      : cashToken ? RealJobMode::CashOperation
                                  : RealJobMode::Receipt;
    } else {
        std::string first;
        std::string second;
        // The message names two tokens at most: when all three categories are present, the
        // pass-through one is left out.
        if (receiptToken && cashToken) {
            first = *receiptToken;
            second = *cashToken;
        } else if (receiptToken) {
            first = *receiptToken;
            second = *passToken;
        } else {
            first = *cashToken;
            second = *passToken;
        }
        result.messages.push_back("Incompatible command mixture in one job file: " + first + " and " + second);
        result.messageLineIndexes.push_back(-1);
        result.mode = RealJobMode::Invalid;
    }
    return result;
}

namespace {

// A request longer than the register takes would be refused only when its
// turn comes, with the receipt already open on the register (an advertising
// step after the payment leaves a paid receipt open). Such a plan is refused
// before anything is sent.
void refuseStepsTooLongForTheRegister(DatecsPrintPlan& plan, const std::vector<LegacyCommand>& commands) {
    // A plan that has already failed keeps its own errors and gets none about size.
    if (!plan.ok) return;
    // The loop goes on after a failure, so every step that is too long gets its own error.
    for (const DatecsPlanStep& step : plan.steps) {
        const std::size_t size = requestDataBytes(step.payloadText);
        if (size <= register_limits::kRequestDataMaxBytes) continue;
        std::string text = requestTooLongText(step.commandCode, size);
        // A step need not come from a command; with an index outside the list, the message leaves
        // out the line number instead of reading past the end.
        const bool known =
            step.sourceLineIndex >= 0 && static_cast<std::size_t>(step.sourceLineIndex) < commands.size();
        if (known) {
            text += " at line " + std::to_string(commands[static_cast<std::size_t>(step.sourceLineIndex)].lineNumber);
        }
        plan.errors.push_back(PlanMessage{std::move(text), step.sourceLineIndex});
        plan.ok = false;
    }
}

}  // namespace

std::size_t requestDataBytes(std::string_view payloadText) {
    // The register's bytes are never more than the UTF-8 text's: the code
    // page gives at most one byte for each UTF-16 unit, and each unit takes
    // at least one byte of UTF-8. A text that fits as UTF-8 needs no
    // conversion to be sure.
    if (payloadText.size() <= register_limits::kRequestDataMaxBytes) return payloadText.size();
    // Reached only when the UTF-8 text is over the limit, and the converted size may still fit:
    // 150 Cyrillic letters are 300 bytes of UTF-8 but at most 150 on the register. The result is
    // therefore the exact size here, and only an upper bound on the early return.
    return device::datecs::datecsTextToDeviceBytes(payloadText).size();
}

std::string requestTooLongText(std::int32_t commandCode, std::size_t dataBytes) {
    return "DATECS command " + std::to_string(commandCode) + " data of " + std::to_string(dataBytes) +
           " bytes is more than the register takes in one request (at most " +
           std::to_string(register_limits::kRequestDataMaxBytes) + ")";
}

DatecsPrintPlan planRealJob(const std::vector<LegacyCommand>& commands, const PrintPlanOptions& options) {
    const JobModeClassification classification = classifyJobMode(commands);
    // Tests the messages and not the mode, because a usable mode can come with an unsupported
    // command. The plan returned has errors and no steps, but keeps the mode for the caller.
    if (!classification.messages.empty()) {
        DatecsPrintPlan plan;
        plan.jobMode = classification.mode;
        for (std::size_t i = 0; i < classification.messages.size(); ++i) {
            const std::int32_t index =
                i < classification.messageLineIndexes.size() ? classification.messageLineIndexes[i] : -1;
            plan.errors.push_back(PlanMessage{classification.messages[i], index});
        }
        plan.ok = false;
        return plan;
    }
    DatecsPlanBuild build;
    switch (classification.mode) {
        case RealJobMode::Receipt: build = planReceiptJob(commands, options); break;
        case RealJobMode::CashOperation: build = planCashOperationJob(commands); break;
        case RealJobMode::Direct350: build = planDirect350Job(commands, options); break;
        // Classification adds a message whenever it sets Invalid, so that mode has already
        // returned above; this branch turns any other value into an error instead of an empty
        // plan.
        default: addPlanError(build, "Invalid real job mode", -1); break;
    }
    DatecsPrintPlan plan = toDatecsPrintPlan(std::move(build));
    // The mode is set after the conversion because the planners are not told it. The size check
    // follows, since it may still clear ok on a plan that was good until then.
    plan.jobMode = classification.mode;
    refuseStepsTooLongForTheRegister(plan, commands);
    return plan;
}

}  // namespace zlv::core
