#include "core/planning/job_dispatch.h"

#include <optional>
#include <utility>

#include "core/planning/cash_operations.h"
#include "core/planning/pass_through.h"
#include "core/planning/receipt_planner.h"
#include "core/planning/service_commands.h"
#include "device/datecs/v1_frame.h"

namespace zlv::core {

namespace {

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
                if (!receiptToken) receiptToken = c.token;
                break;
            case Category::Cash:
                if (!cashToken) cashToken = c.token;
                break;
            case Category::PassThrough:
                if (!passToken) passToken = c.token;
                break;
            case Category::Unsupported:
                result.messages.push_back("Unsupported Olvetra command: " + commandTokenText(c.token));
                result.messageLineIndexes.push_back(static_cast<std::int32_t>(i));
                break;
            case Category::None: break;
        }
    }
    const int present = (receiptToken ? 1 : 0) + (cashToken ? 1 : 0) + (passToken ? 1 : 0);
    if (present == 0) {
        result.messages.emplace_back("Job file contains no supported commands");
        result.messageLineIndexes.push_back(-1);
        result.mode = RealJobMode::Invalid;
    } else if (present == 1) {
        result.mode = passToken   ? RealJobMode::Direct350
                      : cashToken ? RealJobMode::CashOperation
                                  : RealJobMode::Receipt;
    } else {
        std::string first;
        std::string second;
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

// A step whose data does not fit one frame would fail only when its turn
// comes, with the receipt already open on the register. Such a plan is
// refused before anything is sent.
void refuseStepsThatCannotBeFramed(DatecsPrintPlan& plan, const std::vector<LegacyCommand>& commands) {
    namespace dd = zlv::device::datecs;
    if (!plan.ok) return;
    for (const DatecsPlanStep& step : plan.steps) {
        // The register's bytes are never more than the UTF-8 text's: the
        // code page gives at most one byte for each UTF-16 unit, and each
        // unit takes at least one byte of UTF-8. A text that fits as UTF-8
        // needs no conversion to be sure.
        if (step.payloadText.size() <= dd::kDatecsV1MaxDataBytes) continue;
        const std::size_t size = dd::datecsTextToDeviceBytes(step.payloadText).size();
        if (size <= dd::kDatecsV1MaxDataBytes) continue;
        std::string text = "DATECS command " + std::to_string(step.commandCode) + " data of " + std::to_string(size) +
                           " bytes does not fit one frame (at most " + std::to_string(dd::kDatecsV1MaxDataBytes) + ")";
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

DatecsPrintPlan planRealJob(const std::vector<LegacyCommand>& commands, const PrintPlanOptions& options) {
    const JobModeClassification classification = classifyJobMode(commands);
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
        default: addPlanError(build, "Invalid real job mode", -1); break;
    }
    DatecsPrintPlan plan = toDatecsPrintPlan(std::move(build));
    plan.jobMode = classification.mode;
    refuseStepsThatCannotBeFramed(plan, commands);
    return plan;
}

}  // namespace zlv::core
