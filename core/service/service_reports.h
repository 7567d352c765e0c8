#pragma once
// The register's service commands that the operator triggers between jobs:
// the cash drawer impulse (106) and the X and Z reports (69). The drawer and
// the Z report are refused while command 76 reports a receipt open. Nothing
// is retried: a report or an impulse that was sent and whose answer is in
// doubt is Undetermined and left to the operator; a Z report in that state
// is settled by read-only reads of whether a Z report is still due.

#include "core/bridge/queued_command.h"
#include "core/config/app_settings.h"

namespace zlv::app {

inline constexpr const char* kCashDrawerLabel = "tray-cash-drawer";
inline constexpr const char* kXReportLabel = "tray-x-report";
inline constexpr const char* kZReportLabel = "tray-z-report";

QueuedDeviceCommandOutcome runTrayCashDrawer(const core::AppSettings& settings, bool processingStopped);
// kind XReport or ZReport; any other kind sends nothing.
QueuedDeviceCommandOutcome runQueuedServiceReport(QueuedDeviceCommandKind kind, const core::AppSettings& settings,
                                                  bool processingStopped);

}  // namespace zlv::app
