/*
 * Writes the application log one line at a time, first moving the file aside when it has reached
 * its size limit. Opening tries candidate folders in order, and an empty log path turns writing
 * into a no-op. Once a folder is taken, the session start line comes first, then the report on a
 * leftover run marker, then the new marker, because writing the marker replaces the evidence the
 * report needs. A folder change has two phases: a second log is staged in the requested folder,
 * then committing moves it over the current one, while dropping the staged object undoes it.
 */
#include "core/logs/app_log.h"

#include <cstdio>
#include <system_error>

#include "core/util/product_version.h"
#include "core/files/file_bytes.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "platform/atomic_fs.h"
#include "platform/file_io.h"
#include "platform/file_tree.h"
#include "platform/known_folders.h"
#include "platform/os_info.h"
#include "platform/path_kind.h"
#include "platform/process.h"

namespace zlv::core {

namespace {

namespace fs = std::filesystem;

// Does not escape a quote inside the text; the callers pass fixed text and paths, and Windows file
// names cannot contain a double quote.
std::string inQuotes(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out.append(text);
    out += '"';
    return out;
}

bool entryExists(const fs::path& path) { return platform::pathExists(path); }

// A rename that replaces an existing target, as the rotation needs it.
bool renameOver(const fs::path& from, const fs::path& to) {
    std::uint32_t code = 0;
    return platform::replaceFileLazily(from, to, code);
}

bool appendBytes(const fs::path& path, std::string_view bytes) {
    std::uint32_t code = 0;
    return platform::writeFileBytes(path, bytes, platform::FileWriteMode::Append, code);
}

fs::path rotatedCopy(const fs::path& logFile, int n) { return appLogRotatedCopyPath(logFile, n); }

// The program file's path as the log shows it: empty when it cannot be read
// or needs 260 UTF-16 units or more.
std::string exePathText() {
    const fs::path exe = platform::executablePath();
    if (exe.empty()) return {};
    std::string text = pathToUtf8(exe);
    // The limit counts UTF-16 units, so the UTF-8 text is widened again for measuring: "ü" is two
    // bytes but one unit.
    if (utf8ToWide(text).size() >= 260) return {};
    return text;
}

void deleteQuietly(const fs::path& path) {
    std::uint32_t code = 0;
    platform::removeFileIfPresent(path, code);
}

}  // namespace

std::string formatAppLogTimestamp(const Clock& clock) {
    const CivilTime t = clock.toLocal(clock.now());
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", static_cast<int>(t.year),
                  static_cast<int>(t.month), static_cast<int>(t.day), static_cast<int>(t.hour),
                  static_cast<int>(t.minute), static_cast<int>(t.second), static_cast<int>(t.millisecond));
    return buf;
}

std::string formatHeartbeatLine(bool armed, bool processing, std::string_view lastJobId, std::uint64_t staleClaims) {
    std::string line = "heartbeat armed=";
    line += armed ? "1" : "0";
    line += " processing=";
    line += processing ? "1" : "0";
    line += " lastJobId=";
    if (lastJobId.empty()) {
        line += "-";
    } else {
        line.append(lastJobId);
    }
    line += " staleClaims=" + std::to_string(staleClaims);
    return line;
}

fs::path programDataLogFolder() {
    const fs::path base = platform::programDataFolder();
    // Joining onto an empty base would give a relative path below the current directory; the empty
    // result makes openAppLog go on to the temporary folder.
    if (base.empty()) return {};
    return base / "Morvalent" / "Zelvane" / "logs";
}

AppLog::AppLog(AppLog&& other) noexcept { *this = std::move(other); }

AppLog& AppLog::operator=(AppLog&& other) noexcept {
    if (this == &other) return *this;
    folder_ = std::move(other.folder_);
    logFilePath_ = std::move(other.logFilePath_);
    runMarkerPath_ = std::move(other.runMarkerPath_);
    // A moved-from path has an unspecified value, so the source's paths are emptied explicitly;
    // its write then returns at once.
    other.folder_.clear();
    other.logFilePath_.clear();
    other.runMarkerPath_.clear();
    maxBytes_ = other.maxBytes_;
    usedFallback_ = other.usedFallback_;
    runMarkerWritten_ = other.runMarkerWritten_;
    clock_ = other.clock_;
    return *this;
}

fs::path appLogRotatedCopyPath(const fs::path& logFile, int n) {
    fs::path p = logFile;
    // Uses += because /= would insert a separator: copy 1 is "zelvane_app.log.1" beside the log,
    // not an entry below it.
    p += ".";
    p += std::to_string(n);
    return p;
}

// The size limit and the clock stay, so the object can take a folder again.
void AppLog::clear() {
    folder_.clear();
    logFilePath_.clear();
    runMarkerPath_.clear();
    usedFallback_ = false;
    runMarkerWritten_ = false;
}

bool AppLog::tryUseFolder(const fs::path& folder) {
    if (folder.empty()) return false;
    std::uint32_t code = 0;
    if (!platform::createFolderTree(folder, code)) return false;
    const fs::path logFile = folder / kAppLogFileName;
    // Appending nothing tests that the log file can be opened for writing without changing its
    // content. The members are set only after this test, so a failed attempt keeps the folder used
    // before.
    if (!appendBytes(logFile, {})) return false;
    folder_ = folder;
    logFilePath_ = logFile;
    runMarkerPath_ = folder / kAppLogRunMarkerName;
    return true;
}

void AppLog::useFolderUnchecked(const fs::path& folder) {
    folder_ = folder;
    logFilePath_ = folder / kAppLogFileName;
    runMarkerPath_ = folder / kAppLogRunMarkerName;
}

void AppLog::rotateIfDue() {
    platform::FileStamp stamp;
    std::uint32_t code = 0;
    // The size is checked before the new line is added, so a file of 5,242,879 bytes still takes
    // one whole line and is rotated at the next write. A file whose size cannot be read is not
    // rotated.
    if (!platform::readFileStamp(logFilePath_, stamp, code) || stamp.size < maxBytes_) return;
    // Each step's result is ignored: a failed step leaves the copies as they
    // are and the line still goes into the current file.
    deleteQuietly(rotatedCopy(logFilePath_, kAppLogRotatedCopies));
    // Sized for kAppLogRotatedCopies = 5: indexes 1 to 4 are used. The array and the bound of the
    // restoring loop below must grow with that constant.
    bool shifted[5] = {};  // shifted[n]: copy n became copy n + 1
    // Runs downwards so that the target name is free: ".4" goes to ".5" before ".3" goes to ".4".
    // Upwards, ".1" would replace ".2" before that copy had moved.
    for (int n = kAppLogRotatedCopies - 1; n >= 1; --n) {
        const fs::path from = rotatedCopy(logFilePath_, n);
        if (!entryExists(from)) continue;
        shifted[n] = renameOver(from, rotatedCopy(logFilePath_, n + 1));
    }
    if (!renameOver(logFilePath_, rotatedCopy(logFilePath_, 1))) {
        // The current file could not be moved (another writer holds it open
        // for a moment): put the copies back, or every following line would
        // shift them again and push one more out at each try.
        for (int n = 1; n <= 4; ++n) {
            // Runs upwards for the same reason: ".2" returns to ".1" before ".3" needs the name
            // ".2". Copies that did not move are left alone.
            if (shifted[n]) renameOver(rotatedCopy(logFilePath_, n + 1), rotatedCopy(logFilePath_, n));
        }
    }
}

void AppLog::write(std::string_view level, std::string_view message) {
    if (logFilePath_.empty()) return;
    // Must come before the append, so that the line which triggers a rotation opens the fresh
    // file.
    rotateIfDue();
    std::string line = formatAppLogTimestamp(clock());
    line += ' ';
    line += std::to_string(platform::currentProcessId());
    line += ' ';
    line += std::to_string(platform::currentThreadId());
    line += ' ';
    line.append(level);
    line += ' ';
    // One line per event, whatever a job's name holds.
    line.append(escapeControlCharacters(message));
    // Added after the escaping, so it stays a real line end. The level is not escaped and has to
    // be a plain word.
    line += '\n';
    appendBytes(logFilePath_, line);
}

void AppLog::writeSessionStart() {
    const auto build = platform::windowsBuildNumber();
    std::string line = "session start";
    line += " app=" + inQuotes("Zelvane");
    line += " version=";
    line.append(productVersionText());
    line += " buildType=";
    line.append(kProductBuildType);
    line += " pid=" + std::to_string(platform::currentProcessId());
    line += " windowsBuild=" + (build ? std::to_string(*build) : std::string("unknown"));
    line += " exe=" + inQuotes(exePathText());
    line += " logFolder=" + inQuotes(pathToUtf8(folder_));
    line += " fallback=";
    // The flag must be set before this call to show up here. A log staged by rebindFolder says
    // "no", as its flag is still at the default.
    line += usedFallback_ ? "yes" : "no";
    info(line);
}

// A marker still present means that the run which wrote it never got to removeRunningMarker. Must
// run before writeRunMarker, or it would report this run's own marker.
void AppLog::reportUncleanShutdown() {
    if (runMarkerPath_.empty() || !entryExists(runMarkerPath_)) return;
    std::string content;
    // The marker ends in LF, which is stripped below so that it does not end up inside the
    // brackets. A file holding nothing but line ends is reported as unreadable too.
    const bool read = readWholeFileBytes(runMarkerPath_, content);
    while (!content.empty() && (content.back() == '\r' || content.back() == '\n')) content.pop_back();
    std::string line = "unclean shutdown detected";
    if (!read || content.empty()) {
        line += " previous=[unreadable]";
    } else {
        line += " previous=[" + content + "]";
    }
    write("WARN", line);
}

void AppLog::writeRunMarker() {
    if (runMarkerPath_.empty()) return;
    const std::string line =
        "pid=" + std::to_string(platform::currentProcessId()) + " started=" + formatAppLogTimestamp(clock()) + "\n";
    std::uint32_t code = 0;
    // After a failed write the flag is false, so removeRunningMarker leaves alone whatever file is
    // at that path.
    runMarkerWritten_ = platform::writeFileBytes(runMarkerPath_, line, platform::FileWriteMode::Replace, code);
}

void AppLog::removeRunningMarker() {
    // The destructor does not delete the marker, so a clean exit has to call this explicitly.
    if (!runMarkerWritten_) return;
    deleteQuietly(runMarkerPath_);
    runMarkerWritten_ = false;
}

PendingLogFolderTransition AppLog::rebindFolder(const fs::path& requestedFolder) {
    PendingLogFolderTransition pending;
    pending.status = LogFolderRebindStatus::Unchanged;
    pending.previousFolder = folder_;
    pending.requestedFolder = requestedFolder;
    pending.stagedLog = AppLog(clock());
    // With a limit of 0 any existing file would be due for rotation before each line, so the
    // staged log gets the default instead.
    pending.stagedLog.setMaxBytes(maxBytes_ == 0 ? kAppLogMaxBytes : maxBytes_);
    // Staging in the folder already in use would find this run's own marker and report it as an
    // unclean shutdown.
    if (pathsEqualIgnoringCase(folder_, requestedFolder)) return pending;

    if (pending.stagedLog.tryUseFolder(requestedFolder)) {
        // From here until the commit both folders can hold a marker of this process, and this log
        // keeps writing to the old folder.
        pending.stagedLog.writeSessionStart();
        pending.stagedLog.reportUncleanShutdown();
        pending.stagedLog.writeRunMarker();
        pending.status = LogFolderRebindStatus::Rebound;
    } else {
        pending.status = LogFolderRebindStatus::Failed;
        write("WARN",
              "log folder transition failed: requested folder is not writable, staying on current folder: new=" +
                  inQuotes(pathToUtf8(requestedFolder)));
    }
    return pending;
}

LogFolderRebindResult AppLog::announceFolderTransition(PendingLogFolderTransition& pending) {
    LogFolderRebindResult result;
    result.status = pending.status;
    result.previousFolder = pending.previousFolder;
    result.requestedFolder = pending.requestedFolder;
    if (pending.status == LogFolderRebindStatus::Rebound) {
        // An empty staged path means there is no log to take over, so the result becomes Failed
        // and this log stays where it is.
        if (!pending.stagedLog.logFilePath().empty()) {
            info("log folder transition starting: new=" + inQuotes(pathToUtf8(pending.requestedFolder)));
            // The old marker has to go before the move below overwrites its path; otherwise the
            // next start in the old folder would report an unclean shutdown.
            if (runMarkerWritten_) {
                deleteQuietly(runMarkerPath_);
                runMarkerWritten_ = false;
            }
            pending.stagedLog.info("log folder rebound from " + inQuotes(pathToUtf8(folder_)));
            *this = std::move(pending.stagedLog);
            // Keeps the destructor from abandoning the committed move and makes a second call do
            // nothing. The result keeps Rebound, copied at the top.
            pending.status = LogFolderRebindStatus::Unchanged;
        } else {
            result.status = LogFolderRebindStatus::Failed;
        }
    }
    result.activeFolder = folder_;
    result.usedFallback = usedFallback_;
    return result;
}

PendingLogFolderTransition& PendingLogFolderTransition::operator=(PendingLogFolderTransition&& other) noexcept {
    if (this == &other) return *this;
    // Undoes a move already staged in this object; overwriting it would leave its marker behind in
    // that folder.
    abandonFolderTransition();
    status = other.status;
    previousFolder = std::move(other.previousFolder);
    requestedFolder = std::move(other.requestedFolder);
    stagedLog = std::move(other.stagedLog);
    other.status = LogFolderRebindStatus::Unchanged;
    return *this;
}

PendingLogFolderTransition::~PendingLogFolderTransition() {
    if (status == LogFolderRebindStatus::Rebound) abandonFolderTransition();
}

void PendingLogFolderTransition::abandonFolderTransition() {
    // The path test also covers a moved-from object: the defaulted move constructor leaves its
    // status at Rebound, but moving the log has emptied its path.
    if (status != LogFolderRebindStatus::Rebound || stagedLog.logFilePath().empty()) return;
    stagedLog.info("log folder transition abandoned: the change was not applied, logging stays in " +
                   inQuotes(pathToUtf8(previousFolder)));
    if (stagedLog.runMarkerWritten()) deleteQuietly(stagedLog.runMarkerPath());
    stagedLog.clear();
    status = LogFolderRebindStatus::Unchanged;
}

AppLog openAppLog(const fs::path& requestedFolder, const AppLogEnvironment& environment) {
    AppLog log = environment.clock ? AppLog(*environment.clock) : AppLog();
    log.setMaxBytes(kAppLogMaxBytes);
    if (!log.tryUseFolder(requestedFolder)) {
        const fs::path programData =
            environment.programDataLogFolder ? environment.programDataLogFolder() : programDataLogFolder();
        if (programData.empty() || !log.tryUseFolder(programData)) {
            const fs::path temp = environment.tempFolder ? environment.tempFolder() : platform::tempFolder();
            if (temp.empty()) {
                throw fs::filesystem_error("temp_directory_path",
                                           std::make_error_code(std::errc::no_such_file_or_directory));
            }
            if (!log.tryUseFolder(temp / "Zelvane" / "logs")) {
                // Nothing usable: keep the requested folder; its lines are
                // lost while it stays unusable.
                log.useFolderUnchecked(requestedFolder);
            }
        }
        // Also set when no candidate worked and the requested folder was kept, so it means that
        // folder failed the test. Must precede the session start line, which prints it.
        log.setUsedFallback(true);
    }
    log.writeSessionStart();
    log.reportUncleanShutdown();
    log.writeRunMarker();
    return log;
}

}  // namespace zlv::core
