#include "core/shell/todays_jobs.h"

#include <cstdio>

#include "core/files/file_bytes.h"
#include "core/util/path.h"

namespace zlv::shell {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

struct RecordState {
    bool inRecord = false;
    std::string logKind;
    std::string origin;
    std::string finalStatus;
    std::string date;
};

void closeRecord(RecordState& r, std::string_view today, TodaysJobCounts& counts) {
    if (r.inRecord && r.logKind == "NormalJobSummary" && r.origin == "folder-bridge" &&
        r.date.size() >= today.size() && std::string_view(r.date).substr(0, today.size()) == today &&
        !r.finalStatus.empty()) {
        ++counts.finished;
        if (r.finalStatus == "Success") {
            ++counts.succeeded;
        } else if (r.finalStatus == "Cancelled") {
            ++counts.cancelled;
        } else {
            ++counts.failed;
        }
    }
    r = RecordState{};
}

}  // namespace

std::string todayLocalDateText(const Clock& clock) {
    const CivilTime local = clock.toLocal(clock.now());
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", static_cast<int>(local.year), static_cast<int>(local.month),
                  static_cast<int>(local.day));
    return buf;
}

TodaysJobCounts countTodaysJobs(std::string_view logText, std::string_view today) {
    TodaysJobCounts counts;
    RecordState record;
    std::size_t pos = 0;
    while (pos < logText.size()) {
        std::size_t end = logText.find('\n', pos);
        if (end == std::string_view::npos) end = logText.size();
        std::string_view line = logText.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        if (line == "---") {
            closeRecord(record, today, counts);
            record.inRecord = true;
            continue;
        }
        if (!record.inRecord || line.empty()) continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = trim(line.substr(0, eq));
        const std::string_view value = trim(line.substr(eq + 1));
        if (key == "logKind") {
            record.logKind = value;
        } else if (key == "origin") {
            record.origin = value;
        } else if (key == "finalStatus") {
            record.finalStatus = value;
        } else if (key == "timestampUtcMs") {
            if (value.size() >= 10 && value[4] == '-' && value[7] == '-') {
                record.date = value.substr(0, 10);
            } else {
                record.date = value;
            }
        }
    }
    closeRecord(record, today, counts);
    return counts;
}

TodaysJobCounts loadTodaysJobCounts(std::string_view logPathUtf8, const Clock& clock) {
    std::string text;
    if (logPathUtf8.empty() || !core::readWholeFileBytes(core::utf8ToPath(logPathUtf8), text)) return {};
    return countTodaysJobs(text, todayLocalDateText(clock));
}

}  // namespace zlv::shell
