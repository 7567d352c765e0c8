#pragma once
// The command 61 (SetDateTime) build of a register clock change: its payload
// and its V1 request frame. The frame is built for display only:
// command 61 is never sent anywhere in the system.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/checks/recovery_actions.h"
#include "core/checks/time_target.h"
#include "core/config/app_config.h"
#include "core/util/clock.h"

namespace zlv::core {

struct TimeSyncCommandBuild {
    bool ok = false;
    std::int32_t commandCode = 61;
    std::string commandName = "SetDateTime";
    std::string inputDateTime;
    std::string isoLocal;
    std::string protocolPayloadText;
    std::string protocolPayloadHex;
    std::string txHex;
    bool wouldTouchCom = false;  // always false
    bool executed = false;       // always false
    bool confirmationAccepted = false;
    std::string message;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;

    void addDryRunNotes();
};

TimeSyncCommandBuild buildTimeSyncCommand(const TimeSyncTargetInput& target);
TimeSyncCommandBuild buildTimeSyncDryRun(const TimeSyncTargetInput& target,
                                         const DatecsRecoveryActionConfirmationRequest& request);
std::string formatTimeSyncCommandBuild(const TimeSyncCommandBuild& build);
std::string formatTimeSyncDryRun(const TimeSyncCommandBuild& build, const AppConfig& config,
                                 const std::string& configFile, const Clock& clock = systemClock());

}  // namespace zlv::core
