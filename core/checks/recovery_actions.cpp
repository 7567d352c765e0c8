#include "core/checks/recovery_actions.h"

#include <algorithm>
#include <sstream>

#include "core/util/text.h"

namespace zlv::core {

namespace {

using C = DatecsRecoveryActionCode;
constexpr const char* kIUnderstand = "--i-understand-this-changes-device-state";

const char* actionTypeName(C code) {
    switch (code) {
    case C::TimeSync: return "TimeSync";
    case C::ZReport: return "ZReport";
    case C::ResolveReceiptState: return "ResolveReceiptState";
    case C::RepeatPreflight: return "RepeatPreflight";
    default: return "Unknown";
    }
}

const char* yesNo(bool value) { return value ? "yes" : "no"; }

void writeList(std::ostringstream& out, const std::vector<std::string>& items) {
    if (items.empty()) out << "- none\n";
    for (const auto& item : items) out << "- " << item << '\n';
}

bool requiresFlag(const DatecsRecoveryActionInfo& info, const char* flag) {
    return std::find(info.requiredFlags.begin(), info.requiredFlags.end(), flag) != info.requiredFlags.end();
}

}  // namespace

std::string recoveryConfirmationStateName(DatecsRecoveryConfirmationState state) {
    switch (state) {
    case DatecsRecoveryConfirmationState::NotConfirmed: return "NotConfirmed";
    case DatecsRecoveryConfirmationState::ConfirmedButNotImplemented: return "ConfirmedButNotImplemented";
    case DatecsRecoveryConfirmationState::PlanOnly: return "PlanOnly";
    case DatecsRecoveryConfirmationState::Rejected: return "Rejected";
    case DatecsRecoveryConfirmationState::Invalid: return "Invalid";
    }
    return "Invalid";
}

DatecsRecoveryActionCode parseRecoveryActionCode(std::string_view text) {
    const std::string upper = asciiUpper(text);
    if (upper == "TIME_SYNC") return C::TimeSync;
    if (upper == "Z_REPORT") return C::ZReport;
    if (upper == "RESOLVE_RECEIPT_STATE") return C::ResolveReceiptState;
    if (upper == "REPEAT_PREFLIGHT") return C::RepeatPreflight;
    return C::Unknown;
}

DatecsRecoveryActionInfo datecsRecoveryActionInfo(DatecsRecoveryActionCode code) {
    DatecsRecoveryActionInfo info;
    info.actionCode = code;
    switch (code) {
    case C::TimeSync:
        info.code = "TIME_SYNC";
        info.risk = DatecsRecoveryRisk::ManualConfirmedDeviceChange;
        info.changesDeviceState = true;
        info.titleRu = "Синхронизация времени ККМ";
        info.titleRo = "Sincronizarea orei casei de marcat";
        info.titleEn = "Fiscal device time synchronization";
        info.warningRu = "Синхронизация времени изменяет состояние фискального устройства. Не реализовано в v0.0.36.";
        info.warningRo = "Sincronizarea orei modifică starea casei de marcat. Nu este implementat în v0.0.36.";
        info.warningEn = "Time synchronization changes fiscal device state. Not implemented in v0.0.36.";
        info.requiredFlags = {"--confirm-action TIME_SYNC", kIUnderstand};
        break;
    case C::ZReport:
        info.code = "Z_REPORT";
        info.risk = DatecsRecoveryRisk::ManualConfirmedFiscal;
        info.changesDeviceState = true;
        info.fiscalOperation = true;
        info.titleRu = "Z-отчёт";
        info.titleRo = "Raport Z";
        info.titleEn = "Z report";
        info.warningRu = "Z-отчёт является фискальной операцией. Не реализовано в v0.0.36.";
        info.warningRo = "Raportul Z este o operațiune fiscală. Nu este implementat în v0.0.36.";
        info.warningEn = "Z report is a fiscal operation. Not implemented in v0.0.36.";
        info.requiredFlags = {"--confirm-action Z_REPORT", kIUnderstand};
        break;
    case C::ResolveReceiptState:
        info.code = "RESOLVE_RECEIPT_STATE";
        info.risk = DatecsRecoveryRisk::OperatorDecision;
        info.titleRu = "Восстановление состояния чека";
        info.titleRo = "Recuperarea stării bonului";
        info.titleEn = "Resolve receipt state";
        info.warningRu = "Восстановление состояния чека не реализовано в v0.0.36.";
        info.warningRo = "Recuperarea stării bonului nu este implementată în v0.0.36.";
        info.warningEn = "Receipt state recovery is not implemented in v0.0.36.";
        info.requiredFlags = {"--confirm-action RESOLVE_RECEIPT_STATE"};
        break;
    case C::RepeatPreflight:
        info.code = "REPEAT_PREFLIGHT";
        info.risk = DatecsRecoveryRisk::SafeReadOnly;
        info.requiresExplicitConfirmation = false;
        info.implementedInThisVersion = true;
        info.titleRu = "Повторить preflight";
        info.titleRo = "Repetați preflight";
        info.titleEn = "Repeat preflight";
        info.warningRu = "Информационное действие. Используйте --datecs-preflight-check для реального preflight.";
        info.warningRo = "Acțiune informativă. Folosiți --datecs-preflight-check pentru preflight real.";
        info.warningEn = "Informational action. Use --datecs-preflight-check for actual preflight.";
        break;
    default:
        info.code = "UNKNOWN";
        info.titleEn = "Unknown action";
        break;
    }
    return info;
}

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
    if (info.requiresExplicitConfirmation) {
        const bool needsUnderstand = requiresFlag(info, kIUnderstand);
        if (!request.confirmActionGiven) {
            result.state = DatecsRecoveryConfirmationState::NotConfirmed;
            result.message = "Explicit confirmation required";
            result.errors.push_back("Missing --confirm-action flag");
            if (needsUnderstand && !request.iUnderstandGiven) {
                result.errors.push_back("Missing --i-understand-this-changes-device-state flag");
            }
            return result;
        }
        if (asciiUpper(request.confirmActionValue) != info.code) {
            result.state = DatecsRecoveryConfirmationState::Rejected;
            result.message = "Confirmation value does not match action code";
            result.errors.push_back(result.message);
            return result;
        }
        if (needsUnderstand && !request.iUnderstandGiven) {
            result.state = DatecsRecoveryConfirmationState::NotConfirmed;
            result.message = "Explicit confirmation required";
            result.errors.push_back("Missing --i-understand-this-changes-device-state flag");
            return result;
        }
    }
    result.ok = true;
    result.confirmationAccepted = true;
    if (!info.implementedInThisVersion) {
        result.state = DatecsRecoveryConfirmationState::ConfirmedButNotImplemented;
        result.message = "Confirmation accepted but action is not implemented in v0.0.36";
        result.warnings.push_back(info.warningEn);
    } else {
        result.state = DatecsRecoveryConfirmationState::PlanOnly;
        result.message = "Action is informational in this module; use dedicated CLI command for execution";
        result.warnings.push_back("Use --datecs-preflight-check for actual repeat preflight execution.");
    }
    return result;
}

std::string formatRecoveryActionInfo(const DatecsRecoveryActionInfo& info) {
    std::ostringstream out;
    out << "DATECS confirmed recovery action policy\n";
    out << "actionType=" << actionTypeName(info.actionCode) << '\n';
    out << "actionCode=" << info.code << '\n';
    out << "risk=" << recoveryRiskName(info.risk) << '\n';
    out << "requiresExplicitConfirmation=" << yesNo(info.requiresExplicitConfirmation) << '\n';
    out << "changesDeviceState=" << yesNo(info.changesDeviceState) << '\n';
    out << "fiscalOperation=" << yesNo(info.fiscalOperation) << '\n';
    out << "implementedInThisVersion=" << yesNo(info.implementedInThisVersion) << '\n';
    out << "titleRu=" << info.titleRu << '\n';
    out << "titleEn=" << info.titleEn << '\n';
    out << "warningRu=" << info.warningRu << '\n';
    out << "warningEn=" << info.warningEn << '\n';
    out << "\nRequired flags:\n";
    writeList(out, info.requiredFlags);
    return out.str();
}

std::string formatRecoveryActionConfirmation(const DatecsRecoveryActionConfirmation& c) {
    std::ostringstream out;
    out << "DATECS confirmed recovery action validation\n";
    out << "ok=" << yesNo(c.ok) << '\n';
    out << "state=" << recoveryConfirmationStateName(c.state) << '\n';
    out << "actionCode=" << c.info.code << '\n';
    out << "confirmationAccepted=" << yesNo(c.confirmationAccepted) << '\n';
    out << "wouldTouchCom=" << yesNo(c.wouldTouchCom) << '\n';
    out << "executed=" << yesNo(c.executed) << '\n';
    out << "message=" << c.message << '\n';
    out << "\nNo COM was opened.\nNo recovery action was executed.\nNo Z report was executed.\n"
           "No time synchronization was executed.\nThis is a confirmation framework only in v0.0.36.\n\n";
    out << "Warnings:\n";
    writeList(out, c.warnings);
    out << "\nErrors:\n";
    writeList(out, c.errors);
    return out.str();
}

}  // namespace zlv::core
