#pragma once
// When the claim pass must look at a folder again. The input folder and the
// job store's areas are watched for changes (platform::FolderWatch): a
// folder is looked at when something changed in it (its notifications, or
// its own write time, which moves at once when an entry comes, goes or is
// renamed, also where notifications arrive late), when it appeared,
// vanished or was replaced by another, when its last look did not finish,
// and in any case once every kFullLookInterval, so a lost notification
// delays a job by at most that. Where its watch is not working (no
// notifications: a network share, a user-space file system) a folder is
// polled by its own write time, size and identity, and looked at once more
// kConfirmLookDelay after a look that followed a change. A folder whose
// subfolders count (the store's areas, one subfolder per job) is polled the
// same way: a subfolder that comes or goes moves its stamp, a change inside
// one does not, and shows at the full look (its owner looks again at once
// after writing there itself).
// A folder that does not exist needs no watch: it is looked at again when
// it appears. Worker only: one owner, no lock.

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "core/jobstore/job_store_fs.h"
#include "core/util/waitable_clock.h"
#include "platform/folder_watch.h"

namespace zlv::app {

class FolderLooks {
public:
    using SteadyTime = zlv::core::WaitableClock::SteadyTime;
    static constexpr std::chrono::minutes kFullLookInterval{3};
    // A watch that could not be made is tried again this long after.
    static constexpr std::chrono::seconds kWatchRetryInterval{60};
    // Without notifications, the second look after a change: past the
    // coarsest write-time tick of the file systems in use (two seconds).
    static constexpr std::chrono::seconds kConfirmLookDelay{3};

    // The system's watch, made at the first due().
    FolderLooks() = default;

    void setWatch(std::unique_ptr<zlv::platform::FolderWatch> watch);
    // Whether the folder must be looked at now; takes its notifications.
    // Ask before looking: what happens during the look shows at the next ask.
    bool due(const std::filesystem::path& folder, bool withSubfolders, SteadyTime now,
             zlv::core::JobStoreFileSystem& fs);
    // The look that the last due() asked for is complete.
    void looked(const std::filesystem::path& folder, SteadyTime now);
    // Whether the folder's notifications work (for the tests and the log).
    bool watched(const std::filesystem::path& folder) const;

private:
    struct Folder {
        bool subfolders = false;
        bool watching = false;
        bool addTried = false;
        SteadyTime lastAddAttempt{};
        bool pending = true;  // a look is owed
        bool looked = false;
        SteadyTime lastLook{};
        bool confirmDue = false;  // without notifications: one more look owed
        // What the folder was at the due() before the last look, and now.
        bool existed = false;
        zlv::core::JobStoreFileStamp stamp;
        bool existsNow = false;
        zlv::core::JobStoreFileStamp stampNow;
    };

    std::unique_ptr<zlv::platform::FolderWatch> watch_;
    bool watchMade_ = false;
    std::map<std::string, Folder> folders_;
};

}  // namespace zlv::app
