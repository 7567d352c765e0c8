#pragma once
// What one open settings window owns (its user data points here), the Win32
// host the model talks to, and the places where the window's other parts
// plug in: extra message handlers, input routing in the modal loop and the
// message-box overlay.
//
// Adding a message handler: write a function with the SettingsMessageHandler
// signature in your own file and add one line for it to
// installSettingsMessageHandlers (settings_message_handlers.cpp). Handlers
// run in that order before the built-in handling; the first that returns a
// value ends the message. A handler of a message with a heap payload frees
// the payload on every path (see settings_messages.h).

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/settings_gui/settings_renderer.h"
#include "core/settings_window/painter.h"
#include "core/settings_window/settings_window_model.h"

namespace zlv::settingsgui {

// The print dialog, then the text in "Consolas" (fallback "Courier New").
bool printMonospace(HWND owner, std::u16string_view title, std::u16string_view text);

// Measures through DirectWrite once the renderer is up, by the estimates
// before.
class WindowMeasurer : public settingswin::SettingsTextMeasurer {
public:
    void use(const ui::TextMeasurer* measurer) {
        if (measurer) direct_.emplace(*measurer);
    }
    float textWidth(std::u16string_view t) const override { return active().textWidth(t); }
    float semiboldTextWidth(std::u16string_view t) const override { return active().semiboldTextWidth(t); }
    float wrappedTextHeight(std::u16string_view t, float w) const override { return active().wrappedTextHeight(t, w); }

private:
    const settingswin::SettingsTextMeasurer& active() const {
        return direct_ ? static_cast<const settingswin::SettingsTextMeasurer&>(*direct_) : estimating_;
    }
    settingswin::EstimatingSettingsTextMeasurer estimating_;
    std::optional<settingswin::CanvasSettingsTextMeasurer> direct_;
};

class Win32SettingsHost : public settingswin::SettingsWindowHost {
public:
    HWND window = nullptr;
    // Where a worker's exception is logged, on the GUI thread before its
    // completion runs (the window's log callback).
    std::function<void(std::string_view)> logLine;

    void invalidate() override;
    float clientWidthDip() const override;
    float clientHeightDip() const override;
    float dpiScale() const override;
    void startTimer(settingswin::SettingsTimer timer, std::chrono::milliseconds interval) override;
    void stopTimer(settingswin::SettingsTimer timer) override;
    std::optional<std::chrono::milliseconds> caretBlinkTime() const override;
    bool windowHasFocus() const override;
    void focusWindow() override;
    void captureMouse() override;
    void releaseMouse() override;
    std::int32_t showMessageBox(const ui::MessageBoxSpec& spec) override;
    void setClipboardText(std::u16string_view text) override;
    std::optional<std::u16string> clipboardText() override;
    std::optional<std::string> browseForFolder(std::u16string_view title, std::string_view initialFolder) override;
    std::optional<std::filesystem::path> chooseSaveFile(std::u16string_view title,
                                                        std::u16string_view defaultName) override;
    bool printText(std::u16string_view title, std::u16string_view text) override;
    void placeImeWindow(float xDip, float yDip) override;
    void setWindowTitle(std::u16string_view title) override;
    settingswin::FrameThemeResult applyFrameTheme(bool dark) override;
    std::optional<std::uint32_t> appsUseLightTheme() const override;
    void destroyWindow() override;
    bool runWorker(std::function<void()> work, std::function<void()> done) override;
    const core::Clock& clock() const override;
    // The text field edit menu (settings_input_glue.cpp).
    std::int32_t showPopupMenu(const std::vector<PopupMenuItem>& items, std::optional<ui::PointF> atDip) override;
};

struct SettingsWindowContext {
    HWND owner = nullptr;
    Win32SettingsHost host;
    WindowMeasurer measurer;
    settingswin::SettingsWindowModel model{host, measurer};
    std::unique_ptr<SettingsWindowRenderer> renderer = makeSettingsWindowRenderer();
    bool rendererReady = false;
    bool trackingMouse = false;
};

using SettingsMessageHandler = std::optional<LRESULT> (*)(SettingsWindowContext& context, HWND window, UINT message,
                                                          WPARAM wParam, LPARAM lParam);
// A message of the modal loop taken before dialog navigation (keyboard and
// IME routing to the focused field); true when it was handled.
using SettingsInputRouter = bool (*)(SettingsWindowContext& context, HWND window, const MSG& msg);

struct SettingsWindowExtensions {
    std::vector<SettingsMessageHandler> messageHandlers;
    std::vector<SettingsInputRouter> inputRouters;
};
// Filled once, on first use, by installSettingsMessageHandlers.
const SettingsWindowExtensions& settingsWindowExtensions();
void installSettingsMessageHandlers(SettingsWindowExtensions& extensions);
// Keys, characters, IME, mouse and wheel (settings_input_glue.cpp).
void installSettingsInputHandlers(SettingsWindowExtensions& extensions);

std::optional<LRESULT> dispatchSettingsMessage(SettingsWindowContext& context, HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam);
bool routeSettingsInput(SettingsWindowContext& context, HWND window, const MSG& msg);

// The message-box overlay of the window (the shared message-box host).
void registerSettingsOverlay(SettingsWindowContext& context, HWND window);
void unregisterSettingsOverlay(SettingsWindowContext& context, HWND window);
// While a box is shown, the window's mouse, key and cursor messages go to it
// first; true when it took the message.
bool overlayTakesMessage(SettingsWindowContext& context, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A box in the window (overlay when registered, else the system box).
std::int32_t showSettingsBox(HWND window, const ui::MessageBoxSpec& spec);
void paintSettingsOverlay(SettingsWindowContext& context, ui::Canvas& canvas);

}  // namespace zlv::settingsgui
