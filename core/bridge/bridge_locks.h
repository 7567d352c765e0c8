#pragma once
// One bridge per job store and per input folder. A process that serves a
// store holds an exclusive lock on a file in the store's root and a lock on
// a name derived from the input folder's identity, so that every spelling of
// one folder is one lock (nothing is written into the shop's folder). A second bridge, headless or the tray
// application, on the same store or input folder does not arm and names the process that holds the lock. The system
// releases both when the process ends, killed or not.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/jobstore/job_store_fs.h"
#include "platform/process_lock.h"

namespace zlv::app {

// The lock file in the store's root.
inline constexpr const char* kJobStoreLockFileName = "zelvane.lock";

struct BridgeLockCheck {
    bool ok = false;
    // "job_store_in_use", "input_folder_in_use" or "job_store_lock_failed".
    std::string code;
    std::filesystem::path path;  // the store root or the input folder
    std::uint32_t holderProcessId = 0;
    std::string message;  // for the log and the headless output
};

// The folder and the holder, for the blocker card: "<path> (process N)".
std::string bridgeLockDetail(const BridgeLockCheck& check);

class BridgeLocks {
public:
    // The store's root and its lock file are made through `fs` (the
    // process-wide file system unless a test passes one of its own).
    BridgeLocks() : BridgeLocks(core::jobStoreFileSystem()) {}
    explicit BridgeLocks(core::JobStoreFileSystem& fs) : fs_(&fs) {}

    // Takes both locks, or keeps them when they are already held for these
    // folders (locks held for other folders are given up first). On a
    // refusal this process holds neither.
    BridgeLockCheck acquire(const std::filesystem::path& storeRoot, const std::filesystem::path& inputFolder);
    void release();
    bool held() const { return storeLock_ != nullptr; }

private:
    core::JobStoreFileSystem* fs_;
    std::filesystem::path storeRoot_;
    std::filesystem::path inputFolder_;
    std::unique_ptr<platform::ProcessLock> storeLock_;
    std::unique_ptr<platform::ProcessLock> inputLock_;
};

}  // namespace zlv::app
