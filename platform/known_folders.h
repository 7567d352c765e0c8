#pragma once
// Well-known folders of the user and the machine. Each returns an empty path
// when the folder cannot be found.

#include <filesystem>

namespace zlv::platform {

// The current user's local application-data folder as the LOCALAPPDATA
// environment variable names it, on every platform; empty when the variable
// is not set or empty.
std::filesystem::path localAppDataFolder();
// The machine-wide application-data folder (ProgramData on Windows;
// $XDG_STATE_HOME, else ~/.local/state on POSIX, where a normal user may
// write).
std::filesystem::path programDataFolder();
// The temporary folder.
std::filesystem::path tempFolder();

}  // namespace zlv::platform
