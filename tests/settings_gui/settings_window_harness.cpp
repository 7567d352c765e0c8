// Opens the settings window over a dummy owner, as the tray application
// does, and records what the window asks of the application.
//
//   settings_window_harness.exe --out DIR [--page N] [--language ru|ro|en]
//       [--theme 0|1|2] [--settings FILE] [--start-answer ok|fail|armed|none]
//       [--answer-after MS] [--second-open-after MS] [--quit-after MS]
//       [--fail-renderer 1] [--result-after MS] [--fit-report 1]
//       [--state unsaved|checking|starting|blocked] [--connection COM|TCP]
//
// Every line of DIR/events.log is "<ms since start> <event> [key=value ...]":
//   open hwnd=H owner-enabled=0|1 client=W,H origin=X,Y dpi=D
//   port-field at=X,Y (the TCP port field's centre in client pixels, when shown)
//   callback save (the settings go to DIR/saved.ini), callback start-or-pause,
//   callback pause, callback testing-sell key=K, callback testing-direct
//   key=K kind=N, callback engineering key=K, callback report z=0|1, log LINE,
//   answer status-ok|status-fail|armed (the fake shell's reply),
//   result-sent kind=1|2|3 key=K (the outcome of a queued test, sent as
//   WM_APP+43, +47 or +46 after --result-after ms, a refusal),
//   second-open result=0|1 foreground=0|1, window-gone, returned saved=0|1
//   owner-enabled=0|1.
// --fit-report 1 lays out and paints every page in every language and both
// themes, and the Cash register page in each state with a status line
// (unsaved settings, a running check, a start, a start blocker with a path),
// measured by the window's own DirectWrite measurer, and logs "fit page=P
// language=L theme=light|dark state=S texts=N misfits=M", one "misfit page=P
// language=L theme=T state=S TEXT in (BOX): WHY" per text that does not fit
// its box, leaves its card or reaches less than 4.5:1 contrast against what
// it is drawn on, then "fit-done"; the window is left as it was.
// --state shows the window in one of those states once it is open (for a
// screenshot); --connection sets the connection type of the settings.
// The harness exits with 0 once the window is gone (or --quit-after posts a
// quit message first: the window must be destroyed before its state).

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/settings_gui/settings_renderer.h"
#include "app/settings_gui/settings_window_context.h"
#include "app/settings_gui/settings_messages.h"
#include "app/settings_gui/settings_window.h"
#include "core/bridge/queued_command.h"
#include "core/config/app_settings.h"
#include "core/util/text.h"
#include "ui/theme_palette.h"
#include "tests/support/text_fit.h"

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
    int resultAfterMs = 300;
    bool fitReport = false;
    std::string state;
    std::string connection;
};

Options g_options;
std::ofstream g_log;
const auto g_start = std::chrono::steady_clock::now();
HWND g_owner = nullptr;
core::AppSettings g_settings;

void event(const std::string& line) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_start);
    g_log << ms.count() << ' ' << line << '\n';
    g_log.flush();
}

constexpr UINT_PTR kTimerAnswer = 1;
constexpr UINT_PTR kTimerSecondOpen = 2;
constexpr UINT_PTR kTimerWatch = 3;
constexpr UINT_PTR kTimerQuit = 4;
constexpr UINT_PTR kTimerOpenReport = 5;
constexpr UINT_PTR kTimerResult = 6;

// The outcome the shell would send for the last queued testing request
// (a refusal with a canned message), kind: 1 sale, 2 register test, 3
// engineering open receipt.
int g_pendingKind = 0;
std::string g_pendingKey;
app::TestingOperationKind g_pendingTestingKind = app::TestingOperationKind::OpenReceipt;

void sendCannedResult() {
    HWND window = settingsgui::settingsWindowHandle();
    if (!window || g_pendingKind == 0) return;
    if (g_pendingKind == 1) {
        app::TestingSellResult r;
        r.requestId = g_pendingKey;
        r.message = "canned result";
        SendMessageW(window, settingsgui::kMsgTestingSellResult, 0, reinterpret_cast<LPARAM>(&r));
    } else if (g_pendingKind == 2) {
        app::TestingDirectResult r;
        r.requestId = g_pendingKey;
        r.kind = g_pendingTestingKind;
        r.message = "canned result";
        SendMessageW(window, settingsgui::kMsgTestingDirectResult, 0, reinterpret_cast<LPARAM>(&r));
    } else {
        app::EngineeringOpenReceiptResult r;
        r.requestId = g_pendingKey;
        r.message = "canned result";
        SendMessageW(window, settingsgui::kMsgEngineeringResult, 0, reinterpret_cast<LPARAM>(&r));
    }
    event("result-sent kind=" + std::to_string(g_pendingKind) + " key=" + g_pendingKey);
    g_pendingKind = 0;
}

void queueCannedResult(int kind, const std::string& key,
                       app::TestingOperationKind testingKind = app::TestingOperationKind::OpenReceipt) {
    g_pendingKind = kind;
    g_pendingKey = key;
    g_pendingTestingKind = testingKind;
    if (g_options.resultAfterMs >= 0)
        SetTimer(g_owner, kTimerResult, static_cast<UINT>(g_options.resultAfterMs), nullptr);
}
bool g_windowSeen = false;


std::string narrow(const std::wstring& w) { return core::wideToUtf8(std::u16string(w.begin(), w.end())); }

settingsgui::SettingsWindowContext* openContext() {
    HWND window = settingsgui::settingsWindowHandle();
    return window ? reinterpret_cast<settingsgui::SettingsWindowContext*>(GetWindowLongPtrW(window, GWLP_USERDATA))
                  : nullptr;
}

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
    settingsgui::SettingsWindowContext* context = openContext();
    if (context && context->model.state.connectionPage.isNetwork) {
        context->model.populatePages();
        const auto& r = context->model.state.connectionPage.portField.rect;
        const float scale = context->host.dpiScale();
        event("port-field at=" + std::to_string(static_cast<int>((r.left + r.right) / 2 * scale)) + "," +
              std::to_string(static_cast<int>((r.top + r.bottom) / 2 * scale)));
    }
}

// Puts the window's state into one of the states with a status line, or
// back to idle ("").
void applyState(settingswin::SettingsWindowModel& model, const std::string& state) {
    settingswin::SettingsWindowState& s = model.state;
    s.unsavedChanges = state == "unsaved";
    s.processingStarting = state == "starting";
    s.appStatusOk = state != "blocked";
    s.appStatusText = state == "blocked" ? "output_folder_unavailable" : "ok";
    s.appStatusDetail = state == "blocked" ? "C:\\Olvetra\\Exchange\\Output\\Receipts" : "";
    s.checkRunning = state == "checking";
    model.refreshConnectionSummary();
    model.relayoutPages();
}

// Every page in every language and theme through the window's model,
// painted onto a recording canvas that measures with the window's
// DirectWrite measurer.
void reportFit() {
    settingsgui::SettingsWindowContext* context = openContext();
    const ui::TextMeasurer* measurer = context && context->renderer ? context->renderer->measurer() : nullptr;
    if (!measurer) {
        event("fit-unavailable");
        return;
    }
    settingswin::SettingsWindowModel& model = context->model;
    const std::string language = model.state.editedSettings.uiLanguage;
    const std::int32_t page = model.state.currentPage;
    auto measure = [&](std::int32_t p, const char* lang, const char* theme, const std::string& state) {
        model.showPage(p);
        applyState(model, state);
        test::RecordingCanvas canvas(model.state.chrome.bottomBand.right, model.state.chrome.bottomBand.bottom);
        canvas.textMeasurer = measurer;
        settingswin::paintSettingsWindow(model, canvas);
        std::vector<std::string> misfits = test::textsThatDoNotFit(canvas, *measurer);
        for (std::string& m : test::wordsWiderThanTheirBox(canvas, *measurer)) misfits.push_back(std::move(m));
        for (std::string& m :
             test::textsLeavingTheirCard(canvas, model.state.chrome.content, model.state.chrome.sidebar)) {
            misfits.push_back(std::move(m));
        }
        for (std::string& m : test::textsBelowContrast(canvas)) misfits.push_back(std::move(m));
        for (std::string& m : test::buttonLabelsWithoutPadding(canvas, *measurer)) misfits.push_back(std::move(m));
        for (std::string& m :
             test::buttonsLeavingTheirCard(canvas, model.state.chrome.content, model.state.chrome.sidebar)) {
            misfits.push_back(std::move(m));
        }
        // Every item of every drop-down, selected in turn, shown whole in the closed box.
        std::map<std::int32_t, std::int32_t> selected;
        std::size_t most = 0;
        for (const auto& [id, list] : model.state.dropDownItems) {
            selected[id] = list.selected;
            most = std::max(most, list.items.size());
        }
        for (std::size_t k = 0; k < most; ++k) {
            for (auto& [id, list] : model.state.dropDownItems) {
                if (k < list.items.size()) list.selected = static_cast<std::int32_t>(k);
            }
            test::RecordingCanvas items(model.state.chrome.bottomBand.right, model.state.chrome.bottomBand.bottom);
            items.textMeasurer = measurer;
            settingswin::paintSettingsWindow(model, items);
            for (std::string& m : test::dropDownValuesCut(items, *measurer))
                misfits.push_back("item " + std::to_string(k) + " " + m);
        }
        for (auto& [id, list] : model.state.dropDownItems) list.selected = selected[id];
        std::size_t texts = 0;
        for (const test::DrawCall& call : canvas.calls) texts += call.kind == test::DrawCall::Kind::Text ? 1 : 0;
        const std::string where = "page=" + std::to_string(p) + " language=" + lang + " theme=" + theme +
                                  " state=" + (state.empty() ? "idle" : state);
        event("fit " + where + " texts=" + std::to_string(texts) + " misfits=" + std::to_string(misfits.size()));
        for (const std::string& m : misfits) event("misfit " + where + " " + m);
    };
    for (const bool light : {true, false}) {
        model.state.palette = light ? ui::makeLightPalette() : ui::makeDarkPalette();
        const char* theme = light ? "light" : "dark";
        for (const char* lang : {"ru", "ro", "en"}) {
            model.state.editedSettings.uiLanguage = lang;
            model.applyLanguage();
            for (std::int32_t p = 0; p < 5; ++p) measure(p, lang, theme, "");
            for (const char* state : {"unsaved", "checking", "starting", "blocked"}) measure(0, lang, theme, state);
        }
    }
    applyState(model, g_options.state);
    model.applySettingsTheme();
    model.state.editedSettings.uiLanguage = language;
    model.applyLanguage();
    model.showPage(page);
    event("fit-done");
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
            case kTimerResult:
                KillTimer(window, kTimerResult);
                sendCannedResult();
                return 0;
            case kTimerOpenReport:
                KillTimer(window, kTimerOpenReport);
                reportOpenWindow();
                if (!g_options.state.empty()) {
                    if (settingsgui::SettingsWindowContext* context = openContext()) {
                        applyState(context->model, g_options.state);
                        InvalidateRect(settingsgui::settingsWindowHandle(), nullptr, FALSE);
                        event("state " + g_options.state);
                    }
                }
                if (g_options.fitReport) reportFit();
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
        else if (key == L"--page")
            o.page = _wtoi(value.c_str());
        else if (key == L"--language")
            o.language = narrow(value);
        else if (key == L"--theme")
            o.theme = _wtoi(value.c_str());
        else if (key == L"--settings")
            o.settingsFile = value;
        else if (key == L"--start-answer")
            o.startAnswer = narrow(value);
        else if (key == L"--answer-after")
            o.answerAfterMs = _wtoi(value.c_str());
        else if (key == L"--second-open-after")
            o.secondOpenAfterMs = _wtoi(value.c_str());
        else if (key == L"--quit-after")
            o.quitAfterMs = _wtoi(value.c_str());
        else if (key == L"--fail-renderer")
            o.failRenderer = value == L"1";
        else if (key == L"--result-after")
            o.resultAfterMs = _wtoi(value.c_str());
        else if (key == L"--fit-report")
            o.fitReport = value == L"1";
        else if (key == L"--state")
            o.state = narrow(value);
        else if (key == L"--connection")
            o.connection = narrow(value);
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
        if (g_options.startAnswer != "none")
            SetTimer(g_owner, kTimerAnswer, static_cast<UINT>(g_options.answerAfterMs), nullptr);
    };
    options.onPause = [] {
        event("callback pause");
        settingsgui::notifySettingsWindowBusy(false, false);
    };
    options.onTestingSell = [](const app::QueuedTestingSellRequest& r) {
        event("callback testing-sell key=" + r.requestId);
        queueCannedResult(1, r.requestId);
        return app::QueuedDeviceCommandSubmitDisposition::Queued;
    };
    options.onTestingDirect = [](const app::QueuedTestingDirectRequest& r) {
        event("callback testing-direct key=" + r.requestId +
              " kind=" + std::to_string(static_cast<std::int32_t>(r.testingKind)));
        queueCannedResult(2, r.requestId, r.testingKind);
        return app::QueuedDeviceCommandSubmitDisposition::Queued;
    };
    options.onEngineeringOpenReceipt = [](const app::QueuedEngineeringOpenReceiptRequest& r) {
        event("callback engineering key=" + r.requestId);
        queueCannedResult(3, r.requestId);
        return app::QueuedDeviceCommandSubmitDisposition::Queued;
    };
    options.onServiceReport = [](shell::OwnerWindow, bool z) {
        event(std::string("callback report z=") + (z ? "1" : "0"));
    };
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
    if (!g_options.connection.empty()) {
        bool known = false;
        g_settings.connectionType = device::datecs::parseConnectionKind(g_options.connection, known);
        if (!known) return 2;
    }

    WNDCLASSW wc{};
    wc.lpfnWndProc = ownerProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = L"ZelvaneHarnessOwner";
    RegisterClassW(&wc);
    g_owner = CreateWindowExW(0, wc.lpszClassName, L"Harness owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 900, 700,
                              nullptr, nullptr, wc.hInstance, nullptr);
    SetTimer(g_owner, kTimerWatch, 50, nullptr);
    SetTimer(g_owner, kTimerOpenReport, 200, nullptr);
    if (g_options.secondOpenAfterMs >= 0)
        SetTimer(g_owner, kTimerSecondOpen, static_cast<UINT>(g_options.secondOpenAfterMs), nullptr);
    if (g_options.quitAfterMs >= 0) SetTimer(g_owner, kTimerQuit, static_cast<UINT>(g_options.quitAfterMs), nullptr);

    if (g_options.failRenderer)
        settingsgui::setSettingsRendererFactoryForTests(&settingsgui::makeFailingSettingsRenderer);
    const bool saved = settingsgui::runSettingsWindow(g_owner, g_settings, makeOptions());
    event(std::string("returned saved=") + (saved ? "1" : "0") +
          " owner-enabled=" + (IsWindowEnabled(g_owner) ? "1" : "0") +
          " window-exists=" + (settingsgui::settingsWindowHandle() ? "1" : "0"));
    DestroyWindow(g_owner);
    return 0;
}
