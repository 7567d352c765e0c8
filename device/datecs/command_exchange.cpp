/*
 * Sends one read-only command to the register over COM or TCP and turns whatever comes back into a
 * single result: verdict, message, decoded status or clock, and a raw log entry. The request is
 * validated first, and a refused one returns before a sequence number is taken or a connection
 * opened. After that the frame is built, one session runs, readAnswer fills the parse fields,
 * decideOutcome derives ok and message from them, and the log entry comes last because it copies
 * both. The device I/O mutex is held throughout. Exit codes, the Z-report check and the text
 * report are then computed from the finished result.
 */
#include "device/datecs/command_exchange.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "core/config/register_limits.h"
#include "device/datecs/answer_classification.h"
#include "device/datecs/device_io.h"
#include "device/datecs/error_codes.h"
#include "device/datecs/hex_text.h"
#include "device/datecs/raw_exchange_log.h"
#include "device/datecs/report_text.h"
#include "device/datecs/tcp_session.h"

namespace zlv::device::datecs {
namespace {

constexpr const char* kNakMessage = "Device returned NAK. No automatic retry was performed.";
constexpr const char* kSynMessage = "Device returned SYN but no wrapped response was completed before timeout.";
constexpr const char* kParseFailedWarning =
    "Response frame parse failed; blocking condition cannot be determined from parsed data.";
// These three refusal texts contain none of the words readOnlyExitCode searches for, so a blocked
// command ends with exit code 2 rather than 10.
constexpr const char* kBlockedText = "Blocked in service/debug real-device smoke path (state-changing command)";
constexpr const char* kBlockedParameterWriteText =
    "Blocked in service/debug real-device smoke path (command 255 with a value writes a register parameter)";
constexpr const char* kBlockedReadOnlyText =
    "Blocked in service/debug real-device smoke path (read-only command not allowed on this path)";

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Command 255 goes out only in its read form: parameter name, optional
// index, empty value. A value would write a register parameter.
bool isParameterWrite(std::int32_t commandCode, const std::string& payload) {
    if (commandCode != kCmdVariablesDiagnostics) return false;
    std::size_t field = 0;
    std::size_t start = 0;
    // The bound includes payload.size() so that the empty field after a trailing TAB is visited
    // too; find then returns npos and the loop ends.
    while (start <= payload.size()) {
        const std::size_t tab = payload.find('\t', start);
        const std::size_t end = tab == std::string::npos ? payload.size() : tab;
        // Fields count from 0: name, index, value. "NAME\t0\t" has an empty field 2 and passes as
        // a read, while "NAME\t0\t5" has "5" there and is a write. Text in a later field counts as
        // a write as well.
        if (field >= 2 && end > start) return true;
        if (tab == std::string::npos) break;
        start = tab + 1;
        ++field;
    }
    return false;
}

void appendAll(std::vector<std::string>& to, const std::vector<std::string>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

// Fills the parse side of the result from the received bytes and leaves ok to decideOutcome.
// Simplified framing stops after the parse and the raw status bytes; correlation, status flags,
// status decode and clock parse exist for V1 alone.
void readAnswer(const DatecsCommandExchangeRequest& request, bool v1, DatecsCommandExchangeResult& r) {
    const std::vector<std::uint8_t>& rx = r.session.rxBytes;
    if (rx.empty()) {
        // Silence from the register is recorded as a warning here; decideOutcome tests the same
        // empty buffer again to set ok to false.
        r.warnings.push_back("No RX bytes received; device may be busy or not responding.");
        return;
    }
    if (!v1) {
        r.simplifiedResponse = parseDatecsFrame(rx);
        r.parseOk = r.simplifiedResponse.ok;
        if (!r.parseOk) r.warnings.push_back(kParseFailedWarning);
        if (!r.simplifiedResponse.statusBytes.empty()) {
            r.warnings.push_back("Status bytes: " + hexBytesText(r.simplifiedResponse.statusBytes) +
                                 " (raw status pending mapping).");
        }
        return;
    }
    // A reference into the result, so the assignment below stores the parse there for the later
    // steps, the log and the report.
    DatecsV1ResponseParse& p = r.v1Response;
    p = parseDatecsV1Response(rx);
    r.parseOk = p.ok;
    const auto& lead = p.leadingControlBytes;
    // Among the control bytes ahead of a frame, a NAK counts only as the last one, whereas a SYN
    // counts anywhere. SYN SYN NAK sets both flags; NAK SYN sets receivedSyn, and receivedNak only
    // if controlName is NAK.
    r.receivedNak = p.controlName == "NAK" || (!lead.empty() && lead.back() == kDatecsNak);
    r.receivedSyn = p.controlName == "SYN" || std::find(lead.begin(), lead.end(), kDatecsSyn) != lead.end();
    appendAll(r.warnings, p.warnings);
    if (p.controlName == "NAK") {
        r.warnings.push_back("Device returned NAK. No automatic retry was performed. Do not run Z automatically.");
    } else if (!p.ok && !p.isWrappedFrame) {
        // Bare control bytes without a frame are described as an unfinished wait, other unparsable
        // bytes as a parse failure.
        r.warnings.push_back(p.isControlSequence || p.controlName == "SYN" ? kSynMessage : kParseFailedWarning);
    } else if (!p.statusBytes.empty()) {
        const DatecsStatusDecode decode = decodeDatecsStatus(p.statusBytes);
        // A register that is not fiscalized gets its own warning, so that this known state is not
        // listed as an unmapped non-zero status.
        if (decode.knownState == DatecsStatusKnownState::NotFiscalized) {
            r.warnings.push_back("Device is not fiscalized (byte 5 bit 3 clear); service documents only.");
        } else if (decode.knownState == DatecsStatusKnownState::UnknownNonZeroStatus) {
            r.warnings.push_back("Non-zero status bytes: " + hexBytesText(p.statusBytes) +
                                 " (raw status pending mapping).");
        }
        appendAll(r.warnings, decode.warnings);
    }
    // A well-formed frame may still belong to another request, so it is matched against the
    // command and sequence that were sent. This has to precede the decoding below: a mismatch
    // clears parseOk, which keeps a foreign answer from being read as this command's status or
    // clock.
    if (r.parseOk && p.isWrappedFrame) {
        const DatecsResponseCorrelation c = correlateDatecsResponse(request.commandCode, r.v1Request.frame.sequence, p);
        if (!c.matches) {
            r.parseOk = false;
            r.message = c.message;
            r.warnings.push_back(c.message);
        }
    }
    if (r.parseOk) {
        // Decoded for each accepted V1 answer, whatever the command, because decideOutcome relies
        // on commandRefused from these flags.
        r.statusFlags = decodeDatecsStatusFlags(p.statusBytes);
        if (r.statusFlags.valid) r.warnings.push_back("Status flags: " + summarizeStatusFlags(r.statusFlags));
    }
    // The full decode is made for command 74 alone. statusDecoded then tells the log and the
    // report whether statusDecode may be printed.
    if (request.commandCode == kCmdStatus && r.parseOk && !p.statusBytes.empty()) {
        r.responseDecode = decodeDatecsResponse(p);
        r.statusDecode = r.responseDecode.statusDecode;
        r.statusDecoded = r.statusDecode.ok;
    }
    if (request.commandCode == kCmdReadDateTime && r.parseOk && !p.responseData.empty()) {
        r.clockParse = parseDatecsClockFromData(p.responseData);
        // Set even when the parse failed, so that the report can print clockParseOk=no together
        // with the raw text.
        r.clockParseAttempted = true;
        // Drift needs a parsed reading to compare with. The PC time comes from the link provider's
        // clock, the same source that stamps the log entry.
        if (request.checkClockDrift && r.clockParse.ok) {
            r.clockDrift = checkDatecsClockDrift(r.clockParse.reading, request.clockDriftThresholdMinutes,
                                                 deviceLinkProvider().clock());
            r.clockDriftChecked = true;
        }
    }
}

// Works in two passes: the first chain settles ok, the second chooses the message. The second goes
// roughly in the order an exchange can fail (open, write, disconnect, read, NAK, parse), so the
// message names the earliest stage that went wrong and not a consequence of it.
void decideOutcome(bool v1, bool serial, DatecsCommandExchangeResult& r) {
    const SerialSessionReport& s = r.session;
    const bool wrapped = r.v1Response.isWrappedFrame;
    if (r.receivedNak) {
        r.ok = false;
        r.message = kNakMessage;
    } else if (!s.writeOk || !s.readOk || s.rxBytes.empty()) {
        // No message is set here; the second chain finds out which of these stages failed and
        // words it.
        r.ok = false;
    } else if (v1 && r.receivedSyn && !wrapped) {
        r.ok = false;
        r.message = kSynMessage;
    } else {
        // In V1 only a wrapped answer frame is an answer: a stray control
        // byte parses, but proves nothing.
        r.ok = r.parseOk && (!v1 || wrapped) && !r.statusFlags.commandRefused;
    }

    if (!s.opened) {
        r.message = s.message;
        if (serial) r.warnings.push_back("COM open failed. Close Olvetra/vendor software if the port may be busy.");
    } else if (!s.writeOk) {
        r.message = s.message;
    } else if (r.peerDisconnected) {
        r.message = s.message.empty() ? "TCP peer disconnected" : s.message;
    } else if (!s.readOk) {
        r.message = "command sent but no response received within timeout";
    } else if (r.receivedNak) {
        r.message = kNakMessage;
    } else if (!r.parseOk) {
        if (v1 && r.receivedSyn) {
            r.message = kSynMessage;
        } else if (r.message.empty()) {
            r.message = "response received but frame parse failed";
        }
    } else if (v1 && r.receivedSyn && !wrapped) {
        r.message = kSynMessage;
    } else if (v1 && !wrapped) {
        r.message = "response received but no wrapped answer frame: " + r.v1Response.message;
    } else if (!contains(r.message, "NAK")) {
        r.message = r.statusFlags.commandRefused ? describeDeviceRefusal(r.statusFlags, r.commandCode)
                                                 : "read-only command exchange completed";
    }
}

// Builds the log entry from the finished result. It must run after decideOutcome, since the
// entry's message starts from r.message.
DatecsRawExchangeLogEntry rawLogEntry(bool v1, const DatecsCommandExchangeResult& r) {
    const core::Clock& clock = deviceLinkProvider().clock();
    DatecsRawExchangeLogEntry e;
    e.timestampUtc = datecsUtcTimestampText(clock);
    e.transportKind = r.transportKind;
    e.connectionLabel = r.endpoint;
    e.direction = "TXRX";
    e.commandName = r.commandName;
    e.commandCode = r.commandCode;
    e.payloadHex = hexBytesText(v1 ? r.v1Request.frame.data : r.simplifiedRequest.frame.data);
    e.txHex = hexBytesText(r.session.txBytes);
    e.rxHex = hexBytesText(r.session.rxBytes);
    // After a failed parse or a mismatch the status bytes cannot be relied on, so the field is not
    // filled; the received bytes are still in rxHex.
    if (r.parseOk) {
        e.statusBytesHex = hexBytesText(v1 ? r.v1Response.statusBytes : r.simplifiedResponse.statusBytes);
    }
    // Timeout is the starting value and survives only if the link opened, the write succeeded, the
    // peer stayed connected, no NAK came and nothing was received.
    DatecsTransportStatus status = DatecsTransportStatus::Timeout;
    if (!r.session.opened || !r.session.writeOk || r.peerDisconnected) {
        status = DatecsTransportStatus::TransportError;
    } else if (r.receivedNak) {
        status = DatecsTransportStatus::ProtocolError;
    } else if (!r.session.rxBytes.empty()) {
        // Keep-alive bytes alone parse, but they are no answer: only a
        // wrapped frame completes a V1 exchange.
        const bool answered = r.parseOk && (!v1 || r.v1Response.isWrappedFrame);
        // This judges the transport, not the register's consent: a command refused through the
        // status flags is still logged as Success, with the refusal in the message.
        status = answered ? DatecsTransportStatus::Success : DatecsTransportStatus::ProtocolError;
    }
    e.status = status;
    // Status and clock details cannot compete here, because statusDecoded is set for command 74
    // only and the clock fields for command 62 only.
    if (r.statusDecoded) {
        e.message = r.message + " knownBlockingState=" + datecsStatusKnownStateName(r.statusDecode.knownState) +
                    " internalErrorCode=" + std::to_string(r.statusDecode.internalErrorCode);
    } else if (r.clockDriftChecked) {
        e.message = r.message + " parsedClock=" + r.clockParse.reading.deviceLocalIso +
                    " clockDriftSeverity=" + clockDriftSeverityName(r.clockDrift.severity) +
                    " driftMinutesAbs=" + std::to_string(r.clockDrift.driftMinutesAbs);
    } else if (r.clockParseAttempted && r.clockParse.ok) {
        e.message = r.message + " parsedClock=" + r.clockParse.reading.deviceLocalIso;
    } else if (r.receivedNak) {
        e.message = "NAK: " + r.message;
    } else {
        e.message = r.message;
    }
    e.durationMs = r.session.durationMs;
    return e;
}

}  // namespace

// An empty setting means V1. A text that is not recognised as V1 gives false, and the exchange
// then uses simplified framing.
bool DatecsCommandExchangeRequest::usesV1Framing() const {
    return settings.datecsProtocolVariant.empty() || isV1ProtocolVariant(settings.datecsProtocolVariant);
}

DatecsCommandExchangeResult exchangeDatecsCommand(const DatecsCommandExchangeRequest& request) {
    // Held until return, so sequence number, I/O and log entry of one exchange stay together. The
    // mutex is recursive, so a caller that already holds it on the same thread can come in without
    // deadlock.
    std::lock_guard<std::recursive_mutex> lock(deviceIoMutex());
    const core::AppConfig& cfg = request.settings;
    DatecsCommandExchangeResult r;
    r.commandCode = request.commandCode;
    // Set ahead of the validation so that a refused request also reports its log path, although
    // nothing is written to the log in that case.
    r.rawLogPath = datecsRawLogPath(cfg, deviceLinkProvider().clock());

    if (cfg.datecsProtocolVariant.empty() || isV1ProtocolVariant(cfg.datecsProtocolVariant)) {
        r.protocolVariant = "V1";
    } else if (isSimplifiedProtocolVariant(cfg.datecsProtocolVariant)) {
        r.protocolVariant = "ExperimentalSimplified";
    } else {
        // An unrecognised variant is kept as written, so the report shows the configured text.
        // Code that tests protocolVariant against "V1" treats it like the simplified one, in step
        // with usesV1Framing.
        r.protocolVariant = cfg.datecsProtocolVariant;
    }
    const bool v1 = request.usesV1Framing();
    const bool tcp = connectionTypeIsTcp(cfg);
    r.transportKind = tcp ? DatecsTransportConnectionType::TCP : DatecsTransportConnectionType::COM;
    r.endpoint = datecsEndpointText(cfg);

    const DatecsExchangeRequestCheck check =
        validateDatecsExchangeRequest(cfg, request.commandCode, request.allowAnyReadOnlyCommand, request.payload);
    r.commandName = check.commandName;
    r.safety = check.safety;
    r.commandAllowed = check.commandAllowed;
    appendAll(r.errors, check.errors);
    appendAll(r.warnings, check.notes);
    // All three flags are needed: a non-positive code or oversized data leaves configOk true and
    // blocked false, and is stopped by commandAllowed alone. The return comes before any I/O.
    if (!(check.configOk && !check.blocked && check.commandAllowed)) {
        r.message = check.errors.empty() ? "command not allowed" : check.errors.back();
        return r;
    }

    // Taken after the validation, so a refused request does not use up a number. A caller may pass
    // its own sequence instead of the kTakeNextDatecsSequence marker.
    const std::int32_t sequence =
        request.sequence == kTakeNextDatecsSequence ? takeDatecsSequence(cfg) : request.sequence;
    std::vector<std::uint8_t> frame;
    if (v1) {
        r.v1Request = buildDatecsV1Request(request.commandCode, request.payload, sequence);
        if (!r.v1Request.ok) {
            // Recorded in errors while commandAllowed is already true; readOnlyExitCode turns that
            // combination into 10.
            r.errors.push_back(r.v1Request.message);
            r.message = r.v1Request.message;
            return r;
        }
        frame = r.v1Request.frame.rawFrame;
    } else {
        r.simplifiedRequest = buildDatecsFrameFromText(request.commandCode, request.payload, sequence);
        if (!r.simplifiedRequest.ok) {
            r.errors.push_back(r.simplifiedRequest.message);
            r.message = r.simplifiedRequest.message;
            return r;
        }
        frame = r.simplifiedRequest.frame.rawFrame;
    }

    // The register may answer SYN while it is busy. These limits bound how long, and for how many
    // such bytes, the session goes on waiting.
    const std::int32_t extendedLimit = datecsExtendedWaitLimitMs(request.commandCode);
    const std::int32_t maxKeepAlive = maxSynKeepAliveFrames(extendedLimit);
    // Leaves room for the answer behind a full run of keep-alive bytes, which would otherwise use
    // up the buffer. With a requested 512 and 100 keep-alives the limit is max(512, 100 + 512) =
    // 612.
    const std::int32_t maxBytes = std::max(request.maxResponseBytes, maxKeepAlive + 512);
    if (!tcp) {
        SerialExchangeOptions o;
        o.portName = cfg.comPort;
        o.baudRate = cfg.baudRate;
        o.setupMode = serialSetupModeFromText(cfg.serialSetupMode);
        o.txBytes = frame;
        o.responseTimeoutMs = request.responseTimeoutMs;
        o.writeTimeoutMs = request.writeTimeoutMs;
        o.useCompletionPredicate = true;
        o.completionPredicate = datecsV1CompletionPredicate();
        o.extendedWaitLimitMs = extendedLimit;
        o.maxKeepAliveFrames = maxKeepAlive;
        o.keepAliveCounter = countSynBeforeFrame;
        o.maxResponseBytes = maxBytes;
        r.session = runSerialSession(o);
    } else {
        // A zero or negative response timeout still gives the connect 1 ms; the response timeout
        // itself is passed on unchanged.
        const std::int32_t connectLimit = std::max(1, request.responseTimeoutMs);
        TcpSession session;
        TcpSessionReport report;
        openTcpSession(report, session, cfg.tcpHost, cfg.tcpPort, connectLimit, request.responseTimeoutMs,
                       request.writeTimeoutMs);
        if (report.opened) {
            TcpExchangeOptions o;
            o.txBytes = frame;
            o.responseTimeoutMs = request.responseTimeoutMs;
            o.writeTimeoutMs = request.writeTimeoutMs;
            o.connectTimeoutMs = connectLimit;
            o.maxResponseBytes = maxBytes;
            o.useCompletionPredicate = true;
            o.completionPredicate = datecsV1CompletionPredicate();
            o.extendedWaitLimitMs = extendedLimit;
            o.maxKeepAliveFrames = maxKeepAlive;
            o.keepAliveCounter = countSynBeforeFrame;
            // The exchange report replaces the one from opening, so from here on opened, the
            // timings and the warnings are those tcpExchange returned.
            report = tcpExchange(session, o);
            // Closes the socket only if the session still holds one; the report is marked closed
            // either way.
            if (session.socket) closeTcpSession(session);
            report.closed = true;
        } else {
            // Nothing was sent, but keeping the frame lets the log and the report show which
            // command the failed connection was meant for.
            report.txBytes = frame;
        }
        // Kept in a field of its own beside the converted report, so that decideOutcome and the
        // log can tell a disconnect from a timeout. After the conversion the remaining steps read
        // r.session for both transports.
        r.peerDisconnected = report.peerDisconnected;
        r.session = tcpReportAsSerial(report);
    }
    appendAll(r.warnings, r.session.warnings);

    // The order matters: decideOutcome reads the flags readAnswer sets, and the log entry copies
    // the outcome of both.
    readAnswer(request, v1, r);
    decideOutcome(v1, !tcp, r);
    // A failed log write shows up in rawLogWritten only; it does not change ok or the message.
    r.rawLogWritten = appendDatecsRawLog(r.rawLogPath, rawLogEntry(v1, r), deviceLinkProvider().clock());
    return r;
}

// Runs a clock read (command 62) with fixed limits: 3 s for the response, 1 s for the write, and a
// drift threshold of 15 minutes. The drift result is advice and does not affect ok.
DatecsCommandExchangeResult exchangeDatecsCommandForSettings(const core::AppConfig& settings,
                                                             const std::string& origin) {
    DatecsCommandExchangeRequest request;
    request.settings = settings;
    request.origin = origin;
    request.commandCode = 62;
    request.responseTimeoutMs = 3000;
    request.writeTimeoutMs = 1000;
    request.maxResponseBytes = 512;
    request.checkClockDrift = true;
    request.clockDriftThresholdMinutes = 15;
    return exchangeDatecsCommand(request);
}

// True only for a parsed answer whose data classifies to kErrZReportRequired24h. Without a parse
// there is no data to judge, so the result is false, which does not prove that no Z report is due.
bool DatecsCommandExchangeResult::isZReportRequired24h() const {
    if (!parseOk) return false;
    const std::vector<std::uint8_t>& data =
        protocolVariant == "V1" ? v1Response.responseData : simplifiedResponse.responsePayload;
    const DatecsAnswerClassification c = classifyDatecsAnswer(data, receivedNak);
    return c.hasDeviceErrorCode && c.deviceErrorCode == kErrZReportRequired24h;
}

// Maps the result to 0 for success, 1 for an exchange that ran and failed, 2 for a refused command
// and 10 for bad settings or a frame that could not be built. The error texts themselves are
// searched, so rewording them in validateDatecsExchangeRequest can change the code: "baudRate must
// be positive" gives 10, "Unknown DATECS command code" gives 2.
int DatecsCommandExchangeResult::readOnlyExitCode() const {
    if (!errors.empty()) {
        for (const std::string& e : errors) {
            if (contains(e, "deviceManufacturer") || contains(e, "connectionType") || contains(e, "comPort") ||
                contains(e, "baudRate") || contains(e, "commandCode must be positive")) {
                return 10;
            }
        }
        // Errors together with an allowed command can come only from frame building, since a
        // successful validation leaves the list empty.
        return commandAllowed ? 10 : 2;
    }
    if (!commandAllowed) return 2;
    return ok ? 0 : 1;
}

// Stricter than ok: an accepted answer to command 62 that has no data, or data that does not parse
// as a clock, gives 1.
int DatecsCommandExchangeResult::clockReadExitCode() const {
    if (!errors.empty() || !commandAllowed) return readOnlyExitCode();
    return ok && clockParseAttempted && clockParse.ok ? 0 : 1;
}

// Checks the link settings, then the command, then the data size, and returns at the first
// problem, so errors holds at most one text. configOk marks the end of the link checks, blocked a
// refusal based on the catalog, and commandAllowed is set only once everything has passed.
DatecsExchangeRequestCheck validateDatecsExchangeRequest(const core::AppConfig& settings, std::int32_t commandCode,
                                                         bool allowAnyReadOnlyCommand, const std::string& payload) {
    DatecsExchangeRequestCheck c;
    if (settings.deviceManufacturer != "DATECS") {
        c.errors.push_back("deviceManufacturer must be DATECS");
        return c;
    }
    if (settings.connectionType == DatecsTransportConnectionType::TCP) {
        std::string hostError;
        if (!checkTcpHost(settings.tcpHost, hostError)) {
            c.errors.push_back(hostError);
            return c;
        }
        if (settings.tcpPort < 1 || settings.tcpPort > 65535) {
            c.errors.push_back("tcpPort must be between 1 and 65535");
            return c;
        }
    } else if (settings.connectionType == DatecsTransportConnectionType::COM) {
        if (settings.comPort.empty()) {
            c.errors.push_back("comPort must not be empty");
            return c;
        }
        if (settings.baudRate <= 0) {
            c.errors.push_back("baudRate must be positive");
            return c;
        }
    } else {
        c.errors.push_back("connectionType must be COM");
        return c;
    }
    c.configOk = true;
    if (commandCode <= 0) {
        c.errors.push_back("commandCode must be positive");
        return c;
    }
    const auto entry = findDatecsCommand(commandCode);
    // A code the catalog lacks has no safety class to judge by, so it is blocked rather than sent.
    if (!entry) {
        c.blocked = true;
        c.errors.push_back("Unknown DATECS command code");
        return c;
    }
    c.commandName = entry->name;
    c.safety = entry->safety;
    // allowAnyReadOnlyCommand replaces only the smoke-test permission. It cannot let through a
    // command of another safety class or a parameter write.
    const bool allowed = entry->safety == DatecsCommandSafety::SafeReadOnly &&
                         (entry->allowedForRealDeviceSmokeTest || allowAnyReadOnlyCommand) &&
                         !isParameterWrite(commandCode, payload);
    if (!allowed) {
        // The refusal names its real reason.
        c.blocked = true;
        // Asked before the safety class, so that command 255 with a value is refused for the write
        // and not with one of the general texts.
        if (isParameterWrite(commandCode, payload)) {
            c.errors.push_back(kBlockedParameterWriteText);
            c.notes.push_back("Command 255 with a value writes a register parameter; only its read form is sent.");
        } else if (entry->safety != DatecsCommandSafety::SafeReadOnly) {
            c.errors.push_back(kBlockedText);
        } else {
            c.errors.push_back(kBlockedReadOnlyText);
        }
        return c;
    }
    // The register refuses a request of more data than it takes: nothing is sent.
    const std::size_t dataBytes = payload.size() <= core::register_limits::kRequestDataMaxBytes
                                      ? payload.size()
                                      : datecsTextToDeviceBytes(payload).size();
    // A payload within the limit as stored is not converted; a longer one is judged by its size in
    // device bytes, so text that shrinks in the conversion may still pass. The shortcut relies on
    // the conversion not making text longer.
    if (dataBytes > core::register_limits::kRequestDataMaxBytes) {
        c.errors.push_back("DATECS command " + std::to_string(commandCode) + " data of " + std::to_string(dataBytes) +
                           " bytes is more than the register takes in one request (at most " +
                           std::to_string(core::register_limits::kRequestDataMaxBytes) + ")");
        return c;
    }
    c.commandAllowed = true;
    c.notes.push_back("Real read-only command exchange sends one frame and reads one response. No automatic retry.");
    c.notes.push_back("No fiscal mutation, no X/Z report, no drawer command will be sent by this operation.");
    return c;
}

bool connectionTypeIsTcp(const core::AppConfig& settings) {
    return settings.connectionType == DatecsTransportConnectionType::TCP;
}

// Labels the link for the result and the log; a serial link reads like COM3@9600.
std::string datecsEndpointText(const core::AppConfig& settings) {
    if (connectionTypeIsTcp(settings)) return tcpEndpointLabel(settings.tcpHost, settings.tcpPort);
    return settings.comPort + "@" + std::to_string(settings.baudRate);
}

// Splits answer data into printable text fields. With TAB as separator, "A\t\tB" gives "A", "" and
// "B", but separators before the first field are dropped, so "\tA" gives just "A". A caller that
// relies on field positions must allow for that.
std::vector<std::string> splitResponseFields(const std::vector<std::uint8_t>& data, char separator) {
    std::vector<std::string> fields;
    std::string current;
    for (const std::uint8_t b : data) {
        if (b == static_cast<std::uint8_t>(separator)) {
            if (!current.empty() || !fields.empty()) fields.push_back(current);
            current.clear();
        } else if (b == '\r' || b == '\n') {
            if (!current.empty()) fields.push_back(current);
            current.clear();
        } else if (b >= 0x20 && b <= 0x7E) {
            current.push_back(static_cast<char>(b));
        }
    }
    // Keeps a last field that has no separator behind it; an empty one is not added, so "A\t"
    // yields one field.
    if (!current.empty()) fields.push_back(current);
    return fields;
}

// Renders a finished result as key=value lines followed by sections for status, clock, errors,
// warnings and serial I/O. It performs no I/O and leaves the result unchanged.
std::string formatReadOnlyExchangeReport(const DatecsCommandExchangeResult& r) {
    const bool tcp = r.transportKind == DatecsTransportConnectionType::TCP;
    const auto line = [](const std::string& key, const std::string& value) { return key + "=" + value + "\n"; };
    const auto yn = [](bool v) { return std::string(yesNoText(v)); };
    std::string out = "DATECS real read-only command exchange\n";
    // Only what happened on the transport that was used.
    std::vector<std::string> errors = r.errors;
    if (!r.commandAllowed) {
        out += tcp ? "No TCP I/O was performed.\n" : "No COM I/O was performed.\n";
    } else if (!r.session.opened) {
        out += tcp ? "TCP connection failed: no command was sent.\n" : "COM open failed: no command was sent.\n";
        // Goes into the local copy only. If it were put into r.errors, readOnlyExitCode would
        // return 10 for a failed connection instead of 1.
        errors.push_back(r.message.empty() ? std::string(tcp ? "TCP connection failed" : "COM open failed")
                                           : r.message);
    } else if (!r.session.writeOk) {
        out += tcp ? "TCP write failed: the read-only command was not sent.\n"
                   : "COM write failed: the read-only command was not sent.\n";
        errors.push_back(r.message.empty() ? std::string("write failed") : r.message);
    } else {
        out +=
            tcp ? "Real TCP I/O: one read-only command was sent.\n" : "Real COM I/O: one read-only command was sent.\n";
        out += "No fiscal mutation, no X/Z report, no drawer command.\n";
    }
    out += line("protocolVariant", r.protocolVariant);
    out += line("commandCode", std::to_string(r.commandCode));
    out += line("commandName", r.commandName);
    out += line("safety", datecsCommandSafetyName(r.safety));
    out += line("commandAllowed", yn(r.commandAllowed));
    out += line("ok", yn(r.ok));
    out += line("message", r.message);
    out += line("txHex", hexBytesText(r.session.txBytes));
    out += line("rxHex", hexBytesText(r.session.rxBytes));
    out += line("parseOk", yn(r.parseOk));
    out += line("receivedNak", yn(r.receivedNak));
    out += line("receivedSyn", yn(r.receivedSyn));
    if (r.protocolVariant != "V1") {
        out += line("statusBytesHex", r.parseOk ? hexBytesText(r.simplifiedResponse.statusBytes) : "");
    } else if (r.parseOk) {
        out += line("responseDataHex", hexBytesText(r.v1Response.responseData));
        out += line("statusBytesHex", hexBytesText(r.v1Response.statusBytes));
    } else {
        // Both keys are printed with empty values after a failed V1 parse, so a reader of the
        // report finds the same keys in either case.
        out += "responseDataHex=\nstatusBytesHex=\n";
        if (!r.v1Response.controlName.empty()) out += line("controlName", r.v1Response.controlName);
    }
    if (r.statusFlags.valid) {
        out += line("statusFlags", summarizeStatusFlags(r.statusFlags));
        out += line("commandRefusedByStatus", yn(r.statusFlags.commandRefused));
    }
    if (r.statusDecoded) {
        const DatecsStatusDecode& d = r.statusDecode;
        out += line("statusDecodeKnownState", datecsStatusKnownStateName(d.knownState));
        out += line("internalErrorCode", std::to_string(d.internalErrorCode));
        out += line("blockingMessageRu", d.blockingMessageRu);
        out += line("recommendedActionRu", d.recommendedActionRu);
        out += line("normalizedStatusBytesHex", hexBytesText(d.normalizedStatusBytes));
        if (d.knownState == DatecsStatusKnownState::NotFiscalized) {
            out += "\nDEVICE NOT FISCALIZED\nService documents only; this is not a Z-report demand.\n";
        }
        out += "\nStatus decode:\n" + formatDatecsStatusReport(d);
    }
    if (r.clockParseAttempted) {
        out += line("clockParseOk", yn(r.clockParse.ok));
        // Printed for a failed parse as well, since the raw text is then the one clue to what the
        // register sent.
        out += line("rawClockText", r.clockParse.reading.rawTextPreview);
        if (r.clockParse.ok) {
            out += line("parsedClock", r.clockParse.reading.deviceLocalIso);
            out += line("parseFormat", r.clockParse.reading.parseFormat);
        }
    }
    if (r.clockDriftChecked) {
        const DatecsClockDriftCheck& d = r.clockDrift;
        out += line("clockDriftSeverity", clockDriftSeverityName(d.severity));
        out += line("driftSeconds", std::to_string(d.driftSeconds));
        out += line("driftMinutesAbs", std::to_string(d.driftMinutesAbs));
        out += line("pcLocalIso", d.pcLocalIso);
        out += line("deviceLocalIso", d.deviceLocalIso);
        out += line("advisoryMessageRu", d.messageRu);
        out += line("recommendedActionRu", d.recommendedActionRu);
        // The minutes are compared apart from the severity: with 15 allowed, a drift of 20 prints
        // the advisory whatever the severity, while exactly 15 does so only through the severity.
        if (d.severity == DatecsCheckSeverity::Blocking || d.severity == DatecsCheckSeverity::Warning ||
            (d.ok && d.driftMinutesAbs > d.allowedDriftMinutes)) {
            out +=
                "\nDEVICE CLOCK DRIFT ADVISORY\n"
                "Clock drift exceeds the allowed threshold. Fiscal sale is not blocked solely because of clock "
                "drift.\nTime is not changed automatically.\n";
        }
        out += "\nClock drift:\n" + formatClockDriftReport(d);
    }
    out += line("rawLogPath", r.rawLogPath);
    out += line("rawLogWritten", yn(r.rawLogWritten));
    if (tcp) {
        out += line("endpoint", r.endpoint);
    } else if (!r.session.portName.empty()) {
        out += line("portName", r.session.portName);
        out += line("baudRate", std::to_string(r.session.baudRate));
    }
    out += "\nErrors:\n" + dashListText(errors);
    out += "\nWarnings:\n" + dashListText(r.warnings);
    // r.session holds TCP results in the same serial shape, so the transport has to be tested here
    // to keep COM details out of a TCP report.
    if (!tcp && r.session.opened) {
        const SerialSessionReport& s = r.session;
        out += std::string("\n") + kSerialPortReportName + " I/O (single exchange)\n";
        out += line("portName", s.portName);
        out += line("baudRate", std::to_string(s.baudRate));
        out += "setupMode=KnownGoodV030\n";
        out += line("openAttempted", yn(s.openAttempted));
        out += line("openOk", yn(s.openOk));
        out += line("configureAttempted", yn(s.configureAttempted));
        out += line("configureSkipped", yn(s.configureSkipped));
        out += line("configureOk", yn(s.configureOk));
        out += line("opened", yn(s.opened));
        out += line("configured", yn(s.configured));
        out += line("writeOk", yn(s.writeOk));
        out += line("readOk", yn(s.readOk));
        out += line("closed", yn(s.closed));
        out += line("bytesWritten", std::to_string(s.bytesWritten));
        out += line("bytesRead", std::to_string(s.bytesRead));
        out += line("durationMs", std::to_string(s.durationMs));
        out += line("message", s.message);
        // Zero is the Windows code for success, so the two error lines appear only when there is
        // an error to show.
        if (s.windowsErrorCode != 0) {
            out += line("windowsErrorCode", std::to_string(s.windowsErrorCode));
            out += line("windowsErrorMessage", s.windowsErrorMessage);
        }
        out += "\nWarnings:\n";
        // Lists the session's own warnings; they are also part of the longer list above, where
        // exchangeDatecsCommand merged them with the validation notes and the answer warnings.
        for (const std::string& w : s.warnings) out += "- " + w + "\n";
    }
    return out;
}

}  // namespace zlv::device::datecs
