#pragma once
// Page 3, Testing, as the window runs it: its page controller, what its
// commands run (the register tests, the test sale, the service reports) and
// the outcomes of queued register tests and test sales. The page's layout
// and the sale form's fields are in testing_console_page.h.

#include <cstdint>
#include <memory>

#include "core/bridge/queued_command.h"
#include "core/settings_window/settings_window_model.h"
#include "core/settings_window/testing_console_page.h"

namespace zlv::settingswin {

std::unique_ptr<SettingsPageController> makeTestingPageController();

// The Testing page's actions.
void runRegisterTestCommand(SettingsWindowModel& model, std::int32_t controlId);
void runTestSaleCommand(SettingsWindowModel& model);
void requestServiceReport(SettingsWindowModel& model, bool zReport);

// Outcomes of the queued commands (WM_APP+43, +46, +47).
void onTestingSellOutcome(SettingsWindowModel& model, const app::TestingSellResult& result);
void onEngineeringOutcome(SettingsWindowModel& model, const app::EngineeringOpenReceiptResult& result);
void onTestingDirectOutcome(SettingsWindowModel& model, const app::TestingDirectResult& result);

}  // namespace zlv::settingswin
