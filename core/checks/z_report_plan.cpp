/*
 * Builds a dry-run plan for a Z report: it reads the register's state, checks the operator's
 * confirmation and reports what would follow, without taking the report. Commands 62, 74 and 76
 * are read in turn, and their results are condensed into a few flags. Those flags and the
 * confirmation go to a decision function that does no device work and can be called on its own.
 * Problems with the reads are kept in the plan's errors, and a refused confirmation in the
 * decision's errors, so a caller has to look at both.
 */
#include "core/checks/z_report_plan.h"

#include <sstream>

#include "core/checks/exchange_answer.h"

#include "device/datecs/command_codes.h"
#include "device/datecs/report_text.h"

namespace zlv::core {

namespace dd = device::datecs;
using K = ZReportDecisionKind;

namespace {

// Shared by both formatters so that keys and their order stay the same. The full plan text
// therefore carries these lines twice, once in its own part and once in the safety block.
void writeDecisionLines(std::ostringstream& out, const ZReportDecision& d) {
    out << "allowedForRealExecution=" << dd::yesNoText(d.allowedForRealExecution) << '\n';
    out << "allowedForDryRun=" << dd::yesNoText(d.allowedForDryRun) << '\n';
    out << "requiresRepeatPreflight=" << dd::yesNoText(d.requiresRepeatPreflight) << '\n';
    out << "wouldTouchCom=" << dd::yesNoText(d.wouldTouchCom) << '\n';
    out << "executed=" << dd::yesNoText(d.executed) << '\n';
    out << "messageRu=" << d.messageRu << '\n';
    out << "messageRo=" << d.messageRo << '\n';
    out << "messageEn=" << d.messageEn << '\n';
    out << "recommendedActionRu=" << d.recommendedActionRu << '\n';
    out << "recommendedActionRo=" << d.recommendedActionRo << '\n';
    out << "recommendedActionEn=" << d.recommendedActionEn << '\n';
}

}  // namespace

std::string zReportDecisionName(ZReportDecisionKind kind) {
    switch (kind) {
        case K::RequiredButDryRunOnly: return "RequiredButDryRunOnly";
        case K::NotRequiredNeedsReview: return "NotRequiredNeedsReview";
        case K::BlockedNotConfirmed: return "BlockedNotConfirmed";
        case K::RealExecutionNotImplemented: return "RealExecutionNotImplemented";
        // BlockedInvalidInput has no case of its own: it and any value outside the enum get this
        // name.
        default: return "BlockedInvalidInput";
    }
}

// Appends to the warnings, so whatever a caller adds afterwards, such as the receipt warning,
// comes after these three.
void ZReportDecision::addConfirmationNotes() {
    warnings.push_back("Z report is a fiscal operation and requires explicit confirmation before real execution.");
    warnings.push_back("This plan checks the confirmation and the register's state only; no Z report is taken.");
    warnings.push_back(
        "After Z report, run --datecs-preflight-check again before fiscal sales or time-change evaluation.");
}

// Works from its input alone. The confirmation is judged first and the register's state only after
// it, so an unconfirmed request is blocked whatever the register reported. No branch sets
// allowedForRealExecution, wouldTouchCom or executed; they keep their defaults.
ZReportDecision evaluateZReportSafety(const ZReportSafetyInput& input) {
    ZReportDecision d;
    d.zReportRequired = input.zReportRequired;
    if (input.confirmActionIsZReport && input.iUnderstandGiven && input.dryRunOnly) {
        // ok says that the confirmation was accepted and a plan exists, not that a Z report is
        // due: the two review outcomes below have it as well.
        d.confirmationAccepted = d.ok = d.allowedForDryRun = true;
        // Unknown must be tested before not required, because a false zReportRequired may only
        // mean that no read settled the question.
        if (!input.statusKnown) {
            d.decision = K::NotRequiredNeedsReview;
            d.messageRu = "Состояние Z-отчёта неизвестно. План dry-run создан, но требуется проверка оператором.";
            d.messageRo =
                "Starea raportului Z este necunoscută. Planul dry-run a fost creat, dar este necesară "
                "verificarea operatorului.";
            d.messageEn = "Z report state is unknown. Dry-run plan produced, but operator review is required.";
            d.recommendedActionEn = "Run read-only status check and review device state before any Z report action.";
            d.addConfirmationNotes();
        } else if (!input.zReportRequired) {
            d.decision = K::NotRequiredNeedsReview;
            d.messageRu =
                "Z-отчёт не требуется по текущему статусу. Ручной Z-отчёт возможен, но требует проверки "
                "оператором.";
            d.messageRo =
                "Raportul Z nu este necesar conform stării curente. Raportul Z manual este posibil, dar "
                "necesită verificarea operatorului.";
            d.messageEn =
                "Z report is not required by current status. Manual Z report may still be possible, but "
                "operator review is required.";
            d.recommendedActionEn =
                "Review device status. Z report is not indicated as required by read-only status check.";
            d.addConfirmationNotes();
        } else {
            d.decision = K::RequiredButDryRunOnly;
            // Set in this branch alone: a due Z report changes the register's state once taken, so
            // the earlier preflight no longer describes it.
            d.requiresRepeatPreflight = true;
            d.messageRu = "Z-отчёт требуется (24 часа). План dry-run создан. Этот инструмент Z-отчёт не снимает.";
            d.messageRo =
                "Raportul Z este necesar (24h). Planul dry-run a fost creat. Acest instrument nu tipărește "
                "raportul Z.";
            d.messageEn = "Z report is required (24h). Dry-run plan produced. This tool does not take the Z report.";
            d.recommendedActionRu =
                "Снимите Z-отчёт с клавиатуры кассового аппарата или из меню программы в области "
                "уведомлений. Затем повторите preflight.";
            d.recommendedActionRo =
                "Tipăriți raportul Z de la tastatura casei de marcat sau din meniul aplicației din zona de "
                "notificare. Apoi repetați preflight.";
            d.recommendedActionEn =
                "Print the Z report on the register's keypad or from the tray application's menu. Then repeat "
                "preflight.";
            d.addConfirmationNotes();
            // A blocking receipt adds a warning but leaves the decision as it is.
            if (input.receiptBlockingState) {
                d.warnings.push_back(
                    "Receipt status also indicates a blocking condition. Resolve receipt state after Z report if "
                    "needed.");
            }
        }
        return d;
    }
    // Reached when at least one of the three confirmations is missing. The decision's ok and
    // allowedForDryRun are not set here.
    d.decision = K::BlockedNotConfirmed;
    d.messageRu =
        "Требуется явное подтверждение для плана Z-отчёта. Используйте --confirm-action Z_REPORT "
        "--i-understand-this-changes-device-state --dry-run-only";
    d.messageRo =
        "Este necesară confirmarea explicită pentru planul raportului Z. Folosiți --confirm-action Z_REPORT "
        "--i-understand-this-changes-device-state --dry-run-only";
    d.messageEn =
        "Explicit confirmation required for Z report plan. Use --confirm-action Z_REPORT "
        "--i-understand-this-changes-device-state --dry-run-only";
    // The three are tested separately, so the operator sees everything that is missing at once.
    // With only --dry-run-only given, two errors are listed.
    if (!input.confirmActionIsZReport) d.errors.push_back("Missing --confirm-action Z_REPORT");
    if (!input.iUnderstandGiven) d.errors.push_back("Missing --i-understand-this-changes-device-state");
    if (!input.dryRunOnly) d.errors.push_back("Missing --dry-run-only");
    return d;
}

std::string formatZReportSafetyBlock(const ZReportDecision& d) {
    std::ostringstream out;
    out << "[Z Report Safety]\n";
    out << "decision=" << zReportDecisionName(d.decision) << '\n';
    out << "zReportRequired=" << dd::yesNoText(d.zReportRequired) << '\n';
    out << "confirmationAccepted=" << dd::yesNoText(d.confirmationAccepted) << '\n';
    writeDecisionLines(out, d);
    out << "\n" << dd::warningsAndErrorsText(d.warnings, d.errors);
    return out.str();
}

// Runs the reads, condenses them into flags and has evaluateZReportSafety judge them. The
// confirmation is looked at after the reads, so a request without it still talks to the register.
ZReportSafetyPlan runZReportSafetyPlan(const AppConfig& config, const std::string& configFile,
                                       const DatecsRecoveryActionConfirmationRequest& request) {
    ZReportSafetyPlan plan;
    plan.configFile = configFile;
    // An unusable request ends here, before any exchange; the decision then keeps its defaults and
    // the reason is in plan.errors.
    if (!readRequestsUsable(config, {dd::kCmdStatus, dd::kCmdReceiptStatus}, plan.errors)) return plan;
    // The same reads as the preflight, judged by the same rule: a Z report is
    // due when any of them says so.
    plan.clockExchange = dd::exchangeDatecsCommand(v1ReadRequest(config, configFile, 62));
    // A failed read does not stop the ones after it, since another command may still carry the
    // 24-hour requirement.
    plan.statusExchange = dd::exchangeDatecsCommand(v1ReadRequest(config, configFile, 74));
    // A parsed command 74 answer settles the question either way. zReportRequired stays false for
    // now and turns true only if the combined check below names a source.
    if (plan.statusExchange.ok && plan.statusExchange.parseOk) {
        plan.zReportRequiredKnown = true;
    } else if (!plan.statusExchange.ok && !plan.statusExchange.isZReportRequired24h()) {
        plan.errors.push_back("command 74 status read failed");
    }
    plan.receiptExchange = dd::exchangeDatecsCommand(v1ReadRequest(config, configFile, 76));
    // Needs the three results together, so it has to follow the last exchange.
    plan.zReportRequiredSource = zReportDueSource({&plan.clockExchange, &plan.statusExchange, &plan.receiptExchange});
    if (!plan.zReportRequiredSource.empty()) {
        // A register's own -111024 is a known requirement, whichever read
        // carried it.
        plan.zReportRequiredKnown = true;
        // Known and required are set together, so this also covers a command 74 that failed while
        // another read showed the requirement.
        plan.zReportRequired = true;
    }
    if (plan.receiptExchange.parseOk) {
        // Read as every guard reads it: an error answer proves no state.
        const ReceiptStateClass state = classifyReceiptExchange(plan.receiptExchange);
        // A parsed answer can still be Unreadable, which leaves the receipt state unknown.
        plan.receiptStateKnown = state != ReceiptStateClass::Unreadable;
        plan.receiptBlockingState = receiptStateOpen(state);
    } else if (!plan.receiptExchange.ok) {
        plan.errors.push_back("command 76 receipt status read failed");
    }
    ZReportSafetyInput input;
    input.statusKnown = plan.zReportRequiredKnown;
    input.zReportRequired = plan.zReportRequired;
    input.receiptStateKnown = plan.receiptStateKnown;
    input.receiptBlockingState = plan.receiptBlockingState;
    // Both the option and its exact value count; the comparison is case-sensitive, so "z_report"
    // is not a confirmation.
    input.confirmActionIsZReport = request.confirmActionGiven && request.confirmActionValue == "Z_REPORT";
    input.iUnderstandGiven = request.iUnderstandGiven;
    input.dryRunOnly = request.dryRunOnly;
    input.configFile = configFile;
    plan.decision = evaluateZReportSafety(input);
    // The evaluation above treats a wrong value like a missing one and has already blocked it.
    // This restates the block and adds the more exact error, so a wrong value gives both messages.
    if (request.confirmActionGiven && request.confirmActionValue != "Z_REPORT") {
        plan.decision.ok = false;
        plan.decision.decision = K::BlockedNotConfirmed;
        plan.decision.confirmationAccepted = false;
        plan.decision.errors.push_back("Confirmation value does not match Z_REPORT");
    }
    // Covers the request check and the reads only. A refused confirmation leaves this true while
    // plan.decision.ok is false.
    plan.ok = plan.errors.empty();
    return plan;
}

std::string formatZReportSafetyPlan(const ZReportSafetyPlan& plan) {
    const ZReportDecision& d = plan.decision;
    std::ostringstream out;
    out << "DATECS Z-report safety plan\n";
    out << "configFile=" << plan.configFile << '\n';
    out << "zReportRequiredKnown=" << dd::yesNoText(plan.zReportRequiredKnown) << '\n';
    out << "zReportRequired=" << dd::yesNoText(plan.zReportRequired) << '\n';
    // Without a source the whole line is left out rather than printed empty.
    if (!plan.zReportRequiredSource.empty()) out << "zReportRequiredSource=" << plan.zReportRequiredSource << '\n';
    out << "receiptStateKnown=" << dd::yesNoText(plan.receiptStateKnown) << '\n';
    out << "receiptBlockingState=" << dd::yesNoText(plan.receiptBlockingState) << '\n';
    out << "confirmationAccepted=" << dd::yesNoText(d.confirmationAccepted) << '\n';
    out << "decision=" << zReportDecisionName(d.decision) << '\n';
    writeDecisionLines(out, d);
    // These sentences are fixed text, not derived from the plan's fields. They must be revised if
    // runZReportSafetyPlan ever gains a step that does more than read.
    out << "\nNo Z report was executed.\nNo X report was executed.\nNo fiscal sale was executed.\n"
           "No automatic retry was performed.\n\n";
    // Lists the read problems only; the decision's own errors and warnings follow in the safety
    // block.
    if (!plan.errors.empty()) out << "Errors:\n" << dd::dashListText(plan.errors) << '\n';
    out << formatZReportSafetyBlock(d);
    return out.str();
}

}  // namespace zlv::core
