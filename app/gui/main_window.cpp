/*
 * Draws and runs the borderless main window on top of a native captioned one. create registers the
 * class, makes the window and its tooltip and prepares the renderer; from then on windowProc finds
 * the object and handle offers each message to the message overlay, then to registered handlers,
 * then to the built-in code. Painting, sizing and hit testing share one layout in the model, so
 * the mouse acts on what was last laid out. Geometry is in DIPs, and pixels appear only where
 * Windows needs them.
 */
#include "app/gui/main_window.h"
#include "core/shell/shell_model.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <chrono>

#include "app/win32/message_box_host.h"
#include "app/win32/window_helpers.h"
#include "core/shell/main_window_clicks.h"
#include "core/shell/main_window_snapshot.h"
#include "core/shell/message_overlay_paint.h"
#include "core/util/text.h"

namespace zlv::gui {
namespace {

// Together with the window handle this identifies the tool, so each tooltip message has to use the
// same pair.
constexpr UINT_PTR kTooltipToolId = 1;

// Returns the system's text for an error code, or an empty string when Windows has none.
std::u16string lastErrorText(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD n =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::u16string text;
    // The length comes from FormatMessageW and the cast is sound because wchar_t and char16_t are
    // both 16 bits wide on Windows.
    if (n != 0 && buffer != nullptr) text.assign(reinterpret_cast<const char16_t*>(buffer), n);
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER Windows allocates the text, and LocalFree must release
    // it.
    if (buffer != nullptr) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u' ')) text.pop_back();
    return text;
}

// Clears the frame styles and the system menu's Close, Maximize and Size.
void stripFrameStyles(HWND hwnd) {
    const LONG_PTR style = ::GetWindowLongPtrW(hwnd, GWL_STYLE);
    const LONG_PTR stripped =
        style & ~static_cast<LONG_PTR>(WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX | WS_SYSMENU);
    // The new style shows only after SWP_FRAMECHANGED makes Windows recompute the frame; the call
    // is spared when no bit changed.
    if (stripped != style) {
        ::SetWindowLongPtrW(hwnd, GWL_STYLE, stripped);
        ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    // FALSE gives the window its own copy of the menu, so other windows keep their entries.
    if (HMENU menu = ::GetSystemMenu(hwnd, FALSE)) {
        ::DeleteMenu(menu, SC_CLOSE, MF_BYCOMMAND);
        ::DeleteMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND);
        ::DeleteMenu(menu, SC_SIZE, MF_BYCOMMAND);
    }
}

// The minimize button is left out because a point reported as caption would start a drag instead
// of a click.
bool isInCaptionDragArea(const shell::MainWindowLayout& l, float x, float y) {
    return l.captionBar.contains(x, y) && !l.minimizeButton.contains(x, y);
}

}  // namespace

// Keeps a reference, so the model must outlive the window.
MainWindow::MainWindow(shell::ShellModel& model) : model_(model) {}

MainWindow::~MainWindow() {
    // DestroyWindow sends the last messages to this object while its members still exist. hwnd_ is
    // null if the window was destroyed earlier.
    if (hwnd_ != nullptr && ::IsWindow(hwnd_)) ::DestroyWindow(hwnd_);
}

// Each message has one handler, and a later registration replaces the former. A handler must not
// replace its own entry while it runs, because handle calls the stored function in place.
void MainWindow::setMessageHandler(UINT message, MessageHandler handler) { handlers_[message] = std::move(handler); }

// Returns the largest of four heights, measured at the fixed design width: with content of 300 and
// a jobs list of 420 the result is 420.
float MainWindow::neededHeightDip() const {
    shell::MainWindowPaintInput input = shell::paintInputFromModel(model_);
    // The same decorator runs before painting and in onSize, so measured and drawn content agree.
    if (paintDecorator) paintDecorator(input);
    const shell::MainWindowLayout l = shell::computeMainWindowLayout(
        shell::kMainWindowWidthDip, shell::mainWindowLayoutInput(input), model_.language(), &renderer_);
    const float needed = l.contentHeight > 0 ? l.contentHeight : shell::kMainWindowFallbackHeight;
    // A recovery card or the unfinished-jobs list shown over the window
    // needs room for all its rows, a message box for its whole text.
    return std::max({needed, shell::recoveryCardNeededHeight(input, renderer_, shell::kMainWindowWidthDip),
                     shell::unfinishedJobsListNeededHeight(input),
                     shell::messageOverlayNeededHeight(model_.overlay, renderer_, shell::kMainWindowWidthDip)});
}

bool MainWindow::create(const std::u16string& title, std::optional<shell::PixelPoint> savedPosition,
                        std::string& error) {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    HICON icon =
        static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(101), IMAGE_ICON, 0, 0, LR_SHARED | LR_DEFAULTSIZE));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &MainWindow::windowProc;
    wc.hInstance = instance;
    wc.hIcon = icon;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kMainWindowClass;
    // A class left from an earlier create call is reused and is not a failure.
    if (::RegisterClassExW(&wc) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        // Saved first, because the calls that build the message could change the thread's last
        // error.
        const DWORD code = ::GetLastError();
        error = "RegisterClassExW failed: " + std::to_string(code) + " " + core::narrowToUtf8(lastErrorText(code));
        return false;
    }
    const float needed = neededHeightDip();
    // Passes this to WM_NCCREATE, which links window and object, so messages sent before the call
    // returns already reach handle. The size is provisional: the DPI is known only once the window
    // exists.
    hwnd_ = ::CreateWindowExW(0, kMainWindowClass, win32::wide(title), WS_CAPTION, CW_USEDEFAULT, CW_USEDEFAULT, 560,
                              static_cast<int>(needed), nullptr, nullptr, instance, this);
    if (hwnd_ == nullptr) {
        const DWORD code = ::GetLastError();
        error = "CreateWindowExW failed: " + std::to_string(code) + " " + core::narrowToUtf8(lastErrorText(code));
        return false;
    }
    stripFrameStyles(hwnd_);
    // The overlay host keeps pointers to the renderer and the model's overlay; WM_DESTROY takes
    // the registration back.
    win32::registerOverlayHost(hwnd_, &renderer_, &model_.overlay);
    if (icon != nullptr) {
        ::SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        ::SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
    const float scale = win32::windowDpiScale(hwnd_);
    // At scale 1.5 the width becomes 840 pixels. No frame is added to the height, because
    // onNcCalcSize makes the client area as large as the window.
    const shell::PixelRect r =
        shell::placeMainWindow(win32::taskbarWorkArea(), static_cast<std::int32_t>(scale * 560.0f),
                               static_cast<std::int32_t>(scale * needed), scale, savedPosition);
    ::SetWindowPos(hwnd_, nullptr, r.left, r.top, r.width(), r.height(), SWP_NOZORDER | SWP_NOACTIVATE);
    // Comes after hwnd_ is set, since the tooltip is owned by this window and is destroyed with
    // it.
    createTooltip();
    // The render target waits for the first paint: a window that starts
    // hidden in the tray may never need one.
    rendererReady_ = renderer_.initFactories(hwnd_);
    return true;
}

void MainWindow::createTooltip() {
    // A second call keeps the tooltip that exists.
    if (tooltip_ != nullptr) return;
    tooltip_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr,
                                 ::GetModuleHandleW(nullptr), nullptr);
    if (tooltip_ == nullptr) return;
    ::SetWindowPos(tooltip_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ::SendMessageW(tooltip_, TTM_ACTIVATE, TRUE, 0);
    TTTOOLINFOW info{};
    info.cbSize = sizeof(info);
    // The tip appears on command at given coordinates; updateTooltip and hideTooltip drive it, not
    // the control's own timer.
    info.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    info.hwnd = hwnd_;
    info.uId = kTooltipToolId;
    info.lpszText = const_cast<wchar_t*>(L"");
    ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    ::SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 320);
}

// A window out of sight draws nothing, often for days: its render target
// and the Direct2D factory (with the graphics device it keeps) go, and the
// next paint makes new ones. Text is still measured while hidden.
void MainWindow::releaseWhileHidden() { renderer_.releaseGraphicsDevice(); }

void MainWindow::invalidate() {
    // FALSE skips erasing the background, as onPaint draws the whole panel. Several calls before
    // the next WM_PAINT end in one repaint.
    if (hwnd_ != nullptr) ::InvalidateRect(hwnd_, nullptr, FALSE);
}

// Adjusts the window to the height its content needs. A minimized window is skipped, since its
// rectangle is not the normal one.
void MainWindow::relayout() {
    if (hwnd_ == nullptr || !::IsWindow(hwnd_) || ::IsIconic(hwnd_)) return;
    RECT client{};
    if (!::GetClientRect(hwnd_, &client)) return;
    const float scale = win32::windowDpiScale(hwnd_);
    RECT w{};
    ::GetWindowRect(hwnd_, &w);  // the rectangle SetWindowPos takes
    // The result is empty when nothing has to change, which spares the SetWindowPos call. A
    // changed size comes back as WM_SIZE, where onSize computes the new layout.
    const auto fitted = shell::fittedMainWindowRect({w.left, w.top, w.right, w.bottom}, client.bottom - client.top,
                                                    scale, neededHeightDip(), win32::taskbarWorkArea());
    if (fitted) {
        ::SetWindowPos(hwnd_, nullptr, fitted->left, fitted->top, fitted->width(), fitted->height(),
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// Tells whether the content fits the present client height: 712 pixels at scale 2 hold up to 356
// DIPs. A missing, minimized or empty window gives false.
bool MainWindow::layoutFits() const {
    if (hwnd_ == nullptr || !::IsWindow(hwnd_) || ::IsIconic(hwnd_)) return false;
    const float scale = win32::windowDpiScale(hwnd_);
    RECT client{};
    if (scale <= 0 || !::GetClientRect(hwnd_, &client) || client.bottom - client.top <= 0) return false;
    return neededHeightDip() <= static_cast<float>(client.bottom - client.top) / scale;
}

// For callers that need the new picture on the screen before they go on; invalidate alone would
// wait for the message loop.
void MainWindow::relayoutAndRepaintNow() {
    relayout();
    if (hwnd_ != nullptr && ::IsWindow(hwnd_) && !::IsIconic(hwnd_)) {
        RECT client{};
        if (::GetClientRect(hwnd_, &client) && client.right > client.left && client.bottom > client.top) {
            // relayout may leave the size as it was, and then no WM_SIZE updates the renderer, so
            // its size is set here as well.
            renderer_.resize(static_cast<std::uint32_t>(client.right - client.left),
                             static_cast<std::uint32_t>(client.bottom - client.top));
        }
        ::InvalidateRect(hwnd_, nullptr, FALSE);
        ::UpdateWindow(hwnd_);
    }
}

// Takes DIPs and uses the layout from the last paint or size change, so it answers for what the
// user sees.
shell::MainWindowHit MainWindow::hitAt(float x, float y) const { return model_.layout.hitTest(x, y); }

// Clears tooltipItem_ as well, so the remembered item matches the hidden tip.
void MainWindow::hideTooltip() {
    if (tooltip_ == nullptr) return;
    TTTOOLINFOW info{};
    info.cbSize = sizeof(info);
    info.hwnd = hwnd_;
    info.uId = kTooltipToolId;
    ::SendMessageW(tooltip_, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&info));
    ::ShowWindow(tooltip_, SW_HIDE);
    tooltipItem_ = shell::MainWindowHit::None;
}

void MainWindow::updateTooltip(float x, float y) {
    if (tooltip_ == nullptr) return;
    // A tip is a window of its own and could stay on the screen after its owner is hidden or
    // minimized.
    if (!::IsWindowVisible(hwnd_) || ::IsIconic(hwnd_)) {
        hideTooltip();
        return;
    }
    const auto tip = shell::mainWindowTooltip(model_.layout, x, y, win32::windowDpiScale(hwnd_), model_.language());
    if (!tip) {
        hideTooltip();
        return;
    }
    TTTOOLINFOW info{};
    info.cbSize = sizeof(info);
    info.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    info.hwnd = hwnd_;
    info.uId = kTooltipToolId;
    // The control takes a non-const pointer but only reads the text, and tip stays in scope until
    // the messages are sent.
    info.lpszText = const_cast<wchar_t*>(win32::wide(tip->text));
    ::SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
    // The tip's position is in client pixels, while TTM_TRACKPOSITION takes screen coordinates.
    // Text and position are set before activation, so the tip does not flash up with old content.
    POINT p{tip->x, tip->y};
    ::ClientToScreen(hwnd_, &p);
    ::SendMessageW(tooltip_, TTM_TRACKPOSITION, 0, MAKELPARAM(p.x, p.y));
    ::SendMessageW(tooltip_, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&info));
    ::ShowWindow(tooltip_, SW_SHOWNOACTIVATE);
    tooltipItem_ = tip->hit;
}

// Four items change their look under the mouse; other hits count as None. Moving between two plain
// areas therefore causes no repaint, and leaving the jobs pill causes one.
void MainWindow::updateHover(float x, float y) {
    const shell::MainWindowHit hit = hitAt(x, y);
    const bool remembered = hit == shell::MainWindowHit::MinimizeButton ||
                            hit == shell::MainWindowHit::InputFolderLink ||
                            hit == shell::MainWindowHit::OutputFolderLink || hit == shell::MainWindowHit::JobsPill;
    const shell::MainWindowHit next = remembered ? hit : shell::MainWindowHit::None;
    if (next != hover_) {
        hover_ = next;
        invalidate();
    }
}

// Links Windows' plain callback to the object. WM_NCCREATE brings the pointer given to
// CreateWindowExW; later messages read it from the user data.
LRESULT CALLBACK MainWindow::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MainWindow* self = nullptr;
    if (message == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        self = static_cast<MainWindow*>(cs->lpCreateParams);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        // Set here because handle uses hwnd_ for messages that arrive while CreateWindowExW is
        // still running.
        if (self != nullptr) self->hwnd_ = hwnd;
    } else {
        self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (self == nullptr) {
        // Windows asks for the size limits before WM_NCCREATE, so there is no object to measure
        // with yet.
        if (message == WM_GETMINMAXINFO) {
            // Before the window has its state: the size of an empty panel.
            const shell::MainWindowLayout l =
                shell::computeMainWindowLayout(shell::kMainWindowWidthDip, {false, 0, 0, false, false}, "", nullptr);
            const shell::PixelPoint min = shell::mainWindowMinTrackSize(win32::windowDpiScale(hwnd), l.contentHeight);
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            info->ptMinTrackSize = {min.x, min.y};
            return 0;
        }
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
    // Exceptions stop here: a window procedure must not unwind into Windows.
    try {
        return self->handle(message, wParam, lParam);
    } catch (...) {
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

// Works in three stages, and the first one that claims a message ends it. What is left at the end
// goes to DefWindowProcW.
LRESULT MainWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_MOUSEWHEEL:
        case WM_KEYDOWN:
            // An open message box takes the input first, so a click or key it uses does not reach
            // the window beneath.
            if (win32::messageOverlayProc(hwnd_, message, wParam, lParam)) return 0;
            break;
        case WM_SETCURSOR:
            if (win32::messageOverlayProc(hwnd_, message, wParam, lParam)) return TRUE;
            break;
        default: break;
    }
    if (const auto it = handlers_.find(message); it != handlers_.end() && it->second) {
        // Returning a value here also skips the built-in case. A handler for WM_DESTROY,
        // WM_NCDESTROY or WM_SIZE should return std::nullopt so that the bookkeeping below still
        // runs.
        if (const std::optional<LRESULT> result = it->second(hwnd_, message, wParam, lParam)) return *result;
    }
    switch (message) {
        case WM_PAINT: return onPaint();
        case WM_ERASEBKGND: return 1;
        case WM_NCCALCSIZE: return onNcCalcSize(wParam, lParam);
        case WM_NCHITTEST: return onNcHitTest(wParam, lParam);
        // The default action of a double click on the caption would maximize the window.
        case WM_NCLBUTTONDBLCLK: return 0;
        case WM_SYSCOMMAND:
            // Windows uses the low four bits of the command itself, so they are masked off: 0xF062
            // still compares equal to SC_CLOSE, 0xF060. The request goes on as WM_CLOSE, where a
            // registered handler can decide about it.
            if ((wParam & 0xFFF0) == SC_CLOSE) {
                ::SendMessageW(hwnd_, WM_CLOSE, 0, 0);
                return 0;
            }
            if ((wParam & 0xFFF0) == SC_MAXIMIZE) return 0;
            break;
        case WM_GETMINMAXINFO: return onGetMinMaxInfo(lParam);
        case WM_SIZE: return onSize(wParam, lParam);
        case WM_MOUSEMOVE: return onMouseMove(wParam, lParam);
        case WM_MOUSELEAVE:
            // Leave tracking works once per request, so the next mouse move has to ask again.
            trackingLeave_ = false;
            hideTooltip();
            if (hover_ != shell::MainWindowHit::None) {
                hover_ = shell::MainWindowHit::None;
                invalidate();
            }
            break;
        case WM_SETCURSOR:
            if (LOWORD(lParam) == HTCLIENT && wantsHandCursor()) {
                ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
                // TRUE stops the default handling, which would put the class arrow back.
                return TRUE;
            }
            break;
        case WM_LBUTTONDOWN: return onLButtonDown(wParam, lParam);
        case WM_LBUTTONUP: return onLButtonUp(wParam, lParam);
        case WM_DPICHANGED:
            if (lParam != 0) {
                // Windows suggests a rectangle for the new DPI; taking it keeps the window at the
                // same visible size on the other monitor.
                const RECT* r = reinterpret_cast<const RECT*>(lParam);
                ::SetWindowPos(hwnd_, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                               SWP_NOZORDER | SWP_NOACTIVATE);
            }
            invalidate();
            return 0;
        case WM_SHOWWINDOW:
            if (wParam) {
                // The message comes before the window appears, so the height is already right when
                // it is first seen.
                relayout();
            } else {
                hideTooltip();
                releaseWhileHidden();
            }
            break;
        case WM_DESTROY:
            hideTooltip();
            // Must happen while hwnd_ is still valid, because the registration is found by the
            // handle.
            win32::unregisterOverlayHost(hwnd_);
            break;
        // The last message a window gets. The user data is cleared first so that nothing can reach
        // this object through the old handle.
        case WM_NCDESTROY:
            ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
            hwnd_ = nullptr;
            tooltip_ = nullptr;  // owned by the window, destroyed with it
            // Returns at once, because the shared DefWindowProcW call below would use the handle
            // that was just cleared.
            return 0;
        default: break;
    }
    return ::DefWindowProcW(hwnd_, message, wParam, lParam);
}

bool MainWindow::wantsHandCursor() const {
    // While an overlay is open, links under it cannot be clicked and must not look as if they
    // could.
    if (win32::overlayActive(hwnd_)) return false;
    const win32::DipPoint p = win32::cursorPointDip(hwnd_);
    return shell::mainWindowWantsHandCursor(model_.layout, painted_, p.x, p.y);
}

// BeginPaint and EndPaint stand outside the renderer's check, so the area is marked as painted
// even when drawing cannot start; otherwise WM_PAINT would come again without end.
LRESULT MainWindow::onPaint() {
    PAINTSTRUCT ps{};
    ::BeginPaint(hwnd_, &ps);
    if (renderer_.beginDraw()) {
        shell::MainWindowPaintInput input = shell::paintInputFromModel(model_);
        input.lightTheme = lightTheme;
        input.backdropApplied = backdropApplied;
        // Room for 256 characters and the closing zero; a longer title is cut.
        wchar_t title[257] = {};
        const int n = ::GetWindowTextW(hwnd_, title, 257);
        input.title.assign(reinterpret_cast<const char16_t*>(title), static_cast<std::size_t>(std::max(n, 0)));
        input.nowSeconds =
            std::chrono::duration_cast<std::chrono::seconds>(model_.effects().clock().now().time_since_epoch()).count();
        input.hover = hover_;
        input.minimisePressed = minimisePressed_;
        // Runs after the window's own fields are set, so a decorator sees them and may change
        // them.
        if (paintDecorator) paintDecorator(input);
        shell::paintMainWindow(renderer_, input, &model_.overlay, painted_);
        // From here on, mouse hits are tested against exactly the layout that was drawn.
        model_.layout = painted_.layout;
        renderer_.endDraw();  // a lost device is recreated by the next paint
    }
    ::EndPaint(hwnd_, &ps);
    // A recovery card or a message box that had to scroll grows the window (once: it then
    // fits, or the work area holds the window where it is).
    if (painted_.recoveryCardMaxScroll > 0.5f || model_.overlay.maxScroll > 0.5f) relayout();
    return 0;
}

LRESULT MainWindow::onNcCalcSize(WPARAM wParam, LPARAM lParam) {
    // With a zero wParam, lParam points to a single RECT and not to NCCALCSIZE_PARAMS, so the cast
    // below would be wrong.
    if (!wParam) return ::DefWindowProcW(hwnd_, WM_NCCALCSIZE, wParam, lParam);
    auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
    // DefWindowProcW takes the caption and frame off this rectangle, so the proposed one is saved
    // and put back afterwards.
    const RECT proposed = params->rgrc[0];
    ::DefWindowProcW(hwnd_, WM_NCCALCSIZE, wParam, lParam);
    params->rgrc[0] = proposed;  // the client area is the whole window
    return 0;
}

// The native caption takes no space, so this tells Windows which part of the panel acts as one.
// HTCAPTION lets Windows move the window by itself.
LRESULT MainWindow::onNcHitTest(WPARAM wParam, LPARAM lParam) {
    const LRESULT result = ::DefWindowProcW(hwnd_, WM_NCHITTEST, wParam, lParam);
    // Screen coordinates are negative on a monitor left of or above the primary one, so the macros
    // that keep the sign are needed.
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ::ScreenToClient(hwnd_, &p);
    const float scale = win32::windowDpiScale(hwnd_);
    const float x = static_cast<float>(p.x) / scale, y = static_cast<float>(p.y) / scale;
    // Tested before the caption, so that presses arrive as ordinary client clicks in
    // onLButtonDown.
    if (hitAt(x, y) == shell::MainWindowHit::MinimizeButton) return HTCLIENT;
    if (isInCaptionDragArea(model_.layout, x, y)) return HTCAPTION;
    return result;
}

// Windows asks this when the size is about to change; basing the limit on the needed height guards
// the content against being cut off.
LRESULT MainWindow::onGetMinMaxInfo(LPARAM lParam) {
    const shell::PixelPoint min = shell::mainWindowMinTrackSize(win32::windowDpiScale(hwnd_), neededHeightDip());
    auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
    info->ptMinTrackSize = {min.x, min.y};
    return 0;
}

LRESULT MainWindow::onSize(WPARAM wParam, LPARAM lParam) {
    renderer_.resize(LOWORD(lParam), HIWORD(lParam));
    if (wParam == SIZE_MINIMIZED) {
        hideTooltip();
        releaseWhileHidden();
        // Stops before the layout is computed, because a minimized window reports no useful client
        // size.
        return 0;
    }
    const float scale = win32::windowDpiScale(hwnd_);
    if (scale > 0) {
        shell::MainWindowPaintInput input = shell::paintInputFromModel(model_);
        if (paintDecorator) paintDecorator(input);
        // Updated at once so that hits before the next paint already match the new size. A client
        // width of 840 pixels at scale 1.5 is laid out as 560 DIPs.
        model_.layout =
            shell::computeMainWindowLayout(static_cast<float>(LOWORD(lParam)) / scale,
                                           shell::mainWindowLayoutInput(input), model_.language(), &renderer_);
    }
    invalidate();
    return 0;
}

LRESULT MainWindow::onMouseMove(WPARAM wParam, LPARAM lParam) {
    if (!trackingLeave_) {
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof(track);
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = hwnd_;
        // Stays false when the request fails, so the next move tries again.
        trackingLeave_ = ::TrackMouseEvent(&track) != FALSE;
    }
    const win32::DipPoint p = win32::clientPointDip(hwnd_, lParam);
    updateTooltip(p.x, p.y);
    updateHover(p.x, p.y);
    return ::DefWindowProcW(hwnd_, WM_MOUSEMOVE, wParam, lParam);
}

LRESULT MainWindow::onLButtonDown(WPARAM wParam, LPARAM lParam) {
    const win32::DipPoint p = win32::clientPointDip(hwnd_, lParam);
    if (hitAt(p.x, p.y) == shell::MainWindowHit::MinimizeButton) {
        // onPaint draws the pressed look from this flag. The capture below brings the release to
        // this window even when the mouse has left it.
        minimisePressed_ = true;
        ::SetCapture(hwnd_);
        invalidate();
        return 0;
    }
    return ::DefWindowProcW(hwnd_, WM_LBUTTONDOWN, wParam, lParam);
}

LRESULT MainWindow::onLButtonUp(WPARAM, LPARAM lParam) {
    // Kept because the flag is cleared next, and a repaint is needed only if the pressed look was
    // showing.
    const bool wasPressed = minimisePressed_;
    minimisePressed_ = false;
    if (::GetCapture() == hwnd_) ::ReleaseCapture();
    if (wasPressed) invalidate();
    // The release point decides what a click hits, not the point where the button went down.
    const win32::DipPoint p = win32::clientPointDip(hwnd_, lParam);
    hideTooltip();
    if (hitAt(p.x, p.y) == shell::MainWindowHit::MinimizeButton) {
        ::ShowWindow(hwnd_, SW_MINIMIZE);
        return 0;
    }
    // Other clicks go to whoever set clickHandler, with the position in DIPs; without a handler
    // they have no effect.
    if (clickHandler) clickHandler(p.x, p.y);
    return 0;
}

}  // namespace zlv::gui
