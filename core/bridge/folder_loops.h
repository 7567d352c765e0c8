#pragma once
// Folder settings that would send a job round again: the bridge takes every
// file of the input folder that matches the mask, so a folder it writes jobs
// or result files into must not be that folder.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/app_settings.h"

namespace zlv::core {

// One message per problem, each naming both keys: an archive folder (while
// jobs are archived) or an error folder that is the input folder, and an
// output folder that is the input folder while a result file's name would be
// taken as a job. Folders are resolved against base as the folder checks
// resolve them (a relative archive folder against the input folder, so "."
// is the input folder) and compared as file-system objects, links followed,
// when both exist; else by their normal form. Also a log folder that is the
// input folder while the mask takes the program's own log files. Empty when
// none.
std::vector<std::string> folderLoopProblems(const AppSettings& settings, const std::filesystem::path& base);

// Whether fileName is one the program writes into its log folder and the
// log folder is the input folder: such a file is never taken as a job.
bool isProgramFileInInputFolder(const AppSettings& settings, const std::filesystem::path& base,
                                std::string_view fileName);

// validateAppSettings and folderLoopProblems: what Start, Save and the
// headless bridge refuse.
std::vector<std::string> validateBridgeSettings(const AppSettings& settings, const std::filesystem::path& base);

}  // namespace zlv::core
