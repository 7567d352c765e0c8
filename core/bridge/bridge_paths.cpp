/*
 * Turns the folder settings into the paths the bridge works with, leaving the resolving and the
 * checks to the core functions. Nothing is kept between calls, so each result follows from the
 * arguments alone.
 */
#include "core/bridge/bridge_paths.h"

#include "core/config/configured_folders.h"
#include "core/jobstore/file_moves.h"
#include "core/util/path.h"

namespace zlv::app {

namespace fs = std::filesystem;
using namespace zlv::core;

fs::path resolvedInputFolder(const AppSettings& settings, const fs::path& jobStoreRoot) {
    return resolveConfiguredPath(settings.inputFolder, jobStoreRoot);
}

// With an empty store root, an input folder C:\shop\in gives C:\shop, while a relative one gives
// an empty base.
fs::path folderCheckBase(const fs::path& jobStoreRoot, const fs::path& inputFolder) {
    if (!jobStoreRoot.empty()) return jobStoreRoot;
    if (inputFolder.is_absolute() && inputFolder.has_parent_path()) return inputFolder.parent_path();
    return {};
}

FolderHealthReport checkBridgeFolders(const AppSettings& settings, const fs::path& base) {
    return checkConfiguredFolders(resolveConfiguredFolders(settings, base, 2));
}

// The archive folder is resolved with the input folder as its base, unlike the input and error
// folders, which use the store root.
JobStorePlaces storePlaces(const AppSettings& settings, const fs::path& jobStoreRoot) {
    const fs::path input = resolveConfiguredPath(settings.inputFolder, jobStoreRoot);
    return JobStorePlaces(input,
                          errorFolderPath(pathToUtf8(resolveConfiguredPath(settings.errorFolder, jobStoreRoot)), input),
                          resolveConfiguredPath(settings.archiveFolder, input));
}

}  // namespace zlv::app
