#pragma once
// The read-only planning step before any Z report: reads the status (74) and
// the receipt status (76), checks the three confirmations of Z_REPORT and
// says whether a Z report is called for. It never takes a Z report, an X
// report or a sale, and never retries.

#include <cstdint>
#include <string>
#include <vector>

#include "core/checks/recovery_actions.h"
#include "core/config/app_config.h"
#include "device/datecs/command_exchange.h"

namespace zlv::core {

struct ZReportSafetyInput {
    bool statusKnown = false;
    bool zReportRequired = false;
    bool receiptStateKnown = false;
    bool receiptBlockingState = false;
    bool confirmActionIsZReport = false;
    bool iUnderstandGiven = false;
    bool dryRunOnly = false;
    std::string configFile;
};

enum class ZReportDecisionKind : std::int32_t {
    RequiredButDryRunOnly = 0,
    NotRequiredNeedsReview = 1,
    BlockedNotConfirmed = 2,
    BlockedInvalidInput = 3,
    RealExecutionNotImplemented = 4,
};
std::string zReportDecisionName(ZReportDecisionKind kind);

struct ZReportDecision {
    bool ok = false;
    ZReportDecisionKind decision = ZReportDecisionKind::BlockedInvalidInput;
    bool zReportRequired = false;
    bool allowedForRealExecution = false;  // always false
    bool allowedForDryRun = false;
    bool confirmationAccepted = false;
    bool requiresRepeatPreflight = false;
    bool wouldTouchCom = false;  // always false
    bool executed = false;       // always false
    std::string messageRu, messageRo, messageEn;
    std::string recommendedActionRu, recommendedActionRo, recommendedActionEn;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;

    void addConfirmationNotes();
};

struct ZReportSafetyPlan {
    bool ok = false;
    std::string configFile;
    bool zReportRequiredKnown = false;
    bool zReportRequired = false;
    bool receiptStateKnown = false;
    bool receiptBlockingState = false;
    ZReportDecision decision;
    // The command that said a Z report is due (as the preflight names it).
    std::string zReportRequiredSource;
    device::datecs::DatecsCommandExchangeResult clockExchange;
    device::datecs::DatecsCommandExchangeResult statusExchange;
    device::datecs::DatecsCommandExchangeResult receiptExchange;
    std::vector<std::string> errors;
};

ZReportDecision evaluateZReportSafety(const ZReportSafetyInput& input);
std::string formatZReportSafetyBlock(const ZReportDecision& decision);
ZReportSafetyPlan runZReportSafetyPlan(const AppConfig& config, const std::string& configFile,
                                       const DatecsRecoveryActionConfirmationRequest& request);
std::string formatZReportSafetyPlan(const ZReportSafetyPlan& plan);

}  // namespace zlv::core
