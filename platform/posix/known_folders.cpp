#include "platform/known_folders.h"

#include <cstdlib>
#include <system_error>

namespace zlv::platform {

namespace {

// An XDG base folder: the variable when it holds an absolute path, else the
// given folder under the home folder.
std::filesystem::path xdgFolder(const char* variable, const char* underHome) {
    if (const char* v = std::getenv(variable); v != nullptr && v[0] == '/') return std::filesystem::path(v);
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return {};
    return std::filesystem::path(home) / underHome;
}

}  // namespace

std::filesystem::path localAppDataFolder() {
    const char* v = std::getenv("LOCALAPPDATA");
    if (v == nullptr || v[0] == '\0') return {};
    return std::filesystem::path(v);
}

std::filesystem::path programDataFolder() { return xdgFolder("XDG_STATE_HOME", ".local/state"); }

std::filesystem::path tempFolder() {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::temp_directory_path(ec);
    if (ec) return {};
    return p;
}

}  // namespace zlv::platform
