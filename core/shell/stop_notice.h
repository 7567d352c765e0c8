#pragma once
// The notice shown when the folder bridge stops because a job needs the
// operator (and no fiscal mutation may have happened): why it stopped, the
// technical details and the actions that fit.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/bridge/bridge_event.h"
#include "ui/message_box_spec.h"

namespace zlv::shell {

enum class StopNoticeKind : std::int32_t {
    ZReportRequired = 0,
    MevBlocked72h = 6,
    InvalidInp = 9,
    AmbiguousPostMutation = 10,
    Generic = 11,
};

// A register answer decides first (-111024 the 24-hour Z report, -110210 the
// 72-hour block); otherwise the reason code in the event's message.
StopNoticeKind stopNoticeKind(const app::BridgeEvent& event);

// What the notice tells of the stopped job (taken from the event).
struct StopNoticeFacts {
    std::string message;
    std::string ecc;
    std::string model;
    std::string inputName;
    std::int32_t commandCode = 0;
    bool hasCommandCode = false;
    std::int32_t deviceResultCode = 0;
    bool hasDeviceResultCode = false;
    bool mutationMayHaveStarted = false;
    bool outputWritten = false;
};
StopNoticeFacts stopNoticeFactsFromEvent(const app::BridgeEvent& event);

struct StopNoticeButton {
    std::int32_t actionId = 0;
    std::u16string label;
};

struct StopNoticeModel {
    StopNoticeKind kind = StopNoticeKind::Generic;
    std::u16string title;
    std::u16string body;
    std::u16string detail;
    std::vector<std::u16string> actionLines;
    std::vector<StopNoticeButton> buttons;
    std::u16string technicalDetails;  // key=value lines, each ended by CR LF
    std::string code;                 // the incident's key, or "generic_stopped"
};

// The event carries no job id, so the details have no "jobId=" line.
StopNoticeModel buildStopNoticeModel(StopNoticeKind kind, const StopNoticeFacts& facts, std::string_view language,
                                     std::string_view logFolder);

// Appends a button that is never the cancel button.
void addMessageBoxButton(ui::MessageBoxSpec& spec, std::u16string label, std::int32_t resultId, bool isDefault);

// Result ids: 101 print Z, 102 check again (default), 103 leave stopped, 104 logs.
ui::MessageBoxSpec makeZStopNoticeBox(const StopNoticeModel& model);
// Result ids: 201 check again (default), 202 later, 203 move to error, 204 logs.
inline constexpr std::int32_t kMevNoticeCheckAgain = 201;
inline constexpr std::int32_t kMevNoticeLater = 202;
inline constexpr std::int32_t kMevNoticeMoveToError = 203;
inline constexpr std::int32_t kMevNoticeLogs = 204;
ui::MessageBoxSpec makeMevStopNoticeBox(const StopNoticeModel& model);

}  // namespace zlv::shell
