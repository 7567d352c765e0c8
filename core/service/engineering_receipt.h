#pragma once
// The engineering test that leaves a receipt open on purpose: the proven
// receipt prefix (48, 49, and 53 for the paid variant) and a stop. It never
// closes or cancels, refuses when a document is already open, and counts a
// receipt as left open only when a final command 76 proves it.

#include <optional>
#include <string>
#include <string_view>

#include "core/bridge/queued_command.h"
#include "ui/check_message.h"

namespace zlv::app {

inline constexpr const char* kEngineeringLabel = "engineering_test_leave_open";

// "engineering-open-receipt:" and the request id; the bare name without one.
std::string engineeringOperationName(const std::optional<std::string>& requestId);

// On the bridge worker; runs against the request's settings.
QueuedDeviceCommandOutcome runEngineeringOpenReceipt(const QueuedEngineeringOpenReceiptRequest& request,
                                                     bool processingStopped);

ui::SettingsCheckMessage engineeringResultTexts(const EngineeringOpenReceiptResult& result, std::string_view language);

}  // namespace zlv::app
