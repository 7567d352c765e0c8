#pragma once
// Whether the register's clock may go from its present reading to a target
// time, and if not what must happen first. Every outcome is a dry-run
// outcome: real execution is never allowed, command 61 is never sent, no Z
// report is taken and nothing is retried.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/app_config.h"
#include "core/util/clock.h"
#include "device/datecs/command_exchange.h"

namespace zlv::core {

// The time of the last printed fiscal document, as the operator states it.
struct LastDocumentInfo {
    bool known = false;
    std::string source;        // "cli"
    std::string documentType;  // "printed-document" unless given
    std::string isoLocal;
    std::string inputText;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
};

struct TimeChangeSafetyInput {
    bool currentKnown = false;
    std::string currentIso;
    bool targetKnown = false;
    std::string targetIso;
    bool zReportRequired = false;
    bool statusKnown = false;
    bool zeroed = false;
    LastDocumentInfo lastDocument;
    std::int32_t maxForwardHours = 24;
};

enum class TimeChangeDecisionKind : std::int32_t {
    AllowedForDryRunOnly = 0,
    BlockedZReportRequired = 1,
    BlockedNotZeroed = 2,
    BlockedForwardMoreThan24Hours = 3,
    BlockedBackwardLastDocumentUnknown = 4,
    BlockedBackwardBeforeLastDocument = 5,
    BlockedInvalidInput = 6,
    NeedsReview = 7,
};
std::string timeChangeDecisionName(TimeChangeDecisionKind kind);

enum class TimeChangeDirection : std::int32_t { None = 0, Forward = 1, Backward = 2 };
std::string timeChangeDirectionName(TimeChangeDirection direction);

struct TimeChangeDecision {
    bool ok = false;
    TimeChangeDecisionKind decision = TimeChangeDecisionKind::BlockedInvalidInput;
    TimeChangeDirection direction = TimeChangeDirection::None;
    bool allowedForRealExecution = false;  // always false
    bool allowedForDryRun = false;
    bool requiresZReportFirst = false;
    bool requiresRepeatPreflight = false;
    bool requiresLastDocumentTime = false;
    std::int64_t deltaSeconds = 0;  // target minus current
    std::int32_t deltaMinutesAbs = 0;
    std::int32_t deltaHoursAbs = 0;
    std::string messageRu, messageRo, messageEn;
    std::string recommendedActionRu, recommendedActionRo, recommendedActionEn;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
};

struct TimeChangeSafetyOptions {
    std::string dateTimeText;
    bool pcNow = false;
    std::string lastDocumentTime;
    std::string lastDocumentType;
};

struct TimeChangeSafetyPlan {
    bool ok = false;
    std::string configFile;
    std::string currentDeviceTimeIso;
    bool currentDeviceTimeKnown = false;
    std::string targetTimeIso;
    bool targetTimeKnown = false;
    bool zReportRequired = false;
    LastDocumentInfo lastDocument;
    TimeChangeDecision decision;
    device::datecs::DatecsCommandExchangeResult clockExchange;
    device::datecs::DatecsCommandExchangeResult statusExchange;
    device::datecs::DatecsCommandExchangeResult receiptExchange;
    std::vector<std::string> errors;
};

// "YYYY-MM-DDTHH:MM:SS" as the clock's local time (with its daylight-saving
// rules) in seconds since 1970-01-01 UTC. A date or time that does not exist
// on the calendar (31 April, 25:00) is refused.
bool parseIsoLocalDateTime(std::string_view text, std::int64_t& seconds, const Clock& clock = systemClock());
LastDocumentInfo readLastDocumentInfo(const TimeChangeSafetyOptions& options);
TimeChangeDecision evaluateTimeChangeSafety(const TimeChangeSafetyInput& input, const Clock& clock = systemClock());
void setTimeChangeDryRunOnlyTexts(TimeChangeDecision& decision);
std::string formatTimeChangeSafetyBlock(const TimeChangeDecision& decision);
// Reads commands 62, 74 and 76 only (the 76 answer for a due Z report, as
// the preflight reads it). Local times (the computer's "now", the
// register's clock) are read with the device link's clock.
TimeChangeSafetyPlan runTimeChangeSafetyPlan(const AppConfig& config, const std::string& configFile,
                                             const TimeChangeSafetyOptions& options);
std::string formatTimeChangeSafetyPlan(const TimeChangeSafetyPlan& plan);

}  // namespace zlv::core
