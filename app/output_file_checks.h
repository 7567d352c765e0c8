#pragma once
// The files a printing tool writes once the register was used (the result
// file, the execution report): each is checked before anything is sent, so
// that a receipt is never printed for an answer that cannot be written or
// that would replace a file the run reads, another file it writes, or one of
// the program's own files.

#include <filesystem>
#include <string>
#include <vector>

#include "core/config/app_config.h"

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

// The program's own files a run with this configuration may write or read:
// the settings file and the register's sequence memo; and the folders it
// writes its logs into (their files are checked by name).
struct ProgramFiles {
    std::vector<GuardedFile> files;
    std::vector<std::filesystem::path> logFolders;
};
ProgramFiles programFiles(const core::AppConfig& config);

// Why path cannot take a file written after printing: it names a guarded
// file or one of the program's own (a log file in its log folder included),
// something that is not a regular file lies there (a folder, a device, a
// pipe, a socket, a link that points nowhere), it is a device name on
// Windows, it is too long for the file system, or its folder does not
// exist. Empty when it can.
std::string unwritableOutputReason(const std::filesystem::path& path, const std::vector<GuardedFile>& guarded,
                                   const ProgramFiles& own = {});

}  // namespace zlv::app
