/*
 * Converts the link's enumerations to and from their configuration text. The connection names are
 * spelled only in datecsConnectionTypeName, and parseConnectionKind searches by calling it, so
 * reading and writing agree. The setup mode functions all lead to KnownGoodV030, whatever the
 * text; parseSerialSetupMode alone reports whether the text was acceptable.
 */
#include "core/config/device_link_names.h"

#include "core/util/text.h"

namespace zlv::device::datecs {

std::string datecsConnectionTypeName(DatecsTransportConnectionType type) {
    using Kind = DatecsTransportConnectionType;
    switch (type) {
        case Kind::Disabled: return "Disabled";
        case Kind::Fake: return "Fake";
        case Kind::COM: return "COM";
        case Kind::TCP: return "TCP";
        case Kind::BLE: return "BLE";
    }
    // Reached only by a value cast from an integer outside 0 to 4. The switch has no default
    // label, which lets a compiler warn when a new kind lacks a name.
    return "Disabled";
}

DatecsTransportConnectionType parseConnectionKind(std::string_view text, bool& ok) {
    using Kind = DatecsTransportConnectionType;
    ok = true;
    // A new kind must be added to this list as well as to the switch above, or its name is written
    // but not read back.
    for (Kind kind : {Kind::Disabled, Kind::Fake, Kind::COM, Kind::TCP, Kind::BLE}) {
        if (text == datecsConnectionTypeName(kind)) return kind;
    }
    ok = false;
    return Kind::Disabled;
}

std::string datecsTransportStatusName(DatecsTransportStatus status) {
    using Status = DatecsTransportStatus;
    switch (status) {
        case Status::Success: return "Success";
        case Status::Disabled: return "Disabled";
        case Status::Timeout: return "Timeout";
        case Status::TransportError: return "TransportError";
        case Status::NotImplemented: return "NotImplemented";
        case Status::ProtocolError: return "ProtocolError";
    }
    return "TransportError";
}

bool parseSerialSetupMode(std::string_view text, SerialSetupMode& mode, std::string& warning) {
    warning.clear();
    // Set before any test, so the caller has a usable mode even when the result is false.
    mode = SerialSetupMode::KnownGoodV030;
    const std::string t = core::trimAsciiWhitespace(text);
    if (t.empty() || t == kKnownGoodV030Name) return true;
    static constexpr std::string_view kDeprecated[] = {"Standard",     "Minimal",   "OpenOnly",
                                                       "LegacyDatecs", "RawDtrRts", "OpenOnlyDtrRts"};
    // The match is exact after trimming: " Minimal " is accepted with a warning, "minimal" is
    // refused.
    for (std::string_view name : kDeprecated) {
        if (t == name) {
            warning =
                "serialSetupMode=" + t + " is deprecated; using KnownGoodV030 (only active DATECS COM transport).";
            return true;
        }
    }
    return false;
}

SerialSetupMode serialSetupModeFromText(std::string_view) { return SerialSetupMode::KnownGoodV030; }

std::string serialSetupModeName(SerialSetupMode) { return std::string(kKnownGoodV030Name); }

bool isV1ProtocolVariant(std::string_view text) { return core::asciiUpper(text) == "V1"; }

bool isSimplifiedProtocolVariant(std::string_view text) {
    const std::string upper = core::asciiUpper(text);
    return upper == "EXPERIMENTALSIMPLIFIED" || upper == "EXPERIMENTAL_SIMPLIFIED" || upper == "SIMPLIFIED";
}

}  // namespace zlv::device::datecs
