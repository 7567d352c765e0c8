/*
 * Turns the raw outcome of one request into a step record: what was sent and received, how long it
 * took and what the answer proves. readStepAnswer is the centre; it leaves early for a request not
 * written, silence, a NAK, a bare SYN, a foreign answer or an unreadable one. Only a matching
 * frame reaches applyAnswerClassification, and the status bytes may then still take back an OK.
 * setKeepAliveLimits belongs before the exchange, and the remaining functions build or read
 * payload and message text.
 */
#include "core/execution/plan_step_exchange.h"

#include <limits>

#include "device/datecs/answer_classification.h"
#include "device/datecs/command_catalog.h"
#include "device/datecs/hex_text.h"
#include "device/datecs/status_decode.h"
#include "device/datecs/tcp_session.h"
#include "device/datecs/v1_frame.h"

namespace zlv::core {

namespace dd = device::datecs;

namespace {

// Empty text is refused, and so are signs, blanks and decimal points.
bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Decimal digits to an unsigned 64-bit value; false on overflow.
bool toUnsigned64(std::string_view digits, std::uint64_t& value) {
    // Relies on the caller having checked the text with allDigits; a character outside 0 to 9
    // would not be noticed here.
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    value = 0;
    for (const char c : digits) {
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, because unsigned arithmetic wraps without a sign. At value
        // 1844674407370955161 a further digit 5 just fits and gives the maximum, while a 6 is
        // turned away.
        if (value > (max - d) / 10) return false;
        value = value * 10 + d;
    }
    return true;
}

}  // namespace

// The index counts from 0 and fields are separated by tabs: in "0<TAB>123<TAB>abc" index 1 gives
// "123". Index 2 gives an empty string because the field is not a number, so the caller can't tell
// that from a missing field. The last field needs no tab after it.
std::string responseField(std::string_view data, std::size_t index) {
    std::size_t field = 0;
    std::size_t start = 0;
    while (field < index) {
        const std::size_t tab = data.find('\t', start);
        if (tab == std::string_view::npos) return {};
        start = tab + 1;
        ++field;
    }
    const std::size_t end = data.find('\t', start);
    const std::string_view text =
        data.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    return allDigits(text) ? std::string(text) : std::string();
}

std::string documentCopyPayload(std::string_view nZrep, std::string_view nFNum) {
    if (!allDigits(nZrep) || !allDigits(nFNum)) return {};
    std::uint64_t z = 0;
    std::uint64_t f = 0;
    if (!toUnsigned64(nZrep, z) || !toUnsigned64(nFNum, f)) return {};
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // Keeps z * 10000 + f within 64 bits. The inputs "12" and "34" give 120034 as the second
    // field; leading zeros vanish in the conversion.
    if (z > (max - f) / 10000) return {};
    return "3\t" + std::to_string(z * 10000 + f) + "\t1\t";
}

std::string showControlChars(std::span<const std::uint8_t> data) {
    std::size_t first = 0;
    while (first < data.size() && data[first] != '\t' && data[first] != '\r' && data[first] != '\n') ++first;
    // Only what follows the first tab is shown. Data that ends, or has a CR or LF, before any tab
    // gives an empty text.
    if (first == data.size() || data[first] != '\t') return {};
    std::string out;
    // The data "0<TAB>A;B<TAB>" becomes "A[SC]B[TAB]"; other bytes outside printable ASCII are
    // dropped without a mark.
    for (std::size_t i = first + 1; i < data.size(); ++i) {
        const std::uint8_t b = data[i];
        if (b == '\t') {
            out.append("[TAB]");
        } else if (b == ';') {
            out.append("[SC]");
        } else if (b >= 0x20 && b <= 0x7E) {
            out.push_back(static_cast<char>(b));
        }
    }
    return out;
}

// Answers the size of the data when there is no SYN, so callers compare the result with the size.
std::size_t findSynByte(std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == dd::kDatecsSyn) return i;
    }
    return bytes.size();
}

namespace {
template <class Options>
void applyKeepAliveLimits(Options& options, std::int32_t commandCode) {
    // The order matters: the number of keep-alive frames is derived from the wait limit set just
    // before it.
    options.extendedWaitLimitMs = dd::datecsExtendedWaitLimitMs(commandCode);
    options.maxKeepAliveFrames = dd::maxSynKeepAliveFrames(options.extendedWaitLimitMs);
    options.keepAliveCounter = dd::countSynBeforeFrame;
    // Leaves 512 bytes for the answer beyond one byte per keep-alive, so 200 of them need a limit
    // of at least 712. A larger limit already set is kept.
    if (options.maxResponseBytes < options.maxKeepAliveFrames + 512) {
        options.maxResponseBytes = options.maxKeepAliveFrames + 512;
    }
}
}  // namespace

void setKeepAliveLimits(dd::TcpExchangeOptions& options, std::int32_t commandCode) {
    applyKeepAliveLimits(options, commandCode);
}

void setKeepAliveLimits(dd::SerialExchangeOptions& options, std::int32_t commandCode) {
    applyKeepAliveLimits(options, commandCode);
}

// A request that was written may have been carried out although no answer came, so its outcome is
// Unknown and not a failure. A failed write goes before the other two flags.
DirectStepClassification classifyUnansweredSend(bool written, bool connectionLost, bool nothingReceived) {
    if (!written) return DirectStepClassification::TransportErr;
    if (connectionLost || nothingReceived) return DirectStepClassification::Unknown;
    return DirectStepClassification::Ok;
}

std::string formatTransportOpenError(const AppConfig& settings, const ExecutionExchangeReport& report) {
    const bool tcp = settings.connectionType == ConnectionKind::TCP;
    std::string text = report.message;
    if (tcp) {
        text += " (endpoint=" + dd::tcpEndpointLabel(settings.tcpHost, settings.tcpPort) + ")";
    } else {
        text += " (port=" + settings.comPort + ", baud=" + std::to_string(settings.baudRate) +
                ", setupMode=" + settings.serialSetupMode + ")";
    }
    // Zero stands for no Windows error, and the bracketed part is then left out.
    if (report.windowsErrorCode != 0) {
        text += " [Windows error " + std::to_string(report.windowsErrorCode) + ": " + report.windowsErrorMessage + "]";
    }
    if (!tcp) {
        if (!report.opened) {
            text += ". Close Olvetra/vendor software if the port may be busy.";
        } else if (!report.configured) {
            text += ". COM port opened but configuration failed.";
        }
    }
    return text;
}

// Looks at the first field only and asks whether anything visible stands in it: "0<TAB>" does,
// "<TAB>5" and a lone blank do not. Whether it is a number is not checked.
bool answerCarriesResultCode(std::span<const std::uint8_t> data) {
    for (const std::uint8_t b : data) {
        if (b == '\t' || b == '\n' || b == '\r') return false;
        if (b > ' ' && b <= '~') return true;
    }
    return false;
}

void applyAnswerClassification(DirectPlanStepResult& step, std::span<const std::uint8_t> data) {
    // The general reading goes through the close-receipt step with the command code before any
    // field is taken from it.
    const dd::DatecsAnswerClassification answer =
        dd::describeCloseReceiptAnswer(dd::classifyDatecsAnswer(data, false), step.commandCode);
    step.responseDataText = answer.previewText;
    switch (answer.kind) {
        case dd::DatecsAnswerKind::Ok: step.classification = DirectStepClassification::Ok; break;
        case dd::DatecsAnswerKind::DeviceError: step.classification = DirectStepClassification::DeviceErr; break;
        // An answer that is neither OK nor a device error proves nothing, so the step is not
        // counted as ok.
        default: step.classification = DirectStepClassification::Unknown; break;
    }
    step.ok = step.classification == DirectStepClassification::Ok;
    step.hasResultCode = answer.hasDeviceErrorCode;
    // 0 also stands for "no code", so the value has a meaning only together with hasResultCode.
    step.parsedResultCode = answer.hasDeviceErrorCode ? answer.deviceErrorCode : 0;
    step.message = answer.detail;
}

void takeExchangeTimings(DirectPlanStepResult& step, const ExecutionExchangeReport& report) {
    step.writeDurationMs = report.writeDurationMs;
    step.firstByteDurationMs = report.firstByteDurationMs;
    step.responseFrameCompleteDurationMs = report.responseFrameCompleteDurationMs;
    step.postResponseDelayMs = report.postResponseDelayMs;
    // When the exchange measured no separate command time, the overall duration takes its place.
    step.commandDurationMs = report.commandDurationMs != 0 ? report.commandDurationMs : report.durationMs;
    step.durationMs = step.commandDurationMs;
}

// On the early returns step.classification stays as it came in, and the caller has to settle it
// from the outcome. sequenceByte must be the one sent in the request, or the answer will not be
// matched to it.
StepAnswerReading readStepAnswer(DirectPlanStepResult& step, const ExecutionExchangeReport& report,
                                 std::uint8_t sequenceByte) {
    StepAnswerReading reading;
    // Taken before the first return, so a failed write has its timings too.
    takeExchangeTimings(step, report);
    if (!report.writeOk) {
        reading.outcome = StepAnswerOutcome::NotWritten;
        return reading;
    }
    // From here on the step counts as sent, whatever the answer; legacyStepResultCode chooses its
    // codes by this flag.
    step.commandSent = true;
    step.txHex = dd::hexBytesText(report.txBytes);
    step.rxHex = dd::hexBytesText(report.rxBytes);
    step.keepAliveFrameCount = report.keepAliveFrameCount;
    step.keepAliveElapsedMs = report.keepAliveElapsedMs;

    // A lost connection counts only when nothing arrived; bytes received before the break are
    // still read as an answer.
    if (report.rxBytes.empty()) {
        reading.outcome = report.disconnected ? StepAnswerOutcome::ConnectionLost : StepAnswerOutcome::NoAnswer;
        return reading;
    }

    const dd::DatecsV1ResponseParse parse = dd::parseDatecsV1Response(report.rxBytes);
    step.frameParsed = parse.ok;
    // Among the control bytes ahead of a frame only the last one is tested for NAK, while a SYN
    // counts at any place.
    step.nakReceived = parse.controlName == "NAK" ||
                       (!parse.leadingControlBytes.empty() && parse.leadingControlBytes.back() == dd::kDatecsNak);
    step.synReceived =
        parse.controlName == "SYN" || findSynByte(parse.leadingControlBytes) < parse.leadingControlBytes.size();
    step.responseDataHex = dd::hexBytesText(parse.responseData);
    step.responseDataVisible = showControlChars(parse.responseData);
    step.statusBytesHex = dd::hexBytesText(parse.statusBytes);

    if (step.nakReceived) {
        reading.outcome = StepAnswerOutcome::Nak;
        return reading;
    }
    // A SYN ahead of a complete frame is only a keep-alive, and the reading goes on; without a
    // frame it is all the register sent.
    if (step.synReceived && !parse.isWrappedFrame) {
        reading.outcome = StepAnswerOutcome::SynOnly;
        return reading;
    }
    // Checked before the data is classified, so that an answer to another request can't be taken
    // as the result of this one.
    if (parse.isWrappedFrame && parse.ok) {
        const dd::DatecsResponseCorrelation correlation =
            dd::correlateDatecsResponse(step.commandCode, sequenceByte, parse);
        if (!correlation.matches) {
            reading.outcome = StepAnswerOutcome::Mismatch;
            reading.correlationMessage = correlation.message;
            return reading;
        }
    }
    if (!parse.ok || !parse.isWrappedFrame) {
        reading.outcome = StepAnswerOutcome::Unparsed;
        return reading;
    }

    reading.responseData = parse.responseData;
    applyAnswerClassification(step, parse.responseData);

    const dd::DatecsStatusFlagDecode flags = dd::decodeDatecsStatusFlags(parse.statusBytes);
    step.statusFlags = dd::summarizeStatusFlags(flags);
    step.statusRefusedCommand = flags.commandRefused;
    step.statusReceiptOpen = flags.fiscalReceiptOpen || flags.nonFiscalReceiptOpen;
    // Only reported to the caller; it does not change the step's classification.
    if (!parse.statusBytes.empty() && dd::decodeDatecsStatus(parse.statusBytes).isDeviceNotFiscalized()) {
        reading.notFiscalised = true;
    }
    // Refused through the status bytes without an error code. A closing
    // command whose answer carries a result code of 0 did close, whatever the
    // bits say; an empty answer carries no code at all, so its refusal bits
    // hold for a close as for any other command.
    const bool closing = dd::isDatecsReceiptCloseCommand(step.commandCode);
    // With code 0 and the refusal bit set, the refusal branch is passed over, but the test for a
    // receipt still open applies all the same.
    const bool closedWithCodeZero =
        closing && answerCarriesResultCode(parse.responseData) && step.hasResultCode && step.parsedResultCode == 0;
    // Only an OK is taken back here; a device error keeps its classification and its code.
    if (step.statusRefusedCommand && step.classification == DirectStepClassification::Ok && !closedWithCodeZero) {
        step.classification = DirectStepClassification::DeviceRefused;
        step.ok = false;
        step.message = dd::describeDeviceRefusal(flags, step.commandCode);
        reading.refusedByStatus = true;
    } else if (closing && step.classification == DirectStepClassification::Ok) {
        // A close is proven only by an answer whose status bytes no longer
        // show the receipt it closes; an OK beside "receipt open" proves
        // nothing either way.
        const bool stillOpen =
            step.commandCode == dd::kCmdCloseNonFiscalReceipt ? flags.nonFiscalReceiptOpen : flags.fiscalReceiptOpen;
        if (stillOpen) {
            // Unknown instead of refused: the register accepted the command, and only its effect
            // is in doubt.
            step.classification = DirectStepClassification::Unknown;
            step.ok = false;
            const std::string answer = step.hasResultCode && step.parsedResultCode != 0
                                           ? "with code " + std::to_string(step.parsedResultCode)
                                           : std::string("OK");
            step.message = "command " + std::to_string(step.commandCode) + " was answered " + answer +
                           " but its status bytes say " +
                           (step.commandCode == dd::kCmdCloseNonFiscalReceipt ? "a non-fiscal" : "a fiscal") +
                           " receipt is still open; the close is not proven";
            reading.closeUnproven = true;
        }
    }
    // Means that a matching frame was read, not that the command succeeded; refused and unproven
    // steps end here too, and the classification tells them apart.
    reading.outcome = StepAnswerOutcome::Answered;
    return reading;
}

}  // namespace zlv::core
