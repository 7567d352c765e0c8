// The model's handling of the main window's background register reads
// while processing is off: the identity probe at start-up, the advisory poll
// (at most every 15 s while the window is shown and nothing else talks to
// the register) and the operator's connection test. The reads themselves
// are in device_polls.cpp.

#include "core/shell/shell_model.h"

#include <chrono>
#include <memory>

#include "core/shell/check_result_dialogs.h"
#include "core/shell/device_polls.h"
#include "core/shell/operator_dialog.h"
#include "ui/text_catalog.h"

namespace zlv::shell {

using core::ZRequirementState;

namespace {

// Serves both as the timer period and as the least gap between the end of one poll and the start
// of the next timed one.
constexpr std::chrono::milliseconds kAdvisoryPollInterval{15000};

}  // namespace

// Runs the probe on a device worker and brings its result back to handleIdentityProbeResult. The
// shared result object is owned by both closures, so it outlives whichever of them finishes first.
void ShellModel::startIdentityProbe() {
    // The register is the other bridge's: nothing is sent to it from here.
    if (identityProbeInProgress || heldByOtherBridge()) return;
    // Set before the worker starts, so that a second call, a timed poll or a connection test
    // cannot slip in beside the probe.
    identityProbeInProgress = true;
    auto result = std::make_shared<IdentityProbeResult>();
    // The worker gets its own copy, so changes to the model's settings during the read do not
    // reach it.
    const core::AppConfig config = settings;
    if (!startDeviceWorker([result, config] { *result = runIdentityProbe(config); },
                           [this, result] { handleIdentityProbeResult(*result); }, "identity probe")) {
        // With no worker the handler does not run, so the flag has to be cleared here. Left set,
        // it would block later probes, timed polls and connection tests.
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
    // Only the decision is taken here; refreshAfterProbe acts on it later. The in-progress flag
    // was cleared at the top of this handler, so it does not block the start.
    startAfterProbe = settings.startProcessingOnLaunch && !admissionInProgress && !identityProbeInProgress &&
                      !status.armed && result.identity.identified;
    clockDriftNoticeFlag = result.identity.hasDeviceNumber;
    // An unchecked clock replaces any older drift with an empty one, so the notice cannot rest on
    // an earlier reading.
    clockDriftCheck = result.clockChecked ? result.clockDrift : device::datecs::DatecsClockDriftCheck{};
    probeRefreshPending = true;
    effects_.relayout();
    effects_.invalidate();
    effects_.deferToGui([this] { refreshAfterProbe(); });
}

void ShellModel::refreshAfterProbe() {
    // The pending flag lets one probe result be processed once; a further call finds it cleared
    // and does nothing.
    if (!probeRefreshPending) return;
    probeRefreshPending = false;
    effects_.relayout();
    effects_.invalidate();
    const auto notice = clockNotice.take(language(), clockDriftNoticeFlag, clockDriftCheck);
    if (notice && effects_.windowExists()) effects_.showMessageBox(*notice);
    refreshWindowAndTray();
    if (startAfterProbe) {
        // Cleared before the start, so a nested or later refresh does not start processing a
        // second time.
        startAfterProbe = false;
        startProcessing(true);
    }
    // Comes after the possible start on purpose: once processing is armed, the timer is stopped
    // here and startAdvisoryPoll returns at its own checks.
    armAdvisoryPollTimer();
    startAdvisoryPoll();
}

// Brings the timer in line with the present state, starting or stopping it as needed. Call it
// again after a change of visibility, arming or bridge ownership, since it does not watch them
// itself.
void ShellModel::armAdvisoryPollTimer() {
    if (!effects_.windowExists()) return;
    if (effects_.isWindowVisible() && !effects_.isWindowMinimised() && !status.armed && !heldByOtherBridge()) {
        effects_.startTimer(ShellTimer::AdvisoryPoll, kAdvisoryPollInterval);
    } else {
        effects_.stopTimer(ShellTimer::AdvisoryPoll);
    }
}

void ShellModel::startAdvisoryPoll() {
    if (!effects_.windowExists() || !effects_.isWindowVisible() || effects_.isWindowMinimised()) return;
    if (status.armed || admissionInProgress || bridge.busy() || connectionTestInProgress || identityProbeInProgress ||
        advisoryPollInProgress || heldByOtherBridge()) {
        return;
    }
    // The first poll runs without waiting. Later ones compare whole milliseconds on the steady
    // clock, so a change of the system time has no effect: 14999.9 ms is cut to 14999 and skipped,
    // 15000 ms runs.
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
    // The gap counts from the end of a poll, and also from one whose result is dropped just below.
    lastAdvisoryPollTime = effects_.clock().steadyNow();
    // Processing may have started while the worker was reading. The result is then discarded, so
    // that it does not overwrite the status of the running work.
    if (admissionInProgress || status.armed) {
        armAdvisoryPollTimer();
        return;
    }
    // An empty text means that no deadline was computed, so the last known one stays.
    if (!result.zDeadlineText.empty()) advisoryText = result.zDeadlineText;
    const ZRequirementState zState =
        result.zState == ZRequirementState::Clear || result.zState == ZRequirementState::Required
            ? result.zState
            : ZRequirementState::Unknown;
    logPostZOfferPhase(zState);
    // A Required state raises the advisory, and an Unknown one keeps what was already set. With
    // zReportRequired true and zState Unknown the result is true; with Clear it is false. While
    // the Z report's clearing awaits confirmation, it is false whatever the register says.
    const bool zAdvisory = postZOfferPhase != PostZOfferPhase::AwaitingClearConfirmation &&
                           (zState == ZRequirementState::Required ||
                            (zState != ZRequirementState::Clear && status.device.zReportRequired));
    std::vector<std::string> reasons;
    if (!result.statusAnswered) reasons.emplace_back("device_no_answer");
    if (zAdvisory) reasons.emplace_back("z_report_required");
    if (result.coverOpen || result.paperProblem) reasons.emplace_back("paper_or_cover");
    // Merged without duplicates, because a register warning may repeat a reason already added
    // above.
    appendMissingTexts(reasons, result.statusWarnings);
    advisoryReasons = std::move(reasons);
    clearZReportRequirement();
    // zAdvisory was worked out from the old flag further up, so this must not move above it.
    // During the wait for confirmation the flag is left to the code that handles that phase.
    if (postZOfferPhase != PostZOfferPhase::AwaitingClearConfirmation) status.device.zReportRequired = zAdvisory;
    // A running job keeps its own status code. Otherwise only ZReportRequired is set or withdrawn
    // here; other codes, such as one for an error, stay as they are.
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

// Polls on the calling thread, which waits for all three exchanges. It ignores the 15 s gap and
// the window's visibility, but gives up at once when the device lock is taken.
void ShellModel::runAdvisoryPollNow() {
    if (bridge.busy() || admissionInProgress || advisoryPollInProgress || heldByOtherBridge()) return;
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
    // A busy bridge is answered with a box, as the operator asked for the test. A test, admission
    // or probe already under way makes the request end silently.
    if (bridge.busy()) {
        showOkBox(ui::uiText(39, language()), ui::uiText(229, language()));
        return;
    }
    if (connectionTestInProgress || admissionInProgress || identityProbeInProgress) return;
    if (heldByOtherBridge()) {
        logInfo("connection test not run: another bridge serves the register");
        return;
    }
    connectionTestInProgress = true;
    // Drawn after the flag is set, so the window can show the running test; the failure path below
    // redraws once more for the same reason.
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
        // An empty or all-zero number is no identity and must not replace a known one: "0000" and
        // "" are skipped, "0012" is taken.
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

    // The clock notice waits until the result dialog has been shown, so the answer to the
    // operator's test comes first.
    const auto notice =
        clockNotice.take(language(), result.connected,
                         result.clockChecked ? result.clockDrift : device::datecs::DatecsClockDriftCheck{});
    if (notice && effects_.windowExists()) effects_.showMessageBox(*notice);
    if (result.connected) {
        // A successful test is followed by a poll at once, so the warnings on the window match the
        // register just reached and do not wait for the timer.
        runAdvisoryPollNow();
        refreshWindowAndTray();
    }
}

}  // namespace zlv::shell
