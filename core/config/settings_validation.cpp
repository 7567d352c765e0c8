#include "core/config/settings_validation.h"

#include <algorithm>

#include "core/config/config_file.h"
#include "core/config/configured_folders.h"
#include "core/files/folder_checks.h"
#include "core/files/output_name.h"
#include "core/util/ipv4.h"
#include "core/util/path.h"

namespace zlv::core {

namespace {

// The settings that become part of a result file's name: each must give a
// single file name, or a result would be written elsewhere (a separator),
// into an alternate data stream (":") or not at all.
void fileNamePartProblems(const AppSettings& s, std::vector<std::string>& messages) {
    if (s.appendDateTimeToOutput) {
        // The patterns expand to digits; every other character is copied.
        if (const auto c = forbiddenFileNameCharacter(formatDateTimePattern(0, s.outputDateTimeFormat))) {
            messages.push_back("outputDateTimeFormat must give a file name: it would hold " +
                               describeFileNameCharacter(*c));
        }
    }
    const bool saidInvalid =
        std::find(messages.begin(), messages.end(), "outputExtension is invalid") != messages.end();
    if (const auto c = forbiddenFileNameCharacter(s.outputExtension); c && !saidInvalid) {
        messages.push_back("outputExtension must be part of a file name: it holds " + describeFileNameCharacter(*c));
    }
    // The parts of a result name that are never shortened must leave room
    // for one character of the job's name: else every result file would be
    // refused by the file system after its receipt printed.
    auto units = [](const std::string& text) { return utf8ToPath(text).native().size(); };
    const std::size_t room = kFileNameLimit - 1;
    const std::string extension = normalizeExtension(s.outputExtension);
    if (saidInvalid) return;
    if (units(extension) > room) {
        messages.push_back("outputExtension is too long: a result file name holds at most " +
                           std::to_string(kFileNameLimit) + " characters with the job's name");
        return;
    }
    if (!s.appendDateTimeToOutput) return;
    // "_" and the time stamp, "_NNN" where names are kept unique, the
    // extension; the patterns expand to as many digits as they have letters.
    const bool unique = !(s.outFileMode == "replace" || s.outFileMode == "append" || s.outFileMode == "none");
    const std::string fixed =
        "_" + formatDateTimePattern(0, s.outputDateTimeFormat) + (unique ? "_000" : "") + extension;
    if (units(fixed) > room) {
        messages.push_back(
            "outputDateTimeFormat gives a time stamp too long for a file name: a result file name "
            "holds at most " +
            std::to_string(kFileNameLimit) + " characters with the job's name and outputExtension");
    }
}

}  // namespace

std::vector<std::string> validateAppSettings(const AppSettings& settings) {
    return validateAppSettings(settings, iniFileInExecutableFolder().parent_path());
}

std::vector<std::string> validateAppSettings(const AppSettings& s, const std::filesystem::path& baseFolder) {
    // The messages name the keys as Zelvane.ini spells them. Its jobs are
    // chosen by inputMask: a result whose name would match it is refused
    // with the folders below, so outputExtension may be any valid one.
    std::vector<std::string> messages =
        validateAppConfig(s, register_limits::kSettingsFileReceiptKeys, /*checkInputExtension=*/false);
    if (s.successInputAction != SuccessInputAction::Archive) {
        messages.erase(std::remove(messages.begin(), messages.end(), "archiveFolder must not be empty"),
                       messages.end());
    }
    if (s.pollIntervalMs < 100) messages.push_back("pollIntervalMs must be at least 100");
    if (s.stableFileChecks < 1) messages.push_back("stableFileChecks must be at least 1");
    if (s.inputMask.empty()) messages.push_back("inputMask must not be empty");
    if (s.uiLanguage != "ru" && s.uiLanguage != "ro" && s.uiLanguage != "en") {
        messages.push_back("uiLanguage must be ru, ro or en");
    }
    if (s.deviceNotFoundNotifyAfterSeconds < 30) {
        messages.push_back("deviceNotFoundNotifyAfterSeconds must be at least 30");
    }
    if (s.connectionType != ConnectionKind::COM && s.connectionType != ConnectionKind::TCP)
        messages.push_back("connectionType must be COM or TCP");
    if (s.connectionType == ConnectionKind::COM && s.comPort.empty()) messages.push_back("comPort must not be empty");
    if (s.connectionType == ConnectionKind::TCP && !s.tcpHost.empty() && !normalizedIpv4Text(s.tcpHost)) {
        messages.push_back("tcpHost must be an IPv4 address");
    }

    fileNamePartProblems(s, messages);

    const ConfiguredFolders folders = resolveConfiguredFolders(s, baseFolder, 0);
    auto fileInsteadOfFolder = [&](const std::filesystem::path& path, const char* message) {
        if (!path.empty() && classifyPath(path) == kPathOtherEntry) messages.push_back(message + pathToUtf8(path));
    };
    fileInsteadOfFolder(folders.inputFolder, "inputFolder path is a file: ");
    fileInsteadOfFolder(folders.outputFolder, "outputFolder path is a file: ");
    fileInsteadOfFolder(folders.errorFolder, "errorFolder path is a file: ");
    fileInsteadOfFolder(folders.logFolder, "logFolder path is a file: ");
    if (s.successInputAction == SuccessInputAction::Archive) {
        fileInsteadOfFolder(folders.archiveFolder, "archiveFolder path is a file: ");
    }
    // No message carries the password: the one about it names the key only,
    // so nothing needs masking here.
    return messages;
}

}  // namespace zlv::core
