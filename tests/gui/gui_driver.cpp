// The GUI tests' driver: a small Windows program (not the product) that
// finds Zelvane's main window and drives it the way Windows would. It runs
// in the same Wine prefix and desktop as Zelvane.exe.
//
//   gui_driver.exe <command> [args] [; <command> [args]]...
//
// Commands (one output line each, key=value pairs):
//   find                       the main window: hwnd, visible, iconic, title (UTF-8), rect, client, dpi
//   wait-window <ms>           waits until the main window exists and is visible
//   wait-gone <ms>             waits until no main window exists
//   instance-gone <ms>         waits until the program's single-instance mutex is gone, so that
//                              the next start is a first instance again
//   post <msg> <wparam> <lparam>, send <msg> <wparam> <lparam>
//   command <id>               WM_COMMAND (a tray menu item)
//   tray <event>               the tray callback WM_APP+2 with the event in the low word
//   close                      WM_CLOSE
//   key <vk>                   WM_KEYDOWN and WM_KEYUP
//   click <x> <y>              WM_LBUTTONDOWN/UP at client pixels
//   move <x> <y>               WM_MOUSEMOVE at client pixels
//   paint                      makes the main window paint now and waits until it has (the paint
//                              is a sent message: it comes before input still queued)
//   idle <ms>                  waits until the program's window thread has taken every message and
//                              every key and click queued for it so far, and has painted after them:
//                              the shown main and settings windows are invalidated, and the thread
//                              paints them only once nothing else waits in its queue
//   dialog                     the system dialog ("#32770") of the process, if any: hwnd, title
//   dialog-command <id>        WM_COMMAND to that dialog (IDOK 1, IDYES 6, IDNO 7)
//   tooltip                    the program's shown tooltip, if any: its rect
//   menu                       the program's open popup menu ("#32768"), if any: its rect
//   icons <exe>                which icon resources the program file holds (101, 201-204) and
//                              whether its manifest asks for common controls 6
//   layout <widthDip> <lang> [advisories]
//                              the main window layout as the program computes it (DIPs), with that
//                              many advisory cards (default 0)
//   sleep <ms>
//   settings-find              the settings window: hwnd, visible, origin (client at screen), client
//   settings-wait <ms>, settings-gone <ms>
//                              waits until the settings window is visible / no longer exists
//   settings-close             WM_CLOSE to the settings window
//   clipboard                  the clipboard's Unicode text as UTF-8 in hex (clipboard-hex=..), or none
//   clear-clipboard            empties the clipboard
//   list <folder>              the folder's entries (UTF-8 path) in the order the system lists
//                              them, which is the order the program meets them in: entries=a,b,..
// Exit code 0, or 3 when a command failed (its line says why).

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/gui/single_instance.h"
#include "app/win32/d2d_renderer.h"
#include "core/shell/main_window_layout.h"
#include "core/shell/main_window_texts.h"
#include "core/util/text.h"

namespace {

constexpr wchar_t kClass[] = L"ZelvaneMainWnd";
constexpr wchar_t kSettingsClass[] = L"ZelvaneSettingsWnd";

HWND mainWindow() { return ::FindWindowW(kClass, nullptr); }
HWND settingsWindow() { return ::FindWindowW(kSettingsClass, nullptr); }


std::string utf8(const wchar_t* w) {
    return zlv::core::narrowToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(w)));
}

long number(const std::string& s) { return std::strtol(s.c_str(), nullptr, 0); }

struct DialogSearch {
    DWORD process;
    HWND found;
    const wchar_t* cls;
};

// A visible top-level window of the program's process with this class.
HWND processWindowOfClass(HWND main, const wchar_t* windowClass) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(main, &pid);
    DialogSearch search{pid, nullptr, windowClass};
    ::EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<DialogSearch*>(p);
            wchar_t cls[64] = {};
            ::GetClassNameW(w, cls, 64);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(w, &owner);
            if (owner == s->process && std::wstring(cls) == s->cls && ::IsWindowVisible(w)) {
                s->found = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND systemDialog(HWND main) { return processWindowOfClass(main, L"#32770"); }

void printRect(const char* name, const zlv::shell::RectF& r) {
    std::printf(" %s=%.2f,%.2f,%.2f,%.2f", name, r.left, r.top, r.right, r.bottom);
}

// The settings window's commands; false when `c` is none of them.
// Polls `done` every 50 ms for up to `ms`; prints "<name>=ok" or the timeout.
template <typename Done>
bool waitUntil(const std::string& name, DWORD ms, Done done) {
    const DWORD until = ::GetTickCount() + ms;
    for (;;) {
        if (done()) {
            std::printf("%s=ok\n", name.c_str());
            return true;
        }
        if (::GetTickCount() > until) {
            std::printf("error=%s timed out\n", name.c_str());
            return false;
        }
        ::Sleep(50);
    }
}

bool runSettingsCommand(const std::vector<std::string>& a, bool& ok) {
    const std::string& c = a[0];
    const DWORD ms = static_cast<DWORD>(a.size() > 1 ? number(a[1]) : 10000);
    if (c == "settings-wait") {
        ok = waitUntil(c, ms, [] {
            HWND s = settingsWindow();
            return s != nullptr && ::IsWindowVisible(s);
        });
    } else if (c == "settings-gone") {
        ok = waitUntil(c, ms, [] { return settingsWindow() == nullptr; });
    } else if (c == "settings-find" || c == "settings-close") {
        HWND s = settingsWindow();
        if (s == nullptr) {
            std::printf("error=no settings window\n");
            ok = false;
        } else if (c == "settings-close") {
            ok = ::PostMessageW(s, WM_CLOSE, 0, 0) != 0;
        } else {
            RECT cr{};
            ::GetClientRect(s, &cr);
            POINT origin{0, 0};
            ::ClientToScreen(s, &origin);
            std::printf("hwnd=%p visible=%d origin=%ld,%ld client=%ld,%ld\n", static_cast<void*>(s),
                        ::IsWindowVisible(s) ? 1 : 0, origin.x, origin.y, cr.right, cr.bottom);
            ok = true;
        }
    } else if (c == "clipboard" || c == "clear-clipboard") {
        if (!::OpenClipboard(nullptr)) {
            std::printf("error=clipboard busy\n");
            ok = false;
            return true;
        }
        if (c == "clear-clipboard") {
            ::EmptyClipboard();
            std::printf("clear-clipboard=ok\n");
        } else if (HANDLE h = ::GetClipboardData(CF_UNICODETEXT)) {
            const auto* text = static_cast<const wchar_t*>(::GlobalLock(h));
            const std::string u = text ? utf8(text) : std::string();
            if (text) ::GlobalUnlock(h);
            std::printf("clipboard-hex=");
            for (unsigned char ch : u) std::printf("%02x", ch);
            std::printf("\n");
        } else {
            std::printf("clipboard=none\n");
        }
        ::CloseClipboard();
        ok = true;
    } else {
        return false;
    }
    return true;
}

bool run(const std::vector<std::string>& a) {
    const std::string& c = a[0];
    HWND w = mainWindow();
    auto need = [&](std::size_t n) {
        if (a.size() < n + 1) {
            std::printf("error=%s needs %zu arguments\n", c.c_str(), n);
            return false;
        }
        return true;
    };
    if (c == "sleep" && need(1)) {
        ::Sleep(static_cast<DWORD>(number(a[1])));
        return true;
    }
    if (c == "wait-window" || c == "wait-gone") {
        if (!need(1)) return false;
        const bool gone = c == "wait-gone";
        return waitUntil(c, static_cast<DWORD>(number(a[1])), [gone] {
            HWND m = mainWindow();
            return gone ? m == nullptr : (m != nullptr && ::IsWindowVisible(m));
        });
    }
    if (c == "instance-gone" && need(1)) {
        // Under Wine the program's mutex can outlive the process by a moment
        // (the server closes a dead process's handles after its parent has
        // seen it exit); a start in that moment hands over to the dying
        // instance and ends with 0.
        return waitUntil(c, static_cast<DWORD>(number(a[1])), [] {
            HANDLE m = ::OpenMutexW(SYNCHRONIZE, FALSE, zlv::gui::kSingleInstanceMutexName);
            if (m == nullptr) return true;
            ::CloseHandle(m);
            return false;
        });
    }
    if (c == "layout") {
        if (!need(2)) return false;
        zlv::win32::D2dWindowRenderer measurer;
        measurer.init(nullptr);  // factories only: measuring needs no window
        zlv::shell::MainWindowLayoutInput input;
        if (a.size() > 3) input.advisoryCount = static_cast<std::int32_t>(number(a[3]));
        // The advisories are the no-answer card, wrapped as the window wraps it.
        for (std::int32_t i = 0; i < input.advisoryCount; ++i) {
            input.advisoryTexts.push_back(zlv::ui::uiText(zlv::shell::advisoryReasonTextId("device_no_answer"), a[2]));
        }
        const auto l =
            zlv::shell::computeMainWindowLayout(static_cast<float>(std::atof(a[1].c_str())), input, a[2], &measurer);
        std::printf("layout=ok");
        printRect("caption", l.captionBar);
        printRect("minimize", l.minimizeButton);
        printRect("start", l.startButton);
        printRect("dot", l.statusDot);
        printRect("title", l.statusTitle);
        printRect("device", l.deviceArea);
        printRect("tile0", l.counterTiles[0]);
        printRect("tile2", l.counterTiles[2]);
        printRect("activity", l.activityRow);
        printRect("input", l.inputFolderLink);
        printRect("settings", l.settingsButton);
        printRect("test", l.testConnectionButton);
        printRect("log", l.logButton);
        std::printf(" height=%.2f\n", l.contentHeight);
        return true;
    }
    if (c == "list") {
        if (!need(1)) return false;
        const std::u16string folder = zlv::core::widenUtf8(a[1]) + u"\\*";
        WIN32_FIND_DATAW found{};
        HANDLE h = ::FindFirstFileW(reinterpret_cast<const wchar_t*>(folder.c_str()), &found);
        if (h == INVALID_HANDLE_VALUE) {
            std::printf("error=cannot list %s (%lu)\n", a[1].c_str(), ::GetLastError());
            return false;
        }
        std::string names;
        do {
            const std::string name = utf8(found.cFileName);
            if (name == "." || name == "..") continue;
            names += (names.empty() ? "" : ",") + name;
        } while (::FindNextFileW(h, &found));
        ::FindClose(h);
        std::printf("list=ok entries=%s\n", names.c_str());
        return true;
    }
    if (c == "icons") {
        if (!need(1)) return false;
        const std::wstring path(a[1].begin(), a[1].end());
        HMODULE exe =
            ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        if (exe == nullptr) {
            std::printf("error=cannot load %s\n", a[1].c_str());
            return false;
        }
        std::printf("icons=ok");
        for (int id : {101, 201, 202, 203, 204}) {
            const bool found = ::FindResourceW(exe, MAKEINTRESOURCEW(id), RT_GROUP_ICON) != nullptr;
            std::printf(" icon%d=%d", id, found ? 1 : 0);
        }
        bool controls6 = false;
        if (HRSRC m = ::FindResourceW(exe, MAKEINTRESOURCEW(1), RT_MANIFEST)) {
            if (HGLOBAL g = ::LoadResource(exe, m)) {
                const char* text = static_cast<const char*>(::LockResource(g));
                const std::string manifest(text, ::SizeofResource(exe, m));
                controls6 = manifest.find("Microsoft.Windows.Common-Controls") != std::string::npos &&
                            manifest.find("6.0.0.0") != std::string::npos;
            }
        }
        std::printf(" manifest=%d\n", controls6 ? 1 : 0);
        ::FreeLibrary(exe);
        return true;
    }
    bool settingsOk = false;
    if (runSettingsCommand(a, settingsOk)) return settingsOk;
    if (w == nullptr) {
        std::printf("error=no main window\n");
        return false;
    }
    if (c == "find") {
        wchar_t title[256] = {};
        ::GetWindowTextW(w, title, 256);
        RECT r{}, cr{};
        ::GetWindowRect(w, &r);
        ::GetClientRect(w, &cr);
        using GetDpiFn = UINT(WINAPI*)(HWND);
        auto getDpi = reinterpret_cast<GetDpiFn>(
            reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
        std::printf("hwnd=%p visible=%d iconic=%d title=%s rect=%ld,%ld,%ld,%ld client=%ld,%ld dpi=%u\n",
                    static_cast<void*>(w), ::IsWindowVisible(w) ? 1 : 0, ::IsIconic(w) ? 1 : 0, utf8(title).c_str(),
                    r.left, r.top, r.right, r.bottom, cr.right, cr.bottom, getDpi ? getDpi(w) : 96u);
        return true;
    }
    if ((c == "post" || c == "send") && need(3)) {
        const UINT m = static_cast<UINT>(number(a[1]));
        const WPARAM wp = static_cast<WPARAM>(number(a[2]));
        const LPARAM lp = static_cast<LPARAM>(number(a[3]));
        if (c == "post") ::PostMessageW(w, m, wp, lp);
        else
            std::printf("result=%lld\n", static_cast<long long>(::SendMessageW(w, m, wp, lp)));
        return true;
    }
    if (c == "command" && need(1)) return ::PostMessageW(w, WM_COMMAND, static_cast<WPARAM>(number(a[1])), 0);
    if (c == "tray" && need(1)) return ::PostMessageW(w, WM_APP + 2, 0, MAKELPARAM(number(a[1]), 0));
    if (c == "close") return ::PostMessageW(w, WM_CLOSE, 0, 0);
    if (c == "key" && need(1)) {
        const WPARAM vk = static_cast<WPARAM>(number(a[1]));
        ::PostMessageW(w, WM_KEYDOWN, vk, 1);
        return ::PostMessageW(w, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001));
    }
    if ((c == "click" || c == "move") && need(2)) {
        const LPARAM at = MAKELPARAM(number(a[1]), number(a[2]));
        if (c == "move") return ::PostMessageW(w, WM_MOUSEMOVE, 0, at);
        ::PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, at);
        return ::PostMessageW(w, WM_LBUTTONUP, 0, at);
    }
    if (c == "idle" && need(1)) {
        // A window's WM_PAINT is made only when its thread's queue holds no
        // sent, posted or input message; the paint empties the update region.
        // Twice: under Wine a thread reads its display's keys and clicks into
        // its queue when it looks for a message, and the first paint may be
        // taken by a look that came just before keys still unread; the second
        // comes after a look that follows the first paint. A hidden or
        // minimised window is never painted: it is left out.
        std::vector<HWND> targets;
        for (HWND t : {w, settingsWindow()}) {
            if (t != nullptr && ::IsWindowVisible(t) && !::IsIconic(t)) targets.push_back(t);
        }
        if (targets.empty()) {
            std::printf("error=idle: no window is shown\n");
            return false;
        }
        const DWORD until = ::GetTickCount() + static_cast<DWORD>(number(a[1]));
        for (int round = 0; round < 2; ++round) {
            for (HWND t : targets) ::InvalidateRect(t, nullptr, FALSE);
            for (HWND t : targets) {
                while (::IsWindow(t) && ::GetUpdateRect(t, nullptr, FALSE)) {
                    if (::GetTickCount() > until) {
                        std::printf("error=idle timed out\n");
                        return false;
                    }
                    ::Sleep(10);
                }
            }
        }
        std::printf("idle=ok\n");
        return true;
    }
    if (c == "paint") {
        // RDW_UPDATENOW sends WM_PAINT to the program's thread and returns
        // once it was handled (while a message box's own loop runs, too).
        if (!::RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW)) {
            std::printf("error=paint failed\n");
            return false;
        }
        std::printf("paint=ok\n");
        return true;
    }
    if (c == "menu") {
        HWND m = processWindowOfClass(w, L"#32768");
        if (m == nullptr || !::IsWindowVisible(m)) {
            std::printf("menu=none\n");
            return true;
        }
        RECT r{};
        ::GetWindowRect(m, &r);
        std::printf("menu=shown rect=%ld,%ld,%ld,%ld\n", r.left, r.top, r.right, r.bottom);
        return true;
    }
    if (c == "tooltip") {
        HWND t = processWindowOfClass(w, L"tooltips_class32");
        if (t == nullptr) {
            std::printf("tooltip=none\n");
            return true;
        }
        RECT r{};
        ::GetWindowRect(t, &r);
        std::printf("tooltip=shown rect=%ld,%ld,%ld,%ld\n", r.left, r.top, r.right, r.bottom);
        return true;
    }
    if (c == "dialog" || c == "dialog-command") {
        HWND d = systemDialog(w);
        if (d == nullptr) {
            std::printf("dialog=none\n");
            return c == "dialog";
        }
        if (c == "dialog-command") {
            if (!need(1)) return false;
            return ::PostMessageW(d, WM_COMMAND, static_cast<WPARAM>(number(a[1])), 0);
        }
        wchar_t title[256] = {};
        ::GetWindowTextW(d, title, 256);
        std::printf("dialog=%p title=%s\n", static_cast<void*>(d), utf8(title).c_str());
        return true;
    }
    std::printf("error=unknown command %s\n", c.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // First of all, before any command: a run that printed nothing never
    // reached the commands, whatever Wine made of it.
    std::printf("driver=started\n");
    std::fflush(stdout);
    std::vector<std::string> current;
    bool ok = true;
    for (int i = 1; i <= argc; ++i) {
        const bool end = i == argc || std::string(argv[i]) == ";";
        if (!end) {
            current.emplace_back(argv[i]);
            continue;
        }
        if (!current.empty()) {
            if (!run(current)) {
                ok = false;
                break;
            }
            std::fflush(stdout);
        }
        current.clear();
    }
    return ok ? 0 : 3;
}
