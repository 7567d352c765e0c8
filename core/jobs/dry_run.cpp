#include "core/jobs/dry_run.h"

#include "core/jobs/legacy_parameters.h"

namespace zlv::core {

namespace {

PipelineIssueSeverity severityFromInt(int severity) {
    return severity == 1 ? PipelineIssueSeverity::Error : PipelineIssueSeverity::Warning;
}

}  // namespace

std::string pipelineSeverityWord(PipelineIssueSeverity severity) {
    return severity == PipelineIssueSeverity::Error ? "Error" : "Warning";
}

std::string legacyCommandKindName(std::int32_t kind) {
    static constexpr const char* kNames[] = {
        "Unknown",     "SaleItem",         "Payment", "PrintText",   "CashInOut",      "CancelReceipt", "XReport",
        "ZReport",     "OpenDrawer",       "DuplicateReceipt", "Beep", "DisplayText", "PassThroughRaw",
        "CommentOrNoOp",
    };
    if (kind < 1 || kind > 13) return "Unknown";
    return kNames[kind];
}

std::string legacyCommandKindName(LegacyCommandKind kind) {
    return legacyCommandKindName(static_cast<std::int32_t>(kind));
}

std::string bridgeCommandTypeName(std::int32_t type) {
    static constexpr const char* kNames[] = {
        "ValidateInput", "SaleItem",   "Payment",          "PrintText", "CashInOut",   "CancelReceipt",
        "XReport",       "ZReport",    "OpenDrawer",       "DuplicateReceipt", "Beep", "DisplayText",
        "PassThroughRaw", "NoOp",
    };
    if (type < 0 || type > 13) return "Unsupported";
    return kNames[type];
}

std::string bridgeCommandTypeName(BridgeCommandType type) {
    return bridgeCommandTypeName(static_cast<std::int32_t>(type));
}

void DryRunStep::addIssue(PipelineIssueSeverity severity, std::string message) {
    issues.push_back(PipelineIssue{lineNumber, severity, std::move(message)});
}

bool DryRunStep::hasError() const {
    for (const auto& issue : issues) {
        if (issue.isError()) return true;
    }
    return false;
}

std::uint64_t DryRunExecutionPlan::errorCount() const {
    std::uint64_t n = 0;
    for (const auto& issue : issues) n += issue.isError() ? 1 : 0;
    return n;
}

std::uint64_t DryRunExecutionPlan::warningCount() const {
    std::uint64_t n = 0;
    for (const auto& issue : issues) n += issue.isError() ? 0 : 1;
    return n;
}

std::string quoteParameterText(std::string_view text) {
    if (text.find(' ') == std::string_view::npos && text.find(',') == std::string_view::npos) return std::string(text);
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    quoted.append(text);
    quoted += '"';
    return quoted;
}

std::string formatLegacyParameters(const BridgeCommand& c) {
    if (c.hasSaleItem) {
        return "item=" + quoteParameterText(c.item) + ", tax=" + c.tax + ", price=" + c.price + ", qty=" + c.qty;
    }
    if (c.hasPayment) return "paymentType=" + c.paymentType + ", amount=" + c.paymentAmount;
    if (c.hasCashAmount) return "amount=" + c.cashAmount;
    if (c.hasPayload) return "payload=" + c.payload;
    if (c.hasText) return "text=" + quoteParameterText(c.text);
    return c.displayName;
}

std::vector<BridgeCommand> normalizeLegacyCommands(const std::vector<LegacyCommand>& commands) {
    std::vector<BridgeCommand> out;
    out.reserve(commands.size());
    for (const LegacyCommand& legacy : commands) {
        BridgeCommand c;
        c.lineNumber = legacy.lineNumber;
        c.token = legacy.token;
        c.rawLine = legacy.rawLine;
        c.rawPayload = legacy.rawPayload;

        LegacyCommandParameters p = parseLegacyParameters(legacy);
        for (auto& issue : p.issues) {
            c.issues.push_back(PipelineIssue{issue.lineNumber, severityFromInt(issue.severity), std::move(issue.message)});
        }

        switch (legacy.type) {
            case LegacyCommandType::SaleItem:
                c.kind = LegacyCommandKind::SaleItem;
                c.displayName = "Sale item";
                c.hasSaleItem = true;
                c.item = p.sale.name;
                c.tax = p.sale.taxGroup.value_or(std::string());
                c.price = p.sale.price;
                c.qty = p.sale.quantity;
                break;
            case LegacyCommandType::Payment:
                c.kind = LegacyCommandKind::Payment;
                c.displayName = "Payment";
                c.hasPayment = true;
                c.paymentType = p.paymentType;
                c.paymentAmount = p.paymentAmount;
                break;
            case LegacyCommandType::DiscountOrSurcharge:
                c.kind = LegacyCommandKind::CommentOrNoOp;
                c.displayName = "Comment or no-op";
                break;
            case LegacyCommandType::FiscalText:
            case LegacyCommandType::NonFiscalText:
            case LegacyCommandType::OpenNonFiscal:
            case LegacyCommandType::KnownPlaceholderH:
            case LegacyCommandType::KnownPlaceholderF:
                c.kind = LegacyCommandKind::PrintText;
                c.displayName = "Print text";
                c.hasText = true;
                c.text = p.text;
                break;
            case LegacyCommandType::CashInOut:
                c.kind = LegacyCommandKind::CashInOut;
                c.displayName = "Cash in/out";
                c.hasCashAmount = true;
                c.cashAmount = p.cashAmount;
                break;
            case LegacyCommandType::CancelReceipt:
                c.kind = LegacyCommandKind::CancelReceipt;
                c.displayName = "Cancel receipt";
                break;
            case LegacyCommandType::XReport:
                c.kind = LegacyCommandKind::XReport;
                c.displayName = "X report";
                break;
            case LegacyCommandType::ZReport:
                c.kind = LegacyCommandKind::ZReport;
                c.displayName = "Z report";
                break;
            case LegacyCommandType::Display:
                c.kind = LegacyCommandKind::DisplayText;
                c.displayName = "Display text";
                c.hasText = true;
                c.text = p.text;
                break;
            case LegacyCommandType::OpenDrawer:
                // Carried as a comment: the offline pipeline never opens the drawer.
                c.kind = LegacyCommandKind::CommentOrNoOp;
                c.displayName = "Comment or no-op";
                c.hasText = true;
                c.text = p.text;
                break;
            case LegacyCommandType::Beep:
                c.kind = LegacyCommandKind::Beep;
                c.displayName = "Beep";
                break;
            case LegacyCommandType::Duplicate:
                c.kind = LegacyCommandKind::DuplicateReceipt;
                c.displayName = "Duplicate receipt";
                break;
            case LegacyCommandType::PassThrough350:
                c.kind = LegacyCommandKind::PassThroughRaw;
                c.displayName = "Pass-through raw command";
                c.hasPayload = true;
                c.payload = p.passThroughPayload;
                break;
            default:
                c.kind = LegacyCommandKind::Unknown;
                c.displayName = "Unknown legacy command";
                c.issues.push_back(PipelineIssue{legacy.lineNumber, PipelineIssueSeverity::Warning,
                                                 "Legacy command could not be normalized"});
                break;
        }
        out.push_back(std::move(c));
    }
    return out;
}

DryRunExecutionPlan buildDryRunExecutionPlan(const std::vector<BridgeCommand>& commands) {
    DryRunExecutionPlan plan;
    plan.steps.reserve(commands.size());
    std::int32_t counter = 1;
    for (const BridgeCommand& c : commands) {
        DryRunStep step;
        step.stepNumber = counter;
        step.type = BridgeCommandType::NoOp;
        step.lineNumber = c.lineNumber;
        step.token = c.token;
        for (const auto& issue : c.issues) {
            step.issues.push_back(PipelineIssue{issue.lineNumber, issue.isError() ? PipelineIssueSeverity::Error
                                                                                  : PipelineIssueSeverity::Warning,
                                                issue.message});
        }
        using E = PipelineIssueSeverity;
        switch (c.kind) {
            case LegacyCommandKind::SaleItem:
                step.type = BridgeCommandType::SaleItem;
                step.description = "item=" + quoteParameterText(c.item) + ", tax=" + c.tax + ", price=" + c.price +
                                   ", qty=" + c.qty;
                step.action = "Would add sale item";
                if (c.item.empty()) step.addIssue(E::Error, "Sale item name is missing");
                if (c.tax.empty()) step.addIssue(E::Error, "Sale item tax group is missing");
                if (c.price.empty()) step.addIssue(E::Error, "Sale item price is missing");
                if (c.qty.empty()) step.addIssue(E::Error, "Sale item quantity is missing");
                break;
            case LegacyCommandKind::Payment:
                step.type = BridgeCommandType::Payment;
                step.description = "paymentType=" + c.paymentType + ", amount=" + c.paymentAmount;
                step.action = "Would add payment";
                if (!(c.hasPayment && !c.paymentAmount.empty())) step.addIssue(E::Error, "Payment amount is missing");
                break;
            case LegacyCommandKind::PrintText:
                step.type = BridgeCommandType::PrintText;
                step.description = "text=" + quoteParameterText(c.text);
                step.action = "Would print text";
                break;
            case LegacyCommandKind::CashInOut:
                step.type = BridgeCommandType::CashInOut;
                step.description = "amount=" + c.cashAmount;
                step.action = "Would register cash movement";
                break;
            case LegacyCommandKind::CancelReceipt:
                step.type = BridgeCommandType::CancelReceipt;
                step.description = "Cancel receipt";
                step.action = "Would cancel open receipt if safe";
                break;
            case LegacyCommandKind::XReport:
                step.type = BridgeCommandType::XReport;
                step.description = "X report";
                step.action = "Would print X report";
                break;
            case LegacyCommandKind::ZReport:
                step.type = BridgeCommandType::ZReport;
                step.description = "Z report";
                step.action = "Would print Z report";
                break;
            case LegacyCommandKind::OpenDrawer:
                step.type = BridgeCommandType::OpenDrawer;
                step.description = "Open drawer";
                step.action = "Would open cash drawer";
                break;
            case LegacyCommandKind::DuplicateReceipt:
                step.type = BridgeCommandType::DuplicateReceipt;
                step.description = "Duplicate receipt";
                step.action = "Would print duplicate receipt";
                break;
            case LegacyCommandKind::Beep:
                step.type = BridgeCommandType::Beep;
                step.description = "Beep";
                step.action = "Would beep";
                break;
            case LegacyCommandKind::DisplayText:
                step.type = BridgeCommandType::DisplayText;
                step.description = "text=" + quoteParameterText(c.text);
                step.action = "Would display text";
                break;
            case LegacyCommandKind::PassThroughRaw:
                step.type = BridgeCommandType::PassThroughRaw;
                step.description = "payload=" + c.payload;
                step.action = "Would pass raw command to fiscal device";
                step.addIssue(E::Warning, "Raw pass-through command requires review before real execution");
                break;
            case LegacyCommandKind::CommentOrNoOp:
                step.type = BridgeCommandType::NoOp;
                step.description = c.displayName.empty() ? "No operation" : c.displayName;
                step.action = "No operation";
                break;
            default:
                step.type = BridgeCommandType::Unsupported;
                step.description = "Unsupported command";
                step.action = "Cannot execute unsupported command";
                step.addIssue(E::Error, "Unsupported bridge command");
                break;
        }
        for (const auto& issue : step.issues) {
            plan.issues.push_back(issue);
            if (issue.isError()) plan.hasErrors = true;
        }
        if (step.type == BridgeCommandType::Unsupported) plan.hasErrors = true;
        plan.steps.push_back(std::move(step));
        ++counter;
    }
    return plan;
}

DryRunExecutionResult runDryRun(const DryRunExecutionPlan& plan) {
    DryRunExecutionResult result;
    result.stepResults.reserve(plan.steps.size());
    for (const DryRunStep& step : plan.steps) {
        DryRunStepResult r;
        r.stepNumber = step.stepNumber;
        r.type = step.type;
        if (step.hasError() || step.type == BridgeCommandType::Unsupported) {
            r.ok = false;
            r.message = "Step failed due to execution plan errors";
            ++result.failedStepCount;
        } else {
            r.ok = true;
            r.message = step.action;
            for (const auto& issue : step.issues) {
                if (issue.severity == PipelineIssueSeverity::Warning) ++result.warningCount;
            }
        }
        result.stepResults.push_back(std::move(r));
    }
    result.success = result.failedStepCount == 0 && !plan.hasErrors;
    return result;
}

std::string formatDryRunSummary(const DryRunExecutionResult& result) {
    return "Success: " + std::string(result.success ? "yes" : "no") + "\nSteps: " +
           std::to_string(result.stepResults.size()) + "\nWarnings: " + std::to_string(result.warningCount) +
           "\nErrors: " + std::to_string(result.failedStepCount);
}

}  // namespace zlv::core
