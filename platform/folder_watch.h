#pragma once
// Change notifications for folders: a folder that holds thousands of files
// need not be listed to learn that nothing changed in it. A watch sees the
// entries of a folder come, go, be renamed or rewritten and, when asked,
// the same for the folders directly inside it. It never waits: the caller
// asks, once per look, whether anything happened since it last asked.
//
// Notifications are a hint, never the only proof: a folder that gives none
// (a network share, a file system without them, the system's limit of
// watches reached) or whose notifications were lost reads as NotWatched or
// Changed, and the caller then looks at the folder as if it had no watch.

#include <cstdint>
#include <filesystem>
#include <memory>

namespace zlv::platform {

enum class FolderWatchState : std::int32_t {
    Unchanged = 0,   // nothing happened in the folder since the last take
    Changed = 1,     // something did, or notifications were lost: look at it
    NotWatched = 2,  // no notifications: never added, could not be, or the watch ended
};

class FolderWatch {
public:
    virtual ~FolderWatch() = default;
    // Starts watching the folder's entries and, withSubfolders, those of
    // every folder directly in it, as such folders come and go. Replaces an
    // earlier watch of the same folder. False when the folder gives no
    // notifications: missing, on a network share or a file system without
    // them, or the system's limit reached.
    virtual bool add(const std::filesystem::path& folder, bool withSubfolders) = 0;
    virtual void remove(const std::filesystem::path& folder) = 0;
    // What happened in the folder since the last take (or its add).
    virtual FolderWatchState take(const std::filesystem::path& folder) = 0;
};

// The system's notifications (inotify; directory change notifications on
// Windows). Never null: without notifications every folder is NotWatched.
std::unique_ptr<FolderWatch> createFolderWatch();

}  // namespace zlv::platform
