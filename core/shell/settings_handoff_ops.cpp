// The hand-off to the settings window: openSettings and the callbacks the
// window calls into the application while its modal loop runs.

#include "core/shell/shell_model.h"
#include "core/config/configured_folders.h"
#include "core/files/folder_checks.h"
#include "core/shell/operator_actions.h"
#include "core/shell/settings_handoff.h"
#include "core/shell/start_admission.h"
#include "core/util/path.h"
#include "ui/text_catalog.h"

namespace zlv::shell {

namespace {
constexpr ui::UiTextId kTextSettings = 122;
constexpr ui::UiTextId kTextStopToChange = 201;
constexpr ui::UiTextId kTextBusy = 229;

struct StartReadiness {
    bool allowed = true;
    std::string code = "ok";
    std::string detail;
};

// Whether processing could start with these settings, as far as the shell
// knows without asking the register: the admission's rules over a register
// taken as answering, with the open receipt the main window reports and a
// fresh folder check.
StartReadiness startReadiness(const core::FolderHealthReport& folders, const std::string& blockReasonCode,
                              const std::string& blockReasonDetail) {
    // Nothing is read from the device, so the register facts are fixed as good or unknown; only
    // the open receipt and the folder flags vary between calls. With blockReasonCode
    // "open_receipt" noOpenReceipt is false, with "ok" it is true.
    StartAdmissionFacts facts;
    facts.identified = true;
    facts.statusAnswered = true;
    facts.paperAndCoverOk = true;
    facts.zState = core::ZRequirementState::Unknown;
    facts.dfrRead = false;
    facts.noOpenReceipt = blockReasonCode != "open_receipt";
    facts.inputFolderOk = folders.inputOk;
    facts.outputFolderOk = folders.outputOk;
    facts.errorFolderOk = folders.errorOk;
    facts.logFolderOk = folders.logOk;
    facts.archiveFolderOk = folders.archiveOk;
    const StartAdmissionDecision decision = evaluateStartAdmission(facts);
    StartReadiness r{decision.allowed, decision.code, {}};
    // A folder code is explained by the path from the fresh check, since blockReasonDetail may
    // still describe an earlier problem.
    if (!r.allowed) r.detail = core::isFolderProblemCode(r.code) ? core::pathToUtf8(folders.detail) : blockReasonDetail;
    return r;
}
}  // namespace

// Builds the options for one run of the window. The callbacks act on the live application whenever
// they are called, so the options must not outlive this object; the readiness, status and endpoint
// values are computed once here and do not follow later changes.
SettingsWindowOptions OperatorActions::makeSettingsWindowOptions(SettingsInitialPage page) {
    SettingsWindowOptions o;
    o.processingArmed = m_.status.armed;
    o.initialPage = page;
    o.onServiceReport = [this](OwnerWindow owner, bool isZ) { requestTrayReport(isZ, true, owner); };
    o.onTestingSell = [this](const app::QueuedTestingSellRequest& r) { return submitTestingSellRequest(r); };
    o.onEngineeringOpenReceipt = [this](const app::QueuedEngineeringOpenReceiptRequest& r) {
        return submitEngineeringOpenReceiptRequest(r);
    };
    o.onTestingDirect = [this](const app::QueuedTestingDirectRequest& r) { return submitTestingDirectRequest(r); };
    o.onSaveSettings = [this](const core::AppSettings& s) { return applySettingsFromWindow(s); };
    o.onStartOrPause = [this] { startOrPauseFromSettings(); };
    o.onPause = [this] { pauseFromSettings(); };

    // Only a fresh folder check; the register is not asked here.
    const core::FolderHealthReport folders =
        core::checkConfiguredFolders(core::resolveConfiguredFolders(settings(), programFolder(), 0));
    const StartReadiness readiness = startReadiness(folders, m_.blockReasonCode, m_.blockReasonDetail);
    o.startAllowed = readiness.allowed;
    o.startBlockerCode = readiness.code;
    o.startBlockerDetail = readiness.allowed ? std::string() : readiness.detail;
    o.appStatusOk = readiness.allowed;
    o.appStatusText = readiness.code;
    o.appStatusDetail = o.startBlockerDetail;

    const DeviceSummarySnapshot snapshot = deviceSummarySnapshot(m_.status.device, settings().baudRate);
    // endpointConfig keeps the settings the endpoint was matched against, because a save in the
    // open window can change the live ones.
    if (auto endpoint = connectedEndpointFor(snapshot, settings())) {
        o.endpointKnown = true;
        o.connectedEndpoint = std::move(*endpoint);
        o.endpointConfig = settings();
    }
    o.onLog = [this](std::string_view line) { logFromSettings(line); };
    return o;
}

void OperatorActions::openSettings(SettingsInitialPage page) {
    // Done before the refusals below, so even a refused request cancels the pending hide.
    m_.effects().stopTimer(ShellTimer::HideAfterStart);
    m_.hideAfterStartPending = false;
    const std::string& lang = language();
    if (m_.status.armed) {
        showOk(ui::uiText(kTextSettings, lang), ui::uiText(kTextStopToChange, lang));
        return;
    }
    if (bridgeJobInProgress()) {
        showOk(ui::uiText(kTextSettings, lang), ui::uiText(kTextBusy, lang));
        return;
    }
    if (env_.settingsWindow == nullptr) return;
    // Taken by value, so the comparison after the window closes still has the old language even if
    // lang refers to live data.
    const std::string languageBefore = lang;
    // The window works on this copy. The live settings change through onSaveSettings, so the copy
    // is not written back afterwards.
    core::AppSettings copy = settings();
    if (copy.logMode == core::LogMode::Full) {
        m_.effects().log(formatSettingsQrTrace("before-open-settings", copy.advertisingQrEnabled, m_.settingsRevision));
    }
    // The round trip through the integer sends an enum value outside 0..4 to the cash register
    // page.
    const SettingsWindowOptions options =
        makeSettingsWindowOptions(settingsPageFromValue(static_cast<std::int32_t>(page)));
    if (!env_.settingsWindow->runSettingsWindow(copy, options)) return;
    // A save has already replaced the live settings by now; these steps bring the folder state,
    // register summary, theme and view in line with them.
    recheckFolders();
    m_.refreshDeviceSummary();
    m_.applyTheme();
    if (language() != languageBefore) m_.effects().log("ui language changed to " + language());
    refreshView();
}

app::QueuedDeviceCommandSubmitDisposition OperatorActions::submitTestingSellRequest(
    const app::QueuedTestingSellRequest& request) {
    // Asks the bridge's own flag at the moment of the call, so a request made after processing was
    // armed under the open window is refused before it reaches the queue. The two submit methods
    // below do the same.
    if (m_.bridge.armed()) {
        return app::QueuedDeviceCommandSubmitDisposition::ZReportRefusedWhileJobRuns;
    }
    return m_.bridge.submitTestingSell(request);
}

app::QueuedDeviceCommandSubmitDisposition OperatorActions::submitEngineeringOpenReceiptRequest(
    const app::QueuedEngineeringOpenReceiptRequest& request) {
    if (m_.bridge.armed()) {
        return app::QueuedDeviceCommandSubmitDisposition::ZReportRefusedWhileJobRuns;
    }
    return m_.bridge.submitEngineeringOpenReceipt(request);
}

app::QueuedDeviceCommandSubmitDisposition OperatorActions::submitTestingDirectRequest(
    const app::QueuedTestingDirectRequest& request) {
    if (m_.bridge.armed()) {
        return app::QueuedDeviceCommandSubmitDisposition::ZReportRefusedWhileJobRuns;
    }
    return m_.bridge.submitTestingDirect(request);
}

OperatorActions::FolderRecheck OperatorActions::runFolderRecheck() {
    const core::FolderHealthReport report =
        core::checkConfiguredFolders(core::resolveConfiguredFolders(settings(), programFolder(), 0));
    // Must run before blockReasonCode is overwritten below, because the notice is judged against
    // the reason in force before this check. An empty code and "ok" both count as no block.
    const core::FolderRecheckStatus notice =
        core::folderRecheckStatus(m_.blockReasonCode.empty() || m_.blockReasonCode == "ok", m_.blockReasonCode, report);
    core::FolderProblemNotice previous{m_.blockReasonCode, m_.blockReasonDetail, m_.lastNotifiedBlockReason};
    const core::FolderProblemNotice next = core::updateFolderProblemNotice(previous, report);
    m_.blockReasonCode = next.code;
    m_.blockReasonDetail = next.detail;
    m_.lastNotifiedBlockReason = next.lastNotifiedCode;
    return {notice.ok, notice.code, notice.detail};
}

bool OperatorActions::applySettingsFromWindow(const core::AppSettings& saved) {
    SettingsPersistRequest request;
    request.mode = SettingsPersistMode::ReplaceAll;
    request.reason = SettingsPersistReason::SettingsSave;
    request.sourceRevision = m_.settingsRevision;
    request.settings = saved;
    // Comes before the folder check, which reads the live settings and would otherwise test the
    // old folders. On false the live settings are unchanged, so there is nothing to check.
    if (!m_.persistSettings(std::move(request))) return false;
    // The check can rewrite the block reason, so it is left out while processing is armed or a
    // start is being decided; the save still counts as successful.
    if (!m_.status.armed && !m_.admissionInProgress) {
        const FolderRecheck notice = runFolderRecheck();
        if (env_.settingsWindow != nullptr && env_.settingsWindow->isOpen()) {
            env_.settingsWindow->notifyFolderCheck(notice.ok, notice.code, notice.detail);
        }
        refreshView();
    }
    return true;
}

void OperatorActions::recheckFolders() {
    if (m_.status.armed || m_.admissionInProgress) return;
    const FolderRecheck notice = runFolderRecheck();
    if (env_.settingsWindow != nullptr && env_.settingsWindow->isOpen()) {
        env_.settingsWindow->notifyFolderCheck(notice.ok, notice.code, notice.detail);
    }
    refreshView();
}

void OperatorActions::startOrPauseFromSettings() {
    // While a start is being decided status.armed may still be false; without this return a second
    // press could call startProcessing again.
    if (m_.admissionInProgress) return;
    if (!m_.status.armed) {
        startProcessing(false);
    } else {
        pauseProcessing();
    }
}

void OperatorActions::pauseFromSettings() {
    // Unlike startOrPauseFromSettings this cannot start processing: when it is not armed, the call
    // does nothing.
    if (m_.status.armed) pauseProcessing();
}

void OperatorActions::logFromSettings(std::string_view line) { m_.effects().log(line); }

}  // namespace zlv::shell
