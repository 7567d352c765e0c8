#include "core/config/device_link_names.h"

#include "core/util/text.h"

namespace zlv::device::datecs {

std::string datecsConnectionTypeName(std::int32_t type) {
    switch (type) {
        case 1: return "Fake";
        case 2: return "COM";
        case 3: return "TCP";
        case 4: return "BLE";
        default: return "Disabled";
    }
}

std::string datecsTransportStatusName(std::int32_t status) {
    switch (status) {
        case 0: return "Success";
        case 1: return "Disabled";
        case 2: return "Timeout";
        case 4: return "NotImplemented";
        case 5: return "ProtocolError";
        default: return "TransportError";
    }
}

bool parseSerialSetupMode(std::string_view text, SerialSetupMode& mode, std::string& warning) {
    warning.clear();
    mode = SerialSetupMode::KnownGoodV030;
    const std::string t = core::trimAsciiWhitespace(text);
    if (t.empty() || t == kKnownGoodV030Name) return true;
    static constexpr std::string_view kDeprecated[] = {"Standard",     "Minimal",   "OpenOnly",
                                                       "LegacyDatecs", "RawDtrRts", "OpenOnlyDtrRts"};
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
