// Opens the settings window over a dummy owner, as the tray application
// does, and records what the window asks of the application.
//
//   settings_window_harness.exe --out DIR [--page N] [--language ru|ro|en]
//       [--theme 0|1|2] [--settings FILE] [--start-answer ok|fail|armed|none]
//       [--answer-after MS] [--second-open-after MS] [--quit-after MS]
//       [--fail-renderer 1]
//
// Every line of DIR/events.log is "<ms since start> <event> [key=value ...]":
//   open hwnd=H owner-enabled=0|1 client=W,H origin=X,Y dpi=D
//   callback save (the settings go to DIR/saved.ini), callback start-or-pause,
//   callback pause, callback testing-sell key=K, callback testing-direct
//   key=K kind=N, callback engineering key=K, callback report z=0|1, log LINE,
//   answer status-ok|status-fail|armed (the fake shell's reply),
//   second-open result=0|1 foreground=0|1, window-gone, returned saved=0|1
//   owner-enabled=0|1.
// The harness exits with 0 once the window is gone (or --quit-after posts a
// quit message first: the window must be destroyed before its state).

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/settings_gui/settings_renderer.h"
#include "app/settings_gui/settings_window.h"
#include "core/config/app_settings.h"
#include "core/util/text.h"

namespace {

using namespace zlv;

struct Options {
    std::wstring out;
    int page = 0;
    std::string language = "en";
    int theme = 1;
    std::wstring settingsFile;
    std::string startAnswer = "ok";
    int answerAfterMs = 300;
    int secondOpenAfterMs = -1;
    int quitAfterMs = -1;
    bool failRenderer = false;
};

Options g_options;
std::ofstream g_log;
const auto g_start = std::chrono::steady_clock::now();
HWND g_owner = nullptr;
core::AppSettings g_settings;

constexpr UINT_PTR kTimerAnswer = 1;
constexpr UINT_PTR kTimerSecondOpen = 2;
constexpr UINT_PTR kTimerWatch = 3;
constexpr UINT_PTR kTimerQuit = 4;
constexpr UINT_PTR kTimerOpenReport = 5;
bool g_windowSeen = false;

void event(const std::string& line) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_start);
    g_log << ms.count() << ' ' << line << '\n';
    g_log.flush();
}

std::string narrow(const std::wstring& w) { return core::wideToUtf8(std::u16string(w.begin(), w.end())); }

void reportOpenWindow() {
    HWND window = settingsgui::settingsWindowHandle();
    if (!window) return;
    RECT client;
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    auto dpiFor = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    event("open hwnd=" + std::to_string(reinterpret_cast<std::uintptr_t>(window)) +
          " owner-enabled=" + (IsWindowEnabled(g_owner) ? "1" : "0") + " client=" + std::to_string(client.right) + "," +
          std::to_string(client.bottom) + " origin=" + std::to_string(origin.x) + "," + std::to_string(origin.y) +
          " dpi=" + std::to_string(dpiFor ? dpiFor(window) : 96));
}

void answerStart() {
    const std::string& a = g_options.startAnswer;
    if (a == "ok") {
        event("answer status-ok");
        settingsgui::notifySettingsWindowStatus(true, "ok", "");
    } else if (a == "fail") {
        event("answer status-fail");
        settingsgui::notifySettingsWindowStatus(false, "device_not_found", "");
    } else if (a == "armed") {
        event("answer armed");
        settingsgui::notifySettingsWindowBusy(true, false);
    }
}

LRESULT CALLBACK ownerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) {
        switch (wParam) {
            case kTimerAnswer:
                KillTimer(window, kTimerAnswer);
                answerStart();
                return 0;
            case kTimerSecondOpen: {
                KillTimer(window, kTimerSecondOpen);
                core::AppSettings copy = g_settings;
                settingswin::SettingsWindowOptions options;
                const bool result = settingsgui::runSettingsWindow(window, copy, options);
                HWND open = settingsgui::settingsWindowHandle();
                event(std::string("second-open result=") + (result ? "1" : "0") +
                      " foreground=" + (open && GetForegroundWindow() == open ? "1" : "0"));
                return 0;
            }
            case kTimerWatch:
                if (settingsgui::settingsWindowHandle()) {
                    g_windowSeen = true;
                } else if (g_windowSeen) {
                    g_windowSeen = false;
                    event("window-gone");
                }
                return 0;
            case kTimerQuit:
                KillTimer(window, kTimerQuit);
                event("quit-posted");
                PostQuitMessage(5);
                return 0;
            case kTimerOpenReport:
                KillTimer(window, kTimerOpenReport);
                reportOpenWindow();
                return 0;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

Options parse(int argc, wchar_t** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::wstring key = argv[i];
        const std::wstring value = argv[i + 1];
        if (key == L"--out") o.out = value;
        else if (key == L"--page") o.page = _wtoi(value.c_str());
        else if (key == L"--language") o.language = narrow(value);
        else if (key == L"--theme") o.theme = _wtoi(value.c_str());
        else if (key == L"--settings") o.settingsFile = value;
        else if (key == L"--start-answer") o.startAnswer = narrow(value);
        else if (key == L"--answer-after") o.answerAfterMs = _wtoi(value.c_str());
        else if (key == L"--second-open-after") o.secondOpenAfterMs = _wtoi(value.c_str());
        else if (key == L"--quit-after") o.quitAfterMs = _wtoi(value.c_str());
        else if (key == L"--fail-renderer") o.failRenderer = value == L"1";
    }
    return o;
}

settingswin::SettingsWindowOptions makeOptions() {
    settingswin::SettingsWindowOptions options;
    options.initialPage = static_cast<shell::SettingsInitialPage>(g_options.page);
    options.appStatusOk = true;
    options.appStatusText = "ok";
    options.onSaveSettings = [](const core::AppSettings& saved) {
        event("callback save");
        std::ofstream ini(std::filesystem::path(g_options.out + L"\\saved.ini"), std::ios::binary);
        ini << core::formatAppSettingsFile(saved);
        // As the shell does: the folders are checked again and reported.
        settingsgui::notifySettingsWindowFolderCheck(true, "ok", "");
        return true;
    };
    options.onStartOrPause = [] {
        event("callback start-or-pause");
        if (g_options.startAnswer != "none") SetTimer(g_owner, kTimerAnswer, static_cast<UINT>(g_options.answerAfterMs), nullptr);
    };
    options.onPause = [] {
        event("callback pause");
        settingsgui::notifySettingsWindowBusy(false, false);
    };
    options.onTestingSell = [](const app::QueuedTestingSellRequest& r) {
        event("callback testing-sell key=" + r.requestId);
        return app::QueuedDeviceCommandSubmitDisposition::Queued;
    };
    options.onTestingDirect = [](const app::QueuedTestingDirectRequest& r) {
        event("callback testing-direct key=" + r.requestId + " kind=" + std::to_string(r.testingKind));
        return app::QueuedDeviceCommandSubmitDisposition::Queued;
    };
    options.onEngineeringOpenReceipt = [](const app::QueuedEngineeringOpenReceiptRequest& r) {
        event("callback engineering key=" + r.requestId);
        return app::QueuedDeviceCommandSubmitDisposition::Queued;
    };
    options.onServiceReport = [](shell::OwnerWindow, bool z) { event(std::string("callback report z=") + (z ? "1" : "0")); };
    options.onLog = [](std::string_view line) { event("log " + std::string(line)); };
    return options;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    g_options = parse(argc, argv);
    if (g_options.out.empty()) return 2;
    CreateDirectoryW(g_options.out.c_str(), nullptr);
    g_log.open(std::filesystem::path(g_options.out + L"\\events.log"), std::ios::binary | std::ios::trunc);

    std::vector<std::string> messages;
    g_settings = g_options.settingsFile.empty()
                     ? core::defaultAppSettings()
                     : core::loadAppSettings(std::filesystem::path(g_options.settingsFile), messages);
    g_settings.uiLanguage = g_options.language;
    g_settings.uiTheme = static_cast<core::UiTheme>(g_options.theme);

    WNDCLASSW wc{};
    wc.lpfnWndProc = ownerProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = L"ZelvaneHarnessOwner";
    RegisterClassW(&wc);
    g_owner = CreateWindowExW(0, wc.lpszClassName, L"Harness owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 900,
                              700, nullptr, nullptr, wc.hInstance, nullptr);
    SetTimer(g_owner, kTimerWatch, 50, nullptr);
    SetTimer(g_owner, kTimerOpenReport, 200, nullptr);
    if (g_options.secondOpenAfterMs >= 0) SetTimer(g_owner, kTimerSecondOpen, static_cast<UINT>(g_options.secondOpenAfterMs), nullptr);
    if (g_options.quitAfterMs >= 0) SetTimer(g_owner, kTimerQuit, static_cast<UINT>(g_options.quitAfterMs), nullptr);

    if (g_options.failRenderer) settingsgui::setSettingsRendererFactoryForTests(&settingsgui::makeFailingSettingsRenderer);
    const bool saved = settingsgui::runSettingsWindow(g_owner, g_settings, makeOptions());
    event(std::string("returned saved=") + (saved ? "1" : "0") + " owner-enabled=" + (IsWindowEnabled(g_owner) ? "1" : "0") +
          " window-exists=" + (settingsgui::settingsWindowHandle() ? "1" : "0"));
    DestroyWindow(g_owner);
    return 0;
}
