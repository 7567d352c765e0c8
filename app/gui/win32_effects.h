#pragma once
// ShellEffects over the main window: message boxes, balloons, timers, the
// window's moves, worker threads that report back by posting, the log.

#include <windows.h>

#include <atomic>
#include <mutex>

#include "app/gui/tray_shell_win32.h"
#include "core/shell/settings_window_notices.h"
#include "core/shell/shell_effects.h"
#include "core/util/clock.h"

namespace zlv::shell {
class ShellModel;
}

namespace zlv::gui {

class MainWindow;

class Win32ShellEffects final : public shell::ShellEffects {
public:
    Win32ShellEffects() = default;
    void attach(shell::ShellModel& model) { model_ = &model; }
    // The main window once it exists; null again at its destruction.
    void setWindow(HWND window, MainWindow* mainWindow);
    HWND window() const { return window_; }
    Win32TrayShell& tray() { return tray_; }

    std::int32_t showMessageBox(const ui::MessageBoxSpec& spec) override;
    void notify(std::u16string_view title, std::u16string_view text, bool informational) override;
    void invalidate() override;
    void relayout() override;
    void startTimer(shell::ShellTimer timer, std::chrono::milliseconds interval) override;
    void stopTimer(shell::ShellTimer timer) override;
    bool isWindowVisible() const override;
    void showWindow() override;
    void hideToTray() override;
    bool runWorker(std::function<void()> work, std::function<void()> done) override;
    const core::Clock& clock() const override { return core::systemClock(); }
    const shell::TextMeasurer& measurer() const override;
    void log(std::string_view line) override;

    bool windowExists() const override;
    bool isWindowMinimised() const override;
    bool isWindowEnabled() const override;
    void minimiseWindow() override;
    void restoreWindow() override;
    void destroyWindow() override;
    shell::TrayShell* trayShell() override { return &tray_; }
    bool applyWindowFrameTheme(bool dark) override;
    void postBridgeEvent(const app::BridgeEvent& event) override;
    void postLogLine(std::string line) override;
    // Explorer on an existing folder (operator_glue.cpp).
    void openFolder(const std::filesystem::path& folder) override;
    // Processing control: a task after the messages already queued.
    void deferToGui(std::function<void()> task) override;

    // The open settings window hears of processing, testing outcomes and
    // reports through its link (set by the operator part).
    void settingsWindowBusy(bool armed, bool starting) override { settingsNotices.busy(armed, starting); }
    void settingsWindowStatus(bool armed, std::string_view code, std::string_view detail) override {
        settingsNotices.status(armed, code, detail);
    }
    void settingsWindowTestingResult(const app::BridgeEvent& event) override { settingsNotices.testingResult(event); }
    void settingsWindowReportTaken() override { settingsNotices.reportTaken(); }
    shell::SettingsWindowNotices settingsNotices;

private:
    shell::ShellModel* model_ = nullptr;
    MainWindow* mainWindow_ = nullptr;
    std::atomic<HWND> window_{nullptr};  // read by the bridge worker when it posts
    Win32TrayShell tray_;
    shell::EstimatingTextMeasurer measurer_;
    std::mutex logMutex_;  // the bridge worker's file notices meet the GUI thread's lines
};

}  // namespace zlv::gui
