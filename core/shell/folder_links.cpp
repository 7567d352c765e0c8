/*
 * Resolves the configured folder against the program folder, makes sure it exists and only then
 * hands it to the caller's open function. The first problem ends the call with one log line and
 * one box, so a failed preparation never reaches open.
 */
#include "core/shell/shell_model.h"
#include "core/shell/folder_links.h"

#include <system_error>

#include "core/util/path.h"
#include "ui/text_catalog.h"
#include "platform/file_tree.h"
#include "platform/path_kind.h"

namespace zlv::shell {

bool openFolderLink(ShellModel& model, FolderLink which,
                    const std::function<bool(const std::filesystem::path&)>& open) {
    const bool input = which == FolderLink::Input;
    const std::string_view language = model.language();
    const std::filesystem::path path = core::resolveConfiguredPath(
        input ? model.settings.inputFolder : model.settings.outputFolder, model.effects().programFolder());
    ui::UiTextId problem = 0;
    if (path.empty()) {
        problem = 232;
    } else {
        // An existing folder is left alone.
        if (!platform::isFolderPath(path)) {
            std::uint32_t code = 0;
            // The path is tested again after creation, so a reported success without a usable
            // folder still counts as problem 233.
            if (!platform::createFolderTree(path, code) || !platform::isFolderPath(path)) problem = 233;
        }
    }
    const auto box = [&](ui::UiTextId text) {
        model.effects().showMessageBox(
            ui::makeOkBox(ui::uiText(169, language), ui::uiText(text, language), ui::uiText(543, language)));
    };
    if (problem != 0) {
        model.logInfo(input ? "failed to open input folder" : "failed to open output folder");
        box(problem);
        return false;
    }
    if (!open(path)) {
        model.logInfo(input ? "ShellExecute failed for input folder" : "ShellExecute failed for output folder");
        box(input ? 230 : 231);
        return false;
    }
    return true;
}

}  // namespace zlv::shell
