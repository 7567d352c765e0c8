#include "core/bridge/headless_runner.h"

#include "core/bridge/bridge_locks.h"
#include "core/bridge/store_adoption.h"

#include "core/checks/exchange_answer.h"
#include "core/checks/open_document.h"
#include "core/config/configured_folders.h"
#include "core/files/folder_checks.h"
#include "core/jobstore/file_moves.h"
#include "core/jobstore/job_road.h"
#include "core/jobstore/job_store.h"
#include "core/jobstore/job_store_fs.h"
#include "core/pipeline/job_processors.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "device/datecs/command_catalog.h"
#include "device/datecs/device_identity.h"

namespace zlv::app {

void HeadlessStop::request() {
    requested_ = true;
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (bridge_ != nullptr) bridge_->requestStop();
    }
    cv_.notify_all();
}

void HeadlessStop::attach(FolderBridge* bridge) {
    std::lock_guard<std::mutex> g(mutex_);
    bridge_ = bridge;
    if (bridge_ != nullptr && requested_) bridge_->requestStop();
}

namespace {

namespace dd = zlv::device::datecs;

// Events that say why the run waits or what it leaves alone.
bool isPrinted(BridgeEventKind kind) {
    switch (kind) {
        case BridgeEventKind::Paused:
        case BridgeEventKind::JobStoreBlocked:
        case BridgeEventKind::NeedsOperator:
        case BridgeEventKind::CleanupIncomplete:
        case BridgeEventKind::PreMutationConnectionFailed:
        case BridgeEventKind::PreMutationRetry:
        case BridgeEventKind::JobFailed:
        case BridgeEventKind::StoreEntryLeft:
        case BridgeEventKind::InputFileLeft:
        case BridgeEventKind::InputFolderMissing:
        case BridgeEventKind::ResultFileBlocked:
        case BridgeEventKind::ReceiptStateUnread: return true;
        default: return false;
    }
}

class HeadlessPrinter {
public:
    explicit HeadlessPrinter(std::ostream* out) : out_(out) {}
    void line(const std::string& text) {
        if (out_ == nullptr) return;
        std::lock_guard<std::mutex> g(m_);
        // A job name's control characters never start a line of their own.
        *out_ << zlv::core::escapeControlCharacters(text) << '\n';
        out_->flush();
    }
    void event(const BridgeEvent& e) {
        for (const std::string& w : e.warnings) line("Warning " + e.fileName + ": " + w);
        if (!isPrinted(e.kind)) return;
        std::string text = bridgeEventKindName(e.kind);
        if (!e.fileName.empty()) text += " " + e.fileName;
        if (!e.message.empty()) text += ": " + e.message;
        if (!e.path.empty() && e.message.find(e.path) == std::string::npos) text += " (" + e.path + ")";
        line(text);
    }

private:
    std::ostream* out_;
    std::mutex m_;
};

// The settings file's folder, absolute.
std::filesystem::path headlessStoreRoot(const std::filesystem::path& settingsFolder) {
    std::error_code ec;
    std::filesystem::path root =
        std::filesystem::absolute(settingsFolder.empty() ? std::filesystem::path(".") : settingsFolder, ec);
    if (ec) root = settingsFolder;
    root = root.lexically_normal();
    if (root.has_relative_path() && root.filename().empty()) root = root.parent_path();
    return root;
}

// The store root is the input folder or lies inside it (by its spelling, or
// by what the system knows the folder by).
bool storeInsideInputFolder(const std::filesystem::path& root, const std::filesystem::path& input) {
    const platform::FolderIdentity in = platform::folderIdentity(input);
    for (std::filesystem::path at = root;; at = at.parent_path()) {
        if (zlv::core::pathsEqualIgnoringCase(at, input)) return true;
        if (in.ok && in.exists) {
            const platform::FolderIdentity here = platform::folderIdentity(at);
            if (here.ok && here.exists && here.key == in.key) return true;
        }
        if (!at.has_relative_path()) return false;
    }
}

bool isUnresolved(const zlv::core::JobStoreRecord& r) {
    return r.lifecycleState != zlv::core::JobLifecycleState::AbandonedToError &&
           r.lifecycleState != zlv::core::JobLifecycleState::Resolved;
}

// What a kept job's record tells the operator: "nothing was printed" only
// when the record proves it.
std::string keptJobLine(const zlv::core::JobStoreRecord& r, const std::filesystem::path& root) {
    // A job whose record was set aside as damaged and whose file is gone is
    // known by its folder alone.
    const bool withoutFile = r.payloadPath.empty() && r.claimPath.empty();
    std::string text = "Kept in recovery: " + (withoutFile ? r.jobId : r.originalInputName) + " (" +
                       zlv::core::pathToUtf8(zlv::core::recoveryAreaPath(root) / zlv::core::utf8ToPath(r.jobId)) +
                       ", reasonCode=" + r.reasonCode +
                       ", mutationSafety=" + std::string(zlv::core::mutationSafetyWord(r.mutationSafety)) + "): ";
    // A Z report the register refused as the job's first command that may
    // change it: the record says nothing was changed.
    if (r.mutationSafety == zlv::core::MutationSafety::NoMutationOccurred &&
        zlv::core::datecsCommandNumber(r) == std::optional<std::int32_t>(dd::kCmdXZReport)) {
        return text + "the register refused the Z report; no receipt was printed for this job";
    }
    if (zlv::core::provesNeverSent(r)) {
        return text + "it was never sent to the register; nothing was printed for it";
    }
    if (zlv::core::provesNothingPrinted(r) ||
        (r.mutationSafety == zlv::core::MutationSafety::NoMutationOccurred &&
         zlv::core::datecsCommandNumber(r) == std::optional<std::int32_t>(dd::kCmdOpenFiscalReceipt))) {
        return text + "the register refused it before a receipt was opened; nothing was printed for it";
    }
    if (withoutFile) {
        return text +
               "its record is damaged and no job file is left; its outcome is not proven and its receipt may have "
               "been printed; check the register's last receipts, then resolve it in the window";
    }
    return text +
           "its outcome is not proven and its receipt may have been printed; check the register's last receipts "
           "before the job file is dropped again";
}

// The jobs of this register kept in recovery are marked as holding the open
// receipt, so that the bridge's open-receipt block keeps new jobs waiting in
// the input folder.
int markOpenReceiptJobs(const zlv::core::AppSettings& settings, const std::filesystem::path& root,
                        const std::string& ecc, HeadlessPrinter& printer) {
    const std::filesystem::path inputFolder = zlv::core::resolveConfiguredPath(settings.inputFolder, root);
    const std::filesystem::path errorFolder = zlv::core::errorFolderPath(
        settings.errorFolder.empty()
            ? std::string()
            : zlv::core::pathToUtf8(zlv::core::resolveConfiguredPath(settings.errorFolder, root)),
        inputFolder);
    int marked = 0;
    for (const zlv::core::ReceiptCheckEntry& e : zlv::core::JobStore(root).applyReceiptCheck(
             ecc, zlv::core::PreservedReceiptVerdict::ReceiptOpen, errorFolder, inputFolder)) {
        if (!e.classification.openReceiptHere) continue;
        ++marked;
        if (!e.succeeded) {
            printer.line("Job record of " + e.inputName +
                         " could not be marked as holding the open receipt: " + e.detail);
        }
    }
    return marked;
}

}  // namespace

HeadlessRegisterFacts readHeadlessRegisterFacts(const zlv::core::AppSettings& settings) {
    HeadlessRegisterFacts facts;
    const dd::DatecsDeviceIdentity identity = dd::readDatecsDeviceIdentity(settings, 0);
    if (!identity.ok || identity.outDeviceNumber.empty()) {
        facts.message = identity.message.empty() ? std::string("the register did not answer") : identity.message;
        return facts;
    }
    facts.deviceNumber = identity.outDeviceNumber;
    const zlv::core::RegisterDocumentRead document = zlv::core::readRegisterDocumentState(settings);
    facts.receiptStateKnown = document.state != zlv::core::RegisterDocumentState::Unread;
    facts.receiptOpen = document.state == zlv::core::RegisterDocumentState::FiscalOpen ||
                        document.state == zlv::core::RegisterDocumentState::NonFiscalOpen;
    return facts;
}

int runFolderBridgeHeadless(const zlv::core::AppSettings& settings) {
    HeadlessRunOptions options;
    return runFolderBridgeHeadless(settings, options);
}

int runFolderBridgeHeadless(const zlv::core::AppSettings& settings, HeadlessRunOptions& options) {
    zlv::core::WaitableClock& clock = options.clock != nullptr ? *options.clock : zlv::core::systemWaitableClock();
    zlv::core::DefaultBridgeJobProcessor defaultProcessor;
    HeadlessStop ownStop;
    HeadlessStop& stop = options.stop != nullptr ? *options.stop : ownStop;

    HeadlessPrinter printer(options.out);
    BridgeLocks locks;  // outlives the bridge's worker
    // A missing input folder the start has named already is not named again
    // by the first pass.
    std::atomic<bool> inputMissingSaid{false};
    FolderBridge bridge(clock);
    bridge.setJobProcessor(options.processor != nullptr ? options.processor : &defaultProcessor);
    bridge.setCommandExecutor(options.commandExecutor);
    const BridgeEventListener listener = options.listener;
    const std::filesystem::path storeRoot = headlessStoreRoot(options.settingsFolder);
    const std::filesystem::path inputFolder = zlv::core::resolveConfiguredPath(settings.inputFolder, storeRoot);
    bridge.setEventListener([&printer, listener, &storeRoot, &inputMissingSaid](const BridgeEvent& e) {
        if (e.kind != BridgeEventKind::InputFolderMissing || !inputMissingSaid.exchange(false)) printer.event(e);
        // The record is written before the event: say what it proves.
        if (e.kind == BridgeEventKind::NeedsOperator && !e.fileName.empty()) {
            for (const zlv::core::JobStoreRecord& r : zlv::core::listRecoveryJobs(storeRoot)) {
                if (isUnresolved(r) && r.originalInputName == e.fileName) printer.line(keptJobLine(r, storeRoot));
            }
        }
        if (listener) listener(e);
    });
    bridge.updateSettings(settings, 0);
    // Relative folders are taken against the store's folder.
    bridge.setJobStoreRoot(storeRoot);
    // Olvetra's folder holds job files only.
    if (storeInsideInputFolder(storeRoot, inputFolder)) {
        printer.line("Folder bridge cannot start: the job store " + zlv::core::pathToUtf8(storeRoot) +
                     " would lie inside the input folder " + zlv::core::pathToUtf8(inputFolder) +
                     "; keep the settings file outside the input folder");
        return kHeadlessExitStoreBlocked;
    }
    // One bridge per store and input folder, taken before this run touches
    // either and held until it ends.
    if (const BridgeLockCheck held = locks.acquire(storeRoot, inputFolder); !held.ok) {
        printer.line("Folder bridge cannot start: " + held.message);
        return kHeadlessExitStoreBlocked;
    }
    // A store an earlier version kept beside (or inside) the input folder.
    // One that an older bridge still serves means that bridge takes from
    // this input folder: this run does not start beside it.
    {
        const StoreAdoption adoption = adoptFormerJobStore(formerHeadlessStoreRoot(settings.inputFolder), storeRoot);
        if (adoption.oldStoreInUse) {
            printer.line("Folder bridge cannot start: the job store " + zlv::core::pathToUtf8(adoption.oldRoot) +
                         " (where an earlier version kept it) is in use by another bridge");
            return kHeadlessExitStoreBlocked;
        }
        if (const std::string adopted = storeAdoptionLine(adoption, storeRoot); !adopted.empty()) {
            printer.line(adopted);
        }
    }
    // Before anything of this run writes: what a killed run left half-made.
    if (const std::size_t removed = bridge.removeLeftoverTemporaryFiles(); removed != 0) {
        printer.line("Removed " + std::to_string(removed) + " temporary file(s) an earlier run left unfinished");
    }
    bridge.startWorker();
    // Detached before the bridge goes, whichever way the run ends.
    struct Attached {
        HeadlessStop& stop;
        ~Attached() { stop.attach(nullptr); }
    } attached{stop};
    stop.attach(&bridge);

    {
        const std::filesystem::path& input = inputFolder;
        const zlv::core::FolderHealthReport folders =
            zlv::core::checkConfiguredFolders(zlv::core::resolveConfiguredFolders(settings, storeRoot, 2));
        if (!folders.ok) {
            printer.line("Folder bridge waits for its folders: " + folders.code + " (" +
                         zlv::core::pathToUtf8(folders.detail) + ")");
            inputMissingSaid = folders.code.rfind("input_folder", 0) == 0 &&
                               !zlv::core::isFolderAt(zlv::core::jobStoreFileSystem(), input);
        }
    }
    const zlv::core::JobStoreScan scan = bridge.inspectJobStore();
    if (scan.status != core::JobStoreScanStatus::Clear) {
        // The path once: some messages name it already.
        const std::string path = zlv::core::pathToUtf8(scan.path);
        const bool named = path.empty() || scan.message.find(path) != std::string::npos;
        printer.line("Folder bridge cannot start: the job store is blocked: " + scan.message +
                     (named ? std::string() : " (" + path + ")"));
        bridge.requestStop();
        bridge.joinWorker();
        return kHeadlessExitStoreBlocked;
    }
    for (const zlv::core::JobStoreRecord& r : zlv::core::listRecoveryJobs(storeRoot)) {
        if (isUnresolved(r)) printer.line(keptJobLine(r, storeRoot));
    }

    // As the tray application does before it arms: the register's number
    // makes the open-receipt block of the store apply to this register.
    std::function<HeadlessRegisterFacts()> readRegister = options.readRegister;
    if (!readRegister && options.processor == nullptr) {
        readRegister = [&settings] { return readHeadlessRegisterFacts(settings); };
    }
    if (readRegister) {
        const HeadlessRegisterFacts facts = readRegister();
        if (facts.deviceNumber.empty()) {
            printer.line("Register not identified at start: " + facts.message);
        } else {
            bridge.setConnectedEcc(facts.deviceNumber);
            if (facts.receiptOpen && markOpenReceiptJobs(settings, storeRoot, facts.deviceNumber, printer) == 0) {
                printer.line(
                    "Register " + facts.deviceNumber +
                    " has an open receipt that no kept job accounts for; new jobs wait in the input folder until it "
                    "is closed");
            }
        }
    }
    if (stop.requested()) {
        bridge.requestStop();
        bridge.joinWorker();
        return kHeadlessExitIdle;
    }
    if (!options.armedLine.empty()) printer.line(options.armedLine);
    bridge.setArmed(true);

    const auto pollMs = std::chrono::milliseconds(settings.pollIntervalMs > 0 ? settings.pollIntervalMs : 0);
    auto idleSince = clock.steadyNow();
    for (;;) {
        // Files waiting in the input folder are work too (their stability
        // count and claim take passes before anything is busy), unless the
        // bridge paused itself and waits for the operator.
        if (bridge.busy() || (bridge.armed() && bridge.inputWaiting())) idleSince = clock.steadyNow();
        // A stop request ends the run like the idle limit: the worker finishes
        // the job in progress (or leaves it safe in the job store) first.
        if (stop.requested() || clock.steadyNow() - idleSince >= kHeadlessIdleLimit) break;
        std::unique_lock<std::mutex> lk(stop.mutex_);
        const auto deadline = clock.steadyNow() + pollMs;
        while (!stop.requested() && clock.steadyNow() < deadline) clock.waitUntil(lk, stop.cv_, deadline);
    }
    bridge.setArmed(false);
    bridge.requestStop();
    bridge.joinWorker();
    return kHeadlessExitIdle;
}

}  // namespace zlv::app
