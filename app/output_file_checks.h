#pragma once
// The files a printing tool writes once the register was used (the result
// file, the execution report): each is checked before anything is sent, so
// that a receipt is never printed for an answer that cannot be written or
// that would replace a file the run reads or another file it writes.

#include <filesystem>
#include <string>
#include <vector>

namespace zlv::app {

// A file the tool must leave alone, and how a refusal names it.
struct GuardedFile {
    std::filesystem::path path;
    std::string role;  // "the job file", "the configuration file", "the result file"
};

// Whether two paths name one file: the same file-system object when both
// exist, else the same name in the same folder object, else the same
// absolute path (names compared ignoring case).
bool namesOneFile(const std::filesystem::path& a, const std::filesystem::path& b);

// Why path cannot take a file written after printing: it names a guarded
// file, is a folder, or its folder does not exist. Empty when it can.
std::string unwritableOutputReason(const std::filesystem::path& path, const std::vector<GuardedFile>& guarded);

}  // namespace zlv::app
