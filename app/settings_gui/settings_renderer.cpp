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

}  // namespace

std::unique_ptr<SettingsWindowRenderer> makeSettingsWindowRenderer() { return std::make_unique<NoRenderer>(); }

}  // namespace zlv::settingsgui
