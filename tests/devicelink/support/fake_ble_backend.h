#pragma once
// A Bluetooth LE GATT back end for tests: paired devices with the DATECS
// service, whose WRITE characteristic feeds the simulated register and
// whose READ characteristic notifies the register's answer. Time is the
// register's stepped ManualTime: a wait steps it a millisecond at a time
// and delivers what the register sends meanwhile, so nothing sleeps.
//
//     zlv::devicelink_test::SimLinkScope link;
//     zlv::devicelink_test::FakeBleGattBackend ble(link.reg(), link.time());
//     ble.addDatecsDevice("dev-1", "DP-25", 0xAABBCCDDEEFF);
//     dd::ScopedBleGattBackend scope(&ble);

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ble_gatt.h"
#include "tools/sim/sim_register.h"
#include "tools/sim/sim_time.h"

namespace zlv::devicelink_test {

platform::BleUuid bleUuidFromText(const std::string& text);

class FakeBleGattBackend final : public platform::BleGattBackend {
public:
    struct Device {
        std::string id;
        std::string name;
        std::uint64_t address = 0;
        bool createRaises = false;  // creating its LE device raises (while listing)
        bool reopenRaises = false;  // ... and again when it is created after the search
        bool addressRaises = false;
        bool datecsService = true;       // offers the DATECS service
        bool allCharacteristics = true;  // false: WRITE is missing
    };
    struct Write {
        std::vector<std::uint8_t> bytes;
        bool withResponse = false;
    };

    FakeBleGattBackend(sim::Register& reg, sim::ManualTime& time);
    ~FakeBleGattBackend() override;

    void addDatecsDevice(const std::string& id, const std::string& name, std::uint64_t address);
    std::vector<Device> devices;

    // Behaviour knobs.
    std::optional<platform::BleCall> pairedDevicesCall;  // e.g. a raised error
    std::int32_t servicesStatus = 0;
    std::int32_t characteristicsStatus = 0;
    std::int32_t notifyStatus = 0;
    std::int32_t powerReadStatus = 0;
    std::int32_t wakeWriteStatus = 0;
    std::vector<std::uint8_t> power = {'1'};          // a WAKE write of "1" makes it "1"
    int failWriteNumber = 0;                          // the Nth write to WRITE (1-based) fails ...
    std::int32_t failWriteStatus = 1;                 // ... with this status (1 unreachable) ...
    bool failWriteRaises = false;                     // ... or raises
    std::vector<std::uint8_t> notifyDuringLastChunk;  // notified while the last chunk is written
    std::size_t notificationBytes = 20;               // the register's answer in notifications of this size

    // What happened.
    std::vector<Write> writes;  // to WRITE, in order
    std::vector<std::vector<std::uint8_t>> wakeWrites;
    std::vector<std::int32_t> sleeps;
    int devicesCreated = 0;
    int deviceCloses = 0;
    int serviceCloses = 0;
    int handlersAdded = 0;
    int handlersRemoved = 0;
    int notifications = 0;
    bool hooked() const { return static_cast<bool>(handler_); }

    // Idle time on the line (the register may answer late meanwhile).
    void idle(std::int32_t ms);

    void enterApartment() override {}
    platform::BleCall pairedDevices(std::vector<platform::BlePairedDevice>& out) override;
    platform::BleCall openDevice(const std::string& id, std::unique_ptr<platform::BleDevice>& out) override;
    std::int64_t steadyMs() override { return time_.steadyMs(); }
    void sleepMs(std::int32_t ms) override;
    void waitForSignal(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::int32_t ms) override;

    // Used by the fake's objects.
    platform::BleCall writeToRegister(std::span<const std::uint8_t> bytes, bool withResponse);
    void setHandler(platform::BleGattCharacteristic::ValueHandler handler) { handler_ = std::move(handler); }
    void notify(const std::vector<std::uint8_t>& bytes);
    void step();
    const Device* deviceById(const std::string& id) const;
    int reopenCount(const std::string& id) { return ++opens_[id]; }

private:
    sim::Register& reg_;
    sim::ManualTime& time_;
    int session_ = 0;
    platform::BleGattCharacteristic::ValueHandler handler_;
    std::map<std::string, int> opens_;
};

}  // namespace zlv::devicelink_test
