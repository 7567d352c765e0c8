/*
 * Turns parsed legacy commands into a plan of what would happen and then plays that plan through
 * without touching a device. The data passes through in one direction: normalizeLegacyCommands
 * makes bridge commands, buildDryRunExecutionPlan makes one numbered step from each, runDryRun
 * judges the steps, and formatDryRunSummary prints the totals. Problems found on the way travel
 * along as issues: errors fail their step, warnings are only counted. The two tables,
 * normalFormFor and stepFormFor, decide what each command becomes.
 */
#include "core/jobs/dry_run.h"

#include "core/jobs/legacy_parameters.h"

namespace zlv::core {

namespace {

// The parameter summaries of the normalised commands; the step descriptions
// of the plan use the same texts.
std::string saleSummary(const BridgeCommand& c) {
    // Only the item is quoted, because a name may hold the blanks and commas that separate the
    // fields: item="Milk, 1l", tax=A, price=2.50, qty=1.
    return "item=" + quoteParameterText(c.item) + ", tax=" + c.tax + ", price=" + c.price + ", qty=" + c.qty;
}
std::string paymentSummary(const BridgeCommand& c) {
    return "paymentType=" + c.paymentType + ", amount=" + c.paymentAmount;
}
std::string cashSummary(const BridgeCommand& c) { return "amount=" + c.cashAmount; }
std::string payloadSummary(const BridgeCommand& c) { return "payload=" + shownPassThroughPayload(c.payload); }
std::string textSummary(const BridgeCommand& c) { return "text=" + quoteParameterText(c.text); }

// Which parameter group of a legacy command a normalised command carries.
enum class Carried { Nothing, Sale, Payment, Text, Cash, Payload };

struct NormalForm {
    LegacyCommandKind kind;
    // Points to a string literal, so it needs no owner.
    const char* displayName;
    Carried carried;
};

// Several legacy types share one kind, so the original type can no longer be told from the kind. A
// type without a row becomes Unknown, which draws a warning in normalizeLegacyCommands and an
// error in the plan.
NormalForm normalFormFor(LegacyCommandType type) {
    using K = LegacyCommandKind;
    switch (type) {
        case LegacyCommandType::SaleItem: return {K::SaleItem, "Sale item", Carried::Sale};
        case LegacyCommandType::Payment: return {K::Payment, "Payment", Carried::Payment};
        // Nothing is carried over, so the step says only "Comment or no-op"; the original text
        // remains in rawLine and rawPayload.
        case LegacyCommandType::DiscountOrSurcharge: return {K::CommentOrNoOp, "Comment or no-op", Carried::Nothing};
        case LegacyCommandType::FiscalText:
        case LegacyCommandType::NonFiscalText:
        case LegacyCommandType::OpenNonFiscal:
        case LegacyCommandType::KnownPlaceholderH:
        case LegacyCommandType::KnownPlaceholderF: return {K::PrintText, "Print text", Carried::Text};
        case LegacyCommandType::CashInOut: return {K::CashInOut, "Cash in/out", Carried::Cash};
        case LegacyCommandType::CancelReceipt: return {K::CancelReceipt, "Cancel receipt", Carried::Nothing};
        case LegacyCommandType::XReport: return {K::XReport, "X report", Carried::Nothing};
        case LegacyCommandType::ZReport: return {K::ZReport, "Z report", Carried::Nothing};
        case LegacyCommandType::Display: return {K::DisplayText, "Display text", Carried::Text};
        // Carried as a comment: the offline pipeline never opens the drawer.
        case LegacyCommandType::OpenDrawer: return {K::CommentOrNoOp, "Comment or no-op", Carried::Text};
        case LegacyCommandType::Beep: return {K::Beep, "Beep", Carried::Nothing};
        case LegacyCommandType::Duplicate: return {K::DuplicateReceipt, "Duplicate receipt", Carried::Nothing};
        case LegacyCommandType::PassThrough350:
            return {K::PassThroughRaw, "Pass-through raw command", Carried::Payload};
        default: return {K::Unknown, "Unknown legacy command", Carried::Nothing};
    }
}

// Copies one parameter group into strings the command owns. The has flag is set even when the
// values are empty: it tells formatLegacyParameters which summary to use, while addStepIssues
// reports the empty values.
void carryParameters(Carried carried, const LegacyCommandParameters& p, BridgeCommand& c) {
    switch (carried) {
        case Carried::Sale:
            c.hasSaleItem = true;
            c.item = std::string(p.sale.name);
            // A missing tax group becomes empty text, which later gives "Sale item tax group is
            // missing".
            c.tax = std::string(p.sale.taxGroup.value_or(std::string_view()));
            c.price = std::string(p.sale.price);
            c.qty = std::string(p.sale.quantity);
            break;
        case Carried::Payment:
            c.hasPayment = true;
            c.paymentType = std::string(p.paymentType);
            c.paymentAmount = std::string(p.paymentAmount);
            break;
        case Carried::Text:
            c.hasText = true;
            c.text = std::string(p.text);
            break;
        case Carried::Cash:
            c.hasCashAmount = true;
            c.cashAmount = std::string(p.cashAmount);
            break;
        case Carried::Payload:
            c.hasPayload = true;
            c.payload = std::string(p.passThroughPayload);
            break;
        case Carried::Nothing: break;
    }
}

// What a plan step of each kind says and would do. A step without a fixed
// description describes its command's parameters.
struct StepForm {
    BridgeCommandType type;
    // Each row of stepFormFor sets exactly one of description and describe.
    // buildDryRunExecutionPlan calls describe whenever description is null, so a row with neither
    // would call a null pointer.
    const char* description;
    std::string (*describe)(const BridgeCommand&);
    const char* action;
};

std::string noOpDescription(const BridgeCommand& c) {
    return c.displayName.empty() ? std::string("No operation") : c.displayName;
}

// A kind without a row becomes Unsupported, so a new kind fails the dry run until it gets one
// here.
StepForm stepFormFor(LegacyCommandKind kind) {
    using B = BridgeCommandType;
    switch (kind) {
        case LegacyCommandKind::SaleItem: return {B::SaleItem, nullptr, saleSummary, "Would add sale item"};
        case LegacyCommandKind::Payment: return {B::Payment, nullptr, paymentSummary, "Would add payment"};
        case LegacyCommandKind::PrintText: return {B::PrintText, nullptr, textSummary, "Would print text"};
        case LegacyCommandKind::CashInOut: return {B::CashInOut, nullptr, cashSummary, "Would register cash movement"};
        case LegacyCommandKind::CancelReceipt:
            return {B::CancelReceipt, "Cancel receipt", nullptr, "Would cancel open receipt if safe"};
        case LegacyCommandKind::XReport: return {B::XReport, "X report", nullptr, "Would print X report"};
        case LegacyCommandKind::ZReport: return {B::ZReport, "Z report", nullptr, "Would print Z report"};
        case LegacyCommandKind::OpenDrawer: return {B::OpenDrawer, "Open drawer", nullptr, "Would open cash drawer"};
        case LegacyCommandKind::DuplicateReceipt:
            return {B::DuplicateReceipt, "Duplicate receipt", nullptr, "Would print duplicate receipt"};
        case LegacyCommandKind::Beep: return {B::Beep, "Beep", nullptr, "Would beep"};
        case LegacyCommandKind::DisplayText: return {B::DisplayText, nullptr, textSummary, "Would display text"};
        case LegacyCommandKind::PassThroughRaw:
            return {B::PassThroughRaw, nullptr, payloadSummary, "Would pass raw command to fiscal device"};
        case LegacyCommandKind::CommentOrNoOp: return {B::NoOp, nullptr, noOpDescription, "No operation"};
        default: return {B::Unsupported, "Unsupported command", nullptr, "Cannot execute unsupported command"};
    }
}

// The step's own issues, after those of its command.
void addStepIssues(const BridgeCommand& c, DryRunStep& step) {
    using E = PipelineIssueSeverity;
    // Reads step.type, and addIssue reads step.lineNumber, so both must be set before this is
    // called.
    switch (step.type) {
        case BridgeCommandType::SaleItem:
            // The fields are tested one by one, so a sale can collect four errors. Only emptiness
            // counts; whether price and quantity are numbers is not checked here.
            if (c.item.empty()) step.addIssue(E::Error, "Sale item name is missing");
            if (c.tax.empty()) step.addIssue(E::Error, "Sale item tax group is missing");
            if (c.price.empty()) step.addIssue(E::Error, "Sale item price is missing");
            if (c.qty.empty()) step.addIssue(E::Error, "Sale item quantity is missing");
            break;
        case BridgeCommandType::Payment:
            // The payment type may be empty without an issue.
            if (!(c.hasPayment && !c.paymentAmount.empty())) step.addIssue(E::Error, "Payment amount is missing");
            break;
        case BridgeCommandType::PassThroughRaw:
            // Only a warning: the step still succeeds, but the summary counts it.
            step.addIssue(E::Warning, "Raw pass-through command requires review before real execution");
            break;
        case BridgeCommandType::Unsupported: step.addIssue(E::Error, "Unsupported bridge command"); break;
        default: break;
    }
}

}  // namespace

std::string pipelineSeverityWord(PipelineIssueSeverity severity) {
    return severity == PipelineIssueSeverity::Error ? "Error" : "Warning";
}

std::string legacyCommandKindName(std::int32_t kind) {
    // Indexed by the numeric value of the kind, so the order must follow the enum. The first entry
    // only fills place 0.
    static constexpr const char* kNames[] = {
        "Unknown", "SaleItem",   "Payment",          "PrintText", "CashInOut",   "CancelReceipt",  "XReport",
        "ZReport", "OpenDrawer", "DuplicateReceipt", "Beep",      "DisplayText", "PassThroughRaw", "CommentOrNoOp",
    };
    // Keeps the index inside the 14 entries, whatever number the caller passes.
    if (kind < 1 || kind > 13) return "Unknown";
    return kNames[kind];
}

std::string legacyCommandKindName(LegacyCommandKind kind) {
    return legacyCommandKindName(static_cast<std::int32_t>(kind));
}

std::string bridgeCommandTypeName(std::int32_t type) {
    // Values 1 to 12 share their numbers and names with the command kinds.
    if (type == 0) return "ValidateInput";
    // Here the two numberings part: 13 is CommentOrNoOp among the kinds but NoOp among the step
    // types.
    if (type == 13) return "NoOp";
    if (type < 1 || type > 12) return "Unsupported";
    return legacyCommandKindName(type);
}

std::string bridgeCommandTypeName(BridgeCommandType type) {
    return bridgeCommandTypeName(static_cast<std::int32_t>(type));
}

// Stamps the issue with the step's line number at the time of the call; setting lineNumber later
// does not correct it.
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

// Whatever is not an error counts as a warning, so the two counts add up to the number of issues.
std::uint64_t DryRunExecutionPlan::warningCount() const {
    std::uint64_t n = 0;
    for (const auto& issue : issues) n += issue.isError() ? 0 : 1;
    return n;
}

// A blank or a comma brings on the quotes: Milk stays Milk, and Milk 1l becomes "Milk 1l". Quotes
// inside the text are copied unchanged, and empty text stays empty.
std::string quoteParameterText(std::string_view text) {
    if (text.find(' ') == std::string_view::npos && text.find(',') == std::string_view::npos) return std::string(text);
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    quoted.append(text);
    quoted += '"';
    return quoted;
}

// carryParameters sets at most one flag, so the order matters only for commands filled in some
// other way. A command without parameters shows its display name.
std::string formatLegacyParameters(const BridgeCommand& c) {
    if (c.hasSaleItem) return saleSummary(c);
    if (c.hasPayment) return paymentSummary(c);
    if (c.hasCashAmount) return cashSummary(c);
    if (c.hasPayload) return payloadSummary(c);
    if (c.hasText) return textSummary(c);
    return c.displayName;
}

// Gives exactly one command for each legacy command, in the same order; a bad line is kept with
// its issues rather than dropped.
std::vector<BridgeCommand> normalizeLegacyCommands(const std::vector<LegacyCommand>& commands) {
    std::vector<BridgeCommand> out;
    out.reserve(commands.size());
    for (const LegacyCommand& legacy : commands) {
        BridgeCommand c;
        c.lineNumber = legacy.lineNumber;
        c.token = legacy.token;
        c.rawLine = std::string(legacy.rawLine());
        c.rawPayload = std::string(legacy.rawPayload());

        LegacyCommandParameters p = parseLegacyParameters(legacy);
        for (auto& issue : p.issues) {
            // Only the issue texts are moved out of p; its parameters are still needed by
            // carryParameters below.
            c.issues.push_back(PipelineIssue{issue.lineNumber, issue.severity, std::move(issue.message)});
        }
        const NormalForm form = normalFormFor(legacy.type);
        c.kind = form.kind;
        c.displayName = form.displayName;
        carryParameters(form.carried, p, c);
        // An unknown command gets this warning now and "Unsupported bridge command" as an error
        // when its step is built, so it shows up twice in the plan.
        if (c.kind == LegacyCommandKind::Unknown) {
            c.issues.push_back(PipelineIssue{legacy.lineNumber, PipelineIssueSeverity::Warning,
                                             "Legacy command could not be normalized"});
        }
        out.push_back(std::move(c));
    }
    return out;
}

// Steps are numbered from 1 without gaps, one for each command. An error does not stop the loop,
// so a single plan shows the problems of the whole job.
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
        // The command's issues go in first, so each step lists what was found while parsing before
        // what addStepIssues finds.
        for (const auto& issue : c.issues) {
            step.issues.push_back(PipelineIssue{
                issue.lineNumber, issue.isError() ? PipelineIssueSeverity::Error : PipelineIssueSeverity::Warning,
                issue.message});
        }
        const StepForm form = stepFormFor(c.kind);
        step.type = form.type;
        step.description = form.description != nullptr ? std::string(form.description) : form.describe(c);
        step.action = form.action;
        // Must follow the assignment of step.type, which still holds the NoOp placeholder until
        // then; otherwise no check would apply.
        addStepIssues(c, step);
        for (const auto& issue : step.issues) {
            // The plan keeps its own copies in step order. An issue added to a step afterwards
            // would reach neither this list nor hasErrors.
            plan.issues.push_back(issue);
            if (issue.isError()) plan.hasErrors = true;
        }
        if (step.type == BridgeCommandType::Unsupported) plan.hasErrors = true;
        plan.steps.push_back(std::move(step));
        ++counter;
    }
    return plan;
}

// Judges the steps independently, so one failed step does not stop the later ones from being
// reported.
DryRunExecutionResult runDryRun(const DryRunExecutionPlan& plan) {
    DryRunExecutionResult result;
    result.stepResults.reserve(plan.steps.size());
    for (const DryRunStep& step : plan.steps) {
        DryRunStepResult r;
        r.stepNumber = step.stepNumber;
        r.type = step.type;
        // The warnings of a failed step are not counted. An unknown command therefore adds 1 to
        // failedStepCount and nothing to warningCount, although the plan lists a warning for it.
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
    // The plan's flag is needed as well, since a caller may pass a plan marked bad whose steps
    // show no error. An empty plan without that flag succeeds.
    result.success = result.failedStepCount == 0 && !plan.hasErrors;
    return result;
}

// The Errors line counts failed steps, not error issues: one sale without price and quantity has
// two errors but shows "Errors: 1".
std::string formatDryRunSummary(const DryRunExecutionResult& result) {
    return "Success: " + std::string(result.success ? "yes" : "no") +
           "\nSteps: " + std::to_string(result.stepResults.size()) +
           "\nWarnings: " + std::to_string(result.warningCount) + "\nErrors: " + std::to_string(result.failedStepCount);
}

}  // namespace zlv::core
