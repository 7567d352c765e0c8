#pragma once
// What the folder bridge tells its one listener: every step of a job, every
// pause and re-arm, every store or folder problem, every pre-mutation retry
// and every outcome of a queued device command is one BridgeEvent. An event
// is a plain value, built on the producing thread and passed by const
// reference; whoever keeps it copies it.

#include <cstdint>
#include <string>

#include "core/bridge/queued_command.h"
#include "core/pipeline/real_job.h"

namespace zlv::app {

enum class BridgeEventKind : std::int32_t {
    Paused = 3,
    Armed = 4,
    FileDetected = 5,
    FileStable = 6,
    Claimed = 7,
    JobFailed = 8,
    JobStarted = 9,
    JobFinished = 10,
    FinalizingSuccess = 11,
    SourceDeleted = 12,
    SourceArchived = 13,
    MovedToError = 14,
    StaleProcessingFiles = 15,
    NeedsOperator = 16,
    CleanupIncomplete = 17,
    PreMutationConnectionFailed = 18,
    PreMutationRetry = 19,
    ConnectionRecovered = 20,
    JobStoreBlocked = 21,
    QueuedCommandOutcome = 22,
    // Something in the job store's areas that is not the store's own job (or
    // a damaged record set aside): left as it is. path names it, message why.
    StoreEntryLeft = 23,
    // A file in the input folder that the bridge will never take: left as it
    // is. fileName names it, message why.
    InputFileLeft = 24,
    // The input folder is gone while the bridge runs: said once until it is
    // back (nothing is claimed meanwhile). path names it.
    InputFolderMissing = 25,
    // The earlier result file that the job's replaces cannot be removed yet
    // (another program holds it): nothing was sent, the job runs again after
    // a wait. Said once per job; path names the file.
    ResultFileBlocked = 26,
    // A command 76 read before a job's first fiscal command was answered but
    // proved no receipt state: the job waits in the input folder, nothing
    // was sent. Said once until a read succeeds. fileName names the job.
    ReceiptStateUnread = 27,
};

// "Paused", "Armed", ... ; "Unknown" for a value outside 3..27.
std::string bridgeEventKindName(BridgeEventKind kind);

// System clock in 100-nanosecond units since 1970-01-01 00:00 UTC.
std::int64_t bridgeTimestampNow(const zlv::core::Clock& clock = zlv::core::systemClock());

struct BridgeEvent {
    BridgeEventKind kind = BridgeEventKind::JobStoreBlocked;
    std::int64_t timestamp = bridgeTimestampNow();
    std::string fileName;
    // JobFinished, and NeedsOperator for a job just kept: the job's id, as
    // its record in the job log names it (a kept job that runs again keeps
    // its id). Empty on every other event.
    std::string jobId;
    std::string path;
    std::string message;
    zlv::core::RealJobFinalStatus finalStatus = zlv::core::RealJobFinalStatus::Unknown;
    zlv::core::CashOperation cashOperation = zlv::core::CashOperation::None;
    std::string deviceNumber;
    std::string deviceModel;
    std::string failedLegacyCommand;
    std::int32_t failedCommandCode = 0;
    bool hasFailedCommandCode = false;
    std::int32_t failedDeviceResultCode = 0;
    bool failedDeviceResultCodeKnown = false;
    std::int32_t attempt = 0;
    bool hasTestingSellResult = false;
    TestingSellResult testingSellResult;
    bool hasOpenReceiptRecoveryResult = false;
    OpenReceiptRecoveryResult openReceiptRecoveryResult;
    bool hasEngineeringOpenReceiptResult = false;
    EngineeringOpenReceiptResult engineeringOpenReceiptResult;
    bool hasTestingDirectResult = false;
    TestingDirectResult testingDirectResult;
    // QueuedCommandOutcome only: the command that ran and, for the X and Z
    // reports and the cash drawer, its status and whether the register had a
    // receipt open; fileName and message say the same in words, for the log.
    QueuedDeviceCommandKind queuedCommand = QueuedDeviceCommandKind::CashDrawer;
    ServiceReportStatus reportStatus = ServiceReportStatus::NoAnswer;
    CashDrawerStatus drawerStatus = CashDrawerStatus::NoAnswer;
    bool receiptOpen = false;
    bool refusedBeforeSending = false;  // the program refused it: nothing was sent
    // JobFinished only: what the job left out although it was printed (an
    // advertising step refused after the full payment).
    std::vector<std::string> warnings;
};

// The QueuedCommandOutcome event of one finished queued command: the
// operation's label as fileName, its outcome code or text as message, its
// status class as finalStatus, its command as failedCommandCode, exactly
// the result record of the operation that ran, and the command's kind and
// typed status.
BridgeEvent queuedCommandOutcomeEvent(const QueuedDeviceCommandOutcome& outcome);

}  // namespace zlv::app
