/*
 * Resolves the configured folders and reports each one whose sharing with the input folder would
 * feed the bridge its own files. Archive and error folders are refused as soon as they coincide
 * with it. Output and log folders may share it as long as no sample file name passes the input
 * mask, so those checks build names and put them through isCandidateInputName. Nothing is kept
 * between calls: folders are resolved anew each time.
 */
#include "core/bridge/folder_loops.h"

#include <cstdint>
#include <string_view>

#include "core/config/configured_folders.h"
#include "core/config/settings_validation.h"
#include "core/files/output_name.h"
#include "core/jobstore/file_name_rules.h"
#include "core/logs/own_files.h"
#include "core/util/path.h"
#include "platform/file_tree.h"

namespace zlv::core {

namespace {

// An unset folder equals nothing, not even another unset one, so empty settings never count as a
// loop.
bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
    if (a.empty() || b.empty()) return false;
    bool same = false;
    std::uint32_t code = 0;
    // The return value says whether the comparison could be made, same holds its answer. A
    // "different" obtained this way is final; the spelling is not consulted any more.
    if (platform::sameFileObject(a, b, same, code)) return same;
    // One of them does not exist yet (it is made at Start): the same text
    // names the same folder.
    return pathsEqualIgnoringCase(a, b);
}

// Input names the mask takes: each "*" as nothing, as one letter and as a
// name with an extension, each "?" as one letter.
std::vector<std::string> sampleInputNames(std::string_view mask) {
    // "*.inp" gives ".inp", "a.inp" and "a.b.inp". Several stars in one mask share the same
    // filler, and a mask without a star yields one name three times, which only repeats a check.
    std::vector<std::string> names;
    for (std::string_view star : {"", "a", "a.b"}) {
        std::string name;
        for (char c : mask) {
            if (c == '*') {
                name += star;
            } else if (c == '?') {
                name += 'a';
            } else {
                name += c;
            }
        }
        names.push_back(name);
    }
    return names;
}

// Whether a result file written for a job the mask takes would itself be
// taken as a job.
bool resultNameTakenAsJob(const AppSettings& s) {
    for (const std::string& input : sampleInputNames(s.inputMask)) {
        // The candidate rules may refuse a name although it was built from the mask; no job can
        // have it, so its result name does not matter.
        if (!isCandidateInputName(utf8ToPath(input), s.inputMask)) continue;
        OutputNameRequest request;
        request.inputFileName = input;
        request.appendDateTimeToOutput = s.appendDateTimeToOutput;
        request.outputDateTimeFormat = s.outputDateTimeFormat;
        const std::string result = makeOutputFileName(request) + normalizeExtension(s.outputExtension);
        if (isCandidateInputName(utf8ToPath(result), s.inputMask)) return true;
    }
    return false;
}

// Whether the mask takes a file the program writes into its log folder.
bool maskTakesOwnLogFile(const AppSettings& s) {
    for (const std::string& name : sampleOwnLogFolderFileNames()) {
        if (isCandidateInputName(utf8ToPath(name), s.inputMask)) return true;
    }
    return false;
}

}  // namespace

bool isProgramFileInInputFolder(const AppSettings& settings, const std::filesystem::path& base,
                                std::string_view fileName) {
    // The name test comes first because it needs no folder resolving and no file-system query.
    if (!isOwnLogFolderFileName(fileName)) return false;
    const ConfiguredFolders folders = resolveConfiguredFolders(settings, base, 0);
    return sameFolder(folders.logFolder, folders.inputFolder);
}

std::vector<std::string> folderLoopProblems(const AppSettings& s, const std::filesystem::path& base) {
    std::vector<std::string> problems;
    const ConfiguredFolders folders = resolveConfiguredFolders(s, base, 0);
    if (folders.inputFolder.empty()) return problems;
    if (folders.archiveNeeded && sameFolder(folders.archiveFolder, folders.inputFolder)) {
        problems.emplace_back("archiveFolder is the inputFolder: an archived job would be printed again");
    }
    if (sameFolder(folders.errorFolder, folders.inputFolder)) {
        problems.emplace_back("errorFolder is the inputFolder: a failed job would be taken again");
    }
    if (sameFolder(folders.outputFolder, folders.inputFolder) && resultNameTakenAsJob(s)) {
        problems.emplace_back(
            "outputFolder is the inputFolder and a result file's name matches inputMask: a result file would be "
            "taken as a job");
    }
    if (sameFolder(folders.logFolder, folders.inputFolder) && maskTakesOwnLogFile(s)) {
        problems.emplace_back(
            "logFolder is the inputFolder and inputMask matches the program's own log files: its logs and the "
            "register's sequence memo would be taken as jobs");
    }
    return problems;
}

std::vector<std::string> validateBridgeSettings(const AppSettings& settings, const std::filesystem::path& base) {
    // The folder check runs even when the settings already have problems, so one call returns both
    // lists, the settings' messages first.
    std::vector<std::string> problems = validateAppSettings(settings, base);
    for (std::string& p : folderLoopProblems(settings, base)) problems.push_back(std::move(p));
    return problems;
}

}  // namespace zlv::core
