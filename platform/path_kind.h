#pragma once
// What exists at a path, and the working folder, asked of the operating
// system.

#include <cstdint>
#include <filesystem>

namespace zlv::platform {

enum class PathEntryKind { Directory, RegularFile, Other };

// The kind of the entry at path, following links. False with a Windows system
// error code when the query fails (2 or 3 when nothing is there; the POSIX
// back end maps errno to the nearest code).
bool queryPathEntryKind(const std::filesystem::path& path, PathEntryKind& kind, std::uint32_t& errorCode);

// Shorthands of the query: true only when it succeeds with that kind (or,
// for pathExists, with any kind).
inline bool isFolderPath(const std::filesystem::path& path) {
    PathEntryKind kind{};
    std::uint32_t code = 0;
    return queryPathEntryKind(path, kind, code) && kind == PathEntryKind::Directory;
}
inline bool isRegularFilePath(const std::filesystem::path& path) {
    PathEntryKind kind{};
    std::uint32_t code = 0;
    return queryPathEntryKind(path, kind, code) && kind == PathEntryKind::RegularFile;
}
inline bool pathExists(const std::filesystem::path& path) {
    PathEntryKind kind{};
    std::uint32_t code = 0;
    return queryPathEntryKind(path, kind, code);
}

// The process's current working folder; empty when it cannot be read.
std::filesystem::path currentWorkingFolder();

}  // namespace zlv::platform
