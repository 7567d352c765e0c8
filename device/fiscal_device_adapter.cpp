/*
 * Turns the configured manufacturer and connection type into a description, a readiness verdict
 * and a connection test result. The factory at the end picks the adapter, which holds its own copy
 * of the configuration, so later changes to the caller's config do not reach it. The answers are
 * worked out from that copy alone, with no device traffic, and the calls can come in any order.
 */
#include "device/fiscal_device_adapter.h"

namespace zlv::device {
namespace {

// The one test of a usable link; describe(), status() and testConnection() of the DATECS adapter
// all rest on it, so they agree on what counts as disabled.
bool isRealConnection(datecs::DatecsTransportConnectionType kind) {
    return kind == datecs::DatecsTransportConnectionType::COM || kind == datecs::DatecsTransportConnectionType::TCP;
}

}  // namespace

std::string deviceAdapterStatusName(std::int32_t code) {
    // Takes a plain integer so that values outside the enum get a name too: 3, 7 and -1 all give
    // "ConfigError".
    switch (code) {
        case 0: return "Ready";
        case 1: return "Disabled";
        case 2: return "NotImplemented";
        default: return "ConfigError";
    }
}

datecs::DatecsTransportConnectionType adapterConnectionKindOf(datecs::DatecsTransportConnectionType kind) {
    return isRealConnection(kind) ? kind : datecs::DatecsTransportConnectionType::Disabled;
}

DeviceAdapterStatus DatecsDeviceAdapter::describe() const {
    DeviceAdapterStatus s;
    s.manufacturer = FiscalDeviceManufacturer::DATECS;
    s.model = config_.deviceModel;
    s.profile = config_.deviceProfile;
    s.connection = adapterConnectionKind();
    s.status = s.connection != datecs::DatecsTransportConnectionType::Disabled ? DeviceAdapterStatusCode::Ready
                                                                               : DeviceAdapterStatusCode::Disabled;
    s.description = "DATECS fiscal device adapter foundation";
    return s;
}

DeviceAdapterCheckResult DatecsDeviceAdapter::status() const {
    if (isRealConnection(config_.connectionType)) {
        return {DeviceAdapterStatusCode::Ready,
                "DATECS adapter configuration is ready; this tool reads the configuration only (--datecs-real-status "
                "talks to the register)",
                {}};
    }
    return {DeviceAdapterStatusCode::Disabled, "DATECS adapter configured but connection is disabled", {}};
}

DeviceAdapterCheckResult DatecsDeviceAdapter::testConnection() {
    if (isRealConnection(config_.connectionType)) {
        // A COM or TCP setting ends here as well, so this code says nothing about whether the link
        // works.
        return {DeviceAdapterStatusCode::NotImplemented,
                "This tool opens no connection; --datecs-real-status <config-file> tests the link to the register",
                {}};
    }
    return {DeviceAdapterStatusCode::Disabled, "DATECS connection is disabled", {}};
}

DeviceAdapterStatus NotImplementedDeviceAdapter::describe() const {
    DeviceAdapterStatus s;
    s.manufacturer = manufacturer_;
    s.model = config_.deviceModel;
    s.profile = config_.deviceProfile;
    // May still be COM or TCP although the status below is NotImplemented, so readiness must be
    // read from the status.
    s.connection = adapterConnectionKind();
    s.status = DeviceAdapterStatusCode::NotImplemented;
    s.description = "Planned manufacturer adapter placeholder";
    return s;
}

DeviceAdapterCheckResult NotImplementedDeviceAdapter::status() const {
    return {DeviceAdapterStatusCode::NotImplemented, "Manufacturer is planned but not implemented yet", {}};
}

std::unique_ptr<FiscalDeviceAdapter> makeFiscalDeviceAdapter(const core::AppConfig& config) {
    const std::string& maker = config.deviceManufacturer;
    if (maker == "DATECS") return std::make_unique<DatecsDeviceAdapter>(config);
    // Stays Unknown when neither comparison below matches: "tremol" in lower case gives an Unknown
    // placeholder, not an error or a null pointer.
    FiscalDeviceManufacturer m = FiscalDeviceManufacturer::Unknown;
    if (maker == "Tremol") m = FiscalDeviceManufacturer::Tremol;
    if (maker == "Other") m = FiscalDeviceManufacturer::Other;
    return std::make_unique<NotImplementedDeviceAdapter>(config, m);
}

}  // namespace zlv::device
