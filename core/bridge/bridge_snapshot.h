#pragma once
// What the folder bridge's owner configured (the settings and their
// revision, the store root, the job processor, the connected register's
// ECC) and the paths of the job in progress, kept behind one lock: a pass
// works with one consistent copy, and the operator's moves ask from any
// thread whether a path belongs to the running job. Nothing is called
// while the lock is held.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

#include "core/config/app_settings.h"
#include "core/pipeline/real_job.h"

namespace zlv::app {

class BridgeSnapshot {
public:
    // One copy of what the owner configured.
    struct Configured {
        zlv::core::AppSettings settings;
        zlv::core::IRealJobProcessor* processor = nullptr;
        std::filesystem::path jobStoreRoot;
    };
    // The running job's file and its job folder in the store; empty when
    // none (the folder is known from its claim on, the file while it runs).
    struct ActiveJob {
        std::filesystem::path payload;
        std::filesystem::path folder;
    };

    BridgeSnapshot();

    Configured configured() const;
    // The configuration and the active job's file, read at once.
    Configured configured(std::filesystem::path& activePayload) const;
    void updateSettings(const zlv::core::AppSettings& settings, std::int64_t revision);
    std::int64_t settingsRevision() const;
    void setJobStoreRoot(const std::filesystem::path& root);
    std::filesystem::path jobStoreRoot() const;
    void setProcessor(zlv::core::IRealJobProcessor* processor);
    void setConnectedEcc(const std::string& ecc);
    std::string connectedEcc() const;

    ActiveJob activeJob() const;
    void setActivePayload(const std::filesystem::path& payload);
    void setJobFolder(const std::filesystem::path& folder);
    std::filesystem::path jobFolder() const;

private:
    mutable std::mutex lock_;
    Configured configured_;
    std::int64_t settingsRevision_ = 0;
    std::string connectedEcc_;
    ActiveJob active_;
};

}  // namespace zlv::app
