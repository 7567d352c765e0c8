#pragma once
// The folder settings of AppSettings resolved into the paths the folder
// checks examine.

#include <cstdint>
#include <filesystem>

#include "core/config/app_settings.h"
#include "core/files/folder_checks.h"

namespace zlv::core {

// Resolves the five folders against base. While job files are archived, a
// relative archive folder lies inside the input folder.
ConfiguredFolders resolveConfiguredFolders(const AppSettings& settings, const std::filesystem::path& base,
                                           std::int32_t probeMode);

}  // namespace zlv::core
