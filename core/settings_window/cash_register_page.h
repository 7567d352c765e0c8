#pragma once
// Page 0, Cash register, as the window runs it: its page controller (layout,
// hit test, commands), COM port discovery, the connection check with its
// worker and its result, the diagnostics report and the one way every check
// reports (the check-result panel and a message box).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings_window/com_port_list.h"
#include "core/settings_window/connection_check.h"
#include "core/settings_window/settings_window_model.h"

namespace zlv::settingswin {

std::unique_ptr<SettingsPageController> makeCashRegisterPageController();
// The connection's hooks of the window (the calls below).
std::unique_ptr<SettingsConnectionHooks> makeCashRegisterConnectionHooks();

// What lists the COM ports off the GUI thread (tests install their own).
using ComPortLister = std::function<std::vector<ComPortEntry>()>;
void setComPortListerForTesting(ComPortLister lister);  // empty: the machine's ports

// What inspects the register (tests may count or fail it).
using RegisterInspector = std::function<core::CashRegisterInspectionResult(const core::AppConfig&)>;
void setRegisterInspectorForTesting(RegisterInspector inspector);  // empty: inspectCashRegister

// The window is created: COM port discovery starts with the configured port
// and the register the main window is connected to with these settings is
// taken over as the checked endpoint.
void onCashRegisterPageCreated(SettingsWindowModel& model);

// COM port discovery (selectName stays selected when listed).
void startComPortDiscovery(SettingsWindowModel& model, const std::string& selectName);
void applyComPortList(SettingsWindowState& state, std::vector<ComPortEntry> entries, std::string_view selectName);
// A worker's list (WM_APP+40): applied when still wanted, else dropped.
void onComPortListMessage(SettingsWindowModel& model, std::unique_ptr<ComPortListMessage> message);
// The name behind the selected item of the COM port list.
std::string selectedComPortName(const SettingsWindowState& state);

// The connection check.
void startConnectionCheck(SettingsWindowModel& model, bool userInitiated);
void startBackgroundConnectionCheck(SettingsWindowModel& model, bool userInitiated, bool showDiagnostics);
void runAutomaticCheck(SettingsWindowModel& model);
void onConnectionCheckResult(SettingsWindowModel& model, std::unique_ptr<ConnectionCheckMessage> message);
void finishConnectionCheck(SettingsWindowModel& model, const core::CashRegisterInspectionResult& inspection,
                           const core::AppConfig& config, bool userInitiated);

// "Diagnostics…" (control 65) and the report dialog.
void runDiagnosticsCommand(SettingsWindowModel& model);
void buildDiagnosticsText(SettingsWindowModel& model);

// Every check's result: into the panel, then as a message box.
void showCheckMessage(SettingsWindowModel& model, ui::SettingsCheckMessage message);
std::int32_t showCheckMessageBox(SettingsWindowHost& host, const ui::SettingsCheckMessage& message,
                                 std::string_view language);
// "The fiscal device is busy with a fiscal job. Try again later." under a title.
void showActionMessage(SettingsWindowModel& model, ui::UiTextId titleId);

// Where the debugger line of the follow-up guard goes (the Win32 layer
// sends it to OutputDebugString; empty: nowhere).
void setDebugLineSink(std::function<void(std::string_view)> sink);

}  // namespace zlv::settingswin
