/*
 * Carries out the shell model's requests on the main window and brings results from other threads
 * back to the GUI thread. Such a result is copied to the heap and its pointer posted; the window
 * procedure owns it once the post has succeeded. Window calls are skipped while the handle is
 * null, so the model may call them before the window exists. Log lines can come from more than one
 * thread and meet at one mutex.
 */
#include "app/gui/win32_effects.h"

#include <atomic>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "app/gui/gui_messages.h"
#include "app/gui/main_window.h"
#include "app/win32/message_box_host.h"
#include "app/win32/window_helpers.h"
#include "core/shell/shell_model.h"

namespace zlv::gui {

void Win32ShellEffects::setWindow(HWND window, MainWindow* mainWindow) {
    window_ = window;
    mainWindow_ = mainWindow;
    tray_.setWindow(window);
}

const shell::TextMeasurer& Win32ShellEffects::measurer() const {
    // Once the window exists, text is measured by the renderer that draws it; until then an
    // estimate has to do.
    if (mainWindow_ != nullptr) return mainWindow_->renderer();
    return measurer_;
}

std::int32_t Win32ShellEffects::showMessageBox(const ui::MessageBoxSpec& spec) {
    const std::int32_t answer = win32::showMessageBox(window_, spec);
    // A box that needed more room grew the window: back to its content's height.
    relayout();
    return answer;
}

void Win32ShellEffects::notify(std::u16string_view title, std::u16string_view text, bool informational) {
    tray_.showBalloon(title, text, informational);
}

void Win32ShellEffects::invalidate() {
    if (mainWindow_ != nullptr) mainWindow_->invalidate();
}

void Win32ShellEffects::relayout() {
    if (mainWindow_ != nullptr) mainWindow_->relayout();
}

void Win32ShellEffects::startTimer(shell::ShellTimer timer, std::chrono::milliseconds interval) {
    // The enum value is the timer id, so starting a running timer again replaces it and its
    // interval counts from the beginning.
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
    // Hiding does not destroy the window: timers and posted messages still arrive, and
    // windowExists() stays true.
    if (window_ != nullptr) ::ShowWindow(window_, SW_HIDE);
}

bool Win32ShellEffects::runWorker(std::function<void()> work, std::function<void()> done) {
    // The handle is read once on the calling thread and copied into the closure, so the worker
    // never touches this object.
    HWND target = window_;
    try {
        std::thread([target, work = std::move(work), done = std::move(done)]() mutable {
            // Nothing may escape a thread; the completion runs in every case.
            // The thread may outlive the effects: it only posts to the window.
            const auto report = [target](std::string line) {
                auto copy = std::make_unique<std::string>(std::move(line));
                // The unique_ptr lets go only after a successful post; otherwise it frees the line
                // here.
                if (target != nullptr && ::PostMessageW(target, kMsgLogLine, 0, reinterpret_cast<LPARAM>(copy.get()))) {
                    copy.release();
                }
            };
            try {
                work();
            } catch (const std::exception& e) {
                report(std::string("worker exception: ") + e.what());
            } catch (...) {
                report("worker exception");
            }
            // This stands after the try block, so work that threw is followed by its completion as
            // well. The callback is meant for the GUI thread and is not called here.
            auto completion = std::make_unique<std::function<void()>>(std::move(done));
            if (target != nullptr &&
                ::PostMessageW(target, kMsgWorkerDone, 0, reinterpret_cast<LPARAM>(completion.get()))) {
                completion.release();  // the window procedure frees it
            }
        }).detach();
        // True means only that the thread started; how the work ended is learned through done.
        return true;
    } catch (const std::system_error& e) {
        // The closures (and the request they hold) are gone with the lambda.
        log(std::string("worker thread could not be started: ") + e.what());
        return false;
    }
}

void Win32ShellEffects::log(std::string_view line) {
    if (model_ == nullptr) return;
    // The lock also covers the path test, so the test and the write are not split by a line from
    // another thread.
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
    // DestroyWindow works only on the thread that created the window.
    if (window_ != nullptr) ::DestroyWindow(window_);
}

bool Win32ShellEffects::applyWindowFrameTheme(bool dark) {
    if (window_ == nullptr) return false;
    const bool backdrop = win32::applyWindowFrameTheme(window_, dark).backdropApplied;
    if (mainWindow_ != nullptr) {
        // The window stores the opposite flag: dark true gives lightTheme false.
        mainWindow_->lightTheme = !dark;
        mainWindow_->backdropApplied = backdrop;
    }
    return backdrop;
}

void Win32ShellEffects::postBridgeEvent(const app::BridgeEvent& event) {
    HWND target = window_;
    if (target == nullptr) return;
    // The event belongs to the caller and may be gone before the message is handled, so a copy
    // travels.
    auto copy = std::make_unique<app::BridgeEvent>(event);
    if (::PostMessageW(target, kMsgBridgeEvent, 0, reinterpret_cast<LPARAM>(copy.get()))) copy.release();
}

void Win32ShellEffects::deferToGui(std::function<void()> task) {
    HWND target = window_;
    auto posted = std::make_unique<std::function<void()>>(std::move(task));
    // The worker's completion message is reused because both carry a heap-allocated
    // std::function<void()>. When the post fails, the task runs on the calling thread before this
    // returns.
    if (target != nullptr && ::PostMessageW(target, kMsgWorkerDone, 0, reinterpret_cast<LPARAM>(posted.get()))) {
        posted.release();  // the window procedure runs and frees it
        return;
    }
    if (*posted) (*posted)();  // no window to post to: at once
}

void Win32ShellEffects::postLogLine(std::string line) {
    HWND target = window_;
    // The line is moved only after this test, so the direct log call still has its text.
    if (target == nullptr) {
        log(line);
        return;
    }
    auto copy = std::make_unique<std::string>(std::move(line));
    if (::PostMessageW(target, kMsgLogLine, 0, reinterpret_cast<LPARAM>(copy.get()))) copy.release();
}

}  // namespace zlv::gui
