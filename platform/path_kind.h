#pragma once
// What exists at a path, and the working folder, asked of the operating
// system.

#include <cstddef>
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

// The longest path the file functions take, in the units of the path's
// native form (UTF-16 code units on Windows, bytes elsewhere), without the
// terminating null: 32,767 less one for the extended form "\\?\..." on
// Windows, PATH_MAX less one on POSIX.
std::size_t pathUnitLimit();
// The length, in those units, of an absolute path as the file functions are
// given it (Windows: its extended form when it is longer than the plain
// limit).
std::size_t systemPathUnits(const std::filesystem::path& absolutePath);

}  // namespace zlv::platform
