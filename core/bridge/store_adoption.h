#pragma once
// A job store left where an older headless bridge kept it (beside the input
// folder, or inside it) is taken into the store of the settings file at
// start: each job folder of its work and recovery areas moves, with its
// record, into the same area of the new store. Nothing but the store's own
// job folders moves; a job whose id the new store holds already, or that
// cannot be moved (another volume, a folder in use), stays where it is and
// is named.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "core/jobstore/job_store_fs.h"

namespace zlv::app {

struct StoreAdoption {
    std::filesystem::path oldRoot;
    std::size_t moved = 0;
    // Another process holds the old store's lock: nothing was moved.
    bool oldStoreInUse = false;
    // "<job folder>: why" for each job that stayed in the old store.
    std::vector<std::string> left;
};

// Where the headless bridge kept its store before it lay beside the settings
// file: the input folder's parent, or the input folder itself when its text
// names no parent ("input"); a relative one against base (empty: the current
// folder).
std::filesystem::path formerHeadlessStoreRoot(const std::string& configuredInputFolder,
                                              const std::filesystem::path& base = {});

// Moves the old store's jobs into the store at root, holding the old store's
// lock while it does. Nothing to do (the same store, no area, no job): an
// empty result. An old store whose lock another process holds is in use,
// with jobs or none. The caller holds root's lock.
StoreAdoption adoptFormerJobStore(const std::filesystem::path& oldRoot, const std::filesystem::path& root,
                                  core::JobStoreFileSystem& fs = core::jobStoreFileSystem());

// Another process holds the lock of the old store (not the store at root):
// an older bridge still serves it, and with it the input folder.
bool formerJobStoreInUse(const std::filesystem::path& oldRoot, const std::filesystem::path& root,
                         core::JobStoreFileSystem& fs = core::jobStoreFileSystem());

// One line for the log or the headless output; empty when nothing happened.
std::string storeAdoptionLine(const StoreAdoption& adoption, const std::filesystem::path& root);

}  // namespace zlv::app
