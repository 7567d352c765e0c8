#pragma once
// The tray application's start-up as one ordered sequence over the shell
// model, and the environment line it logs. The steps that need the window
// system (the main window, its class, tooltip and renderer; the single
// instance rule; the message loop) belong to the host; everything else is
// here, in its order, so that tests can follow it with a fake host.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "core/config/app_settings.h"
#include "core/logs/app_log.h"

namespace zlv::shell {

class ShellModel;

inline constexpr std::string_view kProductBuildStamp = "2026-09-30 20:41";

struct StartupEnvironment {
    std::string version;
    std::string buildType;
    std::string buildStamp;
    std::string exePath;
    std::string configPath;
    std::uint64_t settingsRevision = 0;
    core::ConnectionKind connectionType = core::ConnectionKind::Disabled;
    std::string comPort;
    std::string tcpHost;
    std::int32_t tcpPort = 0;
    std::uint32_t processId = 0;
};

// "settings environment version=... buildType=... buildStamp="..." exe="..."
// config="..." revision=N pid=N" and " connection=TCP host:port" (exactly
// "TCP") or " connection=<type> <COM port>".
std::string formatStartupEnvironmentLine(const StartupEnvironment& environment);

// What the start-up needs of the window system and of the neighbouring
// parts of the shell. Every call is on the GUI thread.
class StartupHost {
public:
    virtual ~StartupHost() = default;
    // Registers "TaskbarCreated" and returns its id.
    virtual std::uint32_t registerTaskbarCreatedMessage() = 0;
    // Where Zelvane.ini lives (chooseIniLocation in the program).
    virtual std::filesystem::path chooseIniLocation() { return core::chooseIniLocation(); }
    // Opens the application log (openAppLog in the program).
    virtual core::AppLog openAppLog(const std::filesystem::path& folder) { return core::openAppLog(folder); }
    virtual std::uint32_t processId() const = 0;
    // The unfinished-jobs state from the job store and the stale claims,
    // read on a worker thread; `arrived` runs on the GUI thread once the
    // model has it (the host outlives it: it calls the host's start).
    virtual void refreshUnfinishedJobsInBackground(std::function<void()> arrived) {
        if (arrived) arrived();
    }
    // Class, window, frame, overlay host, icon, placement, tooltip, renderer
    // and text formats; false when no window could be created.
    virtual bool createMainWindow() = 0;
    // Shows the window (ShowWindow, UpdateWindow).
    virtual void showMainWindow() = 0;
    // Processing at launch: the Start command with automatic = true, or the
    // identity probe in the background.
    virtual void startProcessing(bool /*automatic*/) {}
    virtual void startIdentityProbe() {}
};

// Steps after the single-instance rule up to the message loop. Returns
// false when the main window could not be created (nothing more was done
// then after the job store's start-up pass; the caller ends the program).
bool runShellStartup(ShellModel& model, StartupHost& host);

}  // namespace zlv::shell
