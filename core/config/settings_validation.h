#pragma once
// Checks of an AppSettings record before the graphical or headless modes use
// it. Every problem is one message; an empty list means valid. The operator
// password never appears in a message.

#include <filesystem>
#include <string>
#include <vector>

#include "core/config/app_settings.h"

namespace zlv::core {

// Folders are resolved against the program's own folder.
std::vector<std::string> validateAppSettings(const AppSettings& settings);
// The same with the base folder given.
std::vector<std::string> validateAppSettings(const AppSettings& settings, const std::filesystem::path& baseFolder);

}  // namespace zlv::core
