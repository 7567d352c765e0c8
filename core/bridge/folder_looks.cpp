#include "core/bridge/folder_looks.h"

#include <utility>

#include "core/util/path.h"

namespace zlv::app {

void FolderLooks::setWatch(std::unique_ptr<zlv::platform::FolderWatch> watch) {
    watch_ = std::move(watch);
    watchMade_ = true;
    folders_.clear();
}

bool FolderLooks::due(const std::filesystem::path& folder, bool withSubfolders, SteadyTime now,
                      zlv::core::JobStoreFileSystem& fs) {
    if (!watchMade_) {
        watch_ = zlv::platform::createFolderWatch();
        watchMade_ = true;
    }
    Folder& f = folders_[zlv::core::pathToUtf8(folder)];
    bool changed = f.pending || !f.looked || now - f.lastLook >= kFullLookInterval;

    zlv::core::JobStoreFileStamp stamp;
    f.existsNow = fs.fileStamp(folder, stamp) == 0 && zlv::core::isFolderAt(fs, folder);
    f.stampNow = f.existsNow ? stamp : zlv::core::JobStoreFileStamp{};
    // The folder's own write time moves as soon as an entry comes, goes or
    // is renamed: seen at once, also where notifications arrive late.
    if (f.stampNow.lastWriteTime != f.stamp.lastWriteTime || f.stampNow.size != f.stamp.size) changed = true;
    // Appeared, vanished, or another folder now under the name: what the
    // watch saw is of the old one.
    if (f.existsNow != f.existed || f.stampNow.fileId != f.stamp.fileId || f.subfolders != withSubfolders) {
        changed = true;
        if (f.watching && watch_) watch_->remove(folder);
        f.watching = false;
        f.addTried = false;
    }
    f.subfolders = withSubfolders;
    if (f.existsNow && watch_) {
        if (f.watching) {
            const zlv::platform::FolderWatchState state = watch_->take(folder);
            if (state == zlv::platform::FolderWatchState::Changed) changed = true;
            if (state == zlv::platform::FolderWatchState::NotWatched) {
                // Notifications lost or the watch ended: made again at once.
                f.watching = false;
                f.addTried = false;
            }
        }
        if (!f.watching && (!f.addTried || now - f.lastAddAttempt >= kWatchRetryInterval)) {
            f.addTried = true;
            f.lastAddAttempt = now;
            f.watching = watch_->add(folder, withSubfolders);
            if (f.watching) changed = true;  // what happened before the watch is unknown
        }
    }
    if (f.existsNow && !f.watching) {
        // Without notifications the folder is polled by its own stamp
        // (above), and looked at once more a little after a look that
        // followed a change, in case an entry came within the same tick of a
        // coarse write time. A subfolder made or removed moves the stamp; a
        // change inside a subfolder does not, and waits for the full look.
        if (f.confirmDue && now - f.lastLook >= kConfirmLookDelay) changed = true;
    }
    f.pending = changed;
    return changed;
}

void FolderLooks::looked(const std::filesystem::path& folder, SteadyTime now) {
    const auto found = folders_.find(zlv::core::pathToUtf8(folder));
    if (found == folders_.end()) return;
    Folder& f = found->second;
    // A look after a change is confirmed by one more while there are no
    // notifications; a look that found the stamp as before confirms.
    f.confirmDue = !f.watching && (!f.looked || f.existsNow != f.existed || !(f.stampNow == f.stamp));
    f.pending = false;
    f.looked = true;
    f.lastLook = now;
    f.existed = f.existsNow;
    f.stamp = f.stampNow;
}

bool FolderLooks::watched(const std::filesystem::path& folder) const {
    const auto found = folders_.find(zlv::core::pathToUtf8(folder));
    return found != folders_.end() && found->second.watching;
}

}  // namespace zlv::app
