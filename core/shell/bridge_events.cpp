/*
 * Turns each event of the folder bridge into the shell's status, advisories, operator notices and
 * store refreshes. ShellModel::handleBridgeEvent runs four steps in a fixed order, since the later
 * ones read the status the first has just written, and then logs, repaints and completes a
 * deferred exit. The free functions above it do the wording: they choose catalog texts for a job's
 * last record and for the outcome box of a queued command. A Z report requirement runs through all
 * of it, held both as a flag on the device summary and as an entry in the advisory reasons.
 */
#include "core/shell/bridge_events.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "core/files/folder_checks.h"
#include "core/shell/main_window_texts.h"
#include "core/shell/shell_model.h"
#include "core/shell/shell_text.h"
#include "device/datecs/error_codes.h"
#include "device/datecs/operator_incidents.h"
#include "ui/text_catalog.h"
#include "ui/text_format.h"

namespace zlv::shell {

using app::BridgeEvent;
using core::CashOperation;
using core::RealJobFinalStatus;

namespace {

constexpr std::int32_t kZReportRequired = device::datecs::kErrZReportRequired24h;
constexpr std::int32_t kMevBlocked72h = device::datecs::kErrNapBlocked72h;
constexpr std::int32_t kNapEmptyData = device::datecs::kErrNapEmptyData;
// The ending a claimed input file carries while it is processed; jobDisplayName takes it off
// again.
constexpr std::string_view kClaimSuffix = ".zlv.processing";
// The title of a queued cash drawer command's outcome box ("Cash drawer").
constexpr ui::UiTextId kTextCashDrawerTitle = 740;
constexpr ui::UiTextId kTextDrawerNotSentStateUnread = 777;
constexpr ui::UiTextId kTextZReportNotSentStateUnread = 778;
constexpr ui::UiTextId kTextReceiptStateUnreadJobWaits = 784;

// The known flag is tested first, because the code field means nothing without it.
bool hasCode(const BridgeEvent& e, std::int32_t code) {
    return e.failedDeviceResultCodeKnown && e.failedDeviceResultCode == code;
}

// Message and actions each bring their own blank line, so an incident lacking one of them leaves
// no gap.
std::u16string incidentText(const device::datecs::OperatorIncident& incident, std::string_view language) {
    std::u16string text = incident.title(language);
    if (!incident.message(language).empty()) text += u"\n\n" + incident.message(language);
    if (!incident.actions(language).empty()) text += u"\n\n" + incident.actions(language);
    return text;
}

std::u16string openReceiptRecoveryText(const BridgeEvent& e, std::string_view language) {
    // Without a structured result there is no status to choose a text by, so the event's plain
    // message is used.
    if (!e.hasOpenReceiptRecoveryResult) return wideText(e.message);
    const app::OpenReceiptRecoveryResult& r = e.openReceiptRecoveryResult;
    std::u16string text;
    switch (r.status) {
        case app::OpenReceiptRecoveryStatus::Blocked:
            // A blocked identity is explained first, whatever the receipt state says; of the
            // remaining cases a closed receipt has its own text and all others share one.
            if (r.identityBlocked) {
                text = ui::uiText(499, language);
            } else if (r.receiptState == app::OpenReceiptStateKind::Closed) {
                text = ui::uiText(500, language);
            } else {
                text = ui::uiText(483, language);
            }
            break;
        case app::OpenReceiptRecoveryStatus::Ok:
            // The list must hold exactly the one command 60 for the first text. An empty list, or
            // 60 together with another command, gets the second.
            text = ui::uiText(r.mutationCommands == std::vector<std::int32_t>{60} ? 495 : 496, language);
            break;
        case app::OpenReceiptRecoveryStatus::Refused: {
            text = ui::uiText(501, language);
            if (r.deviceErrorKnown) {
                const auto incident = device::datecs::findOperatorIncidentByDeviceError(r.deviceErrorCode);
                // A known incident replaces the general refusal text. The English title serves as
                // the test for a filled entry, even when another language is shown.
                if (incident && !incident->titleEn.empty()) text = incidentText(*incident, language);
            }
            break;
        }
        case app::OpenReceiptRecoveryStatus::Unknown: text = ui::uiText(497, language); break;
        case app::OpenReceiptRecoveryStatus::Unconfirmed: text = ui::uiText(498, language); break;
        default: break;
    }
    if (!r.message.empty()) text += u"\n\n" + wideText(r.message);
    return text;
}

}  // namespace

std::string jobDisplayName(std::string_view fileName) {
    // The name must be longer than the suffix, so a file named just like the suffix keeps its name
    // instead of becoming empty. Example: "a.txt.zlv.processing" becomes "a.txt", and "a.txt"
    // stays as it is.
    if (fileName.size() > kClaimSuffix.size() &&
        fileName.substr(fileName.size() - kClaimSuffix.size()) == kClaimSuffix) {
        fileName.remove_suffix(kClaimSuffix.size());
    }
    return std::string(fileName);
}

std::string localTimeOfDayText(const core::Clock& clock) {
    const core::CivilTime t = clock.toLocal(clock.now());
    // Room for the eight characters of a time such as 09:05:07 and the terminating zero; snprintf
    // would cut anything longer instead of overrunning.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", static_cast<int>(t.hour), static_cast<int>(t.minute),
                  static_cast<int>(t.second));
    return buffer;
}

std::u16string invalidFileText(std::string_view fileName, std::string_view language) {
    return ui::formatNamedPlaceholders(ui::uiText(174, language), {{u"file", wideText(fileName)}});
}

std::u16string jobErrorText(std::string_view language, const BridgeEvent& event) {
    if (event.failedDeviceResultCodeKnown) {
        // The number is filled in first and the message last, so percent signs within the message
        // are not taken for placeholders. With code 5 and message "busy", a text "x %1 y %2"
        // becomes "x 5 y busy".
        const std::u16string withCode =
            ui::replaceFirstPercent1(ui::uiText(117, language), decimalText(event.failedDeviceResultCode));
        const std::size_t at = withCode.find(u"%2");
        // A catalog text without a second placeholder is shown with the code alone.
        if (at == std::u16string::npos) return withCode;
        return withCode.substr(0, at) + wideText(event.message) + withCode.substr(at + 2);
    }
    if (!event.message.empty()) return wideText(event.message);
    return ui::uiText(8, language);
}

// Needs the display state settled before the text is chosen, as most texts depend on it. The
// caller supplies the time of day.
LastJobRecord makeLastJobRecord(const BridgeEvent& event, std::string_view timeText, std::string_view language) {
    LastJobRecord r;
    r.valid = true;
    r.fileName = jobDisplayName(event.fileName);
    r.outcomeKind = event.finalStatus;
    r.cashOperation = event.cashOperation;
    r.path = event.path;
    r.failedStepText = event.failedLegacyCommand;
    r.deviceEcc = event.deviceNumber;
    r.failedCommandCode = event.failedCommandCode;
    r.hasFailedCommandCode = event.hasFailedCommandCode;
    r.deviceResultCode = event.failedDeviceResultCode;
    r.hasDeviceResultCode = event.failedDeviceResultCodeKnown;
    r.timeText = std::string(timeText);
    // Stays 0 here; takeStatusFromEvent fills in the seconds for finished jobs, so the record of a
    // job that needs the operator keeps 0.
    r.time = 0;

    switch (r.outcomeKind) {
        case RealJobFinalStatus::Success: r.displayState = LastJobDisplayState::Successful; break;
        case RealJobFinalStatus::Cancelled: r.displayState = LastJobDisplayState::Cancelled; break;
        case RealJobFinalStatus::Refused:
        case RealJobFinalStatus::ValidationFailed:
        case RealJobFinalStatus::IdentityFailed:
        case RealJobFinalStatus::ExecutionFailed: r.displayState = LastJobDisplayState::Error; break;
        default: r.displayState = LastJobDisplayState::Unknown; break;
    }
    // Comes after the switch so that the register's demand for a Z report overrides the state
    // derived from the final status.
    if (hasCode(event, kZReportRequired)) r.displayState = LastJobDisplayState::ZReportRequired;

    std::u16string text;
    // Tested on the final status and ahead of the display state, so an invalid file is named as
    // such even when the state has become ZReportRequired.
    if (event.finalStatus == RealJobFinalStatus::ValidationFailed) {
        text = invalidFileText(r.fileName, language);
    } else if (r.displayState == LastJobDisplayState::Successful) {
        const CashOperation cash = event.cashOperation;
        // Cash in and cash out have their own success texts; other jobs get 116.
        text = ui::uiText(cash == CashOperation::CashIn ? 10 : cash == CashOperation::CashOut ? 11 : 116, language);
    } else if (r.displayState == LastJobDisplayState::Cancelled) {
        text = ui::uiText(7, language);
    } else if (r.displayState == LastJobDisplayState::ZReportRequired) {
        text = ui::uiText(167, language);
    } else if (hasCode(event, kMevBlocked72h)) {
        // Success and cancellation are already dealt with, so the code texts from here on serve
        // failed and unknown outcomes. If no incident is found for the code, the general error
        // text is used.
        const auto incident = device::datecs::findOperatorIncidentByDeviceError(kMevBlocked72h);
        text = incident ? incident->title(language) : jobErrorText(language, event);
    } else if (hasCode(event, kNapEmptyData)) {
        text = ui::uiText(597, language);
    } else {
        // An unknown outcome gets its own text rather than the error details, because it is not
        // established that the job failed.
        text = r.displayState == LastJobDisplayState::Unknown ? ui::uiText(9, language) : jobErrorText(language, event);
    }
    r.resultText = core::wideToUtf8(text);
    return r;
}

bool hasAdvisoryReason(const std::vector<std::string>& reasons, std::string_view code) {
    return std::find(reasons.begin(), reasons.end(), code) != reasons.end();
}

// Works on its own copy of the list and returns it, so the caller must store the result. The
// message in the update is not read.
std::vector<std::string> updateAdvisoryReasons(std::vector<std::string> reasons, const AdvisoryReasonUpdate& update) {
    // Clearing wins over adding: an update with both a successful job and the Z report code
    // removes the reason.
    if (update.zReportTaken || update.successfulJob) {
        std::erase(reasons, std::string("z_report_required"));
    } else if (update.hasDeviceResultCode && update.deviceResultCode == kZReportRequired) {
        // Keeps the reason in the list once, however often the register repeats the code.
        if (!hasAdvisoryReason(reasons, "z_report_required")) reasons.emplace_back("z_report_required");
    }
    return reasons;
}

QueuedOutcomeBox queuedOutcomeBox(const BridgeEvent& e, std::string_view language) {
    using Kind = app::QueuedDeviceCommandKind;
    QueuedOutcomeBox box;
    const Kind op = e.queuedCommand;
    // These kinds return a box without a title, which handleQueuedCommandOutcome takes as nothing
    // to show. Their results go to the settings window.
    if (op == Kind::TestingSell || op == Kind::TestingDirect || op == Kind::EngineeringOpenReceipt) return box;
    if (op == Kind::XReport || op == Kind::ZReport) {
        using Status = app::ServiceReportStatus;
        const bool z = op == Kind::ZReport;
        box.zReport = z;
        box.title = ui::uiText(z ? 96 : 95, language);
        switch (e.reportStatus) {
            case Status::Taken:
                box.text = ui::uiText(z ? 101 : 97, language);
                // Set for this status alone; the caller clears the Z report requirement and
                // informs the settings window on the strength of it.
                box.reportTaken = true;
                break;
            case Status::Refused:
                // An open receipt is the most specific reason, so it is tested before the others.
                // A Z report refused before sending has its own text, while an X report in that
                // case gets the general refusal with the event's message added.
                if (e.receiptOpen) {
                    box.text = ui::uiText(105, language);
                } else if (z && e.refusedBeforeSending) {
                    box.text = ui::uiText(kTextZReportNotSentStateUnread, language);
                } else {
                    box.text = ui::uiText(z ? 102 : 98, language);
                    if (!e.message.empty()) box.text += u" " + wideText(e.message);
                }
                break;
            case Status::NotTaken: box.text = ui::uiText(734, language); break;
            case Status::Undetermined: box.text = ui::uiText(z ? 733 : 735, language); break;
            // Statuses not named above end here, so a new one gets this text until it has its own
            // case.
            default: box.text = ui::uiText(z ? 103 : 99, language); break;
        }
        return box;
    }
    if (op == Kind::OpenReceiptRecovery) {
        box.title = ui::uiText(221, language);
        box.text = openReceiptRecoveryText(e, language);
        return box;
    }
    using Drawer = app::CashDrawerStatus;
    // Whatever command kind was not returned above is treated as a cash drawer command, so a new
    // kind needs its branch before this point.
    box.title = ui::uiText(kTextCashDrawerTitle, language);
    switch (e.drawerStatus) {
        case Drawer::Opened: box.text = ui::uiText(91, language); break;
        case Drawer::Refused:
            if (e.receiptOpen) {
                box.text = ui::uiText(90, language);
            } else if (e.refusedBeforeSending) {
                // The program refused before sending: the register refused nothing.
                box.text = ui::uiText(kTextDrawerNotSentStateUnread, language);
            } else {
                box.text = ui::uiText(92, language);
                if (!e.message.empty()) box.text += u" " + wideText(e.message);
            }
            break;
        case Drawer::Undetermined: box.text = ui::uiText(736, language); break;
        default: box.text = ui::uiText(93, language); break;
    }
    return box;
}

// The folder bridge's events on the GUI thread: the status record follows
// the bridge, the day's counters grow, stops raise balloons, queued command
// outcomes are shown, and a deferred exit completes.
using app::BridgeEventKind;

namespace {

bool hasZRequired(const BridgeEvent& e) {
    return e.failedDeviceResultCodeKnown && e.failedDeviceResultCode == kZReportRequired;
}

// The register's number and model as the job read them.
void takeRegisterFacts(DeviceSummary& device, const BridgeEvent& e) {
    // A number made up of zeros, such as "0000", counts as not read. Empty or zero values leave
    // what is already known, so an event without register facts does not erase the earlier ones.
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

void ShellModel::handleBridgeEvent(const BridgeEvent& event) {
    // Taken before the status changes: the notices compare it with the new value to tell whether
    // this event stopped processing.
    const bool wasArmed = status.armed;
    const std::string name = jobDisplayName(event.fileName);
    const bool successfulJob =
        event.kind == BridgeEventKind::JobFinished && event.finalStatus == RealJobFinalStatus::Success;

    // Must run first, since the advisories, the notices and the exit check below all read the
    // status it writes.
    takeStatusFromEvent(event, name);
    followAdvisoryReasons(event, successfulJob);
    tellOperatorOfEvent(event, wasArmed, name);
    followStoreAfterEvent(event);

    if (!event.message.empty()) logInfo(event.message);
    effects_.relayout();
    effects_.invalidate();
    updateTrayStatus();

    // Checked last, when the job's result has been recorded and shown. The flag is cleared before
    // the question, so a refused exit is not asked about again at the next event; with no hook
    // set, the exit goes ahead.
    if (exitAfterJob && !status.jobInProgress) {
        exitAfterJob = false;
        if (!recoveryHooks.confirmExitAllowed || recoveryHooks.confirmExitAllowed()) exitApplication();
    }
}

// The processing status, the last job and the counters, from one event.
void ShellModel::takeStatusFromEvent(const BridgeEvent& event, const std::string& name) {
    const std::string nowText = localTimeOfDayText(effects_.clock());
    const bool finished = event.kind == BridgeEventKind::JobFinished;
    const bool successfulJob = finished && event.finalStatus == RealJobFinalStatus::Success;

    switch (event.kind) {
        case BridgeEventKind::Paused:
            // A pause during a job changes only the armed flag. The displayed status waits for the
            // job's end, where the unarmed case is handled.
            status.armed = false;
            if (!status.jobInProgress)
                status.statusCode =
                    status.device.zReportRequired ? ProcessingStatus::ZReportRequired : ProcessingStatus::Stopped;
            break;
        case BridgeEventKind::Armed:
            status.armed = true;
            // Arming during a job shows it as processing at once, as its start may have come while
            // processing was stopped.
            status.statusCode = status.jobInProgress ? ProcessingStatus::Processing : ProcessingStatus::ArmedIdle;
            break;
        case BridgeEventKind::JobStarted:
            status.jobInProgress = true;
            status.currentJobName = name;
            // A job that starts unarmed is recorded as running but leaves the displayed status
            // alone.
            if (status.armed) status.statusCode = ProcessingStatus::Processing;
            break;
        case BridgeEventKind::JobFinished:
            status.jobInProgress = false;
            status.currentJobName.clear();
            status.lastJob = makeLastJobRecord(event, nowText, language());
            // A kept job that runs again is counted once, by this outcome.
            countJobOutcome(event.jobId, event.finalStatus);
            // Nothing is left to resolve after these two outcomes, so the armed flag decides: idle
            // if armed, otherwise a due Z report is shown in preference to a plain stop.
            if (event.finalStatus == RealJobFinalStatus::Success ||
                event.finalStatus == RealJobFinalStatus::Cancelled) {
                status.statusCode = status.armed                    ? ProcessingStatus::ArmedIdle
                                    : status.device.zReportRequired ? ProcessingStatus::ZReportRequired
                                                                    : ProcessingStatus::Stopped;
            } else {
                // Two failures stop further processing: a required Z report, and an unknown
                // outcome, after which it is unclear what the register did. Other failures leave
                // an armed bridge armed and idle; an unarmed one waits for the operator.
                if (hasZRequired(event)) {
                    status.device.zReportRequired = true;
                    status.armed = false;
                    status.statusCode = ProcessingStatus::ZReportRequired;
                } else if (event.finalStatus == RealJobFinalStatus::Unknown) {
                    status.armed = false;
                    status.statusCode = ProcessingStatus::Stopped;
                } else {
                    status.statusCode =
                        status.armed ? ProcessingStatus::ArmedIdle : ProcessingStatus::WaitingForOperator;
                }
            }
            takeRegisterFacts(status.device, event);
            // A receipt printed on the kept job's register: none of the kept
            // job's is open there any more.
            if (successfulJob && waitingJob && !waitingJob->expectedEcc.empty() &&
                waitingJob->expectedEcc == event.deviceNumber && waitingJob->originalInputName != name) {
                // The condition above leaves out the kept job's own name, so its own later success
                // is not taken for a different receipt.
                const std::string key = receiptCheckJobKey(*waitingJob);
                // Asked first so that further receipts on the same register do not add the key
                // again.
                if (!laterReceiptSeen(waitingJob)) jobsWithLaterReceipt.push_back(key);
            }
            break;
        case BridgeEventKind::NeedsOperator: {
            status.jobInProgress = false;
            status.currentJobName.clear();
            // Unlike a finished job, which may leave processing armed, this event stops it in
            // every case.
            status.armed = false;
            if (hasZRequired(event)) {
                status.device.zReportRequired = true;
                status.statusCode = ProcessingStatus::ZReportRequired;
            } else {
                status.statusCode = ProcessingStatus::WaitingForOperator;
            }
            status.lastJob = makeLastJobRecord(event, nowText, language());
            // A job just kept is counted as its log record counts it (kept
            // again: once). The notice of a kept job's open receipt names
            // that job, whose run was counted when it was kept.
            if (!event.jobId.empty()) countJobOutcome(event.jobId, event.finalStatus);
            takeRegisterFacts(status.device, event);
            break;
        }
        default: break;
    }

    // Counted in whole seconds since the clock's epoch; makeLastJobRecord has just replaced the
    // record, so the time must be set after it.
    if (finished) {
        status.lastJob.time =
            std::chrono::duration_cast<std::chrono::seconds>(effects_.clock().now().time_since_epoch()).count();
        if (successfulJob) lastSuccessTime = nowText;
    }
}

// The advisory reasons (a Z report due) follow what the register said while
// processing runs.
void ShellModel::followAdvisoryReasons(const BridgeEvent& event, bool successfulJob) {
    const bool queuedZReport = event.kind == BridgeEventKind::QueuedCommandOutcome &&
                               event.queuedCommand == app::QueuedDeviceCommandKind::ZReport;
    // A Z report counts as taken only with a confirmed status; an undetermined one leaves the
    // requirement standing.
    const bool zTaken = queuedZReport && event.reportStatus == app::ServiceReportStatus::Taken;
    // A Z report whose answer was lost and that the register still reports
    // due: the advisory follows the register.
    if (queuedZReport && event.reportStatus == app::ServiceReportStatus::NotTaken) status.device.zReportRequired = true;
    // An event that has just disarmed processing skips this block. Its Z report code is not lost,
    // because takeStatusFromEvent has already set the device flag.
    if (status.armed) {
        AdvisoryReasonUpdate update;
        update.hasDeviceResultCode = event.failedDeviceResultCodeKnown;
        update.deviceResultCode = event.failedDeviceResultCode;
        update.successfulJob = successfulJob;
        update.zReportTaken = zTaken;
        update.message = event.message;
        advisoryReasons = updateAdvisoryReasons(advisoryReasons, update);
        // The flag goes up while the reason is listed and down only after a successful job or a
        // taken Z report. Other events leave it alone, so a requirement found elsewhere is not
        // dropped by an unrelated event.
        if (hasAdvisoryReason(advisoryReasons, "z_report_required")) {
            status.device.zReportRequired = true;
        } else if (successfulJob || zTaken) {
            status.device.zReportRequired = false;
        }
    }
}

// The notices an event gives the operator, and the stops it explains.
void ShellModel::tellOperatorOfEvent(const BridgeEvent& event, bool wasArmed, const std::string& name) {
    const bool finished = event.kind == BridgeEventKind::JobFinished;
    const std::u16string stopText = ui::uiText(277, language());
    // Compares the numeric value of the status, so the order of the enumerators matters here:
    // outcomes numbered 0 and 1 raise no notice. Of the others, a required Z report always does,
    // and the rest do if this event took processing from armed to stopped.
    if (finished && static_cast<std::int32_t>(event.finalStatus) > 1 &&
        (hasZRequired(event) || (wasArmed && !status.armed))) {
        notify(u"fatal-stop:" + wideText(event.message), stopText, false);
    }
    if (event.kind == BridgeEventKind::JobFailed && wasArmed && !status.armed) {
        notify(u"validation-stop", stopText, false);
    }

    // Handled apart from the folder problems below, as it also drops the advisory card and has the
    // stale files and unfinished jobs read again. The event's path is kept as the detail of the
    // block.
    if (event.kind == BridgeEventKind::Paused && event.message == "job_store_unavailable") {
        blockReasonCode = event.message;
        blockReasonDetail = event.path;
        advisoryCardKind = AdvisoryCardKind::None;
        logInfo("FolderBridge stopped: internal job store unavailable: " + event.path);
        notify(u"job-store-blocked", startBlockerText(blockReasonCode, language(), event.path), true);
        bridge.scanStaleProcessingFiles(false);
        refreshUnfinishedJobsThen({});
    }
    // The reason and path stay in the model after the notice, so the cause of the stop remains
    // available.
    if (event.kind == BridgeEventKind::Paused && core::isFolderProblemCode(event.message)) {
        blockReasonCode = event.message;
        blockReasonDetail = event.path;
        notify(u"storage-claim-blocked:" + wideText(event.message),
               startBlockerText(event.message, language(), event.path), true);
    }
    if (event.kind == BridgeEventKind::StoreEntryLeft || event.kind == BridgeEventKind::InputFileLeft) {
        // A store problem that blocks nothing: said once, in the log (below)
        // and as a balloon naming what was left.
        const ui::UiTextId id = event.kind == BridgeEventKind::StoreEntryLeft ? 731 : 732;
        const std::u16string text =
            ui::formatNamedPlaceholders(ui::uiText(id, language()), {{u"path", wideText(event.path)}});
        notify(u"store-entry-left:" + wideText(event.path), text, false);
    }
    if (event.kind == BridgeEventKind::InputFolderMissing) {
        // Uses a fixed reason code, so the text does not depend on the event's message.
        notify(u"input-folder-missing", startBlockerText("input_folder_unavailable", language(), event.path), false);
    }
    if (event.kind == BridgeEventKind::PreMutationConnectionFailed) {
        // Counts each such event, including repeated failures for the same file.
        preMutationFailures += 1;
        const std::u16string text =
            ui::formatNamedPlaceholders(ui::uiText(276, language()), {{u"file", wideText(name)}});
        notify(u"communication-interruption:" + wideText(event.fileName), text, false);
    }
    if (event.kind == BridgeEventKind::ReceiptStateUnread) {
        const std::u16string text = ui::formatNamedPlaceholders(ui::uiText(kTextReceiptStateUnreadJobWaits, language()),
                                                                {{u"file", wideText(name)}});
        notify(u"receipt-state-unread:" + wideText(event.fileName), text, false);
    }
}

// The kept jobs and the unfinished-jobs count read again where the event
// changed the store, and a queued command's outcome shown.
void ShellModel::followStoreAfterEvent(const BridgeEvent& event) {
    if (event.kind == BridgeEventKind::NeedsOperator) {
        bridge.scanStaleProcessingFiles(false);
        // The choice between the two windows depends on waitingJob, so it is made in the callback,
        // after the refresh. The event is captured by value, because the reference may no longer
        // be valid when the callback runs.
        refreshUnfinishedJobsThen([this, event] {
            // If the register may already have been changed, the operator is taken to the
            // unfinished jobs and the settings window is told that the next input is blocked.
            // Otherwise a stop notice is enough.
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
    // The unfinished-jobs count follows the store after every change the
    // bridge makes to it: a kept job printed or moved away, a clean-up that
    // left something behind. A window that counts nothing has nothing to
    // lose by a finished job, and is not read again for it.
    const bool counting = unresolvedRecoveryCount > 0 || staleClaimCount > 0 || recoveryAttention;
    // Each of these three events means that the source file is no longer where the job was taken
    // from.
    const bool jobLeftTheStore = event.kind == BridgeEventKind::SourceDeleted ||
                                 event.kind == BridgeEventKind::SourceArchived ||
                                 event.kind == BridgeEventKind::MovedToError;
    // An incomplete clean-up is read again even when nothing was counted before, since it may be
    // the first thing to count.
    if ((counting && jobLeftTheStore) || event.kind == BridgeEventKind::CleanupIncomplete) {
        refreshUnfinishedJobsThen({});
    }
}

void ShellModel::handleQueuedCommandOutcome(const BridgeEvent& event) {
    // Test results are passed on whole and end here, without a box from the shell.
    if (event.hasTestingSellResult || event.hasTestingDirectResult || event.hasEngineeringOpenReceiptResult) {
        effects_.settingsWindowTestingResult(event);
        return;
    }
    const QueuedOutcomeBox box = queuedOutcomeBox(event, language());
    if (box.title.empty()) return;
    showOkBox(box.title, box.text);
    // Drawer commands, receipt recovery and failed reports are finished once the box is shown.
    if (!box.reportTaken) return;
    if (box.zReport) {
        // The phase is set before the requirement is cleared, so that code reacting to the
        // clearing already finds the new phase.
        postZOfferPhase = PostZOfferPhase::AwaitingClearConfirmation;
        clearZReportRequirement();
        logInfo("post_taken_z_offer: phase=AwaitingClearConfirmation suppressed=1 after z_taken");
    }
    // Reached for X and Z reports alike, and for a Z report after its requirement has been
    // cleared.
    effects_.settingsWindowReportTaken();
}

}  // namespace zlv::shell
