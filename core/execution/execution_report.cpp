/*
 * Turns the result of a finished run into a log record, a readable report and a process exit code,
 * changing nothing in the result. Both texts are built from key and value lines through the line
 * overloads, and they share the helpers that split serial from TCP figures and hide the frames of
 * command 48. The record has to be appended before the report is formatted if the report is to
 * show whether the log was written, since the caller stores that flag in between.
 */
#include "core/execution/execution_report.h"

#include <string>

#include "core/files/text_append.h"
#include "core/util/time_text.h"
#include "device/datecs/command_codes.h"
#include "device/datecs/v1_frame.h"

namespace zlv::core {

namespace {

const char* yesNo(bool value) { return value ? "yes" : "no"; }

void line(std::string& out, std::string_view key, std::string_view value) {
    out.append(key);
    out.append(value);
    out.push_back('\n');
}
// The explicit string_view is needed: a const char* turns into bool by a built-in conversion,
// which wins over the one to string_view, so passing the text of yesNo directly would call this
// overload again without end.
void line(std::string& out, std::string_view key, bool value) { line(out, key, std::string_view(yesNo(value))); }
// Callers widen to int64_t first. A plain int32_t converts equally well to bool and to int64_t, so
// the call would be ambiguous and not compile.
void line(std::string& out, std::string_view key, std::int64_t value) { line(out, key, std::to_string(value)); }

// The request frame of command 48 carries the operator password.
std::string shownFrameHex(const DirectPlanStepResult& step, const std::string& hex) {
    // An empty text stays empty, so a reader can still tell a step with no frame from one whose
    // frame is hidden. Any new output of plannedTxHex or txHex has to go through here as well.
    if (step.commandCode == device::datecs::kCmdOpenFiscalReceipt && !hex.empty())
        return device::datecs::kRedactedCmd48Request;
    return hex;
}

}  // namespace

// The numbers repeat the values of DirectStepClassification, so renumbering the enum means
// changing these cases too. 7 and any number outside the enum, such as 42, both read UNKNOWN and
// can't pass for OK.
std::string stepClassificationName(std::int32_t classification) {
    switch (classification) {
        case 0: return "OK";
        case 1: return "DEVICE_ERR";
        case 2: return "DEVICE_REFUSED";
        case 3: return "TRANSPORT_ERR";
        case 4: return "PROTOCOL_ERR";
        case 5: return "VALIDATION_ERR";
        case 6: return "SKIP";
        default: return "UNKNOWN";
    }
}

std::string stepClassificationName(DirectStepClassification classification) {
    return stepClassificationName(static_cast<std::int32_t>(classification));
}

// Follows the values of DirectExecutionStatus in the same way; a number outside 0 to 2 reads
// Unknown, never Success.
std::string executionStatusName(std::int32_t status) {
    switch (status) {
        case 0: return "Success";
        case 1: return "Failed";
        case 2: return "Cancelled";
        default: return "Unknown";
    }
}

std::string executionStatusName(DirectExecutionStatus status) {
    return executionStatusName(static_cast<std::int32_t>(status));
}

namespace {

// comOpened, the open and close counts and the open duration are filled for either transport, so
// this test decides under which names they are printed.
bool isTcpRun(const DirectPlanExecutionResult& r) {
    return r.transportKind == device::datecs::DatecsTransportConnectionType::TCP;
}

// The serial port's lines, which every execution log record carries: a TCP
// run writes them with what it did to a serial port (nothing: no, 0, no
// setup mode).
void serialLines(std::string& out, const DirectPlanExecutionResult& r) {
    const bool tcp = isTcpRun(r);
    line(out, "comOpened=", !tcp && r.comOpened);
    line(out, "serialPortOpenCount=", std::int64_t{tcp ? 0 : r.serialPortOpenCount});
    line(out, "serialPortCloseCount=", std::int64_t{tcp ? 0 : r.serialPortCloseCount});
    line(out, "serialOpenDurationMs=", std::int64_t{tcp ? 0 : r.serialOpenDurationMs});
}

// The returned view points into r and is valid only while r lives and its setup mode is unchanged.
std::string_view serialSetupModeOf(const DirectPlanExecutionResult& r) {
    return isTcpRun(r) ? std::string_view() : std::string_view(r.serialSetupMode);
}

// A TCP run's own figures, as further lines after the serial ones.
void tcpLines(std::string& out, const DirectPlanExecutionResult& r) {
    // Can be called for any run, since a serial one adds nothing. A TCP run with
    // serialPortOpenCount 1 gets serialPortOpenCount=0 from serialLines and tcpOpenCount=1 here.
    if (!isTcpRun(r)) return;
    line(out, "tcpOpened=", r.comOpened);
    line(out, "tcpOpenCount=", std::int64_t{r.serialPortOpenCount});
    line(out, "tcpCloseCount=", std::int64_t{r.serialPortCloseCount});
    line(out, "tcpOpenDurationMs=", std::int64_t{r.serialOpenDurationMs});
}

}  // namespace

// Each record opens with a "---" line, which separates the runs appended to the same file. The
// timestamp is read from the clock while the text is built, so it dates the record and not the
// start of the run.
std::string formatExecutionLog(const DirectPlanExecutionResult& r, std::string_view inputFile,
                               std::string_view configFile, const Clock& clock) {
    std::string out;
    out.append("---\n");
    line(out, "timestampUtc=", utcTimestampText(clock));
    line(out, "inputFile=", inputFile);
    line(out, "configFile=", configFile);
    line(out, "finalStatus=", executionStatusName(r.finalStatus));
    serialLines(out, r);
    line(out, "interCommandDelayMsApplied=", std::int64_t{r.interCommandDelayMsApplied});
    line(out, "serialSetupMode=", serialSetupModeOf(r));
    tcpLines(out, r);
    line(out, "anyCommandSent=", r.anyCommandSent);
    line(out, "anyMutationCommandSent=", r.anyMutationCommandSent);
    line(out, "rawLogPath=", r.rawLogPath);
    line(out, "rawLogEntriesWritten=", std::int64_t{r.rawLogEntriesWritten});
    line(out, "message=", r.message);
    line(out, "failedCommandCode=", std::int64_t{r.failedCommandCode});
    line(out, "failedSourceLineIndex=", std::int64_t{r.failedSourceLineIndex});
    line(out, "failedDeviceResultCode=", std::int64_t{r.failedDeviceResultCode});
    line(out, "failedStepClassification=", stepClassificationName(r.failedStepClassification));
    line(out, "deviceRefusedWithoutErrorCode=", r.deviceRefusedWithoutErrorCode);
    // Left out when empty, unlike stopReason, which is written even without a value. A reader of
    // the log has to accept that such keys may be missing.
    if (!r.deviceRefusalSummary.empty()) line(out, "deviceRefusalSummary=", r.deviceRefusalSummary);
    line(out, "stopReason=", r.stopReason);
    if (!r.paymentChange.empty()) line(out, "paymentChange=", r.paymentChange);
    if (!r.paymentRestDue.empty()) line(out, "paymentRestDue=", r.paymentRestDue);
    // The flag decides, not the size, so a QR code with size 0 is still logged.
    if (r.hasAdvertisingQr) line(out, "advertisingQrSize=", std::int64_t{r.advertisingQrSize});
    if (!r.promoOrder.empty()) line(out, "promoOrder=", r.promoOrder);
    for (const std::string& w : r.advertisingWarnings) line(out, "advertisingWarning=", w);
    // Steps carry no number of their own: the keys repeat, and each step.commandCode line begins
    // the next step. Skipped steps are written in full too, with step.executed=no.
    for (const DirectPlanStepResult& s : r.steps) {
        line(out, "step.commandCode=", std::int64_t{s.commandCode});
        line(out, "step.executed=", s.executed);
        line(out, "step.commandSent=", s.commandSent);
        line(out, "step.classification=", stepClassificationName(s.classification));
        line(out, "step.parsedResultCode=", std::int64_t{s.parsedResultCode});
        line(out, "step.ok=", s.ok);
        line(out, "step.plannedTxHex=", shownFrameHex(s, s.plannedTxHex));
        line(out, "step.txHex=", shownFrameHex(s, s.txHex));
        line(out, "step.rxHex=", s.rxHex);
        line(out, "step.responseDataText=", s.responseDataText);
        line(out, "step.statusBytesHex=", s.statusBytesHex);
        line(out, "step.statusFlags=", s.statusFlags);
        line(out, "step.statusRefusedCommand=", s.statusRefusedCommand);
        line(out, "step.durationMs=", std::int64_t{s.durationMs});
        line(out, "step.serialOpenDurationMs=", std::int64_t{s.serialOpenDurationMs});
        line(out, "step.writeDurationMs=", std::int64_t{s.writeDurationMs});
        // -1 is the starting value of the record and means no time was stored, which differs from
        // a duration of 0.
        line(out, "step.firstByteDurationMs=", std::int64_t{s.firstByteDurationMs});
        line(out, "step.responseFrameCompleteDurationMs=", std::int64_t{s.responseFrameCompleteDurationMs});
        line(out, "step.postResponseDelayMs=", std::int64_t{s.postResponseDelayMs});
        line(out, "step.commandDurationMs=", std::int64_t{s.commandDurationMs});
        line(out, "step.keepAliveFrameCount=", std::int64_t{s.keepAliveFrameCount});
        for (const std::int32_t ms : s.keepAliveElapsedMs) line(out, "step.keepAlive.elapsedMs=", std::int64_t{ms});
        line(out, "step.message=", s.message);
    }
    return out;
}

// The result is const here, so the outcome is only returned; the caller copies it into
// executionLogWritten.
bool appendExecutionLog(const DirectPlanExecutionResult& result, std::string_view inputFile,
                        std::string_view configFile, const Clock& clock) {
    return appendTextToFile(result.executionLogPath, formatExecutionLog(result, inputFile, configFile, clock));
}

std::string formatDirectExecutionReport(const DirectPlanExecutionResult& r, std::string_view inputFile,
                                        std::string_view configFile) {
    std::string out;
    out.append("DATECS Direct print plan execution\n");
    line(out, "inputFile=", inputFile);
    line(out, "configFile=", configFile);
    line(out, "confirmed=", r.confirmed);
    // The report shows the transport the run used, and nothing of the other.
    if (isTcpRun(r)) {
        tcpLines(out, r);
    } else {
        line(out, "serialSetupMode=", r.serialSetupMode);
        serialLines(out, r);
    }
    line(out, "interCommandDelayMsApplied=", std::int64_t{r.interCommandDelayMsApplied});
    line(out, "anyCommandSent=", r.anyCommandSent);
    line(out, "anyMutationCommandSent=", r.anyMutationCommandSent);
    line(out, "rawLogPath=", r.rawLogPath);
    line(out, "rawLogEntriesWritten=", std::int64_t{r.rawLogEntriesWritten});
    // Counts the step records, not the steps of the plan: a run that ended before recording one
    // shows 0.
    line(out, "planCommandCount=", static_cast<std::int64_t>(r.steps.size()));
    line(out, "finalStatus=", executionStatusName(r.finalStatus));
    line(out, "message=", r.message);
    line(out, "executionLogPath=", r.executionLogPath);
    line(out, "executionLogWritten=", r.executionLogWritten);
    out.append("\nCommand results:\n");
    for (const DirectPlanStepResult& s : r.steps) {
        out.append(std::to_string(s.commandCode));
        out.push_back(' ');
        // A step refused before sending still has executed set, so it gets the full block with
        // commandSent=no. A skipped one gets a single line with its code, SKIP and the message.
        if (s.executed && s.classification != DirectStepClassification::Skip) {
            out.append(stepClassificationName(s.classification));
            // Without hasResultCode the stored 0 would look like an answer from the register. With
            // it, a refused command 49 reads "49 DEVICE_ERR code=-112001 message=" and then the
            // message.
            if (s.classification == DirectStepClassification::DeviceErr && s.hasResultCode) {
                out.append(" code=" + std::to_string(s.parsedResultCode));
            }
            line(out, " message=", s.message);
            line(out, "  commandSent=", s.commandSent);
            line(out, "  plannedTxHex=", shownFrameHex(s, s.plannedTxHex));
            line(out, "  txHex=", shownFrameHex(s, s.txHex));
            line(out, "  rxHex=", s.rxHex);
            line(out, "  responseDataText=", s.responseDataText);
            line(out, "  statusBytesHex=", s.statusBytesHex);
            line(out, "  statusFlags=", s.statusFlags);
        } else {
            line(out, "SKIP ", s.message);
        }
    }
    out.append("\nErrors:\n");
    if (r.errors.empty()) out.append("- none\n");
    for (const std::string& e : r.errors) line(out, "- ", e);
    out.append("\nWarnings:\n");
    if (r.warnings.empty()) out.append("- none\n");
    for (const std::string& w : r.warnings) line(out, "- ", w);
    return out;
}

// Gives 0 for success or cancellation, 1 for a failure after the register was reached, 2 for a run
// not confirmed or not valid, 10 when nothing got through and 11 when the outcome is unknown. The
// first matching test wins, so their order is part of the result.
int executionExitCode(const DirectPlanExecutionResult& r) {
    using C = DirectStepClassification;
    if (!r.confirmed) return 2;
    if (r.finalStatus == DirectExecutionStatus::Success || r.finalStatus == DirectExecutionStatus::Cancelled) return 0;
    if (r.finalStatus == DirectExecutionStatus::Unknown) return 11;
    // Holds only while the link was never opened. A validation failure after opening falls through
    // to the last line: 1 if a command had been sent, otherwise 10.
    if (r.failedStepClassification == C::ValidationErr && !r.comOpened) return 2;
    // A link that failed after earlier commands were sent did reach the
    // register: that run falls to the rules below.
    if (r.failedStepClassification == C::TransportErr && !r.anyCommandSent) return 10;
    // Has to stand before the next test: with nothing opened or sent, even a ProtocolErr ends as
    // 10 here instead of 1.
    if (!r.anyCommandSent && !r.comOpened && !r.errors.empty()) return 10;
    if (r.failedStepClassification == C::DeviceErr || r.failedStepClassification == C::ProtocolErr) return 1;
    // Only a Failed run gets this far. Unknown is also the starting value of the field, so a run
    // that sent commands but recorded no failed step gives 11 too.
    if (r.failedStepClassification == C::Unknown && r.anyCommandSent) return 11;
    // Takes what is left, for example a TransportErr after an earlier command was sent, which
    // gives 1.
    return r.anyCommandSent ? 1 : 10;
}

}  // namespace zlv::core
