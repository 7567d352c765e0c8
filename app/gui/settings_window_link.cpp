#include "app/gui/settings_window_link.h"

#include "app/gui/main_window.h"
#include "core/shell/main_window_texts.h"
#include "core/util/text.h"
#include "ui/text_catalog.h"

namespace zlv::gui {

namespace {
constexpr wchar_t kHolderClass[] = L"ZelvaneSettingsHolderWnd";
constexpr int kCloseButtonId = 1;

std::wstring wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }
}  // namespace

LRESULT CALLBACK Win32SettingsWindowLink::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<Win32SettingsWindowLink*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        switch (message) {
            case WM_COMMAND:
                if (LOWORD(wParam) == kCloseButtonId || LOWORD(wParam) == IDCANCEL) ::DestroyWindow(hwnd);
                return 0;
            case WM_CLOSE:
                ::DestroyWindow(hwnd);
                return 0;
            case WM_DESTROY:
                if (self != nullptr) self->closing_ = true;
                return 0;
            default:
                break;
        }
    } catch (...) {
        // Nothing may leave a window procedure.
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

void Win32SettingsWindowLink::setStatus(bool ok, std::string_view code, std::string_view detail) {
    if (statusLabel_ == nullptr) return;
    const std::u16string text = ok ? ui::uiText(224, language_) : shell::startBlockerText(code, language_, detail);
    ::SetWindowTextW(statusLabel_, wide(text).c_str());
}

bool Win32SettingsWindowLink::runSettingsWindow(core::AppSettings& settings,
                                                const shell::SettingsWindowOptions& options) {
    if (window_ != nullptr) {
        ::SetForegroundWindow(window_);
        return false;
    }
    language_ = settings.uiLanguage;
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kHolderClass;
    ::RegisterClassExW(&wc);

    HWND owner = owner_.hwnd();
    const std::wstring title = wide(ui::uiText(122, language_));
    window_ = ::CreateWindowExW(WS_EX_DLGMODALFRAME, kHolderClass, title.c_str(), WS_POPUPWINDOW | WS_CAPTION,
                                CW_USEDEFAULT, CW_USEDEFAULT, 420, 160, owner, nullptr, instance, this);
    if (window_ == nullptr) return false;
    statusLabel_ = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT, 16, 16, 380, 60, window_,
                                     nullptr, instance, nullptr);
    const std::wstring close = wide(ui::uiText(573, language_));
    ::CreateWindowExW(0, L"BUTTON", close.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 300, 84, 96,
                      28, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCloseButtonId)), instance, nullptr);
    setStatus(options.appStatusOk, options.appStatusText, options.appStatusDetail);
    if (options.onLog && settings.logMode == core::LogMode::Full) {
        options.onLog(shell::logSettingsSessionCreate(settings.advertisingQrEnabled, settings.advertisingQrEnabled));
    }

    if (owner != nullptr) ::EnableWindow(owner, FALSE);
    ::ShowWindow(window_, SW_SHOW);
    ::SetForegroundWindow(window_);
    closing_ = false;
    MSG msg{};
    while (!closing_) {
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (got < 0) break;
        if (!::IsDialogMessageW(window_, &msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    if (::IsWindow(window_)) ::DestroyWindow(window_);
    window_ = nullptr;
    statusLabel_ = nullptr;
    if (owner != nullptr) {
        ::EnableWindow(owner, TRUE);
        ::SetForegroundWindow(owner);
    }
    return false;  // the holder saves nothing
}

void Win32SettingsWindowLink::notifyStatus(bool ok, std::string_view statusText, std::string_view detail) {
    setStatus(ok, statusText, detail);
}

void Win32SettingsWindowLink::notifyBusy(bool armed, bool) {
    if (armed) setStatus(true, "ok", {});
}

void Win32SettingsWindowLink::notifyFolderCheck(bool ok, std::string_view code, std::string_view detail) {
    setStatus(ok, code, detail);
}

}  // namespace zlv::gui
