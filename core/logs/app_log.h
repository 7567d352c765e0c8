#pragma once
// The application log of the graphical application: "zelvane_app.log", one
// line per event, rotated at 5 MiB into ".1" (newest) to ".5" (oldest), and
// the run marker "zelvane_app.running" that tells the next start whether
// this run ended cleanly. Used on the GUI thread only; takes no lock. Each
// line is its own open, append and close, so the file is never held open.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/util/clock.h"

namespace zlv::core {

inline constexpr std::uint64_t kAppLogMaxBytes = 5'242'880;  // 5 MiB
inline constexpr std::string_view kAppLogFileName = "zelvane_app.log";
inline constexpr std::string_view kAppLogRunMarkerName = "zelvane_app.running";
inline constexpr int kAppLogRotatedCopies = 5;

// Rotated copy n (1 newest to kAppLogRotatedCopies oldest) of the log file:
// its path with "." and n appended.
std::filesystem::path appLogRotatedCopyPath(const std::filesystem::path& logFile, int n);

enum class LogFolderRebindStatus : std::int32_t { Unchanged = 0, Rebound = 1, Failed = 2 };

struct PendingLogFolderTransition;
struct LogFolderRebindResult;

class AppLog {
public:
    AppLog() = default;
    explicit AppLog(const Clock& clock) : clock_(&clock) {}
    AppLog(const AppLog&) = delete;
    AppLog& operator=(const AppLog&) = delete;
    AppLog(AppLog&& other) noexcept;
    // Takes the paths, maxBytes and both flags; the source writes nothing
    // afterwards. Never touches a run marker.
    AppLog& operator=(AppLog&& other) noexcept;
    ~AppLog() = default;

    // One line: local timestamp, pid, thread id, level, message, LF. Lost
    // without notice when it cannot be written.
    void write(std::string_view level, std::string_view message);
    void info(std::string_view message) { write("INFO", message); }

    // Deletes the run marker when this log wrote it (clean exit).
    void removeRunningMarker();

    // Stages a move to another folder; see announceFolderTransition.
    PendingLogFolderTransition rebindFolder(const std::filesystem::path& requestedFolder);
    // Commits a staged move: the log lives in the requested folder afterwards.
    LogFolderRebindResult announceFolderTransition(PendingLogFolderTransition& pending);

    // Inner steps of opening and staging.
    bool tryUseFolder(const std::filesystem::path& folder);
    // Takes the folder and its two file paths without any check.
    void useFolderUnchecked(const std::filesystem::path& folder);
    void writeSessionStart();
    void reportUncleanShutdown();
    void writeRunMarker();

    const std::filesystem::path& folder() const { return folder_; }
    const std::filesystem::path& logFilePath() const { return logFilePath_; }
    const std::filesystem::path& runMarkerPath() const { return runMarkerPath_; }
    std::uint64_t maxBytes() const { return maxBytes_; }
    bool usedFallback() const { return usedFallback_; }
    bool runMarkerWritten() const { return runMarkerWritten_; }

    void setMaxBytes(std::uint64_t maxBytes) { maxBytes_ = maxBytes; }
    void setUsedFallback(bool usedFallback) { usedFallback_ = usedFallback; }
    const Clock& clock() const { return clock_ ? *clock_ : systemClock(); }

    // Empties the three paths and clears both flags.
    void clear();

private:
    void rotateIfDue();

    std::filesystem::path folder_;
    std::filesystem::path logFilePath_;
    std::filesystem::path runMarkerPath_;
    std::uint64_t maxBytes_ = kAppLogMaxBytes;
    bool usedFallback_ = false;
    bool runMarkerWritten_ = false;
    const Clock* clock_ = nullptr;  // systemClock() when null
};

struct PendingLogFolderTransition {
    LogFolderRebindStatus status = LogFolderRebindStatus::Unchanged;
    std::filesystem::path previousFolder;
    std::filesystem::path requestedFolder;
    AppLog stagedLog;

    PendingLogFolderTransition() = default;
    PendingLogFolderTransition(PendingLogFolderTransition&&) noexcept = default;
    PendingLogFolderTransition& operator=(PendingLogFolderTransition&& other) noexcept;
    // A transition still Rebound is abandoned.
    ~PendingLogFolderTransition();

    // Undoes a staged, uncommitted move: says so in the staged folder's log
    // and deletes the marker written there. Does nothing a second time.
    void abandonFolderTransition();
};

struct LogFolderRebindResult {
    LogFolderRebindStatus status = LogFolderRebindStatus::Unchanged;
    std::filesystem::path previousFolder;
    std::filesystem::path requestedFolder;
    std::filesystem::path activeFolder;
    bool usedFallback = false;
};

// Where opening may fall back to; tests replace the candidates.
struct AppLogEnvironment {
    const Clock* clock = nullptr;                                 // systemClock() when null
    std::function<std::filesystem::path()> programDataLogFolder;  // programDataLogFolder() when empty
    std::function<std::filesystem::path()> tempFolder;            // the system's temporary folder when empty
};

// Opens the log in the requested folder, else under ProgramData, else under
// the temporary folder ("Zelvane/logs"); writes the session start line,
// reports an unclean previous run and writes the run marker. Throws
// std::filesystem::filesystem_error naming "temp_directory_path" only when
// both other candidates failed and the temporary folder cannot be found.
AppLog openAppLog(const std::filesystem::path& requestedFolder, const AppLogEnvironment& environment = {});

// ProgramData joined with "Morvalent", "Zelvane" and "logs"; empty when the
// known folder is unavailable.
std::filesystem::path programDataLogFolder();

// "%Y-%m-%dT%H:%M:%S" in local time, "." and three millisecond digits.
std::string formatAppLogTimestamp(const Clock& clock = systemClock());

// "heartbeat armed=1 processing=0 lastJobId=- staleClaims=0".
std::string formatHeartbeatLine(bool armed, bool processing, std::string_view lastJobId, std::uint64_t staleClaims);

}  // namespace zlv::core
