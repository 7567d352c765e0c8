// Zelvane.exe without arguments: DPI awareness, common controls, the single
// instance rule, then the shell's start-up sequence with this file as its
// host, and the message loop.

#include "app/gui/gui_main.h"
#include "app/gui/operator_glue.h"

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/gui/gui_app.h"
#include "app/gui/processing_glue.h"
#include "app/gui/single_instance.h"
#include "app/win32/message_box_host.h"
#include "app/win32/window_helpers.h"
#include "core/shell/about_box.h"
#include "core/shell/shell_startup.h"
#include "core/util/product_version.h"
#include "core/util/text.h"
#include "ui/text_catalog.h"

namespace zlv::gui {

namespace {

// A local static is built on first use, so addGuiPart can be called before main without depending
// on the order in which source files are initialised.
std::vector<GuiPartInstaller>& guiParts() {
    static std::vector<GuiPartInstaller> parts;
    return parts;
}

// Connects the shell's start-up sequence to MainWindow and to the callbacks stored in GuiApp. It
// must not outlive the GuiApp it refers to.
class GuiStartupHost final : public shell::StartupHost {
public:
    explicit GuiStartupHost(GuiApp& app) : app_(app) {}

    std::uint32_t registerTaskbarCreatedMessage() override { return ::RegisterWindowMessageW(L"TaskbarCreated"); }
    std::uint32_t processId() const override { return ::GetCurrentProcessId(); }

    bool createMainWindow() override {
        app_.window = std::make_unique<MainWindow>(app_.model);
        std::optional<shell::PixelPoint> saved;
        const auto& s = app_.model.settings;
        // Left empty when no valid position is stored, which lets the window's own placement
        // choose the spot.
        if (s.mainWindowPosValid) saved = shell::PixelPoint{s.mainWindowX, s.mainWindowY};
        std::string error;
        if (!app_.window->create(app_.title, saved, error)) {
            app_.model.logInfo("main window creation failed: " + error);
            // Leaves app.window null after a failure, so later code does not find a MainWindow
            // without a real window.
            app_.window.reset();
            return false;
        }
        app_.effects.setWindow(app_.window->hwnd(), app_.window.get());
        app_.model.logUiLifecycle("main window created", false);
        // Missing graphics are reported but do not end the start-up; the window stays and the
        // handlers are still installed.
        if (!app_.window->rendererReady()) {
            ::MessageBoxW(app_.window->hwnd(), L"Direct2D initialization failed", L"Zelvane", MB_OK | MB_ICONERROR);
        }
        installLifecycleHandlers(app_);
        // Parts run in the order they were added and after the lifecycle, so a part that registers
        // a handler for the same message replaces the earlier one.
        for (GuiPartInstaller install : guiParts()) install(app_);
        return true;
    }

    void showMainWindow() override { app_.effects.showWindow(); }
    void refreshUnfinishedJobsInBackground(std::function<void()> arrived) override {
        if (app_.model.recoveryHooks.refreshUnfinishedJobsInBackground) {
            app_.model.recoveryHooks.refreshUnfinishedJobsInBackground(std::move(arrived));
        } else if (arrived) {
            // With no hook to fetch the jobs, the callback runs at once, so a caller waiting for
            // it still goes on.
            arrived();
        }
    }
    void startProcessing(bool automatic) override {
        // The callback stays empty until the processing part sets it, and calling an empty
        // std::function would throw.
        if (app_.startProcessing) app_.startProcessing(automatic);
    }
    void startIdentityProbe() override {
        if (app_.startIdentityProbe) app_.startIdentityProbe();
    }

private:
    GuiApp& app_;
};

}  // namespace

// Relies on effects being declared before model in GuiApp: the model receives an object that is
// already built, and attach then gives the effects their way back.
GuiApp::GuiApp() : model(effects, "ru") { effects.attach(model); }

// Has to be called before createMainWindow runs, because the list is walked once there and later
// additions would not be installed.
void addGuiPart(GuiPartInstaller installer) { guiParts().push_back(installer); }

void showAboutBox(GuiApp& app) {
    const std::string version = shell::aboutVersionText(core::productVersionText(), shell::kProductBuildStamp);
    app.effects.showMessageBox(shell::aboutBoxSpec(app.model.language(), version));
}

int runMainWindowApp(std::string_view /*version*/) {
    win32::enableDpiAwareness();
    INITCOMMONCONTROLSEX icc{sizeof(icc), 0x40FF};  // the Windows-95 and the standard classes
    ::InitCommonControlsEx(&icc);

    // Declared before app, so it is destroyed after it and spans the whole message loop.
    const SingleInstance instance;
    const std::u16string title = ui::uiText(0, "ru");
    if (!instance.first()) {
        // A second start passes the title on to the running instance and counts as success with
        // exit code 0.
        handOverToRunningInstance(std::wstring(title.begin(), title.end()));
        return 0;
    }

    addGuiPart(installOperatorPart);  // unfinished jobs, recovery card, device commands, exit guard, settings
    // Built only once this is known to be the first instance. host and the window refer into it,
    // so it stays on the heap at one address.
    auto app = std::make_unique<GuiApp>();
    app->title = title;
    GuiStartupHost host(*app);
    // Processing control: bridge events, Start/Stop, timers 9003 and 9005,
    // start at launch and the identity probe.
    installProcessingControl(*app);
    if (!shell::runShellStartup(app->model, host)) {
        // No window, no program: the bridge worker never started.
        app->model.shutdown();
        ::MessageBoxW(nullptr, L"The main window could not be created.", L"Zelvane", MB_OK | MB_ICONERROR);
        return 0;
    }
    // Zeroed so that wParam has a defined value even if the first GetMessageW fails.
    MSG msg{};
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    app->model.shutdown();  // done at WM_DESTROY already; covers a loop that ended otherwise
    return static_cast<int>(msg.wParam);
}

}  // namespace zlv::gui
