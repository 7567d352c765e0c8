#pragma once
// Locks a process holds for as long as it lives or keeps them: one on a
// file it keeps open (the job store's lock file) and one on a name derived
// from a folder's full path, which writes nothing into that folder. The
// operating system releases both when the process ends, killed or not, so a
// lock left by a killed process is free again.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace zlv::platform {

// An acquired lock; released when the object goes.
class ProcessLock {
public:
    virtual ~ProcessLock() = default;
};

struct ProcessLockResult {
    bool ok = false;
    // Another process holds the lock; holderProcessId is its id when it
    // could be read (0 when not).
    bool heldElsewhere = false;
    std::uint32_t holderProcessId = 0;
    std::uint32_t errorCode = 0;  // a failure other than heldElsewhere
    std::unique_ptr<ProcessLock> lock;
};

// Opens or creates the file and holds it exclusively (POSIX: flock; Windows:
// a handle that shares only reading), writing this process's id into it.
ProcessLockResult lockFileExclusively(const std::filesystem::path& file);

// A lock on a system-wide name derived from the folder's full path (POSIX:
// a lock file in the system's temporary folder; Windows: a global named
// mutex). Nothing is written into the folder itself.
ProcessLockResult lockFolderName(const std::filesystem::path& folder);

}  // namespace zlv::platform
