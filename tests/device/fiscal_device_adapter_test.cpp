// The device-maker layer: which adapter a manufacturer text gets, and what
// each adapter says for each connection type.

#include <gtest/gtest.h>

#include "device/fiscal_device_adapter.h"

namespace {

namespace dv = zlv::device;
using Code = dv::DeviceAdapterStatusCode;
using Kind = dv::datecs::DatecsTransportConnectionType;

// Builds a configuration from the texts a settings file would hold. The known flag is checked so
// that a mistyped connection in the table fails here instead of passing as some fallback kind. It
// is EXPECT and not ASSERT because ASSERT cannot be used in a function that returns a value.
zlv::core::AppConfig configFor(const std::string& maker, const std::string& connection) {
    zlv::core::AppConfig c;
    c.deviceManufacturer = maker;
    bool known = false;
    c.connectionType = dv::datecs::parseConnectionKind(connection, known);
    EXPECT_TRUE(known) << connection;
    c.deviceModel = "DP-25";
    c.deviceProfile = "shop";
    return c;
}

// The manufacturer is decided before the connection: a maker without an implementation answers
// NotImplemented even when the connection is Disabled, as the Other row shows. Only DATECS
// distinguishes Ready from Disabled.
TEST(FiscalDeviceAdapter, AdapterPerManufacturerAndConnection) {
    struct Case {
        const char* maker;
        const char* connection;
        dv::FiscalDeviceManufacturer manufacturer;
        Kind kind;
        // The code from describe() and the one from status() are held apart because they come from
        // separate calls, though they agree in each row. The code from testConnection() differs
        // for a ready DATECS adapter, which reports NotImplemented.
        Code describedStatus;
        Code status;
        const char* statusMessage;
        Code test;
        const char* testMessage;
    };
    // The adapter layer describes the configuration; the register tools talk
    // to the register, and its texts say which.
    const char* kReady =
        "DATECS adapter configuration is ready; this tool reads the configuration only (--datecs-real-status talks "
        "to the register)";
    const char* kTestElsewhere =
        "This tool opens no connection; --datecs-real-status <config-file> tests the link to the register";
    // Maker names are matched by exact case, so "datecs" becomes Unknown. An unknown maker still
    // gets an adapter, and its connection kind is reported as configured.
    const Case cases[] = {
        {"DATECS", "COM", dv::FiscalDeviceManufacturer::DATECS, Kind::COM, Code::Ready, Code::Ready, kReady,
         Code::NotImplemented, kTestElsewhere},
        {"DATECS", "TCP", dv::FiscalDeviceManufacturer::DATECS, Kind::TCP, Code::Ready, Code::Ready, kReady,
         Code::NotImplemented, kTestElsewhere},
        {"DATECS", "Disabled", dv::FiscalDeviceManufacturer::DATECS, Kind::Disabled, Code::Disabled, Code::Disabled,
         "DATECS adapter configured but connection is disabled", Code::Disabled, "DATECS connection is disabled"},
        // A kind the adapters do not drive is no connection.
        {"DATECS", "BLE", dv::FiscalDeviceManufacturer::DATECS, Kind::Disabled, Code::Disabled, Code::Disabled,
         "DATECS adapter configured but connection is disabled", Code::Disabled, "DATECS connection is disabled"},
        {"datecs", "COM", dv::FiscalDeviceManufacturer::Unknown, Kind::COM, Code::NotImplemented, Code::NotImplemented,
         "Manufacturer is planned but not implemented yet", Code::NotImplemented,
         "Manufacturer is planned but not implemented yet"},
        {"Tremol", "TCP", dv::FiscalDeviceManufacturer::Tremol, Kind::TCP, Code::NotImplemented, Code::NotImplemented,
         "Manufacturer is planned but not implemented yet", Code::NotImplemented,
         "Manufacturer is planned but not implemented yet"},
        {"Other", "Disabled", dv::FiscalDeviceManufacturer::Other, Kind::Disabled, Code::NotImplemented,
         Code::NotImplemented, "Manufacturer is planned but not implemented yet", Code::NotImplemented,
         "Manufacturer is planned but not implemented yet"},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since the rows share the same checks.
        SCOPED_TRACE(std::string(c.maker) + "/" + c.connection);
        const auto adapter = dv::makeFiscalDeviceAdapter(configFor(c.maker, c.connection));
        const dv::DeviceAdapterStatus d = adapter->describe();
        EXPECT_EQ(d.manufacturer, c.manufacturer);
        EXPECT_EQ(d.connection, c.kind);
        EXPECT_EQ(d.status, c.describedStatus);
        // Model and profile pass through unchanged, also for makers that are not implemented.
        EXPECT_EQ(d.model, "DP-25");
        EXPECT_EQ(d.profile, "shop");
        const dv::DeviceAdapterCheckResult s = adapter->status();
        EXPECT_EQ(s.code, c.status);
        EXPECT_EQ(s.message, c.statusMessage);
        EXPECT_TRUE(s.details.empty());
        const dv::DeviceAdapterCheckResult t = adapter->testConnection();
        EXPECT_EQ(t.code, c.test);
        EXPECT_EQ(t.message, c.testMessage);
    }
}

// The name is looked up from a plain integer, so values outside the enumeration can arrive. Both
// -1 and 42 give ConfigError, the same text as the valid code 3.
TEST(FiscalDeviceAdapter, StatusNames) {
    EXPECT_EQ(dv::deviceAdapterStatusName(0), "Ready");
    EXPECT_EQ(dv::deviceAdapterStatusName(1), "Disabled");
    EXPECT_EQ(dv::deviceAdapterStatusName(2), "NotImplemented");
    EXPECT_EQ(dv::deviceAdapterStatusName(3), "ConfigError");
    EXPECT_EQ(dv::deviceAdapterStatusName(-1), "ConfigError");
    EXPECT_EQ(dv::deviceAdapterStatusName(42), "ConfigError");
}

}  // namespace
