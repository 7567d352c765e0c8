/*
 * Checks the text readers and name tables behind the print column setting and the DATECS link
 * settings. The tests walk tables of inputs and look at the success flag as well as the value,
 * because a fallback value can equal a valid one. Connection types are checked in both directions,
 * from number to name and back. The last test reuses one warning string across its calls, so each
 * call has to replace what the one before left there.
 */
#include <gtest/gtest.h>

#include "core/config/device_link_names.h"
#include "core/config/print_columns.h"

namespace zlv {
namespace {

TEST(PrintColumns, RangeAndSyntax) {
    struct Case {
        const char* text;
        bool valid;
        std::int32_t columns;
    };
    // Both limits, 20 and 80, are included. Refused text gives 42 columns, the same number "+42"
    // gives, so only the valid flag tells a fallback from a real setting. "048" is read as decimal
    // 48, not as octal.
    const Case cases[] = {
        {"20", true, 20},
        {"80", true, 80},
        {"+42", true, 42},
        {"048", true, 48},
        {"19", false, 42},
        {"81", false, 42},
        {"-42", false, 42},
        {" 42", false, 42},
        {"42 ", false, 42},
        {"", false, 42},
        {"+", false, 42},
        {"4x", false, 42},
        {"4294967338", false, 42},  // 2^32 + 42 must not wrap to 42
        {"99999999999999999999", false, 42},
    };
    for (const Case& c : cases) {
        const core::PrintColumnsParse r = core::parsePrintColumnsText(c.text);
        EXPECT_EQ(r.valid, c.valid) << c.text;
        EXPECT_EQ(r.columns, c.columns) << c.text;
    }
}

TEST(WholeInt, SignDigitsAnd32BitLimits) {
    struct Case {
        const char* text;
        bool ok;
        std::int32_t value;
    };
    // The lowest value is written as -2147483647 - 1 because 2147483648 alone does not fit a
    // 32-bit int, and C++ applies the minus only after reading the literal.
    const Case cases[] = {
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"+0", true, 0},
        {"-0", true, 0},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"1 ", false, 0},
        {"0x10", false, 0},
    };
    for (const Case& c : cases) {
        // 7 is not among the expected values, so finding it afterwards shows that refused text
        // leaves the output untouched.
        std::int32_t value = 7;
        EXPECT_EQ(core::parseWholeInt(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 7) << c.text;
    }
}

TEST(DeviceLinkNames, ProtocolVariants) {
    using namespace device::datecs;
    EXPECT_TRUE(isV1ProtocolVariant("v1"));
    EXPECT_FALSE(isV1ProtocolVariant(" V1"));
    EXPECT_FALSE(isV1ProtocolVariant(""));
    for (const char* yes : {"ExperimentalSimplified", "experimental_SIMPLIFIED", "simplified"}) {
        EXPECT_TRUE(isSimplifiedProtocolVariant(yes)) << yes;
    }
    for (const char* no : {"", "Simplified ", "V1", "Experimental"})
        EXPECT_FALSE(isSimplifiedProtocolVariant(no)) << no;
}

TEST(DeviceLinkNames, ConnectionTypeAndStatusNames) {
    using namespace device::datecs;
    using Kind = DatecsTransportConnectionType;
    const char* types[] = {"Disabled", "Fake", "COM", "TCP", "BLE"};
    // The position in the array stands for the enum's number, so both must keep the same order: 2
    // has to give "COM".
    for (std::int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(datecsConnectionTypeName(static_cast<Kind>(i)), types[i]);
        // Each name reads back as its kind.
        bool ok = false;
        EXPECT_EQ(parseConnectionKind(types[i], ok), static_cast<Kind>(i));
        EXPECT_TRUE(ok) << types[i];
    }
    EXPECT_EQ(datecsConnectionTypeName(static_cast<Kind>(-1)), "Disabled");
    EXPECT_EQ(datecsConnectionTypeName(static_cast<Kind>(5)), "Disabled");
    for (const char* bad : {"com", "Tcp", " COM", "", "Bluetooth"}) {
        // Starts as true so that a refusal which does not clear the flag is noticed. The returned
        // Disabled cannot signal failure by itself, as "Disabled" is also valid text.
        bool ok = true;
        EXPECT_EQ(parseConnectionKind(bad, ok), Kind::Disabled);
        EXPECT_FALSE(ok) << bad;
    }

    using Status = DatecsTransportStatus;
    const char* statuses[] = {"Success", "Disabled", "Timeout", "TransportError", "NotImplemented", "ProtocolError"};
    for (std::int32_t i = 0; i < 6; ++i) EXPECT_EQ(datecsTransportStatusName(static_cast<Status>(i)), statuses[i]);
    // Numbers just outside 0 to 5 must read as an error and not as "Success".
    EXPECT_EQ(datecsTransportStatusName(static_cast<Status>(-1)), "TransportError");
    EXPECT_EQ(datecsTransportStatusName(static_cast<Status>(6)), "TransportError");
}

TEST(DeviceLinkNames, SerialSetupMode) {
    using namespace device::datecs;
    SerialSetupMode mode{};
    // An accepted call must clear old text too, or a caller would show a warning that belongs to
    // an earlier value.
    std::string warning = "stale";
    EXPECT_TRUE(parseSerialSetupMode("", mode, warning));
    EXPECT_EQ(warning, "");
    EXPECT_TRUE(parseSerialSetupMode(" KnownGoodV030 ", mode, warning));
    EXPECT_EQ(warning, "");
    for (const char* old : {"Standard", "Minimal", "OpenOnly", "LegacyDatecs", "RawDtrRts", "OpenOnlyDtrRts"}) {
        // The leading tab is trimmed before the name is matched, and the warning quotes the
        // trimmed name.
        EXPECT_TRUE(parseSerialSetupMode(std::string("\t") + old, mode, warning)) << old;
        EXPECT_EQ(warning, std::string("serialSetupMode=") + old +
                               " is deprecated; using KnownGoodV030 (only active DATECS COM transport).");
        EXPECT_EQ(mode, SerialSetupMode::KnownGoodV030);
    }
    // Names are matched with their case, so "standard" is refused although "Standard" is accepted.
    // The warning left by the loop must be gone.
    EXPECT_FALSE(parseSerialSetupMode("standard", mode, warning));
    EXPECT_EQ(warning, "");
    EXPECT_FALSE(parseSerialSetupMode("knowngoodv030", mode, warning));
    EXPECT_EQ(mode, SerialSetupMode::KnownGoodV030);
    EXPECT_EQ(serialSetupModeFromText("anything"), SerialSetupMode::KnownGoodV030);
    EXPECT_EQ(serialSetupModeName(SerialSetupMode::KnownGoodV030), "KnownGoodV030");
}

}  // namespace
}  // namespace zlv
