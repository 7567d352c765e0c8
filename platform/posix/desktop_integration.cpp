/*
 * Stands in for the desktop features on systems without them: autostart reads as off and cannot be
 * enabled, and the personalize flag is true for every name.
 */
#include "platform/desktop_integration.h"

namespace zlv::platform {

namespace {

class UnavailableAutostartAdapter final : public IWindowsAutostartAdapter {
public:
    bool isEnabled() override { return false; }
    bool enable(std::u16string_view, std::string& error) override {
        error = "autostart is not available on this system";
        return false;
    }
    bool disable(std::string& error) override {
        // Autostart is already off, so disabling succeeds.
        error.clear();
        return true;
    }
};

}  // namespace

std::unique_ptr<IWindowsAutostartAdapter> makeWindowsAutostartAdapter() {
    return std::make_unique<UnavailableAutostartAdapter>();
}

bool readPersonalizeFlag(std::u16string_view) { return true; }

}  // namespace zlv::platform
