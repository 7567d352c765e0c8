// A helper the tray application's lifecycle tests run beside Zelvane.exe in
// the same Wine prefix: it finds the main window, asks about the tray icon
// and sends the messages that the shell, Windows or a user would send.
// One command per run; prints its answer on one line; exit 0 on success.

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Finds another process's main window by its class name, then runs the one command in argv[1] as a
// chain of string comparisons that each print and return. Commands that search for their own
// window, or report that the main one is absent, come before a shared null check; those after it
// rely on a live handle. Posted messages return before they are handled, so "posted" says nothing
// about the effect, while the session and theme commands wait with a timeout. Exit code 1 means a
// window or menu was not found, 2 a usage error.
HWND mainWindow() { return ::FindWindowW(L"ZelvaneMainWnd", nullptr); }

// The shell identifies an icon by window and uID together, so the 1 here must equal the id the
// application registered. Flags stay zero for the caller to set.
NOTIFYICONDATAW iconOf(HWND window) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = 1;
    return data;
}

int usage() {
    std::fprintf(
        stderr,
        "commands: window | tray | tray-delete | taskbar-created | tray-event EVENT | menu-rect |"
        " rect | key VK | minimise | close | dialog | close-dialog | settings-window | command ID | end-session [0|1] |"
        " theme-changed\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    HWND window = mainWindow();
    if (command == "dialog") {
        std::printf("%d\n", ::FindWindowW(L"#32770", nullptr) != nullptr ? 1 : 0);
        return 0;
    }
    if (command == "close-dialog") {
        HWND dialog = ::FindWindowW(L"#32770", nullptr);
        // Posting does not wait, so the 1 printed below means a dialog was found, not that it has
        // closed.
        if (dialog != nullptr) ::PostMessageW(dialog, WM_CLOSE, 0, 0);
        std::printf("%d\n", dialog != nullptr ? 1 : 0);
        return 0;
    }
    if (command == "settings-window") {
        std::printf("%d\n", ::FindWindowW(L"ZelvaneSettingsWnd", nullptr) != nullptr ? 1 : 0);
        return 0;
    }
    if (command == "window") {
        // "none", or visible=0/1 minimised=0/1
        if (window == nullptr) {
            std::printf("none\n");
            return 1;
        }
        std::printf("visible=%d minimised=%d\n", ::IsWindowVisible(window) ? 1 : 0, ::IsIconic(window) ? 1 : 0);
        return 0;
    }
    // Must stay ahead of the commands below: PostMessageW with a null window posts to this
    // process's own thread queue, so they would still print "posted".
    if (window == nullptr) {
        std::printf("no main window\n");
        return 1;
    }
    if (command == "tray") {
        NOTIFYICONDATAW data = iconOf(window);
        // With an empty state mask the modify changes nothing, so its result only tells whether
        // the icon exists: 1 before tray-delete, 0 after.
        data.uFlags = NIF_STATE;
        data.dwStateMask = 0;
        std::printf("%d\n", ::Shell_NotifyIconW(NIM_MODIFY, &data) ? 1 : 0);
        return 0;
    }
    if (command == "tray-delete") {
        NOTIFYICONDATAW data = iconOf(window);
        std::printf("%d\n", ::Shell_NotifyIconW(NIM_DELETE, &data) ? 1 : 0);
        return 0;
    }
    if (command == "taskbar-created") {
        ::PostMessageW(HWND_BROADCAST, ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
        std::printf("posted\n");
        return 0;
    }
    if (command == "tray-event" && argc >= 3) {
        // Base 0 accepts decimal and hex, so 0x205 and 517 are the same event. It travels in the
        // low word of lParam, with icon id 1 in the high word.
        const UINT event = static_cast<UINT>(std::strtoul(argv[2], nullptr, 0));
        // Anchor the menu at 200,200.
        ::PostMessageW(window, WM_APP + 2, MAKEWPARAM(200, 200), MAKELPARAM(event, 1));
        std::printf("posted\n");
        return 0;
    }
    if (command == "menu-rect") {
        // The open tray menu's screen rectangle "left top right bottom", or
        // "none". (A menu handle of another process cannot be read here.)
        HWND menuWindow = ::FindWindowW(L"#32768", nullptr);
        RECT r{};
        if (menuWindow == nullptr || !::IsWindowVisible(menuWindow) || !::GetWindowRect(menuWindow, &r)) {
            std::printf("none\n");
            return 1;
        }
        std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
        return 0;
    }
    if (command == "rect") {
        RECT r{};
        ::GetWindowRect(window, &r);
        std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
        return 0;
    }
    if (command == "key" && argc >= 3) {
        const WPARAM vk = static_cast<WPARAM>(std::strtoul(argv[2], nullptr, 0));
        ::PostMessageW(window, WM_KEYDOWN, vk, 0);
        ::PostMessageW(window, WM_KEYUP, vk, 0xC0000000);
        std::printf("posted\n");
        return 0;
    }
    if (command == "minimise") {
        ::ShowWindow(window, SW_MINIMIZE);
        std::printf("done\n");
        return 0;
    }
    if (command == "close") {
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        std::printf("posted\n");
        return 0;
    }
    if (command == "command" && argc >= 3) {
        ::PostMessageW(window, WM_COMMAND, static_cast<WPARAM>(std::strtoul(argv[2], nullptr, 0)), 0);
        std::printf("posted\n");
        return 0;
    }
    if (command == "end-session") {
        // As Windows does: ask, then tell the answer.
        DWORD_PTR answer = 0;
        ::SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer);
        // Only a literal "0" reports a cancelled session end; a missing argument means it goes
        // ahead, whatever the window answered.
        const bool ending = argc < 3 || std::strcmp(argv[2], "0") != 0;
        DWORD_PTR ignored = 0;
        ::SendMessageTimeoutW(window, WM_ENDSESSION, ending ? TRUE : FALSE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 120000,
                              &ignored);
        // Prints query=0 for a refusal and also for a timeout, since answer starts at 0.
        std::printf("query=%d\n", static_cast<int>(answer));
        return 0;
    }
    if (command == "theme-changed") {
        // The message carries a string pointer, so it has to be sent synchronously; Windows does
        // not allow it to be posted.
        DWORD_PTR ignored = 0;
        ::SendMessageTimeoutW(window, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"),
                              SMTO_ABORTIFHUNG, 2000, &ignored);
        std::printf("sent\n");
        return 0;
    }
    // Also reached when a known command lacks its argument, such as "key" alone.
    return usage();
}
