/*
 * Plays a Bluetooth stack in memory and on one thread. A session finds a device, its services and
 * its characteristics through small objects that all refer back to the backend, which holds the
 * knobs, the counters and the single notification handler. Bytes written to WRITE go to the
 * simulated register; its answer comes back when a sleep, a wait or an idle period steps the clock
 * and polls it. The backend must outlive the objects it hands out, and the register and the clock
 * must outlive the backend.
 */
#include "tests/devicelink/support/fake_ble_backend.h"

#include <algorithm>

#include "device/datecs/ble_gatt_session.h"

namespace zlv::devicelink_test {
namespace {

namespace dd = zlv::device::datecs;
using platform::BleCall;

// A call that ended in an exception, as opposed to status() below, where the call returned but
// reports a failure. A default BleCall stands for success.
BleCall raised(std::uint32_t code, const std::string& text) {
    BleCall c;
    c.raised = true;
    c.errorCode = code;
    c.errorText = text;
    return c;
}

BleCall status(std::int32_t s) {
    BleCall c;
    c.status = s;
    return c;
}

// Decides what a characteristic can do; an operation that does not fit the role is answered with
// status 3.
enum class Role { Power, Wake, Read, Write, Other };

class FakeCharacteristic final : public platform::BleGattCharacteristic {
public:
    FakeCharacteristic(FakeBleGattBackend& b, Role role, platform::BleUuid uuid) : b_(b), role_(role), uuid_(uuid) {}
    platform::BleUuid uuid() const override { return uuid_; }
    BleCall read(std::vector<std::uint8_t>& value) override {
        if (role_ != Role::Power) return status(3);
        if (b_.powerReadStatus != 0) return status(b_.powerReadStatus);
        value = b_.power;
        return {};
    }
    BleCall write(std::span<const std::uint8_t> bytes, bool withResponse) override {
        if (role_ == Role::Wake) {
            // Recorded before the failure knob is looked at, so a test sees the attempt even when
            // it fails. A failed wake leaves the power value alone.
            b_.wakeWrites.emplace_back(bytes.begin(), bytes.end());
            if (b_.wakeWriteStatus != 0) return status(b_.wakeWriteStatus);
            // Just the single character '1' wakes the device; the next read of the power
            // characteristic then returns '1'.
            if (bytes.size() == 1 && bytes[0] == '1') b_.power = {'1'};
            return {};
        }
        if (role_ != Role::Write) return status(3);
        return b_.writeToRegister(bytes, withResponse);
    }
    BleCall enableNotifications() override { return status(role_ == Role::Read ? b_.notifyStatus : 3); }
    // There is one handler for the whole backend, so adding another replaces it. The token is the
    // running count of additions, and removal ignores it.
    BleCall addValueChangedHandler(ValueHandler handler, std::int64_t& token) override {
        ++b_.handlersAdded;
        b_.setHandler(std::move(handler));
        token = b_.handlersAdded;
        return {};
    }
    void removeValueChangedHandler(std::int64_t) override {
        ++b_.handlersRemoved;
        b_.setHandler({});
    }

private:
    FakeBleGattBackend& b_;
    Role role_;
    platform::BleUuid uuid_;
};

class FakeService final : public platform::BleGattService {
public:
    FakeService(FakeBleGattBackend& b, const FakeBleGattBackend::Device& d, platform::BleUuid uuid)
        : b_(b), device_(d), uuid_(uuid) {}
    platform::BleUuid uuid() const override { return uuid_; }
    // Both services list the same characteristics. The list is appended to, not cleared first.
    BleCall characteristics(std::vector<std::shared_ptr<platform::BleGattCharacteristic>>& out) override {
        if (b_.characteristicsStatus != 0) return status(b_.characteristicsStatus);
        // A stranger at the front of the list: it refuses reads, writes and notifications, so a
        // search must go by UUID and not by position.
        out.push_back(std::make_shared<FakeCharacteristic>(b_, Role::Other,
                                                           bleUuidFromText("00002a00-0000-1000-8000-00805f9b34fb")));
        out.push_back(std::make_shared<FakeCharacteristic>(b_, Role::Power, bleUuidFromText(dd::kDatecsBlePowerUuid)));
        out.push_back(std::make_shared<FakeCharacteristic>(b_, Role::Wake, bleUuidFromText(dd::kDatecsBleWakeUuid)));
        out.push_back(std::make_shared<FakeCharacteristic>(b_, Role::Read, bleUuidFromText(dd::kDatecsBleReadUuid)));
        if (device_.allCharacteristics) {
            out.push_back(
                std::make_shared<FakeCharacteristic>(b_, Role::Write, bleUuidFromText(dd::kDatecsBleWriteUuid)));
        }
        return {};
    }
    BleCall close() override {
        ++b_.serviceCloses;
        return {};
    }

private:
    FakeBleGattBackend& b_;
    // A copy, so the service stays valid if the test changes the device list later.
    FakeBleGattBackend::Device device_;
    platform::BleUuid uuid_;
};

class FakeDevice final : public platform::BleDevice {
public:
    FakeDevice(FakeBleGattBackend& b, const FakeBleGattBackend::Device& d) : b_(b), d_(d) {}
    BleCall address(std::uint64_t& address) override {
        if (d_.addressRaises) return raised(0x80070490, "Element not found.");
        address = d_.address;
        return {};
    }
    BleCall services(std::vector<std::shared_ptr<platform::BleGattService>>& out) override {
        if (b_.servicesStatus != 0) return status(b_.servicesStatus);
        // Listed ahead of the DATECS service and present even without it, so a device lacking that
        // service still returns a non-empty list.
        out.push_back(std::make_shared<FakeService>(b_, d_, bleUuidFromText("00001800-0000-1000-8000-00805f9b34fb")));
        if (d_.datecsService) {
            out.push_back(
                std::make_shared<FakeService>(b_, d_, bleUuidFromText("{D839FC3C-84DD-4C36-9126-187B07255129}")));
        }
        return {};
    }
    BleCall close() override {
        ++b_.deviceCloses;
        return {};
    }

private:
    FakeBleGattBackend& b_;
    FakeBleGattBackend::Device d_;
};

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Collects hex digits in pairs and skips everything else, so braces, dashes and letter case do not
// matter. "{D839FC3C-84DD-..." gives data1 = 0xD839FC3C and data2 = 0x84DD; the last eight bytes
// go to data4 in text order.
platform::BleUuid bleUuidFromText(const std::string& text) {
    std::vector<std::uint8_t> b;
    int high = -1;
    for (const char c : text) {
        const int v = hexValue(c);
        if (v < 0) continue;
        if (high < 0) {
            high = v;
        } else {
            b.push_back(static_cast<std::uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    // Guarantees the sixteen bytes indexed below: short text is filled up with zeros, extra bytes
    // are cut off, and a lone last digit has already been dropped.
    b.resize(16, 0);
    platform::BleUuid u;
    u.data1 = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
    u.data2 = static_cast<std::uint16_t>((b[4] << 8) | b[5]);
    u.data3 = static_cast<std::uint16_t>((b[6] << 8) | b[7]);
    std::copy(b.begin() + 8, b.end(), u.data4);
    return u;
}

FakeBleGattBackend::FakeBleGattBackend(sim::Register& reg, sim::ManualTime& time)
    : reg_(reg), time_(time), session_(reg.openSession("ble")) {}

FakeBleGattBackend::~FakeBleGattBackend() { reg_.closeSession(session_); }

void FakeBleGattBackend::addDatecsDevice(const std::string& id, const std::string& name, std::uint64_t address) {
    Device d;
    d.id = id;
    d.name = name;
    d.address = address;
    devices.push_back(d);
}

// The pointer leads into the devices vector, so it is good only until that vector changes.
const FakeBleGattBackend::Device* FakeBleGattBackend::deviceById(const std::string& id) const {
    for (const Device& d : devices) {
        if (d.id == id) return &d;
    }
    return nullptr;
}

BleCall FakeBleGattBackend::pairedDevices(std::vector<platform::BlePairedDevice>& out) {
    // The override replaces the whole answer, even a successful one, and leaves the list unfilled.
    if (pairedDevicesCall) return *pairedDevicesCall;
    for (const Device& d : devices) out.push_back({d.id, d.name});
    return {};
}

BleCall FakeBleGattBackend::openDevice(const std::string& id, std::unique_ptr<platform::BleDevice>& out) {
    const Device* d = deviceById(id);
    // An unknown id counts as a successful call that yields no device, so the caller has to check
    // the pointer as well as the result.
    if (d == nullptr) return {};
    // Counts this attempt before deciding. The first open of an id obeys createRaises and later
    // ones obey reopenRaises, so a device can be listed well and then fail when it is opened for
    // use.
    const int n = reopenCount(id);
    if ((n == 1 && d->createRaises) || (n > 1 && d->reopenRaises)) {
        return raised(0x8007048F, "The device is not connected.");
    }
    ++devicesCreated;
    out = std::make_unique<FakeDevice>(*this, *d);
    return {};
}

BleCall FakeBleGattBackend::writeToRegister(std::span<const std::uint8_t> bytes, bool withResponse) {
    // Recorded first, which makes writes.size() the 1-based number of this write. With
    // failWriteNumber = 2 the second write fails, and its bytes never reach the register.
    writes.push_back({{bytes.begin(), bytes.end()}, withResponse});
    if (failWriteNumber != 0 && static_cast<int>(writes.size()) == failWriteNumber) {
        return failWriteRaises ? raised(0x80000013, "The object has been closed.") : status(failWriteStatus);
    }
    reg_.receive(session_, sim::Bytes(bytes.begin(), bytes.end()));
    // A chunk shorter than the full size is taken for the last one. A message that fills its
    // chunks exactly therefore never triggers this. The handler runs inside the write call, before
    // the writer learns the result.
    if (!notifyDuringLastChunk.empty() && bytes.size() < dd::kBleChunkBytes + 0u) {
        notify(notifyDuringLastChunk);
    }
    return {};
}

void FakeBleGattBackend::notify(const std::vector<std::uint8_t>& bytes) {
    if (!handler_) return;
    // With the size of 20, an answer of 45 bytes arrives as 20, 20 and 5. The size must be above
    // zero or the loop would not advance.
    for (std::size_t at = 0; at < bytes.size(); at += notificationBytes) {
        const std::size_t n = std::min(notificationBytes, bytes.size() - at);
        ++notifications;
        handler_(std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                           bytes.begin() + static_cast<std::ptrdiff_t>(at + n)));
    }
}

void FakeBleGattBackend::step() {
    time_.advanceMs(1);
    const sim::RegisterOutput out = reg_.poll(session_);
    if (!out.bytes.empty()) notify(std::vector<std::uint8_t>(out.bytes.begin(), out.bytes.end()));
}

// Logged in sleeps, unlike idle() below, so tests can tell the session's own pauses from time they
// let pass themselves.
void FakeBleGattBackend::sleepMs(std::int32_t ms) {
    sleeps.push_back(ms);
    for (std::int32_t i = 0; i < ms; ++i) step();
}

void FakeBleGattBackend::idle(std::int32_t ms) {
    for (std::int32_t i = 0; i < ms; ++i) step();
}

// Ignores the condition variable and the time limit and returns after one millisecond, so the
// caller must check its condition and deadline in a loop. The lock is released because step() may
// run the handler on this very thread, and a handler taking the same mutex would deadlock.
void FakeBleGattBackend::waitForSignal(std::unique_lock<std::mutex>& lock, std::condition_variable&, std::int32_t) {
    lock.unlock();
    step();
    lock.lock();
}

}  // namespace zlv::devicelink_test
