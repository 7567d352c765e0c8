// ShellModel: the tray icon, notifications, theme, hiding and closing to the
// tray, the lifecycle's window messages and the shutdown.

#include <string>

#include "core/files/atomic_file.h"
#include "core/shell/shell_model.h"
#include "device/datecs/command_exchange.h"
#include "ui/text_catalog.h"

namespace zlv::shell {

// The effects are held by reference and must outlive the model, because the destructor still asks
// them for the tray shell.
ShellModel::ShellModel(ShellEffects& effects, std::string language, core::WaitableClock& bridgeClock)
    : bridge(bridgeClock), effects_(effects) {
    settings.uiLanguage = std::move(language);
}

ShellModel::~ShellModel() { trayIcon.remove(effects_.trayShell()); }

namespace {
void showOk(ShellEffects& effects, std::u16string title, std::u16string text, std::string_view language) {
    effects.showMessageBox(ui::makeOkBox(std::move(title), std::move(text), ui::uiText(543, language)));
}
}  // namespace

// A balloon needs an installed icon, and a warning also needs showErrorNotifications. Only the
// last tag sent is remembered: A, A shows one balloon, while A, B, A shows three. An empty tag is
// not held back as a repeat, and it resets the memory, so the tag before it may show again.
void ShellModel::notify(std::u16string_view tag, std::u16string_view text, bool informational) {
    if (!trayIcon.added) return;
    if (!informational && !settings.showErrorNotifications) return;
    if (!tag.empty() && tag == lastNotificationTag) return;
    lastNotificationTag = std::u16string(tag);
    effects_.notify(cutText(u"Zelvane", kBalloonTitleMaxChars), cutText(text, kBalloonTextMaxChars), informational);
}

// Copies the armed state, tip and taskbar shade into the icon record and lets trayIcon.update()
// pass them to the shell. It can also bring the main window back, so callers must expect more than
// an icon change.
TrayUpdateResult ShellModel::updateTrayStatus() {
    const bool armed = status.armed;
    const std::u16string tip = trayTipText(armed, language());
    // Before installTrayIcon() has found a window to own the icon, the record is left untouched
    // and the last error is returned.
    if (!trayIcon.hasOwner) return {false, false, trayIcon.lastError};
    TrayShell* shell = effects_.trayShell();
    trayIcon.stoppedIcon = armed ? 0 : 1;
    trayIcon.lightTaskbar = lightTaskbar;
    trayIcon.tip = tip.empty() ? u"Zelvane" : tip;
    trayIcon.icon = shell != nullptr ? shell->loadIcon(trayIconGroup(armed, lightTaskbar)) : 0;
    const TrayUpdateResult result = trayIcon.update(shell, false);

    // A hidden window is never left without an icon to bring it back.
    if (effects_.windowExists() && !effects_.isWindowVisible() && !result.ok && !effects_.isWindowVisible() &&
        !effects_.isWindowMinimised() && !trayIcon.added) {
        // The window is restored before the warning, because warnTrayUnavailableOnce() does
        // nothing while it is hidden or while trayUnavailable is false.
        logUiLifecycle("tray restore failed -> main window restored", true);
        trayUnavailable = true;
        restoreMainWindow();
        warnTrayUnavailableOnce();
    }
    return result;
}

void ShellModel::refreshWindowAndTray() {
    effects_.relayout();
    effects_.invalidate();
    updateTrayStatus();
}

void ShellModel::refreshDeviceSummary() {
    DeviceSummary& device = status.device;
    device.manufacturer = settings.deviceManufacturer;
    device.comPort = settings.comPort;
    device.isTcp = settings.connectionType == core::ConnectionKind::TCP;
    device.tcpHost = settings.tcpHost;
    device.tcpPort = settings.tcpPort;
    device.endpointText = device::datecs::datecsEndpointText(settings);
    // The configured model only fills a gap: a model already read from the register stays, and
    // "Auto" is a setting, not a model name.
    if (device.deviceModel.empty() && settings.deviceModel != "Auto") device.deviceModel = settings.deviceModel;
}

// Starts the icon record afresh as not added, then leaves the adding to updateTrayStatus(), which
// refills tip, icon and taskbar shade from the model's state. A failed version call still leaves a
// usable icon and is only logged.
void ShellModel::installTrayIcon() {
    TrayShell* shell = effects_.trayShell();
    trayIcon.hasOwner = effects_.windowExists();
    trayIcon.callbackMessage = kTrayCallbackMessage;
    trayIcon.iconId = kTrayIconId;
    trayIcon.stoppedIcon = 1;
    trayIcon.lightTaskbar = effects_.readPersonalizeFlag(u"SystemUsesLightTheme");
    trayIcon.tip = u"Zelvane";
    trayIcon.icon =
        shell != nullptr ? shell->loadIcon(trayIcon.lightTaskbar ? kIconStoppedLight : kIconStoppedDark) : 0;
    trayIcon.added = false;
    trayIcon.versionApplied = false;
    trayIcon.lastError = 0;
    const TrayUpdateResult result = updateTrayStatus();
    if (!result.ok) {
        logUiLifecycle("tray add failed", true);
        trayUnavailable = true;
    } else if (!result.versionApplied) {
        logUiLifecycle("tray add ok version failed", true);
    } else {
        logUiLifecycle("tray add ok", false);
    }
}

// The return value is read after the update or the install, so it tells whether there is an icon
// now, not whether there was one at the call.
bool ShellModel::refreshTrayIcon() {
    if (trayIcon.added) {
        updateTrayStatus();
        return trayIcon.added;
    }
    installTrayIcon();
    return trayIcon.added;
}

// The window is hidden only when an icon exists to bring it back and no modal UI is up. The icon
// is installed or refreshed even when the hide is then refused. Only a missing icon sets
// trayUnavailable in this method; a modal refusal does not.
bool ShellModel::hideToTray() {
    const bool modal = overlay.active || !effects_.isWindowEnabled();
    logUiLifecycle("hide requested", false);
    if (!trayIcon.added) {
        installTrayIcon();
    } else {
        updateTrayStatus();
    }
    if (trayIcon.added && !modal) {
        effects_.hideToTray();
        logUiLifecycle("hide committed", false);
        return true;
    }
    if (modal) {
        logUiLifecycle("hide refused: modal UI", true);
        return false;
    }
    logUiLifecycle("hide refused: tray unavailable", true);
    trayUnavailable = true;
    return false;
}

// With closeToTray set and an icon present the window is hidden; otherwise it is minimised, so an
// ordinary close does not end the program.
void ShellModel::closeToTray() {
    const bool added = refreshTrayIcon();
    if (settings.closeToTray && added) {
        // The hide planned after a successful start is cancelled, since this close decides what
        // happens to the window.
        effects_.stopTimer(ShellTimer::HideAfterStart);
        hideAfterStartPending = false;
        if (hideToTray()) {
            if (!closeToTrayHintShown) {
                closeToTrayHintShown = true;
                notify(u"close-to-tray", ui::uiText(275, language()), true);
            }
            return;
        }
        logInfo("ordinary close hide-to-tray skipped: tray icon not installed");
        // A minimised window can still be reached, so a flag set by the failed hide is cleared and
        // no tray warning follows.
        trayUnavailable = false;
        effects_.minimiseWindow();
        return;
    }
    effects_.minimiseWindow();
}

void ShellModel::restoreMainWindow() {
    if (!effects_.windowExists()) return;
    effects_.restoreWindow();
    // The advisory poll follows a shown window (timer 9005, then one poll).
    if (onWindowRestored) onWindowRestored();
}

// Unimportant lines are written only in Full log mode. A line reads, for example, "ui lifecycle:
// hide requested tray=1 version=1 shell=0 visible=1", with shell being the last tray error.
void ShellModel::logUiLifecycle(std::string_view message, bool important) {
    if (!important && settings.logMode != core::LogMode::Full) return;
    std::string line = "ui lifecycle: ";
    line += message;
    line += trayIcon.added ? " tray=1" : " tray=0";
    line += trayIcon.versionApplied ? " version=1" : " version=0";
    line += " shell=" + std::to_string(trayIcon.lastError);
    line += (effects_.windowExists() && effects_.isWindowVisible()) ? " visible=1" : " visible=0";
    logInfo(line);
}

void ShellModel::warnTrayUnavailableOnce() {
    // While the window is hidden, trayUnavailable stays set, so the warning waits for a later call
    // with the window visible.
    if (!trayUnavailable || trayUnavailableWarned || !effects_.windowExists() || !effects_.isWindowVisible()) return;
    // Both flags change before the modal box opens, so a call that arrives while it is up returns
    // at once.
    trayUnavailableWarned = true;
    trayUnavailable = false;
    showOk(effects_, ui::uiText(0, language()), ui::uiText(226, language()), language());
}

void ShellModel::applyTheme() {
    lightTaskbar = effects_.readPersonalizeFlag(u"SystemUsesLightTheme");
    // The theme setting governs the window alone. The taskbar shade is read from its own flag
    // above, so a dark window can go with an icon for a light taskbar.
    switch (settings.uiTheme) {
        case core::UiTheme::Light: lightTheme = true; break;
        case core::UiTheme::Dark: lightTheme = false; break;
        default: lightTheme = effects_.readPersonalizeFlag(u"AppsUseLightTheme"); break;
    }
    if (effects_.windowExists()) backdropApplied = effects_.applyWindowFrameTheme(!lightTheme);
    updateTrayStatus();
    effects_.relayout();
    effects_.invalidate();
    updateTrayStatus();
}

// Explorer sends TaskbarCreated when it creates the taskbar, for instance after a restart, and
// icons must then be added again. A plain add is tried first, then modify, then remove and add; if
// all fail, a hidden window is shown again.
void ShellModel::onTaskbarCreated() {
    // Sampled before the shell calls, so that only a window that was already hidden when the
    // message came is brought back.
    const bool wasHidden = effects_.windowExists() && !effects_.isWindowVisible();
    TrayShell* shell = effects_.trayShell();
    if (trayIcon.hasOwner) {
        trayIcon.added = false;
        trayIcon.versionApplied = false;
        if (trayIcon.icon != 0 && shell != nullptr) {
            if (shell->add(trayIcon)) {
                trayIcon.added = true;
                ++trayIcon.addCount;
                trayIcon.versionApplied = shell->setVersion4(trayIcon);
                // A refused version 4 keeps the icon as added and only records the error.
                trayIcon.lastError = trayIcon.versionApplied ? 0 : shell->lastError();
                logUiLifecycle("tray restored after TaskbarCreated", false);
                return;
            }
            trayIcon.lastError = shell->lastError();
            // The shell may not have lost the icon at all (a second
            // TaskbarCreated, or one sent by another program): it is still
            // there when it can be modified; else delete what is left and
            // add it once more.
            bool present = shell->modify(trayIcon);
            if (!present) {
                shell->remove(trayIcon);
                present = shell->add(trayIcon);
                if (present) ++trayIcon.addCount;
            }
            if (present) {
                trayIcon.added = true;
                trayIcon.versionApplied = shell->setVersion4(trayIcon);
                trayIcon.lastError = trayIcon.versionApplied ? 0 : shell->lastError();
                logUiLifecycle("tray kept after TaskbarCreated", false);
                return;
            }
            trayIcon.lastError = shell->lastError();
            trayIcon.added = false;
            trayIcon.versionApplied = false;
        }
    }
    logUiLifecycle("tray restore failed after TaskbarCreated", true);
    if (wasHidden && effects_.windowExists() && !effects_.isWindowVisible() && !effects_.isWindowMinimised() &&
        !trayIcon.added) {
        logUiLifecycle("tray restore failed -> main window restored", true);
        trayUnavailable = true;
        restoreMainWindow();
        warnTrayUnavailableOnce();
    }
}

void ShellModel::onCloseRequest() {
    // Once Windows has announced the end of the session, a close must destroy the window; hiding
    // it to the tray would skip the shutdown.
    if (shutdownPending) {
        effects_.destroyWindow();
        return;
    }
    closeToTray();
}

void ShellModel::onQueryEndSession() {
    logInfo("exit from system shutdown");
    shutdownPending = true;
    // Recorded now because the job may finish before shutdown() runs, and shutdown() decides about
    // the running marker from this value.
    jobInProgressAtShutdown = status.jobInProgress || bridge.jobInProgress();
}

void ShellModel::onEndSession(bool ending) {
    if (!ending) {
        // The session goes on after all, so a later close goes to the tray again and the job state
        // recorded for the marker is dropped.
        shutdownPending = false;
        jobInProgressAtShutdown = false;
        return;
    }
    // Windows ends the session once this message returns and sends no
    // WM_CLOSE: the window goes now, so that the shutdown runs.
    if (!shutdownPending) {
        // Reached only when no onQueryEndSession() came before; otherwise the job state recorded
        // there is kept.
        shutdownPending = true;
        jobInProgressAtShutdown = status.jobInProgress || bridge.jobInProgress();
    }
    logUiLifecycle("session ending -> main window destroyed", true);
    effects_.destroyWindow();
}

void ShellModel::onActivationRequest() {
    logUiLifecycle("second instance activation received", true);
    restoreMainWindow();
}

void ShellModel::onHeartbeatTimer() {
    const std::string lastJobId = status.lastJob.valid ? status.lastJob.fileName : std::string();
    // A negative count is logged as 0, because the cast would turn -1 into 18446744073709551615.
    logInfo(core::formatHeartbeatLine(status.armed, status.jobInProgress, lastJobId,
                                      static_cast<std::uint64_t>(staleClaimCount < 0 ? 0 : staleClaimCount)));
}

// Win32 timers repeat until stopped, so the timer is stopped first to make this a single shot. If
// processing was disarmed in the meantime, the window stays and the pending hide is dropped.
void ShellModel::onHideAfterStartTimer() {
    effects_.stopTimer(ShellTimer::HideAfterStart);
    if (hideAfterStartPending && status.armed) {
        if (!hideToTray()) warnTrayUnavailableOnce();
    }
    hideAfterStartPending = false;
}

// Only starts the exit: the cleanup is done by shutdown(), which the window's WM_DESTROY runs.
void ShellModel::exitApplication() {
    logUiLifecycle("normal exit requested", true);
    exitStarted_ = true;
    settings.closeToTray = false;
    effects_.destroyWindow();
}

// Works once; later calls return at the first line. Timers and the icon go first, then the bridge
// worker is stopped and joined, and the running marker is removed last.
void ShellModel::shutdown() {
    if (shutdownDone_) return;
    shutdownDone_ = true;
    overlay.active = false;
    for (ShellTimer timer : {ShellTimer::HideAfterStart, ShellTimer::ColdBootRetry, ShellTimer::Relayout,
                             ShellTimer::AdvisoryPoll, ShellTimer::Heartbeat}) {
        effects_.stopTimer(timer);
    }
    hideAfterStartPending = false;
    trayIcon.remove(effects_.trayShell());

    // A job that runs now (or ran when Windows announced its end) keeps the
    // marker, so the next start reports the run as unclean.
    const bool keepRunMarker =
        shutdownPending ? jobInProgressAtShutdown : (status.jobInProgress || bridge.jobInProgress());
    // The marker decision above must come before this stop: once the worker is joined, a job that
    // was cut into would no longer show as in progress and the run would look clean.
    bridge.requestStop();
    bridge.joinWorker();
    // Detached only after the join, so file notices from the bridge worker still have a receiver
    // while it finishes.
    core::setFileNoticeReceiver({});
    if (!keepRunMarker) log.removeRunningMarker();
    logUiLifecycle("WM_DESTROY / message-loop exit", true);
}

}  // namespace zlv::shell
