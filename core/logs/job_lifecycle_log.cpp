/*
 * Composes job records as blocks of key=value lines and appends each block to a log file in one
 * call. The format functions only build strings; the append functions first check the log folder,
 * then work out the path, then write. The normal summary goes to the application log, while the
 * disposition block and any text given to appendFullJobLogText go to a log named after the UTC
 * date. A failed folder check or write comes back as false, so a caller can ignore it and carry
 * on. The escaping and line-dumping helpers keep values that contain line breaks from splitting a
 * record.
 */
#include "core/logs/job_lifecycle_log.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "core/logs/app_log.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "core/util/time_text.h"
#include "platform/file_io.h"

namespace zlv::core {

namespace {

namespace fs = std::filesystem;

std::string yesNo(bool value) { return value ? "yes" : "no"; }

// A log folder that cannot be made usable, for whatever reason, is a record
// that is not written; the job goes on.
bool logFolderUsable(const AppConfig& config) {
    try {
        // Failure can arrive as a false return or as an exception, filesystem errors included;
        // callers see false for both.
        return config.ensureLogFolder();
    } catch (const std::exception&) {
        return false;
    }
}

// Whatever goes wrong while appending, the record is simply not written.
bool appendRecord(const std::string& pathUtf8, std::string_view text) {
    try {
        return appendTextToFile(pathUtf8, text);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// Takes the bare number so that values outside the enum can be named too: 6 and 7 both give
// "Unknown".
std::string finalStatusName(std::uint32_t status) {
    switch (status) {
        case 0: return "Success";
        case 1: return "Cancelled";
        case 2: return "Refused";
        case 3: return "ValidationFailed";
        case 4: return "IdentityFailed";
        case 5: return "ExecutionFailed";
        default: return "Unknown";
    }
}

// The cast selects the integer overload. Without it the call would resolve to this same function
// and recurse without end.
std::string finalStatusName(RealJobFinalStatus status) { return finalStatusName(static_cast<std::uint32_t>(status)); }

std::string fileDispositionName(FileDisposition disposition) {
    switch (disposition) {
        case FileDisposition::Deleted: return "Deleted";
        case FileDisposition::Archived: return "Archived";
        case FileDisposition::MovedToError: return "MovedToError";
        default: return "None";
    }
}

std::string escapeLogValue(std::string_view text) {
    std::string out;
    // This is a lower bound, since an escaped character takes two bytes: three bytes holding a,
    // TAB, b become four.
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            // Because a backslash passes through unchanged, a text that already held a backslash
            // followed by n looks the same as an escaped LF. The result is meant for reading and
            // cannot be decoded back exactly.
            default: out += c;
        }
    }
    return out;
}

void dumpLogLines(std::string& out, std::string_view prefix, std::string_view text) {
    std::size_t count = 0;
    std::size_t start = 0;
    // For "a\r\nb\n" the passes start at 0 and 3 and give "a" and "b"; start then equals the size,
    // 5, so no empty third line appears and Count is 2. A text of one LF gives one empty line, and
    // an empty text writes only Count=0.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Only one CR is dropped; an earlier one in the line is kept and shows up escaped as \r.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.append(prefix).append("[").append(std::to_string(count)).append("]=");
        out.append(escapeLogValue(line)).append("\n");
        ++count;
        // On the last line end is the text size, so start moves one past it and the loop stops
        // before another substr.
        start = end + 1;
    }
    out.append(prefix).append("Count=").append(std::to_string(count)).append("\n");
}

std::string readFileForLog(std::string_view pathUtf8) {
    // What was read before a failing read is kept.
    std::string bytes;
    bool more = false;
    std::uint32_t code = 0;
    // The code is not looked at: a file that cannot be read simply yields the bytes gathered so
    // far, possibly none.
    platform::readFileStart(utf8ToPath(pathUtf8), kLogFileReadLimit, bytes, more, code);
    // A file of exactly the limit has nothing more to read and gets no marker. The leading LF puts
    // the marker on a line of its own when dumpLogLines splits the text.
    if (bytes.size() == kLogFileReadLimit && more) bytes += "\n...[truncated]";
    return bytes;
}

std::string fullJobLogFileName(std::string_view dateStamp) { return "job_full_" + std::string(dateStamp) + ".log"; }

std::string fullJobLogPath(const AppConfig& config, const Clock& clock) {
    const fs::path folder = resolveAgainstExecutableFolder(config.logFolder);
    // The date is taken at each call, so two blocks of one job appended on either side of UTC
    // midnight land in different files; jobId still ties them together.
    return pathToUtf8(folder / utf8ToPath(fullJobLogFileName(utcDateStamp(clock))));
}

bool appendFullJobLogText(const AppConfig& config, std::string_view text, const Clock& clock) {
    if (!logFolderUsable(config)) return false;
    return appendRecord(fullJobLogPath(config, clock), text);
}

// Paths, the input name, the message and the warnings are escaped here. jobId, timestampUtcMs,
// origin and outDeviceNumber are written as given, so the caller must supply them without line
// breaks.
std::string formatNormalJobSummary(const NormalJobSummaryRecord& r) {
    std::string out = "---\n";
    out += "logKind=NormalJobSummary\n";
    out += "jobId=" + r.jobId + "\n";
    out += "timestampUtcMs=" + r.timestampUtcMs + "\n";
    out += "origin=" + r.origin + "\n";
    out += "inputPath=" + escapeControlCharacters(r.inputPath) + "\n";
    out += "outputPath=" + escapeControlCharacters(r.outputPath) + "\n";
    out += "originalInputName=" + escapeControlCharacters(r.originalInputName) + "\n";
    out += "outDeviceNumber=" + r.outDeviceNumber + "\n";
    out += "finalStatus=" + finalStatusName(r.finalStatus) + "\n";
    out += "exitCode=" + std::to_string(r.exitCode) + "\n";
    out += "outputWritten=" + yesNo(r.outputWritten) + "\n";
    out += "message=" + escapeLogValue(r.message) + "\n";
    // The key repeats for each warning and no count is written; a job without warnings has no such
    // line.
    for (const std::string& w : r.warnings) out += "warning=" + escapeLogValue(w) + "\n";
    return out;
}

bool appendNormalJobSummary(const AppConfig& config, const NormalJobSummaryRecord& record) {
    if (!logFolderUsable(config)) return false;
    const std::string text = formatNormalJobSummary(record);
    const fs::path path = resolveAgainstExecutableFolder(config.logFolder) / fs::path(kAppLogFileName);
    return appendRecord(pathToUtf8(path), text);
}

std::string formatFileDispositionRecord(std::string_view jobId, FileDisposition disposition,
                                        std::string_view dispositionPathUtf8, std::string_view originalInputName,
                                        const Clock& clock) {
    std::string out = "---\n";
    out += "logKind=FullJobLifecycleFileDisposition\n";
    out.append("jobId=").append(jobId).append("\n");
    out += "timestampUtcMs=" + utcTimestampMsText(clock) + "\n";
    out += "phase=FILE_LIFECYCLE\n";
    out.append("originalInputName=").append(escapeControlCharacters(originalInputName)).append("\n");
    out += "file.disposition=" + fileDispositionName(disposition) + "\n";
    out.append("file.dispositionPath=").append(escapeControlCharacters(dispositionPathUtf8)).append("\n");
    return out;
}

bool appendFileDispositionRecord(const AppConfig& config, std::string_view jobId, FileDisposition disposition,
                                 std::string_view dispositionPathUtf8, std::string_view originalInputName,
                                 const Clock& clock) {
    const std::string text =
        formatFileDispositionRecord(jobId, disposition, dispositionPathUtf8, originalInputName, clock);
    // The clock is read again here for the file name, after the timestamp inside the text was
    // taken, so near midnight the two may fall on different dates.
    return appendFullJobLogText(config, text, clock);
}

}  // namespace zlv::core
