/*
 * Connects the operator's actions to the shell model and decides which unfinished job is presented
 * next. The constructor installs hooks through which the model calls back into this object, and
 * the destructor removes them. Starting, pausing and bridge events go to a replacement from the
 * environment when it has one, otherwise to the model. Job selection works on the stored records,
 * the connected register's number and the list of jobs already passed over; the box helpers at the
 * end choose the window that a question appears over.
 */
#include "core/shell/shell_model.h"
#include "core/shell/operator_actions.h"

#include <algorithm>

#include "core/shell/shell_text.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "ui/text_catalog.h"
#include "device/datecs/command_codes.h"

namespace zlv::shell {

const core::AppSettings& OperatorActions::settings() const { return m_.settings; }

namespace {
constexpr ui::UiTextId kTextOk = 543;
constexpr ui::UiTextId kTextYes = 544;
constexpr ui::UiTextId kTextNo = 545;
}  // namespace

// Goes through the codes in the order given and returns the first that changes fiscal state;
// nullopt means that none of them does.
std::optional<std::int32_t> firstFiscalMutation(const std::vector<std::int32_t>& commandsSent) {
    for (std::int32_t code : commandsSent) {
        if (device::datecs::datecsCommandChangesFiscalState(code)) return code;
    }
    return std::nullopt;
}

OperatorActions::OperatorActions(ShellModel& model, OperatorEnvironment& env) : m_(model), env_(env) {
    // Each hook captures this, so the object must stay at its address for as long as the hooks are
    // installed.
    ProcessingRecoveryHooks& h = m_.recoveryHooks;
    h.autoResolveRecoveryJobs = [this](const std::string& ecc, PreservedReceiptVerdict verdict) {
        autoResolveRecoveryJobs(ecc, verdict);
    };
    h.refreshUnfinishedJobs = [this] { refreshUnfinishedJobs(); };
    h.refreshUnfinishedJobsInBackground = [this](std::function<void()> arrived) {
        refreshUnfinishedJobsInBackground(std::move(arrived));
    };
    h.showUnfinishedJobs = [this] { showUnfinishedJobs(); };
    h.showStopNotice = [this](const app::BridgeEvent& event) { showStopNotice(event); };
    h.offerWaitingJobBeforeStart = [this] { return offerWaitingJobBeforeStart(); };
    h.confirmExitAllowed = [this] { return confirmExitAllowed(); };
}

// Clears the whole set so that the model cannot call into a destroyed object. It writes to the
// model, which therefore has to outlive this one.
OperatorActions::~OperatorActions() { m_.recoveryHooks = {}; }

void OperatorActions::startProcessing(bool automatic) {
    if (env_.startProcessing) {
        env_.startProcessing(automatic);
    } else {
        m_.startProcessing(automatic);
    }
}

void OperatorActions::pauseProcessing() {
    if (env_.pauseProcessing) {
        env_.pauseProcessing();
    } else {
        m_.pauseProcessing();
    }
}

void OperatorActions::raiseBridgeEvent(const app::BridgeEvent& event) {
    if (env_.handleBridgeEvent) {
        env_.handleBridgeEvent(event);
    } else {
        m_.handleBridgeEvent(event);
    }
}

std::filesystem::path OperatorActions::programFolder() const { return m_.effects().programFolder(); }

const std::string& OperatorActions::language() const { return settings().uiLanguage; }

core::JobStoreFileSystem& OperatorActions::fs() const {
    // A file system in the environment replaces the shared one for the job store reads made
    // through fs().
    return env_.fs != nullptr ? *env_.fs : core::jobStoreFileSystem();
}

bool OperatorActions::bridgeArmed() const { return m_.bridge.armed(); }

bool OperatorActions::bridgeJobInProgress() const { return m_.bridge.jobInProgress(); }

std::filesystem::path OperatorActions::inputFolder() const {
    return core::resolveConfiguredPath(settings().inputFolder, programFolder());
}

std::filesystem::path OperatorActions::jobStoreRoot() const { return m_.jobStoreRoot(); }

std::filesystem::path OperatorActions::errorFolder() const {
    // Relative to the program's folder, like every configured folder; the
    // input folder's "error" when none is configured.
    const std::filesystem::path configured = core::resolveConfiguredPath(settings().errorFolder, programFolder());
    return core::errorFolderPath(core::pathToUtf8(configured), inputFolder());
}

std::string OperatorActions::connectedEcc() const { return m_.connectedEcc(); }

// Two states end a job's life here, abandoned to error and resolved. Any other state, including
// one added later, counts as unresolved.
bool isUnresolvedRecord(const core::JobStoreRecord& r) {
    return r.lifecycleState != core::JobLifecycleState::AbandonedToError &&
           r.lifecycleState != core::JobLifecycleState::Resolved;
}

std::optional<core::JobStoreRecord> OperatorActions::waitingJob() const {
    return waitingJobOf(jobStoreRoot(), inputFolder(), connectedEcc(), fs(), passedOver_);
}

std::optional<core::JobStoreRecord> waitingJobOf(const std::filesystem::path& jobStoreRoot,
                                                 const std::filesystem::path& inputFolder, const std::string& ecc,
                                                 core::JobStoreFileSystem& fs,
                                                 const std::vector<std::string>& passedOver) {
    return waitingJobAmong(core::listRecoveryJobs(jobStoreRoot, fs), inputFolder, ecc, fs, passedOver);
}

// Picks one job by falling priority: a job of the connected register whose fiscal change may have
// happened, then any unresolved job without the 72-hour block, then a blocked one, and last the
// file in the input folder. Within a step the order of records decides.
std::optional<core::JobStoreRecord> waitingJobAmong(const std::vector<core::JobStoreRecord>& records,
                                                    const std::filesystem::path& inputFolder, const std::string& ecc,
                                                    core::JobStoreFileSystem& fs,
                                                    const std::vector<std::string>& passedOver) {
    // Passing over postpones a job but does not hide it. If B matches the register and A does not,
    // passing over B returns A; once both are passed over, the loops below ignore the list and B
    // comes first again.
    if (!passedOver.empty()) {
        // The same order among the jobs not passed over first.
        const auto passed = [&](const core::JobStoreRecord& r) {
            return std::find(passedOver.begin(), passedOver.end(), receiptCheckJobKey(r)) != passedOver.end();
        };
        for (const core::JobStoreRecord& r : records) {
            if (isUnresolvedRecord(r) && !passed(r) && !r.expectedEcc.empty() && r.expectedEcc == ecc &&
                core::mutationMayHaveHappened(r.reason)) {
                return r;
            }
        }
        for (const core::JobStoreRecord& r : records) {
            if (isUnresolvedRecord(r) && !passed(r) && !isMevBlockedJob(r)) return r;
        }
    }
    for (const core::JobStoreRecord& r : records) {
        // The empty check keeps a record without a register number from matching when no register
        // is connected and ecc is empty too.
        if (isUnresolvedRecord(r) && !r.expectedEcc.empty() && r.expectedEcc == ecc &&
            core::mutationMayHaveHappened(r.reason)) {
            return r;
        }
    }
    // A job stopped by the 72-hour block is reached through its own notice:
    // the card and the moves take any other job first.
    for (const core::JobStoreRecord& r : records) {
        if (isUnresolvedRecord(r) && !isMevBlockedJob(r)) return r;
    }
    for (const core::JobStoreRecord& r : records) {
        if (isUnresolvedRecord(r)) return r;
    }
    // Reached when no record is unresolved, so a stored job takes precedence over the waiting
    // file.
    if (auto sidecar = core::readWaitingJobFile(inputFolder, fs)) {
        return sidecar;
    }
    return std::nullopt;
}

// Prefers the blocked job of the connected register and otherwise returns the first blocked one in
// list order. With no register connected, the result is that first one, or nullopt when no job is
// blocked.
std::optional<core::JobStoreRecord> OperatorActions::mevWaitingJob() const {
    const std::string ecc = connectedEcc();
    const std::vector<core::JobStoreRecord> records = core::listRecoveryJobs(jobStoreRoot(), fs());
    std::optional<core::JobStoreRecord> first;
    for (const core::JobStoreRecord& r : records) {
        if (!isUnresolvedRecord(r) || !isMevBlockedJob(r)) continue;
        if (!ecc.empty() && r.expectedEcc == ecc) return r;
        if (!first) first = r;
    }
    return first;
}

void OperatorActions::refreshView() { m_.refreshWindowAndTray(); }

void OperatorActions::rescanStale() { m_.bridge.scanStaleProcessingFiles(false); }

std::int32_t OperatorActions::showBox(const ui::MessageBoxSpec& spec, OwnerWindow owner) {
    // Both conditions are needed: without an owner, or without an environment able to show a box
    // over one, the model's ordinary message box is used.
    if (owner != nullptr && env_.showMessageBoxOver) return env_.showMessageBoxOver(owner, spec);
    return m_.effects().showMessageBox(spec);
}

std::int32_t OperatorActions::showOk(std::u16string title, std::u16string text, OwnerWindow owner) {
    return showBox(ui::makeOkBox(std::move(title), std::move(text), ui::uiText(kTextOk, language())), owner);
}

bool OperatorActions::askYesNo(std::u16string title, std::u16string text, OwnerWindow owner) {
    const std::int32_t answer =
        showBox(ui::makeYesNoBox(std::move(title), std::move(text), ui::uiText(kTextYes, language()),
                                 ui::uiText(kTextNo, language())),
                owner);
    // OK counts as consent as well as Yes; any other result is a no.
    return answer == ui::kMessageBoxYes || answer == ui::kMessageBoxOk;
}

}  // namespace zlv::shell
