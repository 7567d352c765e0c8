/*
 * Runs one register command over the link a transport object stands for and turns whatever
 * happened into a single DatecsTransportResult. The TCP and Bluetooth LE paths share one order:
 * check the address settings, take deviceIoMutex, build a V1 frame with a new sequence number,
 * open the session if it is closed, exchange, then map the outcome. Both links first reduce their
 * own report to a LinkOutcome, so mapOutcome alone decides which failure wins and when an answer
 * counts as a success. The other transports answer without opening a connection, and
 * makeDatecsTransport picks the implementation from the settings.
 */
#include "device/datecs/datecs_transport.h"

#include <algorithm>
#include <climits>
#include <mutex>

#include "device/datecs/command_catalog.h"
#include "device/datecs/device_io.h"
#include "device/datecs/simplified_frame.h"
#include "device/datecs/v1_frame.h"

namespace zlv::device::datecs {
namespace {

// The limit for one answer. TCP adds one byte for each allowed SYN on top, so that keep-alives do
// not use up the room of the answer itself.
constexpr std::int32_t kTransportMaxResponseBytes = 512;

// For paths that end before a link answer is mapped: rxBytes and statusBytes keep their defaults,
// and the duration is nonzero only when an attempt to open the link was timed.
DatecsTransportResult failure(DatecsTransportStatus status, std::string message, std::int32_t durationMs = 0) {
    DatecsTransportResult r;
    r.status = status;
    r.message = std::move(message);
    r.durationMs = durationMs;
    return r;
}

// The V1 request frame of a transport exchange: payloadBytes when there
// are any, else payloadText.
DatecsV1FrameBuildResult buildTransportFrame(const DatecsTransportRequest& request, std::int32_t sequence) {
    // An empty vector means "no bytes given", so a command without data goes through the text
    // builder with whatever payloadText holds, even when that is empty.
    if (!request.payloadBytes.empty()) {
        return buildDatecsV1RequestFromBytes(request.commandCode, request.payloadBytes, sequence);
    }
    return buildDatecsV1Request(request.commandCode, request.payloadText, sequence);
}

// Keeps the timeout given to the links positive: 0 and -5 both become 1 ms, while 3000 passes
// unchanged.
std::int32_t effectiveTimeout(const DatecsTransportRequest& request) {
    return request.timeoutMs > 0 ? request.timeoutMs : 1;
}

// What both links give the mapping.
struct LinkOutcome {
    bool ble = false;
    bool notFound = false;          // Bluetooth LE only
    bool peerDisconnected = false;  // TCP only
    bool timedOut = false;
    bool writeOk = false;
    // TCP sets this only when the read succeeded with at least one byte; Bluetooth LE copies its
    // own flag, so there rxBytes may still be empty.
    bool answerArrived = false;
    bool complete = false;
    // Borrowed from the link's report: it must be set, and the report must live until mapOutcome
    // has copied the bytes.
    const std::vector<std::uint8_t>* rxBytes = nullptr;
    std::string message;
    std::int32_t durationMs = 0;
};

// Failures are tested in order of precedence, and the frame is parsed only when none of them
// applies. The received bytes go into the result in every case, so a caller can log even an answer
// that was rejected.
DatecsTransportResult mapOutcome(const LinkOutcome& o, std::int32_t commandCode, std::uint8_t expectedSequence) {
    DatecsTransportResult r;
    r.status = DatecsTransportStatus::TransportError;
    r.durationMs = o.durationMs;
    r.rxBytes = *o.rxBytes;
    r.message = o.message;
    const std::string link = o.ble ? "BLE" : "TCP";
    // The link's own message wins; the default text only fills an empty one. The branches that
    // bypass this lambda replace the link's message because the parse or correlation text says
    // more.
    const auto decide = [&](DatecsTransportStatus status, const std::string& defaultText) {
        r.status = status;
        if (r.message.empty()) r.message = defaultText;
    };
    if (o.ble && o.notFound) {
        decide(DatecsTransportStatus::TransportError, kBleNotPairedText);
    } else if (!o.ble && o.peerDisconnected) {
        decide(DatecsTransportStatus::TransportError, "TCP peer disconnected");
    } else if (o.timedOut) {
        // Tested before writeOk, so a write that ran out of time is reported as Timeout and not as
        // a general transport error.
        decide(DatecsTransportStatus::Timeout, link + " exchange timed out");
    } else if (!o.writeOk) {
        decide(DatecsTransportStatus::TransportError, link + " transport error");
    } else if (!o.answerArrived) {
        // The request went out and nothing came back. That counts as a timeout even if the link
        // did not raise its own flag.
        decide(DatecsTransportStatus::Timeout, link + " exchange timed out");
    } else {
        const DatecsV1ResponseParse parse = parseDatecsV1Response(r.rxBytes);
        if (parse.ok) {
            // A well-formed frame can still belong to another request, so the command code and SEQ
            // must match before its status bytes are passed on. A mismatch is a ProtocolError,
            // since the link itself worked.
            const DatecsResponseCorrelation c = correlateDatecsResponse(commandCode, expectedSequence, parse);
            if (c.matches) {
                r.statusBytes = parse.frame.statusBytes;
                decide(DatecsTransportStatus::Success, link + " DATECS exchange completed");
            } else {
                r.status = DatecsTransportStatus::ProtocolError;
                r.message = c.message;
            }
        } else if (o.ble && !o.complete && r.rxBytes.empty()) {
            // Bluetooth LE reported an answer but delivered no bytes and no complete frame, so the
            // link is blamed. Once any byte is there, a parse failure is a ProtocolError instead.
            r.status = DatecsTransportStatus::TransportError;
            r.message = parse.message.empty() ? "DATECS response frame incomplete" : parse.message;
        } else {
            r.status = DatecsTransportStatus::ProtocolError;
            r.message = parse.message.empty() ? "DATECS response frame incomplete" : parse.message;
        }
    }
    return r;
}

}  // namespace

DatecsTransportResult DisabledDatecsTransport::exchange(const DatecsTransportRequest&) {
    return failure(DatecsTransportStatus::Disabled, "DATECS transport is disabled");
}

DatecsTransportResult FakeDatecsTransport::exchange(const DatecsTransportRequest& request) {
    // The request is framed only to reject one that cannot be framed. Sequence 0 will do here,
    // because no register sees the frame and the shared counter need not advance.
    const DatecsFrameBuildResult sent = buildDatecsFrameFromText(request.commandCode, request.payloadText, 0);
    if (!sent.ok) return failure(DatecsTransportStatus::ProtocolError, sent.message);
    static constexpr std::uint8_t kOk[] = {0x30, 0x4F, 0x4B};
    const DatecsFrameBuildResult answer =
        buildDatecsFrameFromBytes(static_cast<std::uint32_t>(request.commandCode), kOk, 0);
    if (!answer.ok) return failure(DatecsTransportStatus::ProtocolError, answer.message);
    DatecsTransportResult r;
    r.status = DatecsTransportStatus::Success;
    r.message = "Fake DATECS exchange completed";
    r.rxBytes = answer.frame.rawFrame;
    r.statusBytes = {kOk[0]};
    r.durationMs = 0;
    return r;
}

std::string NotImplementedDatecsTransport::name() const {
    switch (type_) {
        case DatecsTransportConnectionType::COM: return config_.comPort;
        case DatecsTransportConnectionType::TCP: return config_.tcpHost + ":" + std::to_string(config_.tcpPort);
        default: return "Not implemented transport";
    }
}

DatecsTransportResult NotImplementedDatecsTransport::exchange(const DatecsTransportRequest&) {
    return failure(DatecsTransportStatus::NotImplemented, type_ == DatecsTransportConnectionType::COM
                                                              ? "This layer has no serial port: COM exchanges run "
                                                                "through the register tools (--datecs-real-status)"
                                                              : "This transport does not carry TCP: TCP exchanges "
                                                                "run through the TCP transport");
}

TcpDatecsTransport::~TcpDatecsTransport() {
    // Closing waits for an exchange that holds the mutex, so the connection is not closed in the
    // middle of device traffic.
    std::lock_guard<std::recursive_mutex> lock(deviceIoMutex());
    closeTcpSession(session_);
}

DatecsTransportResult TcpDatecsTransport::exchange(const DatecsTransportRequest& request) {
    std::string hostError;
    // Settings are checked before the lock and the counter, so a bad host or port neither waits
    // for other device work nor uses up a sequence number.
    if (!checkTcpHost(config_.tcpHost, hostError)) return failure(DatecsTransportStatus::TransportError, hostError);
    if (config_.tcpPort < 1 || config_.tcpPort > 65535) {
        return failure(DatecsTransportStatus::TransportError, "tcp port must be between 1 and 65535");
    }
    // Held until the result is mapped. Taking the number and sending the frame under one lock
    // keeps the sequence order equal to the sending order and protects session_.
    std::lock_guard<std::recursive_mutex> lock(deviceIoMutex());
    const DatecsV1FrameBuildResult frame = buildTransportFrame(request, takeDatecsSequence(config_));
    if (!frame.ok) return failure(DatecsTransportStatus::ProtocolError, frame.message);
    const std::int32_t t = effectiveTimeout(request);
    // An open session is reused. After a failed open the sequence number already taken stays used,
    // and the next call tries to open again.
    if (!session_.open) {
        TcpSessionReport opened;
        openTcpSession(opened, session_, config_.tcpHost, config_.tcpPort, t, t, t);
        if (!opened.opened) {
            return failure(opened.timedOut ? DatecsTransportStatus::Timeout : DatecsTransportStatus::TransportError,
                           opened.message, opened.durationMs);
        }
    }
    TcpExchangeOptions o;
    o.txBytes = frame.frame.rawFrame;
    o.responseTimeoutMs = o.writeTimeoutMs = o.connectTimeoutMs = t;
    o.useCompletionPredicate = true;
    o.completionPredicate = datecsV1CompletionPredicate();
    // The next lines depend on each other in this order: the command's extended wait limits how
    // many SYN bytes may arrive, and that count in turn enlarges the response limit.
    o.extendedWaitLimitMs = datecsExtendedWaitLimitMs(request.commandCode);
    o.keepAliveCounter = countSynBeforeFrame;
    o.maxKeepAliveFrames = maxSynKeepAliveFrames(o.extendedWaitLimitMs);
    o.maxResponseBytes = kTransportMaxResponseBytes + o.maxKeepAliveFrames;
    const TcpSessionReport report = tcpExchange(session_, o);
    // Once the peer has gone the session cannot carry another command; closing it makes the next
    // exchange open a new connection.
    if (report.peerDisconnected) closeTcpSession(session_);
    // The SEQ is taken from the built frame, not from the counter, because the answer is compared
    // with the byte that was really sent.
    return mapTcpExchangeOutcome(report, request.commandCode, frame.frame.sequence);
}

DatecsTransportResult BleDatecsTransport::exchange(const DatecsTransportRequest& request) {
    std::string deviceError;
    if (!checkBleDeviceConfigured(config_.comPort, deviceError)) {
        return failure(DatecsTransportStatus::TransportError, deviceError);
    }
    std::lock_guard<std::recursive_mutex> lock(deviceIoMutex());
    const DatecsV1FrameBuildResult frame = buildTransportFrame(request, takeDatecsSequence(config_));
    if (!frame.ok) return failure(DatecsTransportStatus::ProtocolError, frame.message);
    const std::int32_t t = effectiveTimeout(request);
    if (!session_.open) {
        // Opening takes no timeout from the request; the value computed above limits only the
        // write and the wait for the answer.
        const BleGattExchangeResult opened = openBleGattSession(session_, config_.comPort);
        if (!opened.ok) {
            return failure(opened.timedOut ? DatecsTransportStatus::Timeout : DatecsTransportStatus::TransportError,
                           opened.message, static_cast<std::int32_t>(opened.elapsedMs));
        }
    }
    BleGattExchangeOptions o;
    o.txBytes = frame.frame.rawFrame;
    o.responseTimeoutMs = o.writeTimeoutMs = t;
    // Unlike TCP, no keep-alive counter or extended wait is set here, so the limit is the plain
    // constant.
    o.maxResponseBytes = kTransportMaxResponseBytes;
    o.waitForResponse = true;
    o.completionPredicate = isCompleteDatecsV1Response;
    return mapBleExchangeOutcome(bleGattExchange(session_, o), request.commandCode, frame.frame.sequence);
}

DatecsTransportResult mapTcpExchangeOutcome(const TcpSessionReport& report, std::int32_t commandCode,
                                            std::uint8_t expectedSequence) {
    LinkOutcome o;
    o.peerDisconnected = report.peerDisconnected;
    o.timedOut = report.timedOut;
    o.writeOk = report.writeOk;
    // A read that succeeded with zero bytes is not an answer; without a disconnect or write
    // failure it ends as Timeout.
    o.answerArrived = report.readOk && !report.rxBytes.empty();
    o.complete = report.responseFrameComplete;
    o.rxBytes = &report.rxBytes;
    o.message = report.message;
    o.durationMs = report.durationMs;
    return mapOutcome(o, commandCode, expectedSequence);
}

DatecsTransportResult mapBleExchangeOutcome(const BleGattExchangeResult& result, std::int32_t commandCode,
                                            std::uint8_t expectedSequence) {
    LinkOutcome o;
    o.ble = true;
    o.notFound = result.notFound;
    o.timedOut = result.timedOut;
    o.writeOk = result.writeOk;
    o.answerArrived = result.answerReceived;
    o.complete = result.complete;
    o.rxBytes = &result.rxBytes;
    o.message = result.message;
    // The unsigned counter is capped before the cast, so that a large value does not turn
    // negative: 3000000000 becomes 2147483647.
    o.durationMs = static_cast<std::int32_t>(std::min<std::uint32_t>(result.elapsedMs, INT32_MAX));
    return mapOutcome(o, commandCode, expectedSequence);
}

std::unique_ptr<DatecsTransport> makeDatecsTransport(const core::AppConfig& config, bool fake) {
    if (fake) return std::make_unique<FakeDatecsTransport>();
    if (config.connectionType == DatecsTransportConnectionType::BLE)
        return std::make_unique<BleDatecsTransport>(config);
    if (config.connectionType == DatecsTransportConnectionType::COM) {
        return std::make_unique<NotImplementedDatecsTransport>(DatecsTransportConnectionType::COM, config);
    }
    if (config.connectionType == DatecsTransportConnectionType::TCP)
        return std::make_unique<TcpDatecsTransport>(config);
    return std::make_unique<DisabledDatecsTransport>();
}

std::vector<std::uint8_t> buildSimplifiedRequestBytes(const DatecsTransportRequest& request) {
    if (!request.payloadBytes.empty()) {
        const DatecsFrameBuildResult b =
            buildDatecsFrameFromBytes(static_cast<std::uint32_t>(request.commandCode), request.payloadBytes, 0);
        if (b.ok) return b.frame.rawFrame;
    }
    const DatecsFrameBuildResult t = buildDatecsFrameFromText(request.commandCode, request.payloadText, 0);
    return t.ok ? t.frame.rawFrame : std::vector<std::uint8_t>{};
}

}  // namespace zlv::device::datecs
