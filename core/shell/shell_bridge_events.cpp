// The folder bridge's events on the GUI thread: the status record follows
// the bridge, the day's counters grow, stops raise balloons, queued command
// outcomes are shown, and a deferred exit completes.

#include <chrono>

#include "core/files/folder_checks.h"
#include "core/shell/main_window_texts.h"
#include "core/shell/shell_model.h"
#include "core/shell/shell_text.h"
#include "device/datecs/error_codes.h"
#include "ui/text_catalog.h"
#include "ui/text_format.h"

namespace zlv::shell {

using app::BridgeEvent;
using app::BridgeEventKind;
using core::RealJobFinalStatus;

namespace {

constexpr std::int32_t kZReportRequired = device::datecs::kErrZReportRequired24h;

// The code counts only when the event marks it as known, so a number left in the field cannot
// raise the Z requirement by itself.
bool hasZRequired(const BridgeEvent& e) {
    return e.failedDeviceResultCodeKnown && e.failedDeviceResultCode == kZReportRequired;
}

// The register's number and model as the job read them.
void takeRegisterFacts(DeviceSummary& device, const BridgeEvent& e) {
    // A number made of zeros alone is treated as not read: "0000" leaves deviceEcc as it was,
    // "0120" replaces it. An empty number or model likewise keeps what an earlier job found.
    if (!e.deviceNumber.empty() && e.deviceNumber.find_first_not_of('0') != std::string::npos) {
        device.deviceEcc = e.deviceNumber;
        device.identified = true;
    }
    if (!e.deviceModel.empty()) {
        device.deviceModel = e.deviceModel;
        device.identified = true;
    }
}

}  // namespace

// The steps build on each other: the switch settles armed, job and status code, the advisory and
// the balloons then read that result, and the repaint and tray update show it. New code that
// changes status belongs before the repaint.
void ShellModel::handleBridgeEvent(const BridgeEvent& event) {
    // Taken before the switch, which may clear status.armed. The stop balloon for a finished job
    // compares the two to see whether this very event ended processing.
    const bool wasArmed = status.armed;
    const std::string nowText = localTimeOfDayText(effects_.clock());
    const std::string name = jobDisplayName(event.fileName);
    const bool finished = event.kind == BridgeEventKind::JobFinished;
    const bool successfulJob = finished && event.finalStatus == RealJobFinalStatus::Success;

    switch (event.kind) {
        case BridgeEventKind::Paused:
            status.armed = false;
            // A pause during a job leaves the status code alone. The JobFinished event that
            // follows finds armed false and sets the resting code itself.
            if (!status.jobInProgress) status.statusCode = status.device.zReportRequired ? 7 : 0;
            break;
        case BridgeEventKind::Armed:
            status.armed = true;
            status.statusCode = status.jobInProgress ? 2 : 1;
            break;
        case BridgeEventKind::JobStarted:
            status.jobInProgress = true;
            status.currentJobName = name;
            if (status.armed) status.statusCode = 2;
            break;
        case BridgeEventKind::JobFinished:
            status.jobInProgress = false;
            status.currentJobName.clear();
            status.lastJob = makeLastJobRecord(event, nowText, language());
            status.jobsFinished += 1;
            if (event.finalStatus == RealJobFinalStatus::Success || event.finalStatus == RealJobFinalStatus::Cancelled) {
                if (event.finalStatus == RealJobFinalStatus::Success) {
                    status.jobsSucceeded += 1;
                } else {
                    status.jobsCancelled += 1;
                }
                // Still armed gives 1. Not armed gives 7 while a Z report is due and 0 otherwise,
                // the same resting codes as after a pause.
                status.statusCode = status.armed ? 1 : status.device.zReportRequired ? 7 : 0;
            } else {
                status.jobsFailed += 1;
                // Among failures only a due Z report and an Unknown result disarm here. Any other
                // failure while armed goes back to code 1, and shows 5 when processing was already
                // paused.
                if (hasZRequired(event)) {
                    status.device.zReportRequired = true;
                    status.armed = false;
                    status.statusCode = 7;
                } else if (event.finalStatus == RealJobFinalStatus::Unknown) {
                    status.armed = false;
                    status.statusCode = 0;
                } else {
                    status.statusCode = status.armed ? 1 : 5;
                }
            }
            takeRegisterFacts(status.device, event);
            break;
        case BridgeEventKind::NeedsOperator: {
            // A copy, because lastJob is overwritten below and the repeat test needs the record
            // from before this event.
            const LastJobRecord previous = status.lastJob;
            status.jobInProgress = false;
            status.currentJobName.clear();
            status.armed = false;
            if (hasZRequired(event)) {
                status.device.zReportRequired = true;
                status.statusCode = 7;
            } else {
                status.statusCode = 5;
            }
            status.lastJob = makeLastJobRecord(event, nowText, language());
            // The same file stopping again with the same known device code is counted once: two
            // such stops in a row raise jobsFailed by 1, not 2. If either code is unknown, or the
            // name is empty, the stop counts as a new failure.
            const bool repeat = previous.valid && !name.empty() && name == previous.fileName &&
                                previous.hasDeviceResultCode && event.failedDeviceResultCodeKnown &&
                                previous.deviceResultCode == event.failedDeviceResultCode;
            if (!repeat) status.jobsFailed += 1;
            takeRegisterFacts(status.device, event);
            break;
        }
        default:
            break;
    }

    if (finished) {
        // Replaces the record's time with seconds since the clock's epoch. A NeedsOperator event
        // does not pass here, so its record keeps the time makeLastJobRecord gave it.
        status.lastJob.time = std::chrono::duration_cast<std::chrono::seconds>(
                                  effects_.clock().now().time_since_epoch())
                                  .count();
        if (successfulJob) lastSuccessTime = nowText;
    }

    const bool zTaken = event.message == "z_taken";
    // A Z report whose answer was lost and that the register still reports
    // due: the advisory follows the register.
    if (event.message == "z_not_taken") status.device.zReportRequired = true;
    // This tests armed as the switch left it. A stop that has just disarmed skips the block, so
    // the zReportRequired it set stays in place.
    if (status.armed) {
        AdvisoryReasonUpdate update;
        update.hasDeviceResultCode = event.failedDeviceResultCodeKnown;
        update.deviceResultCode = event.failedDeviceResultCode;
        update.successfulJob = successfulJob;
        update.zReportTaken = zTaken;
        update.message = event.message;
        advisoryReasons = updateAdvisoryReasons(advisoryReasons, update);
        // The reason list decides first: while it still holds z_report_required, even a successful
        // job leaves the requirement set. Without that reason, only a success or a taken Z report
        // clears it; other events leave it unchanged.
        if (hasAdvisoryReason(advisoryReasons, "z_report_required")) {
            status.device.zReportRequired = true;
        } else if (successfulJob || zTaken) {
            status.device.zReportRequired = false;
        }
    }

    const std::u16string stopText = ui::uiText(277, language());
    // The comparison with 1 depends on the numeric order of RealJobFinalStatus, so reordering that
    // enum changes which results raise a balloon. The message is part of the tag so that notify()
    // does not drop a stop for a different cause as a repeat.
    if (finished && static_cast<std::int32_t>(event.finalStatus) > 1 &&
        (hasZRequired(event) || (wasArmed && !status.armed))) {
        notify(u"fatal-stop:" + wideText(event.message), stopText, false);
    }
    if (event.kind == BridgeEventKind::JobFailed && wasArmed && !status.armed) {
        notify(u"validation-stop", stopText, false);
    }

    // The block reason is stored before the balloon because its text is built from
    // blockReasonCode. The rescan is requested before the unfinished jobs are refreshed.
    if (event.kind == BridgeEventKind::Paused && event.message == "job_store_unavailable") {
        blockReasonCode = event.message;
        blockReasonDetail = event.path;
        advisoryCardKind = 0;
        logInfo("FolderBridge stopped: internal job store unavailable: " + event.path);
        notify(u"job-store-blocked", startBlockerText(blockReasonCode, language(), event.path), true);
        bridge.scanStaleProcessingFiles(false);
        refreshUnfinishedJobsThen({});
    }
    if (event.kind == BridgeEventKind::Paused && core::isFolderProblemCode(event.message)) {
        blockReasonCode = event.message;
        blockReasonDetail = event.path;
        notify(u"storage-claim-blocked:" + wideText(event.message), startBlockerText(event.message, language(), event.path),
               true);
    }
    // The path is in the tag, so a second file left behind gets its own balloon while the same one
    // reported twice in a row does not.
    if (event.kind == BridgeEventKind::StoreEntryLeft || event.kind == BridgeEventKind::InputFileLeft) {
        // A store problem that blocks nothing: said once, in the log (below)
        // and as a balloon naming what was left.
        const ui::UiTextId id = event.kind == BridgeEventKind::StoreEntryLeft ? 731 : 732;
        const std::u16string text = ui::formatNamedPlaceholders(ui::uiText(id, language()), {{u"path", wideText(event.path)}});
        notify(u"store-entry-left:" + wideText(event.path), text, false);
    }
    if (event.kind == BridgeEventKind::PreMutationConnectionFailed) {
        preMutationFailures += 1;
        const std::u16string text = ui::formatNamedPlaceholders(ui::uiText(276, language()), {{u"file", wideText(name)}});
        notify(u"communication-interruption:" + wideText(event.fileName), text, false);
    }
    if (event.kind == BridgeEventKind::NeedsOperator) {
        bridge.scanStaleProcessingFiles(false);
        // The event is captured by copy, so the continuation does not depend on the caller's
        // object still existing when it runs.
        refreshUnfinishedJobsThen([this, event] {
            // A waiting job that may already have changed something at the register takes
            // precedence: the settings window hears the blocker and the unfinished jobs are shown.
            // Otherwise the operator gets the plain stop notice for this event.
            if (waitingJob && core::mutationMayHaveHappened(waitingJob->reason)) {
                effects_.settingsWindowStatus(false, "waiting_job_blocks_next_input", "");
                if (recoveryHooks.showUnfinishedJobs) recoveryHooks.showUnfinishedJobs();
            } else if (recoveryHooks.showStopNotice) {
                recoveryHooks.showStopNotice(event);
            }
        });
    }
    if (event.kind == BridgeEventKind::QueuedCommandOutcome) handleQueuedCommandOutcome(event);
    if (event.kind == BridgeEventKind::StaleProcessingFiles) refreshUnfinishedJobsThen({});

    if (!event.message.empty()) logInfo(event.message);
    effects_.relayout();
    effects_.invalidate();
    updateTrayStatus();

    // Kept last because exitApplication() destroys the window. The flag is cleared before the
    // question, so a refusal ends the deferred exit instead of asking again at the next event.
    // Without a confirmExitAllowed hook the exit goes ahead.
    if (exitAfterJob && !status.jobInProgress) {
        exitAfterJob = false;
        if (!recoveryHooks.confirmExitAllowed || recoveryHooks.confirmExitAllowed()) exitApplication();
    }
}

// Testing results go to the settings window and end there, with no box and no report bookkeeping.
// Any other outcome is turned into a box by queuedOutcomeBox(), whose flags also say whether a
// report was taken and whether it was a Z.
void ShellModel::handleQueuedCommandOutcome(const BridgeEvent& event) {
    if (event.hasTestingSellResult || event.hasTestingDirectResult || event.hasEngineeringOpenReceiptResult) {
        effects_.settingsWindowTestingResult(event);
        return;
    }
    const QueuedOutcomeBox box = queuedOutcomeBox(event, language());
    // An empty title means there is nothing to show, and it also skips the report steps below.
    if (box.title.empty()) return;
    showOkBox(box.title, box.text);
    if (!box.reportTaken) return;
    // Only a Z report clears the requirement and starts the offer phase; an X report goes straight
    // to the settings window notice.
    if (box.zReport) {
        postZOfferPhase = 1;
        clearZReportRequirement();
        logInfo("post_taken_z_offer: phase=AwaitingClearConfirmation suppressed=1 after z_taken");
    }
    effects_.settingsWindowReportTaken();
}

}  // namespace zlv::shell
