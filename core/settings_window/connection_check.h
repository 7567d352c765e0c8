#pragma once
// The connection check of the settings window: the records that travel
// between the window and the worker, which result the window still takes,
// and how a result spreads over the window's records (the checked
// endpoint, the configuration it was reached with, the last inspection and
// the Testing page's console). No window handle, no thread: the window
// glue starts the worker and shows the boxes.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/checks/inspection.h"
#include "core/config/app_config.h"
#include "core/settings_window/settings_window_state.h"
#include "device/datecs/device_identity.h"

namespace zlv::settingswin {

// The worker's argument (the window glue adds the target window).
struct ConnectionCheckRequest {
    std::uint64_t sessionSerial = 0;
    std::int32_t generation = 0;
    core::AppConfig config;
    bool userInitiated = false;
    bool showDiagnostics = false;
};

// The worker's result (WM_APP+41).
struct ConnectionCheckMessage {
    std::uint64_t sessionSerial = 0;
    std::int32_t generation = 0;
    core::AppConfig config;
    core::CashRegisterInspectionResult inspection;
    bool userInitiated = false;
    bool showDiagnostics = false;
    // Why the check ended without reaching the register's answer (the
    // inspection threw, or the worker gave no result); empty otherwise.
    std::string workerError;
};

// The eleven endpoint fields of the two configurations are equal.
bool sameEndpoint(const core::AppConfig& a, const core::AppConfig& b);

// A check may start: the window is open, none runs, processing is neither
// armed nor starting and the page offers a serial cable or a network.
bool connectionCheckAllowed(bool closing, bool checkRunning, bool processingArmed, bool processingStarting,
                            SettingsTransportChoice choice);

// The worker's message for a request (inspect is the inspection seam).
ConnectionCheckMessage runConnectionCheck(
    const ConnectionCheckRequest& request,
    const std::function<core::CashRegisterInspectionResult(const core::AppConfig&)>& inspect);

// Whether a WM_APP+41 message counts: the window is open, the message is of
// this window session (not 0) and of the newest check, and was made with the
// endpoint still being edited.
bool acceptConnectionCheckResult(const SettingsWindowState& state, const ConnectionCheckMessage& message);

// Starts a background check: a new generation, running, its configuration.
// Returns the request to hand to the worker.
ConnectionCheckRequest beginBackgroundCheck(SettingsWindowState& state, const core::AppConfig& config,
                                            bool userInitiated, bool showDiagnostics);
// A counted result ends the running check.
void endBackgroundCheck(SettingsWindowState& state);
// An edit of the connection while a background check runs abandons it: its
// result, when it comes, no longer matches the generation. Returns whether
// a check was abandoned.
bool abandonCheckOnEndpointEdit(SettingsWindowState& state);

// The synchronous serial check on the GUI thread: only when deviceIoMutex
// can be taken at once. tryLock answers whether it took the lock (unlock
// releases it); busy answers whether the lock was taken elsewhere.
struct SerialCheckRun {
    bool ran = false;
    bool busy = false;
    bool showBusyBox = false;  // only when the operator asked
    core::CashRegisterInspectionResult inspection;
    std::string workerError;  // as in ConnectionCheckMessage
};

// Runs an inspection and never throws: an exception becomes a result that
// reached nothing (not connected), its text in `error` and in the result's
// lastDeviceError.
core::CashRegisterInspectionResult inspectWithoutThrowing(
    const std::function<core::CashRegisterInspectionResult(const core::AppConfig&)>& inspect,
    const core::AppConfig& config, std::string& error);
// The result of a background check whose worker gave none.
ConnectionCheckMessage checkMessageWithoutResult(const ConnectionCheckRequest& request);
SerialCheckRun runSerialCheckIfFree(
    const core::AppConfig& config, bool userInitiated, const std::function<bool()>& tryLock,
    const std::function<void()>& unlock,
    const std::function<core::CashRegisterInspectionResult(const core::AppConfig&)>& inspect);
// The same over the process's deviceIoMutex and inspectCashRegister.
SerialCheckRun runSerialCheckIfFree(const core::AppConfig& config, bool userInitiated);

// The identity read spread over the checked endpoint and the console's
// connected flag (against the edited settings).
void applyIdentity(SettingsWindowState& state, const device::datecs::DatecsDeviceIdentity& identity,
                   const core::AppConfig& config);
// The whole inspection: kept as the last one, the identity applied, the
// endpoint completed, the console updated. Returns whether the receipt state
// was read (the window then refreshes the payment amount field).
bool applyInspectionResult(SettingsWindowState& state, const core::CashRegisterInspectionResult& inspection,
                           const core::AppConfig& config);

// The inspection's follow-up sent a command that may change the register
// (the window only reports it, on the debugger output).
bool followUpEmittedMutation(const core::InspectionFollowUpResult& followUp);
inline constexpr std::string_view kFollowUpMutationLine =
    "Zelvane cash-register inspection follow-up emitted a mutation command \xe2\x80\x94 blocked by design\n";

// The device card: "Checking connection..." (227) while a check runs, else the
// summary of the checked endpoint.
std::u16string deviceCardText(const SettingsWindowState& state);

// Forgets the tested connection (the register tests then need a new check).
void forgetTestedConnection(SettingsWindowState& state);

}  // namespace zlv::settingswin
