/*
 * Sends a print plan to the register step by step over COM or TCP and condenses the answers into
 * one result record. executeDirectPrintPlan takes the device lock and checks confirmation,
 * settings and the whole plan before anything is sent; PlanRun then walks the steps, and
 * decideFinalStatus judges the records they left. The shared state is the
 * DirectPlanExecutionResult: a step leaves one record in it, and the first failure recorded there
 * fixes the stop reason. Once a run is stopped, the remaining steps are still recorded, but as
 * skipped. Refusals that do not touch the sale are turned into warnings instead, and isTolerated
 * must excuse the same cases when the final status is worked out.
 */
#include "core/execution/direct_plan_executor.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "core/config/register_limits.h"
#include "core/execution/execution_report.h"
#include "core/execution/execution_transport.h"
#include "core/execution/plan_step_exchange.h"
#include "core/planning/job_dispatch.h"
#include "core/planning/sale_lines.h"
#include "core/util/money.h"
#include "core/util/path.h"
#include "core/util/time_text.h"
#include "device/datecs/command_catalog.h"
#include "device/datecs/command_exchange.h"
#include "device/datecs/device_io.h"
#include "device/datecs/error_codes.h"
#include "device/datecs/hex_text.h"
#include "device/datecs/raw_exchange_log.h"
#include "device/datecs/tcp_session.h"
#include "device/datecs/v1_frame.h"

namespace zlv::core {

namespace dd = device::datecs;
using C = DirectStepClassification;

namespace {

// Cash in/out is absent on purpose of this set: commandAccepted lets it through by its own mode.
// The set is a function-local static, so it is built once, on first use.
const std::set<std::int32_t>& receiptModeCommands() {
    static const std::set<std::int32_t> codes = {dd::kCmdClearExternalDisplay,
                                                 dd::kCmdDisplayLowerLine,
                                                 dd::kCmdOpenNonFiscalReceipt,
                                                 dd::kCmdCloseNonFiscalReceipt,
                                                 dd::kCmdPrintNonFiscalText,
                                                 dd::kCmdDisplayUpperLine,
                                                 dd::kCmdOpenFiscalReceipt,
                                                 dd::kCmdSaleItem,
                                                 dd::kCmdSubtotal,
                                                 dd::kCmdPayment,
                                                 dd::kCmdPrintFiscalText,
                                                 dd::kCmdCloseFiscalReceipt,
                                                 dd::kCmdCancelFiscalReceipt,
                                                 dd::kCmdXZReport,
                                                 dd::kCmdReceiptStatus,
                                                 dd::kCmdPlaySound,
                                                 dd::kCmdPrintBarcode,
                                                 dd::kCmdOpenDrawer,
                                                 dd::kCmdPrintLastReceiptCopy,
                                                 dd::kCmdPrintDocumentFromEj};
    return codes;
}

// Applied to the whole plan before the first frame goes out. Direct350 takes nearly anything (1
// and 255 pass, 0 and 256 do not), a cash operation takes its single command, and every other mode
// is held to the receipt set.
bool commandAccepted(RealJobMode mode, std::int32_t code) {
    if (mode == RealJobMode::Direct350) return code >= 1 && code <= 255;
    if (mode == RealJobMode::CashOperation) return code == dd::kCmdCashInOut;
    return receiptModeCommands().count(code) != 0;
}

// The third TAB-separated field of a QR step, read digit by digit; the
// first digit that takes the value past 1000 is the last one read.
std::int32_t advertisingQrSizeOf(const std::string& payload) {
    // With "a\tb\t6\tc" the TABs are found at 1, 3 and 5, so the field is "6" and the result 6.
    // Without a third TAB the field runs to the end of the text; with fewer than two TABs the
    // result is 0.
    const std::size_t first = payload.find('\t');
    if (first == std::string::npos) return 0;
    const std::size_t second = payload.find('\t', first + 1);
    if (second == std::string::npos) return 0;
    const std::size_t end = payload.find('\t', second + 1);
    const std::string field =
        payload.substr(second + 1, end == std::string::npos ? std::string::npos : end - second - 1);
    std::int32_t value = 0;
    for (const char c : field) {
        // One foreign character voids the whole number instead of keeping the digits before it:
        // "6x" gives 0, not 6. An empty field also ends as 0, since the loop never runs.
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
        // Stopping here bounds the value at 10009 (1000 * 10 + 9), so a long run of digits cannot
        // overflow: "123456" stops at 1234.
        if (value > 1000) break;
    }
    return value;
}

// Describes the plan, not what was printed, so the fields are filled even when the request is
// refused before sending. Only the first step of each advertising kind counts, and promoOrder is
// set only when both kinds occur.
void scanAdvertising(const DatecsPrintPlan& plan, DirectPlanExecutionResult& r) {
    std::size_t qrAt = 0;
    std::size_t textAt = 0;
    for (std::size_t i = 0; i < plan.steps.size(); ++i) {
        const DatecsPlanStep& s = plan.steps[i];
        if (s.stepKind == DatecsPlanStepKind::AdvertisingQr && !r.hasAdvertisingQr) {
            r.hasAdvertisingQr = true;
            r.advertisingQrSize = advertisingQrSizeOf(s.payloadText);
            qrAt = i;
        }
        if (s.stepKind == DatecsPlanStepKind::AdvertisingText && !r.hasAdvertisingText) {
            r.hasAdvertisingText = true;
            textAt = i;
        }
    }
    if (r.hasAdvertisingQr && r.hasAdvertisingText) {
        // The two positions can never be equal, because a step has a single kind.
        r.promoOrder = textAt < qrAt ? "advertising_then_qr" : "qr_then_advertising";
    }
}

bool isTcp(const AppConfig& settings) { return settings.connectionType == ConnectionKind::TCP; }

bool isDrawerBeepDisplay(std::int32_t code) { return isDrawerBeepOrDisplayCommand(code); }

// Recognises the record refuseLocally leaves for a drawer command: classed as refused although
// nothing was sent. The commandSent test is what separates it from a refusal by the register
// itself.
bool isDrawerNotSent(const DirectPlanStepResult& s) {
    return s.commandCode == dd::kCmdOpenDrawer && !s.commandSent && s.classification == C::DeviceRefused;
}

// Used once the run is over. Any good close counts wherever it stands in the plan, and it must be
// both executed and classified Ok.
bool closeSucceeded(const DirectPlanExecutionResult& r) {
    return std::any_of(r.steps.begin(), r.steps.end(), [](const DirectPlanStepResult& s) {
        return s.commandCode == dd::kCmdCloseFiscalReceipt && s.executed && s.classification == C::Ok;
    });
}

// Asked during the run, while steps are still being added: it sees only steps already appended to
// the result, so a close counts from the moment its own record is stored.
bool closeOkInRun(const DirectPlanExecutionResult& r) {
    return std::any_of(r.steps.begin(), r.steps.end(), [](const DirectPlanStepResult& s) {
        return s.commandCode == dd::kCmdCloseFiscalReceipt && s.ok;
    });
}

// One run of a plan: the working state the Part's step loop keeps.
class PlanRun {
public:
    // Request, result and clock are kept by reference, and settings_ points into the request, so
    // all of them must outlive the run.
    PlanRun(const DirectPlanExecutionRequest& request, DirectPlanExecutionResult& result, const Clock& clock)
        : request_(request), settings_(request.settings), r_(result), clock_(clock) {}

    // The loop does not break on a failure: runStep appends one record per plan step on every
    // path, so record i in the result belongs to step i of the plan.
    void run() {
        for (std::size_t i = 0; i < request_.plan.steps.size(); ++i) runStep(static_cast<std::int32_t>(i));
        if (transport_ && opened_) {
            transport_->close();
            opened_ = false;
        }
        // Read after the close above, and also when the open failed, as the transport object
        // exists from the first attempt on.
        if (transport_) r_.serialPortCloseCount = transport_->closeCount();
    }

private:
    // Copies what identifies the step. payloadText starts as the planned text and is replaced
    // later when a document copy or a unit retry sends something else, so the record shows what
    // really went out.
    DirectPlanStepResult startRecord(std::int32_t index) const {
        const DatecsPlanStep& p = request_.plan.steps[static_cast<std::size_t>(index)];
        DirectPlanStepResult s;
        s.stepIndex = index;
        s.commandCode = p.commandCode;
        s.sourceLegacyCommand = p.sourceLegacyCommand;
        s.sourceLineIndex = p.sourceLineIndex;
        s.secondarySourceLineIndex = p.secondarySourceLineIndex;
        s.payloadText = p.payloadText;
        return s;
    }

    void runStep(std::int32_t index) {
        const DatecsPlanStep& planned = request_.plan.steps[static_cast<std::size_t>(index)];
        DirectPlanStepResult s = startRecord(index);
        // stopped_ is set together with the failed command and its classification, so the message
        // can name the cause. Executed stays unset on this path, which keeps a skipped step from
        // counting as done in decideFinalStatus.
        if (stopped_) {
            s.classification = C::Skip;
            s.message = "Skipped because command " + std::to_string(r_.failedCommandCode) + " failed with " +
                        stepClassificationName(r_.failedStepClassification) + ".";
            r_.steps.push_back(std::move(s));
            return;
        }
        // Means only that the step's turn came; commandSent tells whether a frame was sent. A step
        // refused locally is therefore executed but not sent.
        s.executed = true;

        // Guards that refuse without sending; the run goes on after them.
        if (s.commandCode == dd::kCmdOpenDrawer && receiptOpen_) {
            refuseLocally(s, "the drawer cannot be opened while a receipt is open", "command 106 was not sent: ");
            return;
        }
        // Only a payload starting with 'Z' is guarded; other variants of the command go on to the
        // frame. receiptOpen_ is what this run has learned from earlier answers, not a fresh
        // question to the register.
        if (s.commandCode == dd::kCmdXZReport && !planned.payloadText.empty() && planned.payloadText.front() == 'Z') {
            const dd::DatecsCommandGuardResult guard = dd::evaluateDatecsZReportCommand(receiptOpen_);
            if (!guard.allowed) {
                refuseLocally(s, guard.reason, "command 69 Z was not sent: ");
                return;
            }
        }

        std::string payload = planned.payloadText;
        // This payload cannot be planned ahead: the two numbers come from answers received earlier
        // in the same run, gathered by takeAnswerFields. The record takes the built text as well,
        // even when it is empty.
        if (s.commandCode == dd::kCmdPrintDocumentFromEj && planned.stepKind == DatecsPlanStepKind::ReceiptCopy) {
            payload = documentCopyPayload(nZrep_, nFNum_);
            s.payloadText = payload;
            if (payload.empty()) {
                s.classification = C::ValidationErr;
                s.message = "command 125 print-document requires nZrep and nFNum from a prior 56, 48, or 76 answer";
                // The record is stored before it is judged, because the notes below work on the
                // stored step. After a good close the missing numbers are only a warning and the
                // run goes on; without one they stop it.
                r_.steps.push_back(s);
                if (documentCopyRefusalNote(r_.steps.back())) return;
                stepFailureMessage(r_.steps.back(), C::ValidationErr, "duplicate DocNum is missing");
                return;
            }
        }

        // Every frame takes the next value of the process-wide counter, so no
        // frame repeats the SEQ of the frame sent before it.
        const std::int32_t sequence = dd::takeDatecsSequence(settings_);
        const dd::FiscalFrameBuild frame =
            dd::buildPosCompatibleFiscalFrame(s.commandCode, payload, sequence, settings_);
        // Nothing was sent for this step, so it is a validation error and not an unknown outcome.
        // The sequence value taken above is used up all the same.
        if (!frame.ok) {
            s.classification = C::ValidationErr;
            s.message = frame.message;
            r_.steps.push_back(s);
            stepFailureMessage(r_.steps.back(), C::ValidationErr, "frame build failed");
            return;
        }
        s.plannedTxHex = dd::hexBytesText(frame.build.frame.rawFrame);

        // The connection is opened only when the first frame is ready, so a plan whose steps are
        // all refused beforehand never touches the port. On failure the callee has already stored
        // the record and stopped the run, so returning is enough.
        if (!openExecutionTransport(s)) return;

        // The pause goes between commands, never before the first: three sent steps with a delay
        // of 50 ms wait twice. Steps that sent nothing before the first command do not trigger it.
        if (r_.anyCommandSent && settings_.interCommandDelayMs >= 1) interCommandDelay();

        const ExecutionExchangeReport report =
            exchangeExecutionCommand(frame.build.frame.rawFrame, s.commandCode, payload, index);
        // The opening time of the run's single connection, repeated on each step that reaches this
        // point; it is not a time spent by this command.
        s.serialOpenDurationMs = r_.serialOpenDurationMs;
        const StepAnswerReading reading = readStepAnswer(s, report, frame.build.frame.sequence);
        // Raised before the outcome is judged, because a command without an answer has still been
        // sent. decideFinalStatus needs anyCommandSent to tell an unknown result from a plain
        // failure.
        if (s.commandSent) {
            r_.anyCommandSent = true;
            if (dd::isDatecsCommandNotReadOnly(s.commandCode)) r_.anyMutationCommandSent = true;
        }
        // The local payload is passed rather than the planned one, since a document copy is sent
        // with text built during the run.
        handleOutcome(std::move(s), reading, report, payload);
    }

    // Leaves stopped_ alone, so the following steps still run. A drawer refused here is excused
    // later by isTolerated through isDrawerNotSent; a Z report has no such excuse and keeps the
    // plan from ending as a success. The record is moved from, so callers must return at once.
    void refuseLocally(DirectPlanStepResult& s, const std::string& message, const std::string& warningPrefix) {
        s.ok = false;
        s.commandSent = false;
        s.hasResultCode = false;
        s.parsedResultCode = 0;
        s.classification = C::DeviceRefused;
        s.message = message;
        r_.warnings.push_back(warningPrefix + message);
        r_.steps.push_back(std::move(s));
    }

    bool openExecutionTransport(DirectPlanStepResult& s) {
        if (opened_) return true;
        if (!transport_) transport_ = makeExecutionTransport(settings_);
        // Set before the attempt, so a failed open still shows which way was tried.
        if (isTcp(settings_)) {
            r_.tcpOpenAttempted = true;
        } else {
            r_.comOpenAttempted = true;
        }
        ExecutionExchangeReport report;
        const bool ok = transport_->open(report);
        r_.serialPortOpenCount = transport_->openCount();
        r_.serialOpenDurationMs = report.serialOpenDurationMs;
        // All three must hold: a port that opened but could not be configured counts as not
        // opened, and the reason chosen below keeps the two cases apart.
        if (ok && report.opened && report.configured) {
            opened_ = true;
            // Set for a TCP connection as well, despite its name.
            r_.comOpened = true;
            return true;
        }
        s.ok = false;
        s.commandSent = false;
        s.classification = C::TransportErr;
        s.message = formatTransportOpenError(settings_, report);
        s.serialOpenDurationMs = report.serialOpenDurationMs;
        r_.steps.push_back(s);
        const char* reason = isTcp(settings_) ? "TCP connect failed"
                             : report.opened  ? "COM configure failed"
                                              : "COM open failed";
        stepFailureMessage(r_.steps.back(), C::TransportErr, reason);
        return false;
    }

    void interCommandDelay() {
        const std::int32_t ms = settings_.interCommandDelayMs;
        if (ms < 1) return;
        // Written only when a pause really takes place; executeDirectPrintPlan sets it to 0
        // beforehand, so 0 in the result means that no pause was made.
        r_.interCommandDelayMsApplied = ms;
        transport_->pause(ms);
    }

    // The one way to the wire for planned steps and unit retries alike, so every exchange gets its
    // own raw log entry, whatever came of it. It sends once and judges nothing; the callers read
    // the report.
    ExecutionExchangeReport exchangeExecutionCommand(const std::vector<std::uint8_t>& frame, std::int32_t code,
                                                     const std::string& payload, std::int32_t index) {
        ExecutionExchangeReport report = transport_->exchange(frame, code);
        dd::DatecsLoggedExchange logged;
        logged.transportKind = r_.transportKind;
        logged.connectionLabel = dd::datecsEndpointText(settings_);
        logged.commandName = "DirectPrintPlan";
        logged.commandCode = code;
        logged.payloadText = payload;
        // When the transport reports no sent bytes, the intended frame is logged instead, so the
        // entry still shows what was tried; the written flag tells whether it went out.
        logged.txBytes = report.txBytes.empty() ? frame : report.txBytes;
        logged.rxBytes = report.rxBytes;
        logged.written = report.writeOk;
        logged.responseReceived = report.readOk;
        logged.durationMs = report.commandDurationMs != 0 ? report.commandDurationMs : report.durationMs;
        logged.jobId = !request_.jobId.empty() ? request_.jobId : request_.fallbackJobId.value_or(std::string());
        logged.stepIndex = index;
        logged.message = report.message;
        // The command has already been sent at this point, so a failed log write must not change
        // its outcome. It gives one warning per run, not one per exchange.
        if (dd::appendDatecsRawLog(r_.rawLogPath, dd::makeRawLogEntryFromExchange(logged, clock_), clock_)) {
            ++r_.rawLogEntriesWritten;
        } else if (!rawLogWarned_) {
            rawLogWarned_ = true;
            r_.warnings.push_back("raw exchange log append failed: " + r_.rawLogPath);
        }
        return report;
    }

    // Turns each way of not getting a usable answer into a classification and ends there; only
    // Answered falls out of the switch into answered(). The choice matters at the end: Unknown can
    // make the whole run unknown, while protocol and transport errors make it failed.
    void handleOutcome(DirectPlanStepResult s, const StepAnswerReading& reading, const ExecutionExchangeReport& report,
                       const std::string& payload) {
        switch (reading.outcome) {
            case StepAnswerOutcome::NotWritten: {
                s.ok = false;
                // The frame did not go out, so the register cannot have acted on it: this is a
                // transport error, which ends as failed and not as unknown.
                s.classification = C::TransportErr;
                s.message = formatTransportOpenError(settings_, report);
                r_.steps.push_back(s);
                stepFailureMessage(r_.steps.back(), C::TransportErr,
                                   isTcp(settings_) ? "TCP write failed" : "COM write failed");
                return;
            }
            case StepAnswerOutcome::ConnectionLost:
                // The second argument is what sets a lost connection apart from the silent timeout
                // handled below.
                s.classification = classifyUnansweredSend(true, true, true);
                s.message = report.message.empty()
                                ? "command sent but the connection was lost before a response arrived"
                                : report.message;
                r_.warnings.push_back("Connection lost after command send; the command may have executed.");
                finishUnread(std::move(s), "connection lost after command send");
                return;
            case StepAnswerOutcome::NoAnswer:
                s.classification = classifyUnansweredSend(true, false, true);
                s.message = "command sent but no response received within timeout";
                r_.warnings.push_back("No RX bytes received; device may be busy or not responding.");
                finishUnread(std::move(s), "response timeout without device data");
                return;
            case StepAnswerOutcome::Nak:
                // A NAK is an answer that turns the frame down, so the outcome is not in doubt and
                // the class is a protocol error.
                s.classification = C::ProtocolErr;
                s.message = "Device returned NAK. No automatic retry was performed.";
                if (advertisingRefusalNote(s)) {
                    s.ok = false;
                    r_.steps.push_back(std::move(s));
                    return;
                }
                finishUnread(std::move(s), "device returned NAK");
                return;
            case StepAnswerOutcome::SynOnly: {
                // The register was still busy when waiting ended, so it may yet finish the
                // command: neither success nor failure can be claimed.
                s.classification = C::Unknown;
                r_.deviceStillWorking = true;
                s.message = "device reported SYN and did not answer within the extended limit of " +
                            std::to_string(dd::datecsExtendedWaitLimitMs(s.commandCode)) + " ms after " +
                            std::to_string(s.keepAliveFrameCount) + " keep-alive frames; the command may have executed";
                // The step is passed by copy, not moved, because indeterminateMessage reads it
                // afterwards.
                const bool recorded = finishUnread(s, "device still working when the extended limit expired");
                // Replaces the "failed" wording that stepFailureMessage has just written. It does
                // so only when this call recorded the failure, so an earlier cause is not
                // overwritten and a tolerated document copy leaves no failure text.
                if (recorded) r_.message = indeterminateMessage(s);
                return;
            }
            case StepAnswerOutcome::Unparsed: {
                // An answer that does not parse proves nothing about a command
                // that changes the register: it may have run.
                const bool mutating = dd::isDatecsCommandNotReadOnly(s.commandCode);
                // A command that only reads has changed nothing, so a broken answer to it is a
                // plain protocol error.
                s.classification = mutating ? C::Unknown : C::ProtocolErr;
                s.message = "response received but frame parse failed";
                if (mutating) s.message += "; command was sent and may have executed";
                const bool recorded = finishUnread(s, "frame parse failed");
                if (recorded && mutating) r_.message = indeterminateMessage(s);
                return;
            }
            case StepAnswerOutcome::Mismatch: {
                const bool mutating = dd::isDatecsCommandNotReadOnly(s.commandCode);
                // The frame parsed but does not belong to this request, so it says nothing about
                // what this command did. As with an unreadable answer, only a command that changes
                // the register is left in doubt.
                s.classification = mutating ? C::Unknown : C::ProtocolErr;
                s.message = reading.correlationMessage;
                if (mutating) s.message += "; command was sent and may have executed";
                r_.steps.push_back(s);
                const bool recorded =
                    stepFailureMessage(r_.steps.back(), s.classification, "response correlation mismatch");
                if (recorded && mutating) r_.message = indeterminateMessage(s);
                return;
            }
            case StepAnswerOutcome::Answered: break;
        }
        answered(std::move(s), reading, payload);
    }

    static std::string indeterminateMessage(const DirectPlanStepResult& s) {
        return "direct print plan execution is indeterminate on command " + std::to_string(s.commandCode) + ": " +
               s.message;
    }

    // Appends a step whose answer was not read; a copy after a good close is
    // tolerated, anything else stops the run. True when a failure was recorded.
    bool finishUnread(DirectPlanStepResult s, const std::string& reason) {
        s.ok = false;
        // The reference taken next stays valid because nothing more is appended in this call; the
        // parameter itself is moved from and must not be read again.
        r_.steps.push_back(std::move(s));
        DirectPlanStepResult& stored = r_.steps.back();
        if (documentCopyRefusalNote(stored)) return false;
        return stepFailureMessage(stored, stored.classification, reason);
    }

    // The order matters. A unit retry may turn a refused sale into a good one before success is
    // looked at; a payment's rest is read before the payment counts as final; the receipt state is
    // updated before the tolerance checks that depend on it. Only then is a step that is still not
    // ok either excused or made the failure that stops the run.
    void answered(DirectPlanStepResult s, const StepAnswerReading& reading, const std::string& payload) {
        // The receipt is paid in full: a refused advertising step is noted
        // and the run goes on to the close.
        if (advertisingRefusalNote(s)) {
            updateReceiptState(s);
            r_.steps.push_back(std::move(s));
            return;
        }
        if (reading.refusedByStatus) {
            // Remembered even if the run goes on after this refusal: decideFinalStatus adds the
            // summary to the closing message. The first refusal supplies the text, later ones
            // leave it.
            r_.deviceRefusedWithoutErrorCode = true;
            if (s.statusReceiptOpen) r_.refusalWithOpenReceiptStatus = true;
            if (r_.deviceRefusalSummary.empty()) r_.deviceRefusalSummary = s.message;
        }
        if (reading.closeUnproven) {
            // The close is doubtful either way, with a plain OK or with a code; a missing code or
            // code 0 is reported as "OK".
            const std::string answer = s.hasResultCode && s.parsedResultCode != 0
                                           ? "with code " + std::to_string(s.parsedResultCode)
                                           : std::string("OK");
            r_.warnings.push_back("Command " + std::to_string(s.commandCode) + " answered " + answer +
                                  " while the receipt still shows open; the receipt may be open.");
        }
        if (reading.notFiscalised) {
            r_.warnings.push_back("Device is not fiscalized (byte 5 bit 3 clear); service documents only.");
        }
        // Works on the record in place. After a retry, reading still holds the first answer, but
        // takeAnswerFields takes nothing from a sale, so only the record matters from here on.
        if (s.commandCode == dd::kCmdSaleItem && !s.ok && s.hasResultCode) unitRetry(s, payload);

        if (s.ok) takeAnswerFields(s, reading.responseData);
        // readPaymentAnswer clears s.ok when money is still due, so it must run before the next
        // line. For an answer "0\tD\t5.00" before the close, ok becomes false and paidInFull_
        // stays unset.
        const bool restDue = s.ok && s.commandCode == dd::kCmdPayment && readPaymentAnswer(s, reading.responseData);
        if (s.ok && s.commandCode == dd::kCmdPayment && isLastPayment(s.stepIndex)) paidInFull_ = true;
        updateReceiptState(s);
        r_.steps.push_back(std::move(s));
        DirectPlanStepResult& stored = r_.steps.back();
        if (restDue) {
            stopForRestDue(stored);
            return;
        }
        // The checks run from harmless to fatal, and the first that matches ends the step. Each
        // note adds its own warning, so swapping them would change which one is reported.
        if (stored.ok) return;
        if (documentCopyRefusalNote(stored)) return;
        if (passThroughReadOnlyNote(stored)) return;
        // Excused only while a receipt is open, where stopping would leave it without its close.
        // With no receipt open, such a refusal stops the run.
        if (receiptOpen_ && drawerBeepDisplayRefusalNote(stored)) return;
        if (reading.closeUnproven) {
            // Unknown is passed instead of the step's own classification, so the run ends as
            // unknown: the receipt may have been closed or may still be open.
            if (stepFailureMessage(stored, C::Unknown, "close not proven by the status bytes")) {
                r_.message = indeterminateMessage(stored);
            }
            return;
        }
        stepFailureMessage(stored, stored.classification, "command returned non-success result");
    }

    // Command 49 refused with -112001 for an empty unit: the same sale once
    // per alternative unit, each with the next SEQ.
    void unitRetry(DirectPlanStepResult& s, const std::string& plannedPayload) {
        // Counts the candidates tried and tells nextSaleUnitCandidate which one is due. The loop
        // ends when no candidate is left, when a sale succeeds, when another code comes back, or
        // when a retry gives no usable answer.
        std::int32_t attempt = 0;
        for (;;) {
            const std::optional<std::string> unit = nextSaleUnitCandidate(
                plannedPayload, s.parsedResultCode, settings_.defaultUnit, request_.saleUnit, attempt);
            ++attempt;
            // The record keeps the last refusal, and answered() reports that as the failure.
            if (!unit) return;
            r_.warnings.push_back("command 49 empty-unit retry after -112001: trying unit \"" + *unit + "\"");
            if (settings_.interCommandDelayMs >= 1) interCommandDelay();
            // Each candidate is put into the planned payload, not into the one tried before, so
            // attempts do not build on each other.
            const std::string payload = setSalePayloadUnit(plannedPayload, *unit);
            const std::int32_t retrySequence = dd::takeDatecsSequence(settings_);
            const dd::FiscalFrameBuild frame =
                dd::buildPosCompatibleFiscalFrame(dd::kCmdSaleItem, payload, retrySequence, settings_);
            if (!frame.ok) {
                s.message = frame.message;
                s.classification = C::ValidationErr;
                s.ok = false;
                return;
            }
            // The record is overwritten by each attempt and shows the last one; earlier attempts
            // remain visible in the warnings and in the raw log.
            s.payloadText = payload;
            s.plannedTxHex = dd::hexBytesText(frame.build.frame.rawFrame);
            const ExecutionExchangeReport report =
                exchangeExecutionCommand(frame.build.frame.rawFrame, 49, payload, s.stepIndex);
            takeExchangeTimings(s, report);
            s.keepAliveFrameCount = report.keepAliveFrameCount;
            s.keepAliveElapsedMs = report.keepAliveElapsedMs;
            if (!report.writeOk) {
                s.ok = false;
                s.classification = C::TransportErr;
                s.message = formatTransportOpenError(settings_, report);
                // The code still in the record belongs to the refusal before this attempt.
                // Clearing the flag keeps stepFailureMessage from reporting it as the answer to
                // the retry; the exits below do it for the same reason.
                s.hasResultCode = false;
                return;
            }
            // No further unit is tried after silence: the register may have booked this sale, and
            // another attempt could sell the item twice.
            if (report.rxBytes.empty()) {
                s.ok = false;
                s.classification = C::Unknown;
                s.message =
                    "command 49 changed-payload retry was sent but no response arrived; the mutation may have executed";
                s.hasResultCode = false;
                return;
            }
            s.txHex = dd::hexBytesText(report.txBytes);
            s.rxHex = dd::hexBytesText(report.rxBytes);
            const dd::DatecsV1ResponseParse parse = dd::parseDatecsV1Response(report.rxBytes);
            if (!parse.ok || !parse.isWrappedFrame) {
                s.ok = false;
                s.classification = C::Unknown;
                s.message =
                    "command 49 changed-payload retry returned an invalid frame; the mutation may have executed";
                s.hasResultCode = false;
                return;
            }
            const dd::DatecsResponseCorrelation correlation =
                dd::correlateDatecsResponse(dd::kCmdSaleItem, frame.build.frame.sequence, parse);
            if (!correlation.matches) {
                s.ok = false;
                s.frameParsed = false;
                s.classification = C::Unknown;
                s.message = correlation.message + "; command 49 changed-payload retry was sent and may have executed";
                s.hasResultCode = false;
                return;
            }
            s.frameParsed = true;
            s.responseDataHex = dd::hexBytesText(parse.responseData);
            s.responseDataVisible = showControlChars(parse.responseData);
            applyAnswerClassification(s, parse.responseData);
            if (s.ok) {
                r_.warnings.push_back("command 49 empty-unit retry succeeded with unit \"" + *unit + "\"");
                return;
            }
            // Another round is allowed only for the same empty-unit refusal. Any other code means
            // the unit was not the obstacle, and that answer stands.
            if (!(s.hasResultCode && s.parsedResultCode == dd::kErrUnitRequired)) return;
        }
    }

    // The answer to a payment: code, "D" and the rest still due, or "R" and
    // the change (kept for the execution log). After the plan's last payment
    // before its close, "D" means the register asks more than the job pays:
    // the step fails (returns true) and the close is never sent, as the
    // register would settle the rest in cash itself or refuse the close. An
    // answer without these fields is taken as it is.
    bool readPaymentAnswer(DirectPlanStepResult& s, const std::vector<std::uint8_t>& bytes) {
        const std::string data(bytes.begin(), bytes.end());
        const std::string status = answerText(data, 1);
        const std::string amount = answerText(data, 2);
        // A later payment with change replaces the amount kept here. With "R" but no amount, the
        // answer is taken as it is.
        if (status == "R" && !amount.empty()) {
            r_.paymentChange = amount;
            return false;
        }
        // A rest is normal while more payments follow: with two payments in the plan, "D" and 5.00
        // after the first is what the second will cover, so only the last one before a close is
        // held to it.
        if (status != "D" || amount.empty() || !closesAfterLastPayment(s.stepIndex)) return false;
        // Nothing left to pay: the close goes, and its answer decides.
        if (const std::optional<std::int64_t> rest = parseCents(amount); rest && *rest == 0) return false;
        // An amount that parseCents cannot read also arrives here and counts as due, since only a
        // rest proven to be zero lets the close go.
        r_.paymentRestDue = amount;
        s.ok = false;
        s.classification = C::DeviceRefused;
        s.message = "the register expects " + amount + " more than the job pays";
        return true;
    }

    // Field n of the answer cut at TAB, trimmed of blanks; empty when absent.
    static std::string answerText(const std::string& data, std::size_t index) {
        // For "0\tD\t5.00" and index 2, start moves from 0 to 2 to 4, and the field is "5.00".
        // Index 0 is the result code.
        std::size_t start = 0;
        for (std::size_t i = 0; i < index; ++i) {
            const std::size_t tab = data.find('\t', start);
            if (tab == std::string::npos) return {};
            start = tab + 1;
        }
        const std::size_t end = data.find('\t', start);
        std::string field = data.substr(start, end == std::string::npos ? std::string::npos : end - start);
        while (!field.empty() && field.back() == ' ') field.pop_back();
        while (!field.empty() && field.front() == ' ') field.erase(0, 1);
        return field;
    }

    // No payment follows this step in the plan.
    bool isLastPayment(std::int32_t index) const {
        const std::vector<DatecsPlanStep>& steps = request_.plan.steps;
        // Differs from closesAfterLastPayment in asking for no close. In a plan of sale, payment,
        // payment, close, step 1 gives false and step 2 gives true.
        for (std::size_t i = static_cast<std::size_t>(index) + 1; i < steps.size(); ++i) {
            if (steps[i].commandCode == dd::kCmdPayment) return false;
        }
        return true;
    }

    // An advertising step (command 84 or an advertising text line) refused
    // by the register, answered with an error code or a NAK, after the plan's
    // last payment ran: the receipt is paid in full, so the close is still
    // sent and the refusal only noted. One before the payment stops the run
    // as any other refusal. True when the step was noted.
    bool advertisingRefusalNote(DirectPlanStepResult& s) {
        if (s.ok || !paidInFull_) return false;
        // The kind is looked up in the plan because the record holds only the command code, and
        // that does not tell an advertising line from other text.
        const DatecsPlanStepKind kind = request_.plan.steps[static_cast<std::size_t>(s.stepIndex)].stepKind;
        if (kind != DatecsPlanStepKind::AdvertisingQr && kind != DatecsPlanStepKind::AdvertisingText) return false;
        // Only clear refusals qualify. An unknown outcome or a transport error is left to stop the
        // run, since going on would need a register that is known to answer.
        const bool refused = s.classification == C::DeviceRefused || s.classification == C::ProtocolErr ||
                             (s.classification == C::DeviceErr && s.hasResultCode);
        if (!refused) return false;
        const std::string what = kind == DatecsPlanStepKind::AdvertisingQr ? "advertising QR code" : "advertising text";
        // The refusal text is cut before "; status ", so the warning keeps the reason and drops
        // the status details; a text without that mark is used whole.
        const std::string reason = s.classification == C::ProtocolErr ? std::string("device returned NAK")
                                   : s.classification == C::DeviceErr
                                       ? "device code " + std::to_string(s.parsedResultCode)
                                   : !s.message.empty() ? s.message.substr(0, s.message.find("; status "))
                                                        : std::string("refused");
        const std::string warning = "command " + std::to_string(s.commandCode) + " (" + what +
                                    ") was refused after the receipt was paid in full (" + reason +
                                    "); the job goes on to the close without it";
        // isTolerated reads this flag later; without it the refused step would keep a fully paid
        // and closed receipt from ending as a success.
        s.advertisingRefusedAfterPayment = true;
        r_.warnings.push_back(warning);
        r_.advertisingWarnings.push_back(warning);
        return true;
    }

    // No payment follows this step in the plan, and a close does.
    bool closesAfterLastPayment(std::int32_t index) const {
        // Whichever comes first decides. For payment, text, close the answer at step 0 is true;
        // for payment, payment, close it is false. Payments after the close do not matter, so
        // payment, close, payment gives true here but false in isLastPayment.
        const std::vector<DatecsPlanStep>& steps = request_.plan.steps;
        for (std::size_t i = static_cast<std::size_t>(index) + 1; i < steps.size(); ++i) {
            if (steps[i].commandCode == dd::kCmdPayment) return false;
            if (steps[i].commandCode == dd::kCmdCloseFiscalReceipt) return true;
        }
        return false;
    }

    // Records a failure as stepFailureMessage does, first one only, but with wording of its own:
    // the register accepted the payment, so there is no error code to report. A new failure field
    // has to be set in both places.
    void stopForRestDue(const DirectPlanStepResult& s) {
        stopped_ = true;
        if (r_.failureRecorded) return;
        r_.failureRecorded = true;
        r_.failedCommandCode = s.commandCode;
        r_.failedSourceLineIndex = s.sourceLineIndex;
        r_.failedStepClassification = C::DeviceRefused;
        r_.stopReason = "payment short of the register's total";
        r_.errors.push_back("Command 53: " + s.message + "; the receipt stays open and command 56 was not sent.");
        r_.message = "direct print plan execution stopped after command 53: " + s.message;
    }

    // Collects the numbers a later document copy needs. An empty field leaves the earlier value
    // standing, and a close comes after its open, so what the close reports wins. The receipt
    // status answer supplies only the copy's two numbers and leaves slipNumber and zReportNumber
    // alone.
    void takeAnswerFields(const DirectPlanStepResult& s, const std::vector<std::uint8_t>& bytes) {
        const std::string data(bytes.begin(), bytes.end());
        if (s.commandCode == dd::kCmdOpenFiscalReceipt || s.commandCode == dd::kCmdCloseFiscalReceipt) {
            const std::string f1 = responseField(data, 1);
            const std::string f2 = responseField(data, 2);
            const std::string f3 = responseField(data, 3);
            if (!f1.empty()) r_.slipNumber = f1;
            if (!f2.empty()) {
                r_.zReportNumber = f2;
                nZrep_ = f2;
            }
            if (!f3.empty()) nFNum_ = f3;
        } else if (s.commandCode == dd::kCmdReceiptStatus) {
            const std::string f3 = responseField(data, 3);
            const std::string f4 = responseField(data, 4);
            if (!f3.empty()) nZrep_ = f3;
            if (!f4.empty()) nFNum_ = f4;
        }
    }

    // Keeps the run's own view of the receipt, which the drawer and Z guards rely on. A failed
    // close changes nothing. Another failed step whose status bytes show an open receipt marks it
    // open, which also catches one left from before this run, but not once a close has succeeded
    // here.
    void updateReceiptState(const DirectPlanStepResult& s) {
        const bool closing = dd::isDatecsReceiptCloseCommand(s.commandCode);
        if (closing && s.commandSent && s.ok) {
            receiptOpen_ = false;
            receiptClosedSeen_ = true;
        } else if (s.ok && dd::isDatecsReceiptOpenCommand(s.commandCode)) {
            receiptOpen_ = true;
        } else if (!s.ok && s.statusReceiptOpen && !receiptClosedSeen_ && !closing) {
            receiptOpen_ = true;
        }
    }

    // True means the caller goes on. It needs a good close earlier in the run: the sale is then
    // complete, and a missing copy must not turn it into a failure. Without such a close, the same
    // refusal is handled like any other.
    bool documentCopyRefusalNote(const DirectPlanStepResult& s) {
        if (s.commandCode != dd::kCmdPrintLastReceiptCopy && s.commandCode != dd::kCmdPrintDocumentFromEj) return false;
        if (!closeOkInRun(r_)) return false;
        std::string reason;
        if (s.hasResultCode) {
            reason = "device code " + std::to_string(s.parsedResultCode);
            if (!s.message.empty()) reason += ", " + s.message;
        } else {
            reason = s.message.empty() ? "no detail" : s.message;
        }
        r_.warnings.push_back("command " + std::to_string(s.commandCode) + " (print document copy) " +
                              (s.statusRefusedCommand ? "was refused by the device" : "failed") +
                              " after a successful close (" + reason +
                              "); treated as non-fatal so the completed sale is not marked failed, and the duplicate "
                              "was not printed");
        return true;
    }

    // Applies to raw 350 commands that only read: the register answered with an error but changed
    // nothing, so later commands do not depend on it. Silence or a refusal without a device error
    // is not covered.
    bool passThroughReadOnlyNote(const DirectPlanStepResult& s) {
        if (s.sourceLegacyCommand != "350" || s.classification != C::DeviceErr ||
            dd::isDatecsCommandNotReadOnly(s.commandCode)) {
            return false;
        }
        r_.warnings.push_back("Read-only 350 command " + std::to_string(s.commandCode) +
                              " returned a device error; continuing the job.");
        return true;
    }

    bool drawerBeepDisplayRefusalNote(const DirectPlanStepResult& s) {
        if (!isDrawerBeepDisplay(s.commandCode) || !s.executed || s.ok) return false;
        const bool refused =
            s.classification == C::DeviceRefused || (s.classification == C::DeviceErr && s.hasResultCode);
        // A drawer command that was never sent has had its warning from refuseLocally, so it is
        // not reported twice. Timeouts and transport errors are not refusals and stop the run.
        if (!refused || isDrawerNotSent(s)) return false;
        const std::string reason = s.hasResultCode      ? "device code " + std::to_string(s.parsedResultCode)
                                   : !s.message.empty() ? s.message
                                                        : std::string("refused");
        r_.warnings.push_back("command " + std::to_string(s.commandCode) + " was refused (" + reason +
                              "); continuing because a drawer, beep or display refusal does not change the receipt");
        return true;
    }

    // Records the first failure of the run and stops it; later calls change
    // nothing. True when this call recorded it.
    bool stepFailureMessage(const DirectPlanStepResult& s, C classification, const std::string& reason) {
        // Set even when a failure is already on record, so calling this always ends the sending.
        stopped_ = true;
        if (r_.failureRecorded) return false;
        r_.failureRecorded = true;
        r_.failedCommandCode = s.commandCode;
        r_.failedSourceLineIndex = s.sourceLineIndex;
        r_.failedStepClassification = classification;
        r_.stopReason = reason;
        const std::string code = std::to_string(s.commandCode);
        // The classification passed in decides, not the one in the record: an unproven close comes
        // in as Unknown and, if it carries a code, reaches the third branch.
        if (classification == C::DeviceErr && s.hasResultCode) {
            r_.failedDeviceResultCode = s.parsedResultCode;
            r_.failedDeviceResultCodeKnown = true;
            r_.errors.push_back("Command " + code + " failed with DATECS/device code " +
                                std::to_string(s.parsedResultCode) + ".");
            r_.message = "direct print plan execution failed on command " + code + " with code " +
                         std::to_string(s.parsedResultCode);
        } else if (classification == C::DeviceRefused) {
            r_.failedDeviceResultCodeKnown = false;
            r_.errors.push_back("Command " + code + " was refused by the device: " + s.message + ".");
            r_.message = "direct print plan execution refused on command " + code + ": " + s.message;
        } else if (s.hasResultCode && s.parsedResultCode != 0) {
            // Answered with a code that proves nothing (a close whose
            // receipt still shows open): the code is the register's own.
            r_.failedDeviceResultCode = s.parsedResultCode;
            r_.failedDeviceResultCodeKnown = true;
            r_.errors.push_back("Command " + code + " was answered with DATECS/device code " +
                                std::to_string(s.parsedResultCode) + ": " + s.message + ".");
            r_.message = "direct print plan execution failed on command " + code + ": " + s.message;
        } else {
            // Marks that the register gave no code for this failure, so a reader must not take
            // failedDeviceResultCode as an answer.
            r_.failedDeviceResultCodeKnown = false;
            r_.errors.push_back("Command " + code + " failed before fiscal device response: " + s.message + ".");
            r_.message = "direct print plan execution failed on command " + code + ": " + s.message;
        }
        return true;
    }

    const DirectPlanExecutionRequest& request_;
    const AppConfig& settings_;
    DirectPlanExecutionResult& r_;
    const Clock& clock_;
    // Created by the first step that has a frame to send, and reused for the whole run.
    std::unique_ptr<ExecutionTransport> transport_;
    bool opened_ = false;
    // Starts as false: the run assumes no receipt until an answer shows one.
    bool receiptOpen_ = false;
    // Never cleared in a run. After a good close, the open-receipt status of a failed step is no
    // longer believed; a new successful open still sets receiptOpen_.
    bool receiptClosedSeen_ = false;
    // Kept as the text the register sent, and empty until an answer has supplied it.
    std::string nZrep_;
    std::string nFNum_;
    bool rawLogWarned_ = false;
    bool stopped_ = false;
    // The plan's last payment was answered OK.
    bool paidInFull_ = false;
};

// Repeats on the finished records the excuses PlanRun made while running, so the two must be
// changed together. A copy is excused after a good close even if it was skipped; the drawer, beep
// and display case and the 350 case require that the step was executed.
bool isTolerated(const DirectPlanStepResult& s, bool closeOk) {
    if ((s.commandCode == dd::kCmdPrintLastReceiptCopy || s.commandCode == dd::kCmdPrintDocumentFromEj) && closeOk)
        return true;
    if (s.advertisingRefusedAfterPayment) return true;
    if (isDrawerNotSent(s)) return true;
    if (isDrawerBeepDisplay(s.commandCode) && s.executed && !s.ok &&
        (s.classification == C::DeviceRefused || (s.classification == C::DeviceErr && s.hasResultCode))) {
        return true;
    }
    return s.sourceLegacyCommand == "350" && s.executed && s.classification == C::DeviceErr &&
           !dd::isDatecsCommandNotReadOnly(s.commandCode);
}

// Judges the run from its records, using the recorded failure only when some step was neither good
// nor tolerated. A message set during the run is kept on failure but replaced on success or
// cancellation.
void decideFinalStatus(DirectPlanExecutionResult& r) {
    const bool closeOk = closeSucceeded(r);
    // A plan without steps is not a success: it starts as false and ends as failed.
    bool allOk = !r.steps.empty();
    bool cancelled = false;
    for (const DirectPlanStepResult& s : r.steps) {
        if (isTolerated(s, closeOk)) continue;
        if (!(s.executed && s.classification == C::Ok)) allOk = false;
        if (s.commandCode == dd::kCmdCancelFiscalReceipt && s.executed && s.classification == C::Ok) cancelled = true;
    }
    const std::string suffix = r.deviceRefusedWithoutErrorCode
                                   ? "; a non-fatal step was refused by the device: " + r.deviceRefusalSummary
                                   : std::string();
    // Tested before plain success, because a cancelled receipt also has all its steps ok, yet
    // nothing was sold.
    if (allOk && cancelled) {
        r.finalStatus = DirectExecutionStatus::Cancelled;
        r.message = "direct print plan execution cancelled" + suffix;
    } else if (allOk) {
        r.finalStatus = DirectExecutionStatus::Success;
        r.message = "direct print plan execution completed" + suffix;
    } else if (r.failureRecorded) {
        // Unknown needs both a doubtful failure and a command that went out; if nothing was sent,
        // nothing can have happened on the register.
        if (r.failedStepClassification == C::Unknown && r.anyCommandSent) {
            r.finalStatus = DirectExecutionStatus::Unknown;
            if (r.message.empty())
                r.message = "direct print plan execution ended with unknown result after command send";
        } else {
            r.finalStatus = DirectExecutionStatus::Failed;
        }
    } else {
        // Reached when a step was not good but no failure was recorded, as with an empty plan or a
        // Z report refused locally while the run went on.
        r.finalStatus = DirectExecutionStatus::Failed;
        if (r.message.empty()) r.message = "direct print plan execution failed";
    }
}

// Sets only the status and the class; each caller supplies the message and the error texts, and
// returns without decideFinalStatus.
void validationFailure(DirectPlanExecutionResult& r) {
    r.finalStatus = DirectExecutionStatus::Failed;
    r.failedStepClassification = C::ValidationErr;
}

}  // namespace

// Stops at the first problem, so one call adds one text at most; executeDirectPrintPlan relies on
// the last entry being that text. Only the settings of the chosen connection type are checked.
bool validateExecutionConfig(const AppConfig& s, std::vector<std::string>& errors) {
    if (s.deviceManufacturer != "DATECS") {
        errors.emplace_back("deviceManufacturer must be DATECS");
        return false;
    }
    if (s.connectionType == ConnectionKind::TCP) {
        std::string hostError;
        if (!dd::checkTcpHost(s.tcpHost, hostError)) {
            errors.push_back(hostError);
            return false;
        }
        if (s.tcpPort < 1 || s.tcpPort > 65535) {
            errors.emplace_back("tcpPort must be between 1 and 65535");
            return false;
        }
    } else if (s.connectionType == ConnectionKind::COM) {
        if (s.comPort.empty()) {
            errors.emplace_back("comPort must not be empty");
            return false;
        }
        if (s.baudRate <= 0) {
            errors.emplace_back("baudRate must be positive");
            return false;
        }
    } else {
        errors.emplace_back("connectionType must be COM");
        return false;
    }
    // An empty variant is accepted; only one that is named and is not V1 is turned down.
    if (!s.datecsProtocolVariant.empty() && !dd::isV1ProtocolVariant(s.datecsProtocolVariant)) {
        errors.emplace_back("datecsProtocolVariant must be V1 for direct print plan execution");
        return false;
    }
    return true;
}

// The date in the name is UTC, so a new file begins at UTC midnight and not at local midnight. The
// log folder is resolved against the program's own folder.
std::string directExecutionLogPath(const AppConfig& settings, const Clock& clock) {
    return pathToUtf8(resolveAgainstExecutableFolder(settings.logFolder) /
                      utf8ToPath("datecs_direct_execution_" + utcDateStamp(clock) + ".log"));
}

// The lock is taken first and so released last, after both holds below: no other thread under the
// same mutex gets between the exchanges of a plan. The mutex is recursive, so a caller already
// holding it can call this.
DirectPlanExecutionResult executeDirectPrintPlan(const DirectPlanExecutionRequest& request, const Clock& clock) {
    std::lock_guard<std::recursive_mutex> lock(dd::deviceIoMutex());
    // The raw log and the sequence memo stay open for the run.
    const dd::RawLogHold rawLogOpen;
    const dd::SequenceMemoHold sequenceMemoOpen;

    DirectPlanExecutionResult r;
    r.confirmed = request.confirmed;
    r.executionLogPath = directExecutionLogPath(request.settings, clock);
    r.serialSetupMode = request.settings.serialSetupMode;
    r.firstPaymentCode = request.plan.firstPaymentCode;
    r.multiplePayments = request.plan.multiplePayments;
    // Done before the checks, like the assignments above, so a refused request still reports its
    // log path, payment data and advertising.
    scanAdvertising(request.plan, r);

    // An unconfirmed request ends as unknown, not failed, and adds no error text; settings and
    // plan are not looked at.
    if (!request.confirmed) {
        r.message = "execution not confirmed";
        r.finalStatus = DirectExecutionStatus::Unknown;
        return r;
    }
    if (!validateExecutionConfig(request.settings, r.errors)) {
        r.message = r.errors.empty() ? "invalid config" : r.errors.back();
        validationFailure(r);
        return r;
    }
    if (!request.plan.ok) {
        r.errors.emplace_back("print plan is not valid");
        // The plan's own errors follow the general line, so the list tells what was wrong with it.
        for (std::string& text : planErrorTexts(request.plan.errors)) r.errors.push_back(std::move(text));
        r.message = "print plan is not valid";
        validationFailure(r);
        return r;
    }
    // All steps are checked before the first is sent. Otherwise a bad fifth step would be found
    // only after four had run, possibly with a receipt open.
    for (const DatecsPlanStep& step : request.plan.steps) {
        if (!commandAccepted(request.plan.jobMode, step.commandCode)) {
            r.errors.push_back("unsupported print plan command code: " + std::to_string(step.commandCode));
            r.message = "unsupported print plan command in execution path";
            validationFailure(r);
            return r;
        }
        // The register would refuse the request only when its turn came,
        // perhaps with a receipt open: nothing is sent.
        const std::size_t size = requestDataBytes(step.payloadText);
        // A request of exactly the limit passes; one byte more refuses the whole plan.
        if (size > register_limits::kRequestDataMaxBytes) {
            r.errors.push_back(requestTooLongText(step.commandCode, size));
            r.message = "print plan holds a request longer than the register takes";
            validationFailure(r);
            return r;
        }
    }

    // Set only once all the checks have passed, as only a run that gets this far can write raw log
    // entries.
    r.rawLogPath = dd::datecsRawLogPath(request.settings, clock);
    r.transportKind =
        isTcp(request.settings) ? dd::DatecsTransportConnectionType::TCP : dd::DatecsTransportConnectionType::COM;
    r.interCommandDelayMsApplied = 0;

    // The runner is a temporary that ends with this statement, so its transport is gone before the
    // status is decided; everything needed later is already in r.
    PlanRun(request, r, clock).run();
    decideFinalStatus(r);
    return r;
}

}  // namespace zlv::core
