#pragma once
// Paths: the program's own folder, configured folder texts resolved into
// paths, and comparing paths the way the file system of the product does.

#include <filesystem>
#include <string>
#include <string_view>

namespace zlv::core {

// A path from UTF-8 text, and a path's text as UTF-8. Every path shown in a
// message goes through pathToUtf8.
std::filesystem::path utf8ToPath(std::string_view utf8);
std::string pathToUtf8(const std::filesystem::path& path);

// The folder of the running program file; empty when the program's path
// cannot be read or is 260 characters or longer.
std::filesystem::path executableFolder();

// A configured folder or file text as a path: trimmed; empty text gives an
// empty path; an absolute text gives its lexically normal form; a relative
// one is joined to base (when base is not empty) by ordinary path
// composition and normalised. Nothing on disk is consulted.
std::filesystem::path resolveConfiguredPath(std::string_view configured, const std::filesystem::path& base);
// resolveConfiguredPath against executableFolder().
std::filesystem::path resolveAgainstExecutableFolder(std::string_view configured);

// The comparison form: lexically normal, "/" separators, no trailing "/"
// (a drive root such as C:/ keeps its separator).
std::string normalizePathForComparison(const std::filesystem::path& path);
// Two empty paths are equal; an empty path never equals a non-empty one;
// otherwise the comparison forms are compared ordinally, ignoring case.
bool pathsEqualIgnoringCase(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace zlv::core
