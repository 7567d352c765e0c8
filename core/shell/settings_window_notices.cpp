/*
 * Each call looks the link up again through open(), so a window that closed between two calls is
 * simply skipped. The testing results differ from the plain notices in that the caller learns
 * whether one was delivered.
 */
#include "core/shell/settings_window_notices.h"

namespace zlv::shell {

void SettingsWindowNotices::busy(bool armed, bool starting) {
    if (SettingsWindowLink* link = open()) link->notifyBusy(armed, starting);
}

void SettingsWindowNotices::status(bool armed, std::string_view code, std::string_view detail) {
    if (SettingsWindowLink* link = open()) link->notifyStatus(armed, code, detail);
}

bool SettingsWindowNotices::testingResult(const app::BridgeEvent& event) {
    SettingsWindowLink* link = open();
    if (link == nullptr) return false;
    // One result goes out per event, in this order: with both the sell and the direct flag set,
    // the sell result alone is delivered.
    if (event.hasTestingSellResult) {
        link->deliverTestingSellResult(event.testingSellResult);
    } else if (event.hasTestingDirectResult) {
        link->deliverTestingDirectResult(event.testingDirectResult);
    } else if (event.hasEngineeringOpenReceiptResult) {
        link->deliverEngineeringResult(event.engineeringOpenReceiptResult);
    } else {
        return false;
    }
    return true;
}

void SettingsWindowNotices::reportTaken() {
    if (SettingsWindowLink* link = open()) link->notifyReportTaken();
}

}  // namespace zlv::shell
