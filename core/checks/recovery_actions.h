#pragma once
// The four confirmable recovery actions and the validation of an operator's
// confirmation. A confirmation framework only: nothing here opens a port,
// sends a command or carries an action out.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/checks/recovery_plan.h"

namespace zlv::core {

enum class DatecsRecoveryActionCode : std::int32_t {
    Unknown = 0,
    TimeSync = 1,             // "TIME_SYNC"
    ZReport = 2,              // "Z_REPORT"
    ResolveReceiptState = 3,  // "RESOLVE_RECEIPT_STATE"
    RepeatPreflight = 4,      // "REPEAT_PREFLIGHT"
};

struct DatecsRecoveryActionInfo {
    DatecsRecoveryActionCode actionCode = DatecsRecoveryActionCode::Unknown;
    std::string code;
    DatecsRecoveryRisk risk = DatecsRecoveryRisk::HighRisk;
    bool requiresExplicitConfirmation = true;
    bool changesDeviceState = false;
    bool fiscalOperation = false;
    bool implementedInThisVersion = false;
    std::string titleRu, titleRo, titleEn;
    std::string warningRu, warningRo, warningEn;
    std::vector<std::string> requiredFlags;
};

enum class DatecsRecoveryConfirmationState : std::int32_t {
    NotConfirmed = 0,
    ConfirmedButNotImplemented = 1,
    PlanOnly = 2,
    Rejected = 3,
    Invalid = 4,
};
std::string recoveryConfirmationStateName(DatecsRecoveryConfirmationState state);

// What the operator supplied on the command line.
struct DatecsRecoveryActionConfirmationRequest {
    DatecsRecoveryActionCode actionCode = DatecsRecoveryActionCode::Unknown;
    std::string actionText;
    bool confirmActionGiven = false;
    std::string confirmActionValue;
    bool iUnderstandGiven = false;
    bool dryRunOnly = false;
    bool planOnly = false;
    std::string configFile;
};

struct DatecsRecoveryActionConfirmation {
    bool ok = false;
    DatecsRecoveryConfirmationState state = DatecsRecoveryConfirmationState::Invalid;
    DatecsRecoveryActionInfo info;
    bool confirmationAccepted = false;
    bool wouldTouchCom = false;  // always false
    bool executed = false;       // always false
    std::string message;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
};

// Upper-cased character by character, then one of the four names exactly.
DatecsRecoveryActionCode parseRecoveryActionCode(std::string_view text);
DatecsRecoveryActionInfo datecsRecoveryActionInfo(DatecsRecoveryActionCode code);
DatecsRecoveryActionConfirmation validateRecoveryActionConfirmation(
    const DatecsRecoveryActionConfirmationRequest& request);
std::string formatRecoveryActionInfo(const DatecsRecoveryActionInfo& info);
std::string formatRecoveryActionConfirmation(const DatecsRecoveryActionConfirmation& confirmation);

}  // namespace zlv::core
