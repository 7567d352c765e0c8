/*
 * Decides whether a path may be used for an output file and answers with a reason in words, or an
 * empty string when nothing speaks against it. programFiles collects the files and log folders the
 * program itself uses, and unwritableOutputReason compares the path with them and with the
 * caller's guarded files. The comparison asks for file identity first and falls back to names,
 * because an output often does not exist yet.
 */
#include "app/output_file_checks.h"

#include <cstdint>

#include "core/config/app_settings.h"
#include "core/files/output_target.h"
#include "core/jobstore/file_name_rules.h"
#include "core/logs/own_files.h"
#include "core/util/path.h"
#include "device/datecs/raw_exchange_log.h"
#include "platform/file_tree.h"
#include "platform/path_compare.h"
#include "platform/path_kind.h"

namespace zlv::app {

namespace {

std::filesystem::path absoluteForm(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(path, ec);
    // When no absolute form can be had, the path is used as given. The normalising removes "." and
    // ".." as text only, without following links.
    if (ec) full = path;
    return full.lexically_normal();
}

bool sameObject(const std::filesystem::path& a, const std::filesystem::path& b, bool& answered) {
    bool same = false;
    std::uint32_t code = 0;
    // `answered` separates "two different objects" from "could not be compared"; both return
    // false.
    answered = platform::sameFileObject(a, b, same, code);
    return answered && same;
}

}  // namespace

bool namesOneFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    if (a.empty() || b.empty()) return false;
    bool answered = false;
    if (sameObject(a, b, answered)) return true;
    // An answer from the file system is final, even when the names look alike.
    if (answered) return false;
    // At least one of them does not exist yet: compare the folder objects and
    // the names.
    const std::filesystem::path fullA = absoluteForm(a);
    const std::filesystem::path fullB = absoluteForm(b);
    const bool sameName =
        platform::compareOrdinalIgnoreCase(fullA.filename().u16string(), fullB.filename().u16string()) == 0;
    if (!sameName) return false;
    bool parentsAnswered = false;
    // For C:\out\R.txt and C:\out\r.TXT, neither existing, the names match without regard to case
    // and the shared parent folder decides: one file. Full paths are compared as text only when
    // the parents cannot be compared either.
    if (sameObject(fullA.parent_path(), fullB.parent_path(), parentsAnswered)) return true;
    return !parentsAnswered && core::pathsEqualIgnoringCase(fullA, fullB);
}

ProgramFiles programFiles(const core::AppConfig& config) {
    ProgramFiles own;
    own.files.push_back({core::iniFileInExecutableFolder(), "the program's settings file"});
    // Where the sequence memo and the logs go, as the device layer puts
    // them (an empty log folder setting puts the memo in the current folder,
    // the logs in "logs" beside the program).
    const std::filesystem::path memoFolder = core::resolveAgainstExecutableFolder(config.logFolder);
    own.files.push_back(
        {memoFolder / core::utf8ToPath(std::string(core::kSequenceMemoFileName)), "the register's sequence memo"});
    // An empty folder is left out here, although the memo file above is still guarded by its bare
    // name.
    if (!memoFolder.empty()) own.logFolders.push_back(memoFolder);
    own.logFolders.push_back(device::datecs::resolveLogFolder(config));
    return own;
}

std::string unwritableOutputReason(const std::filesystem::path& path, const std::vector<GuardedFile>& guarded,
                                   const ProgramFiles& own) {
    // The first match ends the search, so the caller's roles take precedence over the program's
    // own.
    for (const GuardedFile& g : guarded) {
        if (namesOneFile(path, g.path)) return "it names " + g.role;
    }
    for (const GuardedFile& g : own.files) {
        if (namesOneFile(path, g.path)) return "it names " + g.role;
    }
    const std::filesystem::path full = absoluteForm(path);
    const std::string name = core::pathToUtf8(full.filename());
    // Both name and folder must match: such a name elsewhere passes this step, and so does another
    // name in a log folder.
    if (core::isOwnLogFolderFileName(name)) {
        for (const std::filesystem::path& folder : own.logFolders) {
            if (namesOneFile(full.parent_path(), folder)) return "it names one of the program's own log files";
        }
    }
    // Windows opens the device of such a name, in any folder.
    if (std::filesystem::path::preferred_separator == '\\' && core::isReservedDeviceName(name)) {
        return "it is a device name on Windows";
    }
    if (std::string reason = core::pathLengthReason(path); !reason.empty()) return reason;
    if (std::string reason = core::nonFileEntryReason(path); !reason.empty()) return reason;
    const std::filesystem::path parent = path.parent_path();
    // A bare name such as out.txt has no parent and goes to the current folder, so there is
    // nothing to look up.
    if (!parent.empty() && !platform::isFolderPath(parent)) return "its folder does not exist";
    return {};
}

}  // namespace zlv::app
