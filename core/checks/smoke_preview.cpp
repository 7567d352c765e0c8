/*
 * Runs one status exchange with the register over a COM port and reports the outcome, and
 * separately builds a preview of command 48 that is never sent. The smoke run checks the
 * configuration, takes the device lock, builds and sends a frame, logs the exchange and classifies
 * it by whether the write worked and bytes came back. The preview uses the same configuration but
 * neither the lock nor the sequence counter. Each path fills a result struct that its own format
 * function turns into text.
 */
#include "core/checks/smoke_preview.h"

#include <mutex>
#include <sstream>

#include "core/planning/plan_options.h"
#include "core/util/redact.h"
#include "device/datecs/command_codes.h"
#include "device/datecs/command_exchange.h"
#include "device/datecs/device_io.h"
#include "device/datecs/hex_text.h"
#include "device/datecs/raw_exchange_log.h"
#include "device/datecs/report_text.h"
#include "device/datecs/simplified_frame.h"
#include "device/datecs/v1_frame.h"

namespace zlv::core {

namespace dd = device::datecs;

// Failures are returned in the result, with the message also added to errors or warnings. The
// configuration is checked before the lock and the sequence number are taken, so a rejected one
// uses up neither.
KnownGoodSmokeResult runKnownGoodSmoke(const AppConfig& config) {
    KnownGoodSmokeResult result;
    result.attempted = true;
    if (config.deviceManufacturer != "DATECS" || config.connectionType != ConnectionKind::COM ||
        config.comPort.empty() || config.baudRate <= 0) {
        result.message = "invalid DATECS COM config";
        result.errors.push_back(result.message);
        return result;
    }
    // Taken before the sequence number and held until the function returns, so that other holders
    // of this mutex can't slip an exchange between numbering, sending and logging. It is
    // recursive, so a thread that already owns it can call this function.
    std::lock_guard<std::recursive_mutex> lock(dd::deviceIoMutex());
    const dd::DatecsFrameBuildResult frame =
        dd::buildDatecsFrameFromText(dd::kCmdStatus, "", dd::takeDatecsSequence(config));
    if (!frame.ok) {
        result.message = frame.message;
        result.errors.push_back(result.message);
        return result;
    }
    dd::SerialExchangeOptions options;
    options.portName = config.comPort;
    options.baudRate = config.baudRate;
    options.setupMode = dd::SerialSetupMode::KnownGoodV030;
    options.txBytes = frame.frame.rawFrame;
    options.responseTimeoutMs = 3000;
    options.writeTimeoutMs = 1000;
    options.maxResponseBytes = 512;
    result.session = dd::runSerialSession(options);
    // The raw exchange log keeps every byte that went to the register.
    dd::DatecsLoggedExchange logged;
    logged.transportKind = dd::DatecsTransportConnectionType::COM;
    logged.connectionLabel = dd::datecsEndpointText(config);
    logged.commandName = "Status";
    logged.commandCode = dd::kCmdStatus;
    logged.txBytes = result.session.txBytes;
    logged.rxBytes = result.session.rxBytes;
    logged.written = result.session.writeOk;
    logged.responseReceived = !result.session.rxBytes.empty();
    logged.durationMs = result.session.durationMs;
    logged.message = "known-good smoke";
    // A session that never tried to open the port leaves no log entry; a failed open or write is
    // still logged, with written set to false.
    if (result.session.openAttempted) {
        dd::appendDatecsRawLog(dd::datecsRawLogPath(config), dd::makeRawLogEntryFromExchange(logged));
    }
    result.commandSent = result.session.writeOk;
    // Left empty when the write failed, so the report doesn't show bytes as sent; the log entry
    // above takes the session's bytes either way.
    result.txHex = result.commandSent ? dd::hexBytesText(result.session.txBytes) : std::string();
    result.rxHex = dd::hexBytesText(result.session.rxBytes);
    // "OK" means only that the write succeeded and at least one byte arrived; the reply isn't
    // decoded here. A silent register gives "UNKNOWN" with a warning, and a failed write gives
    // "TRANSPORT_ERR" with an error.
    if (result.commandSent && !result.session.rxBytes.empty()) {
        result.classification = "OK";
        result.message = "known-good smoke completed";
    } else if (result.commandSent) {
        result.classification = "UNKNOWN";
        result.message = "write succeeded but no response bytes received";
        result.warnings.push_back(result.message);
    } else {
        result.classification = "TRANSPORT_ERR";
        result.message = result.session.message.empty() ? std::string("COM write failed") : result.session.message;
        result.errors.push_back(result.message);
    }
    return result;
}

// Port and baud rate are read from the session, not the configuration, so a run that stopped
// before the session doesn't show the configured values. The Windows error lines appear only for a
// non-zero code.
std::string formatKnownGoodSmokeReport(const KnownGoodSmokeResult& r, const std::string& configFile) {
    std::ostringstream out;
    out << "DATECS known-good smoke\n";
    out << "configFile=" << configFile << '\n';
    out << "transport=" << r.transport << '\n';
    out << "comPort=" << r.session.portName << '\n';
    out << "baudRate=" << r.session.baudRate << '\n';
    out << "commandCode=" << r.commandCode << '\n';
    out << "commandSent=" << dd::yesNoText(r.commandSent) << '\n';
    out << "writeOk=" << dd::yesNoText(r.session.writeOk) << '\n';
    out << "readOk=" << dd::yesNoText(r.session.readOk) << '\n';
    out << "classification=" << r.classification << '\n';
    out << "message=" << r.message << '\n';
    if (r.session.windowsErrorCode != 0) {
        out << "windowsErrorCode=" << r.session.windowsErrorCode << '\n';
        out << "windowsErrorMessage=" << r.session.windowsErrorMessage << '\n';
    }
    out << "txHex=" << r.txHex << '\n';
    out << "rxHex=" << r.rxHex << '\n';
    return out.str();
}

// Joins operator number, password and till number with tabs and ends with two more, which leaves
// an empty field after the till. Operator 1, password pw and till 2 give "1\tpw\t2\t\t". The
// password is in clear text, so this string has to be redacted before it is shown.
std::string command48PayloadText(const AppConfig& config) {
    const PrintPlanOptions options = printPlanOptionsFromConfig(config);
    return std::to_string(options.operatorNumber) + "\t" + options.operatorPassword + "\t" +
           std::to_string(options.tillNumber) + "\t\t";
}

// ok becomes true only once the frame is built; an unsupported command or a failed build returns
// early with a message. operatorPassword holds one asterisk per character, but payloadText and
// frameHex carry the real payload, so display the preview through formatDatecsCommandPreview.
DatecsCommandPreview previewDatecsCommand(std::int32_t commandCode, const AppConfig& config) {
    DatecsCommandPreview preview;
    preview.commandCode = commandCode;
    preview.operatorNumber = config.datecsOperatorNo;
    preview.operatorPassword = std::string(config.datecsOperatorPassword.size(), '*');
    preview.tillNumber = config.datecsTillNumber;
    if (commandCode != dd::kCmdOpenFiscalReceipt) {
        preview.message = "command preview currently supports command 48 only";
        return preview;
    }
    preview.payloadText = command48PayloadText(config);
    // Sequence 0: a preview is never sent and takes no number from the counter.
    const dd::FiscalFrameBuild build =
        dd::buildPosCompatibleFiscalFrame(dd::kCmdOpenFiscalReceipt, preview.payloadText, 0, config);
    if (!build.ok) {
        preview.message = build.message;
        return preview;
    }
    preview.frameMode = build.frameMode;
    preview.frameHex = dd::hexBytesText(build.build.frame.rawFrame);
    preview.ok = true;
    preview.message = "command 48 preview ready (no COM I/O)";
    return preview;
}

std::string formatDatecsCommandPreview(const DatecsCommandPreview& p) {
    std::ostringstream out;
    out << "DATECS command preview\n";
    out << "commandCode=" << p.commandCode << '\n';
    out << "operatorNumber=" << p.operatorNumber << '\n';
    out << "operatorPassword=" << p.operatorPassword << '\n';
    out << "tillNumber=" << p.tillNumber << '\n';
    out << "frameMode=" << p.frameMode << '\n';
    out << "payloadText=" << redactCommandPayload(p.commandCode, p.payloadText) << '\n';
    // The hex of a command 48 frame would spell out the password inside it, so a fixed marker
    // replaces it. An empty frameHex prints as empty, which shows that no frame was built.
    out << "frameHex="
        << (p.commandCode == dd::kCmdOpenFiscalReceipt && !p.frameHex.empty() ? std::string("<redacted-cmd48-request>")
                                                                              : p.frameHex)
        << '\n';
    out << "message=" << p.message << '\n';
    return out.str();
}

}  // namespace zlv::core
