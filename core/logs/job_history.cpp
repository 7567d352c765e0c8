/*
 * Formats a finished job record as a text block and as a CSV row and appends both to files named
 * after the UTC date. The formatters produce LF line ends, and the shared append step converts
 * them while writing. No state is kept between calls: whether the CSV header is due is read from
 * the file itself. Deletion finds the files by name pattern, so the names built here and the
 * pattern must stay in step.
 */
#include "core/logs/job_history.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "core/files/text_append.h"
#include "core/util/path.h"
#include "core/util/time_text.h"
#include "platform/atomic_fs.h"
#include "platform/file_io.h"
#include "platform/file_tree.h"
#include "platform/path_kind.h"

namespace zlv::core {

namespace {

namespace fs = std::filesystem;

// The files are text files with CR LF line ends on every system.
bool appendAndClose(const fs::path& path, std::string_view text) {
    std::uint32_t code = 0;
    return platform::writeFileBytes(path, withCrLfLineEnds(text), platform::FileWriteMode::Append, code);
}

// Writing and deleting both resolve the folder here, so a relative setting leads both to the same
// place.
fs::path logFolderOf(const AppConfig& config) { return resolveAgainstExecutableFolder(config.logFolder); }

std::string datedPath(const AppConfig& config, const Clock& clock, std::string_view extension) {
    std::string name = "job_" + utcDateStamp(clock);
    name.append(extension);
    return pathToUtf8(logFolderOf(config) / utf8ToPath(name));
}

// substr stops at the end of a shorter text, which then compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

std::string csvQuote(std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(field);
    std::string out = "\"";
    for (char c : field) {
        // An inner quote is written twice: a,"b" becomes "a,""b""".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string formatJobLogText(const JobLogRecord& r) {
    std::string out = "---\n";
    out += "timestampUtc=" + r.timestampUtc + "\n";
    out += "inputPath=" + r.inputPath + "\n";
    out += "outputPath=" + r.outputPath + "\n";
    out += "jobStatus=" + r.jobStatus + "\n";
    out += "exitCode=" + std::to_string(r.exitCode) + "\n";
    out += "message=" + r.message + "\n";
    out += "legacyCommandCount=" + std::to_string(r.legacyCommandCount) + "\n";
    out += "bridgeCommandCount=" + std::to_string(r.bridgeCommandCount) + "\n";
    out += "executionStepCount=" + std::to_string(r.executionStepCount) + "\n";
    out += "warningCount=" + std::to_string(r.warningCount) + "\n";
    out += "errorCount=" + std::to_string(r.errorCount) + "\n";
    out += std::string("outputWritten=") + (r.outputWritten ? "true" : "false") + "\n";
    return out;
}

// The order of the twelve columns must match kJobLogCsvHeader. Numbers and true/false cannot
// contain a comma or quote, so they skip csvQuote.
std::string formatJobLogCsvRow(const JobLogRecord& r) {
    std::string out;
    out += csvQuote(r.timestampUtc) + ",";
    out += csvQuote(r.inputPath) + ",";
    out += csvQuote(r.outputPath) + ",";
    out += csvQuote(r.jobStatus) + ",";
    out += std::to_string(r.exitCode) + ",";
    out += csvQuote(r.message) + ",";
    out += std::to_string(r.legacyCommandCount) + ",";
    out += std::to_string(r.bridgeCommandCount) + ",";
    out += std::to_string(r.executionStepCount) + ",";
    out += std::to_string(r.warningCount) + ",";
    out += std::to_string(r.errorCount) + ",";
    out += r.outputWritten ? "true" : "false";
    return out;
}

std::string jobLogTextPath(const AppConfig& config, const Clock& clock) { return datedPath(config, clock, ".log"); }

std::string jobLogCsvPath(const AppConfig& config, const Clock& clock) { return datedPath(config, clock, ".csv"); }

bool appendJobLogCsv(const std::string& csvPathUtf8, const JobLogRecord& record) {
    const fs::path path = utf8ToPath(csvPathUtf8);
    platform::FileStamp stamp;
    std::uint32_t code = 0;
    bool headerDue = true;
    if (platform::readFileStamp(path, stamp, code)) {
        headerDue = stamp.size == 0;
    } else if (code != 2 && code != 3) {
        // Codes 2 and 3 count as a missing file. After any other failure the size is unknown and a
        // header could land in the middle of the table, so nothing is written.
        return false;
    }
    std::string text;
    if (headerDue) {
        text.append(kJobLogCsvHeader);
        text += '\n';
    }
    text += formatJobLogCsvRow(record);
    text += '\n';
    return appendAndClose(path, text);
}

bool writeJobLogs(const AppConfig& config, const JobLogRecord& record, const Clock& clock) {
    const std::string textPath = jobLogTextPath(config, clock);
    const std::string csvPath = jobLogCsvPath(config, clock);
    const bool textOk = appendAndClose(utf8ToPath(textPath), formatJobLogText(record));
    const bool csvOk = appendJobLogCsv(csvPath, record);
    // Both results are stored first; calling the functions inside the && would skip the CSV row
    // after a failed text write.
    return textOk && csvOk;
}

bool isJobLogFileName(std::string_view name) {
    // Nine is the length of "job_full_". It also rules out a bare "job_.log" with eight
    // characters, while "job_1.log" passes.
    if (name.size() < 9) return false;
    // The last dot counts, so "job_1.csv.bak" has the extension ".bak" and is not matched.
    const auto dot = name.rfind('.');
    const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
    // Tested before "job_", which these names also start with; otherwise "job_full_1.csv" would be
    // accepted.
    if (startsWith(name, "job_full_")) return extension == ".log";
    if (startsWith(name, "job_")) return extension == ".log" || extension == ".csv";
    return false;
}

std::uint64_t deleteJobLogFiles(const AppConfig& config) {
    const fs::path folder = logFolderOf(config);
    // The exception's error code is io_error whatever happened; the system's own code survives
    // only as text in the message.
    const auto failure = [](const char* what, const fs::path& path, std::uint32_t code) {
        return fs::filesystem_error(std::string(what) + ": " + platform::systemErrorText(code), path,
                                    std::make_error_code(std::errc::io_error));
    };
    platform::PathEntryKind kind{};
    std::uint32_t code = 0;
    if (!platform::queryPathEntryKind(folder, kind, code)) {
        if (code == 2 || code == 3) return 0;
        throw failure("status", folder, code);
    }
    if (kind != platform::PathEntryKind::Directory) return 0;

    std::vector<platform::FolderEntry> entries;
    // The whole listing is collected before the first deletion, so removing files cannot disturb
    // it.
    if (!platform::listFolderEntries(folder, entries, code)) throw failure("directory listing", folder, code);
    std::uint64_t removed = 0;
    for (const platform::FolderEntry& entry : entries) {
        const fs::path path = folder / entry.name;
        if (!entry.kindKnown) {
            if (entry.kindError == 2 || entry.kindError == 3) continue;  // vanished meanwhile
            throw failure("directory_entry::status", path, entry.kindError);
        }
        // A subfolder named like a log file is left alone.
        if (entry.kind != platform::PathEntryKind::RegularFile) continue;
        if (!isJobLogFileName(pathToUtf8(entry.name))) continue;
        bool present = false;
        // Asked again so that a file which vanished after the listing is not counted as deleted
        // here. A failed query skips the file instead of throwing.
        if (!platform::queryEntryPresent(path, present, code) || !present) continue;
        // A file that cannot be deleted is left out of the count, and the loop goes on with the
        // next one.
        if (platform::removeFileIfPresent(path, code)) ++removed;
    }
    return removed;
}

}  // namespace zlv::core
