/*
 * Carries out on Win32 what the settings window asks of its host: repainting, timers, focus,
 * clipboard, dialogs, input method placement, theme and background work. Sizes and positions cross
 * this border in device-independent units, and dpiScale converts between them and pixels. Many
 * calls check window first and do nothing while it is null. Background work runs on a detached
 * thread and comes back as a kMsgWorkerDone message, so that its completion runs on the thread
 * that owns the window.
 */
#include <windows.h>

#include <commdlg.h>
#include <imm.h>
#include <shlobj.h>

#include <algorithm>
#include <exception>
#include <string>
#include <thread>

#include "app/settings_gui/settings_messages.h"
#include "app/settings_gui/settings_window_context.h"
#include "app/win32/d2d_renderer.h"
#include "app/win32/window_helpers.h"
#include "core/util/text.h"

namespace zlv::settingsgui {
namespace {

using settingswin::SettingsTimer;

// Both string types hold 16-bit units on Windows, so text is copied unit by unit and surrogate
// pairs stay intact.
std::wstring wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }
std::u16string u16(const wchar_t* text) { return text ? std::u16string(text, text + wcslen(text)) : std::u16string(); }

}  // namespace

// settings_diagnostics_print.cpp
bool printDiagnosticsReport(HWND owner, std::u16string_view title, std::u16string_view report);

bool printMonospace(HWND owner, std::u16string_view title, std::u16string_view text) {
    return printDiagnosticsReport(owner, title, text);
}

void Win32SettingsHost::invalidate() {
    if (window) InvalidateRect(window, nullptr, FALSE);
}

float Win32SettingsHost::clientWidthDip() const {
    RECT r{};
    if (window) GetClientRect(window, &r);
    return static_cast<float>(r.right - r.left) / dpiScale();
}

float Win32SettingsHost::clientHeightDip() const {
    RECT r{};
    if (window) GetClientRect(window, &r);
    return static_cast<float>(r.bottom - r.top) / dpiScale();
}

float Win32SettingsHost::dpiScale() const { return win32::windowDpiScale(window); }

// The enum value is the timer's id, so starting one that already runs replaces it with the new
// interval. Ticks arrive as WM_TIMER messages, since no callback is given.
void Win32SettingsHost::startTimer(SettingsTimer t, std::chrono::milliseconds ms) {
    if (window) SetTimer(window, static_cast<UINT_PTR>(t), static_cast<UINT>(ms.count()), nullptr);
}

void Win32SettingsHost::stopTimer(SettingsTimer t) {
    if (window) KillTimer(window, static_cast<UINT_PTR>(t));
}

// INFINITE is the system's answer for a caret that does not blink, and becomes no value; 0 reports
// a failure and is replaced by 530 ms.
std::optional<std::chrono::milliseconds> Win32SettingsHost::caretBlinkTime() const {
    const UINT ms = GetCaretBlinkTime();
    if (ms == INFINITE) return std::nullopt;
    return std::chrono::milliseconds(ms == 0 ? 530 : ms);
}

bool Win32SettingsHost::windowHasFocus() const { return window && GetFocus() == window; }

void Win32SettingsHost::focusWindow() {
    if (window) SetFocus(window);
}

void Win32SettingsHost::captureMouse() {
    if (window) SetCapture(window);
}

void Win32SettingsHost::releaseMouse() { ReleaseCapture(); }

std::int32_t Win32SettingsHost::showMessageBox(const ui::MessageBoxSpec& spec) { return showSettingsBox(window, spec); }

void Win32SettingsHost::setClipboardText(std::u16string_view text) {
    if (!OpenClipboard(window)) return;
    EmptyClipboard();
    // The extra unit holds the terminator that CF_UNICODETEXT needs, and the block must be movable
    // for the clipboard to take it.
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t))) {
        if (auto* target = static_cast<wchar_t*>(GlobalLock(memory))) {
            std::copy(text.begin(), text.end(), target);
            target[text.size()] = 0;
            GlobalUnlock(memory);
            // Once SetClipboardData succeeds the system owns the block, so it is freed here only
            // when that call fails.
            if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
        } else {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

std::optional<std::u16string> Win32SettingsHost::clipboardText() {
    if (!OpenClipboard(window)) return std::nullopt;
    std::optional<std::u16string> text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* source = static_cast<const wchar_t*>(GlobalLock(data))) {
            // The block stays the clipboard's: the text is copied out before the unlock and the
            // close, and the block is not freed.
            text = u16(source);
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

std::optional<std::string> Win32SettingsHost::browseForFolder(std::u16string_view title, std::string_view) {
    const std::wstring caption = wide(title);
    BROWSEINFOW info{};
    info.hwndOwner = window;
    info.lpszTitle = caption.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    if (!chosen) return std::nullopt;
    wchar_t path[MAX_PATH] = {};
    const bool ok = SHGetPathFromIDListW(chosen, path);
    // The shell allocated the item list for the caller, so it is released before ok is looked at,
    // on both outcomes.
    CoTaskMemFree(chosen);
    if (!ok) return std::nullopt;
    return core::wideToUtf8(u16(path));
}

std::optional<std::filesystem::path> Win32SettingsHost::chooseSaveFile(std::u16string_view title,
                                                                       std::u16string_view defaultName) {
    wchar_t file[MAX_PATH] = {};
    // Cut to 259 units, so that the zeroed buffer of 260 keeps a terminator after the longest
    // name.
    const std::wstring name = wide(defaultName).substr(0, MAX_PATH - 1);
    std::copy(name.begin(), name.end(), file);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = window;
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    const std::wstring dialogTitle = wide(title);
    ofn.lpstrFilter = L"Text files (*.txt)\0*.txt\0All files (*.*)\0*.*\0\0";
    ofn.lpstrDefExt = L"txt";
    ofn.lpstrTitle = dialogTitle.empty() ? nullptr : dialogTitle.c_str();
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
    if (!GetSaveFileNameW(&ofn)) return std::nullopt;
    return std::filesystem::path(file);
}

bool Win32SettingsHost::printText(std::u16string_view title, std::u16string_view text) {
    return printMonospace(window, title, text);
}

void Win32SettingsHost::placeImeWindow(float x, float y) {
    if (!window) return;
    HIMC context = ImmGetContext(window);
    if (!context) return;
    const float scale = dpiScale();
    COMPOSITIONFORM form{};
    form.dwStyle = CFS_POINT;
    // The input method wants client pixels: (100, 20) at a scale of 1.5 becomes (150, 30).
    form.ptCurrentPos = {static_cast<LONG>(x * scale), static_cast<LONG>(y * scale)};
    ImmSetCompositionWindow(context, &form);
    ImmReleaseContext(window, context);
}

void Win32SettingsHost::setWindowTitle(std::u16string_view title) {
    if (window) SetWindowTextW(window, wide(title).c_str());
}

settingswin::FrameThemeResult Win32SettingsHost::applyFrameTheme(bool dark) {
    const win32::FrameThemeResult r = win32::applyWindowFrameTheme(window, dark);
    return {r.darkModeApplied, r.roundCornersApplied, r.backdropApplied};
}

std::optional<std::uint32_t> Win32SettingsHost::appsUseLightTheme() const {
    DWORD value = 0, size = sizeof(value);
    // A missing value, or one that is not a DWORD, gives no answer rather than a guess of light or
    // dark.
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

void Win32SettingsHost::destroyWindow() {
    if (window) DestroyWindow(window);
}

// False when the thread cannot be started, and then neither work nor done runs. The window handle
// and the log function are copied into the thread, so that it does not reach back into the host
// while it runs.
bool Win32SettingsHost::runWorker(std::function<void()> work, std::function<void()> done) {
    HWND target = window;
    try {
        std::thread([target, log = logLine, work = std::move(work), done = std::move(done)]() mutable {
            // Nothing may escape the thread; the completion runs in every case
            // and first logs what the work threw (the log is the GUI thread's).
            std::string error;
            try {
                work();
            } catch (const std::exception& e) {
                error = std::string("settings worker exception: ") + e.what();
            } catch (...) {
                error = "settings worker exception";
            }
            auto* completion =
                new std::function<void()>([error = std::move(error), log = std::move(log), done = std::move(done)] {
                    if (!error.empty() && log) log(error);
                    done();
                });
            // Once posted, the function belongs to the window procedure. When the post fails it is
            // deleted here and done does not run.
            if (!PostMessageW(target, kMsgWorkerDone, 0, reinterpret_cast<LPARAM>(completion))) delete completion;
        }).detach();
        return true;
    } catch (...) {
        return false;
    }
}

const core::Clock& Win32SettingsHost::clock() const { return core::systemClock(); }

}  // namespace zlv::settingsgui
