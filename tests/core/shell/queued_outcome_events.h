#pragma once
// The events of a queued report or drawer command as the bridge publishes
// them, built from the command's outcome by the bridge's own function.

#include <string>
#include <utility>

#include "core/bridge/bridge_event.h"
#include "core/bridge/queued_command.h"

namespace zlv::shell::test {

inline app::BridgeEvent reportOutcome(app::QueuedDeviceCommandKind kind, app::ServiceReportStatus status,
                                      std::string message = {}, bool receiptOpen = false,
                                      bool refusedBeforeSending = false) {
    app::QueuedDeviceCommandOutcome o;
    o.kind = kind;
    o.reportStatus = status;
    o.message = std::move(message);
    o.receiptOpen = receiptOpen;
    o.refusedBeforeSending = refusedBeforeSending;
    return app::queuedCommandOutcomeEvent(o);
}

inline app::BridgeEvent drawerOutcome(app::CashDrawerStatus status, std::string message = {}, bool receiptOpen = false,
                                      bool refusedBeforeSending = false) {
    app::QueuedDeviceCommandOutcome o;
    o.kind = app::QueuedDeviceCommandKind::CashDrawer;
    o.drawerStatus = status;
    o.message = std::move(message);
    o.receiptOpen = receiptOpen;
    o.refusedBeforeSending = refusedBeforeSending;
    return app::queuedCommandOutcomeEvent(o);
}

}  // namespace zlv::shell::test
