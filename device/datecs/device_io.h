#pragma once
// Process-wide state of the device link, and the seam under it.
//
// deviceIoMutex: one recursive mutex that every exchange with the register
// holds (the single exchange and the identity read for one exchange, the
// plan executor for a whole plan). GUI code only try_lock()s it.
//
// The sequence counter: one per process. Every frame sent to the register,
// by any path, takes its sequence number from takeDatecsSequence() while
// holding deviceIoMutex, so that no frame repeats the SEQ of the frame sent
// just before it (the register answers such a frame from memory without
// running it). The counter is seeded from the clock on first use, so a new
// process does not start where the previous one left off on the same line.
//
// The link provider: how the session layer opens connections and which
// clock it times them with, like a file-system layer under a database. The
// default is the platform (platform/device_link.h) and the system clock.
// Tests install their own with ScopedDeviceLinkProvider (for example the
// simulated register of tests/devicelink), and then every open of every
// session in the process goes to it until the scope ends.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/app_config.h"
#include "core/util/clock.h"
#include "platform/device_link.h"

namespace zlv::device::datecs {

std::recursive_mutex& deviceIoMutex();

// Number of distinct sequence values. The V1 builder maps a value n to the
// SEQ byte 0x20 + n (0x20..0xFF); the simplified builder to 0x20 + n % 96,
// which for consecutive values is never equal either.
inline constexpr std::int32_t kDatecsSequenceValues = 224;

// The sequence number for the next frame: the value after the previous one
// taken, wrapping at kDatecsSequenceValues. Call with deviceIoMutex held
// (it takes the lock itself as well, so a stray caller is still safe).
std::int32_t takeDatecsSequence();
// The same for a frame to the register that settings name. The counter's
// last value for that register is kept in "datecs_sequence.state" in the
// configured log folder, beside the raw exchange log, so that a frame never
// repeats the SEQ of the last frame another process of this program sent to
// the same register (the tray application, then a command-line tool). The
// file is a hint: when it is missing or unreadable the counter goes on as
// above.
std::int32_t takeDatecsSequence(const core::AppConfig& settings);
// The value a "datecs_sequence.state" text keeps for the register named by
// key: none when the text names another register or its value is not 0 to
// 223 in at most three digits.
std::optional<std::int32_t> parseDatecsSequenceMemo(std::string_view text, std::string_view key);
// While one exists (one plan run; it holds deviceIoMutex), the sequence
// memo stays open between frames and is rewritten in place for each, instead
// of being opened and closed for every frame.
class SequenceMemoHold {
public:
    SequenceMemoHold();
    ~SequenceMemoHold();
    SequenceMemoHold(const SequenceMemoHold&) = delete;
    SequenceMemoHold& operator=(const SequenceMemoHold&) = delete;
};
// The value the last takeDatecsSequence() returned; -1 before the first.
std::int32_t lastDatecsSequence();
// Test seam: the next takeDatecsSequence() returns value (0..223), moved on
// by one when it equals the last value taken; a negative value puts the
// counter back as a new process finds it (no last value, the next take seeded
// from the provider's clock).
void seedDatecsSequenceForTesting(std::int32_t value);

class DeviceLinkProvider {
public:
    virtual ~DeviceLinkProvider() = default;
    // The clock every session duration, deadline and keep-alive extension is
    // measured with (steadyNow), and the seed of the sequence counter (now).
    virtual const core::Clock& clock() const = 0;
    virtual platform::LinkOpenResult openSerial(const std::string& portName, std::int32_t baudRate,
                                                std::int32_t readTimeoutMs, std::int32_t writeTimeoutMs) = 0;
    virtual platform::LinkOpenResult openTcp(const std::string& host, std::int32_t port, std::int32_t connectTimeoutMs,
                                             std::int32_t receiveTimeoutMs, std::int32_t sendTimeoutMs) = 0;
    virtual bool startNetwork(std::uint32_t& errorCode) = 0;
    virtual void stopNetwork() = 0;
    virtual std::string systemErrorText(std::uint32_t code) = 0;
};

// The platform's provider (the default).
DeviceLinkProvider& platformDeviceLinkProvider();
// The provider in force.
DeviceLinkProvider& deviceLinkProvider();
// Milliseconds on the provider's steady clock (for durations and deadlines).
std::int64_t deviceLinkSteadyMs();

// Installs a provider for the life of the object; scopes nest. Install and
// remove it while no exchange runs (tests do it on their own thread before
// and after the exchanges).
class ScopedDeviceLinkProvider {
public:
    explicit ScopedDeviceLinkProvider(DeviceLinkProvider& provider);
    ~ScopedDeviceLinkProvider();
    ScopedDeviceLinkProvider(const ScopedDeviceLinkProvider&) = delete;
    ScopedDeviceLinkProvider& operator=(const ScopedDeviceLinkProvider&) = delete;

private:
    DeviceLinkProvider* previous_;
};

}  // namespace zlv::device::datecs
