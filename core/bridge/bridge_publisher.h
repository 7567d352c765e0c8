#pragma once
// How the folder bridge is heard: its events, stamped on its clock, handed
// to the one listener the owner set, outside every lock of the bridge (the
// listener may call back into it). Callable from any thread.

#include <functional>
#include <mutex>
#include <string>

#include "core/bridge/bridge_event.h"
#include "core/util/clock.h"

namespace zlv::app {

using BridgeEventListener = std::function<void(const BridgeEvent&)>;

class BridgePublisher {
public:
    explicit BridgePublisher(const zlv::core::Clock& clock) : clock_(clock) {}

    void setListener(BridgeEventListener listener);
    // An event of that kind, stamped now.
    BridgeEvent make(BridgeEventKind kind, const std::string& fileName = {}, const std::string& message = {},
                     const std::string& path = {}) const;
    void publish(const BridgeEvent& event) const;
    void publishPaused(const std::string& fileName, const std::string& message, const std::string& path = {}) const;
    void publishQueuedCommandOutcome(const QueuedDeviceCommandOutcome& outcome) const;
    // The job store blocks the bridge: JobStoreBlocked with the reason, then
    // Paused "job_store_unavailable" naming the path.
    void publishStoreBlocked(const std::string& message, const std::string& path, const std::string& fileName) const;

private:
    const zlv::core::Clock& clock_;
    mutable std::mutex lock_;
    BridgeEventListener listener_;
};

}  // namespace zlv::app
