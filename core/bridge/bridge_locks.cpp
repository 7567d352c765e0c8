/*
 * Takes and gives up, as a pair, the exclusive locks on a file in the job store's root and on the
 * input folder. acquire goes in a fixed order: keep locks that already match, drop others, make
 * the root if needed, lock the store, then lock the input folder. Both new locks stay in local
 * results until the second one succeeds and only then move into the members, so a refusal at any
 * step leaves the object holding nothing.
 */
#include "core/bridge/bridge_locks.h"

#include "core/jobstore/job_store_fs.h"
#include "core/util/path.h"

namespace zlv::app {

namespace {

// A process id of 0 stands for a holder that is not known, so the number is left out.
std::string heldBy(std::uint32_t pid) {
    return pid != 0 ? "another bridge (process " + std::to_string(pid) + ")" : std::string("another bridge");
}

}  // namespace

std::string bridgeLockDetail(const BridgeLockCheck& check) {
    std::string text = core::pathToUtf8(check.path);
    if (check.holderProcessId != 0) text += " (process " + std::to_string(check.holderProcessId) + ")";
    return text;
}

BridgeLockCheck BridgeLocks::acquire(const std::filesystem::path& storeRoot, const std::filesystem::path& inputFolder) {
    BridgeLockCheck check;
    // Asking again for the same folders must not release first, or another process could take a
    // lock in the gap. The paths are compared as spelled, so a different spelling of one folder
    // goes through a release and a new lock.
    if (storeLock_ != nullptr && storeRoot == storeRoot_ && inputFolder == inputFolder_) {
        check.ok = true;
        return check;
    }
    release();

    // Only a root that is not found is made here; with any other answer the lock call below
    // decides.
    core::JobStoreEntryKind kind{};
    if (core::isNotFoundError(fs_->entryKind(storeRoot, kind))) {
        if (const std::uint32_t code = fs_->createDirectories(storeRoot); code != 0) {
            check.path = storeRoot;
            check.code = "job_store_lock_failed";
            check.message =
                "the job store " + core::pathToUtf8(storeRoot) + " could not be made: " + core::jobStoreErrorText(code);
            return check;
        }
    }
    platform::ProcessLockResult store = fs_->lockFileExclusively(storeRoot / kJobStoreLockFileName);
    if (!store.ok) {
        check.path = storeRoot;
        check.holderProcessId = store.holderProcessId;
        if (store.heldElsewhere) {
            check.code = "job_store_in_use";
            check.message =
                "the job store " + core::pathToUtf8(storeRoot) + " is in use by " + heldBy(store.holderProcessId);
        } else {
            check.code = "job_store_lock_failed";
            check.message = "the job store " + core::pathToUtf8(storeRoot) +
                            " could not be locked: " + core::jobStoreErrorText(store.errorCode);
        }
        return check;
    }
    platform::ProcessLockResult input = platform::lockFolder(inputFolder);
    if (!input.ok) {
        check.path = inputFolder;
        check.holderProcessId = input.holderProcessId;
        if (input.heldElsewhere) {
            check.code = "input_folder_in_use";
            check.message =
                "the input folder " + core::pathToUtf8(inputFolder) + " is in use by " + heldBy(input.holderProcessId);
        } else {
            check.code = "job_store_lock_failed";
            check.message = "the input folder " + core::pathToUtf8(inputFolder) +
                            " could not be locked: " + core::jobStoreErrorText(input.errorCode);
        }
        return check;  // the store's lock goes with `store`
    }
    storeRoot_ = storeRoot;
    inputFolder_ = inputFolder;
    storeLock_ = std::move(store.lock);
    inputLock_ = std::move(input.lock);
    check.ok = true;
    return check;
}

// Can be called when nothing is held. The paths are cleared with the locks, so they name folders
// only while both locks are held.
void BridgeLocks::release() {
    inputLock_.reset();
    storeLock_.reset();
    storeRoot_.clear();
    inputFolder_.clear();
}

}  // namespace zlv::app
