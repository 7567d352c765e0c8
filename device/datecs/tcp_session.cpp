/*
 * Opens one TCP connection to a register, runs request and answer exchanges over it, and closes
 * it, writing what happened into a report. openTcpSession takes a network reference and puts the
 * connection in the session; tcpExchange sends the request and hands the received bytes to the
 * shared AnswerReading helper; closeTcpSession gives back connection and reference. The reference
 * count is shared by all sessions of the process and guarded by its own mutex, while a session
 * itself has no lock here. An exchange needs an open session, and each successful open needs a
 * later close to return its reference.
 */
#include "device/datecs/tcp_session.h"

#include <algorithm>
#include <mutex>

#include "core/util/ipv4.h"
#include "core/util/text.h"
#include "device/datecs/device_io.h"
#include "device/datecs/session_reading.h"

namespace zlv::device::datecs {
namespace {

// Process-wide start-up state, read and changed only under mutex. count holds one reference per
// live connection plus one per connect in progress; started tells whether a stop is owed.
struct NetworkStartup {
    std::mutex mutex;
    std::int32_t count = 0;
    bool started = false;
};

// A function-local static is built on first use, and C++ makes that safe even when two threads
// call at once.
NetworkStartup& networkStartup() {
    static NetworkStartup state;
    return state;
}

using detail::elapsedSince;

// Plain comparisons do not depend on the locale and are defined for negative char values, unlike
// std::isspace.
bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

void recordError(TcpSessionReport& report, std::uint32_t code) {
    report.windowsErrorCode = static_cast<std::int32_t>(code);
    report.windowsErrorMessage = winsockErrorText(static_cast<std::int32_t>(code));
}

}  // namespace

// The host is trimmed only for the test, so a caller that goes on to connect has to trim it too.
// "10.0. 0.1" is malformed because of the inner blank; "printer" has no blank and fails the IPv4
// test instead.
bool checkTcpHost(const std::string& host, std::string& error) {
    error.clear();
    const std::string trimmed = core::trimAsciiWhitespace(host);
    if (trimmed.empty()) {
        error = "tcp host is empty";
        return false;
    }
    if (std::any_of(trimmed.begin(), trimmed.end(), isAsciiSpace)) {
        error = "tcp host is malformed";
        return false;
    }
    if (!core::parseIpv4Text(trimmed).ok) {
        error = "tcp host is not an IPv4 address";
        return false;
    }
    return true;
}

// Every failure leaves the session as it was and explains itself in report.message. A session
// already open is kept: the host and port asked for are copied to the report but not compared with
// its own.
void openTcpSession(TcpSessionReport& report, TcpSession& session, const std::string& host, std::int32_t port,
                    std::int32_t connectTimeoutMs, std::int32_t receiveTimeoutMs, std::int32_t sendTimeoutMs) {
    report = TcpSessionReport{};
    report.host = host;
    report.port = port;
    if (session.open) {
        report.opened = true;
        report.message = "TCP session already open";
        return;
    }
    std::string hostError;
    if (!checkTcpHost(host, hostError)) {
        report.message = hostError;
        return;
    }
    const std::string trimmed = core::trimAsciiWhitespace(host);
    report.host = trimmed;
    if (port < 1 || port > 65535) {
        report.message = "tcp port must be between 1 and 65535";
        return;
    }

    const std::int64_t start = deviceLinkSteadyMs();
    // Run on each exit from here on, so failed connects have durations too; the exits above leave
    // them at 0.
    const auto finish = [&] { report.durationMs = report.connectDurationMs = elapsedSince(start); };
    {
        // The lock covers only the start-up, not the connect below, so a slow connect does not
        // hold up other sessions. A failed start leaves count at 0 and the next open tries again.
        NetworkStartup& net = networkStartup();
        std::lock_guard<std::mutex> lock(net.mutex);
        if (net.count == 0) {
            std::uint32_t code = 0;
            if (!deviceLinkProvider().startNetwork(code)) {
                report.message = "WSAStartup failed";
                if (code != 0) recordError(report, code);
                finish();
                return;
            }
            net.started = true;
        }
        // Taken before connecting, so another session closing in the meantime cannot bring the
        // count to 0 and stop the network under this connect.
        ++net.count;
    }

    // A connect limit of zero or less becomes 1 ms; the receive and send limits are passed on as
    // given.
    platform::LinkOpenResult opened =
        deviceLinkProvider().openTcp(trimmed, port, std::max(1, connectTimeoutMs), receiveTimeoutMs, sendTimeoutMs);
    // An Opened stage without a connection object counts as a failure as well and gets the default
    // message.
    if (opened.stage != platform::LinkOpenStage::Opened || !opened.connection) {
        recordError(report, opened.errorCode);
        switch (opened.stage) {
            case platform::LinkOpenStage::Resolve: report.message = "failed to resolve tcp host"; break;
            case platform::LinkOpenStage::Configure: report.message = "failed to configure tcp socket"; break;
            default: report.message = "failed to connect tcp socket"; break;
        }
        // Returns the reference taken above, since no session will hold it.
        releaseWinsock();
        finish();
        return;
    }
    session.socket = std::move(opened.connection);
    session.host = trimmed;
    session.port = port;
    session.open = true;
    ++session.openCount;
    report.opened = true;
    report.message = "TCP session opened";
    finish();
}

TcpSessionReport tcpExchange(TcpSession& session, const TcpExchangeOptions& options) {
    TcpSessionReport report;
    report.host = session.host;
    report.port = session.port;
    report.txBytes = options.txBytes;
    report.opened = session.open;
    if (!session.open || !session.socket) {
        report.message = "tcp session is not open";
        return report;
    }
    if (options.txBytes.empty()) {
        report.message = "txBytes is empty";
        return report;
    }

    platform::DeviceConnection& socket = *session.socket;
    const std::int64_t start = deviceLinkSteadyMs();
    const auto finishTimes = [&] { report.durationMs = report.commandDurationMs = elapsedSince(start); };
    // The helper fills the receive side of the report; rxBytes and readOk are not set by this
    // function.
    detail::AnswerReading<TcpSessionReport, TcpExchangeOptions> reading(options, report, start);

    const std::int64_t writeStart = deviceLinkSteadyMs();
    const platform::LinkIoResult sent = socket.write(options.txBytes, options.writeTimeoutMs);
    report.bytesWritten = sent.bytes;
    // A partial write is not continued: if 20 bytes were asked for and 12 went out, the exchange
    // ends here. When the write itself reported success, peerDisconnected is set without an error
    // code.
    if (!sent.ok || sent.bytes < static_cast<std::int32_t>(options.txBytes.size())) {
        if (sent.timedOut) {
            report.timedOut = true;
            report.message = "tcp send timed out";
            recordError(report, sent.errorCode != 0 ? sent.errorCode : platform::kWsaTimedOut);
        } else if (sent.ok) {
            report.peerDisconnected = true;
            report.message = "tcp send returned zero";
        } else {
            report.peerDisconnected = true;
            report.message = "tcp send failed";
            recordError(report, sent.errorCode);
        }
        report.writeDurationMs = elapsedSince(writeStart);
        finishTimes();
        return report;
    }
    report.writeOk = true;
    report.writeDurationMs = elapsedSince(writeStart);

    reading.begin();
    while (!reading.full()) {
        const std::int64_t left = reading.leftMs();
        if (left <= 0) {
            report.timedOut = true;
            break;
        }
        std::vector<std::uint8_t>& received = reading.buffer();
        const std::size_t before = received.size();
        const platform::LinkIoResult r = socket.read(received, reading.chunkBytes(), reading.sliceMs(left));
        // Buffer growth is tested before the result flags, so bytes delivered together with a
        // close or an error are still used. The condition itself is met again on a later read if
        // the answer is not yet complete.
        if (received.size() > before) {
            if (reading.afterBytes(before)) break;
            continue;
        }
        // An orderly close is not a system error, so the report carries no code for it.
        if (r.peerClosed) {
            report.peerDisconnected = true;
            report.windowsErrorCode = 0;
            report.windowsErrorMessage.clear();
            report.message = "tcp peer disconnected";
            break;
        }
        // Without a predicate, silence after some bytes marks the end of the answer. With one,
        // silence proves nothing and reading goes on while time is left. A time-out before the
        // first byte ends the exchange as timed out.
        if (r.timedOut) {
            if (reading.gotBytes() && !reading.usesPredicate()) break;  // the answer is complete
            if (reading.gotBytes() && reading.leftMs() > 0) continue;
            report.timedOut = true;
            break;
        }
        if (!r.ok) {
            report.peerDisconnected = true;
            recordError(report, r.errorCode);
            report.message = "tcp recv transport error";
            break;
        }
    }
    reading.finish();
    ++session.exchangeCount;

    // Messages set in the loop are kept. An exchange with neither bytes nor a recorded reason is
    // turned into a time-out here, which also makes the test below close the connection.
    if (report.message.empty()) {
        if (!report.peerDisconnected && !report.timedOut) {
            if (report.readOk) {
                report.message =
                    report.responseFrameComplete ? "TCP exchange completed (complete frame)" : "TCP exchange completed";
            } else {
                report.timedOut = true;
                report.message = "write succeeded but no response bytes received (timeout)";
            }
        } else if (report.timedOut) {
            report.message =
                report.readOk ? "tcp exchange timed out" : "write succeeded but no response bytes received (timeout)";
        }
    }
    // After a time-out the connection goes: a late answer must never be
    // read as the answer to the next command.
    if (!report.peerDisconnected && (report.timedOut || report.keepAliveTimedOut)) {
        // A disconnected peer does not lead here: that session stays marked open until the caller
        // closes it.
        closeTcpSession(session);
        report.closed = true;
    }
    finishTimes();
    return report;
}

// Calling it twice, or on a session never opened, is harmless to the count, because the reference
// is released only together with a socket. The socket goes first, as the release may stop the
// network library.
void closeTcpSession(TcpSession& session) {
    if (session.socket) {
        session.socket->close();
        session.socket.reset();
        ++session.closeCount;
        releaseWinsock();
    }
    session.open = false;
}

void releaseWinsock() {
    NetworkStartup& net = networkStartup();
    std::lock_guard<std::mutex> lock(net.mutex);
    // Keeps a surplus release from driving the count negative, which would make the next open skip
    // its start-up test for 0.
    if (net.count <= 0) return;
    --net.count;
    if (net.count == 0 && net.started) {
        deviceLinkProvider().stopNetwork();
        net.started = false;
    }
}

std::int32_t networkStartupCount() {
    NetworkStartup& net = networkStartup();
    std::lock_guard<std::mutex> lock(net.mutex);
    return net.count;
}

// The serial report gets no host, port, connect time, peerDisconnected or timedOut from here, so
// callers see a disconnect or time-out only through message and error code. openAttempted is true
// even if the TCP session was not open.
SerialSessionReport tcpReportAsSerial(const TcpSessionReport& t) {
    SerialSessionReport s;
    s.opened = s.openOk = t.opened;
    s.openAttempted = true;
    s.writeOk = t.writeOk;
    s.readOk = t.readOk;
    s.closed = t.closed;
    s.responseFrameComplete = t.responseFrameComplete;
    s.txBytes = t.txBytes;
    s.rxBytes = t.rxBytes;
    s.windowsErrorCode = static_cast<std::uint32_t>(t.windowsErrorCode);
    s.windowsErrorMessage = t.windowsErrorMessage;
    s.message = t.message;
    s.bytesWritten = t.bytesWritten;
    s.bytesRead = t.bytesRead;
    s.durationMs = t.durationMs;
    s.writeDurationMs = t.writeDurationMs;
    s.firstByteDurationMs = t.firstByteDurationMs;
    s.responseFrameCompleteDurationMs = t.responseFrameCompleteDurationMs;
    s.commandDurationMs = t.commandDurationMs;
    s.keepAliveFrameCount = t.keepAliveFrameCount;
    s.keepAliveElapsedMs = t.keepAliveElapsedMs;
    s.keepAliveTimedOut = t.keepAliveTimedOut;
    return s;
}

std::string tcpEndpointLabel(const std::string& host, std::int32_t port) { return host + ":" + std::to_string(port); }

std::string winsockErrorText(std::int32_t code) {
    // System texts usually end in a line break, which would split the one-line messages they are
    // placed in.
    std::string text = deviceLinkProvider().systemErrorText(static_cast<std::uint32_t>(code));
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (text.empty()) return "Winsock error " + std::to_string(code);
    return text;
}

}  // namespace zlv::device::datecs
