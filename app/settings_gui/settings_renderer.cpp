// The renderer of the settings window: the shared Direct2D renderer.
#include "app/settings_gui/settings_renderer.h"

#include "app/win32/d2d_renderer.h"

namespace zlv::settingsgui {
namespace {

// The shared renderer is itself both the canvas and the text measurer, so the pointers handed out
// here stay valid only as long as this object.
class D2dSettingsRenderer final : public SettingsWindowRenderer {
public:
    bool initialise(HWND window) override { return renderer_.init(window); }
    void resize(UINT w, UINT h) override { renderer_.resize(w, h); }
    // A failed beginDraw gives null; the caller must then leave out endFrame as well, as paint()
    // of the settings window does.
    ui::Canvas* beginFrame() override { return renderer_.beginDraw() ? &renderer_ : nullptr; }
    void endFrame() override { renderer_.endDraw(); }
    const ui::TextMeasurer* measurer() const override { return renderer_.hasFactories() ? &renderer_ : nullptr; }
    win32::D2dWindowRenderer* d2d() override { return &renderer_; }

private:
    win32::D2dWindowRenderer renderer_;
};

// Keeps the base class's d2d(), so there is no Direct2D renderer behind it either.
class FailingRenderer final : public SettingsWindowRenderer {
public:
    bool initialise(HWND) override { return false; }
    void resize(UINT, UINT) override {}
    ui::Canvas* beginFrame() override { return nullptr; }
    void endFrame() override {}
    const ui::TextMeasurer* measurer() const override { return nullptr; }
};

// Null selects the Direct2D renderer. A change affects later calls of makeSettingsWindowRenderer,
// not a renderer already made.
SettingsRendererFactory g_factory = nullptr;

}  // namespace

std::unique_ptr<SettingsWindowRenderer> makeSettingsWindowRenderer() {
    return g_factory ? g_factory() : std::make_unique<D2dSettingsRenderer>();
}

void setSettingsRendererFactoryForTests(SettingsRendererFactory factory) { g_factory = factory; }

std::unique_ptr<SettingsWindowRenderer> makeFailingSettingsRenderer() { return std::make_unique<FailingRenderer>(); }

}  // namespace zlv::settingsgui
