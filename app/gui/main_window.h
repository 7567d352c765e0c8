#pragma once
// The main window "ZelvaneMainWnd": frameless, with its own caption band
// and minimise button, painted from the shell model through the Direct2D
// renderer.
//
// This class owns the frame (non-client size and hit testing, the minimum
// track size, placement and growth), painting, the hover state, the
// minimise button, the tooltip and the message box overlay's share of the
// messages. Everything else reaches the window through two hooks:
//
//   - setMessageHandler(message, handler): the handler runs first for that
//     message (after the overlay has had its share of mouse and key
//     messages); returning a value ends the message with it, returning
//     std::nullopt lets the built-in handling (or DefWindowProc) follow.
//     Worker results (WM_APP+3 .. WM_APP+9), the tray callback (WM_APP+2),
//     WM_COMMAND, WM_TIMER, WM_CLOSE and the rest are added this way.
//   - paintDecorator: fills the parts of MainWindowPaintInput that the
//     shell model does not hold (in-progress flags, input folder, ...)
//     before every paint; clickHandler receives every click on the client
//     area (DIPs) that the window does not consume itself.
//
// GUI thread only.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include "app/win32/d2d_renderer.h"
#include "core/shell/main_window_paint.h"
#include "core/shell/window_placement.h"

namespace zlv::shell {
class ShellModel;
}  // namespace zlv::shell

namespace zlv::gui {

inline constexpr wchar_t kMainWindowClass[] = L"ZelvaneMainWnd";
// The tray icon's callback message (posted by the shell with the icon id).
inline constexpr UINT kTrayCallbackMessage = WM_APP + 2;

class MainWindow {
public:
    explicit MainWindow(shell::ShellModel& model);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Registers the class and creates the window, hidden, placed at the
    // bottom right of the taskbar's monitor (or at `savedPosition`). False
    // with `error` (Win32 error code and text) when it cannot be created.
    bool create(const std::u16string& title, std::optional<shell::PixelPoint> savedPosition, std::string& error);
    HWND hwnd() const { return hwnd_; }
    win32::D2dWindowRenderer& renderer() { return renderer_; }
    shell::ShellModel& model() { return model_; }
    // Whether D2dWindowRenderer::init succeeded at creation.
    bool rendererReady() const { return rendererReady_; }

    using MessageHandler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;
    void setMessageHandler(UINT message, MessageHandler handler);
    std::function<void(shell::MainWindowPaintInput&)> paintDecorator;
    std::function<void(float x, float y)> clickHandler;

    // Theme state, set by the theme code.
    bool lightTheme = true;
    bool backdropApplied = false;

    // What the last paint published (control rectangles and states).
    const shell::MainWindowPaintOutput& lastPaint() const { return painted_; }
    shell::MainWindowHit hoverCode() const { return hover_; }

    // Grows the window when its content needs more height (never shrinks).
    void relayout();
    // Whether the content fits the client height now (false while
    // minimised or without a window).
    bool layoutFits() const;
    // relayout, then resize the render target and repaint at once.
    void relayoutAndRepaintNow();
    // The height in DIPs the content needs at the layout width.
    float neededHeightDip() const;
    void invalidate();
    void hideTooltip();

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT onPaint();
    LRESULT onNcCalcSize(WPARAM wParam, LPARAM lParam);
    LRESULT onNcHitTest(WPARAM wParam, LPARAM lParam);
    LRESULT onGetMinMaxInfo(LPARAM lParam);
    LRESULT onSize(WPARAM wParam, LPARAM lParam);
    LRESULT onMouseMove(WPARAM wParam, LPARAM lParam);
    LRESULT onLButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT onLButtonUp(WPARAM wParam, LPARAM lParam);
    void updateHover(float x, float y);
    // The hand over the folder links, the indicator and the overlays' buttons.
    bool wantsHandCursor() const;
    void updateTooltip(float x, float y);
    void createTooltip();
    shell::MainWindowHit hitAt(float x, float y) const;
    // Hidden or minimised: gives up the render target until the next paint.
    void releaseWhileHidden();

    shell::ShellModel& model_;
    HWND hwnd_ = nullptr;
    HWND tooltip_ = nullptr;
    win32::D2dWindowRenderer renderer_;
    bool rendererReady_ = false;
    std::unordered_map<UINT, MessageHandler> handlers_;
    shell::MainWindowPaintOutput painted_;
    shell::MainWindowHit hover_ = shell::MainWindowHit::None;
    shell::MainWindowHit tooltipItem_ = shell::MainWindowHit::None;
    bool minimisePressed_ = false;
    bool trackingLeave_ = false;
};

}  // namespace zlv::gui
