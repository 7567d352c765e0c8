#pragma once
// Whole-file reads as bytes, without line-end translation.

#include <filesystem>
#include <string>

namespace zlv::core {

enum class FileReadStatus { Ok, OpenFailed, ReadFailed };

// Reads every byte of the file into out and says how it went (out holds what
// was read when a read fails); never throws.
FileReadStatus readWholeFile(const std::filesystem::path& path, std::string& out);

// The same, true only for Ok.
bool readWholeFileBytes(const std::filesystem::path& path, std::string& out);

}  // namespace zlv::core
