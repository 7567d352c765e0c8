/*
 * Builds events stamped from the publisher's clock and hands them to one replaceable listener.
 * Delivery runs on the calling thread, and the lock guards only the stored listener, so two
 * threads may be inside the listener at once.
 */
#include "core/bridge/bridge_publisher.h"

#include <utility>

namespace zlv::app {

void BridgePublisher::setListener(BridgeEventListener listener) {
    std::lock_guard<std::mutex> g(lock_);
    listener_ = std::move(listener);
}

BridgeEvent BridgePublisher::make(BridgeEventKind kind, const std::string& fileName, const std::string& message,
                                  const std::string& path) const {
    BridgeEvent e;
    e.kind = kind;
    e.timestamp = bridgeTimestampNow(clock_);
    e.fileName = fileName;
    e.message = message;
    e.path = path;
    return e;
}

void BridgePublisher::publish(const BridgeEvent& event) const {
    BridgeEventListener listener;
    {
        // Copied under the lock and called after it, so a listener may publish or call setListener
        // itself. A delivery under way can still reach the old listener after setListener returns.
        std::lock_guard<std::mutex> g(lock_);
        listener = listener_;
    }
    if (listener) listener(event);
}

void BridgePublisher::publishPaused(const std::string& fileName, const std::string& message,
                                    const std::string& path) const {
    publish(make(BridgeEventKind::Paused, fileName, message, path));
}

void BridgePublisher::publishQueuedCommandOutcome(const QueuedDeviceCommandOutcome& outcome) const {
    BridgeEvent e = queuedCommandOutcomeEvent(outcome);
    // The event was built without this publisher's clock, so its time is set again here.
    e.timestamp = bridgeTimestampNow(clock_);
    publish(e);
}

void BridgePublisher::publishStoreBlocked(const std::string& message, const std::string& path,
                                          const std::string& fileName) const {
    publish(make(BridgeEventKind::JobStoreBlocked, fileName, "internal job store blocks FolderBridge: " + message));
    publishPaused(fileName, "job_store_unavailable", path);
}

}  // namespace zlv::app
