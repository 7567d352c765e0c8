/*
 * Shows a message box as a card drawn inside one of the program's own windows, or as a system
 * dialog when no such window can draw. showMessageBox picks a window, looks it up in the
 * mutex-guarded host map and either starts the overlay or calls showSystemBox. During an overlay,
 * runOverlay pumps messages and messageOverlayProc turns input into changes of the window's
 * MessageOverlayState; the loop ends once that state is no longer active, and its result is
 * returned. The map holds bare pointers, so a window must unregister before its renderer or state
 * goes away.
 */
#include "app/win32/message_box_host.h"

#include <commctrl.h>
#include <windowsx.h>

#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "app/win32/d2d_renderer.h"
#include "app/win32/window_helpers.h"
#include "ui/text_catalog.h"

namespace zlv::win32 {
namespace {

std::mutex& hostMutex() {
    static std::mutex m;
    return m;
}
std::unordered_map<HWND, OverlayHostEntry>& hosts() {
    static std::unordered_map<HWND, OverlayHostEntry> map;
    return map;
}
// Not covered by hostMutex: showMessageBox, which writes it, is limited to the GUI thread.
MessageBoxPath g_lastPath = MessageBoxPath::None;

shell::OverlayKey overlayKeyOf(WPARAM vk) {
    switch (vk) {
        case VK_TAB: return shell::OverlayKey::Tab;
        case VK_SPACE: return shell::OverlayKey::Space;
        case VK_ESCAPE: return shell::OverlayKey::Escape;
        case VK_RETURN: return shell::OverlayKey::Enter;
        case 0x43:
        case 0x63: return shell::OverlayKey::C;
        default: return shell::OverlayKey::Other;
    }
}

void copyToClipboard(HWND window, const std::u16string& text) {
    if (text.empty() || !::OpenClipboard(window)) return;
    ::EmptyClipboard();
    // The extra unit is the terminating zero that CF_UNICODETEXT requires: "OK" takes (2 + 1) * 2
    // = 6 bytes.
    const std::size_t bytes = (text.size() + 1) * sizeof(char16_t);
    // SetClipboardData requires movable memory, hence the lock and unlock around the copy.
    if (HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* p = ::GlobalLock(mem)) {
            std::memcpy(p, text.c_str(), bytes);
            ::GlobalUnlock(mem);
            // On success the system owns the block and it must not be freed here; only a refused
            // block is still ours.
            if (::SetClipboardData(CF_UNICODETEXT, mem) == nullptr) ::GlobalFree(mem);
        } else {
            ::GlobalFree(mem);
        }
    }
    ::CloseClipboard();
}

// A disabled window gets no mouse or keyboard input, so a card drawn in it could not be answered.
bool usableWindow(HWND w) { return w != nullptr && ::IsWindow(w) && ::IsWindowEnabled(w); }

HWND chooseWindow(HWND owner) {
    if (usableWindow(owner)) return owner;
    {
        const std::lock_guard<std::mutex> lock(hostMutex());
        for (const auto& [w, entry] : hosts()) {
            // The map is unordered, so which host wins is unspecified when several are usable.
            if (w != owner && usableWindow(w)) return w;
        }
    }
    // Reached when no other host can stand in: a live but disabled owner is enabled so that it can
    // take the answer. EnableWindow sends messages at once, and a window procedure may look up its
    // host, so the lock has to be released by now; std::mutex can't be locked twice by one thread.
    if (owner != nullptr && ::IsWindow(owner)) ::EnableWindow(owner, TRUE);
    return owner;
}

// The overlay's nested loop; the state is active on entry.
std::int32_t runOverlay(HWND window, shell::MessageOverlayState& state) {
    // Child windows paint over their parent's client area and would cover the card. Only those
    // visible now are remembered, so that children already hidden stay hidden afterwards.
    std::vector<HWND> hidden;
    for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (::IsWindowVisible(child)) hidden.push_back(child);
    }
    for (HWND child : hidden) ::ShowWindow(child, SW_HIDE);
    ::InvalidateRect(window, nullptr, FALSE);
    ::UpdateWindow(window);

    while (state.active) {
        MSG msg{};
        // The null window filter takes messages for the whole thread, so its other windows keep
        // painting and responding while the box is open.
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));  // the outer loop ends as asked
            state.active = false;
            break;
        }
        if (got == -1) {
            state.active = false;
            break;
        }
        // Keys go to the focused window, which may be a child, so messages for children are
        // offered to the overlay too. A consumed key skips TranslateMessage and thus yields no
        // WM_CHAR.
        if ((msg.hwnd == window || ::IsChild(window, msg.hwnd)) &&
            messageOverlayProc(window, msg.message, msg.wParam, msg.lParam)) {
            continue;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }

    for (HWND child : hidden) {
        // A child may have been destroyed while the loop ran.
        if (::IsWindow(child)) ::ShowWindow(child, SW_SHOW);
    }
    if (::IsWindow(window)) ::InvalidateRect(window, nullptr, FALSE);
    return state.result;
}

using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

std::int32_t showSystemBox(HWND window, const ui::MessageBoxSpec& spec) {
    const std::u16string caption = spec.title.empty() ? u"Zelvane" : spec.title;
    const std::u16string message = spec.text.empty() ? spec.title : spec.text;
    const auto& b = spec.buttons;
    if (b.size() == 1) {
        g_lastPath = MessageBoxPath::SystemMessageBox;
        ::MessageBoxW(window, wide(message), wide(caption), MB_OK | MB_ICONINFORMATION);
        return spec.defaultButtonId();
    }
    // The order counts: No before Yes fails this test and goes to the task dialog.
    if (b.size() == 2 && b[0].resultId == ui::kMessageBoxYes && b[1].resultId == ui::kMessageBoxNo) {
        g_lastPath = MessageBoxPath::SystemMessageBox;
        // Whatever isn't IDYES counts as No, including the 0 that MessageBoxW returns on failure.
        return ::MessageBoxW(window, wide(message), wide(caption), MB_YESNO | MB_ICONWARNING) == IDYES
                   ? ui::kMessageBoxYes
                   : ui::kMessageBoxNo;
    }
    g_lastPath = MessageBoxPath::TaskDialog;
    HMODULE comctl = ::GetModuleHandleW(L"comctl32.dll");
    if (comctl == nullptr) comctl = ::LoadLibraryW(L"comctl32.dll");
    // Resolved at run time by export ordinal instead of name. If the lookup fails, no box appears
    // and the caller gets the dismiss result.
    auto taskDialog = comctl ? reinterpret_cast<TaskDialogIndirectFn>(
                                   reinterpret_cast<void*>(::GetProcAddress(comctl, MAKEINTRESOURCEA(345))))
                             : nullptr;
    if (taskDialog == nullptr) return spec.dismissResult();
    std::vector<TASKDIALOG_BUTTON> buttons;
    // TASKDIALOG_BUTTON keeps a pointer to the text, not a copy, so the text must stay valid until
    // the dialog closes.
    for (const auto& button : b) buttons.push_back({button.resultId, wide(button.label)});
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.hwndParent = window;
    // Cancellation lets Esc and the close button work without a Cancel button; pressed is then
    // IDCANCEL, 2.
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_SIZE_TO_CONTENT;
    config.pszWindowTitle = wide(caption);
    config.pszMainInstruction = wide(caption);
    config.pszContent = wide(message);
    config.cButtons = static_cast<UINT>(buttons.size());
    config.pButtons = buttons.data();
    config.nDefaultButton = spec.defaultButtonId();
    int pressed = 0;
    if (FAILED(taskDialog(&config, &pressed, nullptr, nullptr)) || pressed == 0) return spec.dismissResult();
    return pressed;
}

}  // namespace

void registerOverlayHost(HWND window, D2dWindowRenderer* renderer, shell::MessageOverlayState* state) {
    const std::lock_guard<std::mutex> lock(hostMutex());
    // Registering a window again replaces its entry.
    hosts()[window] = {renderer, state};
}

std::optional<OverlayHostEntry> findOverlayHost(HWND window) {
    const std::lock_guard<std::mutex> lock(hostMutex());
    const auto it = hosts().find(window);
    if (it == hosts().end()) return std::nullopt;
    // Returns a copy, so the lock is not held while callers use the entry.
    return it->second;
}

void unregisterOverlayHost(HWND window) {
    const std::lock_guard<std::mutex> lock(hostMutex());
    hosts().erase(window);
}

bool overlayActive(HWND window) {
    const auto entry = findOverlayHost(window);
    return entry && entry->state != nullptr && entry->state->active;
}

// True means the message is consumed. Besides runOverlay, the host's window procedure must call
// this, because sent messages such as WM_SETCURSOR are never returned by GetMessageW.
bool messageOverlayProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto entry = findOverlayHost(window);
    if (!entry || entry->state == nullptr || !entry->state->active) return false;
    shell::MessageOverlayState& state = *entry->state;
    switch (message) {
        case WM_MOUSEWHEEL:
            // Consumed even when nothing scrolled, so the content behind the card stays put.
            if (shell::overlayWheel(state, GET_WHEEL_DELTA_WPARAM(wParam))) ::InvalidateRect(window, nullptr, FALSE);
            return true;
        case WM_KEYDOWN: {
            const bool shift = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
            const bool ctrl = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
            const shell::OverlayKeyOutcome out = shell::overlayKeyDown(state, overlayKeyOf(wParam), shift, ctrl);
            if (!out.clipboardText.empty()) copyToClipboard(window, out.clipboardText);
            if (out.invalidate) ::InvalidateRect(window, nullptr, FALSE);
            return true;
        }
        case WM_LBUTTONUP: {
            const DipPoint p = clientPointDip(window, lParam);
            if (shell::overlayClick(state, p.x, p.y)) ::InvalidateRect(window, nullptr, FALSE);
            return true;
        }
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN: return true;
        case WM_SETCURSOR: {
            const DipPoint p = cursorPointDip(window);
            bool overButton = false;
            for (const auto& r : state.buttonRects) {
                // Left and top edges count as inside, right and bottom don't: a button from 10 to
                // 20 contains 10 but not 20.
                if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) overButton = true;
            }
            ::SetCursor(::LoadCursorW(nullptr, overButton ? IDC_HAND : IDC_ARROW));
            return true;
        }
        default: return false;
    }
}

std::int32_t showMessageBox(HWND owner, ui::MessageBoxSpec spec) {
    // Stays None if the spec is rejected below.
    g_lastPath = MessageBoxPath::None;
    if (!shell::prepareMessageBoxSpec(spec)) return spec.dismissResult();
    HWND window = chooseWindow(owner);
    if (window != nullptr && ::IsWindow(window)) {
        if (::IsIconic(window)) ::ShowWindow(window, SW_RESTORE);
        if (!::IsWindowVisible(window)) ::ShowWindow(window, SW_SHOW);
        ::SetForegroundWindow(window);
        ::BringWindowToTop(window);
    }
    const auto entry = window ? findOverlayHost(window) : std::nullopt;
    // The overlay needs a window that can draw: its target, made now when a
    // hidden window gave it up (or never painted yet).
    if (entry && entry->state != nullptr && entry->renderer != nullptr && entry->renderer->ensureTarget()) {
        g_lastPath = MessageBoxPath::Overlay;
        // Read before the move below, which may leave spec without its buttons.
        const std::int32_t dismiss = spec.dismissResult();
        if (!shell::beginMessageOverlay(*entry->state, std::move(spec))) return dismiss;  // boxes never nest
        return runOverlay(window, *entry->state);
    }
    return showSystemBox(window, spec);
}

std::int32_t showOkMessage(HWND owner, std::u16string title, std::u16string text, std::string_view language) {
    return showMessageBox(owner, ui::makeOkBox(std::move(title), std::move(text), ui::uiText(543, language)));
}

std::int32_t askYesNo(HWND owner, std::u16string title, std::u16string text, std::string_view language) {
    return showMessageBox(owner, ui::makeYesNoBox(std::move(title), std::move(text), ui::uiText(544, language),
                                                  ui::uiText(545, language)));
}

MessageBoxPath lastMessageBoxPath() { return g_lastPath; }

}  // namespace zlv::win32
