#include "core/shell/device_polls.h"

#include <algorithm>
#include <memory>

#include "core/shell/operator_dialog.h"
#include "core/shell/register_status_read.h"
#include "core/shell/shell_model.h"
#include "device/datecs/command_exchange.h"
#include "device/datecs/device_identity.h"
#include "ui/text_catalog.h"

namespace zlv::shell {

namespace dd = zlv::device::datecs;

WidthAndClockRead readWidthAndClock(const core::AppConfig& settings, const std::string& clockLabel) {
    WidthAndClockRead r;
    r.printColumns = core::readPrintColumns(settings);
    const dd::DatecsCommandExchangeResult clock = dd::exchangeDatecsCommandForSettings(settings, clockLabel);
    r.clockDriftChecked = clock.clockDriftChecked;
    r.clockDrift = clock.clockDrift;
    r.clockKnown = clock.clockParseAttempted && clock.clockParse.ok && clock.clockParse.reading.parsed;
    if (r.clockKnown) r.clockReading = clock.clockParse.reading;
    return r;
}

IdentityProbeResult runIdentityProbe(const core::AppConfig& settings) {
    IdentityProbeResult r;
    const dd::DatecsDeviceIdentity identity = dd::readDatecsDeviceIdentity(settings, 0);
    r.identity = makeDeviceIdentityCheck(identity);
    if (identity.ok) {
        const WidthAndClockRead more = readWidthAndClock(settings, "startup-identity-clock");
        r.printColumns = more.printColumns;
        r.printColumnsRead = true;
        r.clockChecked = more.clockDriftChecked;
        r.clockDrift = more.clockDrift;
    }
    return r;
}

AdvisoryPollResult runAdvisoryPoll(const core::AppConfig& settings) {
    AdvisoryPollResult r;
    dd::DatecsCommandExchangeRequest statusRequest;
    statusRequest.settings = settings;
    statusRequest.commandCode = 74;
    const dd::DatecsCommandExchangeResult status = dd::exchangeDatecsCommand(statusRequest);
    r.statusAnswered = status.ok;

    dd::DatecsCommandExchangeRequest clockRequest;
    clockRequest.settings = settings;
    clockRequest.commandCode = 62;
    clockRequest.origin = "advisory-poll-clock";
    const dd::DatecsCommandExchangeResult clock = dd::exchangeDatecsCommand(clockRequest);
    const bool clockKnown = clock.clockParseAttempted && clock.clockParse.ok && clock.clockParse.reading.parsed;

    const core::DeviceParameterRead block24h = core::readBlock24h(settings, "advisory-poll-block24h");
    const core::ZReportDeadlineEvaluation deadline = core::evaluateZReportDeadline(
        block24h, clockKnown, clockKnown ? clock.clockParse.reading : dd::DeviceClockReading{});

    r.cmd74ZRequired = status.isZReportRequired24h();
    r.zState = r.cmd74ZRequired ? core::ZRequirementState::Required : core::ZRequirementState::Unknown;
    r.zRequired24h = r.zState == core::ZRequirementState::Required;
    r.zDeadlineText = zDeadlineTextOf(deadline);

    const RegisterStatusFacts facts = registerStatusFacts(status);
    r.coverOpen = facts.coverOpen;
    r.paperProblem = facts.paperProblem;
    r.statusWarnings = facts.warnings;
    return r;
}

ConnectionTestResult runConnectionTest(const core::AppConfig& settings) {
    ConnectionTestResult r;
    const dd::DatecsDeviceIdentity identity = dd::readDatecsDeviceIdentity(settings, 2000);
    const DeviceIdentityCheck check = makeDeviceIdentityCheck(identity);
    DeviceEndpoint& e = r.endpoint;
    e.tested = true;
    e.status = check.status;
    e.manufacturer = "DATECS";
    e.model = identity.model;
    e.comPort = settings.comPort;
    e.baudRate = settings.baudRate;
    e.deviceNumber = check.deviceNumber;
    e.serialNumber = identity.serialNumber;
    e.isTcp = dd::connectionTypeIsTcp(settings);
    e.tcpHost = settings.tcpHost;
    e.tcpPort = settings.tcpPort;
    r.connected = check.status == ConnectionTestStatus::Connected;
    r.logLine = std::string("connection test: ") + (r.connected ? "Connected" : "failed");
    if (!identity.message.empty()) r.logLine += " " + identity.message;
    if (r.connected) {
        const WidthAndClockRead more = readWidthAndClock(settings, "main-connection-test-clock");
        r.printColumns = more.printColumns;
        r.printColumnsRead = true;
        r.clockChecked = more.clockDriftChecked;
        r.clockDrift = more.clockDrift;
    }
    return r;
}

std::string zDeadlineTextOf(const core::ZReportDeadlineEvaluation& evaluation) {
    return evaluation.timestampParsed ? evaluation.deadline.rawTextPreview : std::string();
}

void appendMissingTexts(std::vector<std::string>& list, const std::vector<std::string>& more) {
    for (const std::string& text : more) {
        if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
    }
}

// The main window's background register reads while processing is off: the
// identity probe at start-up, the advisory poll (at most every 15 s while
// the window is shown and nothing else talks to the register) and the
// operator's connection test.
using core::ZRequirementState;

namespace {

constexpr std::chrono::milliseconds kAdvisoryPollInterval{15000};

}  // namespace

void ShellModel::startIdentityProbe() {
    if (identityProbeInProgress) return;
    identityProbeInProgress = true;
    auto result = std::make_shared<IdentityProbeResult>();
    const core::AppConfig config = settings;
    if (!startDeviceWorker([result, config] { *result = runIdentityProbe(config); },
                           [this, result] { handleIdentityProbeResult(*result); }, "identity probe")) {
        identityProbeInProgress = false;
    }
}

void ShellModel::handleIdentityProbeResult(const IdentityProbeResult& result) {
    identityProbeInProgress = false;
    applyIdentityCheck(status.device, result.identity);
    if (result.printColumnsRead) persistPrintColumns(result.printColumns);
    if (result.identity.hasDeviceNumber) {
        logInfo("startup identity probe: identity read");
    } else {
        std::string line = "startup identity probe: device not identified";
        if (!result.identity.message.empty()) line += " " + result.identity.message;
        logInfo(line);
    }
    startAfterProbe = settings.startProcessingOnLaunch && !admissionInProgress && !identityProbeInProgress &&
                      !status.armed && result.identity.identified;
    clockDriftNoticeFlag = result.identity.hasDeviceNumber;
    clockDriftCheck = result.clockChecked ? result.clockDrift : device::datecs::DatecsClockDriftCheck{};
    probeRefreshPending = true;
    effects_.relayout();
    effects_.invalidate();
    effects_.deferToGui([this] { refreshAfterProbe(); });
}

void ShellModel::refreshAfterProbe() {
    if (!probeRefreshPending) return;
    probeRefreshPending = false;
    effects_.relayout();
    effects_.invalidate();
    const auto notice = clockNotice.take(language(), clockDriftNoticeFlag, clockDriftCheck);
    if (notice && effects_.windowExists()) effects_.showMessageBox(*notice);
    refreshWindowAndTray();
    if (startAfterProbe) {
        startAfterProbe = false;
        startProcessing(true);
    }
    armAdvisoryPollTimer();
    startAdvisoryPoll();
}

void ShellModel::armAdvisoryPollTimer() {
    if (!effects_.windowExists()) return;
    if (effects_.isWindowVisible() && !effects_.isWindowMinimised() && !status.armed) {
        effects_.startTimer(ShellTimer::AdvisoryPoll, kAdvisoryPollInterval);
    } else {
        effects_.stopTimer(ShellTimer::AdvisoryPoll);
    }
}

void ShellModel::startAdvisoryPoll() {
    if (!effects_.windowExists() || !effects_.isWindowVisible() || effects_.isWindowMinimised()) return;
    if (status.armed || admissionInProgress || bridge.busy() || connectionTestInProgress || identityProbeInProgress ||
        advisoryPollInProgress) {
        return;
    }
    if (advisoryPollHasRun) {
        const auto since =
            std::chrono::duration_cast<std::chrono::milliseconds>(effects_.clock().steadyNow() - lastAdvisoryPollTime);
        if (since < kAdvisoryPollInterval) return;
    }
    advisoryPollInProgress = true;
    auto result = std::make_shared<AdvisoryPollResult>();
    const core::AppConfig config = settings;
    if (!startDeviceWorker([result, config] { *result = runAdvisoryPoll(config); },
                           [this, result] { handleAdvisoryPollResult(*result); }, "advisory poll")) {
        advisoryPollInProgress = false;
    }
}

void ShellModel::handleAdvisoryPollResult(const AdvisoryPollResult& result) {
    advisoryPollInProgress = false;
    advisoryPollHasRun = true;
    lastAdvisoryPollTime = effects_.clock().steadyNow();
    if (admissionInProgress || status.armed) {
        armAdvisoryPollTimer();
        return;
    }
    if (!result.zDeadlineText.empty()) advisoryText = result.zDeadlineText;
    const ZRequirementState zState =
        result.zState == ZRequirementState::Clear || result.zState == ZRequirementState::Required
            ? result.zState
            : ZRequirementState::Unknown;
    logPostZOfferPhase(zState);
    const bool zAdvisory = postZOfferPhase != PostZOfferPhase::AwaitingClearConfirmation &&
                           (zState == ZRequirementState::Required ||
                            (zState != ZRequirementState::Clear && status.device.zReportRequired));
    std::vector<std::string> reasons;
    if (!result.statusAnswered) reasons.emplace_back("device_no_answer");
    if (zAdvisory) reasons.emplace_back("z_report_required");
    if (result.coverOpen || result.paperProblem) reasons.emplace_back("paper_or_cover");
    appendMissingTexts(reasons, result.statusWarnings);
    advisoryReasons = std::move(reasons);
    clearZReportRequirement();
    if (postZOfferPhase != PostZOfferPhase::AwaitingClearConfirmation) status.device.zReportRequired = zAdvisory;
    if (!status.jobInProgress) {
        if (postZOfferPhase != PostZOfferPhase::AwaitingClearConfirmation && zAdvisory) {
            status.statusCode = ProcessingStatus::ZReportRequired;
        } else if (status.statusCode == ProcessingStatus::ZReportRequired) {
            status.statusCode = ProcessingStatus::Stopped;
        }
    }
    logInfo(std::string("device advisory poll: z_required=") + (zAdvisory ? "1" : "0") +
            " cmd74=" + (result.statusAnswered ? "ok" : "fail") + " current_z=" + core::zRequirementStateName(zState) +
            " cmd74_z=" + (result.cmd74ZRequired ? "1" : "0"));
    armAdvisoryPollTimer();
    refreshWindowAndTray();
}

void ShellModel::runAdvisoryPollNow() {
    if (bridge.busy() || admissionInProgress || advisoryPollInProgress) return;
    AdvisoryPollResult result;
    const core::AppConfig config = settings;
    if (effects_.tryWithDeviceLock([&] { result = runAdvisoryPoll(config); })) {
        handleAdvisoryPollResult(result);
    } else {
        logInfo("device advisory status check skipped: DATECS I/O busy");
        armAdvisoryPollTimer();
    }
}

void ShellModel::startConnectionTest() {
    if (bridge.busy()) {
        showOkBox(ui::uiText(39, language()), ui::uiText(229, language()));
        return;
    }
    if (connectionTestInProgress || admissionInProgress || identityProbeInProgress) return;
    connectionTestInProgress = true;
    refreshWindowAndTray();
    auto result = std::make_shared<ConnectionTestResult>();
    const core::AppConfig config = settings;
    if (!startDeviceWorker([result, config] { *result = runConnectionTest(config); },
                           [this, result] { handleConnectionTestResult(*result); }, "connection test")) {
        connectionTestInProgress = false;
        refreshWindowAndTray();
    }
}

void ShellModel::handleConnectionTestResult(const ConnectionTestResult& result) {
    connectionTestInProgress = false;
    DeviceSummary& device = status.device;
    device.connectionText = std::string(
        connectionTestStatusName(result.connected ? ConnectionTestStatus::Connected : result.endpoint.status));
    if (result.connected) {
        if (!result.endpoint.model.empty()) device.deviceModel = result.endpoint.model;
        if (result.endpoint.deviceNumber.find_first_not_of('0') != std::string::npos) {
            device.deviceEcc = result.endpoint.deviceNumber;
            device.probedDeviceEcc = result.endpoint.deviceNumber;
            device.identified = true;
        }
    }
    if (!result.logLine.empty()) logInfo(result.logLine);
    if (result.printColumnsRead) persistPrintColumns(result.printColumns);
    refreshWindowAndTray();

    const std::u16string summary = connectionCheckSummaryText(result.endpoint, language());
    OperatorDialogModel model = showDeviceIdentityResult(result.endpoint.model, result.endpoint.deviceNumber,
                                                         describeEndpoint(settings), result.connected, language());
    if (result.connected) {
        model.title = ui::uiText(228, language());
        model.isSuccess = true;
        model.status = result.endpoint.isTcp ? tcpConnectionText(result.endpoint.status, result.endpoint.tcpHost,
                                                                 result.endpoint.tcpPort, language())
                                             : ui::uiText(118, language());
    } else {
        model.title = ui::uiText(39, language());
        model.isSuccess = false;
        model.status = summary;
    }
    model.message = summary;
    showOperatorDialog(effects_, model, ui::uiText(39, language()), language());

    const auto notice =
        clockNotice.take(language(), result.connected,
                         result.clockChecked ? result.clockDrift : device::datecs::DatecsClockDriftCheck{});
    if (notice && effects_.windowExists()) effects_.showMessageBox(*notice);
    if (result.connected) {
        runAdvisoryPollNow();
        refreshWindowAndTray();
    }
}

}  // namespace zlv::shell
