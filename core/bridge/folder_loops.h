#pragma once
// Folder settings that would send a job round again: the bridge takes every
// file of the input folder that matches the mask, so a folder it writes jobs
// or result files into must not be that folder.

#include <filesystem>
#include <string>
#include <vector>

#include "core/config/app_settings.h"

namespace zlv::core {

// One message per problem, each naming both keys: an archive folder (while
// jobs are archived) or an error folder that is the input folder, and an
// output folder that is the input folder while a result file's name would be
// taken as a job. Folders are resolved against base as the folder checks
// resolve them (a relative archive folder against the input folder, so "."
// is the input folder) and compared as file-system objects, links followed,
// when both exist; else by their normal form. Empty when none.
std::vector<std::string> folderLoopProblems(const AppSettings& settings, const std::filesystem::path& base);

// validateAppSettings and folderLoopProblems: what Start, Save and the
// headless bridge refuse.
std::vector<std::string> validateBridgeSettings(const AppSettings& settings, const std::filesystem::path& base);

}  // namespace zlv::core
