#include "core/logs/job_history.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/util/path.h"
#include "core/util/time_text.h"

namespace zlv::core {

namespace {

namespace fs = std::filesystem;

// The files are text files with CR LF line ends on every system.
std::string toDiskLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 2);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

bool appendAndClose(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (!out.is_open()) return false;
    const std::string bytes = toDiskLineEnds(text);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

fs::path logFolderOf(const AppConfig& config) { return resolveAgainstExecutableFolder(config.logFolder); }

std::string datedPath(const AppConfig& config, const Clock& clock, std::string_view extension) {
    std::string name = "job_" + utcDateStamp(clock);
    name.append(extension);
    return pathToUtf8(logFolderOf(config) / utf8ToPath(name));
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

std::string csvQuote(std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(field);
    std::string out = "\"";
    for (char c : field) {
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
    std::error_code ec;
    const auto status = fs::status(path, ec);
    bool headerDue = true;
    if (status.type() != fs::file_type::not_found) {
        if (ec) return false;
        const auto size = fs::file_size(path, ec);
        if (ec) return false;
        headerDue = size == 0;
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
    return textOk && csvOk;
}

bool isJobLogFileName(std::string_view name) {
    if (name.size() < 9) return false;
    const auto dot = name.rfind('.');
    const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
    if (startsWith(name, "job_full_")) return extension == ".log";
    if (startsWith(name, "job_")) return extension == ".log" || extension == ".csv";
    return false;
}

std::uint64_t deleteJobLogFiles(const AppConfig& config) {
    const fs::path folder = logFolderOf(config);
    std::error_code ec;
    const auto status = fs::status(folder, ec);
    if (status.type() == fs::file_type::not_found) return 0;
    if (ec) throw fs::filesystem_error("status", folder, ec);
    if (status.type() != fs::file_type::directory) return 0;

    fs::directory_iterator it(folder, ec);
    if (ec) throw fs::filesystem_error("directory_iterator::directory_iterator", folder, ec);
    std::uint64_t removed = 0;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) throw fs::filesystem_error("directory_iterator::increment", folder, ec);
        const fs::directory_entry& entry = *it;
        std::error_code statusError;
        const auto entryStatus = entry.status(statusError);
        if (statusError) {
            if (entryStatus.type() == fs::file_type::not_found) continue;  // vanished meanwhile
            throw fs::filesystem_error("directory_entry::status", entry.path(), statusError);
        }
        if (entryStatus.type() != fs::file_type::regular) continue;
        if (!isJobLogFileName(pathToUtf8(entry.path().filename()))) continue;
        std::error_code removeError;
        if (fs::remove(entry.path(), removeError) && !removeError) ++removed;
    }
    if (ec) throw fs::filesystem_error("directory_iterator::increment", folder, ec);
    return removed;
}

}  // namespace zlv::core
