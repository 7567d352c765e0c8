// Starting and stopping processing: the start request with its cheap checks,
// the admission's outcome, the last check before arming, refusals with the
// quiet cold-boot retry, pause and the tray toggle, and the post-Z phase.

#include <algorithm>
#include <memory>
#include <system_error>

#include "core/config/configured_folders.h"
#include "core/bridge/folder_loops.h"
#include "core/bridge/store_adoption.h"
#include "core/config/settings_validation.h"
#include "core/jobstore/job_store.h"
#include "core/shell/bridge_events.h"
#include "core/shell/main_window_texts.h"
#include "core/shell/shell_model.h"
#include "core/shell/shell_text.h"
#include "core/util/path.h"
#include "ui/text_catalog.h"

namespace zlv::shell {

using core::ZRequirementState;

namespace {

// Takes processing from a start request to the armed or refused state, and back again on pause.
// Settings, folders and bridge locks are checked first; only then does a worker question the
// register, and its completion decides between the arming gate and a refusal. A register that
// stays silent during a cold boot leads to a timer that starts the same path again. Shared flags
// keep two admissions from overlapping and carry the retry window from one attempt to the next.
// The last receipt verdict is kept with its job, register and moment, so that it is used only
// where it still holds.
constexpr PostZOfferPhase kAwaitingClearConfirmation = PostZOfferPhase::AwaitingClearConfirmation;
constexpr PostZOfferPhase kClearConfirmed = PostZOfferPhase::ClearConfirmed;

const char* postZPhaseName(PostZOfferPhase phase) {
    switch (phase) {
        case kAwaitingClearConfirmation: return "AwaitingClearConfirmation";
        case kClearConfirmed: return "ClearConfirmed";
        default: return "Idle";
    }
}

// The register gave no answer at all: the identity read did not reach it
// or its connection failed (a register that is still booting).
bool registerDoesNotAnswer(const StartAdmissionDecision& refusal, const DeviceSummary& device) {
    if (refusal.code == "device_no_answer") return true;
    // An unavailable identity alone does not count as silence; the connection must have failed
    // too. A register that connects but cannot be identified is therefore refused openly, without
    // quiet retries.
    return refusal.code == "device_identity_unavailable" &&
           (device.connectionText == connectionTestStatusName(ConnectionTestStatus::PortUnavailable) ||
            device.connectionText == connectionTestStatusName(ConnectionTestStatus::ConnectionFailed));
}

}  // namespace

// A refusal by runWorker and a std::system_error both come back as false, so the caller has one
// place to undo the state it set for the work. `what` only names the work in the log.
bool ShellModel::startDeviceWorker(std::function<void()> work, std::function<void()> done, std::string_view what) {
    try {
        if (effects_.runWorker(std::move(work), std::move(done))) return true;
        logInfo(std::string(what) + ": the worker thread could not be started");
        return false;
    } catch (const std::system_error& e) {
        logInfo(std::string(what) + ": the worker thread could not be started: " + e.what());
        return false;
    }
}

void ShellModel::showOkBox(std::u16string title, std::u16string text) {
    effects_.showMessageBox(ui::makeOkBox(std::move(title), std::move(text), ui::uiText(543, language())));
}

// The background hook takes over `arrived`, and this function may return before the jobs are
// refreshed. Without that hook everything happens inline. Work that depends on the refreshed jobs
// therefore belongs in `arrived`, not after the call.
void ShellModel::refreshUnfinishedJobsThen(std::function<void()> arrived) {
    if (recoveryHooks.refreshUnfinishedJobsInBackground) {
        recoveryHooks.refreshUnfinishedJobsInBackground(std::move(arrived));
        return;
    }
    if (recoveryHooks.refreshUnfinishedJobs) recoveryHooks.refreshUnfinishedJobs();
    if (arrived) arrived();
}

// Worked out again at each call, because the input folder in the current settings takes part in
// it. The bridge locks, the arming gate and the recovery area path all start from this root.
std::filesystem::path ShellModel::jobStoreRoot() const {
    const std::filesystem::path program = effects_.programFolder();
    return core::resolveJobStoreRoot(program, core::resolveConfiguredPath(settings.inputFolder, program));
}

core::FolderHealthReport ShellModel::checkFoldersNow() const {
    return core::checkConfiguredFolders(core::resolveConfiguredFolders(settings, effects_.programFolder(), 2));
}

// The prefixes keep the two kinds of key apart: a job with the id 7 gives "id:7", a job without an
// id whose input was named 7 gives "name:7".
std::string receiptCheckJobKey(const core::WaitingJobState& job) {
    return !job.jobId.empty() ? "id:" + job.jobId : "name:" + job.originalInputName;
}

ReceiptCheckMoment ShellModel::receiptCheckMomentNow() const {
    // The count first: a job run counted after this read began after it.
    ReceiptCheckMoment m;
    m.jobRunsBegun = bridge.jobRunsBegun();
    m.noJobRunning = !bridge.jobInProgress();
    return m;
}

PreservedReceiptVerdict ShellModel::verdictFor(const core::WaitingJobState& job) const {
    if (preservedCheckVerdict == PreservedReceiptVerdict::NotChecked) return preservedCheckVerdict;
    // A verdict stored without a job key, as the start admission does, holds for jobs expected on
    // the same register. The ECC must not be empty, or a job without a number would match a
    // verdict without one. With a job key, only that job matches.
    const bool forThisJob = preservedCheckJobKey.empty()
                                ? !preservedCheckEcc.empty() && job.expectedEcc == preservedCheckEcc
                                : preservedCheckJobKey == receiptCheckJobKey(job);
    // A job that ran during or after the check may have changed the register.
    const bool afterItsLastCommand =
        preservedCheckMoment.noJobRunning && bridge.jobRunsBegun() == preservedCheckMoment.jobRunsBegun;
    // If the check began at a count of 12 and the bridge now reports 13, a job has run since and
    // the answer is NotChecked. The stored verdict itself is left as it is.
    return forThisJob && afterItsLastCommand ? preservedCheckVerdict : PreservedReceiptVerdict::NotChecked;
}

PreservedReceiptVerdict ShellModel::verdictFor(const std::optional<core::WaitingJobState>& job) const {
    return job ? verdictFor(*job) : PreservedReceiptVerdict::NotChecked;
}

// The four fields are replaced together: one left over from an earlier check would tie this
// verdict to the wrong job, register or moment.
void ShellModel::storeReceiptVerdict(PreservedReceiptVerdict verdict, std::string jobKey, std::string ecc,
                                     ReceiptCheckMoment moment) {
    preservedCheckVerdict = verdict;
    preservedCheckJobKey = std::move(jobKey);
    preservedCheckEcc = std::move(ecc);
    preservedCheckMoment = moment;
}

bool ShellModel::laterReceiptSeen(const std::optional<core::WaitingJobState>& job) const {
    if (!job) return false;
    // The list is searched by the prefixed key, so its entries have to be made with
    // receiptCheckJobKey; a bare id or file name would not be found.
    const std::string key = receiptCheckJobKey(*job);
    return std::find(jobsWithLaterReceipt.begin(), jobsWithLaterReceipt.end(), key) != jobsWithLaterReceipt.end();
}

bool ShellModel::keptJobFileMissing(const std::optional<core::WaitingJobState>& job) const {
    if (!job) return false;
    const std::string key = receiptCheckJobKey(*job);
    return std::find(keptJobsWithoutFile.begin(), keptJobsWithoutFile.end(), key) != keptJobsWithoutFile.end();
}

RecoveryCardModel ShellModel::recoveryCardModelFor(const std::optional<core::WaitingJobState>& job) const {
    RecoveryCardModel card =
        buildRecoveryCardModel(job, verdictFor(job), preservedCheckRunning,
                               {connectedEcc(), laterReceiptSeen(job), keptJobFileMissing(job), status.armed});
    if (heldByOtherBridge()) {
        // Its job may be the other bridge's waiting job: shown, never acted on.
        card.heldElsewhere = true;
        card.heldBy = blockReasonDetail;
        card.checkEnabled = false;
        card.moveEnabled = false;
    }
    return card;
}

std::string ShellModel::connectedEcc() const {
    // After an admission this is the trimmed fiscal number and deviceEcc the trimmed device
    // number, so the device number counts only when the fiscal number is empty.
    if (!status.device.probedDeviceEcc.empty()) return status.device.probedDeviceEcc;
    return status.device.deviceEcc;
}

// A new start, a refusal and a pause all call this, so that the delayed hide of an earlier start
// does not take the window away from the operator.
void ShellModel::cancelPendingHide() {
    effects_.stopTimer(ShellTimer::HideAfterStart);
    hideAfterStartPending = false;
}

// The order of the checks matters: what can be refused locally is refused before the register is
// asked. admissionInProgress is set only after those checks, so their refusals have nothing to
// undo there.
void ShellModel::startProcessing(bool automatic) {
    auto answerArmed = [this] {
        effects_.settingsWindowBusy(true, false);
        effects_.settingsWindowStatus(true, "ok", "");
    };
    // A second start is only answered, not queued: "ok" when armed, busy while an admission runs,
    // and "start_failed" when just an identity probe is in the way.
    if (admissionInProgress || identityProbeInProgress) {
        if (status.armed) {
            answerArmed();
        } else if (admissionInProgress) {
            effects_.settingsWindowBusy(false, true);
        } else {
            effects_.settingsWindowStatus(false, "start_failed", "");
        }
        return;
    }
    if (status.armed) {
        answerArmed();
        return;
    }
    // A job that waits for the 72-hour check again is shown before a Start
    // of the operator's (the automatic ones have shown it at the program's
    // start already).
    const bool goOn =
        automatic || !recoveryHooks.offerWaitingJobBeforeStart || recoveryHooks.offerWaitingJobBeforeStart();
    // An Exit while the notice was up cancels this start: nothing is sent to
    // the register or written once the window is gone.
    if (exitStarted()) {
        logInfo("start cancelled: the program is exiting");
        return;
    }
    if (!goOn) {
        // (A move of the job to the error folder has started processing itself.)
        if (!status.armed && !admissionInProgress) {
            effects_.settingsWindowStatus(false, "waiting_job_blocks_next_input", "");
        }
        return;
    }
    // The detail of an earlier refusal must not appear beside the code of a new one.
    blockReasonDetail.clear();

    // The problems are gathered into one box, one per line, so the operator can correct them all
    // before the next start.
    const std::vector<std::string> problems = core::validateBridgeSettings(settings, effects_.programFolder());
    if (!problems.empty()) {
        std::u16string text;
        for (const std::string& problem : problems) {
            if (!text.empty()) text += u"\n";
            text += folderSettingProblemText(problem, language());
        }
        showOkBox(u"Zelvane", text);
        notify(u"start-failed", ui::uiText(278, language()), false);
        effects_.settingsWindowStatus(false, "start_failed", "");
        // An automatic start can happen with the window hidden in the tray, so a refusal brings it
        // up.
        if (automatic) effects_.showWindow();
        return;
    }
    // Saved before the register is asked: a start does not go on with settings that could not be
    // stored.
    if (!persistCurrentSettings(SettingsPersistReason::StartAdmissionPersist)) {
        notify(u"start-failed-persist", ui::uiText(278, language()), false);
        effects_.settingsWindowStatus(false, "start_failed", "");
        if (automatic) effects_.showWindow();
        return;
    }
    const core::FolderHealthReport folders = checkFoldersNow();
    if (!folders.ok) {
        // Set before the call below, which builds its message from this detail.
        blockReasonDetail = core::pathToUtf8(folders.detail);
        handleAdmissionFailure(makeStartRefusal(folders.code, AdvisoryCardKind::None), automatic);
        if (automatic) effects_.showWindow();
        refreshWindowAndTray();
        return;
    }
    // Another bridge on this store or input folder: nothing is asked of the
    // register it serves.
    if (const app::BridgeLockCheck held = bridgeLocks.acquire(
            jobStoreRoot(), core::resolveConfiguredPath(settings.inputFolder, effects_.programFolder()));
        !held.ok) {
        // Remembered for a later start: the first one that obtains the locks also has to start the
        // bridge worker.
        bridgeLockRefused = true;
        blockReasonDetail = app::bridgeLockDetail(held);
        logInfo("start refused: " + held.message);
        handleAdmissionFailure(makeStartRefusal(held.code, AdvisoryCardKind::None), automatic);
        if (automatic) effects_.showWindow();
        refreshWindowAndTray();
        return;
    }
    // An older bridge still serving this input folder from the store it
    // kept beside it.
    if (const std::filesystem::path former =
            app::formerHeadlessStoreRoot(settings.inputFolder, effects_.programFolder());
        app::formerJobStoreInUse(former, jobStoreRoot())) {
        // The locks were obtained just above, so this refusal has to give them back; kept, they
        // would hold the store and the input folder for a bridge that is not running.
        bridgeLocks.release();
        bridgeLockRefused = true;
        blockReasonDetail = core::pathToUtf8(former);
        logInfo("start refused: the job store " + blockReasonDetail + " is in use by another bridge");
        handleAdmissionFailure(makeStartRefusal("job_store_in_use", AdvisoryCardKind::None), automatic);
        if (automatic) effects_.showWindow();
        refreshWindowAndTray();
        return;
    }
    if (bridgeLockRefused) {
        bridgeLockRefused = false;
        // The start-up left the worker stopped while another bridge held the
        // locks.
        try {
            bridge.startWorker();
        } catch (const std::system_error& e) {
            logInfo(std::string("start refused: the folder bridge worker could not be started: ") + e.what());
            blockReasonDetail = "bridge worker";
            handleAdmissionFailure(makeStartRefusal("job_store_unavailable", AdvisoryCardKind::None), automatic);
            refreshWindowAndTray();
            return;
        }
    }
    cancelPendingHide();

    // The pending flag is read before it is cleared. An operator's start while a retry is waiting
    // thus joins the cold-boot attempt and keeps its elapsed time.
    const bool coldBoot = automatic || coldBootRetryPending;
    coldBootRetryPending = false;
    effects_.stopTimer(ShellTimer::ColdBootRetry);
    if (coldBoot) {
        // Only the first attempt sets the time and the index. Later retries keep both, so the
        // elapsed seconds count from the first attempt and the delays move on.
        if (!coldBootWindowActive) {
            coldBootFirstAttempt = effects_.clock().steadyNow();
            coldBootWindowActive = true;
            coldBootRetryIndex = 0;
        }
    } else {
        // An ordinary start closes the window, and a refusal then counts an elapsed time of 0.
        coldBootWindowActive = false;
        coldBootRetryIndex = 0;
    }
    // Set before the worker is launched, so that a repeated start meets the guard at the top of
    // this method.
    admissionInProgress = true;
    admissionAutomatic = coldBoot;
    refreshWindowAndTray();
    effects_.settingsWindowBusy(false, true);

    auto result = std::make_shared<StartAdmissionResult>();
    // Read before the first command goes out; the completion stores it with the receipt verdict,
    // which lapses if a job runs meanwhile.
    admissionMoment = receiptCheckMomentNow();
    const DeviceWorkerRequest request{settings, coldBoot};
    // The completion gets coldBoot as its `automatic`, so an operator's start that joined a
    // pending retry is handled like an automatic one from here on.
    const bool started = startDeviceWorker(
        [result, request] { *result = runStartAdmission(request.settings); },
        [this, result, coldBoot] { handleStartAdmissionResult(std::move(*result), coldBoot); }, "start admission");
    if (!started) {
        // Nothing reached the register: a refused start the operator can repeat.
        admissionInProgress = false;
        // All that was set for the attempt is undone, as no completion will do it. An
        // admissionInProgress left true would turn away later starts and the tray toggle.
        admissionAutomatic = false;
        coldBootWindowActive = false;
        coldBootRetryIndex = 0;
        notify(u"start-failed", ui::uiText(278, language()), false);
        effects_.settingsWindowBusy(false, false);
        effects_.settingsWindowStatus(false, "start_failed", "");
        if (automatic) effects_.showWindow();
        refreshWindowAndTray();
    }
}

// The order counts here. The device summary is filled first because a refusal reads it, and the
// post-Z phase moves before the decision because it settles whether a Z report refusal is
// suppressed.
void ShellModel::handleStartAdmissionResult(StartAdmissionResult result, bool automatic) {
    admissionInProgress = false;
    admissionAutomatic = false;

    // One key for this register, from this admission's identity: the bridge,
    // the automatic resolution and the arming gate all use it. Numbers left
    // over from an earlier identity (another register) must not stand in.
    const DeviceIdentityCheck& identity = result.identity;
    applyIdentityCheck(status.device, identity);
    status.device.probedDeviceEcc = identity.hasDeviceNumber ? core::trimAsciiWhitespace(identity.fiscalNumber) : "";
    status.device.deviceEcc = identity.hasDeviceNumber ? core::trimAsciiWhitespace(identity.deviceNumber) : "";
    const std::string ecc = identity.hasDeviceNumber ? registerEccOf(identity) : std::string();

    if (result.printColumnsRead) persistPrintColumns(result.printColumns);
    effects_.relayout();
    effects_.invalidate();

    const auto notice =
        clockNotice.take(language(), identity.hasDeviceNumber,
                         result.clockDriftChecked ? result.clockDrift : device::datecs::DatecsClockDriftCheck{});
    if (notice && effects_.windowExists()) effects_.showMessageBox(*notice);

    if (result.dfrRead) logInfo(core::formatDeviceParameterLine("dfr_needed", result.dfrNeeded));
    if (result.fiscalizedRead) logInfo(core::formatDeviceParameterLine("fiscalized", result.fiscalized));
    if (result.block24hRead) {
        logInfo(core::formatBlock24hReadLine(result.block24h));
        logInfo(core::formatBlock24hSafetyLine(result.zDeadline));
        const std::string deadline = zDeadlineTextOf(result.zDeadline);
        // With no deadline to tell, the earlier advisory text stays.
        if (!deadline.empty()) advisoryText = deadline;
        // The two readings disagree: the register's flag is off while the deadline calls for a Z
        // report. This block only logs that; the decision comes later.
        if (result.dfrNeeded.flag == core::DeviceParameterFlag::Off &&
            result.zDeadline.state == ZRequirementState::Required) {
            logInfo(core::formatBlock24hStaleLine(result.zDeadline, result.dfrNeeded.flag));
        }
    }
    logInfo(core::formatCurrentZNeededLine(result.zState, result.dfrNeeded.flag, result.dfrRead, result.zRequired24h,
                                           result.zDeadline.state));
    logPostZOfferPhase(result.zState);

    if (!ecc.empty()) {
        bridge.setConnectedEcc(ecc);
        PreservedReceiptVerdict verdict = PreservedReceiptVerdict::Undetermined;
        if (!identity.hasDeviceNumber) {
            verdict = PreservedReceiptVerdict::IdentityUnavailable;
        } else if (result.receiptStatusParsed && result.receiptStatusOpen) {
            verdict = PreservedReceiptVerdict::ReceiptOpen;
        } else if (result.receiptStatusAnswered && result.receiptStatusParsed) {
            // A closed receipt needs a status that was both answered and parsed. Anything less
            // stays Undetermined and is not taken for closed.
            verdict = PreservedReceiptVerdict::NoOpenReceipt;
        }
        // The automatic resolution is given whatever verdict came out. Only a definite one, open
        // or closed, is stored below, so an unclear answer does not overwrite an earlier verdict.
        if (recoveryHooks.autoResolveRecoveryJobs) recoveryHooks.autoResolveRecoveryJobs(ecc, verdict);
        if (verdict == PreservedReceiptVerdict::ReceiptOpen || verdict == PreservedReceiptVerdict::NoOpenReceipt) {
            // No job key is given: the admission asked about the register, so the verdict is tied
            // to its ECC and holds for the jobs expected there.
            storeReceiptVerdict(verdict, {}, ecc, admissionMoment);
        }
    }

    // Checked again because the folders may have changed while the worker was talking to the
    // register.
    const core::FolderHealthReport folders = checkFoldersNow();
    if (!folders.ok) blockReasonDetail = core::pathToUtf8(folders.detail);
    const StartAdmissionDecision decision = evaluateStartAdmission(makeStartAdmissionFacts(result, folders));

    if (!decision.allowed) {
        handleAdmissionFailure(decision, automatic);
        if (core::isFolderProblemCode(decision.code) && !folders.ok)
            blockReasonDetail = core::pathToUtf8(folders.detail);
        std::vector<std::string> reasons;
        if (!result.statusAnswered) reasons.emplace_back("device_no_answer");
        // While the phase awaits confirmation, a Z report still asked for by the register is not
        // listed as a reason.
        if (result.zState == ZRequirementState::Required && postZOfferPhase != kAwaitingClearConfirmation) {
            reasons.emplace_back("z_report_required");
        }
        if (result.coverOpen || result.paperProblem) reasons.emplace_back("paper_or_cover");
        appendMissingTexts(reasons, result.statusWarnings);
        advisoryReasons = std::move(reasons);
        // Has to follow the assignment above, since it removes the Z report entry from
        // advisoryReasons.
        clearZReportRequirement();
        // The admission has just questioned the register, so it counts as an advisory poll, with
        // its time noted.
        advisoryPollHasRun = true;
        lastAdvisoryPollTime = effects_.clock().steadyNow();
        armAdvisoryPollTimer();
        refreshWindowAndTray();
        return;
    }

    advisoryReasons = decision.notices;
    appendMissingTexts(advisoryReasons, result.statusWarnings);
    // The register's consent is not enough: the job store can still keep the bridge from arming.
    const ArmGateResult gate = armAfterAdmission(ecc);
    if (gate.status == ArmGateStatus::MayArm) {
        // The register no longer asks for a Z report and holds no open
        // receipt: the sales it refused for the Z report go back on the road.
        const bool receiptProvenClosed = identity.hasDeviceNumber && result.receiptStatusAnswered &&
                                         result.receiptStatusParsed && !result.receiptStatusOpen;
        // An unanswered or unparsed receipt status leaves the jobs kept, even when no Z report is
        // required.
        if (result.zState == ZRequirementState::Clear && receiptProvenClosed) bridge.releaseJobsKeptForZReport();
        effects_.stopTimer(ShellTimer::AdvisoryPoll);
        hideAfterSuccessfulStart(automatic);
        logInfo("start admission succeeded");
        effects_.settingsWindowBusy(true, false);
        effects_.settingsWindowStatus(true, "ok", "");
    } else {
        // armAfterAdmission has already recorded the block and its reason; what is left is to
        // answer the settings window and show the main one.
        effects_.settingsWindowStatus(false, gate.code, "");
        if (automatic) effects_.showWindow();
        refreshWindowAndTray();
    }
}

void ShellModel::hideAfterSuccessfulStart(bool automatic) {
    std::int32_t mode = 0;
    if (!automatic) {
        notify(u"start-succeeded-tray", ui::uiText(234, language()), true);
        mode = settings.minimizeToTray ? 1 : 0;
    } else {
        // Mode 0 leaves the window up, 1 hides it after a delay and 2 hides it at once. An
        // automatic start with startMinimizedToTray gives 2 whatever minimizeToTray says; an
        // operator's start gives 1 at most.
        mode = settings.startMinimizedToTray ? 2 : settings.minimizeToTray ? 1 : 0;
    }
    // An open overlay or a disabled window means a dialog is waiting for an answer, and the
    // immediate hide would take it out of sight.
    const bool modal = overlay.active || !effects_.isWindowEnabled();
    const bool trayOk = refreshTrayIcon();
    logUiLifecycle("hide requested", false);
    if (mode == 0) {
        warnTrayUnavailableOnce();
    } else if (mode == 1) {
        // A hide still pending is dropped first, so the 2.5 seconds count from this start.
        cancelPendingHide();
        if (settings.minimizeToTray && effects_.windowExists()) {
            hideAfterStartPending = true;
            effects_.startTimer(ShellTimer::HideAfterStart, std::chrono::milliseconds(2500));
        }
    } else if (trayOk && !modal) {
        // Hidden only with a working tray icon, as the operator needs a way back. If the hide
        // itself fails, the window is restored.
        if (!hideToTray()) restoreMainWindow();
    } else {
        if (!effects_.isWindowVisible()) restoreMainWindow();
        warnTrayUnavailableOnce();
    }
}

// The last gate before arming. In each outcome status.armed and the bridge's own flag are set
// together, so the window and the bridge do not disagree.
ArmGateResult ShellModel::armAfterAdmission(const std::string& ecc) {
    if (!ecc.empty()) bridge.setConnectedEcc(ecc);
    const core::JobStoreScan scan = bridge.inspectJobStore();
    // Records in the recovery area are weighed along with the store's own, so an open receipt
    // recorded there can also block the start.
    const std::vector<core::JobStoreRecord> records = core::listAreaJobs(core::recoveryAreaPath(jobStoreRoot()));
    const core::JobStoreClaimBlock block = core::openReceiptBlockForDevice(scan, records, ecc);

    ArmGateResult gate;
    if (block.kind == core::ClaimBlockKind::StoreUnavailable) {
        gate.status = ArmGateStatus::JobStoreUnavailable;
        // An empty code is replaced by the general one, because the message to the operator is
        // looked up by code.
        gate.code = block.code.empty() ? "job_store_unavailable" : block.code;
        if (!scan.records.empty()) gate.jobName = scan.records.front().originalInputName;
    } else if (block.kind == core::ClaimBlockKind::OpenReceipt) {
        gate.status = ArmGateStatus::OpenReceiptBlocks;
        gate.openReceiptBlock = true;
        gate.code = "open_receipt";
        gate.jobName = block.detail;
    }
    gate.allowed = gate.status == ArmGateStatus::MayArm;

    if (gate.status == ArmGateStatus::JobStoreUnavailable) {
        status.armed = false;
        bridge.setArmed(false);
        // While a job is still running the status keeps showing it; the same test guards the
        // status code in the refusal, the pause and the Z report clearing.
        if (!status.jobInProgress) status.statusCode = ProcessingStatus::Stopped;
        blockReasonCode = gate.code;
        blockReasonDetail = core::pathToUtf8(scan.path);
        advisoryCardKind = AdvisoryCardKind::None;
        logInfo("start blocked: internal job store unavailable: " + scan.message);
        notify(u"job-store-blocked", startBlockerText(gate.code, language(), blockReasonDetail), true);
        bridge.scanStaleProcessingFiles(false);
        refreshUnfinishedJobsThen({});
    } else if (gate.status == ArmGateStatus::OpenReceiptBlocks) {
        status.armed = false;
        bridge.setArmed(false);
        status.statusCode = ProcessingStatus::Stopped;
        // Reset before it is filled, so that no field of the previous job shows up beside the
        // blocking one.
        status.lastJob = LastJobRecord{};
        status.lastJob.valid = true;
        status.lastJob.fileName = gate.jobName;
        status.lastJob.displayState = LastJobDisplayState::Error;
        status.lastJob.resultText = core::wideToUtf8(ui::uiText(242, language()));
        blockReasonCode = gate.code;
        advisoryCardKind = AdvisoryCardKind::OpenReceipt;
        advisoryReasons.clear();
        logInfo("start blocked: open receipt on this ECC (" + gate.jobName + ")");
        if (recoveryHooks.showUnfinishedJobs) recoveryHooks.showUnfinishedJobs();
    } else {
        blockReasonCode.clear();
        blockReasonDetail.clear();
        advisoryCardKind = AdvisoryCardKind::None;
        coldBootRetryPending = false;
        effects_.stopTimer(ShellTimer::ColdBootRetry);
        coldBootRetryIndex = 0;
        coldBootWindowActive = false;
        status.armed = true;
        bridge.setArmed(true);
        status.statusCode = ProcessingStatus::ArmedIdle;
        lastNotificationTag.clear();
        // Forgetting the last reason lets the same refusal notify the operator again after this
        // successful arming.
        lastNotifiedBlockReason.clear();
        logInfo("bridge armed after device admission");
    }
    refreshWindowAndTray();
    return gate;
}

void ShellModel::handleAdmissionFailure(const StartAdmissionDecision& refusal, bool automatic) {
    status.armed = false;
    bridge.setArmed(false);
    cancelPendingHide();

    const bool coldBoot = automatic || coldBootRetryPending;
    std::int64_t elapsed = 0;
    if (coldBootWindowActive) {
        elapsed = std::chrono::duration_cast<std::chrono::seconds>(effects_.clock().steadyNow() - coldBootFirstAttempt)
                      .count();
    }
    // 0 means retry without a notification, 1 retry but tell the operator, 2 refuse openly and
    // stop retrying.
    std::int32_t quiet = 2;
    if (coldBoot && registerDoesNotAnswer(refusal, status.device)) {
        // The wait before telling is at least 30 seconds. With the setting at 45, a failure after
        // 20 seconds gives 0 and one after 50 gives 1; a setting of 10 still waits for 30.
        quiet = elapsed >= std::max<std::int64_t>(30, settings.deviceNotFoundNotifyAfterSeconds) ? 1 : 0;
    }
    if (quiet == 0) {
        if (!status.jobInProgress) status.statusCode = ProcessingStatus::Stopped;
        blockReasonCode = "device_waiting";
        advisoryCardKind = AdvisoryCardKind::None;
        refreshWindowAndTray();
        if (automatic) effects_.showWindow();
        logInfo("start admission quiet cold-boot retry: device_no_answer elapsed=" + std::to_string(elapsed) + "s");
        scheduleColdBootRetry();
        return;
    }

    const bool zCode = refusal.code == "z_report_required";
    // In this phase a Z report refusal still stops the start, but shows as plain Stopped, without
    // the Z report card or the device flag.
    const bool suppressed = postZOfferPhase == kAwaitingClearConfirmation;
    const bool zBlock = zCode && !suppressed;
    if (!status.jobInProgress)
        status.statusCode = zBlock ? ProcessingStatus::ZReportRequired : ProcessingStatus::Stopped;
    if (zBlock) status.device.zReportRequired = true;
    if (zCode && suppressed) status.device.zReportRequired = false;

    // Once the wait is over the operator reads that the register was not found, in place of the
    // code the admission gave.
    blockReasonCode = quiet == 1 ? std::string("cash_register_not_found") : refusal.code;
    advisoryCardKind = (zCode && suppressed) ? AdvisoryCardKind::None : refusal.advisoryCardKind;
    refreshWindowAndTray();
    const std::u16string text = blockReasonText(blockReasonCode, language(), blockReasonDetail, postZOfferPhase,
                                                core::pathToUtf8(core::recoveryAreaPath(jobStoreRoot())));
    if (automatic || coldBootRetryPending) effects_.showWindow();

    const std::string noticeCode = quiet == 1 ? std::string("cash_register_not_found") : refusal.code;
    // The same code is notified once until another code or a successful arming comes between, so
    // repeated cold-boot retries do not repeat the message.
    if (!noticeCode.empty() && noticeCode != "ok" && noticeCode != lastNotifiedBlockReason) {
        lastNotifiedBlockReason = noticeCode;
        notify(u"start-admission:" + wideText(noticeCode), text, true);
    }
    logInfo("start admission failed: " + blockReasonCode);
    effects_.settingsWindowStatus(false, blockReasonCode, blockReasonDetail);

    if (quiet == 1) {
        scheduleColdBootRetry();
    } else {
        // An open refusal ends the cold-boot attempt; the next automatic start begins again with a
        // fresh time and index.
        coldBootRetryPending = false;
        effects_.stopTimer(ShellTimer::ColdBootRetry);
        coldBootWindowActive = false;
        coldBootRetryIndex = 0;
    }
}

void ShellModel::scheduleColdBootRetry() {
    if (!effects_.windowExists()) return;
    // The index is read before it grows, so the first retry uses the delay for 0. The timer gets
    // at least one second: a delay of 0 becomes 1000 milliseconds.
    const std::int32_t delay = coldBootRetryDelaySeconds(coldBootRetryIndex);
    coldBootRetryIndex += 1;
    coldBootRetryPending = true;
    effects_.startTimer(ShellTimer::ColdBootRetry, std::chrono::milliseconds(std::max(delay, 1) * 1000));
    logInfo("start admission cold-boot retry scheduled in " + std::to_string(delay) + "s");
}

void ShellModel::onColdBootRetryTimer() {
    effects_.stopTimer(ShellTimer::ColdBootRetry);
    // Things may have changed while the timer ran: a start by the operator may be under way or
    // already have armed the bridge, and the retry is then dropped.
    if (coldBootRetryPending && !admissionInProgress && !status.armed) startProcessing(true);
}

void ShellModel::pauseProcessing() {
    cancelPendingHide();
    status.armed = false;
    bridge.setArmed(false);
    if (!status.jobInProgress)
        status.statusCode =
            status.device.zReportRequired ? ProcessingStatus::ZReportRequired : ProcessingStatus::Stopped;
    // "bridge paused" is logged once, from the bridge's Paused event.
    const bool shown = effects_.windowExists() && effects_.isWindowVisible() && !effects_.isWindowMinimised();
    if (shown) {
        effects_.startTimer(ShellTimer::AdvisoryPoll, std::chrono::milliseconds(15000));
    } else {
        effects_.stopTimer(ShellTimer::AdvisoryPoll);
    }
    effects_.settingsWindowBusy(false, false);
    if (shown) startAdvisoryPoll();
    refreshWindowAndTray();
}

void ShellModel::toggleProcessing() {
    // During an admission neither start nor pause is taken; the toggle works again once the result
    // has been handled.
    if (admissionInProgress) return;
    if (!status.armed) {
        startProcessing(false);
    } else {
        pauseProcessing();
    }
}

void ShellModel::logPostZOfferPhase(ZRequirementState zState) {
    // Two moves are possible here: awaiting confirmation becomes confirmed when the register
    // reports Clear, and confirmed returns to Idle when it reports Required. Both tests read the
    // old phase, so one call takes at most one step, and any other state changes and logs nothing.
    PostZOfferPhase next = postZOfferPhase;
    if (postZOfferPhase == kAwaitingClearConfirmation && zState == ZRequirementState::Clear) next = kClearConfirmed;
    if (postZOfferPhase == kClearConfirmed && zState == ZRequirementState::Required) next = PostZOfferPhase::Idle;
    if (next == postZOfferPhase) return;
    postZOfferPhase = next;
    logInfo(std::string("post_taken_z_offer: phase=") + postZPhaseName(next) +
            " suppressed=" + (next == kAwaitingClearConfirmation ? "1" : "0"));
}

void ShellModel::clearZReportRequirement() {
    // Outside this phase the requirement stands. Within it, the card, the reasons, the device flag
    // and the status code are cleared together, since one left behind would still ask the operator
    // for a Z report.
    if (postZOfferPhase != kAwaitingClearConfirmation) return;
    if (advisoryCardKind == AdvisoryCardKind::ZReportRequired) advisoryCardKind = AdvisoryCardKind::None;
    AdvisoryReasonUpdate update;
    update.zReportTaken = true;
    advisoryReasons = updateAdvisoryReasons(std::move(advisoryReasons), update);
    status.device.zReportRequired = false;
    if (status.statusCode == ProcessingStatus::ZReportRequired && !status.jobInProgress)
        status.statusCode = ProcessingStatus::Stopped;
}

}  // namespace zlv::shell
