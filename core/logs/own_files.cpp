/*
 * Decides from the name alone whether a file in the log folder belongs to the program, by trying
 * exact names, then the numbered copies of the application log, then prefix and suffix patterns.
 * The sample list supplies example names for code that tests a mask, so a new kind of file needs
 * an entry in both functions.
 */
#include "core/logs/own_files.h"

#include "core/logs/app_log.h"
#include "core/logs/job_history.h"

namespace zlv::core {

namespace {

// substr cuts the count to what is there, so a text shorter than the prefix compares unequal and
// needs no length check.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// prefix, at least one character, suffix.
bool datedName(std::string_view name, std::string_view prefix, std::string_view suffix) {
    // The strict comparison keeps prefix and suffix from sharing characters and demands something
    // between them: "datecs_raw_.log" fails, "datecs_raw_1.log" passes.
    return name.size() > prefix.size() + suffix.size() && startsWith(name, prefix) && endsWith(name, suffix);
}

}  // namespace

bool isOwnLogFolderFileName(std::string_view name) {
    if (name == kAppLogFileName || name == kAppLogRunMarkerName || name == kSequenceMemoFileName) return true;
    // Exactly a dot and one more character may follow the base name, so "zelvane_app.log.1" goes
    // on to the digit test and "zelvane_app.log.10" does not.
    if (startsWith(name, kAppLogFileName) && name.size() == kAppLogFileName.size() + 2 &&
        name[kAppLogFileName.size()] == '.') {
        const char n = name.back();
        // The range is built by adding to the character '1', which holds only while the number of
        // copies is at most nine.
        if (n >= '1' && n < '1' + kAppLogRotatedCopies) return true;
    }
    return isJobLogFileName(name) || datedName(name, "datecs_direct_execution_", ".log") ||
           datedName(name, "datecs_raw_", ".log");
}

std::vector<std::string> sampleOwnLogFolderFileNames() {
    return {std::string(kAppLogFileName),
            std::string(kAppLogFileName) + ".1",
            std::string(kAppLogRunMarkerName),
            "job_20260101.log",
            "job_20260101.csv",
            "job_full_20260101.log",
            "datecs_direct_execution_20260101.log",
            "datecs_raw_20260101.log",
            std::string(kSequenceMemoFileName)};
}

}  // namespace zlv::core
