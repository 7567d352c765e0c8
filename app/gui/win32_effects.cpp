#include "app/gui/win32_effects.h"

#include <dwmapi.h>

#include <atomic>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "app/gui/gui_messages.h"
#include "core/shell/shell_model.h"

namespace zlv::gui {

namespace {
std::wstring wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }
}  // namespace

void Win32ShellEffects::setWindow(HWND window) {
    window_ = window;
    tray_.setWindow(window);
}

std::int32_t Win32ShellEffects::showMessageBox(const ui::MessageBoxSpec& spec) {
    if (messageBoxHost) return messageBoxHost(window_, spec);
    // Fallback: the system box with the nearest buttons.
    bool yes = false, no = false;
    for (const auto& b : spec.buttons) {
        yes = yes || b.resultId == ui::kMessageBoxYes;
        no = no || b.resultId == ui::kMessageBoxNo;
    }
    const UINT type = (yes && no) ? MB_YESNO : MB_OK;
    const std::wstring text = wide(spec.text);
    const std::wstring title = wide(spec.title);
    return ::MessageBoxW(window_, text.c_str(), title.c_str(), type | MB_SETFOREGROUND);
}

void Win32ShellEffects::notify(std::u16string_view title, std::u16string_view text, bool informational) {
    tray_.showBalloon(title, text, informational);
}

void Win32ShellEffects::invalidate() {
    if (window_ != nullptr) ::InvalidateRect(window_, nullptr, FALSE);
}

void Win32ShellEffects::relayout() {
    if (relayoutHost) relayoutHost();
}

void Win32ShellEffects::updateTray() {
    if (model_ != nullptr) model_->updateTrayStatus();
}

void Win32ShellEffects::startTimer(shell::ShellTimer timer, std::chrono::milliseconds interval) {
    if (window_ != nullptr) {
        ::SetTimer(window_, static_cast<UINT_PTR>(timer), static_cast<UINT>(interval.count()), nullptr);
    }
}

void Win32ShellEffects::stopTimer(shell::ShellTimer timer) {
    if (window_ != nullptr) ::KillTimer(window_, static_cast<UINT_PTR>(timer));
}

bool Win32ShellEffects::isWindowVisible() const { return window_ != nullptr && ::IsWindowVisible(window_); }

void Win32ShellEffects::showWindow() {
    if (window_ == nullptr) return;
    ::ShowWindow(window_, SW_SHOW);
    ::UpdateWindow(window_);
}

void Win32ShellEffects::hideToTray() {
    if (window_ != nullptr) ::ShowWindow(window_, SW_HIDE);
}

void Win32ShellEffects::notifySettingsWindow(shell::SettingsNotice notice) {
    if (settingsNoticeSink) settingsNoticeSink(notice);
}

bool Win32ShellEffects::runWorker(std::function<void()> work, std::function<void()> done) {
    HWND target = window_;
    try {
        std::thread([target, work = std::move(work), done = std::move(done)]() mutable {
            try {
                work();
            } catch (...) {
                // The work reports its own failures; nothing may escape a thread.
            }
            auto completion = std::make_unique<std::function<void()>>(std::move(done));
            if (target != nullptr &&
                ::PostMessageW(target, kMsgWorkerDone, 0, reinterpret_cast<LPARAM>(completion.get()))) {
                completion.release();  // the window procedure frees it
            }
        }).detach();
        return true;
    } catch (const std::system_error& e) {
        // The closures (and the request they hold) are gone with the lambda.
        log(std::string("worker thread could not be started: ") + e.what());
        return false;
    }
}

void Win32ShellEffects::log(std::string_view line) {
    if (model_ == nullptr) return;
    std::lock_guard<std::mutex> g(logMutex_);
    if (model_->log.logFilePath().empty()) return;  // not open yet
    model_->log.info(line);
}

bool Win32ShellEffects::windowExists() const { return window_ != nullptr && ::IsWindow(window_); }
bool Win32ShellEffects::isWindowMinimised() const { return window_ != nullptr && ::IsIconic(window_); }
bool Win32ShellEffects::isWindowEnabled() const { return window_ != nullptr && ::IsWindowEnabled(window_); }

void Win32ShellEffects::minimiseWindow() {
    if (window_ != nullptr) ::ShowWindow(window_, SW_MINIMIZE);
}

void Win32ShellEffects::restoreWindow() {
    if (window_ == nullptr) return;
    ::ShowWindow(window_, SW_SHOW);
    ::ShowWindow(window_, SW_RESTORE);
    ::SetForegroundWindow(window_);
}

void Win32ShellEffects::destroyWindow() {
    if (window_ != nullptr) ::DestroyWindow(window_);
}

bool Win32ShellEffects::applyWindowFrameTheme(bool dark) {
    if (window_ == nullptr) return false;
    const DWORD darkMode = dark ? 1 : 0;
    ::DwmSetWindowAttribute(window_, 20, &darkMode, sizeof darkMode);  // immersive dark mode
    const DWORD corners = 2;                                              // rounded
    ::DwmSetWindowAttribute(window_, 33, &corners, sizeof corners);
    const DWORD backdrop = 2;
    const HRESULT backdropResult = ::DwmSetWindowAttribute(window_, 38, &backdrop, sizeof backdrop);
    const COLORREF caption = RGB(254, 114, 0);
    ::DwmSetWindowAttribute(window_, 35, &caption, sizeof caption);
    const COLORREF captionText = RGB(20, 23, 28);
    ::DwmSetWindowAttribute(window_, 36, &captionText, sizeof captionText);
    const MARGINS margins{0, 0, 0, 0};
    ::DwmExtendFrameIntoClientArea(window_, &margins);
    return backdropResult >= 0;
}

void Win32ShellEffects::postBridgeEvent(const app::BridgeEvent& event) {
    HWND target = window_;
    if (target == nullptr) return;
    auto copy = std::make_unique<app::BridgeEvent>(event);
    if (::PostMessageW(target, kMsgBridgeEvent, 0, reinterpret_cast<LPARAM>(copy.get()))) copy.release();
}

void Win32ShellEffects::postLogLine(std::string line) {
    HWND target = window_;
    if (target == nullptr) {
        log(line);
        return;
    }
    auto copy = std::make_unique<std::string>(std::move(line));
    if (::PostMessageW(target, kMsgLogLine, 0, reinterpret_cast<LPARAM>(copy.get()))) copy.release();
}

}  // namespace zlv::gui
