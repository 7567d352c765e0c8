#include "device/datecs/device_io.h"

#include <chrono>

#include "platform/atomic_fs.h"

namespace zlv::device::datecs {
namespace {

class PlatformProvider final : public DeviceLinkProvider {
public:
    const core::Clock& clock() const override { return core::systemClock(); }
    platform::LinkOpenResult openSerial(const std::string& portName, std::int32_t baudRate,
                                        std::int32_t readTimeoutMs, std::int32_t writeTimeoutMs) override {
        return platform::openSerialPort(portName, baudRate, readTimeoutMs, writeTimeoutMs);
    }
    platform::LinkOpenResult openTcp(const std::string& host, std::int32_t port, std::int32_t connectTimeoutMs,
                                     std::int32_t receiveTimeoutMs, std::int32_t sendTimeoutMs) override {
        return platform::openTcpConnection(host, port, connectTimeoutMs, receiveTimeoutMs, sendTimeoutMs);
    }
    bool startNetwork(std::uint32_t& errorCode) override { return platform::startNetwork(errorCode); }
    void stopNetwork() override { platform::stopNetwork(); }
    std::string systemErrorText(std::uint32_t code) override { return platform::systemErrorText(code); }
};

DeviceLinkProvider*& currentProvider() {
    static DeviceLinkProvider* provider = nullptr;
    return provider;
}

struct SequenceState {
    bool seeded = false;
    std::int32_t next = 0;
    std::int32_t last = -1;
};

SequenceState& sequenceState() {
    static SequenceState state;
    return state;
}

}  // namespace

std::recursive_mutex& deviceIoMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

std::int32_t takeDatecsSequence() {
    std::lock_guard<std::recursive_mutex> lock(deviceIoMutex());
    SequenceState& s = sequenceState();
    if (!s.seeded) {
        // Milliseconds of the wall clock: a process started later on the same
        // line is unlikely to begin where the one before it ended.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deviceLinkProvider().clock().now().time_since_epoch())
                            .count();
        s.next = static_cast<std::int32_t>(((ms % kDatecsSequenceValues) + kDatecsSequenceValues) %
                                           kDatecsSequenceValues);
        s.seeded = true;
    }
    std::int32_t value = s.next;
    if (value == s.last) value = (value + 1) % kDatecsSequenceValues;
    s.last = value;
    s.next = (value + 1) % kDatecsSequenceValues;
    return value;
}

std::int32_t lastDatecsSequence() {
    std::lock_guard<std::recursive_mutex> lock(deviceIoMutex());
    return sequenceState().last;
}

void seedDatecsSequenceForTesting(std::int32_t value) {
    std::lock_guard<std::recursive_mutex> lock(deviceIoMutex());
    SequenceState& s = sequenceState();
    if (value < 0) {
        s.seeded = false;
        return;
    }
    s.seeded = true;
    s.next = value % kDatecsSequenceValues;
}

DeviceLinkProvider& platformDeviceLinkProvider() {
    static PlatformProvider provider;
    return provider;
}

DeviceLinkProvider& deviceLinkProvider() {
    DeviceLinkProvider* p = currentProvider();
    return p ? *p : platformDeviceLinkProvider();
}

std::int64_t deviceLinkSteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               deviceLinkProvider().clock().steadyNow().time_since_epoch())
        .count();
}

ScopedDeviceLinkProvider::ScopedDeviceLinkProvider(DeviceLinkProvider& provider) : previous_(currentProvider()) {
    currentProvider() = &provider;
}

ScopedDeviceLinkProvider::~ScopedDeviceLinkProvider() { currentProvider() = previous_; }

}  // namespace zlv::device::datecs
