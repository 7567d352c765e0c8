#pragma once
// Folder checks: the configured folders resolved into paths, each checked in
// a fixed order (optionally created, and proven writable with a probe file
// that is written, renamed and deleted), the first problem reported with a
// machine code and the folder's path.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/files/start_readiness.h"

namespace zlv::core {

struct ConfiguredFolders {
    std::filesystem::path inputFolder;
    std::filesystem::path outputFolder;
    std::filesystem::path errorFolder;
    std::filesystem::path logFolder;
    std::filesystem::path archiveFolder;
    bool createMissingFolders = true;
    bool archiveNeeded = false;  // successInputAction is Archive
    bool checkLogFolder = true;
    std::int32_t probeMode = 0;  // 0 check only; otherwise create missing folders and probe
};

struct FolderProbeResult {
    bool ok = false;
    std::filesystem::path path;
};

struct FolderHealthReport {
    bool ok = true;
    std::string code = "ok";
    std::filesystem::path detail;  // the folder that failed
    bool inputOk = false;
    bool outputOk = false;
    bool errorOk = false;
    bool logOk = false;
    bool archiveOk = false;

    void copyFlagsTo(StartReadinessInputs& inputs) const;
};

// The kinds classifyPath gives.
enum ClassifiedPathKind : std::int32_t {
    kPathMissing = 0,
    kPathFolder = 1,
    kPathOtherEntry = 2,
    kPathUndetermined = 3,
};

struct FolderRecheckStatus {
    bool ok = false;
    std::string code;
    std::string detail;  // UTF-8
};

struct FolderProblemNotice {
    std::string code;
    std::string detail;
    std::string lastNotifiedCode;
};

// resolveConfiguredPath with only blank, tab, LF and CR trimmed first.
std::filesystem::path resolveFolderText(std::string_view folderText, const std::filesystem::path& base);

// 0 missing, 1 folder, 2 another existing entry, 3 undetermined or error
// (also for an empty path). Follows links.
std::int32_t classifyPath(const std::filesystem::path& path);
// True for the system error codes that mean "nothing there".
bool isNotFoundSystemError(std::uint32_t errorCode);

FolderProbeResult probeFolderWritable(const std::filesystem::path& folder, bool mayCreate, bool createNow,
                                      bool writeProbe, bool list, bool renameProbe);

FolderHealthReport checkConfiguredFolders(const ConfiguredFolders& folders);

void setFolderProblem(FolderHealthReport& report, std::string_view code, const std::filesystem::path& path);

bool isFolderProblemCode(std::string_view code);

FolderRecheckStatus folderRecheckStatus(bool currentOk, std::string_view currentCode, const FolderHealthReport& report);

FolderProblemNotice updateFolderProblemNotice(const FolderProblemNotice& previous, const FolderHealthReport& report);

// The name prefix of probe files.
inline constexpr std::string_view kWriteProbePrefix = ".zlv_write_probe_";

}  // namespace zlv::core
