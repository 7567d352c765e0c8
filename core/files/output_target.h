#pragma once
// What a path offers a file the program is about to write there (a result
// file, a report): asked before anything is sent to the register, so that a
// receipt is never printed for an answer that cannot be written.

#include <filesystem>
#include <string>

namespace zlv::core {

// Why no file can be written at path for what already has the name: a
// folder, a link that points nowhere, or another entry that is not a regular
// file (a device, a pipe, a socket). Empty when nothing is there or when a
// regular file is (links followed).
std::string nonFileEntryReason(const std::filesystem::path& path);

// Why the file system would refuse the path for its length: a name of its
// absolute form longer than kFileNameLimit units, or the whole path longer
// than the system takes (Windows: in its extended form). Empty when it fits.
std::string pathLengthReason(const std::filesystem::path& path);

}  // namespace zlv::core
