/*
 * Carries the frames of one plan run over either the serial or the TCP session, chosen once from
 * the settings. Both kinds of session report are turned into one ExecutionExchangeReport, so the
 * caller reads the same fields on either link. The session objects live as long as the transport:
 * open fills one of them, exchange and pause work on that same one, and close ends it.
 */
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

// Assigns the base part alone, so whatever ExecutionExchangeReport adds to it keeps its initial
// value.
ExecutionExchangeReport fromSerial(const dd::SerialSessionReport& s) {
    ExecutionExchangeReport r;
    static_cast<dd::SerialSessionReport&>(r) = s;
    return r;
}

// The TCP report in the serial report's form; the connection counts as
// configured once it is open, and its connect time is the open's duration.
ExecutionExchangeReport fromTcp(const dd::TcpSessionReport& t) {
    // The conversion has to come first: it sets the whole serial part, and the assignments below
    // then overwrite some of it.
    ExecutionExchangeReport r = fromSerial(dd::tcpReportAsSerial(t));
    r.configured = r.configureOk = t.opened;
    r.serialOpenDurationMs = t.connectDurationMs;
    r.disconnected = t.peerDisconnected;
    return r;
}

// What every step's exchange asks of either session: the frame, the
// answer and write limits, the completion test and the keep-alive wait.
template <class Options>
Options stepOptions(const std::vector<std::uint8_t>& frame, std::int32_t commandCode) {
    Options o;
    o.txBytes = frame;
    o.responseTimeoutMs = kResponseTimeoutMs;
    o.writeTimeoutMs = kWriteTimeoutMs;
    o.useCompletionPredicate = true;
    o.completionPredicate = dd::datecsV1CompletionPredicate();
    setKeepAliveLimits(o, commandCode);
    return o;
}

class SessionTransport final : public ExecutionTransport {
public:
    // Only copies the settings; nothing is connected until open is called.
    explicit SessionTransport(const AppConfig& settings)
        : settings_(settings), tcp_(settings.connectionType == ConnectionKind::TCP) {}
    // Ends the connection even when the owner leaves early without calling close.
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
        // A COM port can open and still fail its configuration, which answers false here; for TCP
        // both flags hold the same value.
        return report.opened && report.configured;
    }

    ExecutionExchangeReport exchange(const std::vector<std::uint8_t>& frame, std::int32_t commandCode) override {
        if (tcp_) {
            dd::TcpExchangeOptions o = stepOptions<dd::TcpExchangeOptions>(frame, commandCode);
            o.connectTimeoutMs = kConnectTimeoutMs;
            return fromTcp(dd::tcpExchange(tcpSession_, o));
        }
        dd::SerialExchangeOptions o = stepOptions<dd::SerialExchangeOptions>(frame, commandCode);
        o.portName = settings_.comPort;
        o.baudRate = settings_.baudRate;
        // The setup mode takes effect through the exchange options; open passes only the port and
        // the baud rate.
        o.setupMode = dd::serialSetupModeFromText(settings_.serialSetupMode);
        return fromSerial(dd::serialExchange(serial_, o));
    }

    void close() override {
        if (tcp_) {
            // Checked so that a session that was never opened is not closed; the serial branch
            // leaves that question to closeSerialSession.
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
        // The deadline is fixed once, so bytes that arrive do not lengthen the pause: with 200 ms
        // asked and a read back after 50, the next read may wait 150.
        const std::int64_t end = dd::deviceLinkSteadyMs() + ms;
        std::vector<std::uint8_t> dropped;
        for (std::int64_t now = dd::deviceLinkSteadyMs(); now < end; now = dd::deviceLinkSteadyMs()) {
            if (line == nullptr) break;
            dropped.clear();
            const platform::LinkIoResult io = line->read(dropped, 512, static_cast<std::int32_t>(end - now));
            if ((!io.ok && !io.timedOut) || io.peerClosed) break;
            // A read that returns at once with nothing would otherwise spin here until the
            // deadline.
            if (io.bytes == 0 && !io.timedOut) break;
        }
    }

private:
    AppConfig settings_;
    // Says which of the two sessions below is in use; the other is left untouched.
    bool tcp_;
    dd::SerialSession serial_;
    dd::TcpSession tcpSession_;
};

}  // namespace

std::unique_ptr<ExecutionTransport> makeExecutionTransport(const AppConfig& settings) {
    return std::make_unique<SessionTransport>(settings);
}

}  // namespace zlv::core
