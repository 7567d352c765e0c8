/*
 * Keeps the owner's configuration and the running job's paths behind one mutex, with getters that
 * return copies and setters that replace one part. A setter may run between two getter calls, so
 * values that must agree have to come from a single call.
 */
#include "core/bridge/bridge_snapshot.h"

namespace zlv::app {

namespace fs = std::filesystem;

BridgeSnapshot::BridgeSnapshot() { configured_.settings = zlv::core::defaultAppSettings(); }

BridgeSnapshot::Configured BridgeSnapshot::configured() const {
    std::lock_guard<std::mutex> g(lock_);
    return configured_;
}

BridgeSnapshot::Configured BridgeSnapshot::configured(fs::path& activePayload) const {
    std::lock_guard<std::mutex> g(lock_);
    activePayload = active_.payload;
    return configured_;
}

// Settings and revision change under one hold of the lock: whoever reads the new revision gets
// these settings or later ones from a following configured().
void BridgeSnapshot::updateSettings(const zlv::core::AppSettings& settings, std::int64_t revision) {
    std::lock_guard<std::mutex> g(lock_);
    configured_.settings = settings;
    settingsRevision_ = revision;
}

std::int64_t BridgeSnapshot::settingsRevision() const {
    std::lock_guard<std::mutex> g(lock_);
    return settingsRevision_;
}

void BridgeSnapshot::setJobStoreRoot(const fs::path& root) {
    std::lock_guard<std::mutex> g(lock_);
    configured_.jobStoreRoot = root;
}

fs::path BridgeSnapshot::jobStoreRoot() const {
    std::lock_guard<std::mutex> g(lock_);
    return configured_.jobStoreRoot;
}

// Only the pointer is kept, and copies from configured() carry it on, so the processor must
// outlive any pass still working with such a copy, even after another one is set.
void BridgeSnapshot::setProcessor(zlv::core::IRealJobProcessor* processor) {
    std::lock_guard<std::mutex> g(lock_);
    configured_.processor = processor;
}

void BridgeSnapshot::setConnectedEcc(const std::string& ecc) {
    std::lock_guard<std::mutex> g(lock_);
    connectedEcc_ = ecc;
}

std::string BridgeSnapshot::connectedEcc() const {
    std::lock_guard<std::mutex> g(lock_);
    return connectedEcc_;
}

BridgeSnapshot::ActiveJob BridgeSnapshot::activeJob() const {
    std::lock_guard<std::mutex> g(lock_);
    return active_;
}

// The file and the folder are set separately: clearing one leaves the other.
void BridgeSnapshot::setActivePayload(const fs::path& payload) {
    std::lock_guard<std::mutex> g(lock_);
    active_.payload = payload;
}

void BridgeSnapshot::setJobFolder(const fs::path& folder) {
    std::lock_guard<std::mutex> g(lock_);
    active_.folder = folder;
}

fs::path BridgeSnapshot::jobFolder() const {
    std::lock_guard<std::mutex> g(lock_);
    return active_.folder;
}

}  // namespace zlv::app
