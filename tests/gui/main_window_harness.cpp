// The main window's paint in a window of its own, with the window's own
// Direct2D renderer and DirectWrite measurer, for every state the window
// can show (tests/support/main_window_states.h).
//
//   main_window_harness.exe --out DIR [--fit-report 1]
//       [--shots STATE:LANGUAGE:THEME,...]
//
// --fit-report 1 paints every state in every language and theme onto a
// recording canvas measured by the window's DirectWrite measurer and logs
// "fit state=S language=L theme=T texts=N faults=M", one "misfit state=S
// language=L theme=T TEXT in (BOX): WHY" for each text that does not fit
// its box or the window, overlaps another or reads below 4.5:1, then
// "fit-done states=K".
// --shots shows each listed state (THEME light or dark) in turn, 560 DIP
// wide and as high as the window would be, at the prefix's DPI: once it is
// painted it logs "shown index=I state=S language=L theme=T
// rect=X,Y,W,H" and waits until DIR\next-I exists before the next;
// "shots-done" after the last. The harness ends with 0 after both.
// Every line of DIR\events.log is "<ms since start> <event> ...".

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/win32/d2d_renderer.h"
#include "app/win32/window_helpers.h"
#include "core/util/text.h"
#include "tests/support/main_window_states.h"

namespace {

using namespace zlv;

struct Shot {
    std::string state;
    std::string language;
    bool light = true;
};

std::wstring g_out;
std::ofstream g_log;
const auto g_start = std::chrono::steady_clock::now();
std::vector<test::MainWindowState> g_states;
std::vector<Shot> g_shots;
std::size_t g_shot = 0;
bool g_waitingForNext = false;
win32::D2dWindowRenderer g_renderer;
HWND g_window = nullptr;
shell::MainWindowPaintInput g_input;
shell::MessageOverlayState g_overlay;
bool g_hasOverlay = false;

constexpr UINT_PTR kTimerStep = 1;

void event(const std::string& line) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - g_start);
    g_log << ms.count() << ' ' << line << '\n';
    g_log.flush();
}

std::string narrow(const std::wstring& w) { return core::wideToUtf8(std::u16string(w.begin(), w.end())); }

const test::MainWindowState* findState(const std::string& name) {
    for (const auto& s : g_states) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

void reportFit() {
    std::size_t count = 0;
    for (const auto& state : g_states) {
        for (const char* language : {"ru", "ro", "en"}) {
            for (const bool light : {true, false}) {
                const std::vector<std::string> faults =
                    test::mainWindowStateFaults(state, language, light, g_renderer, win32::windowDpiScale(g_window));
                const std::string where =
                    "state=" + state.name + " language=" + language + " theme=" + (light ? "light" : "dark");
                event("fit " + where + " faults=" + std::to_string(faults.size()));
                for (const std::string& f : faults) event("misfit " + where + " " + f);
                ++count;
            }
        }
    }
    event("fit-done states=" + std::to_string(count));
}

// Sizes the window for the shot and has it painted.
void showShot() {
    const Shot& shot = g_shots[g_shot];
    const test::MainWindowState* state = findState(shot.state);
    if (state == nullptr) {
        event("unknown-state " + shot.state);
        g_shot = g_shots.size();
        return;
    }
    g_input = test::stateInput(*state, shot.language, shot.light);
    g_overlay = {};
    g_hasOverlay = test::beginStateNotice(*state, shot.language, g_overlay);
    const float scale = win32::windowDpiScale(g_window);
    const int width = static_cast<int>(shell::kMainWindowWidthDip * scale + 0.5f);
    const int height = static_cast<int>(test::mainWindowStateHeight(g_input, g_renderer) * scale + 0.5f);
    SetWindowPos(g_window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(g_window, nullptr, FALSE);
    UpdateWindow(g_window);
    RECT r;
    GetWindowRect(g_window, &r);
    event("shown index=" + std::to_string(g_shot) + " state=" + shot.state + " language=" + shot.language +
          " theme=" + (shot.light ? "light" : "dark") + " rect=" + std::to_string(r.left) + "," +
          std::to_string(r.top) + "," + std::to_string(r.right - r.left) + "," + std::to_string(r.bottom - r.top));
    g_waitingForNext = true;
}

void step() {
    if (g_waitingForNext) {
        const std::wstring next = g_out + L"\\next-" + std::to_wstring(g_shot);
        if (GetFileAttributesW(next.c_str()) == INVALID_FILE_ATTRIBUTES) return;
        g_waitingForNext = false;
        ++g_shot;
    }
    if (g_shot < g_shots.size()) {
        showShot();
        return;
    }
    event("shots-done");
    KillTimer(g_window, kTimerStep);
    DestroyWindow(g_window);
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SIZE: g_renderer.resize(LOWORD(lParam), HIWORD(lParam)); return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(window, &ps);
            if (g_shot < g_shots.size() && g_renderer.beginDraw()) {
                shell::MainWindowPaintOutput out;
                shell::paintMainWindow(g_renderer, g_input, g_hasOverlay ? &g_overlay : nullptr, out);
                const HRESULT hr = g_renderer.endDraw();
                if (FAILED(hr)) event("paint-failed hr=" + std::to_string(static_cast<long>(hr)));
            }
            EndPaint(window, &ps);
            return 0;
        }
        case WM_TIMER:
            if (wParam == kTimerStep) step();
            return 0;
        case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

std::vector<Shot> parseShots(const std::string& list) {
    std::vector<Shot> shots;
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        const std::string item = list.substr(start, end - start);
        const std::size_t a = item.find(':');
        const std::size_t b = a == std::string::npos ? a : item.find(':', a + 1);
        if (b != std::string::npos) {
            shots.push_back({item.substr(0, a), item.substr(a + 1, b - a - 1), item.substr(b + 1) != "dark"});
        }
        start = end + 1;
    }
    return shots;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    bool fitReport = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::wstring key = argv[i];
        const std::wstring value = argv[i + 1];
        if (key == L"--out") g_out = value;
        else if (key == L"--fit-report")
            fitReport = value == L"1";
        else if (key == L"--shots")
            g_shots = parseShots(narrow(value));
    }
    if (g_out.empty()) return 2;
    CreateDirectoryW(g_out.c_str(), nullptr);
    g_log.open(std::filesystem::path(g_out + L"\\events.log"), std::ios::binary | std::ios::trunc);
    g_states = test::mainWindowStates();
    win32::enableDpiAwareness();

    WNDCLASSW wc{};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"ZelvaneMainWindowHarness";
    RegisterClassW(&wc);
    g_window = CreateWindowExW(0, wc.lpszClassName, L"Zelvane main window harness", WS_POPUP, 16, 16, 560, 400, nullptr,
                               nullptr, wc.hInstance, nullptr);
    if (g_window == nullptr || !g_renderer.init(g_window)) {
        event("renderer-unavailable");
        return 3;
    }
    event("open dpi=" + std::to_string(static_cast<int>(win32::windowDpiScale(g_window) * 96 + 0.5f)));
    if (fitReport) reportFit();
    if (g_shots.empty()) {
        DestroyWindow(g_window);
    } else {
        ShowWindow(g_window, SW_SHOWNOACTIVATE);
        SetTimer(g_window, kTimerStep, 50, nullptr);
        showShot();
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    event("exit");
    return 0;
}
