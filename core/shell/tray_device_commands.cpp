// The stop notice's actions and the tray's device commands: X and Z
// reports and the cash drawer are queued to the bridge's worker; "Open
// logs" shows a folder, never runs anything a setting names.

#include <charconv>
#include <optional>
#include <system_error>

#include "core/shell/shell_model.h"
#include "core/checks/preflight.h"
#include "core/shell/check_result_dialogs.h"
#include "core/shell/operator_actions.h"
#include "core/shell/shell_text.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "ui/text_catalog.h"
#include "ui/text_format.h"
#include "platform/path_kind.h"

namespace zlv::shell {

namespace {
constexpr ui::UiTextId kTextCashDrawer = 89;
constexpr ui::UiTextId kTextCashDrawerQueued = 94;
constexpr ui::UiTextId kTextHeldByOtherBridge = 785;
constexpr ui::UiTextId kTextXReport = 95;
constexpr ui::UiTextId kTextZReport = 96;
constexpr ui::UiTextId kTextXReportQueued = 100;
constexpr ui::UiTextId kTextZRefusedWhileJob = 106;
constexpr ui::UiTextId kTextZQuestion = 107;
constexpr ui::UiTextId kTextBusy = 229;
constexpr ui::UiTextId kTextOpenLogs = 33;
constexpr ui::UiTextId kTextLogFolderUnavailable = 250;

// A decimal record field ("48", "-110210"); nothing for anything else.
std::optional<std::int32_t> decimalField(const std::string& text) {
    // from_chars takes a leading minus but no plus sign or blank, and stops at the first character
    // it can't use. "48x" therefore parses as 48 but leaves r.ptr before the "x" and is refused. A
    // number too large for 32 bits sets r.ec and is refused as well.
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value);
    if (text.empty() || r.ec != std::errc() || r.ptr != end) return std::nullopt;
    return value;
}

// An empty path is refused here, before the platform is asked about it.
bool isExistingFolder(const std::filesystem::path& p) { return !p.empty() && platform::isFolderPath(p); }
}  // namespace

// Shared by a fresh stop event and by the notice shown again. The chosen action runs only after
// the box has returned, and the answer is passed back so that callers can tell "Later" from a step
// the operator took. Answers without a branch here do nothing more.
std::int32_t OperatorActions::runMevNotice(const StopNoticeModel& model) {
    const std::int32_t answer = m_.effects().showMessageBox(makeMevStopNoticeBox(model));
    if (answer == kMevNoticeCheckAgain) {
        mevCheckAgain();
    } else if (answer == kMevNoticeMoveToError) {
        // With false the move takes the job of the 72-hour block first and falls back to the
        // general waiting job only when there is none; true would move the recovery card's job
        // instead.
        movePreservedJobToError(false);
    } else if (answer == kMevNoticeLogs) {
        openLogsFolder();
    }
    return answer;
}

// Builds the notice from the waiting job's record, since no bridge event is at hand. Returns 0
// without showing a box when no job waits on the 72-hour block.
std::int32_t OperatorActions::showMevNoticeAgain() {
    const auto job = mevWaitingJob();
    if (!job) return 0;
    // The facts a stop event would carry, from the job's record.
    StopNoticeFacts facts;
    facts.message = "mev_blocked_72h";
    facts.ecc = job->expectedEcc;
    facts.inputName = job->originalInputName;
    // A field that isn't a whole number leaves its has-flag unset, so a missing code stays
    // distinct from a real code 0: "0" sets the flag, "" does not.
    if (const auto code = decimalField(job->datecsCommandCode)) {
        facts.commandCode = *code;
        facts.hasCommandCode = true;
    }
    if (const auto code = decimalField(job->deviceResultCode)) {
        facts.deviceResultCode = *code;
        facts.hasDeviceResultCode = true;
    }
    m_.effects().log("72-hour stop notice shown again for waiting job (" + job->originalInputName + ")");
    return runMevNotice(buildStopNoticeModel(StopNoticeKind::MevBlocked72h, facts, language(), settings().logFolder));
}

// True means that the start may go on, which is also the answer when no job waits. After "Check
// again", "Move to error" or the logs answer it is false, because that action has already run
// inside showMevNoticeAgain.
bool OperatorActions::offerWaitingJobBeforeStart() {
    if (!mevWaitingJob()) return true;
    const std::int32_t answer = showMevNoticeAgain();
    // "Later" (or no box, because another one is open) lets the start go on;
    // every other answer is the operator's own next step.
    return answer == kMevNoticeLater || answer == ui::kMessageBoxCancel;
}

// The kind of the event picks the box: the 72-hour block and the required Z report have boxes with
// actions of their own, and every other kind gets the general operator dialog with its technical
// details shown.
void OperatorActions::showStopNotice(const app::BridgeEvent& event) {
    const StopNoticeFacts facts = stopNoticeFactsFromEvent(event);
    const StopNoticeKind kind = stopNoticeKind(event);
    const std::string& lang = language();
    const StopNoticeModel model = buildStopNoticeModel(kind, facts, lang, settings().logFolder);
    switch (kind) {
        case StopNoticeKind::MevBlocked72h: runMevNotice(model); return;
        case StopNoticeKind::ZReportRequired: {
            const std::int32_t answer = m_.effects().showMessageBox(makeZStopNoticeBox(model));
            // The answer in the notice already is the operator's decision, so the Z report is
            // requested with askFirst false and no second question follows. The check for another
            // bridge still applies inside requestTrayReport.
            if (answer == 101) {
                requestTrayReport(true, false);
            } else if (answer == 102) {
                zRecheck(model.title);
            } else if (answer == 104) {
                openLogsFolder();
            }
            return;
        }
        default: {
            OperatorDialogModel dialog;
            dialog.title = model.title;
            dialog.status = model.title;
            dialog.message = model.body;
            dialog.technicalDetails = model.technicalDetails;
            dialog.showTechnicalDetails = true;
            showOperatorDialog(m_.effects(), dialog, model.title, lang);
            return;
        }
    }
}

// True means refused, and the caller must then stop. The refusal is logged each time, but a box
// appears only when a title is given: movePreservedJobToError passes an empty one and so is
// refused without a box.
bool OperatorActions::refusedForOtherBridge(const std::u16string& title, OwnerWindow owner) {
    if (!m_.heldByOtherBridge()) return false;
    m_.logInfo("operator action not taken: another bridge holds the job store or the input folder");
    if (!title.empty()) {
        showOk(title,
               ui::formatNamedPlaceholders(ui::uiText(kTextHeldByOtherBridge, language()),
                                           {{u"path", core::widenUtf8(m_.blockReasonDetail)}}),
               owner);
    }
    return true;
}

void OperatorActions::zRecheck(const std::u16string& title) {
    if (refusedForOtherBridge(title)) return;
    const std::string& lang = language();
    core::DatecsPreflightResult preflight;
    // The check talks to the register only while the device lock is held. When the lock isn't
    // obtained, preflight keeps its default values, so the busy text is shown and the result is
    // never presented as a real check.
    const bool ran =
        m_.effects().tryWithDeviceLock([&] { preflight = core::runDatecsPreflight(settings(), "z-recheck", 15); });
    if (!ran) {
        showOk(title, ui::uiText(kTextBusy, lang));
        return;
    }
    const OperatorDialogModel dialog = showReadinessCheckResult(preflight, lang);
    showOperatorDialog(m_.effects(), dialog, dialog.title, lang);
}

// askFirst matters for a Z report only; an X report is queued without a question in either case.
// The command goes to the bridge's queue, so a return from here doesn't mean that the report was
// printed.
void OperatorActions::requestTrayReport(bool isZ, bool askFirst, OwnerWindow owner) {
    const std::string& lang = language();
    const std::u16string title = ui::uiText(isZ ? kTextZReport : kTextXReport, lang);
    // Refusal comes before the question, so that the operator isn't asked to confirm a report that
    // can't be taken.
    if (refusedForOtherBridge(title, owner)) return;
    if (isZ && askFirst && !askYesNo(title, ui::uiText(kTextZQuestion, lang), owner)) return;
    const auto disposition = m_.bridge.submitQueuedCommand(isZ ? app::QueuedDeviceCommandKind::ZReport
                                                               : app::QueuedDeviceCommandKind::XReport);
    // Only two dispositions are told to the operator here: a Z report refused because a job runs,
    // in a box, and a command waiting behind a job, as a notification. Any other disposition
    // passes without a message from this method.
    if (disposition == app::QueuedDeviceCommandSubmitDisposition::ZReportRefusedWhileJobRuns) {
        showOk(title, ui::uiText(kTextZRefusedWhileJob, lang), owner);
    } else if (disposition == app::QueuedDeviceCommandSubmitDisposition::QueuedBehindJob) {
        m_.notify(u"", ui::uiText(kTextXReportQueued, lang), true);
    }
}

// Takes the same path as a report, without a question: refusal for another bridge first, then the
// queue, then a notification only if the command has to wait behind a job.
void OperatorActions::requestTrayCashDrawer() {
    if (refusedForOtherBridge(ui::uiText(kTextCashDrawer, language()))) return;
    const auto disposition = m_.bridge.submitQueuedCommand(app::QueuedDeviceCommandKind::CashDrawer);
    if (disposition == app::QueuedDeviceCommandSubmitDisposition::QueuedBehindJob) {
        m_.notify(u"", ui::uiText(kTextCashDrawerQueued, language()), true);
    }
}

// The configured log folder when it is an existing folder; otherwise the
// folder of the application log. A setting that names a file or a program
// is never handed to the shell.
std::filesystem::path OperatorActions::logsFolderToOpen() const {
    // The setting is resolved against the program's folder before it is tested, and the test is
    // repeated for the fallback, so a path that is returned was an existing folder at that moment.
    const std::filesystem::path configured = core::resolveConfiguredPath(settings().logFolder, programFolder());
    if (isExistingFolder(configured)) return configured;
    const std::filesystem::path appLogFolder = m_.log.logFilePath().parent_path();
    if (isExistingFolder(appLogFolder)) return appLogFolder;
    // The empty path is the sign for "no folder to open"; callers must test for it before handing
    // the result to openFolder.
    return {};
}

void OperatorActions::openInputFolder() {
    const std::filesystem::path folder = inputFolder();
    // A missing input folder is passed over without a message, unlike the log folder below.
    if (isExistingFolder(folder)) m_.effects().openFolder(folder);
}

void OperatorActions::openLogsFolder() {
    const std::filesystem::path folder = logsFolderToOpen();
    if (!folder.empty()) {
        m_.effects().openFolder(folder);
        return;
    }
    // Neither the configured folder nor the application log's exists: say
    // so rather than hand the shell a path that is not a folder.
    const std::filesystem::path configured = core::resolveConfiguredPath(settings().logFolder, programFolder());
    // The message names the configured folder even though it doesn't exist, as that is the setting
    // the operator can correct. Only when the setting resolves to nothing is the application log's
    // folder named.
    const std::filesystem::path shown = configured.empty() ? m_.log.logFilePath().parent_path() : configured;
    const std::string lang = language();
    showOk(ui::uiText(kTextOpenLogs, lang),
           ui::formatNamedPlaceholders(ui::uiText(kTextLogFolderUnavailable, lang),
                                       {{u"path", wideText(core::pathToUtf8(shown))}}));
}

}  // namespace zlv::shell
