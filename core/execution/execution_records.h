#pragma once
// The records of one plan run: the request, the record of every step and the
// result of the whole run, with the classifications of a step and the
// statuses of a run. The executor fills them; the report, the step exchange
// and the line result codes read them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/config/app_config.h"
#include "core/config/device_link_names.h"
#include "core/planning/plan_records.h"

namespace zlv::core {

// How one step ended. The names are the upper-case texts of
// stepClassificationName: OK, DEVICE_ERR, DEVICE_REFUSED, TRANSPORT_ERR,
// PROTOCOL_ERR, VALIDATION_ERR, SKIP, UNKNOWN. Unknown means the command was
// sent and its outcome cannot be proven.
enum class DirectStepClassification : std::int32_t {
    Ok = 0,
    DeviceErr = 1,
    DeviceRefused = 2,
    TransportErr = 3,
    ProtocolErr = 4,
    ValidationErr = 5,
    Skip = 6,
    Unknown = 7,
};

// How the whole run ended: Success, Failed, Cancelled, Unknown.
enum class DirectExecutionStatus : std::int32_t { Success = 0, Failed = 1, Cancelled = 2, Unknown = 3 };

struct DirectPlanExecutionRequest {
    AppConfig settings;
    // The caller's label of the run (configuration file, operation name);
    // not read by the executor.
    std::string inputLabel;
    DatecsPrintPlan plan;
    // The caller's explicit confirmation that a real fiscal action may run.
    bool confirmed = false;
    // The second unit candidate of the command 49 unit retry.
    std::string saleUnit;
    // Job id of the raw exchange log when jobId is empty.
    std::optional<std::string> fallbackJobId;
    std::string jobId;
};

// One executed, refused or skipped step.
struct DirectPlanStepResult {
    std::int32_t stepIndex = 0;
    std::int32_t commandCode = 0;
    std::string sourceLegacyCommand;
    std::int32_t sourceLineIndex = -1;
    std::int32_t secondarySourceLineIndex = -1;
    // The payload actually used (a print-document or unit-retry payload
    // replaces the planned one). A command 48 payload carries the operator
    // password: show it only through redactCommandPayload.
    std::string payloadText;
    std::string plannedTxHex;  // the request frame; empty when none was built
    std::string txHex;         // bytes written
    std::string rxHex;         // bytes received
    bool commandSent = false;  // the request frame was written completely
    bool frameParsed = false;
    bool synReceived = false;
    bool nakReceived = false;
    std::string responseDataHex;
    std::string responseDataText;
    std::string responseDataVisible;
    std::string statusBytesHex;
    std::string statusFlags;
    bool statusRefusedCommand = false;
    bool statusReceiptOpen = false;
    std::int32_t parsedResultCode = 0;
    bool hasResultCode = false;
    DirectStepClassification classification = DirectStepClassification::Unknown;
    bool executed = false;  // processed (also when refused before sending); false for SKIP
    bool ok = false;
    std::string message;
    std::int32_t durationMs = 0;
    std::int32_t serialOpenDurationMs = 0;
    std::int32_t writeDurationMs = 0;
    std::int32_t firstByteDurationMs = -1;
    std::int32_t responseFrameCompleteDurationMs = -1;
    std::int32_t postResponseDelayMs = 0;
    std::int32_t commandDurationMs = 0;
    std::int32_t keepAliveFrameCount = 0;
    std::vector<std::int32_t> keepAliveElapsedMs;
    // An advertising step (QR code or text line) refused after the receipt
    // was paid in full: recorded, and the close still sent.
    bool advertisingRefusedAfterPayment = false;
};

struct DirectPlanExecutionResult {
    bool confirmed = false;
    bool comOpened = false;               // the transport was opened and configured in this run
    bool anyCommandSent = false;          // at least one request frame was written completely
    bool anyMutationCommandSent = false;  // ... and one of them is not read-only
    std::string serialSetupMode;
    DirectExecutionStatus finalStatus = DirectExecutionStatus::Unknown;
    std::vector<DirectPlanStepResult> steps;  // one per step reached, skipped ones included
    bool hasAdvertisingQr = false;
    bool hasAdvertisingText = false;
    std::int32_t advertisingQrSize = 0;
    std::string promoOrder;  // "advertising_then_qr", "qr_then_advertising" or empty
    std::string executionLogPath;
    bool executionLogWritten = false;  // set by the caller after appendExecutionLog
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    // The warnings of advertising steps refused after the full payment (also
    // in warnings): what the job log and the headless output show.
    std::vector<std::string> advertisingWarnings;
    std::string message;
    std::int32_t failedCommandCode = 0;
    std::int32_t failedSourceLineIndex = -1;
    std::int32_t failedDeviceResultCode = 0;
    bool failedDeviceResultCodeKnown = false;
    DirectStepClassification failedStepClassification = DirectStepClassification::Unknown;
    bool failureRecorded = false;
    bool deviceStillWorking = false;
    bool deviceRefusedWithoutErrorCode = false;
    std::string deviceRefusalSummary;
    bool refusalWithOpenReceiptStatus = false;
    std::string slipNumber;
    std::string zReportNumber;
    std::string firstPaymentCode;
    bool multiplePayments = false;
    // From the answers to command 53: the change the register gave ("R"),
    // and the rest it still asked for after the last payment ("D").
    std::string paymentChange;
    std::string paymentRestDue;
    std::string stopReason;
    device::datecs::DatecsTransportConnectionType transportKind =
        device::datecs::DatecsTransportConnectionType::COM;  // COM or TCP
    bool comOpenAttempted = false;
    bool tcpOpenAttempted = false;
    std::int32_t serialPortOpenCount = 0;
    std::int32_t serialPortCloseCount = 0;
    std::int32_t serialOpenDurationMs = 0;
    std::int32_t interCommandDelayMsApplied = 0;
    std::string rawLogPath;
    std::int32_t rawLogEntriesWritten = 0;
};

}  // namespace zlv::core
