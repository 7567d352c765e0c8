#include "core/bridge/store_adoption.h"

#include <system_error>

#include "core/bridge/bridge_locks.h"
#include "core/jobstore/job_record.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "platform/process_lock.h"

namespace zlv::app {

namespace {

namespace fs = std::filesystem;

fs::path absoluteNormal(const fs::path& path) {
    std::error_code ec;
    fs::path full = fs::absolute(path, ec);
    if (ec) full = path;
    full = full.lexically_normal();
    if (full.has_relative_path() && full.filename().empty()) full = full.parent_path();
    return full;
}

// The same folder, by its spelling or by what the system knows it by.
bool sameFolder(const fs::path& a, const fs::path& b) {
    if (core::pathsEqualIgnoringCase(absoluteNormal(a), absoluteNormal(b))) return true;
    const platform::FolderIdentity x = platform::folderIdentity(a);
    const platform::FolderIdentity y = platform::folderIdentity(b);
    return x.ok && y.ok && x.exists && y.exists && x.key == y.key;
}

// The old store's job folders of one area: its own job-id form, a folder
// and no link.
std::vector<fs::path> jobFoldersOf(const fs::path& area, core::JobStoreFileSystem& fs) {
    std::vector<fs::path> jobs;
    std::vector<core::JobStoreDirEntry> entries;
    if (fs.listFolder(area, entries) != 0) return jobs;
    for (const core::JobStoreDirEntry& e : entries) {
        if (e.link || !e.kindKnown || e.kind != core::JobStoreEntryKind::Directory) continue;
        if (!core::isStoreJobId(core::pathToUtf8(e.name))) continue;
        jobs.push_back(e.name);
    }
    return jobs;
}

}  // namespace

fs::path formerHeadlessStoreRoot(const std::string& configuredInputFolder, const fs::path& base) {
    const std::string text = core::trimAsciiWhitespace(configuredInputFolder);
    // An extended-length spelling never started an older bridge.
    if (text.rfind("\\\\?\\", 0) == 0) return {};
    const fs::path input = core::resolveConfiguredPath(text, {});
    if (input.empty()) return {};
    // As the older bridge derived it: from the text, then against the folder
    // it was started in.
    const fs::path root = core::resolveJobStoreRoot({}, input);
    return absoluteNormal(root.is_absolute() || base.empty() ? root : base / root);
}

StoreAdoption adoptFormerJobStore(const fs::path& oldRoot, const fs::path& root, core::JobStoreFileSystem& fs) {
    StoreAdoption adoption;
    adoption.oldRoot = oldRoot;
    if (oldRoot.empty() || sameFolder(oldRoot, root)) return adoption;
    struct Area {
        fs::path from;
        fs::path to;
        std::vector<fs::path> jobs;
    };
    Area areas[] = {{core::workAreaPath(oldRoot), core::workAreaPath(root), {}},
                    {core::recoveryAreaPath(oldRoot), core::recoveryAreaPath(root), {}}};
    // The old store's lock, held while its jobs move. Another process that
    // holds it (an older bridge still serving it) keeps everything there,
    // and is said so also when no job is in it.
    platform::ProcessLockResult held;
    const auto lockOldStore = [&] {
        held = platform::lockFileExclusively(oldRoot / kJobStoreLockFileName);
        if (held.ok) return true;
        adoption.oldStoreInUse = held.heldElsewhere;
        if (!held.heldElsewhere) {
            adoption.left.push_back(core::pathToUtf8(oldRoot) +
                                    ": could not be locked: " + core::jobStoreErrorText(held.errorCode));
        }
        return false;
    };
    bool lockPresent = false;
    if (fs.entryPresent(oldRoot / kJobStoreLockFileName, lockPresent) == 0 && lockPresent && !lockOldStore()) {
        return adoption;
    }
    bool any = false;
    for (Area& a : areas) {
        a.jobs = jobFoldersOf(a.from, fs);
        any = any || !a.jobs.empty();
    }
    if (!any || (!held.ok && !lockOldStore())) return adoption;
    for (Area& a : areas) {
        if (a.jobs.empty()) continue;
        if (const std::uint32_t code = fs.createDirectories(a.to); code != 0) {
            for (const fs::path& id : a.jobs) {
                adoption.left.push_back(core::pathToUtf8(a.from / id) + ": " + core::jobStoreErrorText(code));
            }
            continue;
        }
        for (const fs::path& id : a.jobs) {
            const fs::path from = a.from / id;
            const fs::path to = a.to / id;
            bool present = false;
            if (const std::uint32_t code = fs.entryPresent(to, present); code != 0 || present) {
                adoption.left.push_back(core::pathToUtf8(from) + ": " +
                                        (code != 0 ? core::jobStoreErrorText(code)
                                                   : std::string("the job store holds a job of that id already")));
                continue;
            }
            // A rename within one volume: the folder and its record arrive
            // together (the record's paths are taken from the folder it lies
            // in when it is read).
            if (const std::uint32_t code = fs.moveFile(from, to); code != 0) {
                adoption.left.push_back(core::pathToUtf8(from) + ": " + core::jobStoreErrorText(code));
                continue;
            }
            ++adoption.moved;
        }
        // An area the move emptied goes with the store it belonged to.
        std::vector<core::JobStoreDirEntry> rest;
        if (fs.listFolder(a.from, rest) == 0 && rest.empty()) fs.removeAll(a.from);
    }
    return adoption;
}

bool formerJobStoreInUse(const fs::path& oldRoot, const fs::path& root, core::JobStoreFileSystem& fs) {
    if (oldRoot.empty() || sameFolder(oldRoot, root)) return false;
    bool present = false;
    if (fs.entryPresent(oldRoot / kJobStoreLockFileName, present) != 0 || !present) return false;
    return platform::lockFileExclusively(oldRoot / kJobStoreLockFileName).heldElsewhere;
}

std::string storeAdoptionLine(const StoreAdoption& adoption, const fs::path& root) {
    const std::string from = core::pathToUtf8(adoption.oldRoot);
    if (adoption.oldStoreInUse) {
        return "The job store at " + from +
               " (where an earlier version kept it) is in use by another bridge: its jobs stay there";
    }
    std::string text;
    if (adoption.moved != 0) {
        text = "Moved " + std::to_string(adoption.moved) + " job(s) with their records from the job store at " + from +
               " into the job store at " + core::pathToUtf8(root);
    }
    for (const std::string& l : adoption.left) {
        if (!text.empty()) text += "; ";
        text += "left in the earlier job store: " + l;
    }
    return text;
}

}  // namespace zlv::app
