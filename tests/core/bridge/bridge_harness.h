#pragma once
// A folder bridge on a stepped clock for tests: a scratch store with input,
// output and error folders, a scripted job processor, a recording command
// executor and the list of events the bridge published. Time moves only
// when the test steps it; a step waits (really) until the worker is
// waiting on the clock, so passes happen one at a time.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/bridge/folder_bridge.h"
#include "core/jobstore/job_store_fs.h"
#include "core/util/path.h"
#include "core/util/waitable_clock.h"
#include "tests/support/test_support.h"

namespace zlv::bridge_test {

namespace fs = std::filesystem;
using app::BridgeEvent;
using app::BridgeEventKind;
using core::RealJobFinalStatus;
using core::RealJobRequest;
using core::RealJobResult;

// One line per event for failure messages: kind, file, path, message.
inline std::string formatBridgeEventLine(const BridgeEvent& event) {
    std::string line = app::bridgeEventKindName(event.kind);
    if (!event.fileName.empty()) line += " file=" + event.fileName;
    if (!event.path.empty()) line += " path=" + event.path;
    if (!event.message.empty()) line += " message=" + event.message;
    if (event.attempt != 0) line += " attempt=" + std::to_string(event.attempt);
    return line;
}

// Every event, in order; tests wait on it for a kind to arrive.
class EventLog {
public:
    void add(const BridgeEvent& e) {
        {
            std::lock_guard<std::mutex> g(m_);
            events_.push_back(e);
        }
        cv_.notify_all();
    }
    std::vector<BridgeEvent> all() const {
        std::lock_guard<std::mutex> g(m_);
        return events_;
    }
    std::vector<BridgeEventKind> kinds() const {
        std::vector<BridgeEventKind> out;
        for (const auto& e : all()) out.push_back(e.kind);
        return out;
    }
    // Kinds without the ones a pass repeats and the arming noise.
    std::vector<BridgeEventKind> jobKinds() const {
        std::vector<BridgeEventKind> out;
        for (const auto& e : all()) {
            if (e.kind == BridgeEventKind::Armed && e.fileName.empty()) continue;
            out.push_back(e.kind);
        }
        return out;
    }
    std::size_t count(BridgeEventKind kind) const {
        std::size_t n = 0;
        for (const auto& e : all()) n += e.kind == kind;
        return n;
    }
    bool has(BridgeEventKind kind) const { return count(kind) > 0; }
    // Waits (really) for an event of that kind published by a thread that
    // does not wait on the clock; false after realLimit.
    bool waitFor(BridgeEventKind kind, std::chrono::milliseconds realLimit = std::chrono::seconds(30)) {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, realLimit, [&] {
            for (const auto& e : events_) {
                if (e.kind == kind) return true;
            }
            return false;
        });
    }
    const BridgeEvent last(BridgeEventKind kind) const {
        BridgeEvent found;
        for (const auto& e : all()) {
            if (e.kind == kind) found = e;
        }
        return found;
    }
    std::string dump() const {
        std::string out;
        for (const auto& e : all()) out += formatBridgeEventLine(e) + "\n";
        return out;
    }

private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::vector<BridgeEvent> events_;
};

// A job processor that answers from a script; it writes the result file of
// a success like the pipeline does.
class ScriptedProcessor : public core::IRealJobProcessor {
public:
    using Script = std::function<RealJobResult(const RealJobRequest&, int call)>;
    explicit ScriptedProcessor(core::WaitableClock& clock) : clock_(clock) {}

    void setScript(Script s) {
        std::lock_guard<std::mutex> g(m_);
        script_ = std::move(s);
    }
    RealJobResult process(const RealJobRequest& request) override {
        Script script;
        int call;
        {
            std::lock_guard<std::mutex> g(m_);
            call = static_cast<int>(requests_.size());
            requests_.push_back(request);
            callTimes_.push_back(clock_.steadyNow());
            script = script_;
        }
        RealJobResult r = script ? script(request, call) : success(request);
        r.jobId = request.jobId;
        return r;
    }
    int calls() const {
        std::lock_guard<std::mutex> g(m_);
        return static_cast<int>(requests_.size());
    }
    std::vector<RealJobRequest> requests() const {
        std::lock_guard<std::mutex> g(m_);
        return requests_;
    }
    std::vector<core::WaitableClock::SteadyTime> callTimes() const {
        std::lock_guard<std::mutex> g(m_);
        return callTimes_;
    }

    static RealJobResult success(const RealJobRequest& request) {
        test::writeFileBytes(core::utf8ToPath(request.outputPath), "S,1,12345678,0,0;ok;\r\n");
        RealJobResult r;
        r.confirmed = r.validationOk = r.identityReadOk = r.executionStarted = r.mutationCommandSent = true;
        r.outputWritten = true;
        r.finalStatus = RealJobFinalStatus::Success;
        r.outDeviceNumber = "12345678";
        r.message = "receipt printed";
        return r;
    }
    static RealJobResult status(RealJobFinalStatus s, const std::string& message = {}) {
        RealJobResult r;
        r.confirmed = true;
        r.finalStatus = s;
        r.message = message;
        return r;
    }

private:
    core::WaitableClock& clock_;
    mutable std::mutex m_;
    Script script_;
    std::vector<RealJobRequest> requests_;
    std::vector<core::WaitableClock::SteadyTime> callTimes_;
};

// Records the queued commands it runs, and whether a job was running then.
class RecordingExecutor : public app::IQueuedCommandExecutor {
public:
    explicit RecordingExecutor(const app::FolderBridge* bridge = nullptr) : bridge_(bridge) {}
    app::QueuedDeviceCommandOutcome execute(const app::QueuedDeviceCommand& command, const core::AppSettings&,
                                            bool processingStopped) override {
        std::lock_guard<std::mutex> g(m_);
        kinds.push_back(command.kind);
        stoppedFlags.push_back(processingStopped);
        if (bridge_ != nullptr) jobRunningDuring.push_back(bridge_->jobInProgress());
        app::QueuedDeviceCommandOutcome o;
        if (command.kind == app::QueuedDeviceCommandKind::XReport ||
            command.kind == app::QueuedDeviceCommandKind::ZReport) {
            o.reportStatus = app::ServiceReportStatus::Taken;
        }
        return o;
    }
    std::mutex m_;
    std::vector<app::QueuedDeviceCommandKind> kinds;
    std::vector<bool> stoppedFlags;
    std::vector<bool> jobRunningDuring;

private:
    const app::FolderBridge* bridge_;
};

// The platform's job store file operations with failures on demand: an
// operation whose predicate says so fails with the given system error code
// instead of running.
class FaultyJobStoreFs : public core::JobStoreFileSystem {
public:
    using PathRule = std::function<bool(const fs::path&)>;
    std::uint32_t code = 5;  // access denied
    PathRule failMove, failMoveNoReplace, failRemoveFile, failRemoveAll, failWrite, failExclusiveOpen;
    // Called after every successful record write (a crash test ends the
    // process here).
    std::function<void(const fs::path&, std::string_view)> afterWrite;

    std::uint32_t moveFile(const fs::path& from, const fs::path& to) override {
        return hit(failMove, from) ? code : real_.moveFile(from, to);
    }
    bool writeFileAtomically(const fs::path& path, std::string_view content, std::string& error) override {
        if (hit(failWrite, path)) {
            error = "injected write failure";
            return false;
        }
        const bool ok = real_.writeFileAtomically(path, content, error);
        if (ok && afterWrite) afterWrite(path, content);
        return ok;
    }
    std::uint32_t removeAll(const fs::path& path) override {
        return hit(failRemoveAll, path) ? code : real_.removeAll(path);
    }
    std::uint32_t moveFileNoReplace(const fs::path& from, const fs::path& to) override {
        return hit(failMoveNoReplace, from) ? code : real_.moveFileNoReplace(from, to);
    }
    std::uint32_t removeFile(const fs::path& path) override {
        return hit(failRemoveFile, path) ? code : real_.removeFile(path);
    }
    std::uint32_t createDirectories(const fs::path& path) override { return real_.createDirectories(path); }
    std::uint32_t entryKind(const fs::path& path, core::JobStoreEntryKind& kind) override {
        return real_.entryKind(path, kind);
    }
    std::uint32_t entryPresent(const fs::path& path, bool& present) override {
        return real_.entryPresent(path, present);
    }
    std::uint32_t listFolder(const fs::path& folder, std::vector<core::JobStoreDirEntry>& entries) override {
        return real_.listFolder(folder, entries);
    }
    std::uint32_t readFile(const fs::path& path, std::string& content) override {
        return real_.readFile(path, content);
    }
    std::uint32_t fileStamp(const fs::path& path, core::JobStoreFileStamp& stamp) override {
        return real_.fileStamp(path, stamp);
    }
    std::uint32_t probeExclusiveOpen(const fs::path& path) override {
        return hit(failExclusiveOpen, path) ? 32 /* sharing violation */ : real_.probeExclusiveOpen(path);
    }
    std::uint32_t sameObject(const fs::path& a, const fs::path& b, bool& same) override {
        return real_.sameObject(a, b, same);
    }

private:
    bool hit(const PathRule& rule, const fs::path& p) {
        std::lock_guard<std::mutex> g(m_);
        return rule && rule(p);
    }
    std::mutex m_;
    core::PlatformJobStoreFileSystem real_;
};

// The regular files below folder, at any depth; none when it is missing.
inline std::vector<fs::path> filesUnder(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file()) out.push_back(it->path());
    }
    return out;
}

class BridgeHarness {
public:
    // The folders lie under root, or under a fresh scratch folder.
    explicit BridgeHarness(const fs::path& root = {})
        : base(root.empty() ? dir.path() : root), processor(clock), bridge(clock) {
        fs::create_directories(input());
        settings = core::defaultAppSettings();
        settings.inputFolder = core::pathToUtf8(input());
        settings.outputFolder = core::pathToUtf8(base / "out");
        settings.errorFolder = core::pathToUtf8(base / "error");
        settings.logFolder = core::pathToUtf8(base / "logs");
        settings.archiveFolder = core::pathToUtf8(base / "archive");
        settings.connectionType = zlv::core::ConnectionKind::TCP;
        settings.tcpHost = "127.0.0.1";
        settings.stableFileChecks = 1;
        settings.stableFileDelayMs = 0;
        settings.pollIntervalMs = 500;
        bridge.setJobStoreRoot(base);
        bridge.setJobStoreFileSystem(store);
        bridge.setJobProcessor(&processor);
        bridge.setEventListener([this](const BridgeEvent& e) { events.add(e); });
    }
    ~BridgeHarness() {
        bridge.requestStop();
        bridge.joinWorker();
    }

    fs::path input() const { return base / "in"; }
    fs::path work() const { return base / "work"; }
    fs::path recovery() const { return base / "recovery"; }
    fs::path out() const { return base / "out"; }
    fs::path error() const { return base / "error"; }

    void drop(const std::string& name, const std::string& text = "S,1,______,_,__;Bread;1.00;1;1;1;0;0;\r\n") {
        test::writeFileBytes(input() / name, text);
    }
    void start(bool arm = true) {
        bridge.updateSettings(settings, 1);
        bridge.startWorker();
        if (arm) bridge.setArmed(true);
    }
    // One worker wait: waits for the worker to wait on the clock, then steps.
    void step(std::chrono::milliseconds d = std::chrono::milliseconds(500)) {
        ASSERT_TRUE(clock.awaitWaiters(1)) << "the worker never waited\n" << events.dump();
        clock.advance(d);
    }
    // Steps until pred holds, at most maxSteps times.
    bool stepUntil(const std::function<bool()>& pred, int maxSteps = 200,
                   std::chrono::milliseconds d = std::chrono::milliseconds(500)) {
        for (int i = 0; i < maxSteps; ++i) {
            if (pred()) return true;
            if (!clock.awaitWaiters(1)) return pred();
            clock.advance(d);
        }
        return pred();
    }
    bool stepUntilEvent(BridgeEventKind kind, int maxSteps = 200) {
        return stepUntil([&] { return events.has(kind); }, maxSteps);
    }
    // The worker has finished what it does now and waits on the clock.
    void settle() { ASSERT_TRUE(clock.awaitWaiters(1)); }

    std::vector<fs::path> filesIn(const fs::path& folder) const { return filesUnder(folder); }
    std::vector<fs::path> jobFolders(const fs::path& area) const {
        std::vector<fs::path> out;
        std::error_code ec;
        for (fs::directory_iterator it(area, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->is_directory()) out.push_back(it->path());
        }
        return out;
    }

    test::TempDir dir;
    fs::path base;
    core::SteppedClock clock;
    FaultyJobStoreFs store;
    ScriptedProcessor processor;
    EventLog events;
    core::AppSettings settings;
    app::FolderBridge bridge;
};

}  // namespace zlv::bridge_test
