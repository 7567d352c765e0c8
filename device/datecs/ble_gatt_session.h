#pragma once
// The Bluetooth LE link to a paired DATECS register: the register is found
// by its name or address among the paired devices, its DATECS GATT service
// and the POWER, WAKE, READ and WRITE characteristics are looked up, the
// answers arrive as notifications of READ, a sleeping register is woken
// through POWER and WAKE, and one request at a time is written to WRITE in
// chunks of 19 bytes with the answer gathered until a completion predicate
// holds or the time limit passes.
//
// Reception belongs to one exchange at a time: each exchange takes a new
// generation, and notifications are appended only once the whole request
// has been written and only for the generation that is armed, so bytes from
// an earlier exchange or sent during the write never join an answer.
//
// The platform side is a BleGattBackend (platform/ble_gatt.h). Without one
// (this build), every open fails with "Bluetooth LE is not available in
// this build". Nothing here throws; nothing takes deviceIoMutex.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/ble_gatt.h"

namespace zlv::device::datecs {

inline constexpr const char* kBleNotPairedText =
    "The Bluetooth LE device is not paired or not found. Pair the register in Windows Settings, then retry.";
inline constexpr const char* kBleUnavailableText = "Bluetooth LE is not available in this build";

// The DATECS GATT profile, normalised.
inline constexpr const char* kDatecsBleServicePrefix = "d839fc3c-84dd-4c36-9126-";
inline constexpr const char* kDatecsBlePowerUuid = "22ffc547-1bef-48e2-aa87-b87e23ac0bbd";
inline constexpr const char* kDatecsBleWakeUuid = "f953144b-e33a-4079-b202-e3d7c1f3dbb0";
inline constexpr const char* kDatecsBleReadUuid = "1f6b14c9-97fa-4f1e-aaa6-7e152fdd04f4";
inline constexpr const char* kDatecsBleWriteUuid = "b378db85-4ec3-4daa-828e-1b99607bd6a0";

inline constexpr std::int32_t kBleChunkBytes = 19;
inline constexpr std::int32_t kBleChunksPerResponse = 20;
inline constexpr std::int32_t kBleChunkPauseMs = 5;
inline constexpr std::int32_t kBleWakePauseMs = 2200;

using BleCompletionPredicate = bool (*)(std::span<const std::uint8_t>);

// The platform objects and the receive state of an open (or half-open) session.
struct WindowsBleGattSessionImpl {
    std::mutex mutex;
    std::condition_variable condition;
    // Guarded by mutex:
    std::uint64_t generationCounter = 0;
    std::uint64_t currentGeneration = 0;
    std::uint64_t armedGeneration = 0;
    std::vector<std::uint8_t> receiveBuffer;
    bool complete = false;
    bool receiving = false;
    std::int32_t maxResponseBytes = 512;
    std::function<bool(std::span<const std::uint8_t>)> completionPredicate;
    // Only the session's own thread touches these:
    platform::BleGattBackend* backend = nullptr;
    std::unique_ptr<platform::BleDevice> device;
    std::shared_ptr<platform::BleGattService> service;
    std::shared_ptr<platform::BleGattCharacteristic> power, wake, read, write;
    std::int64_t notifyToken = 0;
    bool notifyHooked = false;
};

struct BleGattSession {
    bool open = false;
    std::string deviceText;
    std::int32_t openCount = 0;
    std::int32_t closeCount = 0;
    std::int32_t exchangeCount = 0;
    std::unique_ptr<WindowsBleGattSessionImpl> impl;

    BleGattSession() = default;
    BleGattSession(const BleGattSession&) = delete;
    BleGattSession& operator=(const BleGattSession&) = delete;
    ~BleGattSession() { close(); }
    // Removes the READ handler, closes the service and the device, drops
    // the impl. Harmless when closed.
    void close();
};

struct BleGattExchangeOptions {
    std::vector<std::uint8_t> txBytes;
    std::int32_t responseTimeoutMs = 3000;
    std::int32_t writeTimeoutMs = 1000;  // not used: each write is awaited to its end
    std::int32_t maxResponseBytes = 512;
    bool waitForResponse = true;
    BleCompletionPredicate completionPredicate = nullptr;
};

struct BleGattExchangeResult {
    bool ok = false;
    bool writeOk = false;
    bool answerReceived = false;
    bool complete = false;
    bool timedOut = false;
    bool notFound = false;
    std::string target;
    std::vector<std::uint8_t> txBytes;
    std::vector<std::uint8_t> rxBytes;
    std::uint32_t errorCode = 0;
    std::string message;
    std::uint32_t elapsedMs = 0;
};

struct BleWriteChunk {
    std::vector<std::uint8_t> bytes;
    bool withResponse = false;
};

// False (with the not-paired text) when the text holds only blanks, TAB, LF and CR.
bool checkBleDeviceConfigured(const std::string& deviceText, std::string& error);
BleGattExchangeResult openBleGattSession(BleGattSession& session, const std::string& deviceText);
BleGattExchangeResult bleGattExchange(BleGattSession& session, const BleGattExchangeOptions& options);
bool ensureBleDeviceAwake(WindowsBleGattSessionImpl& impl, std::string& error);
// The READ value-changed handler's work (run on a platform thread).
void onBleReadValueChanged(WindowsBleGattSessionImpl& impl, const std::vector<std::uint8_t>& bytes);

bool matchesBleDevice(const std::string& deviceText, const std::string& name, const std::string& addressText);
std::string formatBleAddress(std::uint64_t address);
std::string guidText(const platform::BleUuid& uuid);
std::string normalizeGuidText(const std::string& text);
bool guidTextStartsWith(const std::string& text, const std::string& prefix);
std::string hexDigitsLower(const std::string& text);
std::vector<BleWriteChunk> splitBleWriteChunks(const BleGattExchangeOptions& options);

// The back end in force: the platform's, or the one a test installed.
platform::BleGattBackend* bleGattBackend();
class ScopedBleGattBackend {
public:
    explicit ScopedBleGattBackend(platform::BleGattBackend* backend);
    ~ScopedBleGattBackend();
    ScopedBleGattBackend(const ScopedBleGattBackend&) = delete;
    ScopedBleGattBackend& operator=(const ScopedBleGattBackend&) = delete;

private:
    platform::BleGattBackend* previous_;
    bool previousSet_;
};

}  // namespace zlv::device::datecs
