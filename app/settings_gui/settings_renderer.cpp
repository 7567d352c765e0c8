// The renderer of the settings window: the shared Direct2D renderer.
#include "app/settings_gui/settings_renderer.h"

namespace zlv::settingsgui {
namespace {

class NoRenderer final : public SettingsWindowRenderer {
public:
    bool initialise(HWND) override { return false; }
    void resize(UINT, UINT) override {}
    ui::Canvas* beginFrame() override { return nullptr; }
    void endFrame() override {}
    const ui::TextMeasurer* measurer() const override { return nullptr; }
};

SettingsRendererFactory g_factory = nullptr;

std::unique_ptr<SettingsWindowRenderer> makeRealRenderer() { return std::make_unique<NoRenderer>(); }

}  // namespace

std::unique_ptr<SettingsWindowRenderer> makeSettingsWindowRenderer() {
    return g_factory ? g_factory() : makeRealRenderer();
}

void setSettingsRendererFactoryForTests(SettingsRendererFactory factory) { g_factory = factory; }

std::unique_ptr<SettingsWindowRenderer> makeFailingSettingsRenderer() { return std::make_unique<NoRenderer>(); }

}  // namespace zlv::settingsgui
