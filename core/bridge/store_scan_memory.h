#pragma once
// The claim pass's last store inspection: a clear answer for the same input
// folder and store root is given again while nothing in the store's areas
// changed, instead of inspecting the store before every claim. Worker-only.

#include <filesystem>

#include "core/jobstore/job_store_recovery.h"

namespace zlv::app {

class StoreScanMemory {
public:
    // The last inspection was clear and of these folders.
    bool reusable(const std::filesystem::path& inputFolder, const std::filesystem::path& storeRoot) const {
        return reusable_ && sameFolders(inputFolder, storeRoot);
    }
    // The last inspection was clear (of whatever folders).
    bool lastWasClear() const { return reusable_; }
    bool sameFolders(const std::filesystem::path& inputFolder, const std::filesystem::path& storeRoot) const {
        return input_ == inputFolder && root_ == storeRoot;
    }
    // Keeps a new inspection of these folders; reusable when clear.
    const zlv::core::JobStoreScan& keep(zlv::core::JobStoreScan scan, const std::filesystem::path& inputFolder,
                                        const std::filesystem::path& storeRoot);
    const zlv::core::JobStoreScan& last() const { return scan_; }

private:
    zlv::core::JobStoreScan scan_;
    bool reusable_ = false;
    std::filesystem::path input_;
    std::filesystem::path root_;
};

}  // namespace zlv::app
