// The exit guard and the automatic resolution of preserved jobs.

#include "core/shell/shell_model.h"
#include "core/jobstore/job_road.h"
#include "core/jobstore/job_store.h"
#include "core/jobstore/job_store_recovery.h"
#include "core/shell/operator_actions.h"
#include "core/shell/shell_text.h"
#include "core/util/path.h"
#include "ui/text_catalog.h"
#include "ui/text_format.h"

namespace zlv::shell {

namespace {
// Ids in the UI text catalog. kTextExit serves both as a box title and as the label of the
// confirming button.
constexpr ui::UiTextId kTextExit = 79;
constexpr ui::UiTextId kTextExitStopsProcessing = 80;
constexpr ui::UiTextId kTextReceiptPrinting = 81;
constexpr ui::UiTextId kTextWaitForJob = 82;
constexpr ui::UiTextId kTextExitNow = 83;
constexpr ui::UiTextId kTextCancel = 36;
constexpr ui::UiTextId kTextCannotExit = 84;
constexpr ui::UiTextId kTextOpenReceiptSlip = 85;
constexpr ui::UiTextId kTextOpenReceipt = 86;
constexpr ui::UiTextId kTextExitKeepingJob = 87;
constexpr ui::UiTextId kTextJobPreserved = 88;
constexpr ui::UiTextId kTextJobStoreWrite = 252;
constexpr ui::UiTextId kTextCouldNotMove = 574;
constexpr ui::UiTextId kTextUnfinishedJob = 575;
constexpr ui::UiTextId kTextCheckReceipt = 576;
}  // namespace

// Offers to wait, to exit at once or to cancel. Here the Yes code means leaving while the receipt
// prints.
ui::MessageBoxSpec makeJobInProgressExitBox(std::string_view language) {
    ui::MessageBoxSpec spec;
    spec.title = ui::uiText(kTextExit, language);
    spec.text = ui::uiText(kTextReceiptPrinting, language);
    spec.buttons = {{ui::uiText(kTextWaitForJob, language), kExitWaitForJob, true, false},
                    {ui::uiText(kTextExitNow, language), ui::kMessageBoxYes, false, false},
                    {ui::uiText(kTextCancel, language), ui::kMessageBoxCancel, false, true}};
    return spec;
}

// Here the Yes code means checking the receipt and staying; leaving has its own code,
// kExitKeepingJob. The answers of this box and the job-in-progress box must therefore not be
// handled by shared code.
ui::MessageBoxSpec makeUnfinishedJobExitBox(std::string_view language) {
    ui::MessageBoxSpec spec;
    spec.title = ui::uiText(kTextUnfinishedJob, language);
    spec.text = ui::uiText(kTextJobPreserved, language);
    spec.buttons = {{ui::uiText(kTextCheckReceipt, language), ui::kMessageBoxYes, true, false},
                    {ui::uiText(kTextExitKeepingJob, language), kExitKeepingJob, false, false},
                    {ui::uiText(kTextCancel, language), ui::kMessageBoxCancel, false, true}};
    return spec;
}

// First match wins: a Windows shutdown, a receipt of this register that may
// still be open, a running job, armed processing, then an unfinished job
// whose receipt state nobody has looked at yet.
ExitDecisionKind OperatorActions::exitDecision(std::string* slip) const {
    if (m_.shutdownPending) return ExitDecisionKind::Allowed;
    const std::string ecc = connectedEcc();
    // The verdict alone does not block the exit. A stored job must also carry this register's
    // number and the ReceiptOpen state, so a job of another register is passed over. With no
    // register number known the step is skipped.
    if (m_.preservedCheckVerdict == PreservedReceiptVerdict::ReceiptOpen && !ecc.empty()) {
        for (const core::JobStoreRecord& r : core::listAreaJobs(core::recoveryAreaPath(jobStoreRoot()), fs())) {
            if (r.expectedEcc == ecc && r.lifecycleState == core::JobLifecycleState::ReceiptOpen) {
                // The slip number is written only for this decision and may itself be empty;
                // callers that need just the decision pass null.
                if (slip != nullptr) *slip = r.slipNumber;
                return ExitDecisionKind::PossibleOpenReceipt;
            }
        }
    }
    // Either source is enough: the bridge's own state and the window's status are both asked, so a
    // difference between them leans towards a running job.
    if (bridgeJobInProgress() || m_.status.jobInProgress) return ExitDecisionKind::JobInProgress;
    if (m_.status.armed || bridgeArmed()) return ExitDecisionKind::ConfirmStop;
    // Nobody looked at this job's receipt since its last command (the first
    // such job, whichever the card shows now).
    if (const auto wj = waitingJobOf(jobStoreRoot(), inputFolder(), connectedEcc(), fs());
        wj && m_.verdictFor(*wj) == PreservedReceiptVerdict::NotChecked && isUnresolvedRecord(*wj) &&
        core::mutationMayHaveHappened(wj->reason)) {
        // Reached only for an unresolved job with no verdict yet whose reason allows that the
        // register was already changed. A job that surely changed nothing does not hold up the
        // exit.
        return ExitDecisionKind::UnfinishedJob;
    }
    return ExitDecisionKind::Allowed;
}

// True lets the program close. The decision is taken once, then the operator is asked where
// needed; the refusing branches also show what has to be settled first.
bool OperatorActions::confirmExitAllowed() {
    std::string slip;
    const ExitDecisionKind kind = exitDecision(&slip);
    const std::string& lang = language();
    switch (kind) {
        case ExitDecisionKind::Allowed: return logExitBlocked();
        case ExitDecisionKind::ConfirmStop: {
            const std::int32_t answer = m_.effects().showMessageBox(
                ui::makeYesNoBox(ui::uiText(kTextExit, lang), ui::uiText(kTextExitStopsProcessing, lang),
                                 ui::uiText(kTextExit, lang), ui::uiText(kTextCancel, lang)));
            if (answer == ui::kMessageBoxYes || answer == ui::kMessageBoxOk) return logExitBlocked();
            return false;
        }
        case ExitDecisionKind::JobInProgress: {
            const std::int32_t answer = m_.effects().showMessageBox(makeJobInProgressExitBox(lang));
            if (answer == kExitWaitForJob) {
                m_.effects().log("exit deferred until current job finishes");
                pauseProcessing();
                // Set before the job is looked at again. If it still runs, this exit is refused
                // and the flag keeps the request for later.
                m_.exitAfterJob = true;
                if (bridgeJobInProgress() || m_.status.jobInProgress) return false;
                // The job ended while the box was open or processing was being paused. The request
                // is withdrawn and the whole decision is taken afresh, because the finished job
                // may have left an open receipt or an unfinished record.
                m_.exitAfterJob = false;
                return confirmExitAllowed();
            }
            // Leaving during a job skips the job store inspection of the other allowed exits.
            // Cancel or any unknown answer keeps the program open.
            return answer == ui::kMessageBoxYes || answer == ui::kMessageBoxOk;
        }
        case ExitDecisionKind::PossibleOpenReceipt: {
            // Without a slip number the general text is used, so the operator does not see an
            // empty placeholder.
            const std::u16string text =
                slip.empty()
                    ? ui::uiText(kTextOpenReceipt, lang)
                    : ui::formatNamedPlaceholders(ui::uiText(kTextOpenReceiptSlip, lang), {{u"slip", wideText(slip)}});
            showOk(ui::uiText(kTextCannotExit, lang), text);
            m_.effects().log(slip.empty() ? std::string("exit refused: possible open receipt on the register")
                                          : "exit refused: possible open receipt slip " + slip);
            showUnfinishedJobs();
            // There is no way to insist in this case: the operator gets the list of unfinished
            // jobs instead of an exit button.
            return false;
        }
        case ExitDecisionKind::UnfinishedJob: {
            const std::int32_t answer = m_.effects().showMessageBox(makeUnfinishedJobExitBox(lang));
            if (answer == kExitKeepingJob) {
                m_.effects().log("exit preserving waiting-job; no receipt check; no mutation");
                return logExitBlocked();
            }
            // Cancel also leads to the list, so the job stays in view; only Yes goes on to talk
            // about the receipt with the register.
            showUnfinishedJobs();
            if (answer == ui::kMessageBoxYes) startPreservedReceiptCheck();
            return false;
        }
    }
    // Refuses the exit for a value that no case above handles.
    return false;
}

// Despite its name it blocks nothing: it returns true on both paths, and a store that is not Clear
// only adds a log line.
bool OperatorActions::logExitBlocked() {
    // A store another bridge serves is not this program's to inspect.
    if (!m_.bridgeLocks.held()) return true;
    const core::JobStoreScan scan = m_.bridge.inspectJobStore();
    if (scan.status != core::JobStoreScanStatus::Clear)
        m_.effects().log("exit: internal job store unavailable: " + scan.message);
    return true;
}

// ---- Automatic resolution ----------------------------------------------------------


std::vector<RecoveryEntry> buildRecoveryEntries(const std::filesystem::path& jobStoreRoot,
                                                const std::filesystem::path& errorFolder, std::string_view ecc,
                                                PreservedReceiptVerdict verdict, core::JobStoreFileSystem& fs,
                                                const std::filesystem::path& inputFolder) {
    // The work on the store is done by applyReceiptCheck; the loop translates its report, one
    // entry for each step and in the same order. Calling this function is therefore not a mere
    // query.
    std::vector<RecoveryEntry> entries;
    for (const core::ReceiptCheckEntry& e :
         core::JobStore(jobStoreRoot, fs).applyReceiptCheck(ecc, verdict, errorFolder, inputFolder)) {
        RecoveryEntry entry;
        entry.jobId = e.jobId;
        // Every step other than a move to the error folder is reported as a state write.
        entry.kind = e.step == core::ReceiptCheckEntry::MovedToError ? RecoveryEntryKind::MovedToErrorFolder
                                                                     : RecoveryEntryKind::LifecycleStateWritten;
        entry.succeeded = e.succeeded;
        // The exact opposite of succeeded, so each entry built here has one of the two set.
        entry.failed = !e.succeeded;
        entry.detail = e.detail;
        entries.push_back(std::move(entry));
    }
    return entries;
}

void OperatorActions::autoResolveRecoveryJobs(std::string_view ecc, PreservedReceiptVerdict verdict) {
    // Checked before anything else, because the steps below change the job store.
    if (refusedForOtherBridge({})) return;
    const std::filesystem::path root = jobStoreRoot();
    const std::string& lang = language();
    for (const RecoveryEntry& e : buildRecoveryEntries(root, errorFolder(), ecc, verdict, fs(), inputFolder())) {
        const std::string detail = e.detail.empty() ? std::string() : " " + e.detail;
        if (e.kind == RecoveryEntryKind::LifecycleStateWritten) {
            // A successful state write is routine and stays out of the log; a successful move is
            // logged, since the job has changed its place.
            if (e.succeeded) continue;
            m_.effects().log("recovery state write failed: " + e.jobId + detail);
            if (e.failed) {
                const std::u16string text = ui::formatNamedPlaceholders(ui::uiText(kTextJobStoreWrite, lang),
                                                                        {{u"path", wideText(core::pathToUtf8(root))}});
                // The key joins the step and the job id, so "recovery-write:7" and
                // "recovery-auto-resolve:7" are separate notices for one job.
                m_.notify(wideText("recovery-write:" + e.jobId), text, true);
            }
        } else if (e.succeeded) {
            m_.effects().log("recovery auto-resolved to error: " + e.jobId + " moved");
        } else {
            m_.effects().log("recovery auto-resolve incomplete: " + e.jobId + detail);
            if (e.failed) {
                m_.notify(wideText("recovery-auto-resolve:" + e.jobId), ui::uiText(kTextCouldNotMove, lang), true);
            }
        }
    }
    // Done once after the loop, even when a step failed, because earlier steps may already have
    // moved jobs and the displayed list would be out of date.
    rescanStale();
    refreshUnfinishedJobs();
}

}  // namespace zlv::shell
