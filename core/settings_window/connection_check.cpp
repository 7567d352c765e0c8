/*
 * Carries a connection check from request to window state. A background check starts in
 * beginBackgroundCheck, runs in runConnectionCheck on a copy of the configuration, and its message
 * is tested by acceptConnectionCheckResult before applyInspectionResult spreads it over the state.
 * The session serial, the generation counter and the endpoint comparison together decide whether a
 * late result still counts. The serial variant skips the messages and runs at once under the
 * device lock, or reports busy.
 */
#include "core/settings_window/connection_check.h"

#include <mutex>
#include <utility>

#include "core/checks/device_parameters.h"
#include "core/service/testing_sell.h"
#include "core/settings_window/settings_collect.h"
#include "core/util/text.h"
#include "device/datecs/command_catalog.h"
#include "device/datecs/device_io.h"
#include "ui/text_catalog.h"

namespace zlv::settingswin {

// Wraps one side in a TestedDeviceSettings to reuse its comparison, so the set of fields that make
// up an endpoint is defined in one place.
bool sameEndpoint(const core::AppConfig& a, const core::AppConfig& b) {
    app::TestedDeviceSettings tested;
    tested.settings = a;
    tested.tested = true;
    return tested.sameEndpoint(b);
}

bool connectionCheckAllowed(bool closing, bool checkRunning, bool processingArmed, bool processingStarting,
                            SettingsTransportChoice choice) {
    if (closing || checkRunning || processingArmed || processingStarting) return false;
    // Bluetooth never starts a check. The page's connectionChecksAllowed tests the same conditions
    // except closing, so a change here belongs there too, or the buttons and the check disagree.
    return choice == SettingsTransportChoice::SerialCable || choice == SettingsTransportChoice::Network;
}

core::CashRegisterInspectionResult inspectWithoutThrowing(
    const std::function<core::CashRegisterInspectionResult(const core::AppConfig&)>& inspect,
    const core::AppConfig& config, std::string& error) {
    core::CashRegisterInspectionResult failed;
    try {
        if (inspect) return inspect(config);
        // Without an inspect function the result is a default one and error stays as the caller
        // passed it.
        return failed;
    } catch (const std::exception& e) {
        error = std::string("connection check failed: ") + e.what();
    } catch (...) {
        error = "connection check failed: unknown exception";
    }
    // The failed result still names the endpoint that was tried, as host:port for TCP and as the
    // COM port otherwise.
    failed.connectionType = config.connectionType;
    failed.configuredPort = config.connectionType == core::ConnectionKind::TCP
                                ? config.tcpHost + ":" + std::to_string(config.tcpPort)
                                : config.comPort;
    failed.lastDeviceError = error;
    return failed;
}

ConnectionCheckMessage checkMessageWithoutResult(const ConnectionCheckRequest& request) {
    ConnectionCheckMessage m;
    // Serial, generation and configuration are copied from the request so that
    // acceptConnectionCheckResult can match this message like a normal one. Diagnostics are
    // switched off even if they were requested.
    m.sessionSerial = request.sessionSerial;
    m.generation = request.generation;
    m.config = request.config;
    m.userInitiated = request.userInitiated;
    m.showDiagnostics = false;
    m.workerError = "connection check failed: the worker ended without a result";
    m.inspection.connectionType = request.config.connectionType;
    m.inspection.lastDeviceError = m.workerError;
    return m;
}

ConnectionCheckMessage runConnectionCheck(
    const ConnectionCheckRequest& request,
    const std::function<core::CashRegisterInspectionResult(const core::AppConfig&)>& inspect) {
    ConnectionCheckMessage m;
    m.sessionSerial = request.sessionSerial;
    m.generation = request.generation;
    m.config = request.config;
    m.userInitiated = request.userInitiated;
    m.showDiagnostics = request.showDiagnostics;
    m.inspection = inspectWithoutThrowing(inspect, request.config, m.workerError);
    return m;
}

bool acceptConnectionCheckResult(const SettingsWindowState& state, const ConnectionCheckMessage& message) {
    if (state.closing) return false;
    if (message.sessionSerial == 0 || message.sessionSerial != state.sessionSerial) return false;
    if (message.generation != state.checkGeneration) return false;
    // The generation alone does not show that the settings stayed the same, so the endpoint that
    // was checked is compared with the one being edited now.
    return sameEndpoint(message.config, state.editedSettings);
}

ConnectionCheckRequest beginBackgroundCheck(SettingsWindowState& state, const core::AppConfig& config,
                                            bool userInitiated, bool showDiagnostics) {
    // The counter moves before it is copied into the request, which makes any earlier result
    // stale: after going from 4 to 5, a message that carries 4 is refused.
    ++state.checkGeneration;
    state.checkRunning = true;
    state.checkConfig = config;
    ConnectionCheckRequest r;
    r.sessionSerial = state.sessionSerial;
    r.generation = state.checkGeneration;
    r.config = config;
    r.userInitiated = userInitiated;
    r.showDiagnostics = showDiagnostics;
    return r;
}

void endBackgroundCheck(SettingsWindowState& state) {
    // The generation is left alone here; a caller that also wants to refuse the pending result
    // must raise it, as abandonCheckOnEndpointEdit does.
    state.checkRunning = false;
    state.checkConfig.reset();
}

bool abandonCheckOnEndpointEdit(SettingsWindowState& state) {
    if (!state.checkRunning || !state.checkConfig || sameEndpoint(*state.checkConfig, state.editedSettings)) {
        return false;
    }
    // The worker is not stopped, its result is merely disowned. Edits that leave the endpoint
    // equal return above and let the check go on.
    ++state.checkGeneration;
    endBackgroundCheck(state);
    return true;
}

SerialCheckRun runSerialCheckIfFree(
    const core::AppConfig& config, bool userInitiated, const std::function<bool()>& tryLock,
    const std::function<void()>& unlock,
    const std::function<core::CashRegisterInspectionResult(const core::AppConfig&)>& inspect) {
    SerialCheckRun run;
    // When the lock is not obtained there is nothing to release, so this path must return without
    // calling unlock.
    if (!tryLock()) {
        run.busy = true;
        run.showBusyBox = userInitiated;
        return run;
    }
    // An exception from inspect is caught inside this call, so control still reaches unlock. For
    // the same reason ran means that the inspection was attempted, and workerError tells whether
    // it threw.
    run.inspection = inspectWithoutThrowing(inspect, config, run.workerError);
    unlock();
    run.ran = true;
    return run;
}

SerialCheckRun runSerialCheckIfFree(const core::AppConfig& config, bool userInitiated) {
    // The mutex is recursive, so a thread that already holds it can take it again here and is not
    // reported as busy.
    std::recursive_mutex& m = device::datecs::deviceIoMutex();
    return runSerialCheckIfFree(
        config, userInitiated, [&m] { return m.try_lock(); }, [&m] { m.unlock(); },
        [](const core::AppConfig& c) { return core::inspectCashRegister(c); });
}

void applyIdentity(SettingsWindowState& state, const device::datecs::DatecsDeviceIdentity& identity,
                   const core::AppConfig& config) {
    app::ServiceConsoleModel& console = state.consoleModel;
    const core::AppConfig& edited = state.editedSettings;
    const bool portReached = identity.commandSent || identity.session.opened || identity.session.openOk;
    const bool answered = identity.ok || !identity.rawResponse.empty();
    const shell::ConnectionTestStatus status =
        shell::classifyConnectionTest(portReached, identity.ok, answered, identity.classification);

    // Set for failed checks too; how the check ended is held in the endpoint's status.
    state.checkedEndpointValid = true;
    shell::DeviceEndpoint& e = state.checkedEndpoint;
    e.tested = true;
    e.status = status;
    e.manufacturer = identity.manufacturer.empty() ? std::string("DATECS") : identity.manufacturer;
    e.model = identity.model;
    e.comPort = config.comPort;
    e.baudRate = config.baudRate;
    e.isTcp = config.connectionType == core::ConnectionKind::TCP;
    e.tcpHost = config.tcpHost;
    e.tcpPort = config.tcpPort;
    e.deviceNumber = identity.outDeviceNumber.empty() ? identity.fiscalNumber : identity.outDeviceNumber;
    e.serialNumber = identity.serialNumber;
    // The endpoint record is reused between checks, so the flag is cleared before the warnings are
    // searched.
    e.notFiscalized = false;
    for (const std::string& w : identity.warnings) {
        if (w.find("not fiscalized") != std::string::npos) e.notFiscalized = true;
    }

    if (status == shell::ConnectionTestStatus::Connected) {
        state.checkedEndpointConfig = config;
        // The configuration that was checked may no longer be the edited one, in which case the
        // endpoint counts as reached but the console does not count as connected.
        console.connected = sameEndpoint(config, edited);
    } else {
        state.checkedEndpointConfig.reset();
        console.connected = false;
    }
}

bool applyInspectionResult(SettingsWindowState& state, const core::CashRegisterInspectionResult& inspection,
                           const core::AppConfig& config) {
    app::ServiceConsoleModel& console = state.consoleModel;
    const core::AppConfig& edited = state.editedSettings;
    state.lastInspection = inspection;
    state.lastInspectionValid = true;
    // The identity goes first because the lines below overwrite parts of it with what the whole
    // inspection found.
    applyIdentity(state, inspection.identity, config);
    shell::DeviceEndpoint& e = state.checkedEndpoint;
    if (inspection.identified) {
        state.checkedEndpointConfig = config;
        e.status = shell::ConnectionTestStatus::Connected;
        e.notFiscalized = inspection.fiscalizedKnown && !inspection.fiscalized;
        e.model = inspection.model;
        if (!inspection.ecc.empty()) e.deviceNumber = inspection.ecc;
        if (!e.isTcp) {
            // The endpoint shows the port and speed actually found, while checkedEndpointConfig
            // keeps the configured ones: configured at 9600 and answered at 115200, the endpoint
            // says 115200. Empty or zero findings fall back to the configuration.
            e.comPort = inspection.actualPort.empty() ? config.comPort : inspection.actualPort;
            e.baudRate = inspection.baud > 0 ? inspection.baud : config.baudRate;
        }
    } else if (!inspection.connected) {
        state.checkedEndpointConfig.reset();
    }
    console.applyInspection(inspection);
    // Written after applyInspection so that the flag finally rests on the kept configuration and
    // the edited settings.
    console.connected = state.checkedEndpointConfig.has_value() && sameEndpoint(*state.checkedEndpointConfig, edited);
    return inspection.command76Answered && inspection.receiptStatusKnown;
}

bool followUpEmittedMutation(const core::InspectionFollowUpResult& followUp) {
    return core::hasNonReadOnlyCommand(followUp.valVat.commands) ||
           core::hasNonReadOnlyCommand(followUp.unitName.commands) ||
           core::hasNonReadOnlyCommand(followUp.commandsSent);
}

std::u16string deviceCardText(const SettingsWindowState& state) {
    if (state.checkRunning) return ui::uiText(227, state.language());
    return shell::connectionCheckSummaryText(state.checkedEndpoint, state.language());
}

void forgetTestedConnection(SettingsWindowState& state) {
    // The last inspection and the check generation are not reset here, so a running check is not
    // abandoned by this call.
    state.checkedEndpointConfig.reset();
    state.checkedEndpointValid = false;
    state.checkedEndpoint = defaultDeviceEndpoint();
    state.consoleModel.connected = false;
    state.consoleModel.setVatGroups({});
    state.consoleModel.clearReceiptState();
}

}  // namespace zlv::settingswin
