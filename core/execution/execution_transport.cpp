#include "core/execution/execution_transport.h"

#include <memory>

#include "core/config/device_link_names.h"
#include "device/datecs/command_catalog.h"
#include "device/datecs/device_io.h"
#include "device/datecs/serial_session.h"
#include "device/datecs/tcp_session.h"
#include "device/datecs/v1_frame.h"

namespace zlv::core {

namespace dd = device::datecs;

namespace {

constexpr std::int32_t kResponseTimeoutMs = 3000;
constexpr std::int32_t kWriteTimeoutMs = 1000;
constexpr std::int32_t kConnectTimeoutMs = 3000;

ExecutionExchangeReport fromSerial(const dd::SerialSessionReport& s) {
    ExecutionExchangeReport r;
    r.opened = s.opened;
    r.configured = s.configured;
    r.writeOk = s.writeOk;
    r.readOk = s.readOk;
    r.txBytes = s.txBytes;
    r.rxBytes = s.rxBytes;
    r.windowsErrorCode = s.windowsErrorCode;
    r.windowsErrorMessage = s.windowsErrorMessage;
    r.message = s.message;
    r.durationMs = s.durationMs;
    r.serialOpenDurationMs = s.serialOpenDurationMs;
    r.writeDurationMs = s.writeDurationMs;
    r.firstByteDurationMs = s.firstByteDurationMs;
    r.responseFrameCompleteDurationMs = s.responseFrameCompleteDurationMs;
    r.postResponseDelayMs = s.postResponseDelayMs;
    r.commandDurationMs = s.commandDurationMs;
    r.keepAliveFrameCount = s.keepAliveFrameCount;
    r.keepAliveElapsedMs = s.keepAliveElapsedMs;
    return r;
}

ExecutionExchangeReport fromTcp(const dd::TcpSessionReport& t) {
    ExecutionExchangeReport r;
    r.opened = t.opened;
    r.configured = t.opened;
    r.writeOk = t.writeOk;
    r.readOk = t.readOk;
    r.disconnected = t.peerDisconnected;
    r.txBytes = t.txBytes;
    r.rxBytes = t.rxBytes;
    r.windowsErrorCode = static_cast<std::uint32_t>(t.windowsErrorCode);
    r.windowsErrorMessage = t.windowsErrorMessage;
    r.message = t.message;
    r.durationMs = t.durationMs;
    r.serialOpenDurationMs = t.connectDurationMs;
    r.writeDurationMs = t.writeDurationMs;
    r.firstByteDurationMs = t.firstByteDurationMs;
    r.responseFrameCompleteDurationMs = t.responseFrameCompleteDurationMs;
    r.commandDurationMs = t.commandDurationMs;
    r.keepAliveFrameCount = t.keepAliveFrameCount;
    r.keepAliveElapsedMs = t.keepAliveElapsedMs;
    return r;
}

// A fresh completion scanner per answer: it looks only at the bytes added
// since its previous call.
dd::ByteCompletionPredicate completionTest() {
    auto scanner = std::make_shared<dd::DatecsV1CompletionScanner>();
    return [scanner](std::span<const std::uint8_t> bytes) { return (*scanner)(bytes); };
}

class SessionTransport final : public ExecutionTransport {
public:
    explicit SessionTransport(const AppConfig& settings) : settings_(settings), tcp_(settings.connectionType == "TCP") {}
    ~SessionTransport() override { close(); }

    bool open(ExecutionExchangeReport& report) override {
        if (tcp_) {
            dd::TcpSessionReport t;
            dd::openTcpSession(t, tcpSession_, settings_.tcpHost, settings_.tcpPort, kConnectTimeoutMs,
                               kResponseTimeoutMs, kWriteTimeoutMs);
            report = fromTcp(t);
        } else {
            dd::SerialSessionReport s;
            dd::openSerialSession(s, serial_, settings_.comPort, settings_.baudRate, kResponseTimeoutMs,
                                  kWriteTimeoutMs);
            report = fromSerial(s);
        }
        return report.opened && report.configured;
    }

    ExecutionExchangeReport exchange(const std::vector<std::uint8_t>& frame, std::int32_t commandCode) override {
        const std::int32_t limit = dd::datecsExtendedWaitLimitMs(commandCode);
        const std::int32_t maxFrames = dd::maxSynKeepAliveFrames(limit);
        if (tcp_) {
            dd::TcpExchangeOptions o;
            o.txBytes = frame;
            o.responseTimeoutMs = kResponseTimeoutMs;
            o.writeTimeoutMs = kWriteTimeoutMs;
            o.connectTimeoutMs = kConnectTimeoutMs;
            o.maxResponseBytes = maxFrames + 512;
            o.useCompletionPredicate = true;
            o.completionPredicate = completionTest();
            o.extendedWaitLimitMs = limit;
            o.maxKeepAliveFrames = maxFrames;
            o.keepAliveCounter = dd::countSynBeforeFrame;
            return fromTcp(dd::tcpExchange(tcpSession_, o));
        }
        dd::SerialExchangeOptions o;
        o.portName = settings_.comPort;
        o.baudRate = settings_.baudRate;
        o.setupMode = static_cast<std::int32_t>(dd::serialSetupModeFromText(settings_.serialSetupMode));
        o.txBytes = frame;
        o.responseTimeoutMs = kResponseTimeoutMs;
        o.writeTimeoutMs = kWriteTimeoutMs;
        o.maxResponseBytes = maxFrames + 512;
        o.useCompletionPredicate = true;
        o.completionPredicate = completionTest();
        o.extendedWaitLimitMs = limit;
        o.maxKeepAliveFrames = maxFrames;
        o.keepAliveCounter = dd::countSynBeforeFrame;
        return fromSerial(dd::serialExchange(serial_, o));
    }

    void close() override {
        if (tcp_) {
            if (tcpSession_.open) dd::closeTcpSession(tcpSession_);
        } else {
            dd::closeSerialSession(serial_);
        }
    }

    std::int32_t openCount() const override { return tcp_ ? tcpSession_.openCount : serial_.openCount; }
    std::int32_t closeCount() const override { return tcp_ ? tcpSession_.closeCount : serial_.closeCount; }

    // Waits on the line itself, on the device link's clock; anything that
    // arrives meanwhile belongs to no request and is dropped.
    void pause(std::int32_t ms) override {
        platform::DeviceConnection* line = tcp_ ? tcpSession_.socket.get() : serial_.handle.get();
        const std::int64_t end = dd::deviceLinkSteadyMs() + ms;
        std::vector<std::uint8_t> dropped;
        for (std::int64_t now = dd::deviceLinkSteadyMs(); now < end; now = dd::deviceLinkSteadyMs()) {
            if (line == nullptr) break;
            dropped.clear();
            const platform::LinkIoResult io = line->read(dropped, 512, static_cast<std::int32_t>(end - now));
            if ((!io.ok && !io.timedOut) || io.peerClosed) break;
            if (io.bytes == 0 && !io.timedOut) break;
        }
    }

private:
    AppConfig settings_;
    bool tcp_;
    dd::SerialSession serial_;
    dd::TcpSession tcpSession_;
};

}  // namespace

std::unique_ptr<ExecutionTransport> makeExecutionTransport(const AppConfig& settings) {
    return std::make_unique<SessionTransport>(settings);
}

}  // namespace zlv::core
