/*
 * Resolves each folder setting against base through resolveFolderText and passes the flags and
 * probeMode on in the same record. The archive folder takes a second step: its first result stands
 * unless archiving is on and its text is relative, in which case a path below the input folder
 * replaces it.
 */
#include "core/config/configured_folders.h"

#include "core/util/path.h"

namespace zlv::core {

namespace {

std::string_view trimBlankTabLine(std::string_view text) {
    auto isTrim = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && isTrim(text.front())) text.remove_prefix(1);
    while (!text.empty() && isTrim(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

ConfiguredFolders resolveConfiguredFolders(const AppSettings& settings, const std::filesystem::path& base,
                                           std::int32_t probeMode) {
    ConfiguredFolders folders;
    folders.inputFolder = resolveFolderText(settings.inputFolder, base);
    folders.outputFolder = resolveFolderText(settings.outputFolder, base);
    folders.errorFolder = resolveFolderText(settings.errorFolder, base);
    folders.logFolder = resolveFolderText(settings.logFolder, base);
    folders.archiveFolder = resolveFolderText(settings.archiveFolder, base);
    folders.createMissingFolders = settings.createMissingFolders;
    folders.archiveNeeded = settings.successInputAction == SuccessInputAction::Archive;
    folders.checkLogFolder = true;
    folders.probeMode = probeMode;

    if (folders.archiveNeeded) {
        const std::filesystem::path archiveText = utf8ToPath(trimBlankTabLine(settings.archiveFolder));
        // An empty or absolute text keeps the path resolved above. With the input folder resolved
        // to /jobs, "done" becomes /jobs/done and "../done" becomes /done, since lexically_normal
        // folds the dots without touching the disk.
        if (!archiveText.empty() && archiveText.is_relative()) {
            const std::filesystem::path input = resolveFolderText(settings.inputFolder, base);
            if (!input.empty()) folders.archiveFolder = (input / archiveText).lexically_normal();
        }
    }
    return folders;
}

}  // namespace zlv::core
