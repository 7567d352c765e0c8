#pragma once
// Locks a process holds for as long as it lives or keeps them: one on a
// file it keeps open (the job store's lock file) and one on a name derived
// from a folder's identity, which writes nothing into that folder. The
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
    // could be read and that process is alive (0 when not: the holder may
    // not have written it yet).
    bool heldElsewhere = false;
    std::uint32_t holderProcessId = 0;
    std::uint32_t errorCode = 0;  // a failure other than heldElsewhere
    std::unique_ptr<ProcessLock> lock;
};

// Opens or creates the file and holds it exclusively (POSIX: flock; Windows:
// a handle that shares only reading), writing this process's id into it.
ProcessLockResult lockFileExclusively(const std::filesystem::path& file);

// What the system knows one folder by, whatever its path is called: POSIX
// the device and inode number of the opened folder (a link or a bind mount
// to it gives the same); Windows the volume serial number and file index of
// a handle opened on it with FILE_FLAG_BACKUP_SEMANTICS (other letter case,
// 8.3 names, substituted or mapped drives, links, junctions and "\\?\"
// spellings give the same). A folder that does not exist (yet) is known by
// the identity of its nearest existing parent and the names below it.
struct FolderIdentity {
    bool ok = false;
    bool exists = false;  // the folder itself was opened
    std::string key;      // text that only this folder has
    std::uint32_t errorCode = 0;
};
FolderIdentity folderIdentity(const std::filesystem::path& folder);

// A lock on a system-wide name derived from the folder's identity (POSIX:
// a lock file in the system's temporary folder; Windows: a global named
// mutex). Nothing is written into the folder itself.
ProcessLockResult lockFolder(const std::filesystem::path& folder);

}  // namespace zlv::platform
