// The bridge's events reach the owner's listener stamped on the bridge's
// clock, and the listener may call back into the publisher.

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "core/bridge/bridge_publisher.h"

namespace zlv::app {
namespace {

using K = BridgeEventKind;

TEST(BridgePublisher, StampsOnItsClockAndReachesTheListener) {
    core::FixedClock clock(std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000)));
    BridgePublisher events(clock);
    events.publish(events.make(K::Armed));  // no listener yet: dropped

    std::vector<BridgeEvent> heard;
    events.setListener([&](const BridgeEvent& e) { heard.push_back(e); });
    events.publish(events.make(K::FileDetected, "a.txt", "file detected", "/in/a.txt"));
    events.publishPaused("a.txt", "job_store_unavailable", "/store");
    QueuedDeviceCommandOutcome outcome;
    outcome.kind = QueuedDeviceCommandKind::XReport;
    events.publishQueuedCommandOutcome(outcome);

    ASSERT_EQ(heard.size(), 3u);
    const std::int64_t stamp = bridgeTimestampNow(clock);
    EXPECT_EQ(heard[0].kind, K::FileDetected);
    EXPECT_EQ(heard[0].fileName, "a.txt");
    EXPECT_EQ(heard[0].message, "file detected");
    EXPECT_EQ(heard[0].path, "/in/a.txt");
    EXPECT_EQ(heard[1].kind, K::Paused);
    EXPECT_EQ(heard[1].message, "job_store_unavailable");
    EXPECT_EQ(heard[1].path, "/store");
    EXPECT_EQ(heard[2].kind, queuedCommandOutcomeEvent(outcome).kind);
    for (const BridgeEvent& e : heard) EXPECT_EQ(e.timestamp, stamp);
}

TEST(BridgePublisher, ListenerMayPublishAndReplaceItself) {
    core::FixedClock clock;
    BridgePublisher events(clock);
    int calls = 0;
    events.setListener([&](const BridgeEvent& e) {
        ++calls;
        if (e.kind == K::Armed) events.publish(events.make(K::Paused));  // no lock is held: no deadlock
        if (e.kind == K::Paused) events.setListener({});
    });
    events.publish(events.make(K::Armed));
    events.publish(events.make(K::Armed));  // the listener was removed
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace zlv::app
