#pragma once
// The main window's side of the folder bridge's events: the last-job record
// and its texts, the advisory reasons a job outcome changes, and the boxes
// that report a queued device command. The model's handler
// (ShellModel::handleBridgeEvent) applies them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/bridge/bridge_event.h"
#include "core/shell/main_window_status.h"
#include "core/util/clock.h"

namespace zlv::shell {

// The event's file name without the claim suffix ".zlv.processing" (only
// when the name is longer than 15 bytes).
std::string jobDisplayName(std::string_view fileName);

// The local time of day "HH:MM:SS" of the clock.
std::string localTimeOfDayText(const core::Clock& clock);

LastJobRecord makeLastJobRecord(const app::BridgeEvent& event, std::string_view timeText, std::string_view language);
// "Fiscal device error %1: %2" with the code and the message; else the
// message; else "Error".
std::u16string jobErrorText(std::string_view language, const app::BridgeEvent& event);
// "{file} · Invalid file, moved to errors. ..."
std::u16string invalidFileText(std::string_view fileName, std::string_view language);

struct AdvisoryReasonUpdate {
    bool hasDeviceResultCode = false;
    std::int32_t deviceResultCode = 0;
    bool successfulJob = false;
    bool zReportTaken = false;
    std::string message;
};
bool hasAdvisoryReason(const std::vector<std::string>& reasons, std::string_view code);
// A success or a taken Z report removes "z_report_required"; a -111024
// answer adds it once.
std::vector<std::string> updateAdvisoryReasons(std::vector<std::string> reasons, const AdvisoryReasonUpdate& update);

// The box of a finished queued command (X or Z report, cash drawer,
// open-receipt recovery): its title and text.
struct QueuedOutcomeBox {
    std::u16string title;
    std::u16string text;
    bool reportTaken = false;  // an X or Z report that printed
    bool zReport = false;
};
// Nothing (empty title) for the testing operations, whose results go to the
// settings window.
QueuedOutcomeBox queuedOutcomeBox(const app::BridgeEvent& event, std::string_view language);

}  // namespace zlv::shell
