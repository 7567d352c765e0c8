/*
 * Turns a preflight verdict or a list of blocker codes into an ordered list of operator steps, and
 * renders that list as a text report. The two planRecoveryFrom functions translate their input
 * into a result name and an allowed flag, and buildDatecsRecoveryPlan picks the step types for
 * that name. makeStep then fills each step from the kSteps table, and formatDatecsRecoveryPlan
 * prints the finished plan, adding a suggested command line where a step type has one. Nothing is
 * shared between calls except that constant table, so plans can be built and printed in any order.
 */
#include "core/checks/recovery_plan.h"

#include <algorithm>
#include <sstream>
#include "device/datecs/error_codes.h"
#include "device/datecs/report_text.h"

namespace zlv::core {

namespace dd = device::datecs;

// The result is used twice: makeStep stores it as the code of a step, and the report prints it as
// the type. These names are not the ones an operator types to confirm an action: the step is
// "ResolveReceiptState" here but RESOLVE_RECEIPT_STATE on the command line.
std::string recoveryActionTypeName(DatecsRecoveryActionType type) {
    switch (type) {
        case DatecsRecoveryActionType::VerifyPcAndDeviceClock: return "VerifyPcAndDeviceClock";
        case DatecsRecoveryActionType::ManualTimeSyncRequired: return "ManualTimeSyncRequired";
        case DatecsRecoveryActionType::EvaluateTimeChangeSafety: return "EvaluateTimeChangeSafety";
        case DatecsRecoveryActionType::ManualZReportRequired: return "ManualZReportRequired";
        case DatecsRecoveryActionType::ResolveReceiptState: return "ResolveReceiptState";
        case DatecsRecoveryActionType::RepeatPreflight: return "RepeatPreflight";
        case DatecsRecoveryActionType::OperatorReviewRequired: return "OperatorReviewRequired";
        case DatecsRecoveryActionType::VendorReviewRequired: return "VendorReviewRequired";
        case DatecsRecoveryActionType::AllowFiscalReceipt: return "AllowFiscalReceipt";
        case DatecsRecoveryActionType::StopFiscalReceipt: return "StopFiscalReceipt";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer. With no
    // default label in the switch, a compiler that checks enum switches can point out a newly
    // added enumerator that has no case.
    return "Unknown";
}

// Gives the text of the risk line in the report; a value outside the enumerators yields "Unknown".
std::string recoveryRiskName(DatecsRecoveryRisk risk) {
    switch (risk) {
        case DatecsRecoveryRisk::SafeReadOnly: return "SafeReadOnly";
        case DatecsRecoveryRisk::ManualConfirmedDeviceChange: return "ManualConfirmedDeviceChange";
        case DatecsRecoveryRisk::ManualConfirmedFiscal: return "ManualConfirmedFiscal";
        case DatecsRecoveryRisk::OperatorDecision: return "OperatorDecision";
        case DatecsRecoveryRisk::HighRisk: return "HighRisk";
    }
    return "Unknown";
}

namespace {

using T = DatecsRecoveryActionType;
using R = DatecsRecoveryRisk;

// One row of fixed step content. The rows are filled by position, and the six texts share one
// type, so two swapped languages would still compile: titles come first, then messages, each in
// the order Ru, Ro, En. Every pointer must be non-null because makeStep assigns it to a
// std::string; a step with no related blocker uses "" and error 0.
struct StepTemplate {
    T type;
    R risk;
    bool explicitConfirmation;
    const char* blocker;
    std::int32_t internalError;
    const char* titleRu;
    const char* titleRo;
    const char* titleEn;
    const char* messageRu;
    const char* messageRo;
    const char* messageEn;
};

// Row order has no effect on a plan, since makeStep looks rows up by type and
// buildDatecsRecoveryPlan sets the sequence. The blocker strings repeat the literals tested in
// buildDatecsRecoveryPlan, so a renamed code has to change in both places. Risk and confirmation
// are independent columns: AllowFiscalReceipt is SafeReadOnly and still asks for explicit
// confirmation.
const StepTemplate kSteps[] = {
    {T::StopFiscalReceipt, R::SafeReadOnly, false, "", 0, "Остановить фискальную продажу", "Opriți vânzarea fiscală",
     "Stop fiscal sale", "Фискальная продажа заблокирована до успешного повторного preflight с результатом Allow.",
     "Vânzarea fiscală este blocată până la un preflight reușit cu rezultat Allow.",
     "Fiscal sale is blocked until a successful preflight returns Allow."},
    {T::VerifyPcAndDeviceClock, R::SafeReadOnly, false, "ClockDriftTooLarge", dd::kErrClockDriftTooLarge,
     "Проверить время ПК и ККМ", "Verificați ora PC și a casei de marcat", "Verify PC and fiscal device clock",
     "Проверьте локальное время и часовой пояс компьютера и время на кассовом аппарате.",
     "Verificați ora locală și fusul orar al calculatorului și ora casei de marcat.",
     "Check the PC local time and timezone and the fiscal device clock."},
    {T::EvaluateTimeChangeSafety, R::SafeReadOnly, false, "ClockDriftTooLarge", dd::kErrClockDriftTooLarge,
     "Оценить безопасность изменения времени", "Evaluați siguranța modificării orei", "Evaluate time-change safety",
     "Используйте --datecs-time-change-safety-plan для оценки правил изменения времени. Реальное изменение времени не "
     "выполняется автоматически.",
     "Folosiți --datecs-time-change-safety-plan pentru a evalua regulile de modificare a orei. Modificarea reală a "
     "orei nu este executată automat.",
     "Use --datecs-time-change-safety-plan to evaluate time-change rules. Real time change is not executed "
     "automatically."},
    {T::ManualZReportRequired, R::ManualConfirmedFiscal, true, "ZReportRequired24h", dd::kErrZReportRequired24h,
     "Снять Z-отчёт вручную", "Tipăriți manual raportul Z", "Manually print Z report",
     "Выполните Z-отчёт вручную через отдельное подтверждённое действие только после проверки стратегии времени. "
     "Z-отчёт не выполняется автоматически.",
     "Tipăriți raportul Z manual printr-o acțiune confirmată separat, doar după verificarea strategiei de timp. "
     "Raportul Z nu este executat automat.",
     "Print the Z report manually through a separately confirmed action only after the time strategy is verified. "
     "Z report is not executed automatically."},
    {T::ResolveReceiptState, R::OperatorDecision, true, "ReceiptStatusBlocked", dd::kErrReceiptStatusBlocked,
     "Проверить состояние чека", "Verificați starea bonului", "Resolve receipt state",
     "Проверьте состояние открытого чека или блокирующее состояние на ККМ. Действие выполняется оператором вручную.",
     "Verificați starea bonului deschis sau starea blocantă a casei de marcat. Acțiunea este executată manual de "
     "operator.",
     "Check the open receipt state or blocking condition on the fiscal device. Action is performed manually by the "
     "operator."},
    {T::RepeatPreflight, R::SafeReadOnly, false, "", 0, "Повторить preflight", "Repetați preflight", "Repeat preflight",
     "После выполнения восстановительных действий повторите preflight. Фискальная продажа разрешена только при "
     "результате Allow.",
     "După acțiunile de recuperare, repetați preflight. Vânzarea fiscală este permisă doar cu rezultat Allow.",
     "After recovery actions, repeat preflight. Fiscal sale is allowed only when result is Allow."},
    {T::OperatorReviewRequired, R::OperatorDecision, true, "", 0, "Требуется проверка оператором",
     "Este necesară verificarea operatorului", "Operator review required",
     "Preflight завершился с NeedsReview. Оператор должен проверить состояние ККМ вручную.",
     "Preflight s-a încheiat cu NeedsReview. Operatorul trebuie să verifice manual starea casei de marcat.",
     "Preflight ended with NeedsReview. Operator must manually review the fiscal device state."},
    {T::VendorReviewRequired, R::HighRisk, true, "", 0, "Требуется проверка поставщика/сервиса",
     "Este necesară verificarea furnizorului/serviciului", "Vendor/service review required",
     "Preflight не удался. Обратитесь к поставщику ПО или сервисному центру.",
     "Preflight a eșuat. Contactați furnizorul de software sau centrul de service.",
     "Preflight failed. Contact software vendor or service center."},
    {T::AllowFiscalReceipt, R::SafeReadOnly, true, "", 0, "Разрешена тестовая фискальная продажа",
     "Vânzarea fiscală de test este permisă", "Test fiscal sale allowed",
     "Preflight вернул Allow. Можно попробовать тестовую фискальную продажу по отдельному подтверждённому сценарию.",
     "Preflight a returnat Allow. Puteți încerca o vânzare fiscală de test printr-un scenariu confirmat separat.",
     "Preflight returned Allow. A test fiscal sale may be attempted through a separately confirmed scenario."},
};

// Copies the table row of the given type into a new action and leaves order at 0 for the caller to
// number. A type without a row comes back as a default action with empty code and texts, so any
// type that buildDatecsRecoveryPlan selects needs a row in kSteps.
DatecsRecoveryAction makeStep(T type) {
    DatecsRecoveryAction action;
    for (const StepTemplate& t : kSteps) {
        // The scan goes on after a match, so if a type ever had two rows, the later one would
        // overwrite the earlier.
        if (t.type != type) continue;
        action.type = t.type;
        action.risk = t.risk;
        action.code = recoveryActionTypeName(t.type);
        action.titleRu = t.titleRu;
        action.titleRo = t.titleRo;
        action.titleEn = t.titleEn;
        action.messageRu = t.messageRu;
        action.messageRo = t.messageRo;
        action.messageEn = t.messageEn;
        // Set here for all steps rather than read from the table, so no row can mark its step as
        // automatic.
        action.automaticAllowed = false;
        action.explicitConfirmationRequired = t.explicitConfirmation;
        action.relatedBlockerCode = t.blocker;
        action.relatedInternalErrorCode = t.internalError;
    }
    return action;
}

// Exact, case-sensitive comparison; a code repeated in the list has the same effect as a single
// one.
bool containsCode(const std::vector<std::string>& codes, const std::string& code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The confirming or planning command line of a step type, when there is one.
const char* suggestedConfirmationCommand(T type) {
    // The names after --confirm-action match the strings noted beside DatecsRecoveryActionCode and
    // have to be kept in step with them. Each line that confirms an action also carries
    // --dry-run-only.
    switch (type) {
        case T::EvaluateTimeChangeSafety: return "Zelvane.exe --datecs-time-change-safety-plan <config-file> --pc-now";
        case T::ManualZReportRequired:
            return "Zelvane.exe --datecs-z-report-safety-plan <config-file> --confirm-action Z_REPORT "
                   "--i-understand-this-changes-device-state --dry-run-only";
        case T::ManualTimeSyncRequired:
            return "Zelvane.exe --datecs-confirm-recovery-action TIME_SYNC --confirm-action TIME_SYNC "
                   "--i-understand-this-changes-device-state --dry-run-only";
        case T::ResolveReceiptState:
            return "Zelvane.exe --datecs-confirm-recovery-action RESOLVE_RECEIPT_STATE --confirm-action "
                   "RESOLVE_RECEIPT_STATE --dry-run-only";
        // A null pointer tells formatDatecsRecoveryPlan to leave the suggestion line out for this
        // step.
        default: return nullptr;
    }
}

}  // namespace

// Chooses steps by comparing planResult with three exact names; any other text, including
// "BlockedRecoveryRequired", takes the blocked path, so an unrecognised name leads to a plan that
// stops sales. The allowed flag is copied and not checked against planResult, so the caller must
// pass a matching pair. Blocker codes are kept in the plan for every result but influence the
// steps only on the blocked path.
DatecsRecoveryPlan buildDatecsRecoveryPlan(const std::string& planResult, bool fiscalReceiptAllowedNow,
                                           const std::vector<std::string>& blockerCodes) {
    DatecsRecoveryPlan plan;
    plan.ok = true;
    plan.planResult = planResult;
    plan.fiscalReceiptAllowedNow = fiscalReceiptAllowedNow;
    plan.blockerCodes = blockerCodes;
    std::vector<T> steps;
    if (planResult == "Allowed") {
        steps = {T::AllowFiscalReceipt};
    } else if (planResult == "Failed") {
        steps = {T::VendorReviewRequired};
    } else if (planResult == "NeedsReview") {
        steps = {T::OperatorReviewRequired, T::RepeatPreflight};
    } else {
        // Only these three codes add steps of their own. Any other code is still listed in the
        // plan, and if it stands alone the steps are just StopFiscalReceipt and RepeatPreflight.
        const bool clock = containsCode(blockerCodes, "ClockDriftTooLarge");
        const bool z = containsCode(blockerCodes, "ZReportRequired24h");
        const bool receipt = containsCode(blockerCodes, "ReceiptStatusBlocked");
        steps.push_back(T::StopFiscalReceipt);
        // With both blockers the Z report has to precede any work on the clock, so the usual
        // clock-first order is turned round and the preflight is repeated in between. Codes
        // ClockDriftTooLarge and ZReportRequired24h give 1 StopFiscalReceipt, 2
        // ManualZReportRequired, 3 RepeatPreflight, 4 VerifyPcAndDeviceClock, 5
        // EvaluateTimeChangeSafety; ReceiptStatusBlocked would add ResolveReceiptState as 6.
        if (clock && z) {
            steps.insert(steps.end(), {T::ManualZReportRequired, T::RepeatPreflight, T::VerifyPcAndDeviceClock,
                                       T::EvaluateTimeChangeSafety});
            if (receipt) steps.push_back(T::ResolveReceiptState);
            plan.warnings.push_back(
                "Time change is blocked while Z report is required. Print Z report first, repeat preflight, then "
                "evaluate time-change safety.");
        } else {
            // At most one of clock and z holds here, so their relative order doesn't matter. Clock
            // drift plus a blocked receipt gives StopFiscalReceipt, VerifyPcAndDeviceClock,
            // EvaluateTimeChangeSafety, ResolveReceiptState, RepeatPreflight, numbered 1 to 5.
            if (clock) steps.insert(steps.end(), {T::VerifyPcAndDeviceClock, T::EvaluateTimeChangeSafety});
            if (z) steps.push_back(T::ManualZReportRequired);
            if (receipt) steps.push_back(T::ResolveReceiptState);
            steps.push_back(T::RepeatPreflight);
        }
    }
    for (const T type : steps) {
        plan.actions.push_back(makeStep(type));
        // The size is read after the push, so the first step gets 1 and the numbers have no gaps.
        plan.actions.back().order = static_cast<std::uint32_t>(plan.actions.size());
    }
    return plan;
}

// Works from codes alone, without a preflight verdict. The outcome can therefore differ from
// planRecoveryFromPreflight: a lone ClockDriftTooLarge gives an "Allowed" plan here, while a
// Blocked verdict with the same code gives the clock steps.
DatecsRecoveryPlan planRecoveryFromBlockerCodes(const std::vector<std::string>& blockerCodes) {
    // all_of is true for an empty range, which is how an empty list ends up as "Allowed".
    const bool onlyClock = std::all_of(blockerCodes.begin(), blockerCodes.end(),
                                       [](const std::string& code) { return code == "ClockDriftTooLarge"; });
    return onlyClock ? buildDatecsRecoveryPlan("Allowed", true, blockerCodes)
                     : buildDatecsRecoveryPlan("BlockedRecoveryRequired", false, blockerCodes);
}

// The verdict alone decides the plan result; the blocker codes are passed along and can't turn an
// Allow into a block.
DatecsRecoveryPlan planRecoveryFromPreflight(const DatecsPreflightResult& preflight) {
    std::vector<std::string> codes;
    for (const auto& blocker : preflight.blockers) codes.push_back(blocker.code);
    switch (preflight.result) {
        case PreflightVerdict::Allow: return buildDatecsRecoveryPlan("Allowed", true, codes);
        case PreflightVerdict::Blocked: return buildDatecsRecoveryPlan("BlockedRecoveryRequired", false, codes);
        case PreflightVerdict::NeedsReview: return buildDatecsRecoveryPlan("NeedsReview", false, codes);
        case PreflightVerdict::Failed: return buildDatecsRecoveryPlan("Failed", false, codes);
    }
    // Only a verdict outside the four enumerators gets here. The plan has ok false, an error and
    // no actions, unlike a Failed verdict, which yields ok true and a VendorReviewRequired step.
    DatecsRecoveryPlan plan;
    plan.ok = false;
    plan.planResult = "Failed";
    plan.errors.push_back("Unknown preflight result");
    return plan;
}

// Writes key=value lines and dash lists, with "- none" standing for an empty list so that each
// section is present. Steps appear in vector order, which matches their order numbers for plans
// from buildDatecsRecoveryPlan.
std::string formatDatecsRecoveryPlan(const DatecsRecoveryPlan& plan) {
    std::ostringstream out;
    out << "DATECS operator recovery plan\n";
    out << "planResult=" << plan.planResult << '\n';
    out << "fiscalReceiptAllowedNow=" << dd::yesNoText(plan.fiscalReceiptAllowedNow) << '\n';
    out << "actionCount=" << plan.actions.size() << '\n';
    out << "\nNo recovery action was executed.\nNo Z report was executed.\nNo time synchronization was executed.\n"
           "No fiscal mutation was executed.\n\n";
    out << "Blockers:\n";
    if (plan.blockerCodes.empty()) out << "- none\n";
    for (const auto& code : plan.blockerCodes) out << "- " << code << '\n';
    out << "\nWarnings:\n";
    if (plan.warnings.empty()) out << "- none\n";
    for (const auto& warning : plan.warnings) out << "- " << warning << '\n';
    out << "\nActions:\n";
    if (plan.actions.empty()) {
        out << "- none\n";
        // Returning here also drops the two closing notes about the safety plans, which are
        // printed only after a list of steps.
        return out.str();
    }
    for (const auto& a : plan.actions) {
        out << "- order=" << a.order << " type=" << recoveryActionTypeName(a.type) << " code=" << a.code << '\n';
        out << "  risk=" << recoveryRiskName(a.risk) << '\n';
        out << "  automaticAllowed=" << dd::yesNoText(a.automaticAllowed) << '\n';
        out << "  explicitConfirmationRequired=" << dd::yesNoText(a.explicitConfirmationRequired) << '\n';
        out << "  titleRu=" << a.titleRu << '\n';
        out << "  titleEn=" << a.titleEn << '\n';
        out << "  messageRu=" << a.messageRu << '\n';
        out << "  messageEn=" << a.messageEn << '\n';
        // Steps tied to no blocker have an empty code, and their error number 0 is then left out
        // with it.
        if (!a.relatedBlockerCode.empty()) {
            out << "  relatedBlockerCode=" << a.relatedBlockerCode << '\n';
            out << "  relatedInternalErrorCode=" << a.relatedInternalErrorCode << '\n';
        }
        if (const char* command = suggestedConfirmationCommand(a.type)) {
            out << "  suggestedConfirmationCommand=" << command << '\n';
        }
    }
    out << "\nThe Z-report safety plan checks the confirmation and whether a Z report is due; it does not take the Z "
           "report (take it on the register's keypad or from the tray application).\n";
    out << "The time-change safety plan checks whether a clock change is safe; this program never sets the "
           "register's clock.\n";
    return out.str();
}

}  // namespace zlv::core
