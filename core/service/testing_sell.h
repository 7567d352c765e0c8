#pragma once
// The testing sale of the settings window's Testing page: one real item on
// the tested register. It opens a receipt when none is open and registers
// the item; it never pays, closes or cancels. The worker side reads the
// identity and the receipt state, plans and runs the sale and reads the
// receipt again; an effect that is not proven is never reported as success.

#include <optional>
#include <string_view>

#include "core/bridge/queued_command.h"
#include "core/config/app_config.h"
#include "ui/check_message.h"

namespace zlv::app {

// The connection settings of the last successful connection test.
struct TestedDeviceSettings {
    core::AppConfig settings;
    bool tested = false;

    // The eleven endpoint fields equal, byte for byte.
    bool sameEndpoint(const core::AppConfig& other) const;
    bool coversSettings(const core::AppConfig& other) const { return tested && sameEndpoint(other); }
};

// The edited settings with the saved folders, when the test covers them.
std::optional<core::AppConfig> testingSettingsForEndpoint(const TestedDeviceSettings& tested,
                                                          const core::AppConfig& current, const core::AppConfig& saved);

inline constexpr const char* kTestingSellLabel = "testing-sell";

// On the bridge worker; runs against the request's settings.
QueuedDeviceCommandOutcome runTestingSell(const QueuedTestingSellRequest& request, bool processingStopped);

ui::SettingsCheckMessage testingSellResultTexts(const TestingSellResult& result, std::string_view language);

}  // namespace zlv::app
