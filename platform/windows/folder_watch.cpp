#include "platform/folder_watch.h"

#include <windows.h>

#include <map>
#include <string>

#include "platform/win32_long_path.h"

namespace zlv::platform {

namespace {

constexpr DWORD kChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_SIZE |
                           FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_ATTRIBUTES;

// A folder on another computer: its changes made elsewhere are not always
// notified, so it is looked at as if it had no watch.
bool onNetworkShare(const std::filesystem::path& folder) {
    const std::wstring text = folder.native();
    if (text.rfind(L"\\\\?\\UNC\\", 0) == 0) return true;
    if (text.size() >= 2 && (text[0] == L'\\' || text[0] == L'/') && (text[1] == L'\\' || text[1] == L'/') &&
        text.rfind(L"\\\\?\\", 0) != 0 && text.rfind(L"\\\\.\\", 0) != 0) {
        return true;
    }
    wchar_t volume[MAX_PATH + 1] = {};
    // The extended form: a plain path past 260 characters is refused.
    if (!::GetVolumePathNameW(win32LongPath(folder).c_str(), volume, MAX_PATH)) return false;
    return ::GetDriveTypeW(volume) == DRIVE_REMOTE;
}

class ChangeNotificationWatch final : public FolderWatch {
public:
    ChangeNotificationWatch() = default;
    ~ChangeNotificationWatch() override {
        for (auto& [key, root] : roots_) close(root);
    }
    ChangeNotificationWatch(const ChangeNotificationWatch&) = delete;
    ChangeNotificationWatch& operator=(const ChangeNotificationWatch&) = delete;

    bool add(const std::filesystem::path& folder, bool withSubfolders) override {
        remove(folder);
        if (onNetworkShare(folder)) return false;
        // The whole tree when subfolders are wanted: the job folders hold no
        // folders of their own.
        const HANDLE h =
            ::FindFirstChangeNotificationW(win32LongPath(folder).c_str(), withSubfolders ? TRUE : FALSE, kChanges);
        if (h == INVALID_HANDLE_VALUE) return false;
        roots_[folder.native()].handle = h;
        return true;
    }

    void remove(const std::filesystem::path& folder) override {
        const auto found = roots_.find(folder.native());
        if (found == roots_.end()) return;
        close(found->second);
        roots_.erase(found);
    }

    FolderWatchState take(const std::filesystem::path& folder) override {
        const auto found = roots_.find(folder.native());
        if (found == roots_.end() || found->second.handle == INVALID_HANDLE_VALUE) return FolderWatchState::NotWatched;
        Root& root = found->second;
        const DWORD waited = ::WaitForSingleObject(root.handle, 0);
        if (waited == WAIT_TIMEOUT) return FolderWatchState::Unchanged;
        if (waited == WAIT_OBJECT_0 && ::FindNextChangeNotification(root.handle)) return FolderWatchState::Changed;
        // The folder went away or the handle failed: no more notifications.
        close(root);
        return FolderWatchState::NotWatched;
    }

private:
    struct Root {
        HANDLE handle = INVALID_HANDLE_VALUE;
    };
    static void close(Root& root) {
        if (root.handle != INVALID_HANDLE_VALUE) ::FindCloseChangeNotification(root.handle);
        root.handle = INVALID_HANDLE_VALUE;
    }

    std::map<std::wstring, Root> roots_;
};

}  // namespace

std::unique_ptr<FolderWatch> createFolderWatch() { return std::make_unique<ChangeNotificationWatch>(); }

}  // namespace zlv::platform
