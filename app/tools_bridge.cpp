// --folder-bridge-real: the folder bridge without a window, from the
// sectioned settings file, after the three confirmation flags.

#include <string>
#include <string_view>
#include <vector>

#include "app/tool_context.h"
#include "app/tool_handlers.h"
#include "core/bridge/headless_runner.h"
#include "core/config/app_settings.h"
#include "core/config/settings_validation.h"
#include "platform/stop_signal.h"

namespace zlv::app {

namespace {

struct RealFlags {
    bool confirmReceipt = false;
    bool understands = false;
    bool execute = false;
    bool all() const { return confirmReceipt && understands && execute; }
};

// Only the three flags, each any number of times; false for anything else.
bool parseRealFlags(const ToolContext& ctx, int first, RealFlags& flags) {
    for (int i = first; i < ctx.argc; ++i) {
        const std::string arg = ctx.text(i);
        if (arg == "--confirm-real-fiscal-receipt") {
            flags.confirmReceipt = true;
        } else if (arg == "--i-understand-this-will-print-fiscal-receipt") {
            flags.understands = true;
        } else if (arg == "--execute-real-action") {
            flags.execute = true;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

// --folder-bridge-real <settings-file> <three confirmation flags>
int runFolderBridgeReal(const ToolContext& ctx) {
    constexpr int kSettingsArg = 2;
    RealFlags flags;
    if (!parseRealFlags(ctx, kSettingsArg + 1, flags)) return 1;
    if (!flags.all()) {
        ctx.out << "Folder bridge requires explicit confirmation.\n";
        return 2;
    }
    std::vector<std::string> messages;
    const core::AppSettings settings = core::loadAppSettings(ctx.path(kSettingsArg), messages);
    // Relative folders are taken as they are, against the working folder.
    for (std::string& m : core::validateAppSettings(settings, {})) messages.push_back(std::move(m));
    if (!messages.empty()) {
        for (const std::string& m : messages) ctx.out << "validation error: " << m << '\n';
        return 2;
    }
    ctx.out << "Folder bridge armed for input folder: " << settings.inputFolder << '\n';
    ctx.out.flush();

    HeadlessStop stop;
    HeadlessRunOptions options;
    options.stop = &stop;
    platform::StopRequestScope console([&stop] { stop.request(); });
    const int rc = runFolderBridgeHeadless(settings, options);
    console.done();
    return rc;
}

}  // namespace zlv::app
