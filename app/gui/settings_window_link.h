#pragma once
// The shell's link to the settings window on Windows: runs it modally over
// the main window and forwards the shell's notices to it.

#include <windows.h>

#include "core/shell/settings_handoff.h"

namespace zlv::gui {

class MainWindow;

class Win32SettingsWindowLink final : public shell::SettingsWindowLink {
public:
    explicit Win32SettingsWindowLink(MainWindow& owner) : owner_(owner) {}

    bool runSettingsWindow(core::AppSettings& settings, const shell::SettingsWindowOptions& options) override;
    bool isOpen() const override;
    void notifyStatus(bool ok, std::string_view statusText, std::string_view detail) override;
    void notifyBusy(bool armed, bool starting) override;
    void notifyFolderCheck(bool ok, std::string_view code, std::string_view detail) override;
    void deliverTestingSellResult(const app::TestingSellResult& result) override;
    void deliverTestingDirectResult(const app::TestingDirectResult& result) override;
    void deliverEngineeringResult(const app::EngineeringOpenReceiptResult& result) override;
    void notifyReportTaken() override;

private:
    MainWindow& owner_;
};

}  // namespace zlv::gui
