#include "app/gui/gui_main.h"

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "app/gui/main_window.h"
#include "app/win32/message_box_host.h"
#include "app/win32/window_helpers.h"
#include "core/config/app_settings.h"
#include "core/logs/app_log.h"
#include "core/shell/about_box.h"
#include "core/util/clock.h"
#include "core/util/path.h"
#include "core/util/text.h"
#include "ui/text_catalog.h"

namespace zlv::gui {
namespace {

// The effects of the shell model in this start-up: message boxes over the
// main window, repaints, the system clock and the renderer's measurements.
// Tray, timers and workers come with the full start-up.
class BasicShellEffects final : public shell::ShellEffects {
public:
    BasicShellEffects(MainWindow*& window, core::AppLog& log) : window_(window), log_(log) {}

    std::int32_t showMessageBox(const ui::MessageBoxSpec& spec) override {
        return win32::showMessageBox(window_ ? window_->hwnd() : nullptr, spec);
    }
    void notify(std::u16string_view, std::u16string_view, bool) override {}
    void invalidate() override {
        if (window_) window_->invalidate();
    }
    void relayout() override {
        if (window_) window_->relayout();
    }
    void updateTray() override {}
    void startTimer(shell::ShellTimer, std::chrono::milliseconds) override {}
    void stopTimer(shell::ShellTimer) override {}
    bool isWindowVisible() const override { return window_ && ::IsWindowVisible(window_->hwnd()); }
    void showWindow() override {
        if (window_) ::ShowWindow(window_->hwnd(), SW_SHOW);
    }
    void hideToTray() override {}
    void notifySettingsWindow(shell::SettingsNotice) override {}
    void runWorker(std::function<void()> work, std::function<void()> done) override {
        work();
        done();
    }
    const core::Clock& clock() const override { return core::systemClock(); }
    const ui::TextMeasurer& measurer() const override {
        if (window_) return window_->renderer();
        return estimate_;
    }
    void log(std::string_view line) override { log_.info(line); }

private:
    MainWindow*& window_;
    core::AppLog& log_;
    ui::EstimatingTextMeasurer estimate_;
};

// "AppsUseLightTheme" under the current user's Personalize key; light when
// it cannot be read.
bool systemUsesLightApps() {
    DWORD value = 1, size = sizeof(value);
    if (::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                       L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) {
        return true;
    }
    return value != 0;
}

}  // namespace

int runMainWindowApp(std::string_view version) {
    win32::enableDpiAwareness();
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&icc);

    std::vector<std::string> messages;
    const core::AppSettings settings = core::loadAppSettings(core::chooseIniLocation(), messages);
    core::AppLog log = core::openAppLog(core::resolveAgainstExecutableFolder(settings.logFolder));
    log.info("application started");

    MainWindow* windowPtr = nullptr;
    BasicShellEffects effects(windowPtr, log);
    shell::ShellModel model(effects, settings.uiLanguage);
    MainWindow window(model);
    windowPtr = &window;
    switch (settings.uiTheme) {
        case core::UiTheme::Light: window.lightTheme = true; break;
        case core::UiTheme::Dark: window.lightTheme = false; break;
        default: window.lightTheme = systemUsesLightApps(); break;
    }

    std::optional<shell::PixelPoint> saved;
    if (settings.mainWindowPosValid) saved = shell::PixelPoint{settings.mainWindowX, settings.mainWindowY};
    std::string error;
    if (!window.create(ui::uiText(0, "ru"), saved, error)) {
        // No window, no program: say so and end rather than run without one.
        log.write("WARN", "main window creation failed: " + error);
        const std::u16string text = u"The main window could not be created.\n" + core::widenUtf8(error);
        ::MessageBoxW(nullptr, win32::wide(text), L"Zelvane", MB_OK | MB_ICONERROR);
        return 1;
    }
    if (!window.rendererReady()) {
        ::MessageBoxW(window.hwnd(), L"Direct2D initialization failed", L"Zelvane", MB_OK | MB_ICONERROR);
    }
    window.backdropApplied = win32::applyWindowFrameTheme(window.hwnd(), !window.lightTheme).backdropApplied;

    const std::string versionText(version);
    window.setMessageHandler(WM_COMMAND, [&](HWND hwnd, UINT, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        switch (LOWORD(wParam)) {
            case 4013:  // About
                win32::showMessageBox(hwnd, shell::aboutBoxSpec(model.language(), versionText));
                return 0;
            case 4007:  // Exit
                ::DestroyWindow(hwnd);
                return 0;
            default:
                return 0;
        }
    });
    window.setMessageHandler(WM_CLOSE, [](HWND hwnd, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> {
        ::DestroyWindow(hwnd);
        return 0;
    });
    window.setMessageHandler(WM_DESTROY, [](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> {
        ::PostQuitMessage(0);
        return std::nullopt;  // the window's own WM_DESTROY handling follows
    });

    ::ShowWindow(window.hwnd(), SW_SHOW);
    ::UpdateWindow(window.hwnd());
    MSG msg{};
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    log.info("application exit");
    log.removeRunningMarker();
    return static_cast<int>(msg.wParam);
}

}  // namespace zlv::gui
