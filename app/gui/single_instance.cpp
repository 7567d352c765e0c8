/*
 * Decides through a named mutex whether this process is the first, and lets a later start bring
 * the running window forward. Both processes register the same message text, which gives them the
 * same message id. The SingleInstance object must live as long as the application runs, because
 * its open handle keeps the name taken.
 */
#include "app/gui/single_instance.h"

#include <mutex>

#include "app/gui/main_window.h"

namespace zlv::gui {

UINT activationMessageId() {
    static std::once_flag once;
    static UINT id = 0;
    std::call_once(once, [] { id = ::RegisterWindowMessageW(L"Morvalent.Zelvane.Activate"); });
    return id;
}

SingleInstance::SingleInstance() {
    ::SetLastError(0);
    mutex_ = ::CreateMutexW(nullptr, TRUE, kSingleInstanceMutexName);
    // For an existing mutex CreateMutexW still returns a valid handle; only the last error tells
    // the cases apart, so no other call may come between.
    first_ = mutex_ != nullptr && ::GetLastError() != ERROR_ALREADY_EXISTS;
}

SingleInstance::~SingleInstance() {
    if (mutex_ != nullptr) ::CloseHandle(mutex_);
}

namespace {

struct ClassSearch {
    const wchar_t* className = nullptr;
    HWND found = nullptr;
};

BOOL CALLBACK findWindowOfClass(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<ClassSearch*>(parameter);
    if (search == nullptr || search->className == nullptr || search->className[0] == L'\0') return FALSE;
    wchar_t name[256] = {};
    if (::GetClassNameW(window, name, 256) > 0 && ::lstrcmpW(name, search->className) == 0) {
        search->found = window;
        // FALSE ends the enumeration, so the first match is kept.
        return FALSE;
    }
    return TRUE;
}

}  // namespace

void handOverToRunningInstance(const std::wstring& title) {
    HWND window = ::FindWindowW(kMainWindowClass, nullptr);
    if (window == nullptr && !title.empty()) window = ::FindWindowW(nullptr, title.c_str());
    if (window == nullptr) {
        ClassSearch search;
        search.className = kMainWindowClass;
        ::EnumWindows(findWindowOfClass, reinterpret_cast<LPARAM>(&search));
        window = search.found;
    }
    const UINT activate = activationMessageId();
    if (window != nullptr) {
        if (::IsIconic(window)) {
            ::ShowWindow(window, SW_SHOW);
            ::ShowWindow(window, SW_RESTORE);
        } else {
            // Visibility is read before SW_SHOW changes it. A window hidden in the tray is also
            // restored, while a visible maximised one is left alone, since SW_RESTORE would shrink
            // it.
            const bool wasVisible = ::IsWindowVisible(window) != FALSE;
            ::ShowWindow(window, SW_SHOW);
            if (!wasVisible) ::ShowWindow(window, SW_RESTORE);
        }
        ::AllowSetForegroundWindow(ASFW_ANY);
        ::BringWindowToTop(window);
        ::SetForegroundWindow(window);
        // An id of 0 means that registration failed, and nothing is posted.
        if (activate != 0) ::PostMessageW(window, activate, 0, 0);
    } else if (activate != 0) {
        ::PostMessageW(HWND_BROADCAST, activate, 0, 0);
    }
}

}  // namespace zlv::gui
