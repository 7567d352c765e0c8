/*
 * Reduces an identity read of the register to a status and a few fields, and turns such results
 * into texts. The raw read is first boiled down to whether the port was reached and whether
 * anything answered; the classification uses these to choose the status. The resulting check can
 * then be copied into the device summary, which is the only caller data changed here. The text
 * functions work from the status and the endpoint fields, and no function keeps state between
 * calls.
 */
#include "core/shell/connection_test.h"

#include "core/util/text.h"
#include "device/datecs/command_exchange.h"
#include "device/datecs/tcp_session.h"
#include "ui/text_catalog.h"
#include "ui/text_format.h"

namespace zlv::shell {
namespace {

// False for an empty number as well as for one made of zeros: "0000" gives false, "0012" gives
// true.
bool hasNonZero(std::string_view number) { return number.find_first_not_of('0') != std::string_view::npos; }

// Compares against fixed characters, so it does not depend on the locale and accepts the negative
// char values that UTF-8 bytes can have, which std::isspace does not.
bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::string_view connectionTestStatusName(ConnectionTestStatus status) {
    switch (status) {
        case ConnectionTestStatus::Connected: return "Connected";
        case ConnectionTestStatus::DeviceResponseError: return "DeviceResponseError";
        case ConnectionTestStatus::PortUnavailable: return "PortUnavailable";
        // Covers ConnectionFailed and any value outside the enum.
        default: return "ConnectionFailed";
    }
}

ConnectionTestStatus classifyConnectionTest(bool portReached, bool identityOk, bool answered,
                                            std::string_view classification) {
    // Comes first, so an unreached port wins over whatever the other arguments say.
    if (!portReached) return ConnectionTestStatus::PortUnavailable;
    if (identityOk && answered) return ConnectionTestStatus::Connected;
    // The search is case-sensitive and matches anywhere in the text. "transport" itself contains
    // "port", and the size tests only skip texts too short to match.
    if ((classification.size() >= 9 && classification.find("transport") != std::string_view::npos) ||
        (classification.size() >= 4 && classification.find("port") != std::string_view::npos)) {
        return ConnectionTestStatus::ConnectionFailed;
    }
    return ConnectionTestStatus::DeviceResponseError;
}

DeviceIdentityCheck makeDeviceIdentityCheck(const device::datecs::DatecsDeviceIdentity& identity) {
    const bool portReached = identity.commandSent || identity.session.opened || identity.session.openOk;
    // A raw response counts as an answer even if the read failed. As identity.ok also makes this
    // true, Connected depends here on portReached and identity.ok alone.
    const bool answered = identity.ok || !identity.rawResponse.empty();
    DeviceIdentityCheck check;
    check.status = classifyConnectionTest(portReached, identity.ok, answered, identity.classification);
    check.model = identity.model;
    check.fiscalNumber = identity.fiscalNumber;
    check.serialNumber = identity.serialNumber;
    check.message = identity.message;
    check.deviceNumber = identity.outDeviceNumber.empty() ? identity.fiscalNumber : identity.outDeviceNumber;
    check.hasDeviceNumber = identity.ok && hasNonZero(check.deviceNumber);
    // Stricter than Connected: a good read with the number "0000" has the status Connected but is
    // not identified.
    check.identified = check.status == ConnectionTestStatus::Connected && check.hasDeviceNumber;
    return check;
}

bool applyIdentityCheck(DeviceSummary& device, const DeviceIdentityCheck& check) {
    // The status and the identified flag are overwritten each time, while empty texts are skipped.
    // After a failed read an old number can therefore stand beside identified = false, so check
    // the flag before relying on the number.
    device.connectionText = std::string(connectionTestStatusName(check.status));
    if (!check.model.empty()) device.deviceModel = check.model;
    if (!check.fiscalNumber.empty()) device.probedDeviceEcc = check.fiscalNumber;
    if (!check.deviceNumber.empty()) device.deviceEcc = check.deviceNumber;
    device.identified = check.hasDeviceNumber;
    return check.hasDeviceNumber;
}

EndpointDescription describeEndpoint(const core::AppConfig& settings) {
    EndpointDescription d;
    using Kind = device::datecs::DatecsTransportConnectionType;
    // Any kind other than TCP becomes COM. The fields of both kinds are filled regardless, so
    // readers must choose by kind.
    d.kind = settings.connectionType == core::ConnectionKind::TCP ? Kind::TCP : Kind::COM;
    d.endpointText = device::datecs::datecsEndpointText(settings);
    d.comPort = settings.comPort;
    d.baudRate = settings.baudRate;
    return d;
}

std::string deviceIdentityLabel(std::string_view model, std::string_view number) {
    while (!model.empty() && isCSpace(model.front())) model.remove_prefix(1);
    while (!model.empty() && isCSpace(model.back())) model.remove_suffix(1);
    // A model of only whitespace has been trimmed to nothing by now and counts as missing. The
    // number is used untrimmed.
    if (model.empty()) return std::string(number);
    if (number.empty()) return std::string(model);
    // The escapes are the UTF-8 bytes of the middle dot. The space after them also ends the hex
    // escape, which would otherwise swallow a following hex digit.
    return std::string(model) + " \xC2\xB7 " + std::string(number);
}

std::u16string tcpConnectionText(ConnectionTestStatus status, std::string_view host, std::int32_t port,
                                 std::string_view language) {
    const std::u16string label = core::widenUtf8(device::datecs::tcpEndpointLabel(std::string(host), port));
    // The default text serves both ConnectionFailed and PortUnavailable; each text gets the
    // endpoint label in place of its %1.
    ui::UiTextId id = 601;
    if (status == ConnectionTestStatus::Connected) id = 603;
    if (status == ConnectionTestStatus::DeviceResponseError) id = 602;
    return ui::replaceFirstPercent1(ui::uiText(id, language), label);
}

std::u16string connectionCheckSummaryText(const DeviceEndpoint& e, std::string_view language) {
    if (!e.tested) return ui::uiText(195, language);
    const std::u16string crlf = u"\r\n";
    auto makerModel = [&e]() {
        std::u16string t = e.manufacturer.empty() ? u"DATECS" : core::widenUtf8(e.manufacturer);
        if (!e.model.empty()) {
            t += u' ';
            t += core::widenUtf8(e.model);
        }
        return t;
    };
    auto labelLine = [&]() -> std::u16string {
        // Returns nothing at all, not even a line break, so a missing or all-zero number leaves no
        // blank line. Otherwise the line brings its own CR LF, which makerModel does not.
        if (e.deviceNumber.empty() || !hasNonZero(e.deviceNumber)) return {};
        return core::widenUtf8(deviceIdentityLabel(e.model, e.deviceNumber)) + crlf;
    };
    if (e.isTcp) {
        std::u16string t = tcpConnectionText(e.status, e.tcpHost, e.tcpPort, language);
        if (e.status == ConnectionTestStatus::Connected) t += crlf + makerModel() + crlf + labelLine();
        return t;
    }
    switch (e.status) {
        case ConnectionTestStatus::Connected:
            // With no manufacturer, model "M", COM3 at 115200 and number "0012", the lines after
            // the first are "DATECS M", "COM3 · 115200" and "M · 0012".
            return ui::uiText(118, language) + crlf + makerModel() + crlf + core::widenUtf8(e.comPort) + u" · " +
                   core::widenUtf8(std::to_string(e.baudRate)) + crlf + labelLine();
        case ConnectionTestStatus::DeviceResponseError: return ui::uiText(198, language);
        case ConnectionTestStatus::PortUnavailable:
            // Starts with the same text as the default case and adds a second line, which names
            // the port or falls back to a general text when none is set.
            return ui::uiText(196, language) + crlf +
                   (e.comPort.empty() ? ui::uiText(121, language)
                                      : core::widenUtf8(e.comPort) + u" " + ui::uiText(197, language));
        default: return ui::uiText(196, language);
    }
}

}  // namespace zlv::shell
