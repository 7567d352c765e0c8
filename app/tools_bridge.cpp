// --folder-bridge-real: the folder bridge without a window, from the
// sectioned settings file, after the three confirmation flags.

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/real_action_flags.h"
#include "app/tool_context.h"
#include "app/tool_handlers.h"
#include "core/bridge/folder_loops.h"
#include "core/bridge/headless_runner.h"
#include "core/config/app_settings.h"
#include "core/config/settings_validation.h"
#include "platform/stop_signal.h"

namespace zlv::app {


// --folder-bridge-real <settings-file> <three confirmation flags>
int runFolderBridgeReal(const ToolContext& ctx) {
    constexpr int kSettingsArg = 2;
    RealActionFlags flags;
    if (!parseRealActionFlags(ctx, kSettingsArg + 1, RealActionOptions{}, flags)) return 1;
    if (!flags.allConfirmed()) {
        ctx.out << "Folder bridge requires explicit confirmation.\n";
        return 2;
    }
    std::vector<std::string> messages;
    const std::filesystem::path settingsFile = ctx.path(kSettingsArg);
    const core::AppSettings settings = core::loadAppSettings(settingsFile, messages);
    // The job store lies beside the settings file, and relative folders are
    // taken against its folder, as in the tray application.
    std::error_code ec;
    std::filesystem::path settingsFolder = std::filesystem::absolute(settingsFile, ec).parent_path();
    if (ec) settingsFolder = settingsFile.parent_path();
    for (std::string& m : core::validateBridgeSettings(settings, settingsFolder)) messages.push_back(std::move(m));
    if (!messages.empty()) {
        for (const std::string& m : messages) ctx.out << "validation error: " << m << '\n';
        return 2;
    }
    HeadlessStop stop;
    HeadlessRunOptions options;
    options.stop = &stop;
    options.out = &ctx.out;
    options.settingsFolder = settingsFolder;
    // Said only once this run holds its store and input folder.
    options.armedLine = "Folder bridge armed for input folder: " + settings.inputFolder;
    platform::StopRequestScope console([&stop] { stop.request(); });
    const int rc = runFolderBridgeHeadless(settings, options);
    console.done();
    return rc;
}

}  // namespace zlv::app
