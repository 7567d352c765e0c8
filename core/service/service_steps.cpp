/*
 * Sends single commands and whole plans to the register and turns their results into a trace of
 * DeviceStepRecord entries. A caller gets a result from serviceExchange or executeServicePlan and
 * hands it, or a single step of it, to a matching record function; those all append through
 * appendDeviceStep to a vector the caller owns, so the trace follows the order of the calls. The
 * refuse and block helpers end a queued command by writing one text into its outcome. No state is
 * kept here between calls.
 */
#include "core/service/service_steps.h"

#include <charconv>

#include "core/checks/exchange_answer.h"
#include "core/util/redact.h"
#include "core/util/text.h"
#include "device/datecs/command_catalog.h"
#include "device/datecs/receipt_status.h"
#include "device/datecs/status_decode.h"

namespace zlv::app {

namespace dd = zlv::device::datecs;

namespace {

// An exchange that ended ok counts as written even if the session did not set writeOk.
bool requestWritten(const dd::DatecsCommandExchangeResult& r) { return r.session.writeOk || r.ok; }
// Bytes that arrived but could not be parsed still count as an answer, so a garbled reply is not
// recorded as silence.
bool anyAnswer(const dd::DatecsCommandExchangeResult& r) { return r.parseOk || !r.session.rxBytes.empty(); }

}  // namespace

// True only when the fifth and sixth tab fields both hold more than whitespace. With "A", "1",
// "2.00", "1", "2", "10" it is true; blank out the "2" and it is false, as it is for any payload
// of fewer than six fields.
bool saleAdjustmentFieldsPresent(std::string_view payload) {
    const std::vector<std::string_view> fields = core::splitTabFields(payload);
    return fields.size() >= 6 && !core::trimAsciiWhitespace(fields[4]).empty() &&
           !core::trimAsciiWhitespace(fields[5]).empty();
}

void appendDeviceStep(std::vector<DeviceStepRecord>& steps, bool isRequest, std::int32_t commandCode, std::string text,
                      std::int32_t resultCode, bool resultCodeKnown, std::vector<std::uint8_t> statusBytes) {
    DeviceStepRecord step;
    step.isRequest = isRequest;
    step.commandCode = commandCode;
    // Request text goes through redaction keyed by the command code before it is stored; answer
    // text is stored as received.
    step.text = isRequest ? core::redactCommandPayload(commandCode, text) : std::move(text);
    step.resultCode = resultCode;
    step.resultCodeKnown = resultCodeKnown;
    step.statusBytes = std::move(statusBytes);
    steps.push_back(std::move(step));
}

// Appends nothing if the request was never written, and a request without an answer if nothing
// came back, so a lone request in the trace marks a lost answer.
void recordExchangeSteps(std::vector<DeviceStepRecord>& steps, const dd::DatecsCommandExchangeResult& result) {
    if (!requestWritten(result)) return;
    appendDeviceStep(steps, true, result.commandCode, {}, 0, false, {});
    if (!anyAnswer(result)) return;
    std::int32_t code = 0;
    bool known = false;
    if (result.parseOk && result.protocolVariant == "V1" && !result.v1Response.responseData.empty()) {
        const std::vector<std::string> fields = dd::splitAnswerFields(core::exchangeResponseDataText(result));
        if (!fields.empty()) {
            const std::string& f = fields[0];
            // Only a leading number is needed: "-111024" gives -111024 and "12x" gives 12, while
            // "P" or a number too large for 32 bits leaves the code unknown.
            const auto r = std::from_chars(f.data(), f.data() + f.size(), code);
            known = r.ec == std::errc() && r.ptr != f.data();
            if (!known) code = 0;
        }
    }
    appendDeviceStep(steps, false, result.commandCode, core::exchangeResponseDataText(result), code, known,
                     core::exchangeStatusBytes(result));
}

void readReceiptEvidence(std::vector<DeviceStepRecord>& steps, const dd::DatecsCommandExchangeResult& result) {
    if (!requestWritten(result)) return;
    appendDeviceStep(steps, true, result.commandCode, {}, 0, false, {});
    if (!anyAnswer(result)) return;
    appendDeviceStep(steps, false, result.commandCode, core::exchangeResponseDataText(result), 0, result.parseOk,
                     core::exchangeStatusBytes(result));
}

// Either sign of sending is enough to record the request. The answer keeps the raw response with
// its code marked unknown and no status bytes.
void recordIdentitySteps(std::vector<DeviceStepRecord>& steps, const dd::DatecsDeviceIdentity& identity) {
    if (!identity.commandSent && !identity.session.writeOk) return;
    appendDeviceStep(steps, true, 90, {}, 0, false, {});
    if (!identity.session.rxBytes.empty() || identity.session.readOk) {
        appendDeviceStep(steps, false, 90, identity.rawResponse, 0, false, {});
    }
}

// Sets no payload, so it suits commands that need no data. Failures come back inside the result,
// and the caller must check it.
dd::DatecsCommandExchangeResult serviceExchange(const core::AppConfig& config, const std::string& label,
                                                std::int32_t commandCode) {
    dd::DatecsCommandExchangeRequest request;
    request.settings = config;
    request.origin = label;
    request.commandCode = commandCode;
    return dd::exchangeDatecsCommand(request);
}

core::DirectPlanExecutionResult executeServicePlan(const core::AppConfig& config, const std::string& label,
                                                   const core::DatecsPrintPlan& plan, const std::string& jobId,
                                                   const std::string& unitHint) {
    core::DirectPlanExecutionRequest request;
    request.settings = config;
    request.inputLabel = label;
    request.plan = plan;
    // Set without any check here, so callers must finish their own checks first, as the cash
    // drawer does by reading the receipt state.
    request.confirmed = true;
    request.saleUnit = unitHint;
    request.fallbackJobId = label;
    request.jobId = jobId;
    return core::executeDirectPrintPlan(request);
}

void recordPlanStep(std::vector<DeviceStepRecord>& steps, std::vector<std::int32_t>& mutationCommands,
                    const core::DirectPlanStepResult& step) {
    if (!step.commandSent) return;
    appendDeviceStep(steps, true, step.commandCode, step.payloadText, 0, false, {});
    // Noted once the command is sent, before the answer is looked at: a change whose answer was
    // lost or refused still appears in the list.
    if (dd::isDatecsCommandNotReadOnly(step.commandCode)) mutationCommands.push_back(step.commandCode);
    if (step.frameParsed || !step.rxHex.empty()) {
        appendDeviceStep(steps, false, step.commandCode, step.responseDataText, step.parsedResultCode,
                         step.hasResultCode, {});
    }
}

// Looks at the first error only; if its text is empty the fallback is used, even when a later
// error has text.
std::string firstPlanError(const core::DatecsPrintPlan& plan, const std::string& fallback) {
    return plan.errors.empty() || plan.errors.front().text.empty() ? fallback : plan.errors.front().text;
}

// Reads the integer right after the first "with code ". From "failed with code 12: paper" it
// returns 12, or nothing when wholeRest is true, because text follows the number. A missing
// marker, a non-number or an overflow also returns nothing.
std::optional<std::int32_t> integerAfterWithCode(const std::string& message, bool wholeRest) {
    const std::string marker = "with code ";
    const std::size_t at = message.find(marker);
    if (at == std::string::npos) return std::nullopt;
    const char* begin = message.data() + at + marker.size();
    const char* end = message.data() + message.size();
    std::int32_t value = 0;
    const auto res = std::from_chars(begin, end, value);
    if (res.ec != std::errc() || res.ptr == begin || (wholeRest && res.ptr != end)) return std::nullopt;
    return value;
}

std::string identityFailureText(const dd::DatecsDeviceIdentity& identity) {
    return identity.message.empty() ? std::string("device identity is required") : identity.message;
}

// Changes the caller's outcome and returns a copy of it, so a caller can refuse and return in one
// statement. The text goes into both the nested result and the outer message, which keeps the two
// in agreement.
QueuedDeviceCommandOutcome refuseTestingSell(QueuedDeviceCommandOutcome& outcome, const std::string& text) {
    outcome.testingSell.status = TestingSellStatus::Refused;
    outcome.testingSell.message = text;
    outcome.message = text;
    return outcome;
}

QueuedDeviceCommandOutcome refuseTestingDirect(QueuedDeviceCommandOutcome& outcome, const std::string& text) {
    outcome.testingDirect.status = TestingDirectStatus::Refused;
    outcome.testingDirect.message = text;
    outcome.message = text;
    return outcome;
}

QueuedDeviceCommandOutcome refuseEngineering(QueuedDeviceCommandOutcome& outcome, const std::string& text) {
    outcome.engineeringOpenReceipt.status = EngineeringOpenReceiptStatus::Refused;
    outcome.engineeringOpenReceipt.message = text;
    outcome.message = text;
    return outcome;
}

// Also stores the receipt state the caller passes in, so the blocked outcome shows what was known
// of the receipt.
QueuedDeviceCommandOutcome blockOpenReceiptRecovery(QueuedDeviceCommandOutcome& outcome, const std::string& text,
                                                    OpenReceiptStateKind receiptState) {
    outcome.openReceiptRecovery.status = OpenReceiptRecoveryStatus::Blocked;
    outcome.openReceiptRecovery.message = text;
    outcome.openReceiptRecovery.receiptState = receiptState;
    outcome.message = text;
    return outcome;
}

}  // namespace zlv::app
