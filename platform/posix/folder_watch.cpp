/*
 * Turns the kernel's inotify event stream into one answer per watched folder: changed since the
 * last look, unchanged, or not watched. No thread runs here: events queue in the kernel until
 * take() drains them, and onEvent() then marks the roots they belong to and keeps the subfolder
 * watches in step with folders that come and go. roots_ maps a folder path to its state, and
 * owners_ maps a watch descriptor back to the roots that use it. The two maps must change
 * together, which is the work of own() and disown().
 */
#include "platform/folder_watch.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zlv::platform {

namespace {

// Entries made, removed, renamed or rewritten, and the watched folder itself
// going away. Plain writes (IN_MODIFY) are left out: a writer that is still
// busy causes no look, the close after its last write does.
constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB |
                                  IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// File systems whose changes made elsewhere never reach inotify: network
// and user-space file systems.
bool givesNoNotifications(const std::filesystem::path& folder) {
    struct statfs s {};
    // A folder whose file system cannot be asked counts as one without notifications, so add()
    // refuses it instead of letting it look unchanged.
    if (::statfs(folder.c_str(), &s) != 0) return true;
    switch (static_cast<unsigned long>(s.f_type)) {
        case 0x6969UL:      // NFS
        case 0x517BUL:      // SMB
        case 0xFF534D42UL:  // CIFS
        case 0xFE534D42UL:  // SMB2
        case 0x65735546UL:  // FUSE
        case 0x01021997UL:  // 9P
        case 0x00C36400UL:  // Ceph
        case 0x5346414FUL:  // AFS
        case 0x73757245UL:  // Coda
            return true;
        default: return false;
    }
}

class InotifyWatch final : public FolderWatch {
public:
    // Non-blocking, so that drain() can read until the queue is empty and return. If this fails,
    // fd_ is negative and add() returns false for any folder.
    InotifyWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~InotifyWatch() override {
        if (fd_ >= 0) ::close(fd_);
    }
    InotifyWatch(const InotifyWatch&) = delete;
    InotifyWatch& operator=(const InotifyWatch&) = delete;

    // Starts afresh: an earlier watch of the same path goes first, with its pending change, and
    // stays gone if the new one fails. The path's text is the key, so "/a" and "/a/" are two
    // roots.
    bool add(const std::filesystem::path& folder, bool withSubfolders) override {
        const std::string key = folder.native();
        remove(folder);
        if (fd_ < 0 || givesNoNotifications(folder)) return false;
        const int wd = ::inotify_add_watch(fd_, key.c_str(), kEvents);
        if (wd < 0) return false;
        Root& root = roots_[key];
        root.wd = wd;
        root.subfolders = withSubfolders;
        own(wd, key, {});
        // The root's own watch is already in place when the subfolders are listed. A subfolder
        // made during the listing therefore also arrives as an event, and addChild() ignores a
        // name it already has; the reverse order could miss it.
        if (withSubfolders && !addSubfolders(key, root)) {
            remove(folder);
            return false;
        }
        return true;
    }

    void remove(const std::filesystem::path& folder) override {
        const auto found = roots_.find(folder.native());
        if (found == roots_.end()) return;
        release(found->first, found->second);
        roots_.erase(found);
    }

    // Draining handles the events of all roots, not just this one; another root's change waits in
    // its flag until its own take(). Reading the flag clears it, so one change is reported once.
    FolderWatchState take(const std::filesystem::path& folder) override {
        drain();
        const auto found = roots_.find(folder.native());
        if (found == roots_.end() || found->second.broken) return FolderWatchState::NotWatched;
        const bool changed = found->second.changed;
        found->second.changed = false;
        return changed ? FolderWatchState::Changed : FolderWatchState::Unchanged;
    }

private:
    struct Root {
        int wd = -1;
        bool subfolders = false;
        bool changed = false;
        bool broken = false;                  // the watch ended: NotWatched until added again
        std::map<std::string, int> children;  // subfolder name -> wd
    };
    // One user of a watch descriptor. inotify gives the same descriptor when one folder is added
    // twice, so with "/a" watched with subfolders and "/a/b" watched too, the descriptor of b has
    // the owners {"/a", "b"} and {"/a/b", ""}.
    struct Owner {
        std::string root;
        std::string child;  // empty: the root itself
    };

    void own(int wd, const std::string& root, const std::string& child) { owners_[wd].push_back({root, child}); }

    // Drops one owner of wd; the kernel's watch goes with the last one.
    void disown(int wd, const std::string& root, const std::string& child) {
        const auto found = owners_.find(wd);
        if (found == owners_.end()) return;
        auto& list = found->second;
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->root == root && it->child == child) {
                list.erase(it);
                break;
            }
        }
        if (list.empty()) {
            owners_.erase(found);
            ::inotify_rm_watch(fd_, wd);
        }
    }

    void release(const std::string& key, Root& root) {
        for (const auto& [name, wd] : root.children) disown(wd, key, name);
        root.children.clear();
        if (root.wd >= 0) disown(root.wd, key, {});
        root.wd = -1;
    }

    // Marks the root but leaves it in roots_: onEvent() calls this while it iterates over the map
    // or holds a reference to the entry.
    void breakRoot(const std::string& key, Root& root) {
        release(key, root);
        root.broken = true;
    }

    // False means that a folder is there but cannot be watched, for example because the user's
    // watch limit is reached. Callers then give up the root, as changes in that subfolder would go
    // unseen.
    bool addChild(const std::string& key, Root& root, const std::string& name) {
        if (root.children.count(name) != 0) return true;
        const int wd = ::inotify_add_watch(fd_, (key + "/" + name).c_str(), kEvents);
        if (wd < 0) return errno == ENOENT || errno == ENOTDIR;  // gone again, or not a folder
        root.children.emplace(name, wd);
        own(wd, key, name);
        return true;
    }

    // Goes one level deep: folders inside a subfolder get no watch of their own.
    bool addSubfolders(const std::string& key, Root& root) {
        DIR* dir = ::opendir(key.c_str());
        if (dir == nullptr) return false;
        bool ok = true;
        while (const dirent* d = ::readdir(dir)) {
            if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
            if (d->d_type != DT_DIR && d->d_type != DT_UNKNOWN && d->d_type != DT_LNK) continue;
            // A link to a folder counts as a subfolder, and an unknown kind has to be looked up;
            // stat follows the link and settles both.
            if (d->d_type != DT_DIR) {
                struct stat st {};
                if (::stat((key + "/" + d->d_name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
            }
            if (!addChild(key, root, d->d_name)) {
                ok = false;
                break;
            }
        }
        ::closedir(dir);
        return ok;
    }

    void onEvent(const inotify_event& e, const std::string& name) {
        if ((e.mask & IN_Q_OVERFLOW) != 0) {
            // Events were lost, among them perhaps new subfolders: every
            // watch must be made again.
            for (auto& [key, root] : roots_) breakRoot(key, root);
            return;
        }
        const auto found = owners_.find(e.wd);
        // Events can still be queued for a watch that was already dropped; they have no owner
        // left.
        if (found == owners_.end()) return;
        // A copy, because disown() and breakRoot() below change or erase the list being walked.
        const std::vector<Owner> owners = found->second;
        for (const Owner& owner : owners) {
            const auto r = roots_.find(owner.root);
            if (r == roots_.end() || r->second.broken) continue;
            Root& root = r->second;
            root.changed = true;
            if (!owner.child.empty()) {
                // A subfolder removed. One moved away is handled by the
                // root's own IN_MOVED_FROM (it may have moved into another
                // watched folder, which then owns the same watch).
                if ((e.mask & (IN_IGNORED | IN_DELETE_SELF)) != 0) {
                    root.children.erase(owner.child);
                    disown(e.wd, owner.root, owner.child);
                }
                continue;
            }
            if ((e.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
                // The watch follows the folder and not its path, so after a move it would report
                // on a folder that is now elsewhere.
                breakRoot(owner.root, root);
                continue;
            }
            if (!root.subfolders || name.empty() || (e.mask & IN_ISDIR) == 0) continue;
            if ((e.mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
                if (!addChild(owner.root, root, name)) breakRoot(owner.root, root);
            } else if ((e.mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
                const auto child = root.children.find(name);
                if (child != root.children.end()) {
                    // Copied out first, as the erase ends the iterator's life.
                    const int wd = child->second;
                    root.children.erase(child);
                    disown(wd, owner.root, name);
                }
            }
        }
    }

    void drain() {
        if (fd_ < 0 || roots_.empty()) return;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            // A negative result other than EINTR is normally EAGAIN, the queue being empty.
            if (n <= 0) {
                if (n < 0 && errno == EINTR) continue;
                return;
            }
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
                inotify_event e{};
                std::memcpy(&e, buffer + at, sizeof e);
                // Records vary in length: 16 bytes without a name, 32 when e.len is 16, and the
                // next record starts right after.
                const auto size = static_cast<ssize_t>(sizeof(inotify_event) + e.len);
                if (at + size > n) break;
                // The name follows the fixed part, NUL-padded.
                const char* text = buffer + at + sizeof(inotify_event);
                onEvent(e, std::string(text, ::strnlen(text, e.len)));
                at += size;
            }
        }
    }

    int fd_;
    std::map<std::string, Root> roots_;
    // A listed descriptor has at least one owner; disown() removes the entry together with the
    // last.
    std::map<int, std::vector<Owner>> owners_;
};

}  // namespace

std::unique_ptr<FolderWatch> createFolderWatch() { return std::make_unique<InotifyWatch>(); }

}  // namespace zlv::platform
