#pragma once
// The settings window without a window. The Win32 procedure (app/settings_gui)
// owns one SettingsWindowModel per open window, turns messages into the calls
// below and carries out what the model asks through SettingsWindowHost.
//
// Pages plug in as SettingsPageController objects (one per page, installed by
// installSettingsPages in settings_pages.cpp): the model asks the current
// page to lay itself out, to hit-test and to run its control commands, and
// the painter asks it to paint. Operations that are not bound to one page
// (saving, checks, workers' results) are free functions or model members in
// their own files, taking the model.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/settings_window/settings_window_host.h"
#include "core/settings_window/settings_window_state.h"
#include "ui/canvas.h"

namespace zlv::settingswin {

class SettingsWindowModel;

class SettingsPageController {
public:
    virtual ~SettingsPageController() = default;
    // Lays the page out into its layout record in the state (content is the
    // chrome's content card, DIP).
    virtual void populate(SettingsWindowModel& model, const RectF& content) = 0;
    // The control id under a point of the content (DIP), or 0.
    virtual std::int32_t hitTest(const SettingsWindowModel& model, float x, float y) const = 0;
    // Runs a control's command; false when the id is not this page's.
    virtual bool onCommand(SettingsWindowModel& model, std::int32_t id) = 0;
    // Paints the page inside the content card (after the chrome).
    virtual void paint(const SettingsWindowModel& /*model*/, ui::Canvas& /*canvas*/) const {}
};

// What the window does for the register's connection outside any page's
// commands: COM port discovery, the register the main window is connected
// to, the automatic check. The Cash register page provides it and
// installSettingsPages installs it with the pages.
class SettingsConnectionHooks {
public:
    virtual ~SettingsConnectionHooks() = default;
    // The window is created: COM port discovery starts with the configured
    // port and the connected register is taken over.
    virtual void windowCreated(SettingsWindowModel& model) = 0;
    // The COM ports are listed again, the selected one kept (its labels
    // follow the language).
    virtual void relistComPorts(SettingsWindowModel& model) = 0;
    // The Testing page is shown.
    virtual void testingPageShown(SettingsWindowModel& model) = 0;
};

class SettingsWindowModel {
public:
    SettingsWindowModel(SettingsWindowHost& host, const SettingsTextMeasurer& measurer);
    ~SettingsWindowModel();
    SettingsWindowModel(const SettingsWindowModel&) = delete;
    SettingsWindowModel& operator=(const SettingsWindowModel&) = delete;

    SettingsWindowState state;

    SettingsWindowHost& host() { return host_; }
    const SettingsTextMeasurer& measurer() const { return measurer_; }
    std::string_view language() const { return state.language(); }

    // The runner's steps before the window exists: the options, the source
    // settings and their edited copy, the session serial.
    void open(OwnerWindow owner, core::AppSettings& source, const SettingsWindowOptions& options,
              std::uint64_t sessionSerial);
    // The window exists: theme, language, controls, page, fields, caret timer.
    void onCreate();
    // The window is being destroyed: late results are dropped from now on.
    void onDestroy();

    // Destroys the window unless a queued test result is awaited (then says
    // why and returns false).
    bool requestClose();

    // Processing state from the application.
    void onBusyChanged(bool armed, bool starting);
    void onAppStatus(bool ok, std::string_view status, std::string_view detail);
    void onFolderCheck(bool ok, std::string_view status, std::string_view detail);
    void onTimer(SettingsTimer timer);

    // Page refresh and control enabling.
    void showPageControls();
    void relayoutPages();
    void populatePages();
    void setBusyControlsEnabled(bool enabled);
    void markDirty() { state.unsavedChanges = true; }
    void refreshConnectionSummary();
    bool busy() const { return state.processingArmed || state.processingStarting; }
    bool saveEnabled() const { return !busy() && state.unsavedChanges; }
    StartStopButtonModel startStopModel() const;

    // Theme of the edited settings: palette and frame.
    void applySettingsTheme();
    void applyLanguage();

    // The control id at a client point (DIP): chrome first, then the page.
    std::int32_t hitTest(float x, float y);
    // A click, or Enter or Space on the focused command control.
    void onControlCommand(std::int32_t id);
    // Chrome commands.
    void showPage(std::int32_t page);
    void startOrStopProcessing();
    void toggleDropDown(std::int32_t id, std::int32_t selectedIndex);

    // Save: collect, validate, apply; true when the caller's settings now
    // hold the edited ones.
    bool save();

    // Page controllers (installSettingsPages fills them).
    void setPage(std::int32_t page, std::unique_ptr<SettingsPageController> controller);
    SettingsPageController* page(std::int32_t page) const;
    // The connection's hooks (installSettingsPages installs them).
    void setConnectionHooks(std::unique_ptr<SettingsConnectionHooks> hooks);

private:
    SettingsWindowHost& host_;
    const SettingsTextMeasurer& measurer_;
    std::array<std::unique_ptr<SettingsPageController>, kSettingsPageCount> pages_;
    std::unique_ptr<SettingsConnectionHooks> connectionHooks_;
};

// One frame: the pages laid out again, the chrome, then the current page.
// The Win32 layer paints an active message box overlay on top.
void paintSettingsWindow(SettingsWindowModel& model, ui::Canvas& canvas);

// Installs the five page controllers and the connection's hooks into a new
// model.
void installSettingsPages(SettingsWindowModel& model);

// The next session serial of the process (1 for the first window).
std::uint64_t nextSettingsSessionSerial();

}  // namespace zlv::settingswin
