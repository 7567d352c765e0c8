/*
 * Decides whether the configured folders can be used, by looking them up and, with probing on, by
 * writing and deleting a small file in them. checkConfiguredFolders runs probeFolderWritable on
 * one folder after another and stops at the first failure, leaving its code and path in the
 * report. The two functions at the end merge such a report into a state the caller keeps, so that
 * a recovered folder clears folder codes but leaves codes of other origin alone. The atomic probe
 * counter is the one variable shared between calls.
 */
#include "core/files/folder_checks.h"

#include <atomic>
#include <chrono>
#include <system_error>

#include "core/util/clock.h"
#include "core/util/path.h"
#include "platform/atomic_fs.h"
#include "platform/file_io.h"
#include "platform/file_tree.h"
#include "platform/path_kind.h"

namespace zlv::core {

namespace {

// Shared by all threads, so that two probes that read the same clock value still get different
// names.
std::atomic<std::uint64_t> g_probeCounter{0};

constexpr std::string_view kOk = "ok";
constexpr std::string_view kOutputUnavailable = "output_folder_unavailable";

// The result is a view into text, which must outlive it. Text made only of these four characters
// gives an empty view.
std::string_view trimBlankTabLine(std::string_view text) {
    auto isTrim = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && isTrim(text.front())) text.remove_prefix(1);
    while (!text.empty() && isTrim(text.back())) text.remove_suffix(1);
    return text;
}

// True when an entry of that name is still there; a failing query counts as
// finding none.
bool entryStillThere(const std::filesystem::path& path) {
    bool present = false;
    std::uint32_t code = 0;
    return platform::queryEntryPresent(path, present, code) && present;
}

// Judges by what is left, not by the remove call: a probe that was never created counts as
// deleted, one still found afterwards does not.
bool deleteProbe(const std::filesystem::path& path) {
    std::uint32_t code = 0;
    platform::removeFileIfPresent(path, code);
    return !entryStillThere(path);
}

std::filesystem::path probeFileName(const std::filesystem::path& folder) {
    // fetch_add returns the old value, so the first probe of a process gets 1.
    const std::uint64_t counter = g_probeCounter.fetch_add(1) + 1;
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(systemClock().steadyNow().time_since_epoch()).count();
    return folder / (std::string(kWriteProbePrefix) + std::to_string(counter) + "_" + std::to_string(ns));
}

bool isFolderCode(std::string_view code) { return isFolderProblemCode(code); }

}  // namespace

void FolderHealthReport::copyFlagsTo(StartReadinessInputs& inputs) const {
    inputs.inputFolderOk = inputOk;
    inputs.outputFolderOk = outputOk;
    inputs.errorFolderOk = errorOk;
    inputs.logFolderOk = logOk;
    inputs.archiveFolderOk = archiveOk;
}

std::filesystem::path resolveFolderText(std::string_view folderText, const std::filesystem::path& base) {
    const std::string_view trimmed = trimBlankTabLine(folderText);
    // Blank text gives an empty path, which probeFolderWritable refuses; base is not consulted.
    if (trimmed.empty()) return {};
    return resolveConfiguredPath(trimmed, base);
}

// Tells classifyPath whether a failed query means missing, which allows creation, or undetermined,
// which does not. Access denied (5) is not in the list, so no attempt is made to create a folder
// that merely cannot be inspected.
bool isNotFoundSystemError(std::uint32_t errorCode) {
    switch (errorCode) {
        case 2:    // ERROR_FILE_NOT_FOUND
        case 3:    // ERROR_PATH_NOT_FOUND
        case 53:   // ERROR_BAD_NETPATH
        case 64:   // ERROR_NETNAME_DELETED
        case 123:  // ERROR_INVALID_NAME
        case 161:  // ERROR_BAD_PATHNAME
        case 267:  // ERROR_DIRECTORY
            return true;
        default: return false;
    }
}

std::int32_t classifyPath(const std::filesystem::path& path) {
    if (path.empty()) return kPathUndetermined;
    platform::PathEntryKind kind{};
    std::uint32_t code = 0;
    if (!platform::queryPathEntryKind(path, kind, code)) {
        return isNotFoundSystemError(code) ? kPathMissing : kPathUndetermined;
    }
    switch (kind) {
        case platform::PathEntryKind::Directory: return kPathFolder;
        case platform::PathEntryKind::RegularFile: return kPathOtherEntry;
        default: return kPathUndetermined;
    }
}

// A missing folder fails without mayCreate, passes untouched when only createNow is off, and is
// otherwise created. Any other entry that is not a folder fails. renameProbe matters only together
// with writeProbe, since without a probe file the function returns earlier.
FolderProbeResult probeFolderWritable(const std::filesystem::path& folder, bool mayCreate, bool createNow,
                                      bool writeProbe, bool list, bool renameProbe) {
    FolderProbeResult result;
    result.ok = false;
    result.path = folder;
    if (folder.empty()) return result;

    const std::int32_t kind = classifyPath(folder);
    if (kind == kPathMissing) {
        if (!mayCreate) return result;
        if (!createNow) {
            result.ok = true;  // created by a later check with probing on
            return result;
        }
        std::uint32_t code = 0;
        // Looked up again after creation, as the checks below need a folder that is really there.
        if (!platform::createFolderTree(folder, code) || classifyPath(folder) != kPathFolder) return result;
    } else if (kind != kPathFolder) {
        return result;
    }

    if (list) {
        std::uint32_t code = 0;
        if (!platform::openFolderListing(folder, code)) return result;
    }
    if (!writeProbe) {
        result.ok = true;
        return result;
    }

    const std::filesystem::path probe = probeFileName(folder);
    {
        // The data only counts once it is written and the file closed.
        std::uint32_t code = 0;
        if (!platform::writeFileBytes(probe, "x", platform::FileWriteMode::Replace, code)) {
            // A failed write may still have left the file behind.
            deleteProbe(probe);
            return result;
        }
    }

    if (!renameProbe) {
        // A folder that takes files but does not let them be deleted fails the check too.
        result.ok = deleteProbe(probe);
        return result;
    }
    std::filesystem::path moved = probe;
    // += extends the name itself, where /= would add a folder level: .zlv_write_probe_1_500
    // becomes .zlv_write_probe_1_500.m.
    moved += ".m";
    std::uint32_t code = 0;
    if (!platform::replaceFileLazily(probe, moved, code)) {
        // After a failed rename the probe is looked for under its old name, after a good one under
        // the new.
        deleteProbe(probe);
        return result;
    }
    result.ok = deleteProbe(moved);
    return result;
}

void setFolderProblem(FolderHealthReport& report, std::string_view code, const std::filesystem::path& path) {
    report.ok = false;
    report.code = std::string(code);
    report.detail = path;
}

// Folders after the first failure are not touched and their flags stay false. With a bad output
// folder, inputOk is true, errorOk and logOk are false though nobody checked them, and archiveOk
// is true only if no archive is needed.
FolderHealthReport checkConfiguredFolders(const ConfiguredFolders& folders) {
    FolderHealthReport report;
    report.ok = true;
    report.code = std::string(kOk);
    report.detail.clear();
    report.inputOk = report.outputOk = report.errorOk = report.logOk = false;
    report.archiveOk = !folders.archiveNeeded;

    const bool probing = folders.probeMode != 0;
    const bool mayCreate = folders.createMissingFolders;
    // One value serves as both createNow and writeProbe, so in check-only mode a missing folder
    // passes as long as creation is allowed.
    auto check = [&](const std::filesystem::path& folder, bool list, bool rename) {
        return probeFolderWritable(folder, mayCreate, probing, probing, list, rename).ok;
    };

    // Only the input folder is also listed and has its probe renamed, both in probing mode alone.
    report.inputOk = check(folders.inputFolder, probing, true);
    if (!report.inputOk) {
        setFolderProblem(report, "input_folder_unavailable", folders.inputFolder);
        return report;
    }
    report.outputOk = check(folders.outputFolder, false, false);
    if (!report.outputOk) {
        setFolderProblem(report, "output_folder_unavailable", folders.outputFolder);
        return report;
    }
    report.errorOk = check(folders.errorFolder, false, false);
    if (!report.errorOk) {
        setFolderProblem(report, "error_folder_unavailable", folders.errorFolder);
        return report;
    }
    // A log folder left out of the check counts as good, so it cannot block the result.
    report.logOk = folders.checkLogFolder ? check(folders.logFolder, false, false) : true;
    if (!report.logOk) {
        setFolderProblem(report, "log_folder_unavailable", folders.logFolder);
        return report;
    }
    if (folders.archiveNeeded) {
        report.archiveOk = check(folders.archiveFolder, false, false);
        if (!report.archiveOk) {
            setFolderProblem(report, "archive_folder_unavailable", folders.archiveFolder);
            return report;
        }
    } else {
        report.archiveOk = true;
    }
    report.ok = true;
    report.code = std::string(kOk);
    return report;
}

// Also knows input_folder_not_writable, which checkConfiguredFolders does not set, so that a kept
// state with that code is cleared like the others.
bool isFolderProblemCode(std::string_view code) {
    return code == "input_folder_unavailable" || code == "output_folder_unavailable" ||
           code == "error_folder_unavailable" || code == "log_folder_unavailable" ||
           code == "archive_folder_unavailable" || code == "input_folder_not_writable";
}

FolderRecheckStatus folderRecheckStatus(bool currentOk, std::string_view currentCode,
                                        const FolderHealthReport& report) {
    FolderRecheckStatus status;
    if (report.ok) {
        if (isFolderCode(currentCode) || currentCode.empty() || currentCode == kOk) {
            status.ok = true;
            status.code = std::string(kOk);
        } else {
            // A code of other origin survives good folders, together with its own ok flag.
            status.ok = currentOk;
            status.code = std::string(currentCode);
        }
        return status;
    }
    // A folder problem replaces any current code here, unlike in updateFolderProblemNotice.
    status.ok = false;
    status.code = report.code.empty() ? std::string(kOutputUnavailable) : report.code;
    status.detail = pathToUtf8(report.detail);
    return status;
}

// p, d and l refer to previous, so changes to next do not disturb the comparisons.
// lastNotifiedCode is only ever cleared here, never set.
FolderProblemNotice updateFolderProblemNotice(const FolderProblemNotice& previous, const FolderHealthReport& report) {
    FolderProblemNotice next = previous;
    const std::string& p = previous.code;
    const std::string& d = previous.detail;
    const std::string& l = previous.lastNotifiedCode;
    if (report.ok) {
        if (isFolderCode(p)) {
            next.code.clear();
            next.detail.clear();
            if (isFolderCode(l) || l == p) next.lastNotifiedCode.clear();
        } else if (p.empty() && isFolderCode(l)) {
            next.lastNotifiedCode.clear();
        }
        return next;
    }
    const std::string n = report.code.empty() ? std::string(kOutputUnavailable) : report.code;
    const std::string nd = pathToUtf8(report.detail);
    if (p.empty() || isFolderCode(p)) {
        next.code = n;
        next.detail = nd;
        const bool sameProblem = !p.empty() && p == n && d == nd;
        // The same code for the same folder keeps lastNotifiedCode; the same code for another
        // folder clears it, as does a new code.
        if (!sameProblem && (l.empty() || isFolderCode(l) || l == p)) next.lastNotifiedCode.clear();
        return next;
    }
    // Another problem keeps precedence.
    if (isFolderCode(l)) {
        if (n != l || nd != d) next.lastNotifiedCode.clear();
    }
    return next;
}

}  // namespace zlv::core
