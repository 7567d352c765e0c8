#pragma once
// What every queued service operation shares: recording its exchanges as
// device steps (the operator password of command 48 never recorded in
// clear), reading what a command 76 answer proves, and the refusal helpers
// of the result parts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bridge/queued_command.h"
#include "core/checks/exchange_answer.h"
#include "core/execution/direct_plan_executor.h"
#include "device/datecs/command_exchange.h"
#include "device/datecs/device_identity.h"

namespace zlv::app {

// The one reading of a command 76 answer (core/checks/exchange_answer.h).
using core::classifyReceiptExchange;
using core::classifyReceiptState;
using core::ReceiptStateClass;

// The fifth and sixth TAB-separated fields of a command 49 payload (the line
// discount or surcharge) are both present.
bool saleAdjustmentFieldsPresent(std::string_view payload);

// Appends one step; a request text goes through redactCommandPayload.
void appendDeviceStep(std::vector<DeviceStepRecord>& steps, bool isRequest, std::int32_t commandCode, std::string text,
                      std::int32_t resultCode, bool resultCodeKnown, std::vector<std::uint8_t> statusBytes);

// The request step (when it was written or the exchange succeeded) and the
// answer step, the answer's first field read as its result code.
void recordExchangeSteps(std::vector<DeviceStepRecord>& steps,
                         const device::datecs::DatecsCommandExchangeResult& result);
// The same two steps, the answer step marking only whether it parsed.
void readReceiptEvidence(std::vector<DeviceStepRecord>& steps,
                         const device::datecs::DatecsCommandExchangeResult& result);
// The command 90 request and answer steps of an identity read.
void recordIdentitySteps(std::vector<DeviceStepRecord>& steps, const device::datecs::DatecsDeviceIdentity& identity);

// One read-only exchange of a queued operation, with the default time-outs.
device::datecs::DatecsCommandExchangeResult serviceExchange(const core::AppConfig& config, const std::string& label,
                                                            std::int32_t commandCode);

// The plan execution of a queued operation: confirmed, labelled, logged
// under jobId.
core::DirectPlanExecutionResult executeServicePlan(const core::AppConfig& config, const std::string& label,
                                                   const core::DatecsPrintPlan& plan, const std::string& jobId,
                                                   const std::string& unitHint = {});

// The request step of a sent plan step (payload redacted), its code in
// mutationCommands when it is not read-only, and its answer step when an
// answer arrived.
void recordPlanStep(std::vector<DeviceStepRecord>& steps, std::vector<std::int32_t>& mutationCommands,
                    const core::DirectPlanStepResult& step);

// The text of the first error of a plan, or the fallback.
std::string firstPlanError(const core::DatecsPrintPlan& plan, const std::string& fallback);

// The integer right after the first "with code " of a message; with
// wholeRest nothing may follow it.
std::optional<std::int32_t> integerAfterWithCode(const std::string& message, bool wholeRest);

// The identity's message, or "device identity is required".
std::string identityFailureText(const device::datecs::DatecsDeviceIdentity& identity);

inline constexpr const char* kProcessingMustBeStopped = "testing mutation requires processing stopped";
inline constexpr const char* kTestedEndpointRequired = "tested endpoint is required";
inline constexpr const char* kNonFiscalOpen = "non-fiscal document is open";
inline constexpr const char* kReceiptStateUnreadable = "command 76 receipt state is unreadable or ambiguous";
inline constexpr const char* kFiscalReceiptAlreadyOpen = "fiscal receipt is already open";

// The refuse operations of the result parts: status Refused, the text in the
// part and in the outcome; a copy of the working outcome comes back.
QueuedDeviceCommandOutcome refuseTestingSell(QueuedDeviceCommandOutcome& outcome, const std::string& text);
QueuedDeviceCommandOutcome refuseTestingDirect(QueuedDeviceCommandOutcome& outcome, const std::string& text);
QueuedDeviceCommandOutcome refuseEngineering(QueuedDeviceCommandOutcome& outcome, const std::string& text);
QueuedDeviceCommandOutcome blockOpenReceiptRecovery(QueuedDeviceCommandOutcome& outcome, const std::string& text,
                                                    OpenReceiptStateKind receiptState);

}  // namespace zlv::app
