#pragma once
// What the settings window draws with: the per-window Direct2D renderer
// behind the portable canvas. A renderer that fails to initialise leaves a
// window that still works and closes; it just draws nothing.

#include <windows.h>

#include <memory>

#include "ui/canvas.h"

namespace zlv::win32 {
class D2dWindowRenderer;
}

namespace zlv::settingsgui {

class SettingsWindowRenderer {
public:
    virtual ~SettingsWindowRenderer() = default;
    // False when Direct2D or DirectWrite cannot be set up for the window.
    virtual bool initialise(HWND window) = 0;
    virtual void resize(UINT widthPx, UINT heightPx) = 0;
    // The canvas of one frame, or null when the frame must be skipped.
    virtual ui::Canvas* beginFrame() = 0;
    virtual void endFrame() = 0;
    // DirectWrite measurement, or null before initialisation.
    virtual const ui::TextMeasurer* measurer() const = 0;
    // The Direct2D renderer behind it (the message-box overlay draws with
    // it), or null.
    virtual win32::D2dWindowRenderer* d2d() { return nullptr; }
};

std::unique_ptr<SettingsWindowRenderer> makeSettingsWindowRenderer();

// Test seam: the renderers of windows opened from now on come from `factory`
// (null restores the real one).
using SettingsRendererFactory = std::unique_ptr<SettingsWindowRenderer> (*)();
void setSettingsRendererFactoryForTests(SettingsRendererFactory factory);
// A renderer whose initialisation fails, for that seam.
std::unique_ptr<SettingsWindowRenderer> makeFailingSettingsRenderer();

}  // namespace zlv::settingsgui
