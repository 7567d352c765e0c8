// The unfinished-jobs list, the recovery card's visibility and the
// operator's moves of preserved jobs and stale claims to the error folder.

#include "core/shell/shell_model.h"
#include "core/shell/unfinished_jobs_state.h"

#include <algorithm>
#include <memory>

#include "core/jobstore/file_moves.h"
#include "core/jobstore/input_names.h"
#include "core/jobstore/job_store.h"
#include "core/jobstore/job_store_recovery.h"
#include "core/shell/operator_actions.h"
#include "core/shell/shell_text.h"
#include "core/util/path.h"
#include "device/datecs/command_catalog.h"
#include "ui/text_catalog.h"
#include "ui/text_format.h"

namespace zlv::shell {

namespace {
constexpr ui::UiTextId kTextBusy = 229;
constexpr ui::UiTextId kTextJobStoreWrite = 252;
constexpr ui::UiTextId kTextCouldNotWriteFolder = 509;
constexpr ui::UiTextId kTextCouldNotMove = 574;
constexpr ui::UiTextId kTextMoveToErrorTitle = 579;
constexpr ui::UiTextId kTextMoveToErrorQuestion = 580;
constexpr ui::UiTextId kTextYes = 544;
constexpr ui::UiTextId kTextNo = 545;
constexpr ui::UiTextId kTextStaleMoveQuestion = 729;
constexpr ui::UiTextId kTextUnfinishedJob = 575;
constexpr ui::UiTextId kTextRemoveWithoutFileQuestion = 764;
constexpr ui::UiTextId kTextCouldNotRemove = 765;
constexpr ui::UiTextId kTextRemoveFromListTitle = 776;

bool sameNormalPath(const std::string& a, const std::filesystem::path& b) {
    return core::pathToUtf8(core::utf8ToPath(a).lexically_normal()) == core::pathToUtf8(b.lexically_normal());
}

// True when `path` is `folder` or lies inside it (lexically).
bool isWithin(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const std::filesystem::path rel = path.lexically_normal().lexically_relative(folder.lexically_normal());
    if (rel.empty()) return false;
    const std::string first = core::pathToUtf8(*rel.begin());
    return first != "..";
}

std::u16string withDetail(std::u16string text, const std::string& detail) {
    if (!detail.empty()) text += u" " + wideText(detail);
    return text;
}
}  // namespace

namespace {
// What a scan needs, copied so that it can run on another thread.
struct UnfinishedScanInputs {
    std::filesystem::path storeRoot;
    std::filesystem::path inputFolder;
    std::vector<std::filesystem::path> recordedStale;
    std::string ecc;
    std::vector<std::string> passedOver;
};

UnfinishedJobsScan scanUnfinishedJobs(const UnfinishedScanInputs& in, core::AreaRecordCache& recordCache,
                                      core::JobStoreFileSystem& fs) {
    UnfinishedJobsScan scan;
    scan.records = recordCache.list(core::recoveryAreaPath(in.storeRoot), fs);
    for (core::JobStoreRecord& r : scan.records) {
        if (r.lifecycleState == core::JobLifecycleState::ActiveWork)
            r.lifecycleState = core::JobLifecycleState::Unverified;
    }
    scan.waiting = waitingJobAmong(scan.records, in.inputFolder, in.ecc, fs, in.passedOver);
    for (const core::JobStoreRecord& r : scan.records) {
        if (isUnresolvedRecord(r) && core::keptJobFileIsGone(r, fs))
            scan.jobsWithoutFile.push_back(receiptCheckJobKey(r));
    }
    scan.claims = core::listClaimFiles(in.inputFolder, fs);
    core::appendDistinctPaths(scan.claims, in.recordedStale, fs);
    scan.claims = core::keepExistingFolders(scan.claims, fs);
    return scan;
}
}  // namespace

void OperatorActions::refreshUnfinishedJobs() {
    const UnfinishedScanInputs in{jobStoreRoot(), inputFolder(), m_.bridge.staleProcessingPaths(), connectedEcc(),
                                  passedOver_};
    applyUnfinishedJobsScan(scanUnfinishedJobs(in, recoveryRecords_, fs()));
}

void OperatorActions::refreshUnfinishedJobsInBackground(std::function<void()> arrived) {
    refreshUnfinishedJobsInBackground(std::move(arrived), false);
}

void OperatorActions::refreshUnfinishedJobsInBackground(std::function<void()> arrived, bool rescanStaleFirst) {
    if (backgroundScanRunning_) {
        // The scan that follows the running one rescans when any waiter asked.
        rescanAfterRunningScan_ = rescanAfterRunningScan_ || rescanStaleFirst;
        scanWaiters_.push_back(arrived ? std::move(arrived) : [] {});
        return;
    }
    struct Outcome {
        UnfinishedJobsScan scan;
        bool ok = false;
    };
    auto outcome = std::make_shared<Outcome>();
    const UnfinishedScanInputs in{jobStoreRoot(), inputFolder(), m_.bridge.staleProcessingPaths(), connectedEcc(),
                                  passedOver_};
    core::JobStoreFileSystem* files = &fs();
    app::FolderBridge* bridge = rescanStaleFirst ? &m_.bridge : nullptr;
    std::shared_ptr<core::AreaRecordCache> records = workerRecords_;
    const std::uint64_t generation = scanGeneration_;
    backgroundScanRunning_ = true;
    const bool started = m_.effects().runWorker(
        [in, outcome, files, bridge, records] {
            try {
                UnfinishedScanInputs inputs = in;
                if (bridge != nullptr) {
                    // The bridge's scan of stale processing files reads the
                    // whole store: here, not on the GUI thread.
                    bridge->scanStaleProcessingFiles(false);
                    inputs.recordedStale = bridge->staleProcessingPaths();
                }
                // The workers' cache: the view's stays on the GUI thread.
                outcome->scan = scanUnfinishedJobs(inputs, *records, *files);
                outcome->ok = true;
            } catch (...) {
                // Read again on the GUI thread below, where a failure is
                // handled as it always was.
            }
        },
        [this, outcome, generation, arrived] {
            backgroundScanRunning_ = false;
            if (!outcome->ok) {
                refreshUnfinishedJobs();
            } else if (generation == scanGeneration_) {
                // A refresh made since this scan began saw a newer store.
                applyUnfinishedJobsScan(std::move(outcome->scan));
            }
            if (arrived) arrived();
            refreshView();
            if (!scanWaiters_.empty()) {
                std::vector<std::function<void()>> waiters = std::move(scanWaiters_);
                scanWaiters_.clear();
                const bool rescan = rescanAfterRunningScan_;
                rescanAfterRunningScan_ = false;
                refreshUnfinishedJobsInBackground(
                    [waiters] {
                        for (const auto& w : waiters) w();
                    },
                    rescan);
            }
        });
    if (!started) {
        backgroundScanRunning_ = false;
        if (rescanStaleFirst) rescanStale();
        refreshUnfinishedJobs();
        if (arrived) arrived();
    }
}

void OperatorActions::applyUnfinishedJobsScan(UnfinishedJobsScan scan) {
    ++scanGeneration_;
    const std::vector<core::JobStoreRecord>& records = scan.records;
    const std::optional<core::JobStoreRecord>& waiting = scan.waiting;
    const std::vector<std::filesystem::path>& claims = scan.claims;

    std::vector<UnfinishedJobEntry> entries;
    bool matched = false;
    for (const std::filesystem::path& claim : claims) {
        UnfinishedJobEntry e;
        e.claimPath = claim;
        e.originalInputName = core::inputNameOfClaimFile(claim);
        if (!matched && waiting) {
            const bool byId = !waiting->jobId.empty() && e.originalInputName == waiting->jobId;
            const bool byName =
                !waiting->originalInputName.empty() && e.originalInputName == waiting->originalInputName;
            bool byClaim = false;
            if (!waiting->claimPath.empty()) {
                const std::filesystem::path wc = core::utf8ToPath(waiting->claimPath);
                byClaim = core::pathsEqual(wc, claim, fs()) ||
                          core::pathToUtf8(wc.filename()) == core::pathToUtf8(claim.filename());
            }
            if (byId || byName || byClaim) {
                matched = true;
                e.matchesWaitingJob = true;
                e.datecsCommandCode = waiting->datecsCommandCode;
                e.slipNumber = waiting->slipNumber;
                e.zReportNumber = waiting->zReportNumber;
                e.intendedPaymentCode = waiting->intendedPaymentCode;
            }
        }
        entries.push_back(std::move(e));
    }
    m_.unfinishedJobs = std::move(entries);
    m_.staleClaimCount = static_cast<std::int32_t>(m_.unfinishedJobs.size());

    std::int32_t unresolvedCount = 0;
    bool attention = false;
    for (const core::JobStoreRecord& r : records) {
        if (!isUnresolvedRecord(r)) continue;
        ++unresolvedCount;
        if (core::mutationMayHaveHappened(r.reason) || r.lifecycleState == core::JobLifecycleState::ReceiptOpen) {
            attention = true;
        }
    }
    m_.unresolvedRecoveryCount = unresolvedCount;
    m_.recoveryAttention = attention;
    m_.keptJobsWithoutFile = std::move(scan.jobsWithoutFile);
    if (waiting) {
        m_.waitingJob = static_cast<const core::WaitingJobState&>(*waiting);
    } else {
        m_.waitingJob.reset();
    }
    if (m_.unfinishedJobs.empty()) {
        m_.unfinishedJobsListShown = false;
        m_.unfinishedJobsNotice.clear();
    }
    if (unresolvedCount == 0) {
        m_.recoveryCardShown = false;
        m_.storeReceiptVerdict(PreservedReceiptVerdict::NotChecked, {}, {}, {});
    }
}

void OperatorActions::showUnfinishedJobs() {
    rescanStale();
    refreshUnfinishedJobs();
    showRecoveryCardNow();
}

void OperatorActions::showRecoveryCardNow() {
    // Only a card that draws something: a job stopped by the 72-hour block
    // alone has no card (its notice is shown instead).
    if ((m_.unresolvedRecoveryCount > 0 || m_.recoveryAttention) && recoveryCardModel().visible) {
        m_.unfinishedJobsListShown = false;
        m_.recoveryCardShown = true;
        m_.recoveryCardScroll = 0;
        // The window must not hide to the tray now.
        m_.effects().stopTimer(ShellTimer::HideAfterStart);
        m_.hideAfterStartPending = false;
        m_.effects().restoreWindow();
    } else {
        m_.recoveryCardShown = false;
        m_.recoveryCardScroll = 0;
    }
    refreshView();
}

void OperatorActions::hideRecoveryCard() {
    // The card opened again starts its round with the first job again.
    passedOver_.clear();
    m_.recoveryCardShown = false;
    m_.recoveryCardScroll = 0;
    m_.recoveryCardMaxScroll = 0;
    refreshView();
}

void OperatorActions::dismissUnfinishedJobsList() {
    m_.unfinishedJobsListShown = false;
    m_.unfinishedJobsNotice.clear();
    refreshView();
}

namespace {

bool needsRecoveryCard(const UnfinishedJobEntry& entry, const std::optional<core::WaitingJobState>& wj) {
    if (!wj || !core::mutationMayHaveHappened(wj->reason) || !entry.matchesWaitingJob) return false;
    return sameNormalPath(wj->claimPath, entry.claimPath) || entry.originalInputName == wj->originalInputName;
}

}  // namespace

// Both answer from the waiting job of the scan the list was built from, not
// from the store: the window asks at every paint and relayout, also hidden
// in the tray, and the store is read again only after it changed.
bool OperatorActions::entryNeedsRecoveryCard(const UnfinishedJobEntry& entry) const {
    if (!m_.recoveryAttention) return false;
    const std::optional<core::WaitingJobState>& wj = m_.waitingJob;
    // A check that proved this job's receipt closed after its last command.
    if (wj && m_.verdictFor(*wj) == PreservedReceiptVerdict::NoOpenReceipt) return false;
    return needsRecoveryCard(entry, wj);
}

std::vector<bool> OperatorActions::entriesNeedingRecoveryCard() const {
    std::vector<bool> needs(m_.unfinishedJobs.size(), false);
    if (!m_.recoveryAttention) return needs;
    const std::optional<core::WaitingJobState>& wj = m_.waitingJob;
    if (wj && m_.verdictFor(*wj) == PreservedReceiptVerdict::NoOpenReceipt) return needs;
    for (std::size_t i = 0; i < needs.size(); ++i) needs[i] = needsRecoveryCard(m_.unfinishedJobs[i], wj);
    return needs;
}

RecoveryCardModel OperatorActions::recoveryCardModel() const {
    std::optional<core::WaitingJobState> wj;
    if (auto r = waitingJob()) wj = static_cast<const core::WaitingJobState&>(*r);
    return m_.recoveryCardModelFor(wj);
}

void OperatorActions::onUnfinishedJobsIndicator() {
    // The store and the input folder are read on a worker, however many
    // jobs wait there: the window answers meanwhile, and what the click
    // opens follows once the scan is in.
    refreshUnfinishedJobsInBackground([this] { openWhatTheIndicatorCounts(); }, true);
}

void OperatorActions::openWhatTheIndicatorCounts() {
    // Every job the indicator counts leads somewhere: a job whose receipt
    // may be open to the card first; a job stopped by the 72-hour block to
    // its notice again; any other kept job to the card; claims to the list.
    if (!(m_.recoveryAttention && recoveryCardModel().visible) && mevWaitingJob()) {
        if (showMevNoticeAgain() != kMevNoticeLater) return;
        refreshUnfinishedJobs();
        if (!recoveryCardModel().visible) return;
    }
    if (m_.unresolvedRecoveryCount > 0 || m_.recoveryAttention) {
        showRecoveryCardNow();
        if (m_.recoveryCardShown) return;
    }
    m_.unfinishedJobsNotice.clear();
    m_.unfinishedJobsListShown = !m_.unfinishedJobs.empty();
    refreshView();
}

void OperatorActions::onUnfinishedJobEntry(std::size_t index) {
    if (index >= m_.unfinishedJobs.size()) return;
    if (entryNeedsRecoveryCard(m_.unfinishedJobs[index])) {
        showUnfinishedJobs();
    } else {
        moveStaleClaimEntryToError(index);
    }
}

void OperatorActions::movePreservedJobToError(bool fromCard) {
    if (refusedForOtherBridge({})) return;
    // The card moves its own job; the 72-hour notice the job it is about.
    std::optional<core::JobStoreRecord> wj = fromCard ? std::nullopt : mevWaitingJob();
    if (!wj) wj = waitingJob();
    if (!wj || m_.preservedCheckRunning) return;
    if (fromCard) {
        std::optional<core::WaitingJobState> shown = static_cast<const core::WaitingJobState&>(*wj);
        if (!m_.recoveryCardModelFor(shown).moveEnabled) return;
    }
    const std::string& lang = language();
    // The bridge may be running this very job again (a 72-hour retry).
    if (bridgeJobInProgress()) {
        showOk(ui::uiText(kTextMoveToErrorTitle, lang), ui::uiText(kTextBusy, lang));
        return;
    }
    // Its file is gone (its record was damaged, or the file is no longer
    // where the record says): nothing can go to the error folder.
    if (!wj->jobId.empty() && core::keptJobFileIsGone(*wj, fs())) {
        removeKeptJobWithoutFile(*wj);
        return;
    }
    // Like every move of a job file, No is the default answer.
    ui::MessageBoxSpec question =
        ui::makeYesNoBox(ui::uiText(kTextMoveToErrorTitle, lang), ui::uiText(kTextMoveToErrorQuestion, lang),
                         ui::uiText(kTextYes, lang), ui::uiText(kTextNo, lang));
    for (ui::MessageBoxButton& b : question.buttons) b.isDefault = b.resultId == ui::kMessageBoxNo;
    if (m_.effects().showMessageBox(question) != ui::kMessageBoxYes) return;
    if (bridgeJobInProgress()) {
        showOk(ui::uiText(kTextMoveToErrorTitle, lang), ui::uiText(kTextBusy, lang));
        return;
    }
    const core::JobCleanupResult result =
        core::cleanupFinishedJob(*wj, errorFolder(), jobStoreRoot(), inputFolder(), fs());
    if (result.moved && result.waitingCleared && result.complete) {
        m_.effects().log("operator moved preserved job to error folder (" + wj->originalInputName + ")");
        std::erase(passedOver_, receiptCheckJobKey(*wj));
        m_.storeReceiptVerdict(PreservedReceiptVerdict::NotChecked, {}, {}, {});
        hideRecoveryCard();
        rescanStale();
        refreshUnfinishedJobs();
        startProcessing(false);
        return;
    }
    showOk(ui::uiText(kTextMoveToErrorTitle, lang), withDetail(ui::uiText(kTextCouldNotMove, lang), result.message));
    passOver(*wj);
    rescanStale();
    refreshUnfinishedJobs();
    refreshView();
}

void OperatorActions::passOver(const core::WaitingJobState& job) {
    const std::string key = receiptCheckJobKey(job);
    std::erase(passedOver_, key);
    passedOver_.push_back(key);
    // Once every kept job with a card was passed over, the round starts
    // again with the one after this.
    bool another = false;
    for (const core::JobStoreRecord& r : core::listRecoveryJobs(jobStoreRoot(), fs())) {
        if (isUnresolvedRecord(r) && !isMevBlockedJob(r) &&
            std::find(passedOver_.begin(), passedOver_.end(), receiptCheckJobKey(r)) == passedOver_.end()) {
            another = true;
            break;
        }
    }
    if (!another) passedOver_.assign(1, key);
}

// A kept job whose file is gone (its record was damaged, or the file is no
// longer where its record says): nothing can go to the error folder, so the
// operator's resolution removes its folder from the store, after the same
// check and a question whose default is No. The question names the job as
// the operator knows it: its input name and when it came in.
void OperatorActions::removeKeptJobWithoutFile(const core::JobStoreRecord& job) {
    if (refusedForOtherBridge({})) return;
    const std::string& lang = language();
    std::u16string name = wideText(job.originalInputName.empty() ? job.jobId : job.originalInputName);
    const std::string claimed = keptJobClaimTimeText(job, m_.effects().clock());
    if (!claimed.empty()) name += u"\n" + claimedAtText(claimed, lang);
    const std::u16string body =
        ui::formatNamedPlaceholders(ui::uiText(kTextRemoveWithoutFileQuestion, lang), {{u"file", name}});
    ui::MessageBoxSpec question = ui::makeYesNoBox(ui::uiText(kTextRemoveFromListTitle, lang), body,
                                                   ui::uiText(kTextYes, lang), ui::uiText(kTextNo, lang));
    for (ui::MessageBoxButton& b : question.buttons) b.isDefault = b.resultId == ui::kMessageBoxNo;
    if (m_.effects().showMessageBox(question) != ui::kMessageBoxYes) return;
    if (bridgeJobInProgress()) {
        showOk(ui::uiText(kTextUnfinishedJob, lang), ui::uiText(kTextBusy, lang));
        return;
    }
    std::string error;
    if (core::removeKeptJobWithoutFile(jobStoreRoot(), job.jobId, error, fs())) {
        m_.effects().log("operator removed kept job " + job.jobId + " (" +
                         (job.originalInputName.empty() ? std::string("damaged record") : job.originalInputName) +
                         ", no job file) from the job store");
        std::erase(passedOver_, receiptCheckJobKey(job));
        m_.storeReceiptVerdict(PreservedReceiptVerdict::NotChecked, {}, {}, {});
        hideRecoveryCard();
        rescanStale();
        refreshUnfinishedJobs();
        startProcessing(false);
        return;
    }
    showOk(ui::uiText(kTextUnfinishedJob, lang), withDetail(ui::uiText(kTextCouldNotRemove, lang), error));
    passOver(job);
    rescanStale();
    refreshUnfinishedJobs();
    refreshView();
}

void OperatorActions::moveStaleClaimEntryToError(std::size_t index) {
    if (index >= m_.unfinishedJobs.size() || refusedForOtherBridge({})) return;
    const UnfinishedJobEntry entry = m_.unfinishedJobs[index];
    const std::string& lang = language();
    const std::filesystem::path root = jobStoreRoot();

    // Never the file of the job in progress: the bridge may have claimed or
    // re-run it since the list was drawn.
    if (m_.bridge.isActiveJobPath(entry.claimPath)) {
        m_.unfinishedJobsNotice = ui::uiText(kTextBusy, lang);
        refreshView();
        return;
    }
    // Every move of a job file is confirmed by the operator, who is told
    // what it means; No is the default answer.
    const std::u16string body = ui::formatNamedPlaceholders(ui::uiText(kTextStaleMoveQuestion, lang),
                                                            {{u"file", wideText(entry.originalInputName)}});
    ui::MessageBoxSpec question = ui::makeYesNoBox(ui::uiText(kTextMoveToErrorTitle, lang), body,
                                                   ui::uiText(kTextYes, lang), ui::uiText(kTextNo, lang));
    for (ui::MessageBoxButton& b : question.buttons) b.isDefault = b.resultId == ui::kMessageBoxNo;
    const std::int32_t answer = m_.effects().showMessageBox(question);
    if (answer != ui::kMessageBoxYes) return;
    if (m_.bridge.isActiveJobPath(entry.claimPath)) {
        m_.unfinishedJobsNotice = ui::uiText(kTextBusy, lang);
        refreshView();
        return;
    }

    const std::filesystem::path errorDir = errorFolder();
    bool moved = false;
    bool cleared = false;
    std::string moveError;
    std::string cleanupError;
    std::filesystem::path destinationFolder = errorDir;

    // A job inside the store goes with its record, so that no record is left
    // without its file.
    std::optional<core::JobStoreRecord> storeRecord;
    const bool inStore =
        isWithin(entry.claimPath, core::workAreaPath(root)) || isWithin(entry.claimPath, core::recoveryAreaPath(root));
    if (inStore) {
        for (const std::filesystem::path& area : {core::recoveryAreaPath(root), core::workAreaPath(root)}) {
            for (core::JobStoreRecord& r : core::listAreaJobs(area, fs())) {
                const std::string& source = r.payloadPath.empty() ? r.claimPath : r.payloadPath;
                if (!source.empty() && core::pathsEqual(core::utf8ToPath(source), entry.claimPath, fs())) {
                    storeRecord = std::move(r);
                    break;
                }
            }
            if (storeRecord) break;
        }
    }
    if (storeRecord) {
        storeRecord->lifecycleState = core::JobLifecycleState::AbandonedToError;
        const core::JobCleanupResult r = core::cleanupFinishedJob(*storeRecord, errorDir, root, inputFolder(), fs());
        moved = r.moved;
        cleared = r.complete;
        (moved ? cleanupError : moveError) = r.message;
    } else {
        const core::ClaimMoveResult r =
            core::moveStaleClaimToError(entry.claimPath, core::utf8ToPath(entry.originalInputName), errorDir,
                                        inputFolder(), entry.matchesWaitingJob, fs());
        moved = r.ok;
        cleared = r.complete;
        moveError = r.error;
        cleanupError = r.waitingError;
        if (!r.destinationFolder.empty()) destinationFolder = r.destinationFolder;
    }

    auto raise = [&](app::BridgeEventKind kind, std::string message) {
        app::BridgeEvent event;
        event.kind = kind;
        event.fileName = entry.originalInputName;
        event.message = std::move(message);
        raiseBridgeEvent(event);
    };
    if (moved && cleared) {
        raise(app::BridgeEventKind::MovedToError, "operator moved stale claim to error folder");
        rescanStale();
        refreshUnfinishedJobs();
        refreshView();
        return;
    }
    if (moved) {
        const std::u16string text = ui::formatNamedPlaceholders(ui::uiText(kTextJobStoreWrite, lang),
                                                                {{u"path", wideText(core::pathToUtf8(root))}});
        m_.unfinishedJobsNotice = withDetail(text, cleanupError);
        const std::string suffix = cleanupError.empty() ? std::string() : " " + cleanupError;
        m_.effects().log("stale claim moved to Error but waiting-job cleanup failed: " + entry.originalInputName +
                         suffix);
        raise(app::BridgeEventKind::CleanupIncomplete,
              "stale claim moved to Error but waiting-job cleanup failed" +
                  (cleanupError.empty() ? std::string() : " error=" + cleanupError));
        rescanStale();
        refreshUnfinishedJobs();
        refreshView();
        return;
    }
    const std::u16string t = ui::replaceFirstPercent1(ui::uiText(kTextCouldNotWriteFolder, lang),
                                                      wideText(core::pathToUtf8(destinationFolder)));
    m_.unfinishedJobsNotice = withDetail(ui::uiText(kTextCouldNotMove, lang), moveError);
    raise(app::BridgeEventKind::CleanupIncomplete,
          core::wideToUtf8(t) + (moveError.empty() ? std::string() : " error=" + moveError));
    refreshView();
}

}  // namespace zlv::shell
