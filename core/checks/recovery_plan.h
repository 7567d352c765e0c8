#pragma once
// The operator recovery plan: what to check and do, in which order, after a
// preflight that did not allow a fiscal receipt, or for a bare list of
// blocker codes. Advice only: building or printing a plan sends nothing and
// executes nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "core/checks/preflight.h"

namespace zlv::core {

enum class DatecsRecoveryActionType : std::int32_t {
    VerifyPcAndDeviceClock = 0,
    ManualTimeSyncRequired = 1,
    EvaluateTimeChangeSafety = 2,
    ManualZReportRequired = 3,
    ResolveReceiptState = 4,
    RepeatPreflight = 5,
    OperatorReviewRequired = 6,
    VendorReviewRequired = 7,
    AllowFiscalReceipt = 8,
    StopFiscalReceipt = 9,
};
// The enumerator's name; "Unknown" for any other value.
std::string recoveryActionTypeName(DatecsRecoveryActionType type);

// Risk classes of recovery steps and of the confirmable actions.
enum class DatecsRecoveryRisk : std::int32_t {
    SafeReadOnly = 0,
    ManualConfirmedDeviceChange = 1,
    ManualConfirmedFiscal = 2,
    OperatorDecision = 3,
    HighRisk = 4,
};
std::string recoveryRiskName(DatecsRecoveryRisk risk);

struct DatecsRecoveryAction {
    std::uint32_t order = 0;  // from 1
    DatecsRecoveryActionType type = DatecsRecoveryActionType::StopFiscalReceipt;
    DatecsRecoveryRisk risk = DatecsRecoveryRisk::OperatorDecision;
    std::string code;
    std::string titleRu, titleRo, titleEn;
    std::string messageRu, messageRo, messageEn;
    bool automaticAllowed = false;
    bool explicitConfirmationRequired = true;
    std::string relatedBlockerCode;
    std::int32_t relatedInternalErrorCode = 0;
};

struct DatecsRecoveryPlan {
    bool ok = false;
    bool fiscalReceiptAllowedNow = false;
    std::string planResult;  // "Allowed", "BlockedRecoveryRequired", "NeedsReview", "Failed"
    std::vector<DatecsRecoveryAction> actions;
    std::vector<std::string> blockerCodes;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
};

DatecsRecoveryPlan buildDatecsRecoveryPlan(const std::string& planResult, bool fiscalReceiptAllowedNow,
                                           const std::vector<std::string>& blockerCodes);
// A clock drift alone (or no code at all) allows a receipt; any other code blocks.
DatecsRecoveryPlan planRecoveryFromBlockerCodes(const std::vector<std::string>& blockerCodes);
DatecsRecoveryPlan planRecoveryFromPreflight(const DatecsPreflightResult& preflight);
std::string formatDatecsRecoveryPlan(const DatecsRecoveryPlan& plan);

}  // namespace zlv::core
