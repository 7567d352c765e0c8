/*
 * Reads the register's identity with command 90 over a COM port or TCP and settles which device
 * number may be used. Both reads pass one DatecsDeviceIdentity through the same stages: the frame
 * is built, the session report is stored in it, the answer is judged, and the exchange is logged.
 * Judging needs the session report in place, and the log needs the verdict, so this order matters.
 * A decoded answer comes from the tab form if it fits, otherwise from the comma form. The
 * resolving functions at the end work on a finished identity and do no I/O.
 */
#include "device/datecs/device_identity.h"

#include <mutex>
#include <utility>

#include "core/util/text.h"
#include "device/datecs/command_catalog.h"
#include "device/datecs/command_exchange.h"
#include "device/datecs/device_io.h"
#include "device/datecs/hex_text.h"
#include "device/datecs/raw_exchange_log.h"
#include "device/datecs/tcp_session.h"
#include "device/datecs/v1_frame.h"

namespace zlv::device::datecs {
namespace {

constexpr std::int32_t kIdentityCommand = kCmdDiagnosticsInfo;

std::string trim(const std::string& text) { return core::trimAsciiWhitespace(text); }

// Everything but the connection: the fixed read options around a frame.
template <class Options>
Options identityOptions(const std::vector<std::uint8_t>& frame) {
    // Works for the serial and the TCP options alike because both have members with these names.
    // The serial read adds its port, baud rate and setup mode afterwards.
    Options o;
    o.txBytes = frame;
    o.responseTimeoutMs = kIdentityResponseTimeoutMs;
    o.writeTimeoutMs = kIdentityWriteTimeoutMs;
    o.maxResponseBytes = kIdentityMaxResponseBytes;
    o.useCompletionPredicate = true;
    o.completionPredicate = datecsV1CompletionPredicate();
    o.extendedWaitLimitMs = kIdentityExtendedWaitLimitMs;
    o.maxKeepAliveFrames = kIdentityMaxKeepAliveFrames;
    o.keepAliveCounter = countSynBeforeFrame;
    return o;
}

// The text goes both into message and onto the end of errors; fields filled in earlier, such as
// the session and the hex texts, are kept for the report and the log.
void fail(DatecsDeviceIdentity& id, const std::string& classification, const std::string& message) {
    id.ok = false;
    id.classification = classification;
    id.message = message;
    id.errors.push_back(message);
}

// Steps 6.3 to 6.5 of both reads: parse, correlate, decode.
void judgeAnswer(DatecsDeviceIdentity& id, std::uint8_t sequenceByte) {
    const DatecsV1ResponseParse parse = parseDatecsV1Response(id.session.rxBytes);
    // A parse that succeeds without a wrapped frame is refused as well, since only a wrapped frame
    // goes on to be correlated and decoded.
    if (!parse.ok || !parse.isWrappedFrame) {
        fail(id, "PROTOCOL_ERR", parse.message.empty() ? "command 90 response parse failed" : parse.message);
        return;
    }
    // The answer must match the command and the sequence byte of this request before its data is
    // decoded, so the answer to another frame is not taken for the identity.
    const DatecsResponseCorrelation c = correlateDatecsResponse(kIdentityCommand, sequenceByte, parse);
    if (!c.matches) {
        fail(id, "PROTOCOL_ERR", c.message);
        return;
    }
    // The decoder returns a fresh object, so what the read has gathered so far must be carried
    // over before id is replaced. Decoder warnings are added to id.warnings and reach the result
    // with the earlier ones.
    DatecsDeviceIdentity decoded = decodeDatecsIdentityResponse(parse.responseData, id.warnings);
    decoded.commandSent = id.commandSent;
    decoded.txHex = id.txHex;
    decoded.rxHex = id.rxHex;
    decoded.statusBytes = parse.statusBytes;
    // The session has to survive the replacement because writeRawLog still takes the bytes, flags
    // and duration from it.
    decoded.session = std::move(id.session);
    decoded.warnings.insert(decoded.warnings.begin(), id.warnings.begin(), id.warnings.end());
    id = std::move(decoded);
}

// The request frame, with the next number of the sequence counter; on
// failure the builder's text is the identity's message.
FiscalFrameBuild buildIdentityFrame(const core::AppConfig& settings, DatecsDeviceIdentity& id) {
    // The sequence number is taken before the build result is known, so a failed build uses one up
    // too. The same holds for a TCP connection that later fails to open.
    FiscalFrameBuild build =
        buildPosCompatibleFiscalFrame(kIdentityCommand, "", takeDatecsSequence(settings), settings);
    if (!build.ok) fail(id, "", build.message);
    return build;
}

// The outcome of a read that reached the connection: not written, silent,
// or an answer to judge. silentClass classifies the first two.
void judgeRead(DatecsDeviceIdentity& id, const char* silentClass, const char* notWritten, std::uint8_t sequenceByte) {
    // The hex of the request is shown only when the write succeeded; otherwise txHex stays empty,
    // while the raw log can still record the frame.
    id.commandSent = id.session.writeOk;
    id.txHex = id.commandSent ? hexBytesText(id.session.txBytes) : "";
    id.rxHex = hexBytesText(id.session.rxBytes);
    if (!id.commandSent) {
        fail(id, silentClass, id.session.message.empty() ? notWritten : id.session.message);
    } else if (id.session.rxBytes.empty()) {
        fail(id, silentClass, "no response bytes received for command 90");
    } else {
        judgeAnswer(id, sequenceByte);
    }
}

void writeRawLog(const core::AppConfig& settings, const DatecsDeviceIdentity& id, bool tcp,
                 const std::vector<std::uint8_t>& frame) {
    DatecsLoggedExchange x;
    x.transportKind = tcp ? DatecsTransportConnectionType::TCP : DatecsTransportConnectionType::COM;
    x.connectionLabel = tcp ? tcpEndpointLabel(settings.tcpHost, settings.tcpPort)
                            : settings.comPort + "@" + std::to_string(settings.baudRate);
    x.commandName = "DiagnosticsInfo";
    x.commandCode = kIdentityCommand;
    // When the connection never opened, the session holds no sent bytes, so the built frame is
    // logged instead, with written telling whether it went out.
    x.txBytes = id.session.txBytes.empty() ? frame : id.session.txBytes;
    x.rxBytes = id.session.rxBytes;
    x.written = id.session.writeOk;
    x.responseReceived = id.session.readOk;
    x.durationMs = id.session.durationMs;
    x.message = id.message.empty() ? id.session.message : id.message;
    x.stepIndex = -1;
    const core::Clock& clock = deviceLinkProvider().clock();
    DatecsRawExchangeLogEntry e = makeRawLogEntryFromExchange(x, clock);
    // The entry's status is derived from the exchange alone. Bytes may have travelled correctly
    // and still give no usable identity, so Success is lowered to ProtocolError here; other
    // statuses are kept.
    if (!id.ok && e.status == DatecsTransportStatus::Success) {
        e.status = DatecsTransportStatus::ProtocolError;
    }
    appendDatecsRawLog(datecsRawLogPath(settings, clock), e, clock);
}

}  // namespace

// Accepts ASCII digits only and does not trim, so callers trim first. "00000000" passes, which is
// why the decoder checks for the placeholder separately.
bool isEightDigitText(const std::string& text) {
    if (text.size() != 8) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Nothing is written to identity until every check has passed, so a refused tab form leaves it
// unchanged for the comma attempt.
bool parseDatecsIdentityFields(const std::vector<std::string>& fields, DatecsDeviceIdentity& identity) {
    // Trailing empty fields do not count: nine fields with an empty last one give 8, and the
    // serial number then stands in for the missing number. A last field holding only blanks still
    // counts, and is refused once trimmed.
    std::size_t count = fields.size();
    while (count > 0 && fields[count - 1].empty()) --count;
    if (count < 8) return false;
    std::string code = fields[0];
    while (!code.empty() && code.back() == '.') code.pop_back();
    if (code.empty()) return false;
    // One leading sign is skipped, but a digit must follow. With the dots removed above, "0",
    // "+00" and "-0." are accepted, while "-" and "-101" are refused.
    std::size_t i = (code[0] == '-' || code[0] == '+') ? 1 : 0;
    if (i == code.size()) return false;
    for (std::size_t k = i; k < code.size(); ++k) {
        if (code[k] < '0' || code[k] > '9') return false;
        if (code[k] != '0') return false;  // only a value of 0 is accepted
    }
    const std::string serial = trim(fields[7]);
    const std::string number = count >= 9 ? trim(fields[8]) : serial;
    if (!isEightDigitText(number)) return false;
    identity.model = trim(fields[1]);
    identity.firmwareRevision = trim(fields[2]);
    identity.serialNumber = serial;
    identity.fiscalNumber = identity.outDeviceNumber = number;
    identity.message = count >= 9 ? "device identity read from command 90 FMNumber field"
                                  : "device identity read from command 90 tab-separated response";
    return true;
}

// On false, model and serialNumber may already be set, so an unrecognized answer can still show
// them in the report.
bool DatecsDeviceIdentity::assignFields(const std::vector<std::string>& fields) {
    if (fields.empty()) return false;
    const std::size_t colon = fields[0].find(':');
    model = trim(colon == std::string::npos ? fields[0] : fields[0].substr(colon + 1));
    if (fields.size() >= 2) {
        const std::string second = trim(fields[1]);
        // Only the part before the first blank is the serial number: "AB123 12345678" gives
        // "AB123". The loop below compares whole fields, so the digits after that blank are not a
        // candidate.
        const std::size_t blank = second.find(' ');
        serialNumber = blank == std::string::npos ? second : trim(second.substr(0, blank));
    }
    std::string candidate;
    for (const std::string& f : fields) {
        const std::string t = trim(f);
        if (!isEightDigitText(t)) continue;
        // A later number replaces an earlier one unless it is the placeholder: 11111111, 22222222,
        // 00000000 ends with 22222222. The placeholder is kept only when no other number is found.
        if (t == "00000000" && !candidate.empty()) continue;
        candidate = t;
    }
    if (candidate.empty()) return false;
    fiscalNumber = outDeviceNumber = candidate;
    return true;
}

DatecsDeviceIdentity decodeDatecsIdentityResponse(const std::vector<std::uint8_t>& data,
                                                  std::vector<std::string>& warnings) {
    DatecsDeviceIdentity id;
    id.rawResponse = printableBytesPreview(data);
    if (data.empty()) {
        id.errors.push_back("command 90 response is empty");
        id.message = "empty command 90 response data";
        return id;
    }
    // The tab form is tried first because it is the stricter one, with an error code and fixed
    // positions; the comma form accepts an eight-digit field at any position.
    if (parseDatecsIdentityFields(splitResponseFields(data, '\t'), id)) {
        // The placeholder is still a successful read. The warning goes to the caller's list, not
        // into the returned identity.
        if (id.outDeviceNumber == "00000000") warnings.push_back("command 90 returned placeholder FMNumber 00000000");
        id.ok = true;
        id.classification = "OK";
        return id;
    }
    if (id.assignFields(splitResponseFields(data, ','))) {
        if (id.outDeviceNumber == "00000000") {
            warnings.push_back("command 90 returned placeholder fiscal number 00000000");
        }
        id.ok = true;
        id.classification = "OK";
        id.message = "device identity read from command 90 comma-separated response";
        return id;
    }
    // Both this failure and the empty answer leave classification empty; callers tell them from
    // success by ok.
    id.errors.push_back("command 90 response did not contain a valid 8-digit outDeviceNumber");
    id.message = "unrecognized command 90 response format";
    return id;
}

DatecsDeviceIdentity readDatecsDeviceIdentity(const core::AppConfig& settings, std::int32_t tcpConnectTimeoutMs) {
    // The mutex is recursive because the TCP read and takeDatecsSequence lock it again on this
    // thread. Holding it throughout keeps other users of the mutex from sending between taking the
    // number and reading the answer.
    std::lock_guard<std::recursive_mutex> lock(deviceIoMutex());
    if (settings.connectionType == DatecsTransportConnectionType::TCP)
        return readDatecsDeviceIdentityOverTcp(settings, tcpConnectTimeoutMs);

    DatecsDeviceIdentity id;
    // Settings are checked before a sequence number is taken, and a refusal here writes no raw log
    // record.
    if (settings.deviceManufacturer != "DATECS" || settings.connectionType != DatecsTransportConnectionType::COM ||
        settings.comPort.empty() || settings.baudRate <= 0) {
        fail(id, "", "invalid DATECS COM config");
        return id;
    }
    const FiscalFrameBuild build = buildIdentityFrame(settings, id);
    if (!build.ok) return id;
    // A reference into build, which therefore has to live until the log is written.
    const std::vector<std::uint8_t>& frame = build.build.frame.rawFrame;
    SerialExchangeOptions o = identityOptions<SerialExchangeOptions>(frame);
    o.portName = settings.comPort;
    o.baudRate = settings.baudRate;
    o.setupMode = SerialSetupMode::KnownGoodV030;
    id.session = runSerialSession(o);
    judgeRead(id, "TRANSPORT_ERR", "COM write failed", build.build.frame.sequence);
    writeRawLog(settings, id, false, frame);
    return id;
}

DatecsDeviceIdentity readDatecsDeviceIdentityOverTcp(const core::AppConfig& settings,
                                                     std::int32_t tcpConnectTimeoutMs) {
    std::lock_guard<std::recursive_mutex> lock(deviceIoMutex());
    DatecsDeviceIdentity id;
    if (settings.deviceManufacturer != "DATECS") {
        fail(id, "", "invalid DATECS TCP config");
        return id;
    }
    std::string hostError;
    // A bad host or port is classified as CONFIG_ERR, unlike the manufacturer check above, which
    // leaves the classification empty.
    if (!checkTcpHost(settings.tcpHost, hostError)) {
        fail(id, "CONFIG_ERR", hostError);
        return id;
    }
    if (settings.tcpPort < 1 || settings.tcpPort > 65535) {
        fail(id, "CONFIG_ERR", "tcp port must be between 1 and 65535");
        return id;
    }
    const FiscalFrameBuild build = buildIdentityFrame(settings, id);
    if (!build.ok) return id;
    const std::vector<std::uint8_t>& frame = build.build.frame.rawFrame;

    TcpSession session;
    TcpSessionReport open;
    openTcpSession(open, session, settings.tcpHost, settings.tcpPort,
                   tcpConnectTimeoutMs < 1 ? kIdentityDefaultConnectTimeoutMs : tcpConnectTimeoutMs,
                   kIdentityResponseTimeoutMs, kIdentityWriteTimeoutMs);
    // The TCP reports are copied into the serial session report so that judgeRead and writeRawLog
    // can treat both connections alike.
    id.session.opened = id.session.openOk = open.opened;
    id.session.openAttempted = true;
    id.session.message = open.message;
    id.session.windowsErrorCode = static_cast<std::uint32_t>(open.windowsErrorCode);
    id.session.windowsErrorMessage = open.windowsErrorMessage;
    id.session.durationMs = open.durationMs;
    if (!open.opened) {
        fail(id, "TRANSPORT_ERR", open.message.empty() ? "TCP connect failed" : open.message);
        writeRawLog(settings, id, true, frame);
        return id;
    }

    const TcpSessionReport x = tcpExchange(session, identityOptions<TcpExchangeOptions>(frame));
    // Closed before judging and logging, so neither keeps the connection open.
    if (session.socket) closeTcpSession(session);
    id.session.writeOk = x.writeOk;
    id.session.readOk = x.readOk;
    id.session.txBytes = x.txBytes;
    id.session.rxBytes = x.rxBytes;
    id.session.bytesWritten = x.bytesWritten;
    id.session.bytesRead = x.bytesRead;
    id.session.durationMs = x.durationMs;
    // The message from opening stays when the exchange has none of its own.
    if (!x.message.empty()) id.session.message = x.message;
    // Over TCP, TRANSPORT_ERR means only that the connection did not open.
    judgeRead(id, "PROTOCOL_ERR", "TCP write failed", build.build.frame.sequence);
    writeRawLog(settings, id, true, frame);
    return id;
}

// The order of the checks decides the outcome: a malformed override is reported even when the read
// failed as well, and the comparison runs only with two well-formed numbers. Override 12345678
// against register 87654321 gives OtherRegister; an empty override accepts the register's number.
DeviceNumberResolution resolveDeviceNumber(const core::AppConfig& settings, const DatecsDeviceIdentity& identity) {
    using O = DeviceNumberOutcome;
    const std::string& override = settings.datecsOutDeviceNumberOverride;
    if (!override.empty() && !isEightDigitText(override)) {
        return {O::InvalidOverride, {}, "datecsOutDeviceNumberOverride must be exactly 8 digits"};
    }
    if (!identity.ok || !isEightDigitText(identity.outDeviceNumber)) {
        return {O::IdentityUnreadable, {}, "automatic device identity read did not provide a valid outDeviceNumber"};
    }
    if (!override.empty() && override != identity.outDeviceNumber) {
        return {O::OtherRegister,
                {},
                "configured outDeviceNumber " + override + " does not match the register " + identity.outDeviceNumber};
    }
    return {O::Resolved, identity.outDeviceNumber, {}};
}

// Existing entries in errors are kept. Both strings are moved out of the local resolution, whose
// number is empty unless the outcome is Resolved.
std::string resolveOutDeviceNumber(const core::AppConfig& settings, const DatecsDeviceIdentity& identity,
                                   std::vector<std::string>& errors) {
    DeviceNumberResolution resolution = resolveDeviceNumber(settings, identity);
    if (!resolution.error.empty()) errors.push_back(std::move(resolution.error));
    return std::move(resolution.number);
}

std::string formatDatecsDeviceInformation(const DatecsDeviceIdentity& id) {
    std::string out = "DATECS device information\n";
    out += "sourceCommand=" + std::to_string(id.sourceCommand) + "\n";
    out += std::string("commandSent=") + (id.commandSent ? "yes" : "no") + "\n";
    out += "classification=" + id.classification + "\n";
    out += "message=" + id.message + "\n";
    // Keys with an empty value are left out, whereas the lines written directly appear even when
    // empty, so a reader of the text must not expect every key.
    const auto optional = [&out](const char* key, const std::string& value) {
        if (!value.empty()) out += std::string(key) + "=" + value + "\n";
    };
    optional("model", id.model);
    optional("firmwareRevision", id.firmwareRevision);
    optional("serialNumber", id.serialNumber);
    optional("fiscalNumber", id.fiscalNumber);
    optional("outDeviceNumber", id.outDeviceNumber);
    optional("rawResponse", id.rawResponse);
    out += "txHex=" + id.txHex + "\n";
    out += "rxHex=" + id.rxHex + "\n";
    return out;
}

}  // namespace zlv::device::datecs
