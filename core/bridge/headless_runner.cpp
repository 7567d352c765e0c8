#include "core/bridge/headless_runner.h"

#include "core/pipeline/job_processors.h"

namespace zlv::app {

void HeadlessStop::request() {
    requested_ = true;
    { std::lock_guard<std::mutex> g(mutex_); }
    cv_.notify_all();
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

    FolderBridge bridge(clock);
    bridge.setJobProcessor(options.processor != nullptr ? options.processor : &defaultProcessor);
    bridge.setCommandExecutor(options.commandExecutor);
    if (options.listener) bridge.setEventListener(options.listener);
    bridge.updateSettings(settings, 0);
    bridge.startWorker();

    const zlv::core::JobStoreScan scan = bridge.inspectJobStore();
    if (scan.status != 0) {
        bridge.requestStop();
        bridge.joinWorker();
        return kHeadlessExitStoreBlocked;
    }
    if (stop.requested()) {
        bridge.requestStop();
        bridge.joinWorker();
        return kHeadlessExitIdle;
    }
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
