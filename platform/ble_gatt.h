#pragma once
// The Bluetooth LE GATT back end under the DATECS Bluetooth LE session
// (device/datecs/ble_gatt_session.h): the paired devices, one device's GATT
// services, a service's characteristics, reads, writes with or without
// response, notifications, and the session's waits.
//
// Every call that can fail returns a BleCall. `raised` stands for an error
// the platform raised (a Windows Runtime exception: its HRESULT and text);
// `status` is the GATT communication status of a call that ran (0 success,
// 1 unreachable, 2 protocol error, 3 access denied). The session decides
// what either means; a back end never throws.
//
// Neither build has a platform back end yet: the Windows one needs the
// Windows Runtime Bluetooth interfaces, which this toolchain does not
// declare. platformBleGattBackend() then gives null and the session fails
// every open with "Bluetooth LE is not available in this build". Tests
// install a back end of their own (ScopedBleGattBackend).

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace zlv::platform {

// A GUID / 128-bit UUID in its usual field layout.
struct BleUuid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};
};

struct BleCall {
    bool raised = false;
    std::uint32_t errorCode = 0;  // when raised
    std::string errorText;        // when raised; may be empty
    std::int32_t status = 0;      // GATT communication status when not raised
};

struct BlePairedDevice {
    std::string id;
    std::string name;  // UTF-8
};

class BleGattCharacteristic {
public:
    using ValueHandler = std::function<void(std::vector<std::uint8_t>)>;
    virtual ~BleGattCharacteristic() = default;
    virtual BleUuid uuid() const = 0;
    // Reads the value, uncached.
    virtual BleCall read(std::vector<std::uint8_t>& value) = 0;
    virtual BleCall write(std::span<const std::uint8_t> bytes, bool withResponse) = 0;
    // Writes the client characteristic configuration descriptor to Notify.
    virtual BleCall enableNotifications() = 0;
    // Registers a value-changed handler (run on a platform thread); the
    // token removes it again. Removing twice is harmless.
    virtual BleCall addValueChangedHandler(ValueHandler handler, std::int64_t& token) = 0;
    virtual void removeValueChangedHandler(std::int64_t token) = 0;
};

class BleGattService {
public:
    virtual ~BleGattService() = default;
    virtual BleUuid uuid() const = 0;
    virtual BleCall characteristics(std::vector<std::shared_ptr<BleGattCharacteristic>>& out) = 0;
    virtual BleCall close() = 0;
};

class BleDevice {
public:
    virtual ~BleDevice() = default;
    virtual BleCall address(std::uint64_t& address) = 0;
    // The GATT services, uncached.
    virtual BleCall services(std::vector<std::shared_ptr<BleGattService>>& out) = 0;
    virtual BleCall close() = 0;
};

class BleGattBackend {
public:
    virtual ~BleGattBackend() = default;
    // Enters the multithreaded apartment (a thread already in another one is accepted).
    virtual void enterApartment() = 0;
    virtual BleCall pairedDevices(std::vector<BlePairedDevice>& out) = 0;
    // The LE device of a paired device id; out stays null when there is none.
    virtual BleCall openDevice(const std::string& id, std::unique_ptr<BleDevice>& out) = 0;

    // Time as the session measures it, and its waits.
    virtual std::int64_t steadyMs() = 0;
    virtual void sleepMs(std::int32_t ms) = 0;
    // Called with lock held on cv's mutex: waits at most ms for a
    // notification on cv (spurious returns allowed); the lock is held again
    // on return.
    virtual void waitForSignal(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::int32_t ms) = 0;
};

// This build's back end; null when the build has none (both builds today).
BleGattBackend* platformBleGattBackend();

}  // namespace zlv::platform
