#pragma once
// Path text comparison by the file system's rules.

#include <filesystem>
#include <string>

namespace zlv::platform {

// Ordinal comparison of two UTF-16 texts with case ignored, as the Windows
// file system compares names (simple case folding, code unit by code unit;
// no locale). Gives <0, 0 or >0.
int compareOrdinalIgnoreCase(const std::u16string& a, const std::u16string& b);

// A file name as narrow text in the file system's code page: on Windows the
// code page the file functions use (ANSI, or OEM when so switched), with
// characters that have no mapping as the converter's default character; on
// POSIX the name's own bytes.
std::string fileSystemNarrowName(const std::filesystem::path& name);

}  // namespace zlv::platform
