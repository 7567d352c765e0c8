#pragma once
// Names of the device link's enumerations and the serial setup mode text.
// They live beside the configuration because the configuration files read
// and write them; the device link uses the same definitions.

#include <cstdint>
#include <string>
#include <string_view>

namespace zlv::device::datecs {

// The kind of transport, stored as a 32-bit integer.
enum class DatecsTransportConnectionType : std::int32_t { Disabled = 0, Fake = 1, COM = 2, TCP = 3, BLE = 4 };

// The outcome of a transport exchange, stored as a 32-bit integer.
enum class DatecsTransportStatus : std::int32_t {
    Success = 0,
    Disabled = 1,
    Timeout = 2,
    TransportError = 3,
    NotImplemented = 4,
    ProtocolError = 5,
};

// The name of each kind, as the configuration files spell it; "Disabled"
// for a value outside the enumeration.
std::string datecsConnectionTypeName(DatecsTransportConnectionType type);
// Exact, case-sensitive: each kind's name (ok true); anything else Disabled
// with ok false.
DatecsTransportConnectionType parseConnectionKind(std::string_view text, bool& ok);
// "TransportError" for a value outside the enumeration.
std::string datecsTransportStatusName(DatecsTransportStatus status);

// The serial setup: one active mode. Older mode names are still read (with
// a deprecation warning) so that old configuration files keep working.
enum class SerialSetupMode : std::int32_t { KnownGoodV030 = 0 };

inline constexpr std::string_view kKnownGoodV030Name = "KnownGoodV030";

// Trimmed, exact case. Empty or "KnownGoodV030": accepted, no warning. A
// deprecated name: accepted with the warning "serialSetupMode=<text> is
// deprecated; using KnownGoodV030 (only active DATECS COM transport)."
// Anything else: not accepted, warning empty. mode is always KnownGoodV030;
// warning is emptied first.
bool parseSerialSetupMode(std::string_view text, SerialSetupMode& mode, std::string& warning);
// The mode alone (KnownGoodV030 for any text).
SerialSetupMode serialSetupModeFromText(std::string_view text);
std::string serialSetupModeName(SerialSetupMode mode);

// The configured DATECS protocol variant (datecsProtocolVariant): both tests
// upper-case the text (ASCII) and compare it exactly, without trimming.
// "V1" is the framed protocol; "EXPERIMENTALSIMPLIFIED",
// "EXPERIMENTAL_SIMPLIFIED" and "SIMPLIFIED" the simplified framing. An
// empty text satisfies neither (callers that take an empty variant as V1 do
// so themselves).
bool isV1ProtocolVariant(std::string_view text);
bool isSimplifiedProtocolVariant(std::string_view text);

}  // namespace zlv::device::datecs
