#pragma once
// Where the folder bridge's folders are, from the owner's settings and the
// store root it configured, as each part of the bridge resolves them.

#include <filesystem>

#include "core/config/app_settings.h"
#include "core/files/folder_checks.h"
#include "core/jobstore/job_store_recovery.h"

namespace zlv::app {

// The folder the configured input folder text names, against the store root.
std::filesystem::path resolvedInputFolder(const zlv::core::AppSettings& settings,
                                          const std::filesystem::path& jobStoreRoot);

// The base of the folder checks: jobStoreRoot; else the input folder's parent
// when that is absolute; else empty.
std::filesystem::path folderCheckBase(const std::filesystem::path& jobStoreRoot,
                                      const std::filesystem::path& inputFolder);

// The configured folders' checks before a job runs, against that base.
zlv::core::FolderHealthReport checkBridgeFolders(const zlv::core::AppSettings& settings,
                                                 const std::filesystem::path& base);

// The folders a job's file may leave the job store for (input, error and
// archive folder), resolved as the bridge resolves them for a job: the only
// places the store's settle pass trusts.
zlv::core::JobStorePlaces storePlaces(const zlv::core::AppSettings& settings,
                                      const std::filesystem::path& jobStoreRoot);

}  // namespace zlv::app
