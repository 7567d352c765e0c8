#pragma once
// The device-maker layer: what the configured fiscal device is, whether its
// configuration is ready, and a connection test. Only DATECS has an adapter
// of its own; every other manufacturer gets a placeholder. Job processing
// never goes through this layer (it uses the single exchange, the identity
// read and the plan executor); the command-line tools describe and test
// the configuration with it.

#include <cstdint>
#include <memory>
#include <string>

#include "core/config/app_config.h"
#include "core/config/device_link_names.h"

namespace zlv::device {

// Integers with fixed values; any value outside the table is "ConfigError".
enum class DeviceAdapterStatusCode : std::int32_t { Ready = 0, Disabled = 1, NotImplemented = 2, ConfigError = 3 };
enum class FiscalDeviceManufacturer : std::int32_t { DATECS = 0, Tremol = 1, Other = 2, Unknown = 3 };

// "Ready", "Disabled", "NotImplemented"; "ConfigError" for any other value.
std::string deviceAdapterStatusName(std::int32_t code);
inline std::string deviceAdapterStatusName(DeviceAdapterStatusCode code) {
    return deviceAdapterStatusName(static_cast<std::int32_t>(code));
}

// COM and TCP as they are; every other kind Disabled.
datecs::DatecsTransportConnectionType adapterConnectionKindOf(datecs::DatecsTransportConnectionType kind);

struct DeviceAdapterStatus {
    FiscalDeviceManufacturer manufacturer = FiscalDeviceManufacturer::Unknown;
    std::string model;
    std::string profile;
    datecs::DatecsTransportConnectionType connection = datecs::DatecsTransportConnectionType::Disabled;
    DeviceAdapterStatusCode status = DeviceAdapterStatusCode::Disabled;
    std::string description;
};

struct DeviceAdapterCheckResult {
    DeviceAdapterStatusCode code = DeviceAdapterStatusCode::ConfigError;
    std::string message;
    std::string details;  // the adapters leave it empty
};

class FiscalDeviceAdapter {
public:
    virtual ~FiscalDeviceAdapter() = default;
    virtual DeviceAdapterStatus describe() const = 0;
    virtual DeviceAdapterCheckResult status() const = 0;
    virtual DeviceAdapterCheckResult testConnection() = 0;
};

class DatecsDeviceAdapter final : public FiscalDeviceAdapter {
public:
    explicit DatecsDeviceAdapter(core::AppConfig config) : config_(std::move(config)) {}
    DeviceAdapterStatus describe() const override;
    DeviceAdapterCheckResult status() const override;
    DeviceAdapterCheckResult testConnection() override;
    datecs::DatecsTransportConnectionType adapterConnectionKind() const {
        return adapterConnectionKindOf(config_.connectionType);
    }

private:
    core::AppConfig config_;
};

// A manufacturer that is planned but has no adapter yet.
class NotImplementedDeviceAdapter final : public FiscalDeviceAdapter {
public:
    NotImplementedDeviceAdapter(core::AppConfig config, FiscalDeviceManufacturer manufacturer)
        : config_(std::move(config)), manufacturer_(manufacturer) {}
    DeviceAdapterStatus describe() const override;
    DeviceAdapterCheckResult status() const override;
    DeviceAdapterCheckResult testConnection() override { return status(); }
    datecs::DatecsTransportConnectionType adapterConnectionKind() const {
        return adapterConnectionKindOf(config_.connectionType);
    }

private:
    core::AppConfig config_;
    FiscalDeviceManufacturer manufacturer_;
};

// deviceManufacturer, compared exactly: "DATECS" gives the DATECS adapter;
// "Tremol", "Other" and any other text a placeholder (manufacturer 1, 2, 3).
std::unique_ptr<FiscalDeviceAdapter> makeFiscalDeviceAdapter(const core::AppConfig& config);

}  // namespace zlv::device
