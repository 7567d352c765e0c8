#pragma once
// Whole-file reads as bytes, without line-end translation.

#include <filesystem>
#include <string>

namespace zlv::core {

// Reads every byte of the file into out. False when the file cannot be
// opened or a read fails (out then holds what was read); never throws.
bool readWholeFileBytes(const std::filesystem::path& path, std::string& out);

}  // namespace zlv::core
