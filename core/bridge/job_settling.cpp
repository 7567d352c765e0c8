/*
 * Takes one claimed input file from the job store through the device run to its resting place:
 * finalised, moved to the error folder, put back into the input folder, or kept for the operator.
 * processClaimedJob checks the paths before anything is sent, then loops over the processor call
 * while a failure may be repeated, and hands the remaining results to settleJob, which acts on the
 * classified outcome. The armed flag is shared by the settling paths: failures that need attention
 * clear it and publish a pause. Record writes made through the run's callbacks, and the keeping of
 * a job, happen under the shared store lock.
 */
#include "core/bridge/job_settling.h"

#include <utility>

#include "core/config/configured_folders.h"
#include "core/files/output_name.h"
#include "core/files/output_target.h"
#include "core/jobs/result_files.h"
#include "core/jobstore/file_moves.h"
#include "core/jobstore/file_name_rules.h"
#include "core/logs/job_lifecycle_log.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "ui/text_catalog.h"
#include "ui/text_format.h"

namespace zlv::app {

namespace fs = std::filesystem;
using namespace zlv::core;

namespace {

std::string u8(const fs::path& p) { return pathToUtf8(p); }

std::string systemErrorText(std::uint32_t code) { return jobStoreErrorText(code); }

// What a kept job's record may call "no mutation occurred": nothing that may
// change the register was sent, or the register refused the first such
// command and nothing else went out.
bool refusedBeforeAnyMutation(const RealJobResult& result) {
    // Weaker than refusalProvesNothingChanged, which also looks at the refusal code. A result with
    // mutationCommandSent and firstMutationRefused both true passes here; one with a later command
    // refused does not.
    return !result.mutationCommandSent || result.firstMutationRefused;
}

// The failing command of a result, as events carry it.
void copyFailingCommand(BridgeEvent& e, const RealJobResult& result) {
    // Each value is copied together with its flag. A code whose flag is false carries no
    // information, so whoever receives the event has to test the flag before using the number.
    e.failedLegacyCommand = result.failedLegacyCommand;
    e.failedCommandCode = result.failedCommandCode;
    e.hasFailedCommandCode = result.hasFailedCommandCode;
    e.failedDeviceResultCode = result.failedDeviceResultCode;
    e.failedDeviceResultCodeKnown = result.failedDeviceResultCodeKnown;
}


// The settings of one job, its folders resolved against the store root.
AppSettings jobSettings(AppSettings settings, const fs::path& jobStoreRoot) {
    // The archive folder is not resolved here: jobFinalisation does that later, with the input
    // folder as its base. The input folder must therefore have gone through this step first.
    settings.inputFolder = u8(resolveConfiguredPath(settings.inputFolder, jobStoreRoot));
    settings.outputFolder = u8(resolveConfiguredPath(settings.outputFolder, jobStoreRoot));
    settings.errorFolder = u8(resolveConfiguredPath(settings.errorFolder, jobStoreRoot));
    // An empty log folder stays empty instead of being resolved into some path.
    if (!settings.logFolder.empty()) settings.logFolder = u8(resolveConfiguredPath(settings.logFolder, jobStoreRoot));
    return settings;
}

// What finalising a printed job does with its file.
JobFinalisation jobFinalisation(const AppSettings& settings, const std::string& deviceNumber,
                                const std::string& resultJobId) {
    JobFinalisation finalisation;
    finalisation.deviceNumber = deviceNumber;
    finalisation.inputFolder = utf8ToPath(settings.inputFolder);
    finalisation.archive = settings.successInputAction == SuccessInputAction::Archive;
    // The base for a relative archive folder is the input folder, not the store root that the
    // other folders use.
    finalisation.archiveFolder = resolveConfiguredPath(settings.archiveFolder, finalisation.inputFolder);
    finalisation.resultJobId = resultJobId;
    return finalisation;
}

// Where the result file goes: the stem, perhaps a time stamp, the extension;
// with unique names the first free "_NNN" variant when the plain one exists.
JobOutputs jobOutputs(const AppSettings& settings, const std::string& inputName, const Clock& clock) {
    JobOutputs outputs;
    outputs.name.inputFileName = inputName;
    outputs.name.outputFolder = utf8ToPath(settings.outputFolder);
    outputs.name.outputExtension = settings.outputExtension;
    outputs.name.appendDateTimeToOutput = settings.appendDateTimeToOutput;
    outputs.name.outputDateTimeFormat = settings.outputDateTimeFormat;
    // The address is stored, not a copy, so the clock has to outlive the JobOutputs value.
    outputs.name.clock = &clock;
    const std::string& mode = settings.outFileMode;
    // Unique names are what remains when no listed mode matches. The comparison is exact, so
    // "replace" overwrites, while "Replace", an empty string or an unknown word all lead to a free
    // "_NNN" name.
    outputs.uniqueNames = !(mode == "replace" || mode == "append" || mode == "none");
    outputs.errorFolder = errorFolderPath(settings.errorFolder, utf8ToPath(settings.inputFolder));
    return outputs;
}

// Why the result file could not be written at outputPath, found before the
// job runs: a name or path too long for the file system, or (when the mode
// writes there whatever lies there) something that is not a regular file.
std::string resultPathProblem(const AppSettings& settings, const fs::path& outputPath) {
    // The length test comes first and also applies to mode "none"; the test for a non-file entry
    // is skipped in that mode.
    if (std::string reason = pathLengthReason(outputPath); !reason.empty()) return reason;
    if (settings.outFileMode == "none") return {};
    return nonFileEntryReason(outputPath);
}

// Whether the register may have been changed, as a kept job's record says it.
MutationSafety mutationSafetyOf(const JobOutcome& outcome, const RealJobResult& result) {
    // Starts from the category rather than the action, because jobs with the same action can
    // differ in what is known about the register. A connection failure with no changing command
    // sent gives NoMutationOccurred; the same category after a command that went out and was not
    // refused gives MutationMayHaveStarted.
    switch (outcome.category) {
        case JobOutcomeCategory::InvalidInput:
        case JobOutcomeCategory::ConnectionBeforeMutation:
        case JobOutcomeCategory::DeviceErrorBeforeMutation:
        case JobOutcomeCategory::RegisterBlock:
        case JobOutcomeCategory::RejectedBeforeMutation:
            // Nothing was printed only when the register refused the job's
            // first fiscal command, or nothing fiscal was sent at all.
            return refusedBeforeAnyMutation(result) ? MutationSafety::NoMutationOccurred
                                                    : MutationSafety::MutationMayHaveStarted;
        case JobOutcomeCategory::FailedAfterPossibleOpen:
            // The register refused the job's first fiscal command with a
            // code (a Z report, or 48 on a wrong password) and nothing else
            // went out: nothing changed.
            return refusalProvesNothingChanged(result) ? MutationSafety::NoMutationOccurred
                                                       : MutationSafety::MutationMayHaveStarted;
        // Without an error code there is no proof that the register left things as they were, so
        // the cautious answer is given without looking at the result's flags.
        case JobOutcomeCategory::RefusedWithoutErrorCode: return MutationSafety::MutationMayHaveStarted;
        case JobOutcomeCategory::AmbiguousAfterMutation:
        case JobOutcomeCategory::DeviceStillWorking: return MutationSafety::AmbiguousAfterLaterMutation;
        // A failure the outcome does not explain (after a fiscal command it
        // keeps the job): nothing shows what the register did.
        case JobOutcomeCategory::OtherFailure:
        case JobOutcomeCategory::Success: return MutationSafety::Unknown;
    }
    // Reached only by a value outside the enumeration, since each named category returns above.
    return MutationSafety::Unknown;
}

}  // namespace

// Builds one line from a translated sentence and untranslated key=value fields. An empty folder
// selects the general sentence; otherwise the folder replaces the %1 of the other one. Callers
// therefore pass an empty folder when the folder itself is not what failed.
std::string formatClaimMoveLogLine(const AppSettings& settings, const fs::path& folder, const fs::path& claimPath,
                                   const fs::path& targetPath, const std::string& errorText) {
    const std::u16string text = folder.empty() ? zlv::ui::uiText(574, settings.uiLanguage)
                                               : zlv::ui::replaceFirstPercent1(
                                                     zlv::ui::uiText(509, settings.uiLanguage), utf8ToWide(u8(folder)));
    return wideToUtf8(text) + " claimPath=" + u8(claimPath) + " targetPath=" + u8(targetPath) + " error=" + errorText;
}

// The bundle is passed by value, but a mutex cannot be copied, so storeLock_ refers to the owner's
// lock. That owner has to outlive this object, as do the objects behind the other references.
JobSettling::JobSettling(WaitableClock& clock, const BridgePublisher& events, BridgeSnapshot& snapshot,
                         JobSettlingState state, JobSettlingHost& host)
    : clock_(clock),
      events_(events),
      snapshot_(snapshot),
      host_(host),
      storeLock_(state.storeLock),
      pendingPromotions_(state.pendingPromotions),
      armed_(state.armed),
      stopRequested_(state.stopRequested),
      recoveryWritten_(state.recoveryWritten),
      openReceiptNoticePublished_(state.openReceiptNoticePublished),
      jobRunsBegun_(state.jobRunsBegun),
      receiptStateProof_(state.receiptStateProof),
      unreadState_(state.unreadState) {}

bool JobSettling::run(const fs::path& claimPath, const std::string& inputName, bool armOnSuccess) {
    // The payload is announced as active before any work on it and stays so through all retries
    // and waits.
    snapshot_.setActivePayload(claimPath);
    // A destructor does the clearing, so each return path of processClaimedJob, and an exception
    // passing through, ends with an empty active payload.
    struct ClearActive {
        BridgeSnapshot& snapshot;
        ~ClearActive() { snapshot.setActivePayload(fs::path()); }
    } clearActive{snapshot_};
    return processClaimedJob(claimPath, inputName, armOnSuccess);
}

bool JobSettling::processClaimedJob(const fs::path& claimPath, const std::string& inputName, bool armOnSuccess) {
    // The configuration is fetched once for the whole job. Retries can last for minutes, and the
    // result, error and put-back folders must stay the ones the job started with.
    BridgeSnapshot::Configured s = snapshot_.configured();
    const AppSettings settings = jobSettings(s.settings, s.jobStoreRoot);

    JobStore store = host_.jobStore(resolveJobStoreRoot(s.jobStoreRoot, utf8ToPath(settings.inputFolder)));
    // The job is not const: the record callbacks below and keepForOperator are handed this same
    // object, so later steps work on what earlier ones left in it.
    StoredJob job = store.open(claimPath, inputName);
    // A kept job run again writes its record in recovery and leaves from
    // there; a job claimed from the input folder writes there only when it
    // is kept (keepForOperator says so itself).
    const bool inWork = !job.folder.empty() && normalizePathForComparison(job.folder.parent_path()) ==
                                                   normalizePathForComparison(workAreaPath(store.root()));
    // A job without a folder of its own also counts as outside the work area, so the flag is set
    // for it too. This happens before the first early return, so a job that is refused straight
    // away has already been noted.
    if (!inWork) recoveryWritten_ = true;
    // The refusals from here to the start of the run send nothing to the register. They pass an
    // empty RealJobResult, since there was no run to describe, publish no JobStarted, leave
    // jobRunsBegun_ alone and return true.
    if (s.processor == nullptr) {
        moveSourceToError(store, job, RealJobFinalStatus::ExecutionFailed, "job processor not configured", settings,
                          RealJobResult{});
        return true;
    }
    // The result path is settled once, before anything is sent. The request built below keeps it,
    // so a repeated attempt writes to the same name instead of looking for another free one.
    const fs::path outputPath = store.prepareOutputs(jobOutputs(settings, inputName, clock_));
    const std::string outputName = u8(outputPath.filename());
    // Both halves are needed. With output folder D:\out and a path D:\out\sub\a.txt, the last part
    // a.txt is a plain name, yet the parent D:\out\sub differs from the output folder and the job
    // is refused.
    if (!isPlainFileName(outputName) ||
        !pathsEqualIgnoringCase(outputPath.parent_path(), utf8ToPath(settings.outputFolder))) {
        // Nothing was sent: a result that would land outside the output
        // folder is never written after a printed receipt.
        moveSourceToError(store, job, RealJobFinalStatus::ExecutionFailed,
                          "result file name is not a single file name in the output folder: " + u8(outputPath),
                          settings, RealJobResult{});
        return true;
    }
    if (const std::string reason = resultPathProblem(settings, outputPath); !reason.empty()) {
        // Waiting cannot cure it: refused with nothing sent, and the next job
        // runs.
        moveSourceToError(store, job, RealJobFinalStatus::ExecutionFailed,
                          "the result file cannot be written (nothing was sent): " + reason + ": " + u8(outputPath),
                          settings, RealJobResult{});
        return true;
    }

    // Counted ahead of the loop: a job that needs four attempts is one run, with one JobStarted
    // event.
    ++jobRunsBegun_;
    {
        BridgeEvent started = makeEvent(BridgeEventKind::JobStarted, inputName);
        started.path = outputName;
        publish(started);
    }

    RealJobRequest request = jobRequest(job, settings, outputPath);
    // A job without a folder has no record to update, so both callbacks stay unset. When set, they
    // capture locals of this function by reference and must not be called after it returns.
    if (!job.folder.empty()) {
        // One record write before anything may print: from here on the
        // record says the job may have printed.
        request.beforeFiscalCommands = [&](const std::string& deviceNumber, std::string& error) {
            // The lock is held for the record write alone, not for the device run. keepForOperator
            // takes the same lock, so these writes cannot overlap.
            std::lock_guard<std::mutex> lock(storeLock_);
            return store.markAboutToSend(job, deviceNumber, error);
        };
        // The close the register proved is on disk before the answer.
        request.beforeSuccessAnswer = [&](const std::string& deviceNumber, std::string& error) {
            std::lock_guard<std::mutex> lock(storeLock_);
            // The result does not exist yet at this moment, so its job id is left empty;
            // finalizeSuccess builds the same description again with the id filled in.
            return store.confirmBeforeAnswer(job, jobFinalisation(settings, deviceNumber, {}), error);
        };
    }

    // One counter serves both kinds of retry, a blocked result file and a failed connection, so
    // the waits go on growing when a job meets one after the other.
    PreMutationRetries retries;
    auto retry = [&](const RealJobResult& result) { return retryBeforeMutation(retries, inputName, result); };

    for (;;) {
        // A claimed job runs once even when a stop was asked meanwhile (it
        // would else be left in the store, unfinished); only its retries
        // end, and nothing was sent: the job goes back to the input folder.
        if (stopRequested_ && retries.attempts > 0) return putBackUnsent(store, job, settings);
        // Belongs with noteDocumentState after the run: each attempt prepares the request anew and
        // then reports what it learned about the register's open document. Moving this out of the
        // loop would leave repeated attempts with the first attempt's preparation.
        receiptStateProof_.prepare(request);
        const RealJobResult result = s.processor->process(request);
        noteDocumentState(result);
        // This test and the next two take their endings out before classification, so settleJob
        // does not have to deal with an open document, an unwritten record or a refusal.
        if (result.stoppedForOpenDocument) return stopForOpenDocument(store, job, settings, result, outputPath);
        if (result.stoppedBeforeFiscalCommands) {
            // Nothing fiscal was sent: the job stays claimed in the store and
            // the bridge waits until the store can take records again.
            const std::string text =
                "job record could not be written before the first fiscal command; "
                "nothing was sent and the job stays in the job store: " +
                result.message;
            // The job is neither put back nor moved to the error folder. Both events carry its
            // store folder, which is where the payload is still to be found.
            publish(makeEvent(BridgeEventKind::JobStoreBlocked, inputName, text, u8(job.folder)));
            publishPaused(inputName, "job_store_unavailable", u8(job.folder));
            armed_ = false;
            return false;
        }
        // Unlike a retry that was given up, a refusal also disarms the bridge, even when the file
        // goes back without trouble.
        if (result.finalStatus == RealJobFinalStatus::Refused) {
            refuseJob(store, job, settings, result);
            return false;
        }
        // A retry can be granted here or by the classified outcome further down; both go through
        // the same lambda and counter. When it answers false the wait was ended early, and the
        // unsent job goes back to the input folder.
        if (canRetryBeforeMutation(result)) {
            if (retry(result)) continue;
            return putBackUnsent(store, job, settings);
        }
        const JobOutcome outcome = classifyJobOutcome(result);
        if (outcome.action == JobOutcomeAction::RetryBeforeMutation) {
            if (retry(result)) continue;
            return putBackUnsent(store, job, settings);
        }
        // Only the connection branch of retryBeforeMutation sets announced. A job that merely
        // waited for its earlier result file therefore succeeds without claiming that a connection
        // recovered.
        if (outcome.action == JobOutcomeAction::Finalize && retries.announced) {
            publish(makeEvent(BridgeEventKind::ConnectionRecovered, inputName,
                              "device connection recovered before mutation"));
        }
        return settleJob(store, job, settings, result, outcome, outputPath, armOnSuccess);
    }
}

// Waits before the next attempt and returns true when that attempt may run. The wait comes from
// the number of completed waits: attempts 0, 1, 2 and 3 give 5000, 15000, 30000 and 60000 ms. A
// wait cut short returns false and leaves the counter as it was.
bool JobSettling::retryBeforeMutation(PreMutationRetries& retries, const std::string& inputName,
                                      const RealJobResult& result) {
    if (result.resultFileBlocked) {
        // Not the connection: the earlier result file; said once.
        if (!retries.resultFileAnnounced) {
            // Set before publishing and kept for the whole job, so later rounds wait silently;
            // this branch sends no PreMutationRetry events either.
            retries.resultFileAnnounced = true;
            publish(makeEvent(BridgeEventKind::ResultFileBlocked, inputName, result.message, result.outputPath));
        }
        const std::int32_t waitSeconds = preMutationRetryWaitSeconds(retries.attempts);
        if (!host_.waitBeforeRetry(static_cast<std::int64_t>(waitSeconds) * 1000)) return false;
        ++retries.attempts;
        return true;
    }
    // The failure itself is announced once per job, while each round adds its own PreMutationRetry
    // event below.
    if (!retries.announced) {
        retries.announced = true;
        publish(makeEvent(
            BridgeEventKind::PreMutationConnectionFailed, inputName,
            result.message.empty() ? std::string("device communication failed before mutation") : result.message));
    }
    const std::int32_t waitSeconds = preMutationRetryWaitSeconds(retries.attempts);
    BridgeEvent e =
        makeEvent(BridgeEventKind::PreMutationRetry, inputName, preMutationRetryLine(result, retries.attempts));
    // The counter starts at 0 and the event counts from 1: the first failure shows attempt 1 with
    // a 5 second wait.
    e.attempt = static_cast<std::int32_t>(retries.attempts + 1);
    publish(e);
    // The event is already out when the wait begins, so an announced attempt may not take place if
    // the wait is cut short.
    if (!host_.waitBeforeRetry(static_cast<std::int64_t>(waitSeconds) * 1000)) return false;
    ++retries.attempts;
    return true;
}

// Runs after each attempt, whatever its result, and before any branch can return. The proof object
// gets the result as it is; unreadState_ hears of success only when the state was read and is
// something other than Unread, which lets a later failed read be announced again.
void JobSettling::noteDocumentState(const RealJobResult& result) {
    receiptStateProof_.note(result);
    if (result.documentStateRead && result.documentState != RegisterDocumentState::Unread) {
        unreadState_.readSucceeded();
    }
}

// A clean return to the input folder leaves armed_ unchanged, so the bridge can go on; only a
// failed or half-finished return disarms it. The answer is false either way.
bool JobSettling::putBackUnsent(JobStore& store, const StoredJob& job, const AppSettings& settings) {
    const JobPutBackResult back = store.putBack(job, utf8ToPath(settings.inputFolder));
    if (back.restored && back.cleanedUp) return false;
    return putBackFailed(job, back);
}

// Disposes of the current file first, then deals with the register's state. A refused service
// command ends in the error folder; any other job goes back to the input folder, and if that fails
// nothing more is said about the document.
bool JobSettling::stopForOpenDocument(JobStore& store, StoredJob& job, const AppSettings& settings,
                                      const RealJobResult& result, const fs::path& outputPath) {
    const std::string inputName = job.inputName;
    if (result.serviceCommandRefused) {
        // Refused with its result file: the job is done with.
        BridgeEvent e = makeEvent(BridgeEventKind::JobFinished, inputName, result.message, u8(outputPath.filename()));
        e.jobId = job.jobId;
        e.finalStatus = result.finalStatus;
        e.deviceNumber = result.outDeviceNumber;
        e.deviceModel = result.model;
        publish(e);
        publish(makeEvent(BridgeEventKind::JobFailed, inputName, result.message));
        // No outcome is passed, so the error folder entry is made without a reason code or a
        // mutation safety.
        moveSourceToError(store, job, result.finalStatus, result.message, settings, result);
    } else {
        const JobPutBackResult back = store.putBack(job, utf8ToPath(settings.inputFolder));
        if (!back.restored || !back.cleanedUp) return putBackFailed(job, back);
    }
    // An unread state does not disarm the bridge here, in contrast to an open document below.
    if (result.documentState == RegisterDocumentState::Unread) {
        // Read again at a later pass, after the waits of a connection
        // retry; said once until a read succeeds.
        if (unreadState_.unread(inputName, clock_.steadyNow())) {
            // An answer that proved no state came over a working link.
            publish(makeEvent(
                result.documentStateAnswered ? BridgeEventKind::ReceiptStateUnread
                                             : BridgeEventKind::PreMutationConnectionFailed,
                inputName,
                result.message + "; " + inputName +
                    (result.serviceCommandRefused ? std::string(" is refused")
                                                  : std::string(" waits in the input folder until a read shows no open "
                                                                "document"))));
        }
        return false;
    }
    // An open document: new jobs wait in the input folder like behind a
    // kept job's open receipt, until the operator arms again and a read
    // shows it closed.
    armed_ = false;
    // Looks for a kept job that explains the open document. If one is found, the events name that
    // job and not the one just stopped, since it is the one the operator has to settle.
    std::string holder;
    {
        const fs::path storeRoot = resolveJobStoreRoot(snapshot_.jobStoreRoot(), utf8ToPath(settings.inputFolder));
        for (const JobStoreRecord& r : host_.keptRecords(storeRoot)) {
            // The verdict is given as ReceiptOpen because this point is reached only with a state
            // that was read. The device number limits the match to this register, and the first
            // matching record ends the search.
            if (classifyForDevice(r, result.outDeviceNumber, PreservedReceiptVerdict::ReceiptOpen).openReceiptHere) {
                holder = r.originalInputName;
                break;
            }
        }
    }
    if (!holder.empty()) {
        // Remembers that the operator was told about the open receipt; finalizeSuccess clears it,
        // so a new one can be reported after a successful job.
        openReceiptNoticePublished_ = true;
        publish(makeEvent(BridgeEventKind::NeedsOperator, holder, "open_receipt"));
        publishPaused(holder, "open receipt on this ECC blocks new claims");
        return false;
    }
    // The text says "non-fiscal" only for NonFiscalOpen; any other state that gets here is worded
    // as fiscal.
    publishPaused(inputName,
                  "Register " + result.outDeviceNumber + " has an open " +
                      (result.documentState == RegisterDocumentState::NonFiscalOpen ? "non-fiscal" : "fiscal") +
                      " receipt that no kept job accounts for; new jobs wait in the input folder "
                      "until it is closed");
    return false;
}

// Covers two situations with different places to look. If the file was restored, only the job's
// store folder is left over and the pause points there. If not, the payload is still in the store:
// the cleanup event names the intended target and the pause names the payload. It returns false so
// that callers can pass the answer straight on.
bool JobSettling::putBackFailed(const StoredJob& job, const JobPutBackResult& back) {
    armed_ = false;
    if (back.restored) {
        publishPaused(
            job.inputName,
            "input restored before the first fiscal command, but internal job cleanup failed: " + back.cleanupError,
            u8(job.folder));
        return false;
    }
    const std::string text =
        "nothing was sent, but the job could not be put back into the input folder; claimed payload preserved: " +
        back.reason;
    publish(makeEvent(BridgeEventKind::CleanupIncomplete, job.inputName, text, u8(back.target)));
    publishPaused(job.inputName, text, u8(job.payload));
    return false;
}

RealJobRequest JobSettling::jobRequest(const StoredJob& job, const AppSettings& settings,
                                       const fs::path& outputPath) const {
    RealJobRequest request;
    request.jobId = job.jobId;
    request.origin = kRealJobOriginFolderBridge;
    // Both paths point at the payload in the store, since the file has already left the input
    // folder. The name the file arrived with travels separately in originalInputName.
    request.claimPath = u8(job.payload);
    request.inputPath = u8(job.payload);
    request.originalInputName = job.inputName;
    request.outputPath = u8(outputPath);
    request.configFile = "gui-folder-bridge";
    // Only the AppConfig part of the settings goes into the request, which is why the two logging
    // choices are set separately below.
    request.settings = static_cast<const AppConfig&>(settings);
    request.logMode = settings.logMode;
    request.includeInpContentInLogs = settings.includeInpContentInLogs;
    // These four are set for each folder job without a question to the operator, so passing this
    // request to the processor is the go-ahead for real fiscal commands.
    request.confirmRealFiscalReceipt = true;
    request.understandsFiscalReceipt = true;
    request.executeRealAction = true;
    request.confirmed = true;
    return request;
}

// Returns whether the bridge is still armed after a job that was finalised or moved to the error
// folder, and false for one that is kept or whose finalisation failed.
bool JobSettling::settleJob(JobStore& store, StoredJob& job, const AppSettings& settings, const RealJobResult& result,
                            const JobOutcome& outcome, const fs::path& outputPath, bool armOnSuccess) {
    const std::string& inputName = job.inputName;
    // Used for jobs that are over. A kept job gets NeedsOperator from keepForOperator instead, so
    // it does not appear as finished while it still waits.
    auto finished = [&](bool withFailure) {
        BridgeEvent e = makeEvent(BridgeEventKind::JobFinished, inputName, result.message, u8(outputPath.filename()));
        e.jobId = job.jobId;
        e.finalStatus = result.finalStatus;
        e.cashOperation = result.cashOperation;
        e.deviceNumber = result.outDeviceNumber;
        e.deviceModel = result.model;
        e.warnings = result.advertisingWarnings;
        if (withFailure) copyFailingCommand(e, result);
        publish(e);
    };
    switch (outcome.action) {
        // The loop in processClaimedJob deals with retries before calling this method, so the case
        // moves nothing and publishes nothing.
        case JobOutcomeAction::RetryBeforeMutation: return false;
        case JobOutcomeAction::Finalize: {
            finished(false);
            const bool ok = finalizeSuccess(store, job, outputPath, settings, result);
            // Arming waits for complete finalisation. A failed step has already cleared armed_ and
            // published a pause, and setting it again here would undo that.
            if (ok && armOnSuccess) {
                armed_ = true;
                publish(makeEvent(BridgeEventKind::Armed, inputName));
            }
            return ok ? armed_.load() : false;
        }
        case JobOutcomeAction::WaitForRegisterBlock:
        case JobOutcomeAction::WaitForOperator:
            keepForOperator(store, job, settings, result, outcome, outputPath);
            return false;
        case JobOutcomeAction::ErrorFolder:
        case JobOutcomeAction::InvalidInput:
            finished(true);
            // JobFailed is for input that was wrong in itself. Other failures are told through
            // JobFinished, with the failing command, and MovedToError.
            if (outcome.action == JobOutcomeAction::InvalidInput ||
                result.finalStatus == RealJobFinalStatus::ValidationFailed) {
                publish(makeEvent(BridgeEventKind::JobFailed, inputName, result.message));
            }
            // The outcome goes along, so its code and the derived mutation safety are stored with
            // the file.
            moveSourceToError(store, job, result.finalStatus, result.message, settings, result, &outcome);
            // Read after the move, because a move that went wrong clears it; a clean one leaves
            // the bridge ready for the next job.
            return armed_;
    }
    return false;
}


// Gathers what the operator will need to settle the job, has the store keep it, and then stops the
// bridge whether or not the keeping worked. A written result file is marked for removal except in
// append mode, where the same file may hold results of earlier jobs.
void JobSettling::keepForOperator(JobStore& store, StoredJob& job, const AppSettings& settings,
                                  const RealJobResult& result, const JobOutcome& outcome, const fs::path& outputPath) {
    const std::string& inputName = job.inputName;
    JobKeeping keeping;
    keeping.reasonCode = outcome.code;
    keeping.mutationSafety = mutationSafetyOf(outcome, result);
    keeping.inputFolder = settings.inputFolder;
    keeping.resultJobId = result.jobId;
    keeping.slipNumber = result.slipNumber;
    keeping.zReportNumber = result.zReportNumber;
    keeping.intendedPaymentCode = result.firstPaymentCode;
    keeping.intendedPaymentCombined = result.multiplePayments;
    // An unknown device code leaves the field at its default instead of recording a number that
    // was never received; the command code below is treated the same way.
    if (result.failedDeviceResultCodeKnown) keeping.deviceResultCode = result.failedDeviceResultCode;
    if (result.hasFailedCommandCode) keeping.commandCode = static_cast<std::int32_t>(result.failedCommandCode);
    keeping.expectedEcc = result.outDeviceNumber;
    // A job that waits leaves no final result file behind.
    if (result.outputWritten && isNotAppendMode(resolveOutFileMode(settings))) keeping.resultFileToRemove = outputPath;
    JobKeepResult kept;
    {
        std::lock_guard<std::mutex> lock(storeLock_);
        // Set ahead of the store call and under the same lock, so even an attempt that fails
        // halfway counts as having touched recovery.
        recoveryWritten_ = true;
        kept = store.keepForOperator(job, keeping, pendingPromotions_);
    }
    if (!kept.sidecarCleared) {
        publish(makeEvent(BridgeEventKind::CleanupIncomplete, inputName,
                          "preserved-job sidecar cleanup failed; bridge remains stopped: " + kept.sidecarError));
    }
    // Published even if the store could not keep the job, because the operator has to act in
    // either case.
    BridgeEvent needs = makeEvent(BridgeEventKind::NeedsOperator, inputName, outcome.code);
    needs.jobId = job.jobId;
    needs.finalStatus = result.finalStatus;
    needs.deviceNumber = result.outDeviceNumber;
    needs.deviceModel = result.model;
    copyFailingCommand(needs, result);
    publish(needs);
    armed_ = false;
    publishPaused(inputName, "waiting for operator action: " + outcome.code);
    // Comes on top of the events above: the pause says why the job waits, and this one names the
    // path at which keeping it failed.
    if (!kept.kept) events_.publishStoreBlocked(kept.error, u8(kept.blockedPath), inputName);
}

// Puts a refused job back and disarms the bridge in all three endings: restored and tidied,
// restored with leftovers in the store, or not restored. Since the file lies in the input folder
// again, an armed bridge could claim it and meet the same refusal.
void JobSettling::refuseJob(JobStore& store, const StoredJob& job, const AppSettings& settings,
                            const RealJobResult& result) {
    const std::string& inputName = job.inputName;
    const JobPutBackResult back = store.putBack(job, utf8ToPath(settings.inputFolder));
    armed_ = false;
    if (back.restored) {
        if (!back.cleanedUp) {
            publishPaused(
                inputName,
                "input restored after pre-mutation refusal, but internal job cleanup failed: " + back.cleanupError,
                u8(job.folder));
            return;
        }
        publishPaused(inputName, result.message);
        return;
    }
    const std::string text = "pre-mutation refusal: input restore failed; claimed payload preserved: " + back.reason;
    publish(makeEvent(BridgeEventKind::CleanupIncomplete, inputName, text, u8(back.target)));
    publishPaused(inputName, text, u8(job.payload));
}

// ---- Finalisation ------------------------------------------------------------------

void JobSettling::reportDispositionFailure(const std::string& inputName, const AppSettings& settings,
                                           const fs::path& claimPath, const fs::path& folder, const fs::path& target,
                                           std::uint32_t errorCode) {
    // For a source file that could not be archived or deleted after a successful run. The system
    // error number is turned into words here, and all the paths are inside the text, so the events
    // carry no separate path.
    const std::string text = formatClaimMoveLogLine(settings, folder, claimPath, target, systemErrorText(errorCode));
    publish(makeEvent(BridgeEventKind::CleanupIncomplete, inputName, text));
    publishPaused(inputName, text);
    armed_ = false;
}

void JobSettling::reportFinalizationFailure(const std::string& inputName, const fs::path& path,
                                            const std::string& text) {
    // For the remaining finalisation steps. The prefix makes clear that the job itself succeeded
    // and only the work after it is unfinished; both events carry the path concerned.
    const std::string message = "successful job finalization incomplete; bridge paused: " + text;
    publish(makeEvent(BridgeEventKind::CleanupIncomplete, inputName, message, u8(path)));
    publishPaused(inputName, message, u8(path));
    armed_ = false;
}

// Has the store finish a successful job and translates the step at which it stopped into events.
// Each failing step returns false with the bridge disarmed, and SourceArchived or SourceDeleted is
// published only after the last step, so that event means nothing was left undone.
bool JobSettling::finalizeSuccess(JobStore& store, const StoredJob& job, const fs::path& outputPath,
                                  const AppSettings& settings, const RealJobResult& result) {
    const std::string& inputName = job.inputName;
    openReceiptNoticePublished_ = false;
    publish(makeEvent(BridgeEventKind::FinalizingSuccess, inputName, {}, u8(outputPath.filename())));

    // The device number and job id come from this result, while the archive choice and folders
    // come from the settings held since the job began.
    const JobFinalisation finalisation = jobFinalisation(settings, result.outDeviceNumber, result.jobId);
    const JobFinaliseResult done = store.finalise(job, finalisation);
    switch (done.failedAt) {
        case JobFinaliseStep::Done: break;
        case JobFinaliseStep::RecordWrite:
            reportFinalizationFailure(
                inputName, done.path,
                "failed to persist " + std::string(kStageFiscalConfirmed) + " stage: " + done.error);
            return false;
        case JobFinaliseStep::WaitingSidecar:
            reportFinalizationFailure(inputName, done.path, "failed to clear legacy waiting-job state: " + done.error);
            return false;
        case JobFinaliseStep::ArchiveFolder:
        case JobFinaliseStep::Delete:
            // The folder is passed on here, so the line uses the sentence that names it.
            reportDispositionFailure(inputName, settings, job.payload, done.folder, done.target, done.errorCode);
            return false;
        case JobFinaliseStep::ArchiveMove:
            // The folder is there: what failed is the file's move.
            reportDispositionFailure(inputName, settings, job.payload, fs::path(), done.target, done.errorCode);
            return false;
        case JobFinaliseStep::WorkCleanup:
            reportFinalizationFailure(inputName, done.path, "internal work cleanup failed: " + done.error);
            return false;
        case JobFinaliseStep::RecoveryCleanup:
            reportFinalizationFailure(inputName, done.path, "internal recovery cleanup failed: " + done.error);
            return false;
    }
    // The source file has already been archived or deleted at this point. A missing log record
    // still pauses the bridge, because in Full mode the log is expected to account for each file.
    if (settings.logMode == LogMode::Full) {
        // The destination is filled in for an archived file; a deleted one is recorded with an
        // empty path.
        const bool written = appendFileDispositionRecord(
            settings, result.jobId, finalisation.archive ? FileDisposition::Archived : FileDisposition::Deleted,
            finalisation.archive ? u8(done.archivedTo) : std::string(), inputName, clock_);
        if (!written) {
            reportFinalizationFailure(inputName, utf8ToPath(settings.logFolder),
                                      "Full lifecycle file-disposition record could not be appended");
            return false;
        }
    }
    publish(
        makeEvent(finalisation.archive ? BridgeEventKind::SourceArchived : BridgeEventKind::SourceDeleted, inputName));
    return true;
}

// Moves the payload to the error folder and reports the first thing that went wrong: not moved,
// moved with leftovers, or moved but not logged in Full mode. Each of these publishes
// CleanupIncomplete and a pause and disarms the bridge. Only a move with no such trouble publishes
// MovedToError, and it leaves armed_ alone.
void JobSettling::moveSourceToError(JobStore& store, const StoredJob& job, RealJobFinalStatus finalStatus,
                                    const std::string& message, const AppSettings& settings,
                                    const RealJobResult& result, const JobOutcome* outcome) {
    const std::string& inputName = job.inputName;
    const fs::path errorFolder = errorFolderPath(settings.errorFolder, utf8ToPath(settings.inputFolder));
    // With no outcome, as for a job turned away before its run, the store gets no reason code and
    // no mutation safety; with one, both are handed over.
    const JobCleanupResult cleanup = outcome == nullptr
                                         ? store.moveToError(job, errorFolder, settings.inputFolder, result.jobId)
                                         : store.moveToError(job, errorFolder, settings.inputFolder, result.jobId,
                                                             outcome->code, mutationSafetyOf(*outcome, result));
    if (!cleanup.moved) {
        // The move's own reason; the folder is named only when it is not there.
        const fs::path folder = cleanup.destinationFolderMissing ? errorFolder : fs::path();
        const std::string text =
            formatClaimMoveLogLine(settings, folder, job.payload, cleanup.destinationPath,
                                   cleanup.message.empty() ? "claim move failed" : cleanup.message);
        publish(makeEvent(BridgeEventKind::CleanupIncomplete, inputName, text));
        publishPaused(inputName, text);
        armed_ = false;
        return;
    }
    // The file has arrived in the error folder, so the event points to its new place; what remains
    // is the job's own data in the store.
    if (!cleanup.complete) {
        std::string text = "source moved to Error but internal cleanup is incomplete; bridge paused";
        if (!cleanup.message.empty()) text += ": " + cleanup.message;
        publish(makeEvent(BridgeEventKind::CleanupIncomplete, inputName, text, u8(cleanup.destinationPath)));
        publishPaused(inputName, text);
        armed_ = false;
        return;
    }
    // The append is the second operand, so it runs only in Full mode; in other modes nothing is
    // written and the condition is false.
    if (settings.logMode == LogMode::Full &&
        !appendFileDispositionRecord(settings, result.jobId, FileDisposition::MovedToError, u8(cleanup.destinationPath),
                                     inputName, clock_)) {
        const std::string text =
            "source moved to Error but Full lifecycle disposition record could not be appended; bridge paused";
        publish(makeEvent(BridgeEventKind::CleanupIncomplete, inputName, text, u8(cleanup.destinationPath)));
        publishPaused(inputName, text);
        armed_ = false;
        return;
    }
    // The status and message are the caller's, not the result's: for a missing processor they are
    // ExecutionFailed and "job processor not configured", although the result passed in is empty.
    BridgeEvent moved = makeEvent(BridgeEventKind::MovedToError, inputName, message);
    moved.finalStatus = finalStatus;
    publish(moved);
}

}  // namespace zlv::app
