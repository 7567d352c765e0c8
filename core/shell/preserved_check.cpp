// The read-only receipt check of a preserved job (commands 90 and 76 only)
// and the check-again of a job stopped by the 72-hour block.

#include <memory>

#include "core/shell/shell_model.h"
#include "core/config/configured_folders.h"
#include "core/files/folder_checks.h"
#include "core/shell/main_window_texts.h"
#include "core/shell/operator_actions.h"
#include "core/shell/shell_text.h"
#include "core/util/path.h"
#include "device/datecs/operator_incidents.h"
#include "ui/text_catalog.h"
#include "ui/text_format.h"

namespace zlv::shell {

namespace {
// Asks the register, without printing, how a stopped job's receipt stands, in two ways. The first
// hands the question to a worker and returns; its completion stores the verdict, lets the recovery
// jobs be resolved with it and redraws the view. The second asks while holding the device lock and
// answers the operator at once, with a message box or a request for a recovery pass. Both look
// through the commands that were sent before they use the verdict.
constexpr ui::UiTextId kTextBusy = 229;
constexpr ui::UiTextId kTextCheckAgain = 577;
constexpr ui::UiTextId kTextReceiptOpenOnRegister = 581;
constexpr ui::UiTextId kTextNotConfirmed = 583;
constexpr ui::UiTextId kTextDeviceMismatch = 584;
constexpr ui::UiTextId kTextAReceiptIsOpen = 730;

app::PreservedReceiptCheckResult runCheck(const OperatorEnvironment& env,
                                          const app::PreservedReceiptCheckRequest& request) {
    // A check supplied by the environment takes the place of the real one. The worker path makes
    // the same choice itself, from its own copy of the function, so that it does not reach back
    // into the environment.
    return env.preservedReceiptCheck ? env.preservedReceiptCheck(request) : app::runPreservedReceiptCheck(request);
}
}  // namespace

void OperatorActions::startPreservedReceiptCheck() {
    // The running flag stays set until the completion, so a second request during a check is
    // dropped before the other-bridge refusal is considered.
    if (m_.preservedCheckRunning || refusedForOtherBridge({})) return;
    const auto wj = waitingJob();
    if (!wj || !isUnresolvedRecord(*wj)) {
        hideRecoveryCard();
        return;
    }
    const std::string ecc = connectedEcc();
    // Skipped only when both numbers are known and differ. If either is empty the check goes on,
    // with the job's expected number in the request.
    if (!ecc.empty() && !wj->expectedEcc.empty() && ecc != wj->expectedEcc) {
        m_.effects().log("preserved receipt check skipped: recovery ECC does not match live device");
        return;
    }
    // This return has to stay ahead of the flag below: leaving after the flag is set, with no
    // completion to clear it, would block later checks.
    if (!m_.effects().windowExists()) return;
    m_.preservedCheckRunning = true;
    refreshView();

    app::PreservedReceiptCheckRequest request;
    request.config = settings();
    request.expectedEcc = wj->expectedEcc;
    // Taken before the worker starts, so that a job run beginning during the check raises the
    // count and verdictFor no longer accepts the verdict.
    const ReceiptCheckMoment moment = m_.receiptCheckMomentNow();
    // The key is fixed now because another job may be the waiting one by the time the completion
    // runs.
    const std::string jobKey = receiptCheckJobKey(*wj);
    m_.effects().log("preserved receipt check started (commands 90, 76)");
    // Both lambdas share ownership, so the result outlives this function: the worker fills it and
    // the completion reads it.
    auto result = std::make_shared<app::PreservedReceiptCheckResult>();
    // The worker owns copies only; the model is touched in the completion.
    std::function<app::PreservedReceiptCheckResult(const app::PreservedReceiptCheckRequest&)> check =
        env_.preservedReceiptCheck;
    const bool started = m_.effects().runWorker(
        [request, result, check] {
            // A failure becomes an Undetermined verdict with its message, so the completion has an
            // ordinary result to store and log.
            try {
                *result = check ? check(request) : app::runPreservedReceiptCheck(request);
            } catch (const std::exception& e) {
                result->verdict = app::PreservedReceiptVerdict::Undetermined;
                result->message = e.what();
            } catch (...) {
                result->verdict = app::PreservedReceiptVerdict::Undetermined;
                result->message = "preserved receipt check failed";
            }
        },
        [this, result, moment, jobKey] { onPreservedReceiptCheckResult(*result, jobKey, moment); });
    if (!started) {
        // No thread: nothing was sent; the card offers the check again.
        m_.preservedCheckRunning = false;
        m_.effects().log("preserved receipt check not started: no worker thread");
        refreshView();
    }
}

// With noJobRunning false, verdictFor answers NotChecked for whatever is stored here, while the
// automatic resolution still gets the verdict.
void OperatorActions::onPreservedReceiptCheckResult(const app::PreservedReceiptCheckResult& result) {
    // Without the job and the moment of its start the verdict tells about
    // no job.
    onPreservedReceiptCheckResult(result, {}, ReceiptCheckMoment{0, false});
}

void OperatorActions::onPreservedReceiptCheckResult(const app::PreservedReceiptCheckResult& result,
                                                    const std::string& jobKey, ReceiptCheckMoment moment) {
    m_.preservedCheckRunning = false;
    PreservedReceiptVerdict verdict = result.verdict;
    // A check that sent anything that changes fiscal state proves nothing.
    if (const auto code = firstFiscalMutation(result.commandsSent)) {
        m_.effects().log("preserved receipt check emitted fiscal mutation command " + std::to_string(*code) +
                         "; blocked, verdict undetermined");
        // The local copy is lowered, so storing, logging and automatic resolution below all work
        // with Undetermined.
        verdict = PreservedReceiptVerdict::Undetermined;
    }
    // The ECC is left empty: a verdict with a job key is matched by that key alone, and one with
    // neither matches no job.
    m_.storeReceiptVerdict(verdict, jobKey, {}, moment);
    m_.effects().log("preserved receipt check verdict=" + std::to_string(static_cast<std::int32_t>(verdict)) +
                     (result.message.empty() ? std::string() : " " + result.message));
    // The register the check just identified stands in for a connected
    // register the main window has not identified yet.
    std::string ecc = connectedEcc();
    if (ecc.empty()) ecc = result.liveEcc;
    // On a mismatch the number belongs to another register, and jobs must not be resolved under
    // it.
    if (!ecc.empty() && verdict != PreservedReceiptVerdict::DeviceMismatch) {
        autoResolveRecoveryJobs(ecc, verdict);
    }
    refreshView();
}

void OperatorActions::mevCheckAgain() {
    const std::string& lang = language();
    const auto incident = device::datecs::findOperatorIncidentByKey("mev_blocked_72h");
    const std::u16string title = incident ? incident->title(lang) : ui::uiText(kTextCheckAgain, lang);
    if (refusedForOtherBridge(title)) return;
    // The job held by the 72-hour block comes first. Any other waiting job is still checked, but
    // ends at the reason test below with "not confirmed".
    std::optional<core::JobStoreRecord> wj = mevWaitingJob();
    if (!wj) wj = waitingJob();
    if (!wj) return;
    const core::FolderHealthReport folders =
        core::checkConfiguredFolders(core::resolveConfiguredFolders(settings(), programFolder(), 2));

    app::PreservedReceiptCheckRequest request;
    request.config = settings();
    // The job's own number wins; the connected register's stands in only for a job that recorded
    // none.
    request.expectedEcc = wj->expectedEcc.empty() ? connectedEcc() : wj->expectedEcc;

    app::PreservedReceiptCheckResult result;
    const bool ran = m_.effects().tryWithDeviceLock([&] {
        m_.effects().log("mev-72h check-again started (commands 90, 76)");
        try {
            result = runCheck(env_, request);
        } catch (const std::exception& e) {
            result = {};
            result.message = e.what();
        }
    });
    // False means the device lock was not obtained, so the lambda did not run and there is no
    // verdict to judge.
    if (!ran) {
        showOk(title, ui::uiText(kTextBusy, lang));
        return;
    }

    if (const auto code = firstFiscalMutation(result.commandsSent)) {
        m_.effects().log("mev-72h check-again emitted fiscal mutation command " + std::to_string(*code) +
                         "; blocked, no retry");
        showOk(title, ui::uiText(kTextNotConfirmed, lang));
        return;
    }
    // Either mark is enough, the reason value or the text code.
    const bool mevBlocked = wj->reason == core::WaitingReason::MevBlocked72h || wj->reasonCode == "mev_blocked_72h";
    if (!mevBlocked) {
        showOk(title, ui::uiText(kTextNotConfirmed, lang));
        return;
    }
    // Judged before the verdict, so that a good answer from the register does not start a retry
    // while a folder is unusable.
    if (!folders.ok) {
        showOk(title, startBlockerText(folders.code, lang, core::pathToUtf8(folders.detail)));
        return;
    }
    // The cases rest on the numeric values of the verdict: renumbering the enum would change which
    // answer authorizes a retry. Values without a case fall to "not confirmed".
    switch (static_cast<std::int32_t>(result.verdict)) {
        case 2:
            m_.effects().log("mev-72h check-again authorized one same-job retry");
            m_.bridge.requestRecoveryPass();
            return;
        case 1:
            // Without the job's slip number: that a receipt is open, not "no. ?".
            showOk(title, wj->slipNumber.empty()
                              ? ui::uiText(kTextAReceiptIsOpen, lang)
                              : ui::formatNamedPlaceholders(ui::uiText(kTextReceiptOpenOnRegister, lang),
                                                            {{u"n", wideText(wj->slipNumber)}}));
            return;
        case 4: showOk(title, ui::uiText(kTextDeviceMismatch, lang)); return;
        default: showOk(title, ui::uiText(kTextNotConfirmed, lang)); return;
    }
}

}  // namespace zlv::shell
