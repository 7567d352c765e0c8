/*
 * Describes four recovery actions and checks whether an operator has confirmed one properly; it
 * carries none of them out. One table holds the codes, risks, texts and required flags, and
 * lookup, parsing and validation all work from it, so they agree on what exists. A typed code
 * becomes an enum value through parseRecoveryActionCode, validateRecoveryActionConfirmation then
 * checks the request against the table entry, and the two format functions print the entry or the
 * outcome. Apart from the table, which is not changed once built, no state is shared.
 */
#include "core/checks/recovery_actions.h"

#include <algorithm>
#include <sstream>

#include "core/util/text.h"
#include "device/datecs/report_text.h"

namespace zlv::core {

namespace dd = device::datecs;

namespace {

using C = DatecsRecoveryActionCode;
// Shared by the table and by requiresFlag, so the required flag and the check for it cannot drift
// apart. The error messages below spell the same text out by hand and have to be changed along
// with it.
constexpr const char* kIUnderstand = "--i-understand-this-changes-device-state";

// A second set of names beside the table's codes: the report shows both, as in actionType=ZReport
// and actionCode=Z_REPORT.
const char* actionTypeName(C code) {
    switch (code) {
        case C::TimeSync: return "TimeSync";
        case C::ZReport: return "ZReport";
        case C::ResolveReceiptState: return "ResolveReceiptState";
        case C::RepeatPreflight: return "RepeatPreflight";
        default: return "Unknown";
    }
}

// Compares text and not pointers, because the list holds std::string. The match is on the whole
// entry, so a flag stored with its value, such as "--confirm-action Z_REPORT", is not found by its
// name alone.
bool requiresFlag(const DatecsRecoveryActionInfo& info, const char* flag) {
    return std::find(info.requiredFlags.begin(), info.requiredFlags.end(), flag) != info.requiredFlags.end();
}

}  // namespace

std::string recoveryConfirmationStateName(DatecsRecoveryConfirmationState state) {
    // There is no default label, which lets a compiler warn when a new state is not handled here.
    // A number outside the enum leaves the switch and is reported as Invalid by the last line.
    switch (state) {
        case DatecsRecoveryConfirmationState::NotConfirmed: return "NotConfirmed";
        case DatecsRecoveryConfirmationState::ConfirmedButNotImplemented: return "ConfirmedButNotImplemented";
        case DatecsRecoveryConfirmationState::PlanOnly: return "PlanOnly";
        case DatecsRecoveryConfirmationState::Rejected: return "Rejected";
        case DatecsRecoveryConfirmationState::Invalid: return "Invalid";
    }
    return "Invalid";
}

namespace {

// The table fills this by position, so the order of members is part of its meaning. The four bools
// in a row are the easiest to mix up: swapping two of them would still compile and change the
// policy.
struct ActionPolicy {
    C actionCode;
    const char* code;
    DatecsRecoveryRisk risk;
    bool requiresExplicitConfirmation;
    bool changesDeviceState;
    bool fiscalOperation;
    bool implementedInThisVersion;
    const char* titleRu;
    const char* titleRo;
    const char* titleEn;
    const char* warningRu;
    const char* warningRo;
    const char* warningEn;
    std::vector<std::string> requiredFlags;
};

const std::vector<ActionPolicy>& actionPolicies() {
    // Built once, on the first call. Reading a row's four bools in order, true, true, false, false
    // for TIME_SYNC means that confirmation is needed, the device state changes, the operation is
    // not fiscal and this tool does not carry it out. A new action needs a row here and a case in
    // actionTypeName; without the row it is treated as unknown.
    static const std::vector<ActionPolicy> policies = {
        {C::TimeSync,
         "TIME_SYNC",
         DatecsRecoveryRisk::ManualConfirmedDeviceChange,
         true,
         true,
         false,
         false,
         "Синхронизация времени ККМ",
         "Sincronizarea orei casei de marcat",
         "Fiscal device time synchronization",
         "Синхронизация времени изменяет состояние кассового аппарата. Программа не устанавливает часы кассового "
         "аппарата: установите их на самом аппарате; --datecs-time-change-safety-plan проверяет, безопасно ли "
         "изменение.",
         "Sincronizarea orei modifică starea casei de marcat. Programul nu setează ceasul casei de marcat: setați-l "
         "pe casa de marcat; --datecs-time-change-safety-plan verifică dacă schimbarea este sigură.",
         "Time synchronization changes fiscal device state. This program does not set the register's clock: set it "
         "on the register; --datecs-time-change-safety-plan checks whether a change is safe.",
         {"--confirm-action TIME_SYNC", kIUnderstand}},
        {C::ZReport,
         "Z_REPORT",
         DatecsRecoveryRisk::ManualConfirmedFiscal,
         true,
         true,
         true,
         false,
         "Z-отчёт",
         "Raport Z",
         "Z report",
         "Z-отчёт является фискальной операцией. Этот инструмент его не снимает: снимите Z-отчёт с клавиатуры "
         "кассового аппарата или из меню программы в области уведомлений.",
         "Raportul Z este o operațiune fiscală. Acest instrument nu îl tipărește: tipăriți raportul Z de la "
         "tastatura casei de marcat sau din meniul aplicației din zona de notificare.",
         "Z report is a fiscal operation. This tool does not take it: take the Z report on the register's keypad "
         "or from the tray application's menu.",
         {"--confirm-action Z_REPORT", kIUnderstand}},
        {C::ResolveReceiptState,
         "RESOLVE_RECEIPT_STATE",
         DatecsRecoveryRisk::OperatorDecision,
         true,
         false,
         false,
         false,
         "Восстановление состояния чека",
         "Recuperarea stării bonului",
         "Resolve receipt state",
         "Этот инструмент не изменяет чек: проверьте или закройте открытый чек в программе в области "
         "уведомлений («Проверить чек», «Проверка открытого чека»).",
         "Acest instrument nu modifică bonul: verificați sau închideți bonul deschis din aplicația din zona de "
         "notificare („Verifică bonul”, „Verificare bon deschis”).",
         "This tool does not change a receipt: check or close an open receipt from the tray application (\"Check "
         "receipt\", \"Check open receipt\").",
         {"--confirm-action RESOLVE_RECEIPT_STATE"}},
        {C::RepeatPreflight,
         "REPEAT_PREFLIGHT",
         DatecsRecoveryRisk::SafeReadOnly,
         false,
         false,
         false,
         true,
         "Повторить preflight",
         "Repetați preflight",
         "Repeat preflight",
         "Информационное действие. Используйте --datecs-preflight-check для реального preflight.",
         "Acțiune informativă. Folosiți --datecs-preflight-check pentru preflight real.",
         "Informational action. Use --datecs-preflight-check for actual preflight.",
         {}},
    };
    return policies;
}

}  // namespace

// Copies the matching row into a record the caller owns. For a value without a row, actionCode
// keeps what was passed in, code becomes "UNKNOWN", and the remaining fields except titleEn stay
// at their defaults.
DatecsRecoveryActionInfo datecsRecoveryActionInfo(DatecsRecoveryActionCode code) {
    DatecsRecoveryActionInfo info;
    info.actionCode = code;
    for (const ActionPolicy& p : actionPolicies()) {
        if (p.actionCode != code) continue;
        info.code = p.code;
        info.risk = p.risk;
        info.requiresExplicitConfirmation = p.requiresExplicitConfirmation;
        info.changesDeviceState = p.changesDeviceState;
        info.fiscalOperation = p.fiscalOperation;
        info.implementedInThisVersion = p.implementedInThisVersion;
        info.titleRu = p.titleRu;
        info.titleRo = p.titleRo;
        info.titleEn = p.titleEn;
        info.warningRu = p.warningRu;
        info.warningRo = p.warningRo;
        info.warningEn = p.warningEn;
        info.requiredFlags = p.requiredFlags;
        return info;
    }
    info.code = "UNKNOWN";
    info.titleEn = "Unknown action";
    return info;
}

// Upper-casing makes the match independent of ASCII case, so "z_report" finds Z_REPORT. The whole
// text has to match; an empty or partial code gives Unknown.
DatecsRecoveryActionCode parseRecoveryActionCode(std::string_view text) {
    const std::string upper = asciiUpper(text);
    for (const ActionPolicy& p : actionPolicies()) {
        if (upper == p.code) return p.actionCode;
    }
    return C::Unknown;
}

// The order of the checks decides which state is reported: unknown action, no confirmation given,
// wrong value, then the flag about changing the device state. Each failure returns at once and
// leaves ok and confirmationAccepted as they were created.
DatecsRecoveryActionConfirmation validateRecoveryActionConfirmation(
    const DatecsRecoveryActionConfirmationRequest& request) {
    DatecsRecoveryActionConfirmation result;
    // Any value outside the four actions (not only 0) is an unknown action.
    if (datecsRecoveryActionInfo(request.actionCode).code == "UNKNOWN") {
        result.state = DatecsRecoveryConfirmationState::Invalid;
        result.message = "Unknown recovery action";
        result.errors.push_back("Unknown recovery action");
        return result;
    }
    result.info = datecsRecoveryActionInfo(request.actionCode);
    const DatecsRecoveryActionInfo& info = result.info;
    // REPEAT_PREFLIGHT is the one action that needs no confirmation; it skips this block, and
    // whatever flags the request carries are not looked at.
    if (info.requiresExplicitConfirmation) {
        // Taken from the row's flag list and not from changesDeviceState, so the printed
        // requirements and the enforced ones match. RESOLVE_RECEIPT_STATE lists only the confirm
        // flag and passes without this one.
        const bool needsUnderstand = requiresFlag(info, kIUnderstand);
        if (!request.confirmActionGiven) {
            result.state = DatecsRecoveryConfirmationState::NotConfirmed;
            result.message = "Explicit confirmation required";
            result.errors.push_back("Missing --confirm-action flag");
            // Both absent flags are listed in one go, so the operator need not run the command
            // again to learn of the second.
            if (needsUnderstand && !request.iUnderstandGiven) {
                result.errors.push_back("Missing --i-understand-this-changes-device-state flag");
            }
            return result;
        }
        // The value has to name the very action requested, in any ASCII case: "z_report" confirms
        // Z_REPORT, while "TIME_SYNC" given for it is Rejected. A wrong value is reported alone,
        // even when the other flag is absent too.
        if (asciiUpper(request.confirmActionValue) != info.code) {
            result.state = DatecsRecoveryConfirmationState::Rejected;
            result.message = "Confirmation value does not match action code";
            result.errors.push_back(result.message);
            return result;
        }
        // Reached with a correct action value but without the second flag, which is why the state
        // is NotConfirmed and not Rejected.
        if (needsUnderstand && !request.iUnderstandGiven) {
            result.state = DatecsRecoveryConfirmationState::NotConfirmed;
            result.message = "Explicit confirmation required";
            result.errors.push_back("Missing --i-understand-this-changes-device-state flag");
            return result;
        }
    }
    // Both fields speak of the confirmation only. Callers must not read them as a sign that the
    // action was done.
    result.ok = true;
    result.confirmationAccepted = true;
    // With the present table this is the outcome for the three actions that need confirmation; the
    // row's English warning tells the operator where to do the work instead. REPEAT_PREFLIGHT
    // takes the other branch and is pointed to its own command.
    if (!info.implementedInThisVersion) {
        result.state = DatecsRecoveryConfirmationState::ConfirmedButNotImplemented;
        result.message = "Confirmation accepted; this tool does not carry out the action";
        result.warnings.push_back(info.warningEn);
    } else {
        result.state = DatecsRecoveryConfirmationState::PlanOnly;
        result.message = "Action is informational in this module; use dedicated CLI command for execution";
        result.warnings.push_back("Use --datecs-preflight-check for actual repeat preflight execution.");
    }
    return result;
}

// Prints the Russian and English texts; the Romanian ones are in the record but not in this
// report. An action without required flags still gets the heading, and dashListText receives an
// empty list.
std::string formatRecoveryActionInfo(const DatecsRecoveryActionInfo& info) {
    std::ostringstream out;
    out << "DATECS confirmed recovery action policy\n";
    out << "actionType=" << actionTypeName(info.actionCode) << '\n';
    out << "actionCode=" << info.code << '\n';
    out << "risk=" << recoveryRiskName(info.risk) << '\n';
    out << "requiresExplicitConfirmation=" << dd::yesNoText(info.requiresExplicitConfirmation) << '\n';
    out << "changesDeviceState=" << dd::yesNoText(info.changesDeviceState) << '\n';
    out << "fiscalOperation=" << dd::yesNoText(info.fiscalOperation) << '\n';
    out << "implementedInThisVersion=" << dd::yesNoText(info.implementedInThisVersion) << '\n';
    out << "titleRu=" << info.titleRu << '\n';
    out << "titleEn=" << info.titleEn << '\n';
    out << "warningRu=" << info.warningRu << '\n';
    out << "warningEn=" << info.warningEn << '\n';
    out << "\nRequired flags:\n";
    out << dd::dashListText(info.requiredFlags);
    return out.str();
}

std::string formatRecoveryActionConfirmation(const DatecsRecoveryActionConfirmation& c) {
    std::ostringstream out;
    out << "DATECS confirmed recovery action validation\n";
    out << "ok=" << dd::yesNoText(c.ok) << '\n';
    out << "state=" << recoveryConfirmationStateName(c.state) << '\n';
    out << "actionCode=" << c.info.code << '\n';
    out << "confirmationAccepted=" << dd::yesNoText(c.confirmationAccepted) << '\n';
    // This and executed come straight from the record. validateRecoveryActionConfirmation sets
    // neither, so for its results they show the record's defaults.
    out << "wouldTouchCom=" << dd::yesNoText(c.wouldTouchCom) << '\n';
    out << "executed=" << dd::yesNoText(c.executed) << '\n';
    out << "message=" << c.message << '\n';
    // Fixed text, printed for accepted and refused confirmations alike; it holds because the
    // validation only compares values in memory.
    out << "\nNo COM was opened.\nNo recovery action was executed.\nNo Z report was executed.\n"
           "No time synchronization was executed.\nThis tool only checks the confirmation.\n\n";
    out << dd::warningsAndErrorsText(c.warnings, c.errors);
    return out.str();
}

}  // namespace zlv::core
