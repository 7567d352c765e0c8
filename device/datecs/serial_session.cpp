/*
 * Exchanges requests and answers with a register over a COM port. A SerialSession owns the
 * connection and carries its flags and counters from call to call: openSerialSession fills it,
 * serialExchange may then run on it repeatedly, and closeSerialSession releases it.
 * runSerialSession does all three for a single request, while probeComOpen opens and closes
 * without an exchange. Failures come back as flags, a message and, where there is one, a Windows
 * error code in the report, so callers must read those.
 */
#include "device/datecs/serial_session.h"

#include <algorithm>
#include <memory>

#include "device/datecs/device_io.h"
#include "device/datecs/report_text.h"
#include "device/datecs/session_reading.h"
#include "device/datecs/v1_frame.h"

namespace zlv::device::datecs {
namespace {

using detail::elapsedSince;

std::string upperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

void recordError(SerialSessionReport& report, std::uint32_t code) {
    report.windowsErrorCode = code;
    report.windowsErrorMessage = windowsErrorText(code);
}

}  // namespace

// Counts the 0x16 bytes ahead of the first 0x01, which starts the frame: 16 16 01 16 gives 2.
// Without a 0x01 the whole span is counted.
std::int32_t countSynBeforeFrame(std::span<const std::uint8_t> bytes) {
    std::int32_t count = 0;
    for (const std::uint8_t b : bytes) {
        if (b == 0x01) break;
        if (b == 0x16) ++count;
    }
    return count;
}

// The scanner is held by a shared pointer, so copies of the returned predicate work on the same
// scanner object, while each call here makes a new one.
ByteCompletionPredicate datecsV1CompletionPredicate() {
    auto scanner = std::make_shared<DatecsV1CompletionScanner>();
    return [scanner](std::span<const std::uint8_t> bytes) { return (*scanner)(bytes); };
}

// Accepts "COM" in either case followed by digits that are not all zero: "com3" and "COM10" pass,
// while "COM", "COM0" and "COM3:" fail. The number has no upper limit here.
bool isValidComPortName(const std::string& name) {
    const std::string upper = upperAscii(name);
    if (upper.size() < 4 || upper.compare(0, 3, "COM") != 0) return false;
    bool nonZero = false;
    for (std::size_t i = 3; i < upper.size(); ++i) {
        if (upper[i] < '0' || upper[i] > '9') return false;
        if (upper[i] != '0') nonZero = true;
    }
    return nonZero;
}

void openSerialSession(SerialSessionReport& report, SerialSession& session, const std::string& portName,
                       std::int32_t baudRate, std::int32_t readTimeoutMs, std::int32_t writeTimeoutMs) {
    report = SerialSessionReport{};
    report.portName = portName;
    report.baudRate = baudRate;
    report.setupMode = SerialSetupMode::KnownGoodV030;
    report.openAttempted = true;
    report.warnings.push_back("KnownGoodV030 session: Zelvane v0.0.30 COM path (open once per job).");

    // An open session is reported as a success and left untouched, without counting another open.
    // Changing the port or the rate therefore needs closeSerialSession first.
    if (session.open) {
        report.opened = report.openOk = true;
        report.configured = report.configureOk = session.configured;
        report.message = "session already open";
        return;
    }
    if (portName.empty()) {
        report.message = "port name is empty";
        return;
    }
    if (!isValidComPortName(portName)) {
        report.message = "invalid COM port name";
        return;
    }

    const std::int64_t start = deviceLinkSteadyMs();
    platform::LinkOpenResult opened =
        deviceLinkProvider().openSerial(upperAscii(portName), baudRate, readTimeoutMs, writeTimeoutMs);
    // Must run on each path after the open attempt, since it is what stores the duration in both
    // the report and the session.
    const auto finish = [&] {
        report.serialOpenDurationMs = elapsedSince(start);
        report.durationMs = report.serialOpenDurationMs;
        session.openDurationMs = report.serialOpenDurationMs;
    };
    // A back end that claims success but hands over no connection is treated as a failed open, as
    // there would be nothing to write to. The session stays closed and its counters do not move.
    if (opened.stage == platform::LinkOpenStage::Open ||
        (opened.stage == platform::LinkOpenStage::Opened && !opened.connection)) {
        recordError(report, opened.errorCode);
        report.message = "failed to open COM port";
        finish();
        return;
    }

    // From here on the port counts as opened even when its configuration failed, so callers must
    // test configured as well as opened.
    report.opened = report.openOk = true;
    session.portName = portName;
    session.baudRate = baudRate;
    session.open = true;
    ++session.openCount;
    report.configureAttempted = true;

    if (opened.stage == platform::LinkOpenStage::Opened) {
        session.handle = std::move(opened.connection);
        session.configured = true;
        report.configured = report.configureOk = true;
        report.message = "COM session opened and configured";
    } else {
        // The back end has released the port it could not configure.
        recordError(report, opened.errorCode);
        report.message = "failed to configure COM port";
        // No handle was stored on this path, so closeSerialSession only resets the flags and does
        // not count a close. The separate increment keeps openCount and closeCount in step.
        closeSerialSession(session);
        ++session.closeCount;  // the port was opened and closed again
        report.closed = true;
    }
    finish();
}

// Sends one request and collects its answer. The session is left open on every path, also after an
// error, so closing it remains the caller's task.
SerialSessionReport serialExchange(SerialSession& session, const SerialExchangeOptions& options) {
    SerialSessionReport report;
    report.portName = session.portName.empty() ? options.portName : session.portName;
    report.baudRate = session.baudRate != 0 ? session.baudRate : options.baudRate;
    report.setupMode = SerialSetupMode::KnownGoodV030;
    report.txBytes = options.txBytes;
    report.opened = report.openOk = session.open;
    report.configured = report.configureOk = session.configured;

    if (!session.open || !session.handle) {
        report.message = "serial session is not open";
        return report;
    }
    if (!session.configured) {
        report.message = "serial session is not configured";
        return report;
    }
    if (options.txBytes.empty()) {
        report.message = "txBytes is empty";
        return report;
    }

    platform::DeviceConnection& port = *session.handle;
    const std::int64_t start = deviceLinkSteadyMs();
    const auto finishTimes = [&] { report.commandDurationMs = report.durationMs = elapsedSince(start); };
    // The reading is tied to this report: readOk and responseFrameComplete, tested at the end, are
    // not set in this function itself.
    detail::AnswerReading<SerialSessionReport, SerialExchangeOptions> reading(options, report, start);

    // A late answer to an earlier request must not pass for this one.
    port.discardInput();

    const std::int64_t writeStart = deviceLinkSteadyMs();
    const platform::LinkIoResult written = port.write(options.txBytes, options.writeTimeoutMs);
    report.bytesWritten = written.bytes;
    report.writeDurationMs = elapsedSince(writeStart);
    // A partial write is a failure too. If 6 of 10 bytes went out and no error code was given, the
    // timeout code is recorded so that the report still names a cause. No answer is read, and
    // exchangeCount stays as it was.
    if (!written.ok || written.bytes < static_cast<std::int32_t>(options.txBytes.size())) {
        recordError(report, written.errorCode != 0 ? written.errorCode : platform::kWin32ErrorTimeout);
        report.message = "WriteFile failed";
        finishTimes();
        return report;
    }
    report.writeOk = true;

    reading.begin();
    // Reads slice by slice until the buffer is full, the time is used up, a read fails, afterBytes
    // reports the end, or a slice brings nothing and the checks at the bottom stop the loop.
    while (!reading.full()) {
        const std::int64_t left = reading.leftMs();
        if (left <= 0) break;
        std::vector<std::uint8_t>& received = reading.buffer();
        const std::size_t before = received.size();
        const platform::LinkIoResult r = port.read(received, reading.chunkBytes(), reading.sliceMs(left));
        if (!r.ok) {
            // Drops whatever the failed read appended but keeps the bytes of earlier slices, which
            // reading.finish() still handles.
            received.resize(before);
            recordError(report, r.errorCode);
            break;
        }
        if (received.size() > before) {
            // The old size marks where the new bytes begin.
            if (reading.afterBytes(before)) break;
            continue;
        }
        // Without a predicate, a silent slice after some bytes is the only sign that the answer
        // has ended. With one, silence proves nothing and the loop reads on until the time limit.
        if (reading.gotBytes() && !reading.usesPredicate()) break;  // the register has finished
        // Before the first byte, a single empty slice ends the wait, so the length that sliceMs
        // gives that read bounds how long a silent register is waited for.
        if (reading.leftMs() <= 0 || !reading.gotBytes()) break;
    }
    reading.finish();
    // Counts each request that was fully written, whether or not an answer came.
    ++session.exchangeCount;
    report.postResponseDelayMs = reading.sinceCompletionMs();
    if (report.readOk) {
        report.message =
            report.responseFrameComplete ? "COM exchange completed (complete frame)" : "COM exchange completed";
    } else {
        report.message = "write succeeded but no response bytes received (timeout)";
    }
    finishTimes();
    return report;
}

// May be called again on a closed session: without a handle nothing is counted. The port name,
// rate and counters are kept.
void closeSerialSession(SerialSession& session) {
    if (session.handle) {
        session.handle->close();
        session.handle.reset();
        ++session.closeCount;
    }
    session.open = false;
    session.configured = false;
}

SerialSessionReport runSerialSession(const SerialExchangeOptions& options) {
    SerialSession session;
    SerialSessionReport openReport;
    openSerialSession(openReport, session, options.portName, options.baudRate, options.responseTimeoutMs,
                      options.writeTimeoutMs);
    // Nothing needs closing here, because a failed open leaves the session closed. The open report
    // already holds the reason.
    if (!(openReport.opened && openReport.configured)) return openReport;

    // The steps below also run when the exchange fails, so the port is released either way.
    SerialSessionReport report = serialExchange(session, options);
    report.serialOpenDurationMs = openReport.serialOpenDurationMs;
    // serialExchange starts a fresh report that knows nothing of the open step, so its results are
    // carried over here. The open time stays in its own field and is not added to durationMs.
    report.opened = report.configured = report.openAttempted = report.openOk = true;
    report.configureAttempted = report.configureOk = true;
    report.warnings.insert(report.warnings.begin(), openReport.warnings.begin(), openReport.warnings.end());
    closeSerialSession(session);
    report.closed = true;
    report.commandDurationMs = report.durationMs;
    return report;
}

ComOpenProbeResult probeComOpen(const ComOpenProbeOptions& options) {
    ComOpenProbeResult result;
    result.portName = options.portName;
    result.baudRate = options.baudRate;
    result.setupMode = SerialSetupMode::KnownGoodV030;
    result.warnings.push_back("KnownGoodV030 probe: Zelvane v0.0.30 COM open/configure path.");
    // Only a COM port is ever opened: any other name (LPT1, a device path)
    // is refused before the system is asked for anything.
    if (options.portName.empty()) {
        result.message = "port name is empty; no port was opened";
        return result;
    }
    if (!isValidComPortName(options.portName)) {
        result.message = "invalid COM port name; no port was opened";
        return result;
    }
    result.openAttempted = true;

    SerialSession session;
    SerialSessionReport open;
    openSerialSession(open, session, options.portName, options.baudRate, options.timeoutMs, options.timeoutMs);
    result.opened = open.opened;
    result.openOk = open.openOk;
    result.configured = open.configured;
    result.configureAttempted = open.configureAttempted;
    result.configureOk = open.configureOk;
    result.windowsErrorCode = open.windowsErrorCode;
    result.windowsErrorMessage = open.windowsErrorMessage;
    result.message = open.message;
    // Also true when only the configuration failed. The session is then closed already, the second
    // close does nothing, and the failure message from openSerialSession is kept.
    if (open.opened) {
        closeSerialSession(session);
        result.closed = true;
        if (open.configured) result.message = "COM port opened, configured, and closed successfully";
    }
    return result;
}

std::string formatComOpenProbeReport(const ComOpenProbeResult& r) {
    std::string out = std::string(kSerialPortReportName) + " open/close probe\n";
    out += "No bytes were sent or read by this command.\n";
    out += "portName=" + r.portName + "\n";
    out += "baudRate=" + std::to_string(r.baudRate) + "\n";
    out += "setupMode=KnownGoodV030\n";
    out += std::string("openAttempted=") + yesNoText(r.openAttempted) + "\n";
    out += std::string("openOk=") + yesNoText(r.openOk) + "\n";
    out += std::string("configureAttempted=") + yesNoText(r.configureAttempted) + "\n";
    out += std::string("configureSkipped=") + yesNoText(r.configureSkipped) + "\n";
    out += std::string("configureOk=") + yesNoText(r.configureOk) + "\n";
    out += std::string("opened=") + yesNoText(r.opened) + "\n";
    out += std::string("configured=") + yesNoText(r.configured) + "\n";
    out += std::string("closed=") + yesNoText(r.closed) + "\n";
    out += "message=" + r.message + "\n";
    // The error lines appear only for a non-zero code, so a report without them means that no
    // system error was recorded.
    if (r.windowsErrorCode != 0) {
        out += "windowsErrorCode=" + std::to_string(r.windowsErrorCode) + "\n";
        out += "windowsErrorMessage=" + r.windowsErrorMessage + "\n";
    }
    out += "\nWarnings:\n";
    for (const std::string& w : r.warnings) out += "- " + w + "\n";
    return out;
}

std::string windowsErrorText(std::uint32_t code) {
    if (code == 0) return {};
    // System error texts usually end with a line break, which would split the key=value lines of
    // the reports.
    std::string text = deviceLinkProvider().systemErrorText(code);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
    // A code without a text still gets a readable message: 5 would become "Windows error 5".
    if (text.empty()) return "Windows error " + std::to_string(code);
    return text;
}

}  // namespace zlv::device::datecs
